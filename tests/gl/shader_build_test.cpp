// The shader build against a real driver (EGL surfaceless, llvmpipe): the embedded programs, the
// binary cache shaders.bin with every kind of damage, the error messages and the uniform cache.
//
// Most cases build "marked" texts instead of the embedded ones: every stage declares a uniform
// named after itself (and one more when the prelude or CHEAP/FRAY reached it), so a program's
// active uniforms tell exactly which stages, prelude flags and define it was built from, also
// after it came back from the cache.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/shader_build.h"

namespace {

// The program table as the renderer needs it.
struct Row {
    // Expected to match the display name in the build's own table. It goes into the cache key and
    // heads the error messages, so renaming a program also makes older cache files stale.
    const char* displayName;
    const char* vertex;  // null for the compute program
    bool vertexPrelude;
    const char* main;
    bool mainPrelude;
    // Inserted as its own piece of source, so it carries its own newline. It is an empty string
    // where a program needs no define.
    const char* extraDefine;
};
// The order is part of the contract. Row i is compared with shaderProgramEntry(i), cache record i
// and the i-th share of the hashed key, and the tests that stop at an error count rows up to the
// broken one. A program inserted in the middle shifts all of these.
const Row kRows[SHADER_PROGRAM_COUNT] = {
    {"fullscreen_vert/sky_frag", "fullscreen_vert", false, "sky_frag", true, ""},
    {"terrain_vert/terrain_frag", "terrain_vert", true, "terrain_frag", true, ""},
    {"water_vert/water_frag", "water_vert", true, "water_frag", true, ""},
    {"fullscreen_vert/heightmap_frag", "fullscreen_vert", false, "heightmap_frag", true, ""},
    {"fullscreen_vert/motionblur_frag", "fullscreen_vert", false, "motionblur_frag", false, ""},
    {"fullscreen_vert/bloom_down_frag", "fullscreen_vert", false, "bloom_down_frag", false, ""},
    {"fullscreen_vert/bloom_up_frag", "fullscreen_vert", false, "bloom_up_frag", false, ""},
    {"fullscreen_vert/composite_frag", "fullscreen_vert", false, "composite_frag", false, ""},
    {"fullscreen_vert/rays_mask_frag", "fullscreen_vert", false, "rays_mask_frag", false, ""},
    {"fullscreen_vert/rays_blur_frag", "fullscreen_vert", false, "rays_blur_frag", false, ""},
    {"fullscreen_vert/rays_smooth_frag", "fullscreen_vert", false, "rays_smooth_frag", false, ""},
    {"fullscreen_vert/upscale_frag", "fullscreen_vert", false, "upscale_frag", false, ""},
    {"ruins_vert/ruins_frag", "ruins_vert", true, "ruins_frag", true, ""},
    {"birds_vert/birds_frag", "birds_vert", true, "birds_frag", true, ""},
    {"falls_vert/falls_frag", "falls_vert", true, "falls_frag", true, ""},
    {"stream_vert/stream_frag", "stream_vert", true, "stream_frag", true, ""},
    {"logo_vert/logo_frag", "logo_vert", false, "logo_frag", false, ""},
    {"corridor_vert/corridor_frag", "corridor_vert", true, "corridor_frag", false, ""},
    {"logo_vert/clock_frag", "logo_vert", false, "clock_frag", false, ""},
    {"logo_vert/flash_frag", "logo_vert", false, "flash_frag", false, ""},
    {"fireflies_vert/fireflies_frag", "fireflies_vert", true, "fireflies_frag", false, ""},
    {"trees_vert/trees_frag", "trees_vert", true, "trees_frag", true, ""},
    {"terrain (guenstig)", "terrain_vert", true, "terrain_frag", true, "#define CHEAP\n"},
    {"trees (nah)", "trees_vert", true, "trees_frag", true, "#define FRAY\n"},
    {"trees_comp", nullptr, false, "trees_comp", true, ""},
    {"upscale (geglaettet)", "fullscreen_vert", false, "upscale_frag", false, "#define SMOOTH_EDGES\n"},
    {"trees (guenstig, fern)", "trees_vert", true, "trees_frag", true, "#define CHEAP_FAR\n"},
    {"composite (ohne Farbsaum)", "fullscreen_vert", false, "composite_frag", false, "#define NO_FRINGE\n"},
};

// The shared texts are spelled out again here rather than taken from the build, so a changed
// constant there fails the assembly and key tests. GLSL wants the version directive ahead of
// everything but blanks and comments, so it has to be the first piece.
const char kVersionLine[] = "#version 430 core\n";
const char kDefines[] = "#define CANOPY_N 128\n#define CANOPY_CELL 8.0\n#define RUIN_MAX 24\n#define FALL_MAX 12\n";
const char kFragmentStage[] = "#define FRAGMENT_STAGE\n";

bool endsWith(const std::string& s, const char* tail)
{
    size_t n = strlen(tail);
    // The size test comes first because s.size() - n is unsigned and would wrap round for a string
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Stage texts that leave a mark in every program built from them (see the top of the file).
struct MarkedTexts {
    std::string prelude = "#define PRELUDE_IN\n";
    std::string stages[STAGE_COUNT];

    MarkedTexts()
    {
        // The preprocessor picks the marks at compile time. With the prelude in front, PRE becomes
        // the stage's own uPreludeIn_ uniform, otherwise it is 0.0 and that uniform does not
        // exist. CHEAP and FRAY work alike, but their uniforms have one name for all stages, which
        // links as a single uniform.
        for (int32_t s = 0; s < STAGE_COUNT; ++s) {
            std::string name = shaderStageName(s);
            std::string marks =
                "#ifdef PRELUDE_IN\nuniform float uPreludeIn_" + name + ";\n#define PRE uPreludeIn_" + name +
                "\n#else\n#define PRE 0.0\n#endif\n#ifdef CHEAP\nuniform float uCheap;\n#define CHEAPMARK uCheap\n"
                "#else\n#define CHEAPMARK 0.0\n#endif\n#ifdef FRAY\nuniform float uFray;\n#define FRAYMARK uFray\n"
                "#else\n#define FRAYMARK 0.0\n#endif\nuniform float uMark_" + name + ";\n";
            // The marks must feed the result of the stage: a uniform without influence may be
            // dropped by the linker, and its location would then read -1. The parentheses serve
            // two purposes: after "vec4" they form a constructor call, in the compute stage a
            // plain float expression.
            std::string value = "(uMark_" + name + " + PRE + CHEAPMARK + FRAYMARK)";
            // The stage kind is read from the end of its name. Whatever is neither _vert nor _frag
            // becomes a compute shader, which has no output variable and therefore writes its
            // marks to a storage buffer.
            if (endsWith(name, "_vert"))
                stages[s] = marks + "void main()\n{\n    gl_Position = vec4" + value + ";\n}\n";
            else if (endsWith(name, "_frag"))
                stages[s] = marks + "layout(location = 0) out vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4" + value +
                            ";\n}\n";
            else
                stages[s] = marks + "layout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Marks { float marks[]; };\n"
                                    "void main()\n{\n    marks[0] = " + value + ";\n}\n";
        }
    }
    // The returned pointers refer to the strings of this object and are valid only while those
    // stay unchanged. After editing the prelude or a stage, take a new view, since appending may
    // move the characters.
    ShaderTexts view() const
    {
        ShaderTexts t{};
        t.prelude = prelude.c_str();
        for (int32_t s = 0; s < STAGE_COUNT; ++s) t.stages[s] = stages[s].c_str();
        return t;
    }
    // Returns a reference so that a test can edit the stage in place. An unknown name is recorded
    // as a failure and answered with stage 0, because gtest's fatal assertions need a function
    // that returns void.
    std::string& stage(const char* name)
    {
        for (int32_t s = 0; s < STAGE_COUNT; ++s)
            if (!strcmp(shaderStageName(s), name)) return stages[s];
        ADD_FAILURE() << "no stage " << name;
        return stages[0];
    }
};

// What the build asked of the driver, recorded by wrappers around the function table.
struct Calls {
    // The table as it was before the wrappers went in. Wrappers must forward through it, since a
    // call through gl would lead back into themselves. Tests also use it for their own queries, so
    // that these do not show up in the counts.
    GlFunctions real;
    std::vector<std::string> sources;  // the five assembled texts of every glShaderSource call
    std::vector<int32_t> sourceCounts;
    // Names in the order of the calls, so a test can demand that exactly the first programs made
    // were deleted, in that same order.
    std::vector<GLuint> created, deleted;
    // Counts every attempt to load a binary, including those the driver refuses.
    int32_t binariesHanded = 0;
    int32_t compileStatusAsked = 0, linkStatusAsked = 0, shadersDeleted = 0, uniformsAsked = 0;
    int32_t infoLogsAsked = 0;
    const char* fakeVersion = nullptr;  // replaces the driver's version string
    bool noBinaries = false;            // the driver offers no program binaries
    // Counted from zero over the glGetProgramBinary calls, not an OpenGL program name. The default
    // of -1 matches no call, because binariesFetched starts at 0.
    int32_t shortBinary = -1;           // this program's binary comes back empty
    int32_t binariesFetched = 0;
};
// Global because plain OpenGL function pointers have no parameter through which a wrapper could
// receive its recorder.
Calls gCalls;

GLuint GLAPIENTRY createProgram()
{
    GLuint p = gCalls.real.glCreateProgram();
    gCalls.created.push_back(p);
    return p;
}
void GLAPIENTRY deleteProgram(GLuint p)
{
    gCalls.deleted.push_back(p);
    gCalls.real.glDeleteProgram(p);
}
void GLAPIENTRY shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    std::string all;
    // The record joins the pieces up to their terminating zeros and leaves the lengths array
    // aside. The number of pieces is kept separately, because the joined text no longer shows
    // where they met.
    for (GLsizei i = 0; i < count; ++i) all += strings[i];
    gCalls.sources.push_back(all);
    gCalls.sourceCounts.push_back(count);
    gCalls.real.glShaderSource(shader, count, strings, lengths);
}
void GLAPIENTRY getShaderiv(GLuint shader, GLenum pname, GLint* value)
{
    if (pname == GL_COMPILE_STATUS) ++gCalls.compileStatusAsked;
    gCalls.real.glGetShaderiv(shader, pname, value);
}
void GLAPIENTRY getProgramiv(GLuint program, GLenum pname, GLint* value)
{
    if (pname == GL_LINK_STATUS) ++gCalls.linkStatusAsked;
    gCalls.real.glGetProgramiv(program, pname, value);
    // The driver is asked first and its answer then overwritten, so that only the binary length is
    // faked and queries such as the link status stay true.
    if (pname == GL_PROGRAM_BINARY_LENGTH && gCalls.noBinaries) *value = 0;
}
void GLAPIENTRY getProgramBinary(GLuint program, GLsizei size, GLsizei* length, GLenum* format, void* binary)
{
    gCalls.real.glGetProgramBinary(program, size, length, format, binary);
    // The counter is compared before it is raised: with shortBinary = 6 the calls numbered 0 to 5
    // pass unchanged and the seventh reports length 0, although the driver has already filled the
    // buffer.
    if (gCalls.binariesFetched++ == gCalls.shortBinary) *length = 0;
}
void GLAPIENTRY programBinary(GLuint program, GLenum format, const void* binary, GLsizei length)
{
    ++gCalls.binariesHanded;
    gCalls.real.glProgramBinary(program, format, binary, length);
}
void GLAPIENTRY deleteShader(GLuint shader)
{
    ++gCalls.shadersDeleted;
    gCalls.real.glDeleteShader(shader);
}
void GLAPIENTRY getShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log)
{
    ++gCalls.infoLogsAsked;
    gCalls.real.glGetShaderInfoLog(shader, size, length, log);
}
void GLAPIENTRY getProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log)
{
    ++gCalls.infoLogsAsked;
    gCalls.real.glGetProgramInfoLog(program, size, length, log);
}
GLint GLAPIENTRY getUniformLocation(GLuint program, const GLchar* name)
{
    ++gCalls.uniformsAsked;
    return gCalls.real.glGetUniformLocation(program, name);
}
const GLubyte* GLAPIENTRY getString(GLenum name)
{
    if (name == GL_VERSION && gCalls.fakeVersion) return (const GLubyte*)gCalls.fakeVersion;
    return gCalls.real.glGetString(name);
}

std::string readWhole(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which the size check in
    // expectCacheOfCurrentPrograms then reports.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

// Reads four bytes with the lowest first, whatever the byte order of the machine: 10 02 00 00 in
// hexadecimal gives 0x210, which is 528. The cast to uint8_t keeps bytes above 127 from being
// sign-extended into the upper bits.
uint32_t u32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)s[at + i];
    return v;
}

// The counterpart of u32At. It overwrites four existing bytes and never lengthens the string, so
// at + 4 must lie within it.
void putU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = (char)(v >> (8 * i));
}

// Byte offset of record i (its 8-byte header) in a cache file.
size_t recordAt(const std::string& file, int32_t record)
{
    // The first record follows the 16 bytes of file header, and each one takes 8 bytes plus the
    // length stored in its second word. With lengths 100 and 50, record 2 starts at 16 + 108 + 58
    // = 182. The walk believes these lengths, so call it before damaging any earlier record.
    size_t at = 16;
    for (int32_t i = 0; i < record; ++i) at += 8 + u32At(file, at + 4);
    return at;
}

// Mesa offers no program binaries while its own shader cache is disabled.
#define SKIP_WITHOUT_BINARIES()                                                                  \
    if (!binariesOffered) GTEST_SKIP() << "the driver offers no program binaries (MESA_SHADER_CACHE_DISABLE?)"

class ShaderBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A filled function table stands for an existing context. Another test file in the same
        // program may have made it already, and then it is shared instead of opening a second
        // window.
        if (!gl.glCreateProgram) {
            ASSERT_TRUE(createMainWindow(4, 320, 180, 0)) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
            ASSERT_TRUE(loadGlFunctions(resolveGlProc));
        }
    }

    void SetUp() override
    {
        // Without a context the remaining set-up would wrap null function pointers. The fatal
        // failure here also keeps the test body from running.
        ASSERT_NE(gl.glCreateProgram, nullptr);
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal. Each test gets a folder of its own and therefore starts without a
        // cache file.
        char pattern[] = "/tmp/mirewing-shaders.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        cachePath = folder + "/shaders.bin";
        // Both copies must be taken before the first wrapper is installed: saved restores the
        // table in TearDown, and gCalls.real is what the wrappers forward to.
        saved = gl;
        gCalls = Calls{};
        gCalls.real = gl;
        gl.glCreateProgram = createProgram;
        gl.glDeleteProgram = deleteProgram;
        gl.glShaderSource = shaderSource;
        gl.glGetShaderiv = getShaderiv;
        gl.glGetProgramiv = getProgramiv;
        gl.glGetProgramBinary = getProgramBinary;
        gl.glProgramBinary = programBinary;
        gl.glDeleteShader = deleteShader;
        gl.glGetShaderInfoLog = getShaderInfoLog;
        gl.glGetProgramInfoLog = getProgramInfoLog;
        gl.glGetUniformLocation = getUniformLocation;
        gl.glGetString = getString;
        texts = marked.view();
        typedef void(GLAPIENTRY * GetIntegerv)(GLenum, GLint*);
        GetIntegerv getIntegerv = (GetIntegerv)resolveGlProc("glGetIntegerv");
        // Stays 0 when the entry point cannot be resolved, so the cache tests are skipped rather
        // than failed on such a driver.
        GLint formats = 0;
        if (getIntegerv) getIntegerv(0x87FE /* GL_NUM_PROGRAM_BINARY_FORMATS */, &formats);
        binariesOffered = formats > 0;
    }

    void TearDown() override
    {
        // Runs while the wrappers are still installed and their recorder is valid. The table is
        // put back afterwards, so the next test or test file meets the plain driver functions.
        releaseShaders();
        gl = saved;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Forgets the recorded calls (keeps the interception and its settings).
    void resetCalls()
    {
        // Only the driver table, the faked version and the noBinaries switch survive. shortBinary
        // falls back to -1, so a test that needs it must set it after this call and cannot go
        // through build(), which resets again.
        Calls fresh;
        fresh.real = gCalls.real;
        fresh.fakeVersion = gCalls.fakeVersion;
        fresh.noBinaries = gCalls.noBinaries;
        gCalls = fresh;
    }

    bool build(const char* path)
    {
        // Releasing comes before the reset so that deleting the previous programs is not recorded.
        // What gCalls.deleted holds after a build was thus deleted by that build alone.
        releaseShaders();
        resetCalls();
        return buildShadersFrom(&texts, path);
    }

    bool has(GLuint program, const std::string& uniform)
    {
        // Asks the driver directly, past both the recorder and the build's uniform cache, so
        // checks made with it do not disturb the counts. A location of -1 means the name is not an
        // active uniform.
        return gCalls.real.glGetUniformLocation(program, uniform.c_str()) != -1;
    }

    // Every slot holds a linked program built from exactly the stages, flags and define of its row.
    void expectRightPrograms(const std::string& when)
    {
        for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
            const Row& r = kRows[i];
            GLuint p = *shaderProgramEntry(i)->slot;
            ASSERT_NE(p, 0u) << when << ": " << r.displayName;
            GLint linked = 0;
            gCalls.real.glGetProgramiv(p, GL_LINK_STATUS, &linked);
            EXPECT_TRUE(linked) << when << ": " << r.displayName;
            EXPECT_TRUE(has(p, std::string("uMark_") + r.main)) << when << ": " << r.displayName;
            // Compared as booleans, so a prelude that slipped into a stage which should not have
            // it fails just like a missing one.
            EXPECT_EQ(has(p, std::string("uPreludeIn_") + r.main), r.mainPrelude) << when << ": " << r.displayName;
            if (r.vertex) {
                EXPECT_TRUE(has(p, std::string("uMark_") + r.vertex)) << when << ": " << r.displayName;
                EXPECT_EQ(has(p, std::string("uPreludeIn_") + r.vertex), r.vertexPrelude) << when << ": " << r.displayName;
            }
            // The whole define is compared, because #ifdef CHEAP does not react to CHEAP_FAR: that
            // row must show no uCheap. The marks reveal only CHEAP and FRAY; the other defines are
            // checked through the recorded sources in the assembly test.
            EXPECT_EQ(has(p, "uCheap"), !strcmp(r.extraDefine, "#define CHEAP\n")) << when << ": " << r.displayName;
            EXPECT_EQ(has(p, "uFray"), !strcmp(r.extraDefine, "#define FRAY\n")) << when << ": " << r.displayName;
        }
    }

    // The file is a complete cache of the programs in the slots, in table order.
    void expectCacheOfCurrentPrograms(const std::string& when)
    {
        std::string file = readWhole(cachePath);
        ASSERT_GE(file.size(), 16u) << when;
        EXPECT_EQ(file.substr(0, 4), "MWSB") << when;
        // Header layout: four bytes of magic, the 64-bit key as two words with the low one first,
        // then the number of programs at offset 12.
        uint64_t key = u32At(file, 4) | (uint64_t)u32At(file, 8) << 32;
        EXPECT_EQ(key, shaderCacheKey()) << when;
        EXPECT_EQ(u32At(file, 12), (uint32_t)SHADER_PROGRAM_COUNT) << when;
        size_t at = 16;
        for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
            // These assertions are fatal because the reads that follow would otherwise run past
            // the end of the file or size a vector from a senseless length.
            ASSERT_LE(at + 8, file.size()) << when << ": record " << i;
            int32_t length = (int32_t)u32At(file, at + 4);
            ASSERT_GT(length, 0) << when << ": record " << i;
            ASSERT_LE(at + 8 + length, file.size()) << when << ": record " << i;
            GLuint p = *shaderProgramEntry(i)->slot;
            // The program is asked for its binary once more and the answer compared byte for byte,
            // which also proves that the records stand in table order. A record shorter or longer
            // than the real binary fails on got == length.
            std::vector<char> binary(length);
            GLsizei got = 0;
            GLenum format = 0;
            gCalls.real.glGetProgramBinary(p, length, &got, &format, binary.data());
            EXPECT_EQ(u32At(file, at), format) << when << ": record " << i;
            EXPECT_TRUE(got == length && !memcmp(binary.data(), file.data() + at + 8, (size_t)length))
                << when << ": record " << i << " is not the binary of " << kRows[i].displayName;
            at += 8 + length;
        }
        EXPECT_EQ(at, file.size()) << when << ": bytes after the last record";
    }

    // The cache written by a clean build of the marked texts.
    std::string writeValidCache()
    {
        // Non-fatal checks, since the function returns a value. It expects to compile, so the
        // folder must not hold a file that already matches the current texts and driver.
        EXPECT_TRUE(build(cachePath.c_str()));
        EXPECT_FALSE(shadersFromCache());
        return readWhole(cachePath);
    }

    std::string folder, cachePath;
    bool binariesOffered = false;
    GlFunctions saved;
    MarkedTexts marked;
    // Holds only pointers, into marked or into the embedded texts. It has to be renewed from
    // marked.view() after every edit of marked.
    ShaderTexts texts;
};

TEST_F(ShaderBuild, EmbeddedProgramsAllBuildAndLink)
{
    ASSERT_TRUE(buildShadersFrom(builtInShaderTexts(), nullptr)) << shaderBuildMessage();
    EXPECT_STREQ(shaderBuildMessage(), "");
    for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
        GLint linked = 0;
        gCalls.real.glGetProgramiv(*shaderProgramEntry(i)->slot, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked) << kRows[i].displayName;
        EXPECT_STREQ(shaderProgramEntry(i)->displayName, kRows[i].displayName);
    }
    // Without a cache path nothing is read or written.
    EXPECT_EQ(gCalls.binariesHanded, 0);
    EXPECT_FALSE(std::filesystem::exists(cachePath));
}

TEST_F(ShaderBuild, EmbeddedProgramsComeBackFromTheCache)
{
    SKIP_WITHOUT_BINARIES();
    texts = *builtInShaderTexts();
    ASSERT_TRUE(build(cachePath.c_str())) << shaderBuildMessage();
    EXPECT_FALSE(shadersFromCache());
    expectCacheOfCurrentPrograms("written");
    ASSERT_TRUE(build(cachePath.c_str())) << shaderBuildMessage();
    EXPECT_TRUE(shadersFromCache());
    EXPECT_EQ(gCalls.binariesHanded, SHADER_PROGRAM_COUNT);
    EXPECT_TRUE(gCalls.sources.empty()) << "compiled although the cache was valid";
}

TEST_F(ShaderBuild, EveryStageIsAssembledFromSixTextsInTableOrder)
{
    ASSERT_TRUE(build(nullptr)) << shaderBuildMessage();
    std::vector<std::string> expected;
    for (const Row& r : kRows) {
        // Only fragment stages are told so; a compute stage is the main stage without a vertex one.
        auto assembled = [&](const char* stage, bool prelude, bool fragment) {
            // The pieces in order: version, defines, stage flag, extra define, prelude, stage
            // text. The extra define stands ahead of the prelude, so the prelude can react to it
            // as well.
            return std::string(kVersionLine) + kDefines + (fragment ? kFragmentStage : "") + r.extraDefine +
                   (prelude ? marked.prelude : "") + marked.stage(stage);
        };
        // The vertex stage is expected ahead of the main stage of the same program. With 28 rows,
        // of which one is the compute program, this makes 2 * 27 + 1 = 55 sources.
        if (r.vertex) expected.push_back(assembled(r.vertex, r.vertexPrelude, false));
        expected.push_back(assembled(r.main, r.mainPrelude, r.vertex != nullptr));
    }
    ASSERT_EQ(gCalls.sources.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Unused pieces are still passed, as empty strings: bloom_down_frag has neither define nor
        // prelude and yet counts six.
        EXPECT_EQ(gCalls.sourceCounts[i], 6) << "stage " << i;
        EXPECT_EQ(gCalls.sources[i], expected[i]) << "stage " << i;
    }
    expectRightPrograms("compiled");
    // All stage objects are gone once the statuses are checked.
    EXPECT_EQ(gCalls.shadersDeleted, (int32_t)expected.size());
}

TEST_F(ShaderBuild, CompileStageAddsTheSharedTexts)
{
    // compileStage is not given a prelude by its caller but uses that of the latest build, so a
    // build has to come first. The reset then leaves only its own source in the record.
    ASSERT_TRUE(build(nullptr));
    resetCalls();
    GLuint shader = compileStage(GL_FRAGMENT_SHADER, "void main() {}\n", true, "#define X\n");
    ASSERT_EQ(gCalls.sources.size(), 1u);
    EXPECT_EQ(gCalls.sources[0],
              std::string(kVersionLine) + kDefines + kFragmentStage + "#define X\n" + marked.prelude + "void main() {}\n");
    GLint compiled = 0;
    gCalls.real.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_TRUE(compiled);
    gCalls.real.glDeleteShader(shader);
}

TEST_F(ShaderBuild, TheCacheIsWrittenAndThenUsed)
{
    SKIP_WITHOUT_BINARIES();
    writeValidCache();
    expectRightPrograms("compiled");
    expectCacheOfCurrentPrograms("written");
    ASSERT_TRUE(build(cachePath.c_str()));
    EXPECT_TRUE(shadersFromCache());
    EXPECT_EQ(gCalls.binariesHanded, SHADER_PROGRAM_COUNT);
    EXPECT_TRUE(gCalls.sources.empty());
    expectRightPrograms("from the cache");
}

// Every damaged, foreign or stale file falls back to compiling, leaves no program of the failed
// load behind, and is replaced by a file the next start can use.
TEST_F(ShaderBuild, AnUnusableCacheIsCompiledAndRewritten)
{
    SKIP_WITHOUT_BINARIES();
    struct Case {
        const char* what;
        std::function<void(std::string& file, const std::string& path)> damage;
        // Files refused by size, header or record length never get that record to the driver. Only
        // an unknown format or damaged contents cost one attempt more, because it is the driver
        // that refuses them.
        int32_t programsTried;  // programs made from the file before it was refused
    } cases[] = {
        {"missing", [](std::string&, const std::string& path) { unlink(path.c_str()); }, 0},
        {"15 bytes", [](std::string& f, const std::string& path) { writeWhole(path, f.substr(0, 15)); }, 0},
        {"header only", [](std::string& f, const std::string& path) { writeWhole(path, f.substr(0, 16)); }, 0},
        {"over 64 MiB",
         [](std::string& f, const std::string& path) {
             // The valid contents are kept and merely extended with zeros to one byte past the
             // limit, so the beginning of the file gives no reason to refuse it.
             writeWhole(path, f);
             ASSERT_EQ(truncate(path.c_str(), 64 * 1024 * 1024 + 1), 0);
         },
         0},
        {"another key",
         [](std::string& f, const std::string& path) {
             // Byte 9 lies in the upper word of the key, which takes up bytes 4 to 11. A single
             // flipped bit there must be enough.
             f[9] ^= 0x40;
             writeWhole(path, f);
         },
         0},
        {"wrong magic",
         [](std::string& f, const std::string& path) {
             f[3] = 'X';
             writeWhole(path, f);
         },
         0},
        {"one program too few",
         [](std::string& f, const std::string& path) {
             putU32(f, 12, SHADER_PROGRAM_COUNT - 1);
             writeWhole(path, f);
         },
         0},
        {"random bytes",
         [](std::string& f, const std::string& path) {
             // A fixed seed gives the same bytes on every run, so a failure can be repeated.
             std::mt19937 random(7);
             for (char& c : f) c = (char)random();
             writeWhole(path, f);
         },
         0},
        {"last record cut short",
         [](std::string& f, const std::string& path) { writeWhole(path, f.substr(0, f.size() - 1)); },
         SHADER_PROGRAM_COUNT - 1},
        {"last record header cut short",
         [](std::string& f, const std::string& path) {
             // Keeps five of the eight header bytes of the last record: the whole format word and
             // one byte of the length.
             writeWhole(path, f.substr(0, recordAt(f, SHADER_PROGRAM_COUNT - 1) + 5));
         },
         SHADER_PROGRAM_COUNT - 1},
        {"3rd record with a negative length",
         [](std::string& f, const std::string& path) {
             // Read as a signed number this length is -16. The third record must be refused before
             // a program is made for it, hence only two attempts.
             putU32(f, recordAt(f, 2) + 4, 0xFFFFFFF0u);
             writeWhole(path, f);
         },
         2},
        {"10th record of an unknown format",
         [](std::string& f, const std::string& path) {
             putU32(f, recordAt(f, 9), 0x7EADBEEFu);
             writeWhole(path, f);
         },
         10},
        {"10th binary damaged",
         [](std::string& f, const std::string& path) {
             // Inverts bits in up to 32 bytes from the middle of the binary and leaves the record
             // header intact. Format and length still look right, so only the driver can notice
             // the damage.
             size_t at = recordAt(f, 9);
             size_t length = u32At(f, at + 4);
             for (size_t i = 0; i < 32 && i < length; ++i) f[at + 8 + length / 2 + i] ^= 0x5A;
             writeWhole(path, f);
         },
         10},
    };
    std::string valid = writeValidCache();
    for (const Case& c : cases) {
        std::string file = valid;
        c.damage(file, cachePath);
        // The first build must refuse the damaged file, compile, and rewrite it. The second one
        // further down proves that the rewritten file is really accepted.
        ASSERT_TRUE(build(cachePath.c_str())) << c.what << ": " << shaderBuildMessage();
        EXPECT_FALSE(shadersFromCache()) << c.what;
        EXPECT_EQ(gCalls.binariesHanded, c.programsTried) << c.what;
        // The programs of the refused load are exactly the first ones made, and all of them are gone.
        ASSERT_GE(gCalls.created.size(), (size_t)c.programsTried) << c.what;
        // For a damaged 10th binary, ten programs are made and deleted again, then all 28 are made
        // by compiling: 38 created, 10 deleted. A leaked program of the refused load would be
        // missing from the deleted list.
        std::vector<GLuint> tried(gCalls.created.begin(), gCalls.created.begin() + c.programsTried);
        EXPECT_EQ(gCalls.deleted, tried) << c.what;
        EXPECT_EQ(gCalls.created.size(), (size_t)(c.programsTried + SHADER_PROGRAM_COUNT)) << c.what;
        expectRightPrograms(c.what);
        expectCacheOfCurrentPrograms(c.what);
        ASSERT_TRUE(build(cachePath.c_str())) << c.what;
        EXPECT_TRUE(shadersFromCache()) << c.what << ": the rewritten file is not used";
        expectRightPrograms(std::string(c.what) + ", rewritten and loaded");
    }
}

TEST_F(ShaderBuild, ADifferentDriverOrTextMakesTheCacheStale)
{
    SKIP_WITHOUT_BINARIES();
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"driver version", [] { gCalls.fakeVersion = "4.6 (Core Profile) Mesa 99.1"; }},
        {"prelude", [this] { marked.prelude += "// changed\n"; }},
        {"one stage", [this] { marked.stage("flash_frag") += "// changed\n"; }},
    };
    for (const Case& c : cases) {
        // Each round starts from unchanged texts and the real version string. The file left by the
        // round before carries the key of its change, so it does not match, and writeValidCache
        // compiles as it expects to.
        marked = MarkedTexts();
        gCalls.fakeVersion = nullptr;
        texts = marked.view();
        writeValidCache();
        uint64_t before = shaderCacheKey();
        c.change();
        // Appending to a string may move its characters, so the pointers taken before the change
        // must not be used any more.
        texts = marked.view();
        ASSERT_TRUE(build(cachePath.c_str())) << c.what;
        EXPECT_FALSE(shadersFromCache()) << c.what;
        EXPECT_NE(shaderCacheKey(), before) << c.what;
        expectRightPrograms(c.what);
        expectCacheOfCurrentPrograms(c.what);
        ASSERT_TRUE(build(cachePath.c_str())) << c.what;
        EXPECT_TRUE(shadersFromCache()) << c.what;
    }
}

TEST_F(ShaderBuild, TheKeyHashesTheDriverAndEveryTextInOrder)
{
    ASSERT_TRUE(build(nullptr));
    uint64_t key = 0x14650fb0739d0383ull;
    // Works the key out a second time, independently of the build: each byte is xored in, then the
    // key is multiplied, wrapping at 64 bits. Swapping two texts therefore changes the result. The
    // loop takes unsigned char so that bytes above 127 do not flip the upper bits.
    auto hash = [&](const std::string& text) {
        for (unsigned char c : text) key = (key ^ c) * 0x100000001b3ull;
    };
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) hash((const char*)gCalls.real.glGetString(name));
    hash(kVersionLine);
    hash(kDefines);
    hash(kFragmentStage);
    hash(marked.prelude);
    // Hashed per program and not per stage: a text used by several rows, such as fullscreen_vert,
    // goes in once for each of them. The build has to follow the same order.
    for (const Row& r : kRows) {
        if (r.vertex) hash(marked.stage(r.vertex));
        hash(marked.stage(r.main));
        hash(r.extraDefine);
        hash(r.displayName);
    }
    EXPECT_EQ(shaderCacheKey(), key);
}

TEST_F(ShaderBuild, WithoutAWritableCacheTheBuildStillSucceeds)
{
    struct Case {
        const char* what;
        std::function<std::string(const std::string& folder)> prepare;
    } cases[] = {
        {"folder is a file",
         [](const std::string& folder) {
             writeWhole(folder + "/plain", "x");
             return folder + "/plain/shaders.bin";
         }},
        {"folder missing", [](const std::string& folder) { return folder + "/gone/shaders.bin"; }},
    };
    for (const Case& c : cases) {
        std::string path = c.prepare(folder);
        ASSERT_TRUE(build(path.c_str())) << c.what;
        EXPECT_FALSE(shadersFromCache()) << c.what;
        // A cache that cannot be written costs only the time saved at the next start. It must not
        // appear as a build error, so the message stays empty.
        EXPECT_STREQ(shaderBuildMessage(), "") << c.what;
        expectRightPrograms(c.what);
    }
}

TEST_F(ShaderBuild, NoFileWhenTheDriverGivesNoBinaries)
{
    // Needs no skip on drivers without binaries, because the absence of a file is just what is
    // expected there. One empty binary out of all must be enough to prevent the file, since a
    // cache with a gap could not be loaded.
    struct Case { const char* what; bool noLengths; int32_t emptyBinary; } cases[] = {
        {"no binary lengths", true, -1},
        {"7th binary comes back empty", false, 6},
    };
    for (const Case& c : cases) {
        unlink(cachePath.c_str());
        gCalls.noBinaries = c.noLengths;
        // The steps of build() are written out because shortBinary has to be set between the reset
        // and the build; build() itself would clear it again.
        releaseShaders();
        resetCalls();
        gCalls.shortBinary = c.emptyBinary;
        ASSERT_TRUE(buildShadersFrom(&texts, cachePath.c_str())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(cachePath)) << c.what;
        expectRightPrograms(c.what);
    }
}

TEST_F(ShaderBuild, ACompileErrorNamesTheProgramAndStopsTheChecks)
{
    texts = *builtInShaderTexts();
    const char* broken = "void main() { this is not glsl; }\n";
    texts.stages[STAGE_WATER_FRAG] = broken;
    ASSERT_FALSE(build(cachePath.c_str()));

    // Compiles the same text with the same prelude and define as the water row, so the driver's
    // log, line numbers included, is the same. The log is read and the shader deleted through the
    // real table, which keeps the probe out of the counts below.
    GLuint probe = compileStage(GL_FRAGMENT_SHADER, broken, true, "");
    char log[4096] = {};
    gCalls.real.glGetShaderInfoLog(probe, sizeof log, nullptr, log);
    gCalls.real.glDeleteShader(probe);
    ASSERT_NE(log[0], 0);
    std::string expected = std::string("Shader water_vert/water_frag:\n") + log;
    // The buffer keeps one character for the terminating zero, so a longer message is expected to
    // end after SHADER_MESSAGE_CAPACITY - 1 characters.
    EXPECT_EQ(std::string(shaderBuildMessage()), expected.substr(0, SHADER_MESSAGE_CAPACITY - 1));
    // Checked: the stages and links of the first two programs and the two stages of water.
    EXPECT_EQ(gCalls.compileStatusAsked, 6);
    EXPECT_EQ(gCalls.linkStatusAsked, 2);
    EXPECT_EQ(gCalls.infoLogsAsked, 1);
    // Every stage made is deleted again: two per program, one for the compute program.
    EXPECT_EQ(gCalls.shadersDeleted, 2 * SHADER_PROGRAM_COUNT - 1);
    EXPECT_FALSE(std::filesystem::exists(cachePath));
}

TEST_F(ShaderBuild, ALinkErrorNamesTheProgram)
{
    // A fragment stage without main still compiles, as the missing entry point only matters when
    // linking. This way the error arises in the link check and not in the compile check.
    marked.stage("bloom_up_frag") = "layout(location = 0) out vec4 fragColor;\n";  // no main
    texts = marked.view();
    ASSERT_FALSE(build(cachePath.c_str()));
    char log[4096] = {};
    // Relies on the failed program staying in its slot until releaseShaders, so that its log can
    // still be read after the build has given up.
    gCalls.real.glGetProgramInfoLog(gPrograms.bloomUp, sizeof log, nullptr, log);
    ASSERT_NE(log[0], 0);
    EXPECT_EQ(std::string(shaderBuildMessage()), std::string("Link fullscreen_vert/bloom_up_frag:\n") + log);
    // bloom_up is the seventh row: six links are found good, the seventh fails and ends the
    // checks.
    EXPECT_EQ(gCalls.linkStatusAsked, 7);
    EXPECT_FALSE(std::filesystem::exists(cachePath));
}

TEST_F(ShaderBuild, ALongErrorLogIsCutToTheMessageBuffer)
{
    std::string many = "void main()\n{\n";
    for (int i = 0; i < 400; ++i) many += "    undeclaredName" + std::to_string(i) + " = 1.0;\n";
    many += "}\n";
    marked.stage("sky_frag") = many;
    texts = marked.view();
    ASSERT_FALSE(build(nullptr));
    GLuint probe = compileStage(GL_FRAGMENT_SHADER, many.c_str(), true, "");
    std::vector<char> log(65536);
    gCalls.real.glGetShaderInfoLog(probe, (GLsizei)log.size(), nullptr, log.data());
    gCalls.real.glDeleteShader(probe);
    std::string expected = std::string("Shader fullscreen_vert/sky_frag:\n") + log.data();
    // Guards the test itself: if the driver's log were short, the comparison below would pass
    // without any cutting having taken place.
    ASSERT_GT(expected.size(), (size_t)SHADER_MESSAGE_CAPACITY) << "the log should overflow the buffer";
    EXPECT_EQ(std::string(shaderBuildMessage()), expected.substr(0, SHADER_MESSAGE_CAPACITY - 1));
}

TEST_F(ShaderBuild, UniformLocationsAreAskedOncePerProgramAndName)
{
    ASSERT_TRUE(build(nullptr));
    static const char kSky[] = "uMark_sky_frag";
    static const char kMissing[] = "uNotThere";
    // The same characters at a different address. The cache tells names apart by pointer, not by
    // text, so a caller should pass literals or other fixed storage: a buffer refilled with a new
    // name would get the old location back.
    char copy[sizeof kSky];
    memcpy(copy, kSky, sizeof kSky);
    GLuint sky = gPrograms.sky, water = gPrograms.water;
    GLint expected = gCalls.real.glGetUniformLocation(sky, kSky);
    ASSERT_NE(expected, -1);

    // asked is the running total of driver queries after the step, not the number for that step.
    // The last step returns to an early entry to show that later ones have not displaced it.
    struct Step { GLuint program; const char* name; GLint location; int32_t asked; } steps[] = {
        {sky, kSky, expected, 1},        // first time: the driver
        {sky, kSky, expected, 1},        // again: the cache
        {sky, copy, expected, 2},        // the same text elsewhere is another name
        {water, kSky, -1, 3},            // another program
        {water, kSky, -1, 3},            // -1 is kept like any location
        {sky, kMissing, -1, 4},
        {sky, kMissing, -1, 4},
        {sky, copy, expected, 4},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(uniformLocation(s.program, s.name), s.location) << "step " << i;
        EXPECT_EQ(gCalls.uniformsAsked, s.asked) << "step " << i;
    }
}

TEST_F(ShaderBuild, TheUniformCacheNeverFillsUp)
{
    ASSERT_TRUE(build(nullptr));
    // Names 1024 bytes apart all start probing at the same slot: the worst case for the table.
    const int32_t count = UNIFORM_CACHE_LIMIT + 40;
    std::vector<char> names((size_t)count * 1024);
    for (int32_t i = 0; i < count; ++i) strcpy(&names[(size_t)i * 1024], "uMark_sky_frag");
    GLint expected = gCalls.real.glGetUniformLocation(gPrograms.sky, "uMark_sky_frag");
    for (int32_t pass = 0; pass < 2; ++pass) {
        resetCalls();
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(uniformLocation(gPrograms.sky, &names[(size_t)i * 1024]), expected) << "pass " << pass << " name " << i;
        // Past the limit names are asked of the driver every time instead of being stored.
        EXPECT_EQ(gCalls.uniformsAsked, pass == 0 ? count : count - UNIFORM_CACHE_LIMIT) << "pass " << pass;
    }
    // Looking up something new still ends and still answers.
    resetCalls();
    // With the table at its limit, a lookup that finds no entry must still stop probing and fall
    // back to the driver. A search that ended only on a match would hang here.
    EXPECT_EQ(uniformLocation(gPrograms.water, "uMark_water_frag"),
              gCalls.real.glGetUniformLocation(gPrograms.water, "uMark_water_frag"));
}

}  // namespace
