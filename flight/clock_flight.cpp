// The flight locked to the clock: periods, their seeds, catching up and the camera at a moment.
#include "flight/clock_flight.h"
#include "base/hash_mix.h"
#include "flight/flight_math.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"
#include "world/world_origin.h"

// The unattended runs' step: the 32-bit float nearest 1/60 s.
static const float kStep = 1.0f / 60.0f;
static const int64_t kPeriodSteps = CLOCK_PERIOD_SECONDS * CLOCK_STEPS_PER_SECOND;

ClockMoment clockMoment(double utc)
{
    ClockMoment m;
    m.period = floorToInt64(utc / (double)CLOCK_PERIOD_SECONDS);
    // Steps are counted from the period's start in double: at today's clock the fraction of a
    // step is still known to a few microseconds.
    double steps = (utc - (double)m.period * (double)CLOCK_PERIOD_SECONDS) * (double)CLOCK_STEPS_PER_SECOND;
    m.step = floorToInt64(steps);
    m.fraction = (float)(steps - (double)m.step);
    // A time just below a boundary may round onto it: keep the moment inside its period.
    if (m.step >= kPeriodSteps) m.step = kPeriodSteps - 1, m.fraction = 0.999999f;
    if (m.step < 0) m.step = 0, m.fraction = 0.0f;
    if (!(m.fraction >= 0.0f)) m.fraction = 0.0f;
    if (m.fraction >= 1.0f) m.fraction = 0.999999f;
    return m;
}

double clockMomentSeconds(int64_t period, int64_t step)
{
    return (double)period * (double)CLOCK_PERIOD_SECONDS + (double)step / (double)CLOCK_STEPS_PER_SECOND;
}

uint32_t periodSeed(uint32_t seed, int64_t period)
{
    uint32_t k = (uint32_t)period ^ mixBits32((uint32_t)((uint64_t)period >> 32) + 0x3c6ef372u);
    // Location codes carry 31 bits of seed.
    return mixBits32(seed * 0x9e3779b9u ^ mixBits32(k + 0x6a09e667u)) & 0x7fffffffu;
}

float clockDarkening(const ClockMoment& m)
{
    float since = ((float)m.step + m.fraction) / (float)CLOCK_STEPS_PER_SECOND;
    float until = (float)CLOCK_PERIOD_SECONDS - since;
    float nearest = minf(since, until);
    return 1.0f - smooth01(nearest / CLOCK_FADE_SECONDS);
}

ClockFlight clockFlight(uint32_t seed, float startHour)
{
    ClockFlight f = {};
    f.seed = seed;
    f.hour = startHour;
    return f;
}

static void keepPose(ClockFlight* f)
{
    ClockPose& p = f->poses[f->steps % 3];
    p.position = gFlight.position;
    p.forward = gFlight.forward;
    p.up = gFlight.up;
    p.originBx = gWorld.originBx;
    p.originBz = gWorld.originBz;
    p.simTime = (double)gSimTime;
}

static void startPeriod(ClockFlight* f, int64_t period, ClockMarkHook mark)
{
    f->period = period;
    f->steps = 0;
    f->started = true;
    setSimulationTime(0.0f);
    startFlight(periodSeed(f->seed, period), f->hour, nullptr);
    keepPose(f);
    if (mark) mark(period, 0);
}

int64_t followClock(ClockFlight* f, double utc, ClockMarkHook mark, bool* newPeriod)
{
    ClockMoment m = clockMoment(utc);
    // One step beyond the moment, so that it lies between two kept steps.
    int64_t wanted = m.step + 1;
    bool fresh = !f->started || m.period != f->period || wanted < f->steps;
    if (fresh) startPeriod(f, m.period, mark);
    if (newPeriod) *newPeriod = fresh;
    int64_t taken = 0;
    while (f->steps < wanted) {
        simulationStep(kStep);
        f->steps += 1;
        ++taken;
        keepPose(f);
        if (mark && f->steps % CLOCK_MARK_STEPS == 0) mark(f->period, f->steps);
    }
    return taken;
}

// A kept position moved to the present origin block.
static Vec3 localNow(const ClockPose& p)
{
    return Vec3{p.position.x + (float)((p.originBx - gWorld.originBx) * (int64_t)BLOCK), p.position.y,
                p.position.z + (float)((p.originBz - gWorld.originBz) * (int64_t)BLOCK)};
}

static void between(const ClockPose& a, const ClockPose& b, float t, Vec3* position, Vec3* forward, Vec3* up)
{
    Vec3 pa = localNow(a), pb = localNow(b);
    *position = pa + (pb - pa) * t;
    *forward = unitOr(a.forward + (b.forward - a.forward) * t, b.forward);
    *up = unitOr(a.up + (b.up - a.up) * t, b.up);
}

ClockView clockView(const ClockFlight& f, const ClockMoment& m)
{
    ClockView v = {};
    // followClock stood the flight at step m.step + 1; before it the kept slots hold m.step and,
    // past the period's first step, m.step - 1.
    int64_t n = f.steps - 1;
    const ClockPose& now = f.poses[(n + 1) % 3];
    const ClockPose& at = f.poses[n % 3];
    between(at, now, m.fraction, &v.position, &v.forward, &v.up);
    v.simTime = (float)(at.simTime + (now.simTime - at.simTime) * (double)m.fraction);
    v.hasPrevious = n >= 1;
    if (v.hasPrevious) between(f.poses[(n - 1) % 3], at, m.fraction, &v.prevPosition, &v.prevForward, &v.prevUp);
    return v;
}
