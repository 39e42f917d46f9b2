// Shared set-up of the flight tests: a fresh flight for a seed with every process-wide record
// back at its load values, and a synthetic straight route that replaces the planned one.
#pragma once
#include <stdint.h>
#include "flight/camera_autopilot.h"
#include "flight/flight_manner.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/manual_flight.h"
#include "flight/route_planner.h"
#include "flight/route_smoothing.h"
#include "flight/simulation_step.h"
#include "world/day_clock.h"
#include "world/bird_flocks.h"
#include "world/world_origin.h"

// `calm`: the calm manner of flight (the route is planned for it from the start).
inline void startTestFlight(uint32_t seed, float hour = 9.0f, bool calm = false)
{
    setSunOverride(-999.0f, 0.0f);
    setSimulationTime(0.0f);
    gFlight = loadedFlightState();
    gMouse = MouseState{0.0f, -1.0f, 12345u, 0.0f, 0.0f};
    configureSimulation(SimulationSettings{false, 8, nullptr, nullptr});
    gBlend = HandoverBlend{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, false};
    setCanopyGrid(nullptr, 0.0, 0.0);
    clearTrail();
    gWorld.originShifts = 0;
    setCalmFlight(calm);
    startFlight(seed, hour, nullptr);
}

// Replaces the ring by `count` points 4 m apart heading towards -z from world (x, z0), all
// with the given floor, clearance and kind; no excursion will be decided on it.
inline void straightRoute(double x, double z0, int64_t count, float floor, float clearance,
                          RouteKind kind = RouteKind::CrossCountry)
{
    resetRouteCaches();
    gRouteRing.count = 0;
    gPending.read = gPending.size = 0;
    gPlanner.nextDecision = INT64_MAX;
    gPlanner.handoverH0 = gPlanner.handoverH1 = 0;
    for (int64_t i = 0; i < count; ++i) {
        RoutePoint p = {x, z0 - 4.0 * (double)i, floor, clearance, 10.0f, (float)(int32_t)kind};
        appendRoutePoint(p);
    }
    gPlanner.baseZ = z0 - 4.0 * (double)count;
}
