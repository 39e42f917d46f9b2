// Route smoothing and altitude profile: the raw control points become a smooth path with
// continuous curvature, every point gets the lowest altitude it may have, that requirement is
// spread along the path (climb early, come down gently) and smoothed, and a Catmull-Rom spline
// interpolates between points. Also the ground probes the camera uses, and the stretch of path
// handed to the renderer's corridor. Every value is cached per point index (4096 entries with
// their keys); the path parameter's whole part is a point index.
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

struct WorldXZ {
    double x, z;
};

struct RequiredAltitude {
    float required;  // lowest altitude allowed at the point
    float ground;    // highest ground across the path there
};

WorldXZ smoothedRoutePos(int64_t n);
RequiredAltitude requiredAltitude(int64_t n);
float altitudeEnvelope(int64_t n);
float altitudeProfile(int64_t n);
// Local x and z and the altitude y of the path at parameter s.
Vec3 evaluateRoute(double s);

// Highest of terrain, ruin tops and water at the local point and, when an offset is given, at
// the points one offset to either side.
float groundAround(float x, float z, float ox, float oz);
// groundAround + 10, or 6 m above the canopy where the lookup knows one and that is higher.
float groundWithCanopy(float x, float z, float ox, float oz, CanopyLookup lookup);

enum { CORRIDOR_POINTS = 800 };
// From 200 points behind the camera's parameter s: (local x, local z, altitude, kind * 100 +
// corridor half-width) per point. Returns the count.
int32_t exportCorridorPath(double s, Vec4 out[CORRIDOR_POINTS], int32_t count);

float catmullRom(float p0, float p1, float p2, float p3, float t);
