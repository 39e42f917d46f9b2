// The clock-locked run: its clock, the join at start, the frame from the clock and the log lines.
#include "app/clock_sync.h"
#include "app/app_state.h"
#include "app/flight_frame.h"
#include "app/location_jump.h"
#include "app/log.h"
#include "base/math_approx.h"
#include "base/text_builder.h"
#include "capture/location_code.h"
#include "flight/clock_flight.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"
#include "platform/system.h"
#include "renderer/heightmap.h"

static ClockFlight gClockFlight;
static ClockMoment gMoment;
static bool gClockRead;
static SyncClock gClock;
// Marks before the join moment are passed on the way and not logged.
static double gLogFrom;

bool parseSyncClock(const char* text, SyncClock* out)
{
    double v;
    bool offset = text[0] == '+' || text[0] == '-';
    if (!parseNumberDouble(text[0] == '+' ? text + 1 : text, &v)) return false;
    out->frozen = !offset;
    out->value = v;
    return true;
}

double syncClockAt(const SyncClock& clock, double systemUtc) { return clock.frozen ? clock.value : systemUtc + clock.value; }

double syncNow()
{
    if (!gClockRead) {
        char text[64];
        gClock = SyncClock{false, 0.0};
        if (environmentValue("MIREWING_UTC", text, sizeof text) && !parseSyncClock(text, &gClock))
            gClock = SyncClock{false, 0.0};
        gClockRead = true;
    }
    return syncClockAt(gClock, utcSecondsNow());
}

// "12:34:50" of a moment of the clock.
static void appendClockTime(TextBuf* b, double utc)
{
    int64_t s = floorToInt64(utc);
    int64_t day = s - (s / 86400 - (s % 86400 < 0 ? 1 : 0)) * 86400;
    int64_t parts[3] = {day / 3600, (day / 60) % 60, day % 60};
    for (int32_t i = 0; i < 3; ++i) {
        if (i) appendChar(b, ':');
        if (parts[i] < 10) appendChar(b, '0');
        appendInt(b, parts[i], 0);
    }
}

// "t=  300.0s Gleichtakt 12:25:00 UTC: Ort 0A1B2-..." for every 10 s of the clock: instances that
// follow the same clock write the same places at the same times.
static void logMark(int64_t period, int64_t step)
{
    double at = clockMomentSeconds(period, step);
    if (at < gLogFrom - 1e-6 || !logIsOpen()) return;
    char code[LOCATION_TEXT_BYTES];
    encodeLocation(currentLocation(), code);
    char storage[160];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "t=");
    appendFixed(&b, gSimTime, 1, 7);
    appendText(&b, "s Gleichtakt ");
    appendClockTime(&b, at);
    appendText(&b, " UTC: Ort ");
    appendText(&b, code);
    logLine(storage);
}

static void followMoment(double utc)
{
    bool fresh = false;
    gMoment = clockMoment(utc);
    followClock(&gClockFlight, utc, logMark, &fresh);
    if (!fresh) return;
    // Another flight: nothing of the old place may be drawn or blurred into its first frame.
    dropFrameHistory();
    resetHeightmap();
}

static void beginClockFlight()
{
    // The birds are placed for one view on every instance, whatever its window or slice shows.
    setViewTangents(0.0f, 0.0f);
    gClockFlight = clockFlight(gOptions.seed, gOptions.timeOfDay);
}

void joinClockFlight()
{
    beginClockFlight();
    double started = secondsNow();
    double utc = syncNow();
    gLogFrom = utc;
    followMoment(utc);
    double took = secondsNow() - started;

    char storage[200];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "t=");
    appendFixed(&b, gSimTime, 1, 7);
    appendText(&b, "s Gleichtakt: Startwert ");
    appendInt(&b, gClockFlight.seed, 0);
    appendText(&b, ", Flug ");
    appendInt(&b, gClockFlight.period, 0);
    appendText(&b, " seit ");
    appendClockTime(&b, clockMomentSeconds(gClockFlight.period, 0));
    appendText(&b, " UTC, eingeholt: ");
    appendInt(&b, gClockFlight.steps, 0);
    appendText(&b, " Schritte in ");
    appendFixed(&b, (float)took, 2, 0);
    appendText(&b, " s");
    logLine(storage);
}

void followClockTo(double utc)
{
    if (!gClockFlight.started) beginClockFlight();
    followMoment(utc);
}

FrameInputs clockFrameInputs(float frameTime, GLuint output, int32_t width, int32_t height)
{
    FrameInputs in = flightFrameInputs(frameTime, output, width, height);
    ClockView v = clockView(gClockFlight, gMoment);
    in.camPos = v.position;
    in.camFwd = v.forward;
    in.camUp = v.up;
    in.simTime = v.simTime;
    in.prevCamera = v.hasPrevious;
    in.prevCamPos = v.prevPosition;
    in.prevCamFwd = v.prevForward;
    in.prevCamUp = v.prevUp;
    in.darken = clockDarkening(gMoment);
    return in;
}

float clockFlightSeconds() { return ((float)gMoment.step + gMoment.fraction) / (float)CLOCK_STEPS_PER_SECOND; }
