// The autopilot camera: moves along the route at the user's speed (faster on descents), keeps
// its margin above the ground, looks slightly ahead and banks like an aircraft in a coordinated
// turn; after a handover it blends from the camera's own motion onto the route. Also the canopy
// lookup fed by the forest pass. Uses the planner and the smoothing; manual flight and the
// simulation step, which chooses between the two, sit above it.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

// The handover blend's vertical time constant and coefficient and the smoothed safety height.
struct HandoverBlend {
    float tau;         // seconds
    float q;           // m/s^2
    float safeHeight;  // metres
};
extern HandoverBlend gBlend;
// The handover's vertical time constant and coefficient (the safe height is the autopilot's).
void setHandoverBlend(float tau, float q);

// The autopilot's speed before the descent speed-up: the user's speed factor and boost at
// 45 m/s, capped in the calm manner.
float autopilotSpeed(const FlightState& state);
// One autopilot step; with dt = 0 it only places the camera (position, view, band, kind).
void updateCamera(FlightState* state, float dt);
Vec3 rolledUp(Vec3 forward, float roll);
Vec3 handoverOffsetAt(Vec3 offset, Vec3 velocity, float t);
Vec3 handoverOffsetRate(Vec3 offset, Vec3 velocity, float t);
// The slight downward look when high, fading out in a dive.
float lookDown(float clearance, float pitch);
// Resets the route-following fields and the whole-flight statistics for a new route.
void resetFlightForRoute(FlightState* state);

// Highest crown (absolute height) in the 8-m cell under the local point; 0 outside the grid or
// before a grid arrived.
float canopyHeightAt(float x, float z);
enum { CANOPY_CELLS = 128 };
// The forest pass hands over its crown-height grid: 128 x 128 cells of 8 m, row j = z, and the
// world position of its corner. A null grid drops the current one.
void setCanopyGrid(const float* cells, double worldX0, double worldZ0);
