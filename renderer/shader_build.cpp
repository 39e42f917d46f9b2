// Shader assembly, the program table, the build with its binary cache shaders.bin, and the
// uniform-location cache. The stage texts themselves live in shaders/ and are embedded at build
// time; what they draw is the business of the passes.
#include "renderer/shader_build.h"
#include "base/text_builder.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "shader_texts.h"

// Turns shader texts into linked GL programs and stores their handles in gPrograms through the
// slot pointers of kEntries. A build first writes the shared defines and hashes everything the
// result depends on into a key, then tries the binary cache under that key, and compiles from
// source only when the cache is refused, saving a new one afterwards. The defines, key, failure
// message and uniform locations are shared in gBuild, so the order inside buildShadersFrom
// matters. Uniform locations are looked up lazily once programs exist, and releaseShaders empties
// both programs and locations.
ShaderPrograms gPrograms;

// Sizes shared by the processor side and the shaders, handed to every stage as defines.
static const int32_t kCanopyN = 128;        // canopy grid cells per side
// With 128 cells of 8 m the canopy grid spans 1024 m per side.
static const float kCanopyCell = 8.0f;      // metres per canopy cell
static const int32_t kRuinMax = 24;         // length of uRuins
static const int32_t kFallMax = 12;         // length of uFalls

// GLSL accepts only comments and white space before #version, so this has to stay the first string
// handed to the compiler.
static const char kVersionLine[] = "#version 430 core\n";
// Lets the prelude take derivatives where the stage has them.
static const char kFragmentStageLine[] = "#define FRAGMENT_STAGE\n";
static const uint64_t kKeyStart = 0x14650fb0739d0383ull;
static const uint64_t kKeyPrime = 0x100000001b3ull;
// Magic at byte 0 (4 bytes), key at 4 (8 bytes), program count at 12 (4 bytes). The first record
// starts at 16.
static const int64_t kCacheHeaderBytes = 16;
// Binary format, then binary length, 4 bytes each, followed by the binary itself.
static const int64_t kCacheRecordHeaderBytes = 8;
// Applies to reading and writing alike, so a file that was saved is not refused for its size.
static const int64_t kCacheMaxBytes = 64 * 1024 * 1024;
static const uint8_t kCacheMagic[4] = {'M', 'W', 'S', 'B'};

// One entry of an open-addressed table keyed by program and name. The name is kept and compared as
// a pointer, so it must stay valid and unchanged as long as the entry lives; string literals do.
struct UniformSlot {
    GLuint program;
    const char* name;  // null marks an empty slot
    GLint location;
};

// Being static it starts zeroed: the uniform slots are empty, and the empty defines tell
// compileStage that they still have to be built. The texts are held by pointer only and must
// outlive later compileStage calls.
struct ShaderBuildState {
    const ShaderTexts* texts;
    char defines[SHADER_DEFINES_CAPACITY];
    char message[SHADER_MESSAGE_CAPACITY];
    uint64_t key;
    bool fromCache;
    UniformSlot uniforms[UNIFORM_CACHE_SLOTS];
    int32_t uniformCount;
};
static ShaderBuildState gBuild;

static const char* const kStageNames[STAGE_COUNT] = {
#define MIREWING_STAGE_NAME(id, stem) #stem,
    MIREWING_SHADER_STAGES(MIREWING_STAGE_NAME)
#undef MIREWING_STAGE_NAME
};

// Filled by position from the same stage list as kStageNames, so one index picks a stage's name
// and its text.
static const ShaderTexts kBuiltInTexts = {
    glsl_prelude,
    {
#define MIREWING_STAGE_TEXT(id, stem) glsl_##stem,
        MIREWING_SHADER_STAGES(MIREWING_STAGE_TEXT)
#undef MIREWING_STAGE_TEXT
    },
};

// The order here is also the order of the cache records, which carry no names of their own.
static const ShaderProgramEntry kEntries[SHADER_PROGRAM_COUNT] = {
#define MIREWING_PROGRAM_ENTRY(field, vs, vp, ms, mp, name, define) \
    {&gPrograms.field, STAGE_##vs, vp, STAGE_##ms, mp, name, define},
    MIREWING_SHADER_PROGRAMS(MIREWING_PROGRAM_ENTRY)
#undef MIREWING_PROGRAM_ENTRY
};

const ShaderTexts* builtInShaderTexts() { return &kBuiltInTexts; }

const char* shaderStageName(int32_t stage) { return stage >= 0 && stage < STAGE_COUNT ? kStageNames[stage] : nullptr; }

const ShaderProgramEntry* shaderProgramEntry(int32_t index)
{
    return index >= 0 && index < SHADER_PROGRAM_COUNT ? &kEntries[index] : nullptr;
}

const char* shaderBuildMessage() { return gBuild.message; }

bool shadersFromCache() { return gBuild.fromCache; }

uint64_t shaderCacheKey() { return gBuild.key; }

static void buildDefines()
{
    TextBuf b = textBuf(gBuild.defines, sizeof gBuild.defines);
    appendText(&b, "#define CANOPY_N ");
    appendInt(&b, kCanopyN, 0);
    appendText(&b, "\n#define CANOPY_CELL ");
    appendFixed(&b, kCanopyCell, 1, 0);
    appendText(&b, "\n#define RUIN_MAX ");
    appendInt(&b, kRuinMax, 0);
    appendText(&b, "\n#define FALL_MAX ");
    appendInt(&b, kFallMax, 0);
    appendText(&b, "\n");
}

static const char* stageText(const ShaderTexts* texts, int32_t stage)
{
    return stage >= 0 && stage < STAGE_COUNT ? texts->stages[stage] : nullptr;
}

GLuint compileStage(GLenum stageType, const char* source, bool withPrelude, const char* extraDefine)
{
    // Allows a stage to be compiled before any build has run; the prelude below falls back to the
    // built-in one for the same reason.
    if (!gBuild.defines[0]) buildDefines();
    const char* prelude = (gBuild.texts ? gBuild.texts : &kBuiltInTexts)->prelude;
    // The driver joins the six strings in this order, so the prelude and the stage text can use
    // the defines before them. The null length array makes it read each string to its terminator,
    // which is why absent parts become empty strings and not null pointers.
    const GLchar* parts[6] = {kVersionLine, gBuild.defines, stageType == GL_FRAGMENT_SHADER ? kFragmentStageLine : "",
                              extraDefine ? extraDefine : "", withPrelude && prelude ? prelude : "", source ? source : ""};
    GLuint shader = gl.glCreateShader(stageType);
    gl.glShaderSource(shader, 6, parts, nullptr);
    // The status is not asked here, since that could make the caller wait for the driver. The
    // caller checks it and deletes the shader.
    gl.glCompileShader(shader);
    return shader;
}

static uint64_t hashText(uint64_t key, const char* text)
{
    // glGetString can return null, and so can a stage text or extra define; such a part leaves the
    // key as it was.
    if (!text) return key;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) key = (key ^ *p) * kKeyPrime;
    return key;
}

// Needs gBuild.defines to be filled already. The driver's strings are part of the key because
// program binaries are only good for the driver that made them: after a driver update the key
// differs and the file is rebuilt. Hashing the display names in table order also changes the key
// when programs are reordered, which would otherwise load binaries into the wrong slots.
static uint64_t computeKey(const ShaderTexts* texts)
{
    uint64_t key = kKeyStart;
    key = hashText(key, (const char*)gl.glGetString(GL_VENDOR));
    key = hashText(key, (const char*)gl.glGetString(GL_RENDERER));
    key = hashText(key, (const char*)gl.glGetString(GL_VERSION));
    key = hashText(key, kVersionLine);
    key = hashText(key, gBuild.defines);
    key = hashText(key, kFragmentStageLine);
    key = hashText(key, texts->prelude);
    for (const ShaderProgramEntry& e : kEntries) {
        key = hashText(key, stageText(texts, e.vertexStage));
        key = hashText(key, stageText(texts, e.mainStage));
        key = hashText(key, e.extraDefine);
        key = hashText(key, e.displayName);
    }
    return key;
}

static uint32_t readU32(const uint8_t* p)
{
    // Lowest byte first whatever the processor's own order: bytes 1, 2, 0, 0 give 1 + 2 * 256 =
    // 513. The casts come before the shifts so that a top byte of 128 or more does not shift into
    // the sign bit of an int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t readU64(const uint8_t* p) { return (uint64_t)readU32(p) | (uint64_t)readU32(p + 4) << 32; }

static void writeU32(uint8_t* p, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static void writeU64(uint8_t* p, uint64_t v)
{
    writeU32(p, (uint32_t)v);
    writeU32(p + 4, (uint32_t)(v >> 32));
}

static bool cacheHeaderMatches(const uint8_t* data)
{
    return data[0] == kCacheMagic[0] && data[1] == kCacheMagic[1] && data[2] == kCacheMagic[2] &&
           data[3] == kCacheMagic[3] && readU64(data + 4) == gBuild.key && readU32(data + 12) == SHADER_PROGRAM_COUNT;
}

// Hands every record to the driver; on any rejection the programs made so far are deleted again,
// so a damaged file never leaves a mix of loaded and missing programs behind.
static bool loadCache(const char* path)
{
    int64_t size = fileSize(path);
    // The lower bound also guarantees that the header check stays inside the buffer.
    if (size < kCacheHeaderBytes || size > kCacheMaxBytes) return false;
    uint8_t* data = (uint8_t*)memAlloc((size_t)size);
    if (!data) return false;
    bool ok = readFilePrefix(path, data, size) == size && cacheHeaderMatches(data);
    int32_t created = 0;
    int64_t at = kCacheHeaderBytes;
    for (int32_t i = 0; ok && i < SHADER_PROGRAM_COUNT; ++i) {
        if (size - at < kCacheRecordHeaderBytes) {
            ok = false;
            break;
        }
        GLenum format = readU32(data + at);
        // Lengths from 2^31 up turn negative through the cast and fall under the check below.
        int32_t length = (int32_t)readU32(data + at + 4);
        at += kCacheRecordHeaderBytes;
        // A length of 0 or below is damage as well; the driver is never handed one.
        if (length <= 0 || size - at < length) {
            ok = false;
            break;
        }
        GLuint program = gl.glCreateProgram();
        *kEntries[i].slot = program;
        // Counted before the link status is known, so that the cleanup also covers the program
        // that was just rejected.
        ++created;
        gl.glProgramBinary(program, format, data + at, length);
        at += length;
        GLint linked = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A driver may refuse a binary even when the key matches; that shows only as a failed
        // link.
        if (!linked) ok = false;
    }
    if (!ok) {
        for (int32_t i = 0; i < created; ++i) {
            gl.glDeleteProgram(*kEntries[i].slot);
            *kEntries[i].slot = 0;
        }
    }
    memFree(data);
    return ok;
}

static void saveCache(const char* path)
{
    GLint lengths[SHADER_PROGRAM_COUNT];
    int64_t total = kCacheHeaderBytes;
    for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
        // Stays 0 if the query fails, and the save is then given up.
        lengths[i] = 0;
        gl.glGetProgramiv(*kEntries[i].slot, GL_PROGRAM_BINARY_LENGTH, &lengths[i]);
        if (lengths[i] <= 0) return;
        total += kCacheRecordHeaderBytes + lengths[i];
    }
    // A file the next start would refuse to read is not worth writing.
    if (total > kCacheMaxBytes) return;
    uint8_t* data = (uint8_t*)memAlloc((size_t)total);
    if (!data) return;
    for (int32_t i = 0; i < 4; ++i) data[i] = kCacheMagic[i];
    writeU64(data + 4, gBuild.key);
    writeU32(data + 12, SHADER_PROGRAM_COUNT);
    int64_t at = kCacheHeaderBytes;
    bool ok = true;
    for (int32_t i = 0; ok && i < SHADER_PROGRAM_COUNT; ++i) {
        GLsizei actual = 0;
        GLenum format = 0;
        // Written behind the space for the record header, which is filled in afterwards because
        // format and true length are known only now.
        gl.glGetProgramBinary(*kEntries[i].slot, lengths[i], &actual, &format, data + at + kCacheRecordHeaderBytes);
        if (actual <= 0 || actual > lengths[i]) {
            ok = false;
            break;
        }
        writeU32(data + at, format);
        writeU32(data + at + 4, (uint32_t)actual);
        // Advances by the bytes really delivered, which may be fewer than announced, so records
        // lie without gaps: a 1000-byte binary at 16 puts the next record at 16 + 8 + 1000 = 1024.
        // For the same reason the file is written with length at, not total.
        at += kCacheRecordHeaderBytes + actual;
    }
    // Without a writable cache every start compiles from source, which is slower but not wrong.
    if (ok) writeWholeFile(path, data, at);
    memFree(data);
}

// Replaces the whole message with a heading and the driver's log, cut to the room left. Room
// includes the terminator, while the driver's count does not, hence the limit of room - 1.
static void noteFailure(const char* kind, const char* displayName, GLuint object, bool isProgram)
{
    TextBuf b = textBuf(gBuild.message, SHADER_MESSAGE_CAPACITY);
    appendText(&b, kind);
    appendText(&b, displayName);
    appendText(&b, ":\n");
    char* log = gBuild.message + b.length;
    GLsizei room = SHADER_MESSAGE_CAPACITY - b.length;
    GLsizei written = 0;
    log[0] = 0;
    if (room <= 1) return;
    if (isProgram) gl.glGetProgramInfoLog(object, room, &written, log);
    else gl.glGetShaderInfoLog(object, room, &written, log);
    if (written < 0) written = 0;
    if (written > room - 1) written = room - 1;
    log[written] = 0;
}

// Everything is compiled before anything is linked, and nothing is asked before all is linked:
// drivers that build in the background can then work on all programs at once.
static bool compileAndLink(const ShaderTexts* texts)
{
    GLuint stages[SHADER_PROGRAM_COUNT][2];
    for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
        const ShaderProgramEntry& e = kEntries[i];
        if (e.vertexStage != STAGE_NONE) {
            stages[i][0] = compileStage(GL_VERTEX_SHADER, stageText(texts, e.vertexStage), e.vertexPrelude, e.extraDefine);
            stages[i][1] = compileStage(GL_FRAGMENT_SHADER, stageText(texts, e.mainStage), e.mainPrelude, e.extraDefine);
        } else {
            stages[i][0] = 0;
            stages[i][1] = compileStage(GL_COMPUTE_SHADER, stageText(texts, e.mainStage), e.mainPrelude, e.extraDefine);
        }
    }
    for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
        GLuint program = gl.glCreateProgram();
        // Has to be set before linking to take effect; it asks the driver to keep the binary
        // retrievable for saveCache.
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
        for (GLuint stage : stages[i])
            if (stage) gl.glAttachShader(program, stage);
        gl.glLinkProgram(program);
        *kEntries[i].slot = program;
    }
    bool ok = true;
    for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
        const ShaderProgramEntry& e = kEntries[i];
        for (GLuint stage : stages[i]) {
            // After the first failure nothing more is queried, so the message keeps the first
            // cause. A stage is asked before its program because a failed compile also fails the
            // link, and the compile log says more.
            if (!ok || !stage) continue;
            GLint compiled = 0;
            gl.glGetShaderiv(stage, GL_COMPILE_STATUS, &compiled);
            if (!compiled) {
                noteFailure("Shader ", e.displayName, stage, false);
                ok = false;
            }
        }
        if (ok) {
            GLint linked = 0;
            gl.glGetProgramiv(*e.slot, GL_LINK_STATUS, &linked);
            if (!linked) {
                noteFailure("Link ", e.displayName, *e.slot, true);
                ok = false;
            }
        }
        // Runs after a failure too, so no shader object is left over. One still attached to a
        // program is only marked and goes away with the program.
        for (GLuint stage : stages[i])
            if (stage) gl.glDeleteShader(stage);
    }
    return ok;
}

bool buildShadersFrom(const ShaderTexts* texts, const char* cachePath)
{
    gBuild.texts = texts;
    gBuild.message[0] = 0;
    gBuild.fromCache = false;
    // Must come before computeKey, which hashes the defines.
    buildDefines();
    gBuild.key = computeKey(texts);
    if (cachePath && loadCache(cachePath)) {
        gBuild.fromCache = true;
        return true;
    }
    // Reached with a null path, or a missing, outdated or rejected cache file; a successful
    // compile then overwrites that file.
    if (!compileAndLink(texts)) return false;
    if (cachePath) saveCache(cachePath);
    return true;
}

bool buildShaders()
{
    char folder[PATH_MAX_BYTES];
    char path[PATH_MAX_BYTES];
    cacheFolder(folder, sizeof folder);
    TextBuf b = textBuf(path, sizeof path);
    appendText(&b, folder);
    appendText(&b, "/shaders.bin");
    // A path cut short would name another file; then the run goes without a cache.
    return buildShadersFrom(&kBuiltInTexts, b.truncated ? nullptr : path);
}

GLint uniformLocation(GLuint program, const char* name)
{
    // A null name would look like an empty slot in the table.
    if (!name) return -1;
    uint32_t hash = (uint32_t)(uintptr_t)name * 433u ^ (uint32_t)program * (uint32_t)-457;
    // The mask replaces a modulo and needs a power-of-two slot count. Collisions move on to the
    // next slot, wrapping at the end.
    uint32_t index = hash & (UNIFORM_CACHE_SLOTS - 1);
    // Ends at an empty slot at the latest: the table is never allowed to fill up.
    for (;;) {
        const UniformSlot& s = gBuild.uniforms[index];
        if (!s.name) break;
        if (s.program == program && s.name == name) return s.location;
        index = (index + 1) & (UNIFORM_CACHE_SLOTS - 1);
    }
    GLint location = gl.glGetUniformLocation(program, name);
    // At the limit new pairs are no longer stored and ask the driver on each call. A location of
    // -1 is stored like any other, so an absent uniform is not looked up again either.
    if (gBuild.uniformCount < UNIFORM_CACHE_LIMIT) {
        gBuild.uniforms[index] = UniformSlot{program, name, location};
        ++gBuild.uniformCount;
    }
    return location;
}

void releaseShaders()
{
    for (const ShaderProgramEntry& e : kEntries) {
        if (*e.slot) gl.glDeleteProgram(*e.slot);
        *e.slot = 0;
    }
    // GL may hand out a deleted program's number again, and stale entries would then answer with
    // the old program's locations. Clearing the whole table at once also keeps probe chains free
    // of holes.
    for (UniformSlot& s : gBuild.uniforms) s = UniformSlot{};
    gBuild.uniformCount = 0;
    gBuild.texts = nullptr;
    gBuild.message[0] = 0;
    gBuild.fromCache = false;
    gBuild.key = 0;
}
