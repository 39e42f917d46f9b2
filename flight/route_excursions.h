// Route excursions: at due decision points the planner may leave the base route for a side
// valley up to its waterfall, a ruin, a mountain flight or a slope flight. Each is a short list
// of waypoints joined by straight legs and circular fillets, sampled every 4 m into the pending
// buffer of the planner. The handover to the autopilot uses the same waypoint builder.
#pragma once
#include <stdint.h>
#include "flight/route_planner.h"
#include "world/ruins.h"
#include "world/side_valleys.h"

enum { PLAN_WAYPOINTS = 24 };

struct ExcursionPlan {
    double x[PLAN_WAYPOINTS], z[PLAN_WAYPOINTS];  // world
    float radius[PLAN_WAYPOINTS];                 // fillet radius (0 at the first and last)
    RoutePoint attributes[PLAN_WAYPOINTS];        // of the segment starting at the waypoint
    int32_t count;
};

// Appends a waypoint; silently dropped beyond 24.
void addWaypoint(ExcursionPlan* plan, double x, double z, float radius, const RoutePoint& attributes);
// Segment attributes (floor, clearance, width, kind).
RoutePoint routeAttributes(float floor, float clearance, float width, RouteKind kind);

// At a due decision point z (the next base coordinate): plans an excursion into the pending
// buffer and returns true, or plans nothing.
bool decideExcursion(double z);

void planSideValley(int64_t index, const SideValley& valley);
void planRuinVisit(const RiverRuin& ruin);
// A mountain flight (slope false) or a lower slope flight; tells whether it crosses the valley
// and whether it flies over a mountain lake.
void planMountainFlight(double z, bool slope, bool* crossesValley, bool* overLake);

// When the way on from waypoint `after` to (bx, bz) points back against the heading (vx, vz)
// flown into that waypoint (cosine below -0.2), inserts a turning waypoint after it, 400 m to the
// side of the way back and 150 m on (radius 160): the U-turn is flown as two rounded turns.
bool addTurningWaypoint(ExcursionPlan* plan, int32_t after, double vx, double vz, double bx, double bz, const RoutePoint& attributes);
// Closes the plan with the base route at zr and zr - 160 and samples it into the pending buffer.
void finishExcursion(ExcursionPlan* plan, double zr, float radius);
// Legs and fillets of the plan sampled every 4 m into the pending buffer, starting b metres
// after waypoint 0.
void buildFilletPath(const ExcursionPlan& plan, float b);

// The first z from a down to b in 150-m steps inside a canyon, if any.
bool canyonAhead(double a, double b, double* zc);
bool canyonPassable(double zc);
// The base-route z at which a side-valley excursion rejoins.
double sideValleyReturn(int64_t index, const SideValley& valley);
// A mountain lake to the side of base-route point P: its lateral offset and forward distance.
bool findMountainLake(const RoutePoint& P, float* dx, float* dz);
