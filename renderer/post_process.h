// From the scene target to the displayed image: camera motion blur, the bloom pyramid, sun rays,
// the composite (exposure, filmic tone curve, colour fringe, vignette, gamma, grain) straight into
// the output or into the low-resolution target followed by the upscale pass, and over it the
// logo, the seven-segment clock and the screenshot flash. The scene itself is drawn elsewhere.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"
#include "renderer/quality_presets.h"
#include "renderer/render_targets.h"

// The logo texture; called once by the renderer's initialisation.
void initPostProcess();
// Logo, clock and flash over whatever the output holds (blending on, off again afterwards).
void drawOverlays(const FrameUniforms& frame, GLuint outputFramebuffer, int32_t outputWidth, int32_t outputHeight);

// Whether the composite goes through the low-resolution target: it exists (cheap presets) and the
// internal image is below 0.9 of the output in width or height.
bool compositeThroughLowRes(bool lowResExists, int32_t internalWidth, int32_t internalHeight, int32_t outputWidth,
                            int32_t outputHeight);

// The sun rays of a view: their strength g (0 when no ray pass runs) and the sun's place in
// texture coordinates of the screen.
struct SunRays {
    float strength;
    Vec2 sunUv;
};
SunRays sunRays(const float viewProj[16], Vec3 sunDir, Vec3 camFwd, float night, float mist);

// What the post-processing of a frame does, decided before anything is drawn.
struct PostPlan {
    bool blur;            // the motion-blur pass runs (the preset has taps)
    float blurStrength;   // 0 without a real previous frame: the pass then copies the scene
    int32_t bloomLevels;  // levels of the chain in use; 0: the scene colour stands in for bloom
    bool rays;            // the three ray passes run
    float rayStrength;    // g of the composite, 0 without rays
    Vec2 sunUv;
    GLuint sharedRays;    // the whole picture's rays, which this part of a panorama shows instead of its own; 0: its own
    bool lowRes;          // composite into the low-resolution target, then the upscale
    bool smoothEdges;     // the upscale smooths edges (the preset has no multisampling)
    bool compositeGrain;  // grain in the composite; otherwise the upscale adds it
    bool logo, clock, flash, notice;
};
PostPlan planPostProcess(const FrameUniforms& frame, const QualityPreset& preset, const TargetSet& targets,
                         int32_t outputWidth, int32_t outputHeight, bool plainComposite);

// Post-processing and overlays of one frame into the output framebuffer. plainComposite leaves
// out blur, bloom, rays and overlays (the frame tool's measurements without the pass).
void postProcess(const FrameUniforms& frame, GLuint outputFramebuffer, int32_t outputWidth, int32_t outputHeight,
                 bool plainComposite);
// The same in its two timed halves: motion blur, bloom and rays, returning what the second half
// follows; then composite, upscale and overlays.
PostPlan postEffects(const FrameUniforms& frame, int32_t outputWidth, int32_t outputHeight, bool plainComposite);
void postComposite(const FrameUniforms& frame, const PostPlan& plan, GLuint outputFramebuffer, int32_t outputWidth,
                   int32_t outputHeight);

// An overlay's rectangle in output pixels from the lower-left corner.
struct OverlayRect {
    float x, y, width, height;
};
// A notice picture `pictureWidth` texels wide in the clock's corner: right-aligned with the clock,
// below it when it shows, at its place otherwise; whole texels of about a clock digit's height,
// narrower where the output is too narrow for the text.
OverlayRect noticeRect(int32_t outputWidth, int32_t outputHeight, int32_t pictureWidth, bool clockShown);
// Bottom right, 8.5 % of the output height tall, 3 % of the height from both edges.
OverlayRect logoRect(int32_t outputWidth, int32_t outputHeight);
// Top right, 2 % of the height from both edges, three times as wide as it is high.
OverlayRect clockRect(int32_t outputWidth, int32_t outputHeight);
// The slow drift of the logo and the clock that keeps them from burning into a screen: a closed
// path through (0, 0) of a few pixels (0.4 % of the output height, at least 2) either way,
// travelled once in OVERLAY_DRIFT_PERIOD seconds. No time (below 0) gives (0, 0): the exact places.
static const float OVERLAY_DRIFT_PERIOD = 2100.0f;  // seconds
Vec2 overlayDrift(float seconds, int32_t outputHeight);
// The clock's brightness: full by day, dimmed to 55 % at night.
float clockBrightness(float night);
// The four digits of a clock value (hours * 100 + minutes): 905 gives 0, 9, 0, 5.
void clockDigits(int32_t clock, int32_t digits[4]);
