// The route planner: an endless polyline of control points 4 m apart, produced a little ahead of
// the camera from the seed. It follows a base route along the river whose character changes every
// 1400 m of world z, and takes excursions (route_excursions.h) at irregular decision points.
// Smoothing, altitudes and the camera live elsewhere. All planner coordinates are world
// coordinates in double precision; the world functions get local ones.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

enum class RouteKind : int32_t {
    River = 0,
    ForestPath = 1,
    Shortcut = 2,
    CrossCountry = 3,
    SideValley = 4,
    Manual = 5,
    Mountain = 6,
};

// One control point (32 bytes in the ring).
struct RoutePoint {
    double x, z;      // world
    float floor;      // lowest allowed altitude (absolute height)
    float clearance;  // minimum height above terrain, ruins and water
    float width;      // half-width of the tree-free corridor, metres
    float kind;       // RouteKind code as a float
};

// Descriptor of base-route segment k (planner z with floor((300 - z) / 1400) = k).
struct SegmentPlan {
    int32_t kind;       // RouteKind 0..3
    float altitude;     // altitude floor of a River segment
    float side;         // +1 or -1
    float ccClearance;  // clearance of a CrossCountry segment, 50..100 m
    float amplitude;    // signed lateral amplitude of the cross-country sweep
    float split;        // part of the sweep taken back late, 0.25..0.75
    float ramp1, ramp2, ramp3;
};

enum { ROUTE_RING = 4096, PENDING_MAX = 8192, ROUTE_COUNTERS = 6 };

struct RouteRing {
    RoutePoint points[ROUTE_RING];  // point n in slot n mod 4096
    int64_t count;                  // N: points produced so far
};

// Points of an excursion not yet moved into the ring.
struct PendingPoints {
    RoutePoint points[PENDING_MAX];
    int32_t read, size;
    double rejoinZ;  // base-route z at which the base route continues
};

struct CanyonPlan {
    int64_t canyon;   // canyon number
    bool wave;        // dive into the gorge and climb over the rim alternately
    double climbOut;  // world z from which a plain canyon is flown 210 m up
};

struct PlannerState {
    uint32_t routeSeed;
    double baseZ;
    int64_t nextDecision;
    double lastRuinZ;
    int64_t lastRuinRow;
    int64_t lastSideValley;
    int64_t decisionCount;
    int32_t ruinVisits;
    uint32_t routeCounters[ROUTE_COUNTERS];
    CanyonPlan canyonCache[4];
    int32_t canyonLast;   // entry written last
    float sunElevation;   // degrees, copied from the flight every frame
    int64_t handoverH0, handoverH1;  // steep-climb window around the last handover point
    // Points below this index are the track flown by hand before the last handover: the camera
    // has been there and never flies back, so they ask for no height above their ground.
    int64_t trailEnd;
    uint32_t generation;  // counts the changes that make caches keyed by a point index stale
};

extern RouteRing gRouteRing;
extern PendingPoints gPending;
extern PlannerState gPlanner;

// The planner's integer hash of a key (truncated to 32 bits) with a salt: the 32-bit value
// and the draw in [0, 1) made from it.
uint32_t routeHashBits(int64_t key, uint32_t salt);
float routeHash(int64_t key, uint32_t salt);
// A further draw derived from a 32-bit hash and a constant: the 32-bit value and the draw.
uint32_t derivedBits(uint32_t h, uint32_t K);
float derivedDraw(uint32_t h, uint32_t K);

SegmentPlan segmentPlan(int64_t k);
// The base route at planner coordinate z (world).
RoutePoint baseRoute(double z);
// The unit direction (x, z) in which the base route runs on at planner coordinate z (towards -z).
void baseDirection(double z, double* dx, double* dz);
// A linear ramp from 0 to 1 with parabolic ends, continuous in value and slope.
float rampCurve(float x);
// The altitude floor inside the canyon containing world z.
float canyonFlightFloor(double z);

// Initialises the planner for a new flight and plans up to the start: returns the index of the
// point where the camera begins (about 2.5 km of route lie behind it).
int64_t startRoute(uint32_t seed);

// What the handover from manual flight builds the new route from: the track flown by hand
// (world points, oldest first), the camera, its heading and the direction to fly on.
struct RouteRestart {
    const double* trailX;
    const double* trailZ;
    int32_t trailCount;
    double cameraX, cameraZ;  // world
    double headingX, headingZ;  // unit, horizontal
    double onwardX, onwardZ;    // unit, horizontal
    float altitude;             // the camera's height: the floor of the new points
    double lookAhead;           // metres flown on in the onward direction
};
// Replaces the route by the trail, the camera's point and a plan back to the base route; the
// steep-climb window and the next decision are set around the camera. Returns the index of the
// camera's point.
int64_t restartRouteFromTrail(const RouteRestart& restart);
// Copied from the flight every step: the route plans some excursions by the sun (degrees).
void setPlannerSunElevation(float degrees);
// Appends one control point (an excursion may be planned first).
void nextRoutePoint();
// Produces points until point n exists.
void ensureRoutePoint(int64_t n);
inline const RoutePoint& routePoint(int64_t n) { return gRouteRing.points[n & (ROUTE_RING - 1)]; }
// Appends a given point to the ring (the handover rebuilds the ring this way).
void appendRoutePoint(const RoutePoint& p);
// Marks every cache keyed by a point index stale: the ring was rebuilt or edited in place.
// Caches above the planner (smoothing) compare routeGeneration() and drop their entries.
void resetRouteCaches();
uint32_t routeGeneration();
// Excursion counter i (0 side valley, 1 ruin, 2 mountain, 3 slope, 4 across the valley,
// 5 over a mountain lake); 0 for any other index.
uint32_t routeCounter(int32_t i);
