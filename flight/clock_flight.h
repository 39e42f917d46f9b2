// The flight locked to the clock: every moment of UTC time names one state of the flight, so that
// every instance with the same seed and speed shows the same place at the same moment, however
// late it was started. The flight begins anew every 1200 s (one day of the day clock) with a seed
// of its own, derived from the seed and the period's number; a late start catches up by the
// simulation alone. The steps are the unattended runs' fixed 1/60 s, so a moment of a period is
// the state of a still shot at the same time of a flight of the period's seed.
// Nothing here reads a clock: the caller hands in the UTC time, which the tests choose.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

static const int64_t CLOCK_PERIOD_SECONDS = 1200;  // a flight lasts one day of the day clock
static const int64_t CLOCK_STEPS_PER_SECOND = 60;
static const int64_t CLOCK_MARK_STEPS = 600;     // every 10 s of the clock the flight is reported
static const float CLOCK_FADE_SECONDS = 1.5f;    // to black before a period's end, and back after its start
static const float CLOCK_START_HOUR = 5.0f;      // the day clock at a period's start, unless chosen

// A moment of the clock as the flight counts it.
struct ClockMoment {
    int64_t period;    // whole periods since 1970-01-01 00:00 UTC
    int64_t step;      // whole steps of the period before the moment
    float fraction;    // how far the moment lies into the next step, 0 to below 1
};
ClockMoment clockMoment(double utcSeconds);
// The UTC time a step of a period begins at.
double clockMomentSeconds(int64_t period, int64_t step);
// The seed of a period's flight: the same for every instance, another for every period.
uint32_t periodSeed(uint32_t seed, int64_t period);
// How dark the picture is at the moment: 1 at a period's boundary, easing to 0 within 1.5 s on
// both sides of it.
float clockDarkening(const ClockMoment& moment);

// The camera at one step, with the origin block it is local to and the flight's clock.
struct ClockPose {
    Vec3 position, forward, up;
    int64_t originBx, originBz;
    double simTime;
};

struct ClockFlight {
    uint32_t seed;      // the seed all instances share
    float hour;         // the day clock at a period's start
    bool started;
    int64_t period;     // the period being flown
    int64_t steps;      // steps taken in it
    ClockPose poses[3]; // after steps - 2, steps - 1 and steps (slot = step mod 3)
};

// Called after every step that ends at a multiple of 10 s of the clock (and for the period's
// start itself), with the flight standing at that moment.
typedef void (*ClockMarkHook)(int64_t period, int64_t step);

// A clock flight of the seed; nothing is flown until followClock.
ClockFlight clockFlight(uint32_t seed, float startHour);
// Brings the flight to one step beyond the moment: a moment of another period (or one before the
// steps already taken) starts the period's flight anew, then the simulation steps as far as
// needed. Returns the steps taken; `newPeriod` tells that the flight was started anew.
int64_t followClock(ClockFlight* flight, double utcSeconds, ClockMarkHook mark, bool* newPeriod);

// What to draw at a moment that followClock reached: the camera between the two steps around it,
// the one a step (1/60 s) earlier for the motion blur, both local to the present origin, and the
// flight's clock at the moment.
struct ClockView {
    Vec3 position, forward, up;
    bool hasPrevious;
    Vec3 prevPosition, prevForward, prevUp;
    float simTime;
};
ClockView clockView(const ClockFlight& flight, const ClockMoment& moment);
