// The calm first picture a window shows while the shader programs build (seconds at a first
// start, more on software rendering): an even evening-sky colour with the logo in the middle.
// It needs no shader program, so it can be drawn before anything else of the renderer exists.
#pragma once
#include <stdint.h>

// Draws the picture into the window's framebuffer (width x height); the caller presents it.
void drawStartPicture(int32_t width, int32_t height);
