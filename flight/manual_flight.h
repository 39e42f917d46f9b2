// Manual flight and the handover back to the autopilot. Mouse movement turns the flight into a
// mouse-steered glider guarded against crashing (avoidance, pull-up, floors above ground and
// canopy, a ceiling); its track is recorded every 4 m. The hand-back key or 60 s without input
// rebuild the route from the camera and start the blend onto it. Also the demo's random viewer.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

enum { TRAIL_MAX = 1024 };

struct TrailRing {
    double x[TRAIL_MAX], z[TRAIL_MAX];  // world
    int32_t write;                      // next slot
    int32_t count;                      // stops at 1024
};
extern TrailRing gTrail;

struct MouseState {
    float accumulator;  // travel while the autopilot flies, pixels at 1080 lines; decays
    float ignoreUntil;  // simulation time before which input is ignored
    uint32_t fuzzState; // generator of the demo's random viewer
    float fuzzX, fuzzY; // its decaying velocity targets, pixels per second
};
extern MouseState gMouse;

// Raw mouse movement in pixels of a window `height` pixels high (once per frame).
void mouseInput(float dx, float dy, int32_t height);
void takeControl(FlightState* state, float dx, float dy);
// The manual update (runs in place of the autopilot while manual is set). True when 60 s
// without input handed the flight back: the route was rebuilt and the autopilot takes this step.
bool manualStep(FlightState* state, float dt);
// Puts the camera at a local position in manual flight, looking along yaw with the given pitch.
void placeFlight(FlightState* state, Vec3 position, float yaw, float pitch);
// The same at a world position: the origin moves to the block nearest (worldX, worldZ) first.
void placeFlightInWorld(FlightState* state, double worldX, float height, double worldZ, float yaw, float pitch);
// Ends manual flight (the demo's random viewer).
void handBack(FlightState* state);
// The autopilot key: ends the flight's manual flight and ignores the mouse for 10 s.
void autopilotKey();
// Rebuilds the route from the camera; shortLookAhead for the key (450 m), else 1500 m.
void rebuildRouteFromCamera(FlightState* state, bool shortLookAhead);
void pushTrail(double x, double z);
void clearTrail();
// The demo's random viewer: random gestures fed into mouseInput.
void mouseFuzz(float dt);

struct ProbeResult {
    float worst;  // steepest angle to the ground over 4.5 s of predicted track
    float early;  // the same over its first second
};
ProbeResult probeAhead(const FlightState& state, float turn, bool decay);
