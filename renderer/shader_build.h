// Shader assembly and build: the programs of the renderer, built at start-up from the stage
// texts embedded in the program or loaded from the binary cache shaders.bin, and the cached
// uniform-location lookup that every pass uses. Drawing with the programs lives with the passes.
#pragma once
#include <stdint.h>
#include "renderer/gl_functions.h"
#include "renderer/shader_list.h"

enum {
#define MIREWING_PROGRAM_ONE(field, vs, vp, ms, mp, name, define) +1
    SHADER_PROGRAM_COUNT = 0 MIREWING_SHADER_PROGRAMS(MIREWING_PROGRAM_ONE),
#undef MIREWING_PROGRAM_ONE
    SHADER_DEFINES_CAPACITY = 160,
    SHADER_MESSAGE_CAPACITY = 2048,
    UNIFORM_CACHE_SLOTS = 1024,
    // The uniform cache stores at most this many pairs (three quarters of its slots), so that a
    // lookup always meets an empty slot after a short probe. Pairs beyond it are asked of the
    // driver on every use; the program uses far fewer.
    UNIFORM_CACHE_LIMIT = 768,
};

// One handle per program (the program list in shader_list.h). Filled by buildShaders.
struct ShaderPrograms {
#define MIREWING_PROGRAM_FIELD(field, vs, vp, ms, mp, name, define) GLuint field;
    MIREWING_SHADER_PROGRAMS(MIREWING_PROGRAM_FIELD)
#undef MIREWING_PROGRAM_FIELD
};
extern ShaderPrograms gPrograms;

// The stage texts (the stage list in shader_list.h).
enum ShaderStage {
#define MIREWING_STAGE_ENUM(id, stem) STAGE_##id,
    MIREWING_SHADER_STAGES(MIREWING_STAGE_ENUM)
#undef MIREWING_STAGE_ENUM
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
