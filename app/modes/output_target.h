// The fixed-size output of the unattended runs (still shots, recording, benchmark): which "--res"
// sizes they accept, the output target and the synchronous read-back of its pixels.
// Encoding and writing the pixels is the business of each mode.
#pragma once
#include <stdint.h>
#include "app/launch_options.h"
#include "base/text_builder.h"
#include "renderer/gl_functions.h"

// Every OpenGL 4.6 implementation must offer textures, renderbuffers and viewports of 16384
// pixels per side, so no query is needed. The pixel limit keeps the output target (4 bytes per
// pixel), the read-back (3) and the JPEG buffer (2) within about 600 MiB together.
static const int32_t OUTPUT_SIDE_MAX = 16384;
static const int64_t OUTPUT_PIXELS_MAX = 8192 * 8192;


// True when an unattended run can render at this size. Otherwise `message` receives one
// console line (ending in a line break) that says what is allowed.
bool outputSizeAllowed(int32_t width, int32_t height, TextBuf* message);

// Takes the output size from the launch options, makes the renderer's targets for it at the
// current quality level and returns the framebuffer of a new RGBA8 output target.
GLuint setupOutputTarget(const LaunchOptions& options, int32_t* width, int32_t* height);
// Reads the framebuffer's pixels now, waiting for the frame: rows bottom-up, blue-green-red,
// each row padded to 4 bytes: the rows of a BMP file (bmpImageBytes in all).
void readPixelsNow(GLuint framebuffer, int32_t width, int32_t height, uint8_t* out);
