// The autopilot camera: moves along the route at the user's speed (faster on descents), keeps
// its margin above the ground, looks slightly ahead and banks like an aircraft in a coordinated
// turn; after a handover it blends from the camera's own motion onto the route. Also the canopy
// lookup fed by the forest pass. Uses the planner and the smoothing; manual flight and the
// simulation step, which chooses between the two, sit above it.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

// The handover blend's vertical part: the camera keeps its own height and vertical speed and is
// steered onto the route's with bounded acceleration, at a pace (a share of the route speed) that
// leaves it the time to climb where the ground rises ahead. The horizontal part is the offset
// that decays (handoverOffsetAt).
struct HandoverBlend {
    float height;       // camera altitude, metres
    float climb;        // its vertical speed, m/s
    float routeHeight;  // the route's altitude under the camera in the last step
    float routeClimb;   // the route's vertical speed in the last step, m/s
    float pace;         // share of the route speed flown, 0.25..1
    bool vertical;      // the vertical blend runs
};
extern HandoverBlend gBlend;
// Starts the vertical blend at route parameter s from the camera's height and vertical speed;
// returns the pace it starts with (the route speed `routeSpeed` times the pace is what the
// horizontal blend starts from).
float startHandoverBlend(const FlightState& state, double s, float routeSpeed);

// The autopilot's speed before the descent speed-up: the user's speed factor and boost at
// 45 m/s, capped in the calm manner.
float autopilotSpeed(const FlightState& state);
// One autopilot step; with dt = 0 it only places the camera (position, view, band, kind).
void updateCamera(FlightState* state, float dt);
Vec3 rolledUp(Vec3 forward, float roll);
// The horizontal handover offset (x, z; y is 0: the vertical blend is gBlend's) and its rate.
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
