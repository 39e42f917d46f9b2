// The one way to start a flight, or to start it anew at another seed or place: the world, the
// day clock, the route, the camera on it and the birds, in a fixed order. The top of the flight
// layer; the application, the location jump and the tools call it.
#pragma once
#include <stdint.h>

// A place to start at (a location code's content): world position, height, heading and pitch.
struct FlightPlace {
    double x, z;    // world metres
    float height;   // absolute, metres
    float heading;  // radians: direction (cos, sin) in (x, z)
    float pitch;    // radians
};

// Starts the flight of `seed` with the clock showing `hour` at the present simulation time, on
// the autopilot at the start of the route, or (with a place) in manual flight at that place.
// The flight record keeps the user's speed factor and boost; everything the route sets is new.
void startFlight(uint32_t seed, float hour, const FlightPlace* place);
// Forgets the flight before, the speed factor and boost included, as a program that has just
// started has it: for tools that fly one seed after another.
void forgetFlight();
