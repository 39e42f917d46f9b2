// The start picture: the sky colour is a clear, the logo a blit from a texture that holds it
// already laid over that colour (a blit does not blend), so only framebuffer calls are needed.
#include "renderer/start_picture.h"
#include "platform/memory.h"
#include "renderer/gl_functions.h"
#include "renderer/logo_image.h"

static const float kSky[3] = {0.20f, 0.29f, 0.40f};  // a late evening blue: the white logo reads on it

void drawStartPicture(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) return;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, width, height);
    gl.glClearColor(kSky[0], kSky[1], kSky[2], 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);

    uint8_t* rgba = (uint8_t*)memAlloc(LOGO_BYTES);
    if (!rgba) return;
    expandLogoRuns(kLogoRuns, kLogoRunPairs, rgba, LOGO_BYTES);
    // Over the sky, and upside down: the picture's rows run top to bottom, a texture's bottom up.
    uint8_t* laid = (uint8_t*)memAlloc(LOGO_BYTES);
    if (!laid) {
        memFree(rgba);
        return;
    }
    for (int32_t y = 0; y < LOGO_HEIGHT; ++y)
        for (int32_t x = 0; x < LOGO_WIDTH; ++x) {
            const uint8_t* s = rgba + ((LOGO_HEIGHT - 1 - y) * LOGO_WIDTH + x) * 4;
            uint8_t* d = laid + (y * LOGO_WIDTH + x) * 4;
            float a = (float)s[3] * (1.0f / 255.0f);
            for (int32_t c = 0; c < 3; ++c) d[c] = (uint8_t)((float)s[c] * a + kSky[c] * 255.0f * (1.0f - a) + 0.5f);
            d[3] = 255;
        }
    memFree(rgba);

    GLuint texture = 0, framebuffer = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, (GLint)GL_RGBA8, LOGO_WIDTH, LOGO_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, laid);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    memFree(laid);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // A fifth of the height, in the middle.
    int32_t h = height / 5 < 1 ? 1 : height / 5;
    int32_t w = h * LOGO_WIDTH / LOGO_HEIGHT;
    int32_t x = (width - w) / 2, y = (height - h) / 2;
    gl.glBlitFramebuffer(0, 0, LOGO_WIDTH, LOGO_HEIGHT, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &texture);
}
