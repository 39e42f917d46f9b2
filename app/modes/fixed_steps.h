// The fixed steps of the unattended runs. Still shots, the recording and the benchmark advance
// the flight by exactly 1/60 s per step and decide how many steps to take on a float clock that
// adds those steps one at a time. The flight's own clock is summed in double (a float sum stalls
// after days); deciding by it instead would take some shots one step early (a shot at 3 s showed
// the state of 2.99 s). With one rule a shot at a time and a recording started at that time
// ("--from") show the same state.
#pragma once
#include <stdint.h>

// One step, seconds: the 32-bit float 0.016666668.
static const float FIXED_STEP = 1.0f / 60.0f;

struct FixedStepClock {
    float time;     // seconds: the steps so far, added in single precision
    int64_t steps;
};

// True when one more step keeps the clock at or below `limit`.
inline bool stepFits(const FixedStepClock& clock, float limit) { return limit >= clock.time + FIXED_STEP; }
// One simulation step of FIXED_STEP, counted on the clock.
void takeFixedStep(FixedStepClock* clock);
