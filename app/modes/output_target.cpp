// Output size check, output target and synchronous read-back of the unattended runs.
#include "app/modes/output_target.h"
#include "renderer/quality_control.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"

// Checks an output size, sets up the render targets for it and copies finished frames into memory.
// A run such as the recording calls setupOutputTarget once, renders into the framebuffer it
// returns, then passes that with the same size to readPixelsNow for each frame. The limits apply
// to each side and to the product, so 16384 x 4096 just passes and 16384 x 4097 does not.
bool outputSizeAllowed(int32_t width, int32_t height, TextBuf* message)
{
    if (width >= 1 && height >= 1 && width <= OUTPUT_SIDE_MAX && height <= OUTPUT_SIDE_MAX &&
        (int64_t)width * (int64_t)height <= OUTPUT_PIXELS_MAX)
        return true;
    appendText(message, "Aufl\xC3\xB6sung ");
    appendInt(message, width, 0);
    appendChar(message, 'x');
    appendInt(message, height, 0);
    appendText(message, " nicht m\xC3\xB6glich: Breite und H\xC3\xB6he 1 bis ");
    appendInt(message, OUTPUT_SIDE_MAX, 0);
    appendText(message, ", zusammen h\xC3\xB6" "chstens ");
    appendInt(message, OUTPUT_PIXELS_MAX, 0);
    appendText(message, " Pixel.\n");
    return false;
}

GLuint setupOutputTarget(const LaunchOptions& options, int32_t* width, int32_t* height)
{
    *width = options.outputWidth;
    *height = options.outputHeight;
    setupTargets(*width, *height, presetForLevel(gQuality.level), options.scale, true);
    return makeOutputTarget(*width, *height);
}

void readPixelsNow(GLuint framebuffer, int32_t width, int32_t height, uint8_t* out)
{
    // The default pack alignment of 4 gives exactly the padded rows of a device-independent bitmap.
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // With no pack buffer bound, `out` is a memory address rather than a buffer offset. It must
    // hold the padded rows: a width of 5 takes 16 bytes a row, not 15.
    gl.glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, out);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
