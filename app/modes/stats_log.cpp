// The statistics log's opening, header and periodic lines.
#include "app/modes/stats_log.h"
#include "app/app_state.h"
#include "app/frame_pacing.h"
#include "app/log.h"
#include "app/modes/still_shots.h"
#include "flight/flight_math.h"
#include "flight/flight_state.h"
#include "music/audio_output.h"
#include "music/composer.h"
#include "renderer/quality_control.h"
#include "renderer/renderer.h"
#include "world/day_clock.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/quality_presets.h"

// Keeps a text log of a run: a header on the machine, display and settings, then averages for
// about every two seconds of frame time. writeStatsHeader opens the log through openStatsLog,
// which tries the candidate folders in order until a log opens in one. statsTick, meant to run
// once a frame, gathers sums in gStats until countStatsFrame reports a full interval, then fills a
// StatsLine for formatStatsLine. Its GPU figure comes from gQuality's running totals, less what
// gStats saw at the previous line.
static bool openStatsLog()
{
    char folder[PATH_MAX_BYTES];
    for (int32_t i = 0; statsLogFolder(i, folder, sizeof folder); ++i) {
        char path[PATH_MAX_BYTES];
        TextBuf p = textBuf(path, sizeof path);
        appendText(&p, folder);
        appendText(&p, "/stats.log");
        // An oversized log is deleted before opening, so its size is only checked at the start of
        // a run and can pass this limit while one is going on.
        if (fileSize(path) > 2000000) deleteFile(path);
        if (openLog(path)) return true;
    }
    return false;
}

// Each separator goes in front of its part, so stopping after four parts drops the seconds
// together with their colon. Single digits get a leading zero: minute 5 becomes 05.
static void appendDateTime(TextBuf* b, const DateTime& t, bool seconds)
{
    appendInt(b, t.year, 0);
    const int32_t parts[5] = {t.month, t.day, t.hour, t.minute, t.second};
    const char* separators = "-- ::";
    for (int32_t i = 0; i < (seconds ? 5 : 4); ++i) {
        appendChar(b, separators[i]);
        if (parts[i] < 10) appendChar(b, '0');
        appendInt(b, parts[i], 0);
    }
}

// Reads gApp's start level, power source, frame cap and audio state, so these must be settled
// before the call. Without a log that opens, it writes nothing.
void writeStatsHeader(const LaunchOptions& options, const char* rendererName)
{
    if (!openStatsLog()) return;
    char storage[600];
    logLine("");

    TextBuf b = textBuf(storage, sizeof storage);
    char text[256];
    appendText(&b, "=== ");
    appendDateTime(&b, localTimeNow(), true);
    appendText(&b, " | Rechner ");
    computerName(text, sizeof text);
    appendText(&b, text);
    appendText(&b, " | CPU ");
    processorName(text, sizeof text);
    appendText(&b, text);
    appendText(&b, " (");
    appendInt(&b, processorCount(), 0);
    appendText(&b, " Threads)");
    logLine(storage);

    // Each line starts again at the front of the same storage, so the previous one must have gone
    // to logLine first.
    b = textBuf(storage, sizeof storage);
    appendText(&b, "    GPU ");
    appendText(&b, rendererName);
    appendText(&b, " | OpenGL ");
    // The function pointer is null until OpenGL's functions are loaded; the test keeps the header
    // from calling through it.
    appendText(&b, gl.glGetString ? (const char*)gl.glGetString(GL_VERSION) : "");
    appendText(&b, " | Mirewing");
    logLine(storage);

    int32_t w = 0, h = 0;
    getClientSize(&w, &h);
    DisplayInfo display = getDisplayInfo();
    b = textBuf(storage, sizeof storage);
    appendText(&b, "    Bildschirm ");
    appendInt(&b, w, 0);
    appendChar(&b, 'x');
    appendInt(&b, h, 0);
    appendText(&b, " @ ");
    appendInt(&b, (int64_t)display.refreshRate, 0);
    appendText(&b, " Hz");
    if (display.rotation != 0) {
        appendText(&b, " (gedreht ");
        appendInt(&b, display.rotation, 0);
        appendText(&b, " Grad)");
    }
    if (display.rotated) appendText(&b, ", ohne Direktanzeige");
    appendText(&b, " | Modus ");
    // The wallpaper option wins over the run mode.
    appendText(&b, options.wallpaper ? "Wallpaper" : options.runMode == RUN_SCREENSAVER ? "Screensaver" : "Interactive");
    appendText(&b, " | Qualitaet ");
    appendText(&b, options.quality < 0 ? "automatisch" : "fest");
    appendText(&b, ", Start ");
    // The preset is named for automatic quality too, where it is only the level the run began
    // with.
    appendText(&b, presetForLevel(gApp.startLevel).name);
    appendText(&b, " | Build ");
    DateTime built;
    // `built` is filled in by the call, so it is read only when that succeeds.
    if (programFileTime(&built)) appendDateTime(&b, built, false);
    else appendText(&b, "?");
    appendText(&b, " | Seed ");
    appendInt(&b, options.seed, 0);
    logLine(storage);

    b = textBuf(storage, sizeof storage);
    appendText(&b, "    Strom: ");
    formatPowerText(&b, gApp.powerSource, gApp.frameCap);
    logLine(storage);

    b = textBuf(storage, sizeof storage);
    appendText(&b, "    Musik ");
    // Music that was asked for but has no running audio output is told apart from music switched
    // off.
    appendText(&b, gApp.audioRunning ? "an" : options.music ? "nicht verfuegbar" : "aus");
    logLine(storage);
}

// Adds one frame and returns true once the summed frame time reaches 2 seconds. It doesn't reset
// anything; the caller does that after using the sums. A single frame of 2.5 s completes an
// interval alone.
bool countStatsFrame(PeriodicStats* stats, double frameTime, double cpuMs)
{
    stats->frames += 1;
    stats->timeSum += frameTime;
    stats->cpuSum += cpuMs;
    if ((float)frameTime > stats->worst) stats->worst = (float)frameTime;
    return stats->timeSum >= 2.0;
}

void formatStatsLine(TextBuf* b, const StatsLine& l)
{
    appendText(b, "t=");
    appendFixed(b, l.simTime, 1, 7);
    appendText(b, "s fps=");
    appendFixed(b, l.fps, 1, 5);
    appendText(b, " worst=");
    appendFixed(b, l.worstMs, 1, 5);
    appendText(b, "ms cpu=");
    appendFixed(b, l.cpuMs, 2, 5);
    appendText(b, "ms gpu=");
    appendFixed(b, l.gpuMs, 2, 5);
    appendText(b, "ms q=");
    appendText(b, l.presetName);
    appendText(b, " patches=");
    appendInt(b, l.patches, 4);
    appendText(b, " hoehe=");
    appendText(b, altitudeBandText(l.altitudeBand));
    appendText(b, " y=");
    appendFixed(b, l.height, 1, 6);
    appendText(b, " sonne=");
    appendFixed(b, l.sunDegrees, 0, 3);
    // musicState and musicLoadPercent are read only under this flag, so a caller without music may
    // leave them unset.
    if (l.music) {
        appendText(b, " music=");
        appendText(b, l.musicState);
        appendText(b, " mcpu=");
        appendFixed(b, l.musicLoadPercent, 1, 4);
        appendChar(b, '%');
    }
}

void formatGpuSectionLine(TextBuf* b, const char* const* names, const float* averages, int32_t count)
{
    appendText(b, "    GPU je Abschnitt (ms):");
    for (int32_t i = 0; i < count; ++i) {
        appendChar(b, ' ');
        appendText(b, names[i]);
        appendChar(b, '=');
        appendFixed(b, averages[i], 2, 0);
    }
}

static PeriodicStats gStats;

void statsTick(double frameTime, double cpuMs)
{
    PeriodicStats& s = gStats;
    if (!countStatsFrame(&s, frameTime, cpuMs)) return;

    StatsLine l = {};
    l.simTime = gSimTime;
    // Frames divided by the time they really took: 120 frames in 2.4 s give 50. The sum is at
    // least 2 here, so the division is safe from zero.
    l.fps = (float)(s.frames / s.timeSum);
    l.worstMs = s.worst * 1000.0f;
    l.cpuMs = (float)(s.cpuSum / s.frames);
    // The quality control sums every GPU measurement of the run; the line shows those since the last.
    const int64_t gpuFrames = gQuality.gpuFrames - s.gpuFramesSeen;
    // With 240 measurements and 960 ms seen before, and totals of 360 and 1500 ms now, this gives
    // 540 / 120 = 4.5 ms. An interval without new measurements shows 0.
    l.gpuMs = gpuFrames > 0 ? (float)((gQuality.gpuSumMs - s.gpuSumSeen) / (double)gpuFrames) : 0.0f;
    s.gpuSumSeen = gQuality.gpuSumMs;
    s.gpuFramesSeen = gQuality.gpuFrames;
    l.presetName = currentPreset().name;
    l.patches = gFrame.patchCount;
    l.altitudeBand = gFlight.altitudeBand;
    l.height = gFlight.position.y;
    // The arc sine of the direction's upward part is the sun's elevation, turned from radians into
    // degrees: 0.5 gives about 30, and a sun below the horizon comes out negative.
    l.sunDegrees = asinApprox(skyState(gSimTime).sunDir.y) * 57.295776f;
    l.music = gApp.audioRunning;
    if (l.music) {
        l.musicState = musicStateName(playingMusicState());
        l.musicLoadPercent = audioLoad() * 100.0f;
    }
    char storage[600];
    TextBuf b = textBuf(storage, sizeof storage);
    formatStatsLine(&b, l);
    logLine(storage);

    const char* names[GPU_SECTION_COUNT];
    float averages[GPU_SECTION_COUNT];
    int32_t sections = gpuSectionAverages(names, averages);
    // Without any section averages the second line is left out.
    if (sections > 0) {
        b = textBuf(storage, sizeof storage);
        formatGpuSectionLine(&b, names, averages, sections);
        logLine(storage);
    }
    // Only the interval's own sums start over. gpuSumSeen and gpuFramesSeen must stay, or the next
    // line would average the whole run's GPU time again.
    s.frames = 0;
    s.timeSum = 0.0;
    s.worst = 0.0f;
    s.cpuSum = 0.0;
}
