// What a viewer feels of the autopilot's path: the largest smoothed vertical acceleration, view
// swing and roll rate, each with the simulation time and the route kind where it happened, and
// how often the camera's height was changed without flying there (the hard floor, the lift after
// an origin move), which the smoothed acceleration never sees. The headless flight tool prints
// it and the soak test bounds it; the program itself does not gather it.
#pragma once
#include <stdint.h>
#include "base/text_builder.h"
#include "flight/flight_state.h"

struct ComfortPeak {
    float value;   // m/s^2 or degrees per second
    float time;    // simulation seconds
    int32_t kind;  // RouteKind under the camera
};

struct ComfortMeter {
    ComfortPeak vertAccel;  // |smoothed vertical acceleration|, m/s^2
    ComfortPeak viewSwing;  // angle between the views of two steps over the step, degrees/s
    ComfortPeak rollRate;   // |change of the bank| over the step, degrees/s
    Vec3 previousForward;
    float previousRoll;
    bool started;
};

void startComfortMeter(ComfortMeter* meter);
// After each simulation step of dt seconds that ended at simulation time `time`. Counts only
// autopilot steps once the autopilot has settled (the same steps as the flight's own largest
// vertical acceleration).
void comfortStep(ComfortMeter* meter, const FlightState& state, float dt, float time);
// One line, ending in a line feed.
void appendComfortLine(TextBuf* b, const ComfortMeter& meter, const FlightState& state);
