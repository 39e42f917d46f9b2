// The OpenGL function table: every OpenGL call of the program goes through these pointers.
// Filled once, right after the 4.6 core context is current and before any shader is built.
// No OS or loader header is needed: the types and constants the program uses are declared here.
#pragma once
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
// Must match the driver's calling convention. On 32-bit Windows a mismatch would corrupt the
// stack; 64-bit Windows has a single convention and ignores the keyword.
#define GLAPIENTRY __stdcall
#else
#define GLAPIENTRY
#endif

// These aliases must keep the sizes of the OpenGL ABI, because the driver's functions are called
// through pointers built from them and no system header checks them.
typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLboolean;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef double GLdouble;
typedef char GLchar;
// Pointer-sized, so buffer sizes and offsets can pass 2 GB in a 64-bit build, unlike the 32-bit
// GLsizei.
typedef ptrdiff_t GLsizeiptr;
typedef ptrdiff_t GLintptr;
typedef int64_t GLint64;
typedef uint64_t GLuint64;
// A pointer to a type that is never defined: a fence can be stored, compared with null and handed
// back, but not looked into. Unlike the GLuint object names it is not a number.
typedef struct __GLsync* GLsync;

// Slots in load order: name, return type, parameter list.
#define GL_FUNCTION_LIST(X)                                                                                   \
    X(glEnable, void, (GLenum cap))                                                                            \
    X(glDisable, void, (GLenum cap))                                                                           \
    X(glBlendFunc, void, (GLenum sfactor, GLenum dfactor))                                                     \
    X(glBlendFuncSeparate, void, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha))             \
    X(glDepthFunc, void, (GLenum func))                                                                        \
    X(glDepthMask, void, (GLboolean flag))                                                                     \
    X(glCullFace, void, (GLenum mode))                                                                         \
    X(glFrontFace, void, (GLenum mode))                                                                        \
    X(glViewport, void, (GLint x, GLint y, GLsizei width, GLsizei height))                                     \
    X(glScissor, void, (GLint x, GLint y, GLsizei width, GLsizei height))                                      \
    X(glClearColor, void, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                        \
    X(glClearDepth, void, (GLdouble depth))                                                                    \
    X(glClear, void, (GLbitfield mask))                                                                        \
    X(glGetString, const GLubyte*, (GLenum name))                                                              \
    X(glFinish, void, (void))                                                                                  \
    X(glReadPixels, void, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels))  \
    X(glClipControl, void, (GLenum origin, GLenum depth))                                                      \
    X(glGenTextures, void, (GLsizei n, GLuint* textures))                                                      \
    X(glDeleteTextures, void, (GLsizei n, const GLuint* textures))                                             \
    X(glBindTexture, void, (GLenum target, GLuint texture))                                                    \
    X(glActiveTexture, void, (GLenum texture))                                                                 \
    X(glTexImage2D, void,                                                                                      \
      (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format,    \
       GLenum type, const void* pixels))                                                                       \
    X(glTexStorage2D, void, (GLenum target, GLsizei levels, GLenum internalformat, GLsizei w, GLsizei h))      \
    X(glTexParameteri, void, (GLenum target, GLenum pname, GLint param))                                       \
    X(glGenerateMipmap, void, (GLenum target))                                                                 \
    X(glGenBuffers, void, (GLsizei n, GLuint* buffers))                                                        \
    X(glBindBuffer, void, (GLenum target, GLuint buffer))                                                      \
    X(glBufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                    \
    X(glBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))             \
    X(glGenVertexArrays, void, (GLsizei n, GLuint* arrays))                                                    \
    X(glBindVertexArray, void, (GLuint array))                                                                 \
    X(glEnableVertexAttribArray, void, (GLuint index))                                                         \
    X(glVertexAttribPointer, void,                                                                             \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer))      \
    X(glVertexAttribDivisor, void, (GLuint index, GLuint divisor))                                             \
    X(glDrawArrays, void, (GLenum mode, GLint first, GLsizei count))                                           \
    X(glDrawArraysInstanced, void, (GLenum mode, GLint first, GLsizei count, GLsizei instances))               \
    X(glDrawElementsInstanced, void,                                                                           \
      (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances))                       \
    X(glCreateShader, GLuint, (GLenum type))                                                                   \
    X(glDeleteShader, void, (GLuint shader))                                                                   \
    X(glShaderSource, void, (GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)) \
    X(glCompileShader, void, (GLuint shader))                                                                  \
    X(glGetShaderiv, void, (GLuint shader, GLenum pname, GLint* params))                                       \
    X(glGetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog))            \
    X(glCreateProgram, GLuint, (void))                                                                         \
    X(glAttachShader, void, (GLuint program, GLuint shader))                                                   \
    X(glLinkProgram, void, (GLuint program))                                                                   \
    X(glGetProgramiv, void, (GLuint program, GLenum pname, GLint* params))                                     \
    X(glGetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog))          \
    X(glProgramParameteri, void, (GLuint program, GLenum pname, GLint value))                                  \
    X(glGetProgramBinary, void,                                                                                \
      (GLuint program, GLsizei bufSize, GLsizei* length, GLenum* binaryFormat, void* binary))                  \
    X(glProgramBinary, void, (GLuint program, GLenum binaryFormat, const void* binary, GLsizei length))        \
    X(glDeleteProgram, void, (GLuint program))                                                                 \
    X(glUseProgram, void, (GLuint program))                                                                    \
    X(glGetUniformLocation, GLint, (GLuint program, const GLchar* name))                                       \
    X(glUniform1i, void, (GLint location, GLint v0))                                                           \
    X(glUniform2i, void, (GLint location, GLint v0, GLint v1))                                                 \
    X(glUniform1ui, void, (GLint location, GLuint v0))                                                         \
    X(glUniform1f, void, (GLint location, GLfloat v0))                                                         \
    X(glUniform2f, void, (GLint location, GLfloat v0, GLfloat v1))                                             \
    X(glUniform3f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))                                 \
    X(glUniform4f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))                     \
    X(glUniform1fv, void, (GLint location, GLsizei count, const GLfloat* value))                               \
    X(glUniform4fv, void, (GLint location, GLsizei count, const GLfloat* value))                               \
    X(glUniform4i, void, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3))                             \
    X(glUniformMatrix4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))    \
    X(glGenFramebuffers, void, (GLsizei n, GLuint* framebuffers))                                              \
    X(glDeleteFramebuffers, void, (GLsizei n, const GLuint* framebuffers))                                     \
    X(glBindFramebuffer, void, (GLenum target, GLuint framebuffer))                                            \
    X(glFramebufferTexture2D, void,                                                                            \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))                       \
    X(glGenRenderbuffers, void, (GLsizei n, GLuint* renderbuffers))                                            \
    X(glDeleteRenderbuffers, void, (GLsizei n, const GLuint* renderbuffers))                                   \
    X(glBindRenderbuffer, void, (GLenum target, GLuint renderbuffer))                                          \
    X(glRenderbufferStorageMultisample, void,                                                                  \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei w, GLsizei h))                           \
    X(glFramebufferRenderbuffer, void,                                                                         \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer))                      \
    X(glBlitFramebuffer, void,                                                                                 \
      (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, \
       GLbitfield mask, GLenum filter))                                                                        \
    X(glGenQueries, void, (GLsizei n, GLuint* ids))                                                            \
    X(glGetQueryObjectiv, void, (GLuint id, GLenum pname, GLint* params))                                      \
    X(glGetQueryObjectui64v, void, (GLuint id, GLenum pname, GLuint64* params))                                \
    X(glBindBufferBase, void, (GLenum target, GLuint index, GLuint buffer))                                    \
    X(glDispatchCompute, void, (GLuint x, GLuint y, GLuint z))                                                 \
    X(glMemoryBarrier, void, (GLbitfield barriers))                                                            \
    X(glDrawElementsIndirect, void, (GLenum mode, GLenum type, const void* indirect))                          \
    X(glQueryCounter, void, (GLuint id, GLenum target))                                                        \
    X(glGetBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, void* data))                \
    X(glClearBufferData, void, (GLenum target, GLenum internalformat, GLenum format, GLenum type, const void* data)) \
    X(glFenceSync, GLsync, (GLenum condition, GLbitfield flags))                                               \
    X(glClientWaitSync, GLenum, (GLsync sync, GLbitfield flags, GLuint64 timeout))                             \
    X(glDeleteSync, void, (GLsync sync))

// The list is expanded into one typed pointer per entry, in list order. loadGlFunctions fills the
// struct as a plain array of pointers, so it must hold nothing else, and the names made from the
// same list stay in step with the slots. Calling through a slot before loading succeeds means
// calling a null pointer.
struct GlFunctions {
#define GL_SLOT(name, ret, params) ret(GLAPIENTRY* name) params;
    GL_FUNCTION_LIST(GL_SLOT)
#undef GL_SLOT
};

// The process-wide table; call through it as gl.glClear(...).
extern GlFunctions gl;

// Must equal the number of entries in GL_FUNCTION_LIST. Adding or removing an entry without
// changing it stops the build at the static_assert in gl_functions.cpp.
enum { GL_FUNCTION_COUNT = 88 };

// Returns the address of the named entry point, or null, which ends loading with false. On
// Windows, wglGetProcAddress doesn't return the OpenGL 1.1 functions such as glEnable, so a
// resolver there must also look in the system's OpenGL library.
typedef void* (*GlResolver)(const char* name);
// Resolves all entry points in slot order; stops at the first that is missing.
bool loadGlFunctions(GlResolver resolve);
// Name of the first entry point that could not be resolved, or null.
const char* missingGlFunction();
// Entry point names in slot order (for tests and diagnostics).
const char* glFunctionName(int32_t slot);

// Constants the program uses.
enum : GLenum {
    // Several constants share a value: 0 is also GL_ZERO and GL_POINTS, 1 also GL_ONE and
    // GL_LINES. The parameter decides the meaning, and the compiler won't notice a constant from
    // the wrong group.
    GL_FALSE_ = 0,
    GL_TRUE_ = 1,
    // Mask bits for glClear and glBlitFramebuffer, to be joined with |. Unlike most constants here
    // they are not single choices.
    GL_DEPTH_BUFFER_BIT = 0x00000100,
    GL_COLOR_BUFFER_BIT = 0x00004000,
    GL_TRIANGLES = 0x0004,
    // A strip of n vertices makes n - 2 triangles, so 4 make a rectangle; GL_TRIANGLES needs 6 for
    // the same shape.
    GL_TRIANGLE_STRIP = 0x0005,
    GL_POINTS = 0x0000,
    GL_LINES = 0x0001,
    GL_NEVER = 0x0200,
    // The comparison is new depth against stored depth. GL_LESS keeps the first of two equal
    // depths, GL_LEQUAL lets the later one replace it.
    GL_LESS = 0x0201,
    GL_EQUAL = 0x0202,
    GL_LEQUAL = 0x0203,
    GL_GREATER = 0x0204,
    GL_GEQUAL = 0x0206,
    GL_ALWAYS = 0x0207,
    // Blend factors: the result is source times its factor plus destination times its factor. With
    // GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, an alpha of 0.25 takes a quarter of the new colour
    // and three quarters of the old.
    GL_ZERO = 0,
    GL_ONE = 1,
    GL_SRC_ALPHA = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    // As the source factor, with GL_ZERO for the destination, this multiplies the two colours: a
    // source of 0.5 halves what is there.
    GL_DST_COLOR = 0x0306,
    GL_FRONT = 0x0404,
    GL_BACK = 0x0405,
    // Winding as seen on screen. Counter-clockwise is front until glFrontFace says otherwise.
    GL_CW = 0x0900,
    GL_CCW = 0x0901,
    GL_CULL_FACE = 0x0B44,
    // With this disabled, depths are neither tested nor written, whatever glDepthMask says. A pass
    // that only wants to write depth enables it with GL_ALWAYS.
    GL_DEPTH_TEST = 0x0B71,
    GL_BLEND = 0x0BE2,
    GL_SCISSOR_TEST = 0x0C11,
    GL_TEXTURE_2D = 0x0DE1,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_UNSIGNED_SHORT = 0x1403,
    GL_INT = 0x1404,
    GL_UNSIGNED_INT = 0x1405,
    GL_FLOAT = 0x1406,
    GL_HALF_FLOAT = 0x140B,
    // Layouts of pixels in the program's memory, used with a component type such as
    // GL_UNSIGNED_BYTE. The sized formats further down, such as GL_RGBA8, say how the card stores
    // them.
    GL_RED = 0x1903,
    GL_RGB = 0x1907,
    GL_RGBA = 0x1908,
    // Blue comes first in memory, so reading such bytes as GL_RGB would swap red and blue.
    GL_BGR = 0x80E0,
    GL_BGRA = 0x80E1,
    GL_VENDOR = 0x1F00,
    GL_RENDERER = 0x1F01,
    GL_VERSION = 0x1F02,
    GL_NEAREST = 0x2600,
    GL_LINEAR = 0x2601,
    // Valid only as the minifying filter. A glTexImage2D texture that lacks some of its mipmap
    // levels is incomplete under it and doesn't sample properly; glGenerateMipmap fills them.
    GL_LINEAR_MIPMAP_LINEAR = 0x2703,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    // At coordinate 1.25, GL_REPEAT reads at 0.25, while GL_CLAMP_TO_EDGE reads the border texel.
    GL_REPEAT = 0x2901,
    GL_CLAMP_TO_EDGE = 0x812F,
    // One byte per channel, standing for 0 to 1; values outside are clamped when written.
    GL_RGBA8 = 0x8058,
    GL_RGB8 = 0x8051,
    GL_R8 = 0x8229,
    // Half floats hold up to 65504 with 11 significant bits, so steps grow with size: between 8192
    // and 16384 they are 8 apart. The corridor's clear distance of 10000 is a multiple of 8 and is
    // stored exactly.
    GL_R16F = 0x822D,
    GL_R32F = 0x822E,
    GL_RG16F = 0x822F,
    GL_RG32F = 0x8230,
    GL_RGBA16F = 0x881A,
    GL_RGBA32F = 0x8814,
    // Three floats in 32 bits, with no sign and no alpha: negative colours become 0.
    GL_R11F_G11F_B10F = 0x8C3A,
    GL_DEPTH_COMPONENT32F = 0x8CAC,
    // Unit n is GL_TEXTURE0 + n for glActiveTexture, but a sampler uniform takes the plain n: unit
    // 5 is 0x84C5 here and 5 there.
    GL_TEXTURE0 = 0x84C0,
    GL_ARRAY_BUFFER = 0x8892,
    // This binding belongs to the bound vertex array, so binding or unbinding an index buffer
    // changes that array. GL_ARRAY_BUFFER doesn't; glVertexAttribPointer records the buffer bound
    // at the time of its call.
    GL_ELEMENT_ARRAY_BUFFER = 0x8893,
    // While a buffer is bound here, the pointer given to glReadPixels is a byte offset into it.
    GL_PIXEL_PACK_BUFFER = 0x88EB,
    GL_UNIFORM_BUFFER = 0x8A11,
    // Shaders see the numbered bindings set by glBindBufferBase, which also changes the general
    // binding that glBufferData and its relatives use.
    GL_SHADER_STORAGE_BUFFER = 0x90D2,
    // glDrawElementsIndirect reads its commands from the buffer bound here and takes its pointer
    // as a byte offset; the core profile doesn't accept commands from program memory.
    GL_DRAW_INDIRECT_BUFFER = 0x8F3F,
    // The usage values are hints for where the driver places the storage; they don't forbid any
    // use.
    GL_STATIC_DRAW = 0x88E4,
    GL_DYNAMIC_DRAW = 0x88E8,
    GL_STREAM_DRAW = 0x88E0,
    GL_STREAM_READ = 0x88E1,
    GL_DYNAMIC_READ = 0x88E9,
    GL_FRAGMENT_SHADER = 0x8B30,
    GL_VERTEX_SHADER = 0x8B31,
    // A compute shader can't be linked with vertex or fragment shaders, so it needs a program of
    // its own.
    GL_COMPUTE_SHADER = 0x91B9,
    GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82,
    // Counts the closing null character, and is 0 when there is no log.
    GL_INFO_LOG_LENGTH = 0x8B84,
    // Takes effect at the next link, so set it before glLinkProgram. A stored binary may be
    // refused after a driver change; GL_LINK_STATUS tells whether glProgramBinary took it.
    GL_PROGRAM_BINARY_RETRIEVABLE_HINT = 0x8257,
    GL_PROGRAM_BINARY_LENGTH = 0x8741,
    // Binds for drawing and reading at once; the next two bind one side each, as a blit between
    // two framebuffers needs.
    GL_FRAMEBUFFER = 0x8D40,
    GL_READ_FRAMEBUFFER = 0x8CA8,
    GL_DRAW_FRAMEBUFFER = 0x8CA9,
    GL_RENDERBUFFER = 0x8D41,
    GL_COLOR_ATTACHMENT0 = 0x8CE0,
    GL_DEPTH_ATTACHMENT = 0x8D00,
    GL_LOWER_LEFT = 0x8CA1,
    GL_UPPER_LEFT = 0x8CA2,
    GL_NEGATIVE_ONE_TO_ONE = 0x935E,
    // Clip-space depth from 0 to 1 instead of the default -1 to 1. Projection matrices must be
    // built for the range chosen, or near geometry is clipped wrongly.
    GL_ZERO_TO_ONE = 0x935F,
    // For glQueryCounter, in nanoseconds: a difference of 1,500,000 is 1.5 ms. Read it as 64 bits,
    // since 32 bits wrap after about 4.3 seconds.
    GL_TIMESTAMP = 0x8E28,
    // Reading this waits for the card; ask GL_QUERY_RESULT_AVAILABLE first to avoid a stall.
    GL_QUERY_RESULT = 0x8866,
    GL_QUERY_RESULT_AVAILABLE = 0x8867,
    // A barrier bit names how the data will be read afterwards, not how it was written: vertices
    // made by a compute shader need GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT before they are drawn.
    GL_SHADER_STORAGE_BARRIER_BIT = 0x00002000,
    GL_TEXTURE_FETCH_BARRIER_BIT = 0x00000008,
    GL_COMMAND_BARRIER_BIT = 0x00000040,
    GL_BUFFER_UPDATE_BARRIER_BIT = 0x00000200,
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT = 0x00000001,
    // Fits because the enum is based on the unsigned GLenum; as a signed int it would be -1.
    GL_ALL_BARRIER_BITS = 0xFFFFFFFF,
    GL_SYNC_GPU_COMMANDS_COMPLETE = 0x9117,
    GL_SYNC_FLUSH_COMMANDS_BIT = 0x00000001,
    // The four answers of glClientWaitSync. Only GL_ALREADY_SIGNALED and GL_CONDITION_SATISFIED
    // mean the work is done; GL_WAIT_FAILED reports an error.
    GL_ALREADY_SIGNALED = 0x911A,
    GL_TIMEOUT_EXPIRED = 0x911B,
    GL_CONDITION_SATISFIED = 0x911C,
    GL_WAIT_FAILED = 0x911D,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    // Has an effect only when the colour attachment has an sRGB format; other targets store the
    // shader's values without encoding.
    GL_FRAMEBUFFER_SRGB = 0x8DB9,
    // Lets the vertex shader set each point's size through gl_PointSize; when disabled, that value
    // is ignored.
    GL_PROGRAM_POINT_SIZE = 0x8642,
};
