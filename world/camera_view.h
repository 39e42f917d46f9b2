// The camera as the world's visibility tests see it: position, the unit view axes and the
// tangents of half the field of view. Built once per simulation step by the flight; the bird
// flocks and the flight statistics test points against it. Nothing here moves the camera.
#pragma once
#include "base/small_math.h"

struct CameraView {
    Vec3 position;  // local x, height, local z
    Vec3 forward;   // unit view direction
    Vec3 right;     // unit(forward x up)
    Vec3 up;        // unit, rolled with the camera
    float tanHalfX; // horizontal tangent of half the field of view
    float tanHalfY; // vertical tangent of half the field of view
};

// The tangents the renderer publishes; until it has published positive ones, 1.29 and 0.73.
CameraView makeCameraView(Vec3 position, Vec3 forward, Vec3 up, float tanHalfX, float tanHalfY);
// True when p lies more than 1 m ahead, nearer than maxDist and strictly inside the view.
bool inView(const CameraView& view, Vec3 p, float maxDist);
