// The sky pass: sky colour, sun disc, stars, the cloud layer at 1900 m, haze and mist, drawn as a
// full-screen triangle at depth 0 behind everything that the geometry passes wrote.
#pragma once
#include "renderer/frame_uniforms.h"

void drawSky(const FrameUniforms& frame);
