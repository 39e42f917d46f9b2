// Layer renderer/: the OpenGL function table, shader build and cache, targets and the frame, the
// passes and the quality presets and control. Uses world/, platform/ and base/; the frame's
// inputs (camera, clock, overlays) arrive as a record, so it reads no flight or application state.
//
// The renderer's spine: one-time initialisation, the window's render targets, the frame uniforms,
// the fixed pass order of a frame and the GPU timestamp ring that measures nine sections of it.
// The passes themselves live in their own files (terrain, heightmap, sky, post-processing).
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"
#include "renderer/quality_presets.h"
#include "renderer/render_targets.h"
#include "base/small_math.h"

enum {
    GPU_SECTION_COUNT = 9,
    GPU_TIMESTAMPS = 10,   // per frame
    GPU_RING_SLOTS = 4,    // frames in flight before a result is read
    TEXTURE_UNIT_CORRIDOR = 5,
    TEXTURE_UNIT_HEIGHTMAP = 6,
    TEXTURE_UNIT_NOISE = 7,
    RENDER_VIEW_SLOTS = 8,  // views with targets of their own (the monitors of a panorama)
};

// A part of a wider picture (one monitor of a panorama) in tangents of the camera's view: the
// view-space direction (x, y, -1) lies at (x, y). The whole picture is centred on the view
// direction; the part need not be.
struct ViewWindow {
    float left, right, bottom, top;                      // this output's edges
    float wholeLeft, wholeRight, wholeBottom, wholeTop;  // the whole picture's edges
};

// Passes that a frame can be told to leave out (the frame tool's --without, to measure them).
enum {
    PASS_TREES = 1u << 0,
    PASS_WATER = 1u << 1,
    PASS_FEATURES = 1u << 2,
    PASS_POST = 1u << 3,  // leaves the plain composite: no blur, bloom, rays or overlays
    PASS_SMOOTH = 1u << 4,  // the upscale without its edge smoothing
};

// Everything a frame depends on besides the world and the renderer's own state. Main, the
// unattended modes and the tools fill it; the renderer reads no flight or application state.
struct FrameInputs {
    float frameTime;       // seconds since the last frame (0 for a screenshot)
    GLuint output;         // framebuffer: 0 the window, the screenshot or an output target
    int32_t width, height; // of the output
    Vec3 camPos;           // local metres, y up
    Vec3 camFwd, camUp;    // unit forward and (rolled) up of the camera
    float fovDeg;          // vertical field of view
    float simTime;         // the simulation clock, seconds
    bool logoShown;        // the logo fades towards shown or hidden
    bool clockShown;
    const char* notice;    // a short text in the clock's corner ("Ortscode kopiert: ..."), or null
    float noticeAlpha;     // its opacity, 0..1
    float flash;           // screenshot flash, 0..1
    bool screenshot;       // a photo frame: no logo, clock or flash
    bool overlaysDrift;    // the live picture: logo and clock drift slowly and the clock dims at
                           // night (still shots keep them exactly in place)
    float overlayTime;     // seconds along the drift
    bool noMotionBlur;     // the calm flight: no blur even with a previous frame
    uint32_t skipPasses;   // PASS_* bits; 0 draws everything
    const Vec4* routePoints;  // the planned path for the corridor: local x, z, altitude, kind * 100 + half-width
    int32_t routePointCount;  // at most 800 are used; fewer than 2 leave the corridor clear
    int32_t routeVersion;     // changes whenever the route is rebuilt
    bool canopyOn;            // keep the crown heights (manual flight and the 20 s after it)
    // The view the motion blur starts from, when the caller knows it (the clock-locked flight: the
    // camera one step earlier); otherwise the last frame's view is taken.
    bool prevCamera;
    Vec3 prevCamPos, prevCamFwd, prevCamUp;
    float darken;             // 0 as drawn, 1 black: the clock-locked flight's passage between flights
    // The part of a panorama this output shows; unused (all zero) for the symmetric view of
    // fovDeg and the output's shape. Screen-space effects (vignette, colour fringe, sun rays,
    // grain) follow the whole picture, so that neighbouring parts meet without a seam.
    ViewWindow view;
    bool hideOverlays;        // no logo, clock, notice or flash here (a monitor other than the primary)
    // 1 + the view slot whose frame of the whole picture (drawn small, just before) lends this
    // part its sun rays; 0: the part's own.
    int32_t raysFromSlot;
    // Sizes on the screen (the terrain's grids, the trees' detail) as on an image this many times
    // the internal one's height; 0 takes the image as it is. The panorama's small frame of the
    // whole picture meshes its ground as finely as the monitors do, so that its sky ends where
    // theirs does.
    float detailScale;
};

struct CanopyMap;

// What the frame hands back to the flight.
struct FrameResults {
    Vec2 tanHalf;             // (tan(fovY/2) * aspect, tan(fovY/2)) of this frame's view (of a panorama: the whole's)
    const CanopyMap* canopy;  // the newest crown heights read back (forest_pass.h)
};

// The frame being rendered (or last rendered).
extern FrameUniforms gFrame;

// Builds the shaders and makes everything that lives for the whole run. False only when the
// shader build fails (shaderBuildMessage() tells why).
bool initRenderer();
// The view slot the calls below work on (0 unless a panorama's monitors are drawn one after the
// other): its own targets, internal size and previous view.
void useViewSlot(int32_t slot);
int32_t viewSlotInUse();
// (Re)makes the targets for an output of width x height, the preset, the user's scale and the
// pixel budget when pixelLimit is on. Sizes below 1 leave everything as it is.
void setupTargets(int32_t width, int32_t height, const QualityPreset& preset, float userScale, bool pixelLimit);
// A tighter pixel budget (megapixels) for the lowest level while the pixel limit is on; 0 for the
// preset's own. Takes effect at the next setupTargets.
void setLowestLevelPixelCap(float megapixels);
// Renders one frame into the inputs' output framebuffer.
FrameResults renderFrame(const FrameInputs& inputs);
// The frame uniforms alone, without uploads or drawing (keeps the smoothed values and the
// previous view current while frames are skipped).
FrameResults buildFrameUniforms(const FrameInputs& inputs);
// The RGBA8 screenshot target, remade when the size differs from the last one.
GLuint screenshotTarget(int32_t width, int32_t height);
// A new RGBA8 target without depth, never deleted: the fixed output of unattended runs.
GLuint makeOutputTarget(int32_t width, int32_t height);
// The last total GPU frame time; true (once) when a new valid measurement arrived since the last call.
bool takeGpuMeasurement(float* milliseconds);
// Section names and mean milliseconds since the last call; returns 9, or 0 when nothing was measured.
int32_t gpuSectionAverages(const char* names[GPU_SECTION_COUNT], float averages[GPU_SECTION_COUNT]);
// The next frame has no previous view (no motion blur), in every view slot.
void dropFrameHistory();
const QualityPreset& currentPreset();
int32_t targetWidth();
int32_t targetHeight();
// The user scale of the last setupTargets.
float rendererUserScale();
// The window's targets (for the passes).
const TargetSet& rendererTargets();
// One full-screen triangle from the empty vertex array.
void drawFullscreen();
// Four vertices as a strip from the empty vertex array: the overlay rectangle of logo_vert.
void drawRectangle();
// The strip of four vertices `count` times over (instances): the bands of fullscreen_vert.
void drawBands(int32_t count);
void bindTarget(GLuint framebuffer, int32_t width, int32_t height);
