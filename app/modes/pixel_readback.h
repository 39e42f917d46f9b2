// The photo's asynchronous read-back: the pixels of a framebuffer are copied into a pixel-pack
// buffer on the GPU's own time, a fence tells when that is done, and only then are they copied
// out, so that the frame never waits for them. One read-back at a time; main thread only (it
// needs the OpenGL context).
#pragma once
#include <stdint.h>
#include "renderer/gl_functions.h"

// Starts reading width x height pixels of the framebuffer: rows bottom-up, blue-green-red, each
// row padded to 4 bytes (the layout encodeJpeg takes). The buffer object grows when too small.
void startReadback(GLuint framebuffer, int32_t width, int32_t height);
// The pixels (from memAlloc, the caller's to free) once the fence has passed, with their size;
// null while the read-back still runs, when none runs, or when no memory was found (then the
// read-back has ended). Never waits.
uint8_t* finishReadback(int32_t* width, int32_t* height);
bool readbackRunning();
