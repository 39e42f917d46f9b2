// Sky pass uniforms and draw; the depth state around it is the frame's.
#include "renderer/sky_pass.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"

void drawSky(const FrameUniforms& f)
{
    GLuint program = gPrograms.sky;
    useWorldProgram(program, f);
    gl.glUniform3f(uniformLocation(program, "uCamFwd"), f.camFwd.x, f.camFwd.y, f.camFwd.z);
    gl.glUniform3f(uniformLocation(program, "uCamRight"), f.camRight.x, f.camRight.y, f.camRight.z);
    gl.glUniform3f(uniformLocation(program, "uCamUp"), f.camUp.x, f.camUp.y, f.camUp.z);
    gl.glUniform2f(uniformLocation(program, "uTanHalf"), f.tanHalf.x, f.tanHalf.y);
    gl.glUniform2f(uniformLocation(program, "uTanCentre"), f.tanCentre.x, f.tanCentre.y);
    gl.glUniform1f(uniformLocation(program, "uStars"), f.sky.stars);
    drawFullscreen();
}
