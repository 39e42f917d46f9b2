// The five quality presets: the only source of quality-dependent behaviour.
#pragma once
#include <stdint.h>

struct QualityPreset {
    int32_t level;
    const char* name;
    float renderScale;      // internal resolution factor
    int32_t msaaSamples;    // below 2 means none
    int32_t blurTaps;       // 0: no motion blur
    int32_t bloomLevels;
    float pixelBudget;      // megapixels of the internal image
    int32_t gridCells;      // per side of a terrain patch mesh
    float meshOctaves;
    float pixelOctaves;
    int32_t shadowSteps;
    int32_t reflSteps;
    int32_t heightmapSize;  // texels per side
    float heightmapTexel;   // metres per texel
    float drawDistance;     // metres
    float treeDist;         // metres; 0 turns the forest off
    float lodNear;          // metres
    float lodMid;           // metres
    uint8_t cheap;
    uint8_t fringe;
    int32_t mistLayers;
    int32_t ruinSites;
    int32_t treeShadowSteps;
    int32_t birdFlocks;
    int32_t raySteps;       // 0: no sun rays
    int32_t sprayPuffs;
    int32_t fxShadowSteps;
    float underDist;        // metres; 0 turns the understory off
    float palmDist;         // metres
    float leafCluster;      // metres
    float cellPixels;       // pixels a terrain grid cell spans across on the internal image
};

// The level is clamped to 0..4.
const QualityPreset& presetForLevel(int32_t level);
// Starting level from the graphics card's name (empty or null counts as unknown); software
// rasterizers start at 0.
int32_t levelFromRenderer(const char* rendererName);
// A renderer that draws on the processor (llvmpipe, softpipe, swrast, SwiftShader, Basic Render,
// GDI Generic), by its name.
bool isSoftwareRenderer(const char* rendererName);
// On a software renderer the automatic quality's lowest level draws at most this many megapixels
// inside (the window keeps its size; the picture is scaled up), so that a default window stays
// fluid.
static const float SOFTWARE_LOWEST_MEGAPIXELS = 0.1f;
