// Off-screen render targets: their record, the internal render size that follows from the window,
// the preset and the pixel budget, the bloom chain sizes, and (re)making the set of targets for a
// size and preset. What is drawn into them is the business of the passes.
#pragma once
#include <stdint.h>
#include "renderer/gl_functions.h"
#include "renderer/quality_presets.h"

// A framebuffer with its colour attachment and, when it has one, its depth attachment (textures,
// or renderbuffers for the multisampled draw target).
struct RenderTarget {
    GLuint framebuffer;
    GLuint color;
    GLuint depth;  // 0 when none
    int32_t width, height;
};

struct TargetSize {
    int32_t width, height;
};

enum { BLOOM_MAX_LEVELS = 8, BLOOM_MIN_SIDE = 8 };

// Internal render size for an output of width x height: the user scale times the preset's render
// scale, lowered so that the image holds at most the preset's pixel budget when the limit is on.
// Each side is at least 16 pixels.
TargetSize internalRenderSize(int32_t width, int32_t height, const QualityPreset& preset, float userScale,
                              bool pixelLimit);
// Sizes of the bloom chain for an internal size: half size first, each level half of the one
// before, at most min(levels, 8), stopping before a level with a side below 8. Returns the count.
int32_t bloomChainSizes(int32_t width, int32_t height, int32_t levels, TargetSize out[BLOOM_MAX_LEVELS]);
// True when two presets need the same kinds of targets (sample count, bloom levels, motion blur,
// cheap output, sun rays), so that switching between them at the same size rebuilds nothing.
bool sameTargetStructure(const QualityPreset& a, const QualityPreset& b);

// The window's set of targets for the internal size and preset in use.
struct TargetSet {
    RenderTarget scene;       // RGBA16F colour texture + 32-bit float depth texture
    RenderTarget draw;        // multisampled renderbuffers; equal to scene without multisampling
    bool drawIsScene;
    RenderTarget blur;        // exists with motion blur
    RenderTarget lowRes;      // RGBA8, exists on cheap presets
    RenderTarget raysMask;    // exist with sun rays
    RenderTarget raysBlur;
    RenderTarget bloom[BLOOM_MAX_LEVELS];
    int32_t bloomCount;
    bool made;
};

// Colour texture target (immutable storage, one level, linear, clamp to edge), with a 32-bit
// float depth texture when asked for.
RenderTarget makeTextureTarget(int32_t width, int32_t height, GLenum colorFormat, bool withDepth);
void deleteTarget(RenderTarget* target);
// Makes every target of the set for the internal size and preset; deletes the old ones first.
void remakeTargetSet(TargetSet* set, int32_t width, int32_t height, const QualityPreset& preset);
