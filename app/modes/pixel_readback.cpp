// The pixel-pack buffer, its fence and the copy out of it.
#include "app/modes/pixel_readback.h"
#include "capture/bmp_header.h"
#include "platform/memory.h"

struct Readback {
    GLuint buffer;
    int64_t capacity;  // bytes
    GLsync fence;      // null when no read-back runs
    int32_t width, height;
};
static Readback gReadback;

void startReadback(GLuint framebuffer, int32_t width, int32_t height)
{
    Readback& r = gReadback;
    if (!r.buffer) gl.glGenBuffers(1, &r.buffer);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    const int64_t bytes = bmpImageBytes(width, height);
    if (r.capacity < bytes) {
        gl.glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)bytes, nullptr, GL_STREAM_READ);
        r.capacity = bytes;
    }
    // The default pack alignment of 4 pads the rows as a device-independent bitmap does.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (r.fence) gl.glDeleteSync(r.fence);
    r.fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    r.width = width;
    r.height = height;
}

uint8_t* finishReadback(int32_t* width, int32_t* height)
{
    Readback& r = gReadback;
    if (!r.fence) return nullptr;
    // The flush bit makes sure the fence reaches the GPU even when nothing else flushes (a hidden
    // window presents nothing); with a time-out of 0 the call still never waits.
    GLenum state = gl.glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return nullptr;
    gl.glDeleteSync(r.fence);
    r.fence = nullptr;
    const int64_t bytes = bmpImageBytes(r.width, r.height);
    uint8_t* pixels = (uint8_t*)memAlloc((size_t)bytes);
    if (!pixels) return nullptr;
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    gl.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, (GLsizeiptr)bytes, pixels);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    *width = r.width;
    *height = r.height;
    return pixels;
}

bool readbackRunning() { return gReadback.fence != nullptr; }
