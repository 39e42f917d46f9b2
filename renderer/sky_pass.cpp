// Sky pass uniforms and draw; the depth state around it is the frame's.
#include "renderer/sky_pass.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/terrain_patches.h"
#include "renderer/world_program.h"

// Set below the lowest ground on purpose: a lower floor makes the camera height in skyLine larger,
// which moves the line down and can only add sky, never cut it off.
static const float kGroundFloor = -20.0f;  // metres: below every river bed and lake floor
static const float kMarginPixels = 3.0f;

SkyLine skyLine(Vec3 camFwd, Vec3 camRight, Vec2 tanHalf, Vec2 tanCentre, float cameraHeight, float drawDistance,
                int32_t imageHeight)
{
    // A constant of 1 with no slope is positive at every point, so no cell is rejected.
    SkyLine whole = {1.0f, 0.0f, 0.0f};
    // Written as negated comparisons so that a NaN also ends in the whole view.
    if (!(drawDistance > 0.0f) || !(cameraHeight > 0.0f) || imageHeight < 1) return whole;
    // The rays of the geometry passes: the view's up is made square to the forward direction.
    Vec3 up = normalize3(cross3(camRight, camFwd));
    // The ray through (x, y) is d = o + x dx + y dy.
    Vec3 o = camFwd + camRight * tanCentre.x + up * tanCentre.y;
    Vec3 dx = camRight * tanHalf.x, dy = up * tanHalf.y;
    float reach = 0.0f;  // the largest horizontal length of a ray at the screen's corners
    for (int32_t i = 0; i < 4; ++i) {
        // The two low bits of i choose the corner: 0 is (-1, -1), 1 is (1, -1), 2 is (-1, 1), 3 is
        // (1, 1).
        Vec3 d = o + dx * (i & 1 ? 1.0f : -1.0f) + dy * (i & 2 ? 1.0f : -1.0f);
        reach = maxf(reach, sqrtf32(d.x * d.x + d.z * d.z));
    }
    // The sky can show where d.y >= -fall * reach (a convex length is largest at a corner).
    float fall = cameraHeight / drawDistance;
    // Length of the gradient of d.y over the screen: it turns the margin from a screen distance
    // into a change of d.y. At 1080 rows the 3 pixels are 6 / 1080, about 0.0056 device units.
    float slope = sqrtf32(dx.y * dx.y + dy.y * dy.y);
    return SkyLine{o.y + fall * reach + kMarginPixels * 2.0f / (float)imageHeight * slope, dx.y, dy.y};
}

int32_t skyBands(const SkyLine& line, const uint8_t* covered, int32_t columns, int32_t rows, Vec4 bands[SKY_BANDS])
{
    int32_t count = 0;
    if (columns < 1 || rows < 1) return 0;
    // Rounded up, so 20 columns make 3 groups, the last one 4 columns wide. Up to 256 columns
    // there are at most 32 groups, which SKY_BANDS can hold.
    int32_t groups = (columns + SKY_GROUP_COLUMNS - 1) / SKY_GROUP_COLUMNS;
    float cellX = 2.0f / (float)columns, cellY = 2.0f / (float)rows;
    int32_t lastBottom = -1;
    for (int32_t g = 0; g < groups; ++g) {
        int32_t i0 = g * SKY_GROUP_COLUMNS;
        int32_t i1 = i0 + SKY_GROUP_COLUMNS < columns ? i0 + SKY_GROUP_COLUMNS : columns;
        int32_t bottom = -1;
        for (int32_t j = 0; j < rows && bottom < 0; ++j) {
            float y0 = -1.0f + cellY * (float)j, y1 = y0 + cellY;
            // The line's value is linear, so its maximum over a cell is the sum of the maxima
            // along x and y; a cell that the line merely clips still counts as sky.
            float rowMost = line.a0 + maxf(line.ay * y0, line.ay * y1);
            for (int32_t i = i0; i < i1; ++i) {
                if (covered && covered[j * columns + i]) continue;
                float x0 = -1.0f + cellX * (float)i, x1 = x0 + cellX;
                if (rowMost + maxf(line.ax * x0, line.ax * x1) >= 0.0f) {
                    bottom = j;
                    break;
                }
            }
        }
        // The last group ends at exactly 1, so rounding leaves no gap at the right edge.
        float x0 = -1.0f + cellX * (float)i0, x1 = i1 == columns ? 1.0f : -1.0f + cellX * (float)i1;
        if (bottom >= 0 && bottom == lastBottom && count > 0) {
            bands[count - 1].y = x1;
        } else if (bottom >= 0 && count < SKY_BANDS) {
            bands[count++] = Vec4{x0, x1, -1.0f + cellY * (float)bottom, 1.0f};
        }
        // A group without sky stores -1 here, so bands on either side of it are never joined
        // across it.
        lastBottom = bottom;
    }
    return count;
}

void drawSky(const FrameUniforms& f, float drawDistance, bool groundDrawn)
{
    // Without ground, every group starts at row 0 and they merge into one rectangle over the whole
    // view.
    SkyLine line = {1.0f, 0.0f, 0.0f};
    const uint8_t* covered = nullptr;
    if (groundDrawn) {
        line = skyLine(f.camFwd, f.camRight, f.tanHalf, f.tanCentre, f.camPos.y - kGroundFloor, drawDistance,
                       targetHeight());
        covered = groundCover();
    }
    Vec4 bands[SKY_BANDS];
    int32_t count = skyBands(line, covered, GROUND_COVER_COLUMNS, GROUND_COVER_ROWS, bands);
    if (count == 0) return;
    GLuint program = gPrograms.sky;
    useWorldProgram(program, f);
    gl.glUniform3f(uniformLocation(program, "uCamFwd"), f.camFwd.x, f.camFwd.y, f.camFwd.z);
    gl.glUniform3f(uniformLocation(program, "uCamRight"), f.camRight.x, f.camRight.y, f.camRight.z);
    gl.glUniform3f(uniformLocation(program, "uCamUp"), f.camUp.x, f.camUp.y, f.camUp.z);
    gl.glUniform2f(uniformLocation(program, "uTanHalf"), f.tanHalf.x, f.tanHalf.y);
    gl.glUniform2f(uniformLocation(program, "uTanCentre"), f.tanCentre.x, f.tanCentre.y);
    gl.glUniform1f(uniformLocation(program, "uStars"), f.sky.stars);
    gl.glUniform1i(uniformLocation(program, "uBanded"), 1);
    // Each Vec4 goes up as x0, x1, y0, y1; only the first count entries are set.
    gl.glUniform4fv(uniformLocation(program, "uBands"), count, &bands[0].x);
    drawBands(count);
}
