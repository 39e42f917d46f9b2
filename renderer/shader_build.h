// Shader assembly and build: the 25 programs of the renderer, built at start-up from the stage
// texts embedded in the program or loaded from the binary cache shaders.bin, and the cached
// uniform-location lookup that every pass uses. Drawing with the programs lives with the passes.
#pragma once
#include <stdint.h>
#include "renderer/gl_functions.h"

enum {
    SHADER_PROGRAM_COUNT = 25,
    SHADER_DEFINES_CAPACITY = 160,
    SHADER_MESSAGE_CAPACITY = 2048,
    UNIFORM_CACHE_SLOTS = 1024,
    // The uniform cache stores at most this many pairs (three quarters of its slots), so that a
    // lookup always meets an empty slot after a short probe. Pairs beyond it are asked of the
    // driver on every use; the program uses far fewer.
    UNIFORM_CACHE_LIMIT = 768,
};

// One handle per program, named after what draws with it. Filled by buildShaders.
struct ShaderPrograms {
    GLuint sky;           // fullscreen_vert/sky_frag
    GLuint terrain;       // terrain_vert/terrain_frag
    GLuint water;         // water_vert/water_frag
    GLuint heightmap;     // fullscreen_vert/heightmap_frag
    GLuint motionBlur;    // fullscreen_vert/motionblur_frag
    GLuint bloomDown;     // fullscreen_vert/bloom_down_frag
    GLuint bloomUp;       // fullscreen_vert/bloom_up_frag
    GLuint composite;     // fullscreen_vert/composite_frag
    GLuint raysMask;      // fullscreen_vert/rays_mask_frag
    GLuint raysBlur;      // fullscreen_vert/rays_blur_frag
    GLuint raysSmooth;    // fullscreen_vert/rays_smooth_frag
    GLuint upscale;       // fullscreen_vert/upscale_frag
    GLuint ruins;         // ruins_vert/ruins_frag
    GLuint birds;         // birds_vert/birds_frag
    GLuint falls;         // falls_vert/falls_frag
    GLuint stream;        // stream_vert/stream_frag
    GLuint logo;          // logo_vert/logo_frag
    GLuint corridor;      // corridor_vert/corridor_frag
    GLuint clock;         // logo_vert/clock_frag
    GLuint flash;         // logo_vert/flash_frag
    GLuint fireflies;     // fireflies_vert/fireflies_frag
    GLuint trees;         // trees_vert/trees_frag
    GLuint terrainCheap;  // terrain_vert/terrain_frag with CHEAP
    GLuint treesNear;     // trees_vert/trees_frag with FRAY
    GLuint treesComp;     // trees_comp (compute)
};
extern ShaderPrograms gPrograms;

// The stage texts, one per file in shaders/, in this order.
enum ShaderStage {
    STAGE_FULLSCREEN_VERT,
    STAGE_SKY_FRAG,
    STAGE_TERRAIN_VERT,
    STAGE_TERRAIN_FRAG,
    STAGE_WATER_VERT,
    STAGE_WATER_FRAG,
    STAGE_HEIGHTMAP_FRAG,
    STAGE_MOTIONBLUR_FRAG,
    STAGE_BLOOM_DOWN_FRAG,
    STAGE_BLOOM_UP_FRAG,
    STAGE_COMPOSITE_FRAG,
    STAGE_RAYS_MASK_FRAG,
    STAGE_RAYS_BLUR_FRAG,
    STAGE_RAYS_SMOOTH_FRAG,
    STAGE_UPSCALE_FRAG,
    STAGE_RUINS_VERT,
    STAGE_RUINS_FRAG,
    STAGE_BIRDS_VERT,
    STAGE_BIRDS_FRAG,
    STAGE_FALLS_VERT,
    STAGE_FALLS_FRAG,
    STAGE_STREAM_VERT,
    STAGE_STREAM_FRAG,
    STAGE_LOGO_VERT,
    STAGE_LOGO_FRAG,
    STAGE_CORRIDOR_VERT,
    STAGE_CORRIDOR_FRAG,
    STAGE_CLOCK_FRAG,
    STAGE_FLASH_FRAG,
    STAGE_FIREFLIES_VERT,
    STAGE_FIREFLIES_FRAG,
    STAGE_TREES_VERT,
    STAGE_TREES_FRAG,
    STAGE_TREES_COMP,
    STAGE_COUNT,
    STAGE_NONE = -1,
};

// Everything a build compiles from: the common prelude and one text per stage.
struct ShaderTexts {
    const char* prelude;
    const char* stages[STAGE_COUNT];
};
// The texts embedded in the program.
const ShaderTexts* builtInShaderTexts();
// The stage's file name without ".glsl" ("terrain_frag"), or null for an unknown stage.
const char* shaderStageName(int32_t stage);

// One row of the program table.
struct ShaderProgramEntry {
    GLuint* slot;
    int32_t vertexStage;      // STAGE_NONE for the compute program
    bool vertexPrelude;
    int32_t mainStage;        // fragment stage, or the compute stage
    bool mainPrelude;
    const char* displayName;  // used in error messages
    const char* extraDefine;  // "" for most entries
};
const ShaderProgramEntry* shaderProgramEntry(int32_t index);

// Builds all programs from the embedded texts, through shaders.bin in cacheFolder().
bool buildShaders();
// The same build from other texts and another cache file (tests). A null cache path means no
// cache at all: nothing is read or written.
bool buildShadersFrom(const ShaderTexts* texts, const char* cachePath);
// Why the build failed ("Shader <name>:\n<log>" or "Link <name>:\n<log>"); empty otherwise.
const char* shaderBuildMessage();
// True when the programs of this run came from the binary cache.
bool shadersFromCache();
// The 64-bit key of the last build: driver strings and every text that goes into a program.
uint64_t shaderCacheKey();

// Creates a shader of the given type from the version line, the shared defines, the extra
// define, the prelude (when asked for) and the source, and compiles it. The result is not checked.
GLuint compileStage(GLenum stageType, const char* source, bool withPrelude, const char* extraDefine);

// The location of a uniform, asked of the driver once per program and name text. Names are told
// apart by their address, so callers pass the same constant texts every time.
GLint uniformLocation(GLuint program, const char* name);

// Deletes the programs and forgets the build, its message and the uniform cache, so that a test
// can build again in the same context. The program itself builds once and never calls this.
void releaseShaders();
