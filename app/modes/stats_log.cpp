// The statistics log's opening and header.
#include "app/modes/stats_log.h"
#include "app/app_state.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/quality_presets.h"

static bool openStatsLog()
{
    char folder[PATH_MAX_BYTES];
    for (int32_t i = 0; statsLogFolder(i, folder, sizeof folder); ++i) {
        char path[PATH_MAX_BYTES];
        TextBuf p = textBuf(path, sizeof path);
        appendText(&p, folder);
        appendText(&p, "/stats.log");
        if (fileSize(path) > 2000000) deleteFile(path);
        if (openLog(path)) return true;
    }
    return false;
}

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

    b = textBuf(storage, sizeof storage);
    appendText(&b, "    GPU ");
    appendText(&b, rendererName);
    appendText(&b, " | OpenGL ");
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
    appendText(&b, options.runMode == RUN_SCREENSAVER ? "Screensaver" : "Interactive");
    appendText(&b, " | Qualitaet ");
    appendText(&b, options.quality < 0 ? "automatisch" : "fest");
    appendText(&b, ", Start ");
    appendText(&b, presetForLevel(gApp.startLevel).name);
    appendText(&b, " | Build ");
    DateTime built;
    if (programFileTime(&built)) appendDateTime(&b, built, false);
    else appendText(&b, "?");
    appendText(&b, " | Seed ");
    appendInt(&b, options.seed, 0);
    logLine(storage);

    b = textBuf(storage, sizeof storage);
    appendText(&b, "    Musik ");
    appendText(&b, gApp.audioRunning ? "an" : options.music ? "nicht verfuegbar" : "aus");
    logLine(storage);
}
