// The comfort meter of the autopilot's path and its line.
#include "flight/flight_comfort.h"
#include "flight/flight_math.h"

// Tracks the worst moments of the autopilot's motion and writes them as one line of German text.
// After startComfortMeter has cleared the meter, comfortStep compares the view and bank with those
// stored by the previous call, and appendComfortLine prints the peaks along with the two lift
// counters of the flight record.
static const float DEGREES = 57.29578f;

void startComfortMeter(ComfortMeter* m) { *m = ComfortMeter{}; }

static void keepPeak(ComfortPeak* peak, float value, float time, int32_t kind)
{
    // A NaN fails this test and leaves the peak alone; of equal values the earliest keeps its time
    // and kind.
    if (!(value > peak->value)) return;
    peak->value = value;
    peak->time = time;
    peak->kind = kind;
}

void comfortStep(ComfortMeter* m, const FlightState& st, float dt, float time)
{
    // The first call has no earlier view to compare with, and dt is a divisor below.
    if (m->started && !st.manual && dt > 0.0f && st.stepCount > 30) {
        keepPeak(&m->vertAccel, absf(st.vertAccel), time, st.routeKind);
        // atan2 of sine and cosine keeps small angles exact, where acos of the dot product does not.
        Vec3 a = m->previousForward, b = st.forward;
        float angle = atan2Approx(length3(cross3(a, b)), dot3(a, b));
        // A turn of 0.01 rad in a step of 1/60 s counts as 34.4 degrees per second.
        keepPeak(&m->viewSwing, angle * DEGREES / dt, time, st.routeKind);
        keepPeak(&m->rollRate, absf(st.roll - m->previousRoll) * DEGREES / dt, time, st.routeKind);
    }
    // Stored for skipped steps too, so the first step counted after manual flight measures one
    // step and not the whole manual stretch.
    m->previousForward = st.forward;
    m->previousRoll = st.roll;
    m->started = true;
}

static const char* kindName(int32_t kind)
{
    static const char* const NAMES[7] = {"Fluss", "Waldweg", "Abk\xC3\xBCrzung", "querfeldein", "Seitental", "Handflug", "Bergflug"};
    return kind >= 0 && kind < 7 ? NAMES[kind] : "?";
}

static void appendPeak(TextBuf* b, const char* what, const ComfortPeak& p, int32_t decimals, const char* unit)
{
    appendText(b, what);
    appendFixed(b, p.value, decimals, 0);
    appendText(b, unit);
    appendText(b, " (bei ");
    appendFixed(b, p.time, 1, 0);
    appendText(b, " s, ");
    appendText(b, kindName(p.kind));
    appendText(b, ")");
}

void appendComfortLine(TextBuf* b, const ComfortMeter& m, const FlightState& st)
{
    appendPeak(b, "Komfort am Autopiloten: senkrechte Beschleunigung ", m.vertAccel, 1, " m/s\xC2\xB2");
    appendPeak(b, ", Blickschwenk ", m.viewSwing, 0, " \xC2\xB0/s");
    appendPeak(b, ", Rollrate ", m.rollRate, 0, " \xC2\xB0/s");
    appendText(b, "; H\xC3\xB6he gesetzt vom Mindestabstand ");
    appendInt(b, st.floorLifts, 0);
    appendText(b, "x, nach Ursprungsverschiebung ");
    appendInt(b, st.originLifts, 0);
    appendText(b, "x\n");
}
