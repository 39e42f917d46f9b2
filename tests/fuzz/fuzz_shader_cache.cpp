// Loading shaders.bin through a stand-in driver: whatever the file holds, the build ends with
// exactly the 25 programs, all linked, either all from the file or all compiled; no program of a
// refused file stays behind, and nothing is read outside the file's bytes. The stand-in accepts a
// program binary of format 0x4D57 whose first byte is not 0xFF, so that the fuzzer reaches both a
// driver that takes a record and one that refuses it.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>
#include "fuzz_check.h"
#include "renderer/gl_functions.h"
#include "renderer/shader_build.h"

namespace {

enum : GLenum { ACCEPTED_FORMAT = 0x4D57 };

struct FakeDriver {
    GLuint next = 1;
    std::set<GLuint> programs;
    std::set<GLuint> linked;
    std::set<GLuint> shaders;
};
FakeDriver* gDriver;

const GLubyte* GLAPIENTRY fakeGetString(GLenum name)
{
    return (const GLubyte*)(name == GL_VENDOR ? "Fuzz" : name == GL_RENDERER ? "stand-in" : "4.6 stand-in");
}
GLuint GLAPIENTRY fakeCreateShader(GLenum)
{
    gDriver->shaders.insert(gDriver->next);
    return gDriver->next++;
}
void GLAPIENTRY fakeDeleteShader(GLuint shader) { FUZZ_CHECK(gDriver->shaders.erase(shader) == 1); }
void GLAPIENTRY fakeShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
void GLAPIENTRY fakeCompileShader(GLuint) {}
void GLAPIENTRY fakeGetShaderiv(GLuint shader, GLenum, GLint* value) { *value = gDriver->shaders.count(shader) ? 1 : 0; }
void GLAPIENTRY fakeInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* log)
{
    if (size > 0) log[0] = 0;
    if (length) *length = 0;
}
GLuint GLAPIENTRY fakeCreateProgram()
{
    gDriver->programs.insert(gDriver->next);
    return gDriver->next++;
}
void GLAPIENTRY fakeAttachShader(GLuint program, GLuint shader)
{
    FUZZ_CHECK(gDriver->programs.count(program) && gDriver->shaders.count(shader));
}
void GLAPIENTRY fakeLinkProgram(GLuint program) { gDriver->linked.insert(program); }
void GLAPIENTRY fakeProgramParameteri(GLuint, GLenum, GLint) {}
void GLAPIENTRY fakeGetProgramiv(GLuint program, GLenum name, GLint* value)
{
    FUZZ_CHECK(gDriver->programs.count(program));
    // No binaries to fetch, so a compiled build writes no file: the input stays as the fuzzer made it.
    *value = name == GL_LINK_STATUS ? (GLint)gDriver->linked.count(program) : 0;
}
void GLAPIENTRY fakeProgramBinary(GLuint program, GLenum format, const void* binary, GLsizei length)
{
    FUZZ_CHECK(gDriver->programs.count(program) && length > 0);
    // Touch every byte, so that the address sanitizer sees a record that reaches past the file.
    std::vector<uint8_t> copy((const uint8_t*)binary, (const uint8_t*)binary + length);
    if (format == ACCEPTED_FORMAT && copy[0] != 0xFF) gDriver->linked.insert(program);
}
void GLAPIENTRY fakeDeleteProgram(GLuint program)
{
    FUZZ_CHECK(gDriver->programs.erase(program) == 1);
    gDriver->linked.erase(program);
}

void installFakeDriver()
{
    gl = GlFunctions{};
    gl.glGetString = fakeGetString;
    gl.glCreateShader = fakeCreateShader;
    gl.glDeleteShader = fakeDeleteShader;
    gl.glShaderSource = fakeShaderSource;
    gl.glCompileShader = fakeCompileShader;
    gl.glGetShaderiv = fakeGetShaderiv;
    gl.glGetShaderInfoLog = fakeInfoLog;
    gl.glGetProgramInfoLog = fakeInfoLog;
    gl.glCreateProgram = fakeCreateProgram;
    gl.glAttachShader = fakeAttachShader;
    gl.glLinkProgram = fakeLinkProgram;
    gl.glProgramParameteri = fakeProgramParameteri;
    gl.glGetProgramiv = fakeGetProgramiv;
    gl.glProgramBinary = fakeProgramBinary;
    gl.glDeleteProgram = fakeDeleteProgram;
}

std::string gCachePath;
uint64_t gKey;
// Short stand-in texts: the loader never looks at them, and hashing the real ones into the key
// would cost most of each run.
ShaderTexts gTexts;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size());
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static FakeDriver driver;
    gDriver = &driver;
    installFakeDriver();
    gTexts.prelude = "prelude";
    for (int32_t i = 0; i < STAGE_COUNT; ++i) gTexts.stages[i] = shaderStageName(i);
    // The key of these texts under this driver, from a build without a cache.
    FUZZ_CHECK(buildShadersFrom(&gTexts, nullptr));
    gKey = shaderCacheKey();
    releaseShaders();
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    gCachePath = std::string(folder) + "/mirewing-fuzz-shaders-" + std::to_string(getpid()) + ".bin";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // With the first byte odd, the rest follows a header that matches this build, so that the
    // records themselves get explored; otherwise the bytes are the whole file.
    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 1)) {
        const uint8_t magic[4] = {'M', 'W', 'S', 'B'};
        file.insert(file.end(), magic, magic + 4);
        for (int i = 0; i < 8; ++i) file.push_back((uint8_t)(gKey >> (8 * i)));
        const uint8_t count[4] = {SHADER_PROGRAM_COUNT, 0, 0, 0};
        file.insert(file.end(), count, count + 4);
        file.insert(file.end(), data + 1, data + size);
    } else {
        file.assign(data, data + size);
    }
    writeFile(gCachePath, file);

    FUZZ_CHECK(buildShadersFrom(&gTexts, gCachePath.c_str()));
    FUZZ_CHECK(gDriver->programs.size() == SHADER_PROGRAM_COUNT);
    FUZZ_CHECK(gDriver->shaders.empty());
    for (int32_t i = 0; i < SHADER_PROGRAM_COUNT; ++i) {
        const GLuint program = *shaderProgramEntry(i)->slot;
        FUZZ_CHECK(gDriver->programs.count(program) && gDriver->linked.count(program));
    }
    releaseShaders();
    FUZZ_CHECK(gDriver->programs.empty());
    unlink(gCachePath.c_str());
    return 0;
}
