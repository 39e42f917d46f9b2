// The water group of a frame, drawn after the sky with blending on and depth writes off: the
// river quad and one quad per mountain lake, the stream ribbons, the waterfalls, and the
// fireflies at night.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"

// What one water pass drew, for tests and measurements.
struct WaterDraws {
    int32_t waterQuads;  // the river's and one per lake
    bool streams, falls, fireflies;
};

// PASS_WATER in skipPasses leaves out the river, lakes, streams and falls, PASS_FEATURES the
// fireflies. Leaves blending set to source-alpha / one-minus-source-alpha and depth writes off.
WaterDraws drawWater(const FrameUniforms& frame, uint32_t skipPasses);
