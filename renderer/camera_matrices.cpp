// View and projection matrices of the camera.
#include "renderer/camera_matrices.h"

// Builds the camera's view matrix, its projections, and the product and inverse that combine or
// undo them. The view looks along -z, and both projections rely on that: they put -z into w, so
// the division by w gives reversed depth. The projections share the near distance and differ only
// in whether the window is centred. All functions write to the caller's array and keep no state.
// The up vector must not be parallel to forward, or their cross product vanishes and no x axis is
// left.
void lookAtMatrix(Vec3 eye, Vec3 forward, Vec3 up, float out[16])
{
    // z points from the target back to the eye; the target is one forward step ahead.
    Vec3 target = Vec3{eye.x + forward.x, eye.y + forward.y, eye.z + forward.z};
    Vec3 z = normalize3(Vec3{eye.x - target.x, eye.y - target.y, eye.z - target.z});
    Vec3 x = normalize3(cross3(up, z));
    Vec3 y = cross3(z, x);
    const float m[16] = {x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f,
                         -dot3(x, eye), -dot3(y, eye), -dot3(z, eye), 1.0f};
    for (int32_t i = 0; i < 16; ++i) out[i] = m[i];
}

float tanHalfFov(float fovYDegrees)
{
    // The constant is pi / 180. For 60 degrees h is about 0.5236 and the result about 0.577.
    float h = fovYDegrees * 0.5f * 0.017453292f;
    return sinApprox(h) / cosApprox(h);
}

void reversedInfiniteProjection(float fovYDegrees, float aspect, float out[16])
{
    // The scale that brings the top edge of the view to 1: 60 degrees give f = 1.732, and at an
    // aspect of 16 / 9 out[0] is 0.974.
    float f = 1.0f / tanHalfFov(fovYDegrees);
    for (int32_t i = 0; i < 16; ++i) out[i] = 0.0f;
    out[0] = f / aspect;
    out[5] = f;
    out[11] = -1.0f;        // [2][3]: w = -z of the view
    // With w equal to the distance, depth is 1 at 0.25 m and 0.01 at 25 m. out[10] stays 0, which
    // is what puts the far plane at infinity.
    out[14] = CAMERA_NEAR;  // [3][2]: depth = near / distance
}

void offAxisProjection(float left, float right, float bottom, float top, float out[16])
{
    for (int32_t i = 0; i < 16; ++i) out[i] = 0.0f;
    // For left = -1 and right = 3, out[0] and out[8] are both 0.5. The direction (3, y, -1) then
    // gives 0.5 * 3 - 0.5 = 1, the right edge, and x = -1 gives -1. A centred window yields the
    // same matrix as reversedInfiniteProjection. Opposite edges must differ, as their distance is
    // a divisor.
    out[0] = 2.0f / (right - left);
    out[5] = 2.0f / (top - bottom);
    // [2][0] and [2][1]: the window's centre moves with the depth.
    out[8] = (right + left) / (right - left);
    out[9] = (top + bottom) / (top - bottom);
    out[11] = -1.0f;
    out[14] = CAMERA_NEAR;
}

void multiplyMatrices(const float a[16], const float b[16], float out[16])
{
    // Elements of out are written while a and b are still being read, which is why out must be a
    // separate array.
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r) {
            float s = 0.0f;
            for (int32_t k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

bool invertMatrix(const float m[16], float out[16])
{
    // Collects the transposed cofactors first, so m is fully read before out is written and both
    // may be the same array.
    float c[16];
    c[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    c[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    c[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    c[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    c[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    c[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    c[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    c[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    c[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    c[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    c[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    c[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    c[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    c[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    c[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    c[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first column of m times the first row of the cofactors. For a diagonal of four 2s, c[0]
    // is 8 and det 16, so out[0] becomes 0.5.
    float det = m[0] * c[0] + m[1] * c[4] + m[2] * c[8] + m[3] * c[12];
    // A NaN determinant fails both comparisons and so also yields zeros and false.
    bool usable = det > 1e-30f || det < -1e-30f;
    for (int32_t i = 0; i < 16; ++i) out[i] = usable ? c[i] / det : 0.0f;
    return usable;
}
