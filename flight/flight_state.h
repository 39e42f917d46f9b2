// Layer flight/: the route planner with its excursions, the smoothing and altitude profile, the
// autopilot and manual flight, the simulation step, and startFlight. Uses world/ and base/; it
// feeds the music through function pointers and gets the canopy from whoever runs it.
//
// The one camera and flight record and the simulation clock. Positions are local to the
// world's origin block in x and z; y is the absolute height (the river's surface is at 0).
#pragma once
#include <stdint.h>
#include "base/small_math.h"

// Canopy height query (local x, z) -> absolute height of the highest crown there, 0 for none.
typedef float (*CanopyLookup)(float x, float z);

struct FlightState {
    double pathParam;       // route parameter s of the camera
    float speedFactor;      // the user's speed factor
    float speed;            // m/s
    float slopeFactor;      // descent speed-up, 1..1.6
    float boost;            // 1, easing towards 2.5 while the boost button is held
    Vec3 position;
    Vec3 forward;           // unit view direction
    Vec3 up;                // unit, rolled
    float roll;             // radians
    float fovDeg;           // vertical field of view
    int32_t altitudeBand;   // 0 low, 1 middle (from 45 m), 2 high (from 160 m)
    int32_t routeKind;
    float minClearance;     // metres above terrain and water, lowest seen
    float maxVertAccel;     // m/s^2
    float vertSpeed;
    float vertAccel;
    float prevY;
    int32_t stepCount;
    float rollRateSq;
    float rollTime;
    int32_t turnChanges;
    int32_t turnSign;
    int32_t bigTurns;
    float headings[16];     // a heading every 0.5 s
    float headingTimer;
    float bigTurnCooldown;
    uint32_t headingCount;
    float sunElevation;     // degrees
    bool manual;
    CanopyLookup canopyLookup;
    float yaw, pitch;       // manual-flight attitude: heading (cos yaw, sin yaw) in (x, z)
    float pitchOffset;      // the eased slight downward look when high (both modes)
    float inputYaw, inputPitch;
    float smoothYaw, smoothPitch;
    float idleTime;
    float avoidSteer;
    int32_t avoidSide;
    bool pullingUp;
    bool climbingClear;     // the last manual step climbed towards the ground its probe saw ahead
    // The autopilot was asked back while the automatic pull-up or climb works: it takes over once
    // that has let go (at most 3 s later), not while the camera is turning away from the ground.
    bool handBackPending;
    float handBackWaited;   // seconds
    Vec3 handoverOffset;
    Vec3 handoverVelocity;
    float sinceHandover;
    int32_t handovers;
    int32_t pullUps;
    float manualTime;
    float minCanopyClearance;
    // Steps in which the camera's height was set without flying there: the autopilot's hard
    // floor, and the lift after an origin move (neither shows in the vertical acceleration).
    int32_t floorLifts;
    int32_t originLifts;
};

// The values a flight record has before any code runs (a constant: no start-up code needed).
constexpr FlightState loadedFlightState()
{
    FlightState s{};
    s.speedFactor = 1.0f;
    s.slopeFactor = 1.0f;
    s.boost = 1.0f;
    s.fovDeg = 72.0f;
    s.minClearance = 1e9f;
    s.sunElevation = 30.0f;
    s.sinceHandover = 1e9f;
    s.minCanopyClearance = 1e9f;
    return s;
}

extern FlightState gFlight;
// The simulation clock T in seconds; advanced only by simulationStep (setSimulationTime in
// simulation_step.h sets it).
extern float gSimTime;
