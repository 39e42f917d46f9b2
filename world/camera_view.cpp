// The camera view record and its visibility test.
#include "world/camera_view.h"

// Builds an orthogonal camera frame, then tests points by projecting their offset onto its axes,
// so no angles are computed.
CameraView makeCameraView(Vec3 position, Vec3 forward, Vec3 up, float tanHalfX, float tanHalfY)
{
    CameraView v;
    v.position = position;
    v.forward = forward;
    v.up = up;
    Vec3 r = cross3(forward, up);
    float len = sqrtf32(dot3(r, r));
    // Parallel forward and up give a zero cross product; the x axis then avoids dividing by zero.
    v.right = len > 0.0f ? vec3(r.x / len, r.y / len, r.z / len) : vec3(1.0f, 0.0f, 0.0f);
    // One non-positive tangent replaces both, so the pair stays consistent.
    bool published = tanHalfX > 0.0f && tanHalfY > 0.0f;
    v.tanHalfX = published ? tanHalfX : 1.29f;
    v.tanHalfY = published ? tanHalfY : 0.73f;
    return v;
}

bool inView(const CameraView& view, Vec3 p, float maxDist)
{
    Vec3 d = vec3(p.x - view.position.x, p.y - view.position.y, p.z - view.position.z);
    float depth = dot3(d, view.forward);
    // Negated so that a NaN position is rejected too.
    if (!(depth > 1.0f && sqrtf32(dot3(d, d)) < maxDist)) return false;
    // At depth 10 with tangent 1.29, the half-width is 12.9 m.
    if (absf(dot3(d, view.right)) >= depth * view.tanHalfX) return false;
    return absf(dot3(d, view.up)) < depth * view.tanHalfY;
}
