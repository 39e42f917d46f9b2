// The camera's matrices: a right-handed look-at view and the projection with an infinite far
// plane and reversed depth (1 at the near distance of 0.25 m, tending to 0 far away).
// Matrices are 16 floats, column-major, element [column][row] at column * 4 + row.
#pragma once
#include "base/small_math.h"

static const float CAMERA_NEAR = 0.25f;  // metres

void lookAtMatrix(Vec3 eye, Vec3 forward, Vec3 up, float out[16]);
// fovY in degrees; aspect = width / height of the output.
void reversedInfiniteProjection(float fovYDegrees, float aspect, float out[16]);
// The same depth for a view window that need not be centred on the view direction (one monitor
// of a panorama): the tangents of its edges, a view-space direction (x, y, -1) lying at (x, y).
void offAxisProjection(float left, float right, float bottom, float top, float out[16]);
// out = a * b (out may not alias a or b).
void multiplyMatrices(const float a[16], const float b[16], float out[16]);
// The general inverse by cofactors. A matrix whose determinant is below 1e-30 in magnitude has
// no usable inverse: out is all zeros and the result false.
bool invertMatrix(const float m[16], float out[16]);
// tan(fovY / 2) for fovY in degrees.
float tanHalfFov(float fovYDegrees);
