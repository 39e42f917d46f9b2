// The program's spine: start-up in a fixed order, the interactive loop, shutdown.
// Everything else is a call into its own subsystem, made at a fixed place in a fixed order.
#include "app/app_state.h"
#include "app/background_writers.h"
#include "app/clock_sync.h"
#include "app/flight_frame.h"
#include "app/frame_pacing.h"
#include "app/frame_rate.h"
#include "app/help_text.h"
#include "app/location_jump.h"
#include "app/log.h"
#include "app/modes/benchmark.h"
#include "app/modes/health_log.h"
#include "app/modes/output_target.h"
#include "app/modes/photos.h"
#include "app/modes/recording.h"
#include "app/modes/stats_log.h"
#include "app/modes/still_shots.h"
#include "app/panorama.h"
#include "app/screensaver_config.h"
#include "app/settings.h"
#include "base/math_approx.h"
#include "base/text_builder.h"
#include "capture/location_code.h"
#include "flight/flight_manner.h"
#include "flight/flight_math.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/manual_flight.h"
#include "flight/simulation_step.h"
#include "music/audio_output.h"
#include "music/composer.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/monitors.h"
#include "platform/program.h"
#include "platform/system.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/post_process.h"
#include "renderer/quality_control.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/start_picture.h"
#include "renderer/terrain_pass.h"
#include "renderer/tree_meshes.h"
#include "world/day_clock.h"

LaunchOptions gOptions;
AppState gApp;

void fatalError(const char* caption, const char* message)
{
    releaseWindowForError();
    showFatalMessage(caption, message);
    exitProcess(1);
}

// Time-of-day keys: a digit sets the hour, two digits within 1.2 s form hours up to 24, and the
// number-pad plus and minus step from the current whole hour.
static void applyHourKeys(const InputFrame& in)
{
    float t = gSimTime;
    float hour = hourFromPhase(dayPhase(t));
    int32_t whole = (int32_t)floorApprox(hour);
    if (in.digit > 0) {
        int32_t d = in.digit - 1;
        int32_t p = gApp.pendingDigit;
        if (p != -1 && t - gApp.pendingDigitTime < 1.2f && p * 10 + d <= 24) {
            whole = p * 10 + d;
            gApp.pendingDigit = -1;
        } else {
            whole = d;
            gApp.pendingDigit = d;
            gApp.pendingDigitTime = t;
        }
    }
    setClockHour((float)(whole + in.hourStep), t);
    gApp.clockShown = true;
}

// The newest photo while it still exists, otherwise the photo folder.
static void openViewerForLastPhoto()
{
    const char* photo = lastPhotoPath();
    char folder[PATH_MAX_BYTES];
    const char* target = photo;
    if (!photo[0] || fileSize(photo) < 0) {
        pictureFolder(folder, sizeof folder);
        target = folder;
    }
    if (openInViewer(target)) {
        if (!gOptions.windowed) minimiseWindow();
        return;
    }
    // The key would otherwise do nothing at all: say why, where the user may look.
    char storage[PATH_MAX_BYTES + 120];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "Fotos ansehen: kein Bildbetrachter zu starten (unter Linux xdg-open oder gio) f\xC3\xBCr ");
    appendText(&b, target);
    logLine(storage);
    appendChar(&b, '\n');
    errorWrite(storage);
}

// A code anywhere in the clipboard text moves the flight there; anything else is ignored.
static void pasteLocation()
{
    char text[512];
    if (readClipboardText(text, sizeof text)) jumpToLocationInText(text, &gOptions);
}

// Sharing a place: the present location code goes to the clipboard and shows for a few seconds
// where the clock lives; a terminal gets the same line.
static void copyLocation()
{
    char code[LOCATION_TEXT_BYTES];
    encodeLocation(currentLocation(), code);
    TextBuf b = textBuf(gApp.notice, sizeof gApp.notice);
    appendText(&b, writeClipboardText(code) ? "Ortscode kopiert: " : "Ortscode: ");
    appendText(&b, code);
    gApp.noticeUntil = secondsNow() + 5.0;
    char line[80];
    TextBuf l = textBuf(line, sizeof line);
    appendText(&l, gApp.notice);
    appendChar(&l, '\n');
    consoleWrite(line);
}

static void logStartLine(double t0, double t1, double t2)
{
    char storage[200];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "    Start: Fenster ");
    appendFixed(&b, (float)t0, 1, 0);
    appendText(&b, " s, Shader ");
    appendFixed(&b, (float)(t1 - t0), 1, 0);
    appendText(&b, shadersFromCache() ? " s (aus dem Zwischenspeicher)" : " s (uebersetzt)");
    appendText(&b, ", Welt ");
    appendFixed(&b, (float)(t2 - t1), 1, 0);
    appendText(&b, " s, Musik ");
    appendFixed(&b, (float)(secondsNow() - t2), 1, 0);
    appendText(&b, " s");
    logLine(storage);
}

// "t=  12.3s " and the event: the simulation clock, right-aligned, as every line of the run.
static void logEvent(const char* event)
{
    char storage[160];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "t=");
    appendFixed(&b, gSimTime, 1, 7);
    appendText(&b, "s ");
    appendText(&b, event);
    logLine(storage);
}

// The cap for the power source now, with the swap interval and the quality budget that follow
// it; a change during the run gets its log line.
static void applyPowerSource(int32_t source, bool logChange)
{
    DisplayInfo display = getDisplayInfo();
    float refresh = display.refreshRate > 0.0f ? display.refreshRate : 60.0f;
    gApp.powerSource = source;
    gApp.frameCap = frameCap(gOptions.frameCap, display.refreshRate, source == POWER_BATTERY);
    setSwapInterval(swapIntervalForCap(gApp.frameCap, refresh));
    setQualityFrameRate(gApp.frameCap < refresh ? gApp.frameCap : refresh);
    if (!logChange) return;
    char storage[100];
    TextBuf b = textBuf(storage, sizeof storage);
    formatPowerText(&b, gApp.powerSource, gApp.frameCap);
    logEvent(storage);
}

static void logQualityChange(float measuredMs)
{
    char storage[160];
    TextBuf b = textBuf(storage, sizeof storage);
    formatQualityLine(&b, gSimTime, currentPreset().name, targetWidth(), targetHeight(), measuredMs);
    logLine(storage);
}

static float userScale() { return gApp.preview ? 1.0f : gOptions.scale; }

// The id as the user or the host gave it, fit for one line: printable ASCII, at most 40 bytes.
static void appendGivenText(TextBuf* b, const char* text)
{
    int32_t n = 0;
    for (; text[n] && n < 40; ++n) appendChar(b, text[n] >= 32 && text[n] < 127 ? text[n] : '?');
    if (text[n]) appendText(b, "...");
}

// A screensaver host's window is checked before anything is made with it; a bad id ends the run
// with one line. Inside another window it is the preview pane of the host's settings dialog,
// which gets the preview's rules: level 1, no music, no logo.
static void prepareHostWindow()
{
    char storage[200];
    TextBuf b = textBuf(storage, sizeof storage);
    uint64_t id = 0;
    if (gOptions.hostWindowText && !parseWindowId(gOptions.hostWindowText, &id)) {
        appendText(&b, "Keine Fensterkennung in ");
        appendText(&b, gOptions.hostWindowSource);
        appendText(&b, ": \"");
        appendGivenText(&b, gOptions.hostWindowText);
        appendChar(&b, '"');
        fatalError("Quorvane Mirewing", storage);
    }
    bool insideAnother = false;
    int32_t state = findHostWindow(id, &insideAnother);
    if (state == HOST_NO_DISPLAY) fatalError("Quorvane Mirewing", "Keine Verbindung zum X-Server.");
    if (state != HOST_WINDOW_FOUND) {
        appendText(&b, "Das Fenster ");
        appendGivenText(&b, gOptions.hostWindowText);
        appendText(&b, " gibt es nicht.");
        fatalError("Quorvane Mirewing", storage);
    }
    gOptions.parentWindow = id;
    if (insideAnother) {
        gOptions.runMode = RUN_PREVIEW;
        gOptions.music = false;
        gApp.preview = true;
    }
}

// The host starts one instance per monitor: only the first to claim the music plays it.
static bool claimHostMusic()
{
    char folder[PATH_MAX_BYTES];
    cacheFolder(folder, sizeof folder);
    char path[PATH_MAX_BYTES];
    TextBuf b = textBuf(path, sizeof path);
    appendText(&b, folder);
    appendText(&b, "/music.lock");
    return !b.truncated && holdFileLock(path);
}

// The frame of the moment: the flight's, or with "--sync" the clock's.
static FrameInputs frameInputsNow(float frameTime, GLuint output, int32_t w, int32_t h)
{
    return gOptions.sync ? clockFrameInputs(frameTime, output, w, h) : flightFrameInputs(frameTime, output, w, h);
}

// The photo: one extra frame of at least 3840 x 2160 rendered at exactly that size, without logo,
// clock or flash, handed to the photo job; then the window's targets again and the flash.
static void takeScreenshotFrame(int32_t w, int32_t h)
{
    gApp.photoRequested = false;
    int32_t cw = 0, ch = 0;
    photoFrameSize(w, h, &cw, &ch);
    const QualityPreset& preset = currentPreset();
    setupTargets(cw, ch, preset, 1.0f / preset.renderScale, false);
    GLuint target = screenshotTarget(cw, ch);
    dropFrameHistory();
    FrameInputs in = frameInputsNow(0.0f, target, cw, ch);
    in.screenshot = true;
    renderFlightFrame(in);
    takePhoto(target, cw, ch);
    // A panorama's monitors draw from targets of their own: the ordinary ones, which the photo
    // used, shrink to the least there is.
    if (gApp.panorama) setupTargets(16, 16, preset, 1.0f, false);
    else setupTargets(w, h, preset, userScale(), true);
    // The calm flight takes its photos without the white flash.
    gApp.flash = gOptions.calm ? 0.0f : 1.0f;
    dropFrameHistory();
}

// Where frames go: the window, or for a hidden window (which may have no default framebuffer at
// all) and for the wallpaper (whose outputs all show the one frame) an off-screen target of the
// window's size, remade when that size changes.
static GLuint frameOutput(int32_t w, int32_t h)
{
    if (gApp.windowMode != WINDOW_HIDDEN && gApp.windowMode != WINDOW_WALLPAPER) return 0;
    static GLuint target;
    static int32_t targetW, targetH;
    if (!target || w != targetW || h != targetH) {
        target = makeOutputTarget(w, h);
        targetW = w;
        targetH = h;
    }
    return target;
}

static void endPreparingTitle()
{
    if (!gApp.preparingTitle) return;
    showPreparingTitle(false);
    gApp.preparingTitle = false;
}

// The targets for a window of w x h: the ordinary ones, or the panorama's monitors anew.
static void resizeFrames(int32_t w, int32_t h)
{
    if (gApp.panorama && preparePanorama(gOptions.bezelMm, currentPreset(), userScale())) return;
    setupTargets(w, h, currentPreset(), userScale(), true);
}

// The wallpaper: one flight, one picture, rendered at the size of the largest output and shown
// on every output that wants a frame, scaled to cover it (an output of another shape sees the
// middle of the picture). A view of its own per output, as a clock-locked flight across several
// monitors would give, would be rendered here instead, once per output at that output's size.
static void presentOnEveryOutput(GLuint frame, int32_t w, int32_t h)
{
    int32_t count = outputSurfaceCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t ow = 0, oh = 0;
        if (!beginOutputSurface(i, &ow, &oh)) continue;
        int32_t sx, sy, sw, sh;
        coverPart(w, h, ow, oh, &sx, &sy, &sw, &sh);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.glBlitFramebuffer(sx, sy, sx + sw, sy + sh, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        presentOutputSurface(i);
    }
}

// The calm picture while the shaders build, on the window or on every output of the wallpaper.
static void showStartPicture()
{
    int32_t count = outputSurfaceCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t w = 0, h = 0;
        if (!beginOutputSurface(i, &w, &h)) continue;
        drawStartPicture(w, h);
        presentOutputSurface(i);
    }
}

static void runInteractiveLoop()
{
    int32_t lastW = 0, lastH = 0;
    getClientSize(&lastW, &lastH);
    double previous = secondsNow();
    const double runStart = previous;
    double nextPowerCheck = previous + 2.0;
    FrameRateMeter meter = {};
    FramePacer pacer = {};
    const double startedAt = previous;
    for (;;) {
        // Nothing is drawn while paused: that turn waits for input instead.
        if (!gApp.minimised && !gApp.unseen) sleepUntil(frameSlot(&pacer, secondsNow(), gApp.frameCap));
        double a = secondsNow();
        InputFrame in;
        pumpMessages(&in);
        if (in.quit) break;

        if (a >= nextPowerCheck) {
            int32_t source = powerSource();
            if (source != gApp.powerSource) applyPowerSource(source, true);
            nextPowerCheck = a + 2.0;
        }
        if (gApp.audioRunning && audioDeviceOpen() != gApp.audioDeviceOpen) {
            gApp.audioDeviceOpen = !gApp.audioDeviceOpen;
            logEvent(gApp.audioDeviceOpen ? "Tonausgabe wieder offen" : "Tonausgabe geschlossen");
        }

        // The clock-locked flight is the clock's: nothing the user does steers it, times it or
        // moves it elsewhere.
        bool steering = !gOptions.sync;
        if (in.logo) gApp.logoShown = !gApp.logoShown;
        if (in.autopilot && steering) autopilotKey();
        if (in.mute && gApp.audioRunning) {
            gApp.muted = !gApp.muted;
            setVolume(gApp.muted ? 0.0f : gOptions.volume);
        }
        if (in.clock) gApp.clockShown = !gApp.clockShown;
        bool userKeys = !gApp.preview && gOptions.runMode != RUN_SCREENSAVER;
        if (in.photo && userKeys) gApp.photoRequested = true;
        if (in.paste && userKeys && steering) pasteLocation();
        if (in.copy && userKeys) copyLocation();
        if (in.viewer && userKeys) openViewerForLastPhoto();
        if ((in.digit != 0 || in.hourStep != 0) && steering) applyHourKeys(in);
        if ((in.motionX != 0.0f || in.motionY != 0.0f) && !gApp.preview && steering)
            mouseInput(in.motionX, in.motionY, lastH);

        float dtb = (float)(a - previous);
        if (steering) easeBoost(in.boost, dtb > 0.1f ? 0.1f : dtb);
        if (in.wheel != 0.0f && steering) speedByWheel(in.wheel);

        // A minimised window, a display that is off or blanked and a window wholly covered all
        // pause the run: nothing is simulated, rendered or measured, and the music holds.
        int32_t w = 0, h = 0;
        getClientSize(&w, &h);
        bool minimised = in.minimised || w < 1 || h < 1;
        bool wasPaused = gApp.minimised || gApp.unseen;
        bool paused = minimised || in.unseen;
        gApp.minimised = minimised;
        gApp.unseen = in.unseen;
        if (paused != wasPaused) {
            if (gApp.audioRunning) pauseAudio(paused);
            logEvent(!paused     ? "Fenster wieder sichtbar"
                     : minimised ? "Fenster minimiert - Messung pausiert"
                                 : "Bildschirm aus oder Fenster verdeckt - Messung pausiert");
            if (!paused) {
                resizeFrames(w, h);
                dropFrameHistory();
            }
        }

        double g = secondsNow();
        double frameTime = g - previous;
        previous = g;
        if (paused) {
            waitForInput(50);
            continue;
        }
        if (w != lastW || h != lastH) {
            lastW = w;
            lastH = h;
            resizeFrames(w, h);
            dropFrameHistory();
        }
        // A frame of a low cap is simulated in steps of at most 0.05 s, as a stalled one is.
        double longest = longestFrameStep(gApp.frameCap);
        double dt = frameTime < 0.0 ? 0.0 : frameTime > longest ? longest : frameTime;
        if (gOptions.sync) {
            followClockTo(syncNow());
        } else {
            int32_t steps = 1;
            while (dt > 0.05 * steps + 1e-9) ++steps;
            for (int32_t i = 0; i < steps; ++i) simulationStep((float)(dt / steps));
        }
        gApp.flash *= exp2Approx(-9.617967f * (float)dt);
        pollPhoto();
        if (gApp.photoRequested && !photoPending()) takeScreenshotFrame(w, h);

        bool panorama = gApp.panorama && panoramaParts() > 0;
        GLuint output = frameOutput(w, h);
        FrameInputs frame = frameInputsNow((float)dt, panorama ? 0 : output, w, h);
        // The overlays drift on the wall clock of the run, which neither a new place nor a new
        // flight sets back; whole drift periods are dropped before it becomes a float.
        double run = secondsNow() - runStart;
        frame.overlaysDrift = true;
        frame.overlayTime = (float)(run - (double)OVERLAY_DRIFT_PERIOD * floorD(run / (double)OVERLAY_DRIFT_PERIOD));
        if (panorama) renderPanorama(frame, w, h);
        else renderFlightFrame(frame);
        double cpuMs = (secondsNow() - a) * 1000.0;
        float measuredMs = 0.0f;
        if (!gApp.preview && updateQuality((float)dt, w, h, &measuredMs)) logQualityChange(measuredMs);
        if (gApp.windowMode == WINDOW_WALLPAPER) presentOnEveryOutput(output, w, h);
        else presentFrame();
        endPreparingTitle();
        healthTick(gSimTime);
        float perSecond = 0.0f;
        if (gOptions.showFps && countFrame(&meter, secondsNow(), &perSecond)) {
            char line[120];
            TextBuf b = textBuf(line, sizeof line);
            formatFrameRate(&b, perSecond, currentPreset().name, w, h);
            consoleWrite(line);
        }
        if (gApp.firstFrame && gOptions.stats && !gApp.preview) {
            char storage[80];
            TextBuf b = textBuf(storage, sizeof storage);
            appendText(&b, "    erstes Bild nach ");
            appendFixed(&b, (float)secondsNow(), 1, 0);
            appendText(&b, " s");
            logLine(storage);
            gApp.firstFrame = false;
        }
        if (gOptions.stats) statsTick(frameTime, cpuMs);
        // The clock flight's own clock starts anew with every flight: its run time is the wall's.
        float ran = gOptions.sync ? (float)(secondsNow() - startedAt) : gSimTime;
        if (gOptions.duration > 0.0f && ran > gOptions.duration) break;
    }
}

int32_t programMain()
{
    gOptions = parseLaunchOptions();
    if (answersWithoutFlight(gOptions)) return answerWithoutFlight(gOptions);
    gApp = AppState{};
    gApp.pendingDigit = -1;
    gApp.firstFrame = true;

    if (gOptions.runMode == RUN_CONFIG) {
        runConfigDialog(gOptions.parentWindow);
        return 0;
    }

    // A location code replaces the seed and the hour before the world is seeded; its place and
    // view are taken once the route exists.
    LocationCode location;
    bool haveLocation = gOptions.locationCode && decodeLocation(gOptions.locationCode, &location);
    if (haveLocation) {
        gOptions.seed = location.seed;
        gOptions.timeOfDay = location.hour;
    }

    gApp.unattended = isUnattended(gOptions);
    gApp.preview = gOptions.runMode == RUN_PREVIEW;
    gApp.windowMode = chooseWindowMode(gOptions);
    if (gApp.windowMode == WINDOW_HOSTED) prepareHostWindow();

    // An output size that cannot be rendered, or a recording too long for its sound file, is
    // refused before anything is made or written.
    if (gApp.unattended) {
        char storage[200];
        TextBuf message = textBuf(storage, sizeof storage);
        bool recording = gOptions.recordPath && !gOptions.shotPath;
        if (!outputSizeAllowed(gOptions.outputWidth, gOptions.outputHeight, &message) ||
            (recording && !recordingAllowed(gOptions, &message))) {
            // A recording's standard output is the video: its reader must not take the text for frames.
            if (recording) errorWrite(storage);
            else consoleWrite(storage);
            return 2;
        }
    }

    if (gApp.windowMode == WINDOW_WINDOWED) {
        Settings s = readSettings();
        setSavedPlacement(WindowPlacement{s.windowLeft, s.windowTop, s.windowWidth, s.windowHeight, s.windowMaximised});
    }
    chooseWindowSystem(gOptions.x11 ? WINDOW_SYSTEM_X11 : WINDOW_SYSTEM_AUTO);
    if (gApp.windowMode == WINDOW_WALLPAPER) {
        int32_t support = wallpaperSupport();
        if (support == WALLPAPER_NO_WAYLAND) fatalError("Quorvane Mirewing", noWallpaperSessionMessage());
        if (support == WALLPAPER_NO_LAYER_SHELL) fatalError("Quorvane Mirewing", noLayerShellMessage());
    }
    // The panorama in full screen and as screensaver: one window over every monitor (the X11
    // window of these modes covers the X screen anyway); in the screensaver host's window it is
    // that window's monitor. The host's preview pane gets none.
    gApp.panorama = gOptions.monitorMode == MONITORS_PANORAMA && !gApp.unattended &&
                    (gApp.windowMode == WINDOW_FULLSCREEN || gApp.windowMode == WINDOW_SAVER ||
                     (gApp.windowMode == WINDOW_HOSTED && !gApp.preview));
    setWindowCoversDesktop(gApp.panorama && gApp.windowMode != WINDOW_HOSTED);
    bool created = gApp.unattended ? createMainWindow(gApp.windowMode, 320, 180, gOptions.parentWindow)
                                   : createMainWindow(gApp.windowMode, 1600, 900, gOptions.parentWindow);
    // A hidden window needs no display: there only OpenGL can be missing.
    if (!created && gApp.windowMode != WINDOW_HIDDEN && !displayAvailable())
        fatalError("Quorvane Mirewing", noDisplayMessage());
    if (!created) fatalError("Quorvane Mirewing", "OpenGL 4.6 nicht verf\xC3\xBC" "gbar.");
    if (!loadGlFunctions(resolveGlProc)) fatalError("OpenGL-Funktion fehlt", missingGlFunction());

    // The shader build takes seconds at a first start (far longer on software rendering): the
    // window shows a calm picture and says that it is preparing instead of staying black.
    bool shown = gApp.windowMode != WINDOW_HIDDEN;
    if (shown) {
        showPreparingTitle(true);
        showStartPicture();
    }
    double t0 = secondsNow();
    if (!initRenderer()) fatalError("Shaderfehler", shaderBuildMessage());
    double t1 = secondsNow();
    // The title says "preparing" until the flight's first picture replaces the start picture,
    // which on software rendering comes seconds after the shaders are built.
    gApp.preparingTitle = shown;

    setSunOverride(gOptions.sunElevation, gOptions.sunAzimuth);
    gApp.clockShown = gOptions.clock && !gOptions.clean;
    bool previewPane = gApp.windowMode == WINDOW_PREVIEW || (gApp.windowMode == WINDOW_HOSTED && gApp.preview);
    // A background shows no name over the desktop; L brings it nowhere, as nothing takes keys there.
    gApp.logoShown = !previewPane && gApp.windowMode != WINDOW_WALLPAPER && !gOptions.clean;
    gApp.logoOpacity = gApp.logoShown ? 1.0f : 0.0f;
    setFlatTerrain(gOptions.flatTerrain);
    setTreeDebug(gOptions.treeDebug);

    setSpeedFactor(gOptions.speed);
    setCalmFlight(gOptions.calm);
    FlightPlace place = {};
    if (haveLocation) place = flightPlaceOf(location);
    startFlight(gOptions.seed, gOptions.timeOfDay, haveLocation ? &place : nullptr);
    double t2 = secondsNow();

    const char* renderer = (const char*)gl.glGetString(GL_RENDERER);
    if (!renderer) renderer = "";
    // A panorama keeps one level on every monitor and in every instance: the automatic control
    // would step each of them on its own.
    gApp.autoQuality = gOptions.quality < 0 && !gOptions.shotPath && !gOptions.recordPath && !gApp.preview && !gApp.panorama;
    if (gApp.preview) gApp.startLevel = 1;
    else if (gOptions.quality >= 0) gApp.startLevel = gOptions.quality;
    else if (gApp.unattended) gApp.startLevel = 4;
    else gApp.startLevel = levelFromRenderer(renderer);
    initQualityControl(gApp.startLevel, gApp.autoQuality, getDisplayInfo().refreshRate);
    // Drawn on the processor, the lowest level keeps a small inside picture whatever the window.
    if (gApp.autoQuality && isSoftwareRenderer(renderer)) setLowestLevelPixelCap(SOFTWARE_LOWEST_MEGAPIXELS);
    // The clock-locked flight has the same birds at every quality level.
    int32_t flocks = presetForLevel(gOptions.sync ? 4 : gApp.startLevel).birdFlocks;
    SimulationSettings simulation = {gOptions.mouseFuzz, flocks, nullptr, nullptr};

    if (gOptions.music && gApp.windowMode == WINDOW_HOSTED && !claimHostMusic()) gOptions.music = false;
    if (gOptions.music) {
        // The composer hears the start hour before its first bar; the flight reports from then on.
        setParameters(gOptions.timeOfDay, 0.0f, 0.0f, 0.0f);
        if (gOptions.recordPath) {
            gApp.recordingMusic = true;
            setupMusic(gOptions.seed, 0);
        } else {
            gApp.audioRunning = startAudio(gOptions.seed, 0, gOptions.volume, processorCount() <= 2);
        }
    }
    // The flight reports to the music under the audio lock while it plays, directly while it is
    // rendered for a recording.
    if (gApp.audioRunning) {
        simulation.musicState = sendState;
        simulation.musicParameters = sendParameters;
    } else if (gApp.recordingMusic) {
        simulation.musicState = requestState;
        simulation.musicParameters = setParameters;
    }
    configureSimulation(simulation);

    if (gOptions.shotPath || gOptions.recordPath || gOptions.benchCount > 0) endPreparingTitle();
    if (gOptions.shotPath) return runStillShots(gOptions);
    if (gOptions.recordPath) return runRecording(gOptions);
    if (gOptions.benchCount > 0) {
        int32_t code = runBenchmark(gOptions);
        if (gApp.audioRunning) stopAudio();
        return code;
    }

    int32_t clientW = 0, clientH = 0;
    getClientSize(&clientW, &clientH);
    if (gApp.panorama && !preparePanorama(gOptions.bezelMm, presetForLevel(gApp.startLevel), userScale()))
        gApp.panorama = false;
    if (!gApp.panorama) setupTargets(clientW, clientH, presetForLevel(gApp.startLevel), userScale(), true);
    applyPowerSource(powerSource(), false);
    gApp.audioDeviceOpen = gApp.audioRunning;

    if (gOptions.stats && !gApp.preview) {
        writeStatsHeader(gOptions, renderer);
        logStartLine(t0, t1, t2);
        if (gOptions.calm) logLine(gOptions.calmFromSystem ? "    Ruhiger Flug (die Systemeinstellung wuenscht weniger Bewegung)"
                                                           : "    Ruhiger Flug");
    }
    if (gOptions.runMode == RUN_SCREENSAVER && !gApp.panorama) coverOtherMonitors();

    startHealthLog();
    if (gOptions.sync) joinClockFlight();
    runInteractiveLoop();
    if (gApp.audioRunning) stopAudio();
    // A photo still being read back gets about a second, the writers five.
    for (int32_t i = 0; i < 100 && photoPending(); ++i) {
        waitForInput(10);
        pollPhoto();
    }
    waitForWriters(5000);
    // What the writers finished last: a photo lost while ending still gets its log line.
    pollPhoto();

    if (gApp.windowMode == WINDOW_WINDOWED) {
        WindowPlacement p;
        if (getWindowPlacement(&p)) {
            Settings s = readSettings();
            s.windowLeft = p.left;
            s.windowTop = p.top;
            s.windowWidth = p.width;
            s.windowHeight = p.height;
            s.windowMaximised = p.maximised;
            writeSettings(s);
        }
    }
    return 0;
}
