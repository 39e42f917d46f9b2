// Composite and upscale passes.
#include "renderer/post_process.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "base/math_approx.h"

bool compositeThroughLowRes(bool lowResExists, int32_t iw, int32_t ih, int32_t ow, int32_t oh)
{
    return lowResExists && ((float)iw < 0.9f * (float)ow || (float)ih < 0.9f * (float)oh);
}

static void bindUnit(int32_t unit, GLuint texture)
{
    gl.glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
}

void postProcess(const FrameUniforms& f, GLuint output, int32_t ow, int32_t oh)
{
    const TargetSet& t = rendererTargets();
    const QualityPreset& preset = currentPreset();
    // The time for the grain, kept small so that its fraction stays precise.
    float grainTime = f.time - 1000.0f * floorApprox(f.time / 1000.0f);
    bool lowRes = compositeThroughLowRes(t.lowRes.framebuffer != 0, t.scene.width, t.scene.height, ow, oh);

    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    if (lowRes) bindTarget(t.lowRes.framebuffer, t.lowRes.width, t.lowRes.height);
    else bindTarget(output, ow, oh);
    GLuint program = gPrograms.composite;
    gl.glUseProgram(program);
    bindUnit(0, t.scene.color);
    bindUnit(1, t.scene.color);
    bindUnit(2, t.scene.color);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glUniform1i(uniformLocation(program, "uScene"), 0);
    gl.glUniform1i(uniformLocation(program, "uBloom"), 1);
    gl.glUniform1i(uniformLocation(program, "uRays"), 2);
    gl.glUniform1f(uniformLocation(program, "uRayStrength"), 0.0f);
    gl.glUniform1f(uniformLocation(program, "uExposure"), f.sky.exposure);
    gl.glUniform1f(uniformLocation(program, "uTime"), grainTime);
    gl.glUniform1i(uniformLocation(program, "uFringe"), preset.fringe ? 1 : 0);
    gl.glUniform1i(uniformLocation(program, "uGrain"), lowRes ? 0 : 1);
    drawFullscreen();

    if (lowRes) {
        bindTarget(output, ow, oh);
        program = gPrograms.upscale;
        gl.glUseProgram(program);
        bindUnit(0, t.lowRes.color);
        gl.glUniform1i(uniformLocation(program, "uSrc"), 0);
        gl.glUniform1f(uniformLocation(program, "uTime"), grainTime);
        drawFullscreen();
    }
}
