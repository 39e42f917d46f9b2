// Sky pass uniforms and draw; the depth state around it is the frame's.
#include "renderer/sky_pass.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"

static const float kGroundFloor = -20.0f;  // metres: below every river bed and lake floor
static const float kMarginPixels = 3.0f;

SkyCover skyCover(Vec3 camFwd, Vec3 camRight, Vec2 tanHalf, Vec2 tanCentre, float cameraHeight, float drawDistance,
                  int32_t imageHeight)
{
    SkyCover c = {SKY_WHOLE, {}};
    if (!(drawDistance > 0.0f) || !(cameraHeight > 0.0f) || imageHeight < 1) return c;
    // The rays of the geometry passes: the view's up is made square to the forward direction.
    Vec3 up = normalize3(cross3(camRight, camFwd));
    // The ray through (x, y) is d = o + x dx + y dy.
    Vec3 o = camFwd + camRight * tanCentre.x + up * tanCentre.y;
    Vec3 dx = camRight * tanHalf.x, dy = up * tanHalf.y;
    float reach = 0.0f;  // the largest horizontal length of a ray at the screen's corners
    for (int32_t i = 0; i < 4; ++i) {
        Vec3 d = o + dx * (i & 1 ? 1.0f : -1.0f) + dy * (i & 2 ? 1.0f : -1.0f);
        reach = maxf(reach, sqrtf32(d.x * d.x + d.z * d.z));
    }
    // The sky can show where d.y >= -fall * reach (a convex length is largest at a corner).
    float fall = cameraHeight / drawDistance;
    float a0 = o.y + fall * reach, ax = dx.y, ay = dy.y;
    float slope = sqrtf32(ax * ax + ay * ay);
    float margin = kMarginPixels * 2.0f / (float)imageHeight * slope;
    a0 += margin;
    int32_t above = 0;
    for (int32_t i = 0; i < 4; ++i)
        above += a0 + ax * (i & 1 ? 1.0f : -1.0f) + ay * (i & 2 ? 1.0f : -1.0f) >= 0.0f ? 1 : 0;
    if (above == 4) return c;
    if (above == 0) {
        c.kind = SKY_NONE;
        return c;
    }
    // One triangle with an edge on the line and its other corners far outside the screen: the
    // line crosses the screen, so its nearest point to the centre lies within sqrt(2), and a
    // triangle of half-width 8 and height 8 holds all of the screen on the sky's side.
    Vec2 n = Vec2{ax / slope, ay / slope};
    Vec2 t = Vec2{-n.y, n.x};
    Vec2 foot = n * (-a0 / slope);
    c.kind = SKY_PART;
    c.corners[0] = foot - t * 8.0f;
    c.corners[1] = foot + t * 8.0f;
    c.corners[2] = foot + n * 8.0f;
    return c;
}

void drawSky(const FrameUniforms& f, float drawDistance, bool groundDrawn)
{
    SkyCover cover = {SKY_WHOLE, {}};
    if (groundDrawn)
        cover = skyCover(f.camFwd, f.camRight, f.tanHalf, f.tanCentre, f.camPos.y - kGroundFloor, drawDistance,
                         targetHeight());
    if (cover.kind == SKY_NONE) return;
    GLuint program = gPrograms.sky;
    useWorldProgram(program, f);
    gl.glUniform3f(uniformLocation(program, "uCamFwd"), f.camFwd.x, f.camFwd.y, f.camFwd.z);
    gl.glUniform3f(uniformLocation(program, "uCamRight"), f.camRight.x, f.camRight.y, f.camRight.z);
    gl.glUniform3f(uniformLocation(program, "uCamUp"), f.camUp.x, f.camUp.y, f.camUp.z);
    gl.glUniform2f(uniformLocation(program, "uTanHalf"), f.tanHalf.x, f.tanHalf.y);
    gl.glUniform2f(uniformLocation(program, "uTanCentre"), f.tanCentre.x, f.tanCentre.y);
    gl.glUniform1f(uniformLocation(program, "uStars"), f.sky.stars);
    // All corners zero: the full-screen triangle.
    Vec2 k[3] = {};
    if (cover.kind == SKY_PART)
        for (int32_t i = 0; i < 3; ++i) k[i] = cover.corners[i];
    gl.glUniform3f(uniformLocation(program, "uCornersX"), k[0].x, k[1].x, k[2].x);
    gl.glUniform3f(uniformLocation(program, "uCornersY"), k[0].y, k[1].y, k[2].y);
    drawFullscreen();
}
