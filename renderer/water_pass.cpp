// River and lakes, streams, waterfalls and fireflies.
#include "renderer/water_pass.h"
#include "renderer/feature_pass.h"
#include "renderer/pass_probe.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"

// Draws the blended water group in a fixed order: the river strip and lake quads with one program,
// then streams, falls and last the fireflies. drawWater sets the shared blend and depth state,
// calls drawRiverAndLakes, and makes each later draw depend on the skip bits and on the feature
// counts or the night's firefly strength. Each draw goes through useWorldProgram before its own
// uniforms are set. The returned WaterDraws records what was issued.
enum {
    FALL_SEGMENTS = 24,        // quads per sheet
    FALL_SEGMENTS_CHEAP = 12,
    FIREFLY_POINTS = 40 * 40,  // one per cell of the grid round the camera
    RIVER_STRIP_SEGMENTS = 256,  // pieces of the river's strip (handed to water_vert)
};

static const float kFirefliesMin = 0.01f;  // below this the night has no fireflies worth drawing

static void drawRiverAndLakes(const FrameUniforms& f, const QualityPreset& preset, WaterDraws* out)
{
    GLuint program = gPrograms.water;
    useWorldProgram(program, f);
    gl.glUniform1f(uniformLocation(program, "uRadius"), preset.drawDistance);
    gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.shadowSteps / 2);
    gl.glUniform1i(uniformLocation(program, "uReflSteps"), preset.reflSteps);
    // Uniform values persist in the program object, so without this reset the strip would be drawn
    // with the last lake's values from the previous frame.
    gl.glUniform4f(uniformLocation(program, "uLake"), 0.0f, 0.0f, 0.0f, 0.0f);
    gl.glUniform1f(uniformLocation(program, "uLakePh"), 0.0f);
    // Has to match the vertex count drawn below: a strip of n pieces takes 2 * (n + 1) vertices,
    // so 256 pieces need 514.
    gl.glUniform1i(uniformLocation(program, "uStripSegments"), RIVER_STRIP_SEGMENTS);
    gl.glBindVertexArray(featureEmptyVertexArray());
    // Drawn every frame: where no river is in view the strip lies outside the view, or the ground
    // hides it.
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * (RIVER_STRIP_SEGMENTS + 1));
    // The river counts as one, however many pieces its strip has; with 3 lakes the total is 4.
    out->waterQuads = 1;
    for (int32_t i = 0; i < f.lakeCount; ++i) {
        // Four floats per lake but one phase: lake 2 reads floats 8 to 11 and lakePhs[2].
        const float* L = f.lakes + i * 4;
        gl.glUniform4f(uniformLocation(program, "uLake"), L[0], L[1], L[2], L[3]);
        gl.glUniform1f(uniformLocation(program, "uLakePh"), f.lakePhs[i]);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++out->waterQuads;
    }
}

WaterDraws drawWater(const FrameUniforms& f, uint32_t skipPasses)
{
    bool water = !(skipPasses & PASS_WATER);
    const QualityPreset& preset = currentPreset();
    FeatureCounts counts = featureCounts();
    WaterDraws out = {};
    gl.glDepthMask(GL_FALSE_);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const TargetSet& targets = rendererTargets();
    if (water) drawRiverAndLakes(f, preset, &out);
    // Probed even when the water is skipped, unlike the later probes, which run only after their
    // own draw.
    probePass("river+lakes", targets.draw, !targets.drawIsScene);

    // Streams and falls keep the scene's alpha: it marks what the motion blur must leave sharp.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    if (water && counts.streamVertices > 0) {
        GLuint program = gPrograms.stream;
        useWorldProgram(program, f);
        gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.fxShadowSteps);
        gl.glBindVertexArray(streamVertexArray());
        gl.glDrawArrays(GL_TRIANGLES, 0, counts.streamVertices);
        out.streams = true;
        probePass("streams", targets.draw, !targets.drawIsScene);
    }
    if (water && counts.falls > 0) {
        GLuint program = gPrograms.falls;
        int32_t segs = preset.cheap ? FALL_SEGMENTS_CHEAP : FALL_SEGMENTS;
        useWorldProgram(program, f);
        gl.glUniform1i(uniformLocation(program, "uSegs"), segs);
        gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.fxShadowSteps);
        gl.glUniform3f(uniformLocation(program, "uCamRight"), f.camRight.x, f.camRight.y, f.camRight.z);
        gl.glUniform3f(uniformLocation(program, "uCamUp"), f.camUp.x, f.camUp.y, f.camUp.z);
        bindFallBuffer();
        gl.glBindVertexArray(featureEmptyVertexArray());
        // Six vertices per quad: two sheets of segs quads, the spray puffs and one more. With 24
        // segments and 10 puffs that is (48 + 10 + 1) * 6 = 354 vertices per fall, so uSegs must
        // be the same segs.
        gl.glDrawArraysInstanced(GL_TRIANGLES, 0, (2 * segs + preset.sprayPuffs + 1) * 6, counts.falls);
        out.falls = true;
        probePass("falls", targets.draw, !targets.drawIsScene);
    }
    // Ends the separate alpha factors, which would otherwise stay in force when no fireflies are
    // drawn.
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (!(skipPasses & PASS_FEATURES) && f.sky.fireflies > kFirefliesMin) {
        GLuint program = gPrograms.fireflies;
        useWorldProgram(program, f);
        gl.glUniform1f(uniformLocation(program, "uFireflies"), f.sky.fireflies);
        // Purely additive, so the result does not depend on the order of the points.
        gl.glBlendFunc(GL_ONE, GL_ONE);
        // Lets the vertex shader set the point size; switched off again after the draw.
        gl.glEnable(GL_PROGRAM_POINT_SIZE);
        gl.glBindVertexArray(featureEmptyVertexArray());
        gl.glDrawArrays(GL_POINTS, 0, FIREFLY_POINTS);
        gl.glDisable(GL_PROGRAM_POINT_SIZE);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        out.fireflies = true;
        probePass("fireflies", targets.draw, !targets.drawIsScene);
    }
    gl.glBindVertexArray(0);
    return out;
}
