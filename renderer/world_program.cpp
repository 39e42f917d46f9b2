// The common uniforms of the world programs, set in one fixed order for every program. Uniforms a
// program does not declare are simply not found.
#include "renderer/world_program.h"
#include "renderer/heightmap.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"

// Makes a program current and hands it the state shared by the world passes: camera, time, origin,
// sky, lakes, feature tables and texture units. Values come from the frame, the current quality
// preset and gWorldTables, which is read at the moment of the call and so must be filled before
// it. Being a global, the table starts zeroed, with both counts at 0. A pass sets its own uniforms
// after useWorldProgram, while the program is still current.
WorldTables gWorldTables;

void useWorldProgram(GLuint program, const FrameUniforms& f)
{
    const QualityPreset& preset = currentPreset();
    // Must come before the uniforms: glUniform calls write to whichever program is current.
    gl.glUseProgram(program);
    // The whole array goes up whatever the count, and uRuinCount tells how many entries are valid.
    // The lakes and falls work the same way, so f.lakes must hold FRAME_LAKE_MAX entries even with
    // no lake.
    gl.glUniform4fv(uniformLocation(program, "uRuins"), WORLD_RUIN_MAX, gWorldTables.ruins);
    gl.glUniform1i(uniformLocation(program, "uRuinCount"), gWorldTables.ruinCount);
    gl.glUniform4fv(uniformLocation(program, "uSv"), FRAME_SV_VEC4, f.sv);
    gl.glUniform4fv(uniformLocation(program, "uLakes"), FRAME_LAKE_MAX, f.lakes);
    gl.glUniform1fv(uniformLocation(program, "uLakePhs"), FRAME_LAKE_MAX, f.lakePhs);
    gl.glUniform1i(uniformLocation(program, "uLakeCount"), f.lakeCount);
    gl.glUniform1i(uniformLocation(program, "uSvCount"), f.svCount);
    gl.glUniform4fv(uniformLocation(program, "uFalls"), WORLD_FALL_MAX, gWorldTables.falls);
    gl.glUniform1i(uniformLocation(program, "uFallCount"), gWorldTables.fallCount);
    // The first component is a length that grows with the grid: 64 cells and a range0 of 2 give 64
    // * 8 * 2 = 1024.
    gl.glUniform2f(uniformLocation(program, "uMeshOct"), (float)preset.gridCells * 8.0f * f.range0, preset.meshOctaves);
    gl.glUniformMatrix4fv(uniformLocation(program, "uViewProj"), 1, GL_FALSE_, f.viewProj);
    gl.glUniform3f(uniformLocation(program, "uCamPos"), f.camPos.x, f.camPos.y, f.camPos.z);
    gl.glUniform1f(uniformLocation(program, "uPixelScale"), f.pixelScale);
    gl.glUniform1f(uniformLocation(program, "uTime"), f.time);
    gl.glUniform2i(uniformLocation(program, "uOriginBlk"), f.originBlk[0], f.originBlk[1]);
    // Sent as an unsigned integer to keep all 32 bits; a float is exact only up to 2^24.
    gl.glUniform1ui(uniformLocation(program, "uSeed"), f.seed);
    gl.glUniform4f(uniformLocation(program, "uRivPhA"), f.rivPhA.x, f.rivPhA.y, f.rivPhA.z, f.rivPhA.w);
    gl.glUniform4f(uniformLocation(program, "uRivPhB"), f.rivPhB.x, f.rivPhB.y, f.rivPhB.z, f.rivPhB.w);
    const SkyState& s = f.sky;
    gl.glUniform3f(uniformLocation(program, "uSunDir"), s.sunDir.x, s.sunDir.y, s.sunDir.z);
    gl.glUniform3f(uniformLocation(program, "uSunCol"), s.sunCol.x, s.sunCol.y, s.sunCol.z);
    gl.glUniform3f(uniformLocation(program, "uSkyZenith"), s.skyZenith.x, s.skyZenith.y, s.skyZenith.z);
    gl.glUniform3f(uniformLocation(program, "uSkyHorizon"), s.skyHorizon.x, s.skyHorizon.y, s.skyHorizon.z);
    gl.glUniform3f(uniformLocation(program, "uHaze"), s.haze.x, s.haze.y, s.haze.z);
    gl.glUniform4f(uniformLocation(program, "uFog"), s.fog.x, s.fog.y, s.fog.z, s.fog.w);
    gl.glUniform2f(uniformLocation(program, "uCloudOfs"), f.cloudOfs.x, f.cloudOfs.y);
    gl.glUniform1f(uniformLocation(program, "uSunset"), s.sunset);
    gl.glUniform2f(uniformLocation(program, "uGlowDir"), s.glowDir.x, s.glowDir.y);
    gl.glUniform1f(uniformLocation(program, "uNight"), s.night);
    gl.glUniform1f(uniformLocation(program, "uMist"), s.mist);
    gl.glUniform1i(uniformLocation(program, "uMistLayers"), preset.mistLayers);
    // Samplers take the number of a texture unit, not a texture, so the textures themselves must
    // be bound to these units separately.
    gl.glUniform1i(uniformLocation(program, "uCorr"), TEXTURE_UNIT_CORRIDOR);
    gl.glUniform2f(uniformLocation(program, "uCorrOrigin"), f.corridorOrigin.x, f.corridorOrigin.y);
    gl.glUniform1f(uniformLocation(program, "uCorrSize"), (float)CORRIDOR_SIZE_M);
    gl.glUniform1i(uniformLocation(program, "uNoiseTex"), TEXTURE_UNIT_NOISE);
    gl.glUniform1i(uniformLocation(program, "uHMap"), TEXTURE_UNIT_HEIGHTMAP);
    Vec2 origin;
    float size;
    // origin and size are used only when heightmapInUse returns true. Otherwise these three
    // uniforms are left alone and the program keeps the values it had.
    if (heightmapInUse(&origin, &size)) {
        gl.glUniform2f(uniformLocation(program, "uHOrigin"), origin.x, origin.y);
        gl.glUniform1f(uniformLocation(program, "uHSize"), size);
        float top = 0.0f;
        // Falls back to 0 when heightmapTop reports no value.
        gl.glUniform1f(uniformLocation(program, "uHTop"), heightmapTop(&top) ? top : 0.0f);
    }
}
