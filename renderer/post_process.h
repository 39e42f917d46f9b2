// From the scene target to the displayed image. So far this is the composite (exposure, filmic
// tone curve, colour fringe, vignette, gamma, grain) straight into the output, or into the
// low-resolution target followed by the upscale pass. Motion blur, bloom, sun rays and the
// overlays are not drawn yet: the composite reads the scene colour in place of bloom and rays,
// with a ray strength of 0.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"

void postProcess(const FrameUniforms& frame, GLuint outputFramebuffer, int32_t outputWidth, int32_t outputHeight);
// Whether the composite goes through the low-resolution target: it exists (cheap presets) and the
// internal image is below 0.9 of the output in width or height.
bool compositeThroughLowRes(bool lowResExists, int32_t internalWidth, int32_t internalHeight, int32_t outputWidth,
                            int32_t outputHeight);
