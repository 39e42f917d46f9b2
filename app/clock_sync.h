// The clock-locked run ("--sync"): the clock it follows, joining the flight at the present moment,
// the frame's camera taken from the clock, and its lines in stats.log. The flight's rule itself
// (periods, their seeds, the steps) is flight/clock_flight.h.
#pragma once
#include <stdint.h>
#include "renderer/renderer.h"

// The clock the flight follows: the system's UTC time, or what the environment variable
// MIREWING_UTC makes of it: "S" stands still at S seconds since 1970 (a fixed moment for tests
// and comparisons), "+D" or "-D" runs D seconds ahead of or behind the system's clock.
struct SyncClock {
    bool frozen;
    double value;  // the moment it stands at, or the offset
};
// False for a text that is neither form (the system's clock is then used as it is).
bool parseSyncClock(const char* text, SyncClock* out);
double syncClockAt(const SyncClock& clock, double systemUtc);
// The moment now, on the run's clock.
double syncNow();

// Joins the clock-locked flight of the options' seed at the present moment: the present period's
// flight is flown up to now without drawing, and stats.log tells how long that took.
void joinClockFlight();
// Brings the flight to the moment; the first moment of a new period starts a new flight there,
// and the renderer forgets the old place.
void followClockTo(double utcSeconds);
// The frame of the moment followClockTo reached last: its camera, the camera a step before it,
// the flight's clock and the passage between two flights.
FrameInputs clockFrameInputs(float frameTime, GLuint output, int32_t width, int32_t height);
// Seconds of the present flight at that moment (the still shots' line).
float clockFlightSeconds();
