// The one camera and flight record. The simulation clock lives here: it advances only by the
// clamped frame time, so a stalled machine slows the flight instead of making it jump.
#pragma once
#include <stdint.h>

struct FlightState {
    double simTime;     // seconds of simulated time
    float speedFactor;  // user speed: 0.3..2.0 from the command line, 0.35..2.2 by wheel
    float boost;        // eased towards 2.5 while the left button is held, else 1
};

extern FlightState gFlight;
