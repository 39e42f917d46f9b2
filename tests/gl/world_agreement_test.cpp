// The world functions on the graphics card against their processor twins: the real shader
// prelude, compiled into a compute program, evaluates them at many points for several seeds
// and origin blocks, with side valleys and lakes in the uploaded tables; the processor
// evaluates the same points. Needs an OpenGL 4.6 context (EGL surfaceless, no display).
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "shader_texts.h"
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

// This is kept apart from the other texts because GLSL wants #version before anything else in a
// shader. Version 4.30 is the first whose core includes compute shaders and storage buffers, and
// the test programs below use both.
static const char* kVersion = "#version 430 core\n";
// These go in ahead of the prelude, so that its text can use them. RUIN_MAX and FALL_MAX equal the
// capacities 24 and 12 that FeatureLookupsAgree passes to gatherRuins and gatherFalls; change them
// together.
static const char* kDefines = "#define CANOPY_N 128\n#define CANOPY_CELL 8.0\n#define RUIN_MAX 24\n#define FALL_MAX 12\n";

// Creates the context on the first call and remembers the outcome, failure included, so later
// tests neither open a second window nor retry. The GL functions are loaded only once the window
// exists, because && stops at the first failure. Every use of gl below has to come after a call
// that returned true.
static bool contextReady()
{
    static int state;  // 0 not tried, 1 ready, 2 failed
    if (state == 0) state = createMainWindow(4, 320, 180, 0) && loadGlFunctions(resolveGlProc) ? 1 : 2;
    return state == 1;
}

// Compiles one stage from the version line, the defines, the prelude and a body; the info log
// goes to *log on failure.
static GLuint compileStage(GLenum type, const char* body, std::string* log)
{
    // The driver joins the four strings in this order into one source. The null length array tells
    // it that each string ends at its terminator.
    const char* texts[4] = {kVersion, kDefines, glsl_prelude, body};
    GLuint shader = gl.glCreateShader(type);
    gl.glShaderSource(shader, 4, texts, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled, so the text is a valid empty string even if the driver writes no log. A
        // longer log is cut at the buffer size.
        char text[8192] = {};
        gl.glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        *log += text;
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Takes over the given shaders whether or not linking succeeds, so callers must not use or delete
// them afterwards. Returns 0 on failure, with the info log appended to *log.
static GLuint linkProgram(const GLuint* stages, int count, std::string* log)
{
    GLuint program = gl.glCreateProgram();
    for (int i = 0; i < count; ++i) gl.glAttachShader(program, stages[i]);
    gl.glLinkProgram(program);
    // An attached shader is only marked for deletion here and goes away with the program, so this
    // may precede the status query.
    for (int i = 0; i < count; ++i) gl.glDeleteShader(stages[i]);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[8192] = {};
        gl.glGetProgramInfoLog(program, sizeof text, nullptr, text);
        *log += text;
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

TEST(WorldPrelude, CompilesAndLinksInEveryStage)
{
    // ASSERT leaves the test at once. Without a context the gl calls below have nothing to run on.
    ASSERT_TRUE(contextReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
    // Each body uses the world functions so that nothing is optimised away before linking.
    const char* vertex =
        "layout(location = 0) in vec2 aPos;\nout float vH;\n"
        "void main() { vH = terrainH(aPos, meshOct(aPos)) + waterDepth(aPos);\n"
        "  gl_Position = uViewProj * vec4(aPos.x, vH, aPos.y, 1.0); }\n";
    const char* fragment =
        "in float vH;\nout vec4 oColor;\n"
        "void main() { float hv; vec4 s = sideStream(gl_FragCoord.xy, hv);\n"
        "  oColor = vec4(vH, lakeLevel(gl_FragCoord.xy), fbmTex(gl_FragCoord.xy) + s.x, hv); }\n";
    const char* compute =
        "layout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer O { float o[]; };\n"
        "void main() { vec2 p = vec2(gl_GlobalInvocationID.xy);\n"
        "  o[0] = terrainH(p, 6.0) + fbmTexLod(p, 1.0) + lakeLevel(p) + waterDepth(p); }\n";
    std::string log;
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertex, &log);
    EXPECT_NE(vs, 0u) << "vertex: " << log;
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragment, &log);
    EXPECT_NE(fs, 0u) << "fragment: " << log;
    if (vs && fs) {
        GLuint stages[2] = {vs, fs};
        GLuint program = linkProgram(stages, 2, &log);
        EXPECT_NE(program, 0u) << "link vertex + fragment: " << log;
        // linkProgram returns 0 after a failure and glDeleteProgram ignores 0, so this needs no
        // check.
        gl.glDeleteProgram(program);
    }
    GLuint cs = compileStage(GL_COMPUTE_SHADER, compute, &log);
    EXPECT_NE(cs, 0u) << "compute: " << log;
    if (cs) {
        GLuint program = linkProgram(&cs, 1, &log);
        EXPECT_NE(program, 0u) << "link compute: " << log;
        gl.glDeleteProgram(program);
    }
}

// Values per point, in this order in the output buffer.
enum {
    // The order is a contract with the literal offsets in kComputeMain: the lake level of point 3
    // is at 3 * 16 + 11 = 59. The entries before OUT_HASH are compared as floats, so OUT_HASH,
    // which is 14, also serves as their count and sizes the arrays for differences and bounds. A
    // new float value belongs before OUT_HASH and needs a name, a bound and a shader line at the
    // same index.
    OUT_TERRAIN, OUT_MAIN0, OUT_RIVERX, OUT_RIVERW, OUT_CANYON, OUT_LAKE, OUT_SIDE,
    OUT_OCT_V, OUT_OCT_DX, OUT_OCT_DZ, OUT_TEX, OUT_LAKELEVEL, OUT_SPAN_LO, OUT_SPAN_HI, OUT_HASH, OUT_STRIDE = 16
};
// Indexed by the values before OUT_HASH. The hash has no name here because it is counted as equal
// or unequal instead of measured.
static const char* const kNames[] = {"terrainH", "mainH0", "riverX", "riverW", "canyon", "lake", "sideCarve",
                                     "octave", "octave d/dx", "octave d/dz", "fbmTexLod", "lakeLevel",
                                     "riverSpan lo", "riverSpan hi"};
// The river span's window behind a point: from its z on, longer with the point's noise level.
static float spanLength(float lvl) { return 1.0f + 23.0f * lvl; }

// One invocation handles one point. The early return matters because the dispatch is rounded up to
// whole groups of 64, and the surplus invocations would otherwise read and write past the points.
// The hash travels as raw bits in a float slot, so that a single float buffer can carry
// everything. The seed step of 977 per level and the span length have to match the processor's
// side of the comparison.
static const char* kComputeMain =
    "layout(local_size_x = 64) in;\n"
    "layout(std430, binding = 0) readonly buffer Points { vec4 points[]; };\n"  // x, z, oct, level
    "layout(std430, binding = 1) writeonly buffer Values { float values[]; };\n"
    "uniform int uPointCount;\n"
    "void main()\n"
    "{\n"
    "    int i = int(gl_GlobalInvocationID.x);\n"
    "    if (i >= uPointCount) return;\n"
    "    vec2 p = points[i].xy;\n"
    "    float oct = points[i].z;\n"
    "    int lvl = int(points[i].w);\n"
    "    int o = i * 16;\n"
    "    values[o + 0] = terrainH(p, oct);\n"
    "    values[o + 1] = mainH0(p, oct);\n"
    "    values[o + 2] = riverX(p.y);\n"
    "    values[o + 3] = riverW(p.y);\n"
    "    values[o + 4] = canyon(p.y);\n"
    "    values[o + 5] = lake(p.y);\n"
    "    values[o + 6] = sideCarve(p);\n"
    "    vec3 n = octave(p, lvl, uSeed + uint(lvl) * 977u);\n"
    "    values[o + 7] = n.x;\n"
    "    values[o + 8] = n.y;\n"
    "    values[o + 9] = n.z;\n"
    "    values[o + 10] = fbmTexLod(p, 0.0);\n"
    "    values[o + 11] = lakeLevel(p);\n"
    "    vec2 span = riverSpan(p.y, p.y + 1.0 + 23.0 * float(lvl));\n"
    "    values[o + 12] = span.x;\n"
    "    values[o + 13] = span.y;\n"
    "    values[o + 14] = uintBitsToFloat(hashCell(ivec2(floor(p)), uSeed));\n"
    "}\n";

// One world setup. The camera's x is not stored, since it follows from riverX(cameraZ) once the
// seed and the origin block are set.
struct WorldCase {
    uint32_t seed;
    int64_t bx, bz;
    float cameraZ;  // local z of the camera, which sits on the river
};

// Small deterministic generator for the sample points.
static uint32_t gRandom = 1u;
static float randomUnit()
{
    // A linear congruential step that wraps modulo 2^32. The low 8 bits, the weakest of such a
    // generator, are dropped. The remaining 24 fit a float exactly, so the largest result is
    // 16777215 / 16777216 and 1 is never reached.
    gRandom = gRandom * 1664525u + 1013904223u;
    return (float)(gRandom >> 8) * (1.0f / 16777216.0f);
}
static float randomIn(float lo, float hi) { return lo + (hi - lo) * randomUnit(); }

// Four tightly packed floats, the same layout as a vec4 in the std430 Points buffer. The vector is
// uploaded as it stands, so a further field or another order would break the shader's reads.
struct Sample {
    float x, z, oct, lvl;
};

static void addSample(std::vector<Sample>* s, float x, float z)
{
    // The octave count and noise level follow from the sample's index and not from the random
    // numbers. As 7 and 13 share no factor, each pairing of the two occurs once in 91 consecutive
    // samples. Fractional counts such as 4.5 exercise values between whole octaves.
    static const float octs[] = {4.0f, 6.0f, 8.0f, 4.5f, 3.0f, 2.5f, 7.25f};
    size_t i = s->size();
    s->push_back(Sample{x, z, octs[i % 7], (float)(i % 13)});
}

// The points of one case: anywhere around the camera, near the river, along and across the
// uploaded side valleys and across the uploaded lakes.
static std::vector<Sample> casePoints(Vec2 camera, const float* sv, int32_t svCount, const float* lakes,
                                      int32_t lakeCount)
{
    // Uses riverX, so the seed and origin block must already be set, and the result depends on the
    // current state of gRandom. Two valleys and three lakes give 700 + 500 + 2 * 300 + 3 * 150 =
    // 2250 points.
    std::vector<Sample> s;
    for (int i = 0; i < 700; ++i) addSample(&s, camera.x + randomIn(-7000, 7000), camera.y + randomIn(-7000, 7000));
    for (int i = 0; i < 500; ++i) {
        float z = camera.y + randomIn(-5000, 5000);
        addSample(&s, riverX(z) + randomIn(-350, 350), z);
    }
    for (int v = 0; v < svCount; ++v) {
        // A valley takes 12 floats, which setUniforms sends as three vec4s. The first ten are
        // unpacked here into a record for svPoint, and its other fields stay zero.
        const float* r = sv + v * 12;
        SideValley rec = {};
        rec.active = true;
        rec.start = vec2(r[0], r[1]);
        rec.d = vec2(r[2], r[3]);
        rec.L = r[4], rec.grad = r[5], rec.wf = r[6], rec.ph = r[7], rec.stp = r[8], rec.L2 = r[9];
        for (int i = 0; i < 300; ++i) {
            // Runs from 80 before the valley's start to 900 beyond both lengths, so the ends are
            // sampled as well as the middle.
            float t = randomIn(-80, rec.L + rec.L2 + 900);
            float c = randomIn(-250, 250);
            Vec2 a = svPoint(rec, t);
            // Steps sideways by c along (-d.y, d.x), the direction d turned by a right angle.
            addSample(&s, a.x - rec.d.y * c, a.y + rec.d.x * c);
        }
    }
    for (int l = 0; l < lakeCount; ++l) {
        const float* r = lakes + l * 4;
        for (int i = 0; i < 150; ++i) {
            // Reaches 20 m beyond the influence disc that shaderLakeIndex tests. For r[2] = 100
            // the disc ends at 240 and the samples at 260, so both sides of the boundary are
            // covered.
            float a = randomIn(0, 6.2831853f), d = randomIn(0, 1.3f * r[2] + 130.0f);
            addSample(&s, r[0] + d * cosf(a), r[1] + d * sinf(a));
        }
    }
    return s;
}

// The table entry the shader takes for p: the first whose influence disc contains it.
static int shaderLakeIndex(Vec2 p, const float* lakes, int32_t count)
{
    // Discs may overlap, and then the table's order decides. The radius has to stay equal to the
    // one the shader uses, or the tests would compare points where the two sides see different
    // lakes.
    for (int i = 0; i < count; ++i)
        if (distance(p, vec2(lakes[i * 4], lakes[i * 4 + 1])) < 1.3f * lakes[i * 4 + 2] + 110.0f) return i;
    return -1;
}

static void setUniforms(GLuint program, const float* sv, int32_t svCount, const float* lakes, const float* phases,
                        int32_t lakeCount, int32_t points)
{
    // glUniform calls act on the program in use, so glUseProgram must come first. The seed, origin
    // and river phases are read from the current world, which therefore must still be the one the
    // points and tables were made for.
    float a[4], b[4];
    riverPhaseTable(a, b);
    gl.glUniform1ui(gl.glGetUniformLocation(program, "uSeed"), gWorld.seed);
    gl.glUniform2i(gl.glGetUniformLocation(program, "uOriginBlk"), (GLint)gWorld.originBx, (GLint)gWorld.originBz);
    gl.glUniform4f(gl.glGetUniformLocation(program, "uRivPhA"), a[0], a[1], a[2], a[3]);
    gl.glUniform4f(gl.glGetUniformLocation(program, "uRivPhB"), b[0], b[1], b[2], b[3]);
    // The count is in vec4s, three per valley. Uniforms keep their values between dispatches, so
    // an empty table leaves old entries in place, and the counts are set even when they are zero.
    if (svCount > 0) gl.glUniform4fv(gl.glGetUniformLocation(program, "uSv"), svCount * 3, sv);
    gl.glUniform1i(gl.glGetUniformLocation(program, "uSvCount"), svCount);
    if (lakeCount > 0) {
        gl.glUniform4fv(gl.glGetUniformLocation(program, "uLakes"), lakeCount, lakes);
        gl.glUniform1fv(gl.glGetUniformLocation(program, "uLakePhs"), lakeCount, phases);
    }
    gl.glUniform1i(gl.glGetUniformLocation(program, "uLakeCount"), lakeCount);
    // Texture unit 0, the one evaluateOnGpu activates before it binds the noise texture.
    gl.glUniform1i(gl.glGetUniformLocation(program, "uNoiseTex"), 0);
    gl.glUniform1i(gl.glGetUniformLocation(program, "uPointCount"), points);
}

static GLuint uploadNoiseTexture()
{
    int32_t size = 0;
    const float* texels = buildNoiseTexture(&size);
    GLuint tex = 0;
    gl.glGenTextures(1, &tex);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, tex);
    // As the renderer keeps it: 16-bit float, repeat, mipmaps, trilinear.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R16F, size, size, 0, GL_RED, GL_FLOAT, texels);
    // The minifying filter below reads mipmaps, and without a full chain the texture would be
    // incomplete and could not be sampled properly.
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return tex;
}

// The compute program, the noise texture and the two storage buffers, made once.
struct GpuWorld {
    // Holds only GL names, so copies refer to the same objects. They are kept until the process
    // ends.
    GLuint program, texture, buffers[2];
};

static bool gpuWorld(GpuWorld* out, std::string* log)
{
    static GpuWorld g;
    static bool made;
    // The flag is set last, so a call that fails leaves it false and the next test tries again and
    // gets its own message in *log.
    if (!made) {
        if (!contextReady()) {
            *log = "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
            return false;
        }
        GLuint cs = compileStage(GL_COMPUTE_SHADER, kComputeMain, log);
        if (!cs) return false;
        g.program = linkProgram(&cs, 1, log);
        if (!g.program) return false;
        g.texture = uploadNoiseTexture();
        gl.glGenBuffers(2, g.buffers);
        made = true;
    }
    *out = g;
    return true;
}

// The uploaded tables of one frame, as the renderer fills them for a camera.
struct Tables {
    // Lakes take four floats each: the centre's x and z, the radius used for the influence disc,
    // and a further value. Their phases are in a separate array because they go to a float
    // uniform.
    float sv[SV_TABLE_MAX * 12];
    int32_t svCount;
    float lakes[LAKE_TABLE_MAX * 4], phases[LAKE_TABLE_MAX];
    int32_t lakeCount;
};

static Tables tablesFor(Vec2 camera)
{
    // Reads the current world, so it is called after resetWorld and setOriginBlock, and again
    // after recentre, because the entries are in local coordinates.
    Tables t = {};
    t.svCount = fillSideValleyTable(camera.y, t.sv);
    t.lakeCount = fillLakeTable(camera, 12000.0f, false, t.lakes, t.phases);
    return t;
}

// Runs the compute program over the points with the current world and the given tables.
static std::vector<float> evaluateOnGpu(const GpuWorld& g, const std::vector<Sample>& pts, const Tables& t)
{
    int32_t n = (int32_t)pts.size();
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, g.buffers[0]);
    // Storage is allocated anew for each call, so the number of points may differ from case to
    // case.
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, n * sizeof(Sample), pts.data(), GL_STATIC_DRAW);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, g.buffers[0]);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, g.buffers[1]);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, n * OUT_STRIDE * sizeof(float), nullptr, GL_DYNAMIC_READ);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, g.buffers[1]);
    gl.glUseProgram(g.program);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, g.texture);
    setUniforms(g.program, t.sv, t.svCount, t.lakes, t.phases, t.lakeCount, n);
    // Rounds up to whole groups: 2250 points need 36 groups, or 2304 invocations, and the last 54
    // return early.
    gl.glDispatchCompute((GLuint)(n + 63) / 64, 1, 1);
    // Shader writes to a storage buffer are not ordered against later reads on their own. Without
    // the barrier the read below could return old contents.
    gl.glMemoryBarrier(GL_ALL_BARRIER_BITS);
    std::vector<float> gpu((size_t)n * OUT_STRIDE);
    // Reads buffers[1], which is still bound to the target because it was bound last. Rebinding
    // the points buffer in between would return the inputs instead.
    gl.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, gpu.size() * sizeof(float), gpu.data());
    return gpu;
}

struct Worst {
    double diff[OUT_HASH];
    Sample at[OUT_HASH];
};

TEST(WorldAgreement, ProcessorAndShaderGiveTheSameWorld)
{
    GpuWorld g;
    std::string log;
    ASSERT_TRUE(gpuWorld(&g, &log)) << log;
    // The seeds include the extremes of all bits clear and all bits set. Block z of -234567, at
    // 8192 m a block, lies near -1.9 billion metres, where neighbouring floats are 128 m apart.
    // Agreement there needs block and local coordinates to be kept separate.
    static const WorldCase cases[] = {
        {0u, 0, 0, 0.0f},           {0xffffffffu, 0, 0, 1500.0f},    {0x9bd628a9u, -3, 250, -2000.0f},
        {12345u, 1, -1, 3000.0f},   {0xffffffffu, -3, 250, 800.0f},  {0u, 123456, -234567, -3500.0f},
        {777u, -40, 9, 2500.0f},
    };
    // Bounds: metres for heights and lengths, plain numbers for weights and noise. The shader's
    // own sine, arctangent and exponential differ from the processor's polynomials in the last
    // bits; everything else is the same arithmetic.
    const double bound[OUT_HASH] = {0.01, 0.01, 0.002, 0.0005, 1e-5, 1e-5, 0.01, 2e-5, 1e-4, 1e-4, 0.002, 0.01, 0.01, 0.01};
    Worst worst = {};
    long compared = 0, skippedLake = 0, inLake = 0, carved = 0, hashMismatch = 0, uploadedLakes = 0, uploadedValleys = 0;
    // Restarted here so that the points don't depend on which tests ran earlier.
    gRandom = 2024u;
    for (const WorldCase& c : cases) {
        // The order matters: riverX needs the seed and origin, the tables need the camera, and the
        // points need the tables.
        resetWorld(c.seed);
        setOriginBlock(c.bx, c.bz);
        Vec2 camera = vec2(riverX(c.cameraZ), c.cameraZ);
        Tables t = tablesFor(camera);
        const float* lakes = t.lakes;
        int32_t lakeCount = t.lakeCount;
        uploadedLakes += t.lakeCount;
        uploadedValleys += t.svCount;
        std::vector<Sample> pts = casePoints(camera, t.sv, t.svCount, t.lakes, t.lakeCount);
        int32_t n = (int32_t)pts.size();
        std::vector<float> gpu = evaluateOnGpu(g, pts, t);

        for (int32_t i = 0; i < n; ++i) {
            const Sample& s = pts[i];
            Vec2 p = vec2(s.x, s.z);
            // Inside this loop g is the point's slice of the results and hides the GpuWorld of the
            // same name.
            const float* g = &gpu[(size_t)i * OUT_STRIDE];
            double cpu[OUT_HASH];
            cpu[OUT_TERRAIN] = terrainH(p, s.oct);
            cpu[OUT_MAIN0] = mainH0(p, s.oct);
            cpu[OUT_RIVERX] = riverX(p.y);
            cpu[OUT_RIVERW] = riverW(p.y);
            cpu[OUT_CANYON] = canyon(p.y);
            cpu[OUT_LAKE] = lake(p.y);
            cpu[OUT_SIDE] = sideCarve(p);
            Vec3 o = octave(p, (int32_t)s.lvl, gWorld.seed + (uint32_t)s.lvl * 977u);
            cpu[OUT_OCT_V] = o.x, cpu[OUT_OCT_DX] = o.y, cpu[OUT_OCT_DZ] = o.z;
            // The shader asks for level 0, which keeps mipmap blending out of the comparison. The
            // processor's lookup takes coordinates scaled by 1/8, so x = 80 is read at 10.
            cpu[OUT_TEX] = sampleNoiseTexture(p.x * 0.125f, p.y * 0.125f);
            cpu[OUT_LAKELEVEL] = lakeLevel(p);
            // The same window as in the shader. Level 12 gives 1 + 23 * 12 = 277 m.
            Vec2 span = riverSpan(p.y, p.y + spanLength(s.lvl));
            cpu[OUT_SPAN_LO] = span.x;
            cpu[OUT_SPAN_HI] = span.y;
            uint32_t gpuHash;
            // Copies the bits back into an integer. Converting the float's value would destroy the
            // hash.
            memcpy(&gpuHash, &g[OUT_HASH], 4);
            if (gpuHash != hashCell((int32_t)floorf(p.x), (int32_t)floorf(p.y), gWorld.seed)) ++hashMismatch;

            // The shader knows only the uploaded lakes: compare lake-dependent values where
            // both sides take the same lake (or none).
            LakeRecord site;
            bool hasSite = lakeSite(p, &site);
            int idx = shaderLakeIndex(p, lakes, lakeCount);
            // The centres are compared exactly, which works because the table and lakeSite give
            // the same floats for the same lake. If the processor finds no lake, the shader must
            // find none either.
            bool sameLake = hasSite ? idx >= 0 && lakes[idx * 4] == site.x && lakes[idx * 4 + 1] == site.z : idx < 0;
            if (!sameLake) ++skippedLake;
            if (hasSite && sameLake) ++inLake;
            if (cpu[OUT_SIDE] < mainH(p, s.oct)) ++carved;
            ++compared;
            for (int k = 0; k < OUT_HASH; ++k) {
                // Just these two values depend on which lake was chosen. OUT_LAKE stays in the
                // comparison because lake() takes only z.
                if (!sameLake && (k == OUT_TERRAIN || k == OUT_LAKELEVEL)) continue;
                double gv = g[k];
                if (k == OUT_LAKELEVEL && gv < -1e4) gv = 0.0;  // the shader's "no lake" against the processor's 0
                // For sideCarve beyond 500 m the difference is scaled down in proportion: 0.02 at
                // a height of 2000 counts as 0.02 * 500 / 2000 = 0.005.
                double diff = fabs(gv - cpu[k]);
                // Far walls of side valleys rise to kilometres; there the float spacing itself grows.
                if (k == OUT_SIDE && fabs(cpu[k]) > 500.0) diff *= 500.0 / fabs(cpu[k]);
                if (!(diff <= worst.diff[k])) {
                    worst.diff[k] = diff;
                    worst.at[k] = s;
                }
            }
        }
    }
    printf("%ld points, %ld with another lake on the two sides (not compared), %ld in compared lake discs, "
           "%ld carved by side valleys; %ld lakes and %ld side valleys uploaded\n",
           compared, skippedLake, inLake, carved, uploadedLakes, uploadedValleys);
    for (int k = 0; k < OUT_HASH; ++k)
        printf("  %-12s largest difference %.3g (bound %.3g) at (%.2f, %.2f) oct %.2f level %d\n", kNames[k],
               worst.diff[k], bound[k], worst.at[k].x, worst.at[k].z, worst.at[k].oct, (int)worst.at[k].lvl);
    // Integer hashing has no rounding to allow for, so a single mismatch fails the test.
    EXPECT_EQ(hashMismatch, 0);
    for (int k = 0; k < OUT_HASH; ++k) EXPECT_LE(worst.diff[k], bound[k]) << kNames[k];
    // The cases must really exercise the tables.
    EXPECT_GT(uploadedLakes, 10);
    EXPECT_GT(uploadedValleys, 6);
    EXPECT_GT(inLake, 500);
    EXPECT_GT(carved, 500);
    // Fewer than 2 percent may be skipped: out of 10000 points, 199 pass and 200 fail.
    EXPECT_LT(skippedLake * 50, compared);
}

// A camera about to cross into the next block: the shader draws the same ground from the new
// origin (with the tables gathered for it) as from the old one, where both know the same lake.
TEST(WorldAgreement, ShaderTerrainStaysPutWhenTheOriginMoves)
{
    GpuWorld g;
    std::string log;
    ASSERT_TRUE(gpuWorld(&g, &log)) << log;
    const uint32_t seeds[] = {0u, 0xffffffffu, 0x9bd628a9u};
    double worst = 0.0;
    long compared = 0;
    gRandom = 99u;
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        setOriginBlock(-3, 250);
        // The camera is 6 m short of 4096, half of the 8192 m block.
        Vec2 camera = vec2(riverX(4090.0f), 4090.0f);
        Tables before = tablesFor(camera);
        std::vector<Sample> pts = casePoints(camera, before.sv, before.svCount, before.lakes, before.lakeCount);
        // Must run before recentre, because setUniforms reads the origin block at the time of the
        // call.
        std::vector<float> a = evaluateOnGpu(g, pts, before);
        std::vector<int> lakeBefore(pts.size());
        for (size_t i = 0; i < pts.size(); ++i)
            lakeBefore[i] = shaderLakeIndex(vec2(pts[i].x, pts[i].z), before.lakes, before.lakeCount);

        // Ten metres on, z is 4100. recentre rewrites x and z and moves the world's origin, and
        // the assertion makes sure that a move really took place.
        float x = camera.x, z = camera.y + 10.0f;
        ASSERT_TRUE(recentre(&x, &z));
        Tables after = tablesFor(vec2(x, z));
        std::vector<Sample> moved = pts;
        // Only z is shifted, as the camera crosses along that axis: a point at 4090 becomes -4102.
        // The x values stay as they are.
        for (Sample& s : moved) s.z = (float)((double)s.z - 8192.0);
        std::vector<float> b = evaluateOnGpu(g, moved, after);
        for (size_t i = 0; i < pts.size(); ++i) {
            int j = shaderLakeIndex(vec2(moved[i].x, moved[i].z), after.lakes, after.lakeCount);
            // Neither the index nor the centre can identify a lake across the move, since the
            // table is gathered again and its positions are relative to the new origin. The third
            // and fourth floats don't depend on the origin and are compared instead. Having no
            // lake on both sides also counts as the same.
            bool sameLake = (lakeBefore[i] < 0 && j < 0) ||
                            (lakeBefore[i] >= 0 && j >= 0 && before.lakes[lakeBefore[i] * 4 + 2] == after.lakes[j * 4 + 2] &&
                             before.lakes[lakeBefore[i] * 4 + 3] == after.lakes[j * 4 + 3]);
            if (!sameLake) continue;
            // Local z up to 11 km rounds to 1 mm before the move; allow for that slope.
            worst = fmax(worst, fabs((double)a[i * OUT_STRIDE + OUT_TERRAIN] - (double)b[i * OUT_STRIDE + OUT_TERRAIN]));
            ++compared;
        }
    }
    printf("%ld points compared across the move, largest terrainH difference %.3g m\n", compared, worst);
    EXPECT_GT(compared, 5000);
    EXPECT_LE(worst, 0.02);
}

// The feature lookups of the prelude against their processor twins, over the tables the
// renderer uploads: the ruin sites of gatherRuins and the falls of gatherFalls.
static const char* kFeatureMain =
    "layout(local_size_x = 64) in;\n"
    "layout(std430, binding = 0) readonly buffer Points { vec4 points[]; };\n"
    "layout(std430, binding = 1) writeonly buffer Values { vec4 values[]; };\n"
    "uniform int uPointCount;\n"
    "void main()\n"
    "{\n"
    "    int i = int(gl_GlobalInvocationID.x);\n"
    "    if (i >= uPointCount) return;\n"
    "    vec2 p = points[i].xy;\n"
    "    vec4 s = fallStream(p);\n"
    "    values[i] = vec4(ruinClear(p), s.x, s.z, s.w);\n"
    "}\n";

// Builds its own program from kFeatureMain and sends the same site and fall arrays to both sides,
// so a difference comes from the lookups and not from the tables. Points are concentrated around
// falls and ruins, because evenly spread ones would rarely hit either.
TEST(WorldAgreement, FeatureLookupsAgree)
{
    ASSERT_TRUE(contextReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
    std::string log;
    GLuint cs = compileStage(GL_COMPUTE_SHADER, kFeatureMain, &log);
    ASSERT_NE(cs, 0u) << log;
    GLuint program = linkProgram(&cs, 1, &log);
    ASSERT_NE(program, 0u) << log;
    static GLuint buffers[2];  // kept for the process, as the table has no call to delete them
    if (!buffers[0]) gl.glGenBuffers(2, buffers);
    static const WorldCase cases[] = {{0x9bd628a9u, 0, 250, 0.0f}, {2u, 0, 1, -2000.0f}, {0xffffffffu, 0, -40, 3000.0f},
                                      {1u, 0, 0, 4000.0f}, {1u, 0, 2, -3000.0f}};
    double worstClear = 0.0, worstStream = 0.0;
    long compared = 0, onFloors = 0, onEdges = 0, onStreams = 0, streamMismatch = 0, borderline = 0;
    int32_t sitesSeen = 0, canyonFallsSeen = 0;
    gRandom = 4242u;
    for (const WorldCase& c : cases) {
        resetWorld(c.seed);
        setOriginBlock(c.bx, c.bz);
        Vec2 camera = vec2(riverX(c.cameraZ), c.cameraZ);
        // gatherRuins fills these along with the sites, but the comparison uses only the sites.
        // Being static keeps the large array off the stack.
        static RuinBox boxes[2048];
        Vec4 sites[24];
        int32_t siteCount = 0;
        gatherRuins(camera, 5000.0f, boxes, 2048, sites, 24, &siteCount);
        sitesSeen += siteCount;
        FallEntry fallTable[FALL_TABLE_MAX];
        int32_t fallCount = gatherFalls(camera, 3000.0f, 12, fallTable);
        Vec4 falls[FALL_TABLE_MAX];
        fillFallUniforms(fallTable, fallCount, falls);
        std::vector<Vec4> pts;
        for (int32_t f = 0; f < fallCount; ++f) {
            // Only falls of kind 0 get points of their own. The entry falls[f] is taken to
            // describe the same fall as fallTable[f].
            if (fallTable[f].kind != 0.0f) continue;
            ++canyonFallsSeen;
            Vec2 lip = vec2(falls[f].x, falls[f].y), d = vec2(falls[f].z, falls[f].w);
            for (int i = 0; i < 300; ++i) {
                // The ranges reach past the stream's limits of -1 and 220 along it and 15 to
                // either side, so points land both inside and outside.
                float t = randomIn(-5, 230), c = randomIn(-20, 20);
                // Positive t runs against d and c runs across it. With d = (0, 1), t = 100 and c =
                // 10, the point is the lip plus (-10, -100).
                Vec2 p = lip - t * d + c * vec2(-d.y, d.x);
                pts.push_back(Vec4{p.x, p.y, 0.0f, 0.0f});
            }
        }
        for (int i = 0; i < 400; ++i)
            pts.push_back(Vec4{camera.x + randomIn(-5000, 5000), camera.y + randomIn(-5000, 5000), 0.0f, 0.0f});
        for (int32_t s = 0; s < siteCount; ++s)
            for (int i = 0; i < 200; ++i) {
                // Reaches 1.4 times the site's third value from its centre, so that the samples
                // include the partial values around a floor as well as the floor itself.
                float a = randomIn(0, 6.2831853f), d = randomIn(0, 1.4f * sites[s].z);
                pts.push_back(Vec4{sites[s].x + d * cosf(a), sites[s].y + d * sinf(a), 0.0f, 0.0f});
            }
        int32_t n = (int32_t)pts.size();
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, n * sizeof(Vec4), pts.data(), GL_STATIC_DRAW);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, n * sizeof(Vec4), nullptr, GL_DYNAMIC_READ);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
        gl.glUseProgram(program);
        if (siteCount > 0) gl.glUniform4fv(gl.glGetUniformLocation(program, "uRuins"), siteCount, &sites[0].x);
        gl.glUniform1i(gl.glGetUniformLocation(program, "uRuinCount"), siteCount);
        gl.glUniform4fv(gl.glGetUniformLocation(program, "uFalls"), FALL_TABLE_MAX, &falls[0].x);
        gl.glUniform1i(gl.glGetUniformLocation(program, "uFallCount"), fallCount);
        gl.glUniform1i(gl.glGetUniformLocation(program, "uPointCount"), n);
        gl.glDispatchCompute((GLuint)(n + 63) / 64, 1, 1);
        gl.glMemoryBarrier(GL_ALL_BARRIER_BITS);
        std::vector<Vec4> gpu((size_t)n);
        gl.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, n * sizeof(Vec4), gpu.data());
        for (int32_t i = 0; i < n; ++i) {
            float cpu = ruinClear(vec2(pts[i].x, pts[i].y), sites, siteCount);
            // Adds the truth value as 0 or 1. A result of exactly 1 counts as floor and one
            // strictly between 0 and 1 as edge, and the totals show at the end that both were
            // reached.
            onFloors += cpu == 1.0f;
            onEdges += cpu > 0.0f && cpu < 1.0f;
            worstClear = fmax(worstClear, fabs((double)gpu[i].x - cpu));
            ++compared;
            Vec4 stream = fallStream(vec2(pts[i].x, pts[i].y), falls, fallCount);
            // Points within a centimetre of a stream's cut-off lines may fall either side.
            bool nearCut = false;
            for (int32_t f = 0; f < fallCount; ++f) {
                Vec2 q = vec2(pts[i].x - falls[f].x, pts[i].y - falls[f].y);
                // Undoes the construction of the stream points, given a direction of unit length.
                // The offset (-10, -100) with d = (0, 1) gives back t = 100 and c = 10.
                float t = -(q.x * falls[f].z + q.y * falls[f].w), c = falls[f].z * q.y - falls[f].w * q.x;
                nearCut |= fabsf(t + 1.0f) < 0.01f || fabsf(t - 220.0f) < 0.01f || fabsf(fabsf(c) - 15.0f) < 0.01f;
            }
            if (nearCut) {
                ++borderline;
                continue;
            }
            // A distance-like first value of 1e5 or more is treated as no stream nearby.
            onStreams += stream.x < 1e5f;
            // The shader packs s.x, s.z and s.w behind ruinClear, so gpu[i].y pairs with stream.x.
            // The other two must match exactly, and the first value is measured only when they do.
            // Its difference is absolute up to a size of 1 and relative above: 0.01 at 200 counts
            // as 0.00005, within the bound of 0.0001.
            if (gpu[i].z != stream.z || gpu[i].w != stream.w) ++streamMismatch;
            else worstStream = fmax(worstStream, fabs((double)gpu[i].y - stream.x) / fmax(1.0, fabs(stream.x)));
        }
    }
    gl.glDeleteProgram(program);
    printf("%ld points, %d ruin sites: ruinClear largest difference %.3g (%ld on floors, %ld on edges)\n", compared,
           sitesSeen, worstClear, onFloors, onEdges);
    printf("%d canyon falls: fallStream largest relative difference %.3g, %ld near streams, %ld other streams, "
           "%ld at a cut-off (not compared)\n",
           canyonFallsSeen, worstStream, onStreams, streamMismatch, borderline);
    // The minimum counts keep the test from passing on worlds where few falls, streams or ruins
    // were met and the lookups had little to disagree about.
    EXPECT_GT(canyonFallsSeen, 5);
    EXPECT_GT(onStreams, 1000);
    EXPECT_EQ(streamMismatch, 0);
    EXPECT_LE(worstStream, 1e-4);
    EXPECT_GT(sitesSeen, 8);
    EXPECT_GT(onFloors, 500);
    EXPECT_GT(onEdges, 200);
    EXPECT_LE(worstClear, 1e-5);
}
