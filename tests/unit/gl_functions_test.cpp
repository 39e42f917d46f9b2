// Loading the OpenGL function table through a fake resolver: no driver needed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "renderer/gl_functions.h"

// The entry points in the order the table is loaded (and laid out).
static const char* const kLoadOrder[] = {
    "glEnable", "glDisable", "glBlendFunc", "glBlendFuncSeparate", "glDepthFunc", "glDepthMask", "glCullFace",
    "glFrontFace", "glViewport", "glScissor", "glClearColor", "glClearDepth", "glClear", "glGetString", "glFinish",
    "glReadPixels", "glClipControl", "glGenTextures", "glDeleteTextures", "glBindTexture", "glActiveTexture",
    "glTexImage2D", "glTexStorage2D", "glTexParameteri", "glGenerateMipmap", "glGenBuffers", "glBindBuffer",
    "glBufferData", "glBufferSubData", "glGenVertexArrays", "glBindVertexArray", "glEnableVertexAttribArray",
    "glVertexAttribPointer", "glVertexAttribDivisor", "glDrawArrays", "glDrawArraysInstanced",
    "glDrawElementsInstanced", "glCreateShader", "glDeleteShader", "glShaderSource", "glCompileShader",
    "glGetShaderiv", "glGetShaderInfoLog", "glCreateProgram", "glAttachShader", "glLinkProgram", "glGetProgramiv",
    "glGetProgramInfoLog", "glProgramParameteri", "glGetProgramBinary", "glProgramBinary", "glDeleteProgram",
    "glUseProgram", "glGetUniformLocation", "glUniform1i", "glUniform2i", "glUniform1ui", "glUniform1f",
    "glUniform2f", "glUniform3f", "glUniform4f", "glUniform1fv", "glUniform4fv", "glUniform4i",
    "glUniformMatrix4fv", "glGenFramebuffers", "glDeleteFramebuffers", "glBindFramebuffer",
    "glFramebufferTexture2D", "glGenRenderbuffers", "glDeleteRenderbuffers", "glBindRenderbuffer",
    "glRenderbufferStorageMultisample", "glFramebufferRenderbuffer", "glBlitFramebuffer", "glGenQueries",
    "glGetQueryObjectiv", "glGetQueryObjectui64v", "glBindBufferBase", "glDispatchCompute", "glMemoryBarrier",
    "glDrawElementsIndirect", "glQueryCounter", "glGetBufferSubData", "glClearBufferData", "glFenceSync",
    "glClientWaitSync", "glDeleteSync",
};
static_assert(sizeof kLoadOrder / sizeof kLoadOrder[0] == GL_FUNCTION_COUNT, "one name per slot");

// The fake driver: hands out a distinct address per name (its position in the request list plus
// one, times 16) and knows every name except `missing`.
static std::vector<std::string> gAsked;
static std::string gMissing;
static char gAddresses[16 * (GL_FUNCTION_COUNT + 1)];

static void* fakeResolve(const char* name)
{
    gAsked.push_back(name);
    if (gMissing == name) return nullptr;
    return &gAddresses[16 * gAsked.size()];
}

static void* slotValue(int32_t slot) { return ((void* const*)&gl)[slot]; }

static bool load(const char* missing)
{
    gl = GlFunctions{};
    gAsked.clear();
    gMissing = missing;
    return loadGlFunctions(fakeResolve);
}

TEST(GlFunctionTable, ResolvesEveryEntryInOrderIntoItsNamedSlot)
{
    // Every slot holds the (non-null) address its own name resolved to.
    ASSERT_TRUE(load(""));
    ASSERT_EQ(gAsked.size(), (size_t)GL_FUNCTION_COUNT);
    for (int32_t i = 0; i < GL_FUNCTION_COUNT; ++i) {
        EXPECT_EQ(gAsked[i], kLoadOrder[i]) << "request " << i;
        EXPECT_EQ(slotValue(i), (void*)&gAddresses[16 * (i + 1)]) << kLoadOrder[i];
        EXPECT_STREQ(glFunctionName(i), kLoadOrder[i]);
    }
    // The named members are the slots the names were resolved into.
    EXPECT_EQ((void*)gl.glEnable, (void*)&gAddresses[16 * 1]);
    EXPECT_EQ((void*)gl.glClipControl, (void*)&gAddresses[16 * 17]);
    EXPECT_EQ((void*)gl.glGetUniformLocation, (void*)&gAddresses[16 * 54]);
    EXPECT_EQ((void*)gl.glDeleteSync, (void*)&gAddresses[16 * 88]);
    EXPECT_EQ(glFunctionName(-1), nullptr);
    EXPECT_EQ(glFunctionName(GL_FUNCTION_COUNT), nullptr);
}

TEST(GlFunctionTable, StopsAtTheFirstMissingEntry)
{
    struct Case { const char* missing; int32_t position; } cases[] = {
        {"glEnable", 0}, {"glClipControl", 16}, {"glProgramBinary", 50}, {"glDeleteSync", 87},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.missing)) << c.missing;
        EXPECT_STREQ(missingGlFunction(), c.missing);
        // Nothing after the missing entry is even asked for, and its slots stay empty.
        EXPECT_EQ(gAsked.size(), (size_t)c.position + 1) << c.missing;
        for (int32_t i = 0; i < GL_FUNCTION_COUNT; ++i)
            EXPECT_EQ(slotValue(i) != nullptr, i < c.position) << c.missing << " slot " << kLoadOrder[i];
    }
}
