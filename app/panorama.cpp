// The panorama's parts: preparing them for the window, and one frame of all of them.
#include "app/panorama.h"
#include "app/flight_frame.h"
#include "app/monitor_layout.h"
#include "base/small_math.h"
#include "platform/monitors.h"
#include "renderer/camera_matrices.h"
#include "renderer/post_process.h"
#include "world/day_clock.h"

// Slot 0 stays the renderer's ordinary one (photos); the parts take the next ones and the small
// frame of the whole picture the last.
enum { FIRST_PART_SLOT = 1, RAYS_SLOT = RENDER_VIEW_SLOTS - 1, MAX_PARTS = RAYS_SLOT - FIRST_PART_SLOT };

struct PanoramaPart {
    int32_t monitor;           // index into the layout
    int32_t x, y, w, h;        // the monitor's rectangle in the window, pixels from the top left
    GLuint output;
    int32_t outputW, outputH;  // the output target made for it
};

struct PanoramaState {
    PanoramaLayout layout;
    PanoramaPart parts[MAX_PARTS];
    int32_t count;
    int32_t overlayPart;       // the part that shows logo, clock and notices
    bool rays;                 // the preset has sun rays and there is more than one monitor
    GLuint raysOutput;
    int32_t raysW, raysH;
    float raysDetail;  // the whole picture's height over the small frame's
};
static PanoramaState gPano;

int32_t panoramaParts() { return gPano.count; }

// The render scale every part uses: the preset's and the user's, lowered so that all monitors of
// the desktop together stay within the preset's pixel budget.
static float commonUserScale(const PanoramaLayout& L, const QualityPreset& preset, float userScale)
{
    double pixels = 0.0;
    for (int32_t i = 0; i < L.count; ++i) pixels += (double)L.monitors[i].width * (double)L.monitors[i].height;
    float s = userScale * preset.renderScale;
    float megapixels = (float)((double)s * (double)s * pixels / 1e6);
    if (megapixels > preset.pixelBudget) s *= sqrtf32(preset.pixelBudget / megapixels);
    return s / preset.renderScale;
}

bool preparePanorama(float bezelMm, const QualityPreset& preset, float userScale)
{
    MonitorInfo monitors[MAX_MONITORS];
    int32_t n = readMonitors(monitors, MAX_MONITORS);
    int32_t wx = 0, wy = 0, ww = 0, wh = 0;
    gPano.count = 0;
    if (n < 1 || !windowDesktopRect(&wx, &wy, &ww, &wh) || ww < 1 || wh < 1) return false;
    gPano.layout = panoramaLayout(monitors, n, bezelMm);
    int32_t covered[MAX_PARTS];
    int32_t parts = monitorsUnder(gPano.layout, wx, wy, ww, wh, covered, MAX_PARTS);
    float scale = commonUserScale(gPano.layout, preset, userScale);
    gPano.overlayPart = 0;
    for (int32_t k = 0; k < parts; ++k) {
        const MonitorInfo& m = gPano.layout.monitors[covered[k]];
        PanoramaPart& p = gPano.parts[k];
        p.monitor = covered[k];
        p.x = m.x - wx;
        p.y = m.y - wy;
        p.w = m.width;
        p.h = m.height;
        if (p.output == 0 || p.outputW != m.width || p.outputH != m.height) {
            p.output = makeOutputTarget(m.width, m.height);
            p.outputW = m.width;
            p.outputH = m.height;
        }
        useViewSlot(FIRST_PART_SLOT + k);
        setupTargets(m.width, m.height, preset, scale, false);
        if (m.primary) gPano.overlayPart = k;
    }
    gPano.count = parts;
    gPano.rays = preset.raySteps > 0 && n > 1 && parts > 0;
    if (gPano.rays) {
        // Half the whole picture's size: a quarter of its pixels for the light of the whole sky.
        int32_t w = 0, h = 0;
        panoramaPixels(gPano.layout, &w, &h);
        int32_t wholeH = h;
        w = w / 2 < 16 ? 16 : w / 2;
        h = h / 2 < 16 ? 16 : h / 2;
        gPano.raysDetail = (float)wholeH / (float)h;
        if (gPano.raysOutput == 0 || gPano.raysW != w || gPano.raysH != h) {
            gPano.raysOutput = makeOutputTarget(w, h);
            gPano.raysW = w;
            gPano.raysH = h;
        }
        useViewSlot(RAYS_SLOT);
        setupTargets(w, h, preset, scale, false);
    }
    useViewSlot(0);
    return parts > 0;
}

// Whether the sun lights the whole picture with rays this frame, as the post-processing decides.
static bool raysThisFrame(const FrameInputs& in, const ViewWindow& whole)
{
    float view[16], projection[16], viewProj[16];
    lookAtMatrix(in.camPos, in.camFwd, in.camUp, view);
    offAxisProjection(whole.left, whole.right, whole.bottom, whole.top, projection);
    multiplyMatrices(projection, view, viewProj);
    SkyState sky = skyState(in.simTime);
    return sunRays(viewProj, sky.sunDir, in.camFwd, sky.night, sky.mist).strength > 0.0f;
}

void renderPanorama(const FrameInputs& base, int32_t windowW, int32_t windowH)
{
    const ViewWindow whole = panoramaWholeView(gPano.layout, base.fovDeg);
    bool rays = gPano.rays && raysThisFrame(base, whole);
    if (rays) {
        FrameInputs in = base;
        in.view = whole;
        in.frameTime = 0.0f;
        in.hideOverlays = true;
        in.output = gPano.raysOutput;
        in.width = gPano.raysW;
        in.height = gPano.raysH;
        in.detailScale = gPano.raysDetail;
        useViewSlot(RAYS_SLOT);
        renderFrame(in);
    }
    for (int32_t k = 0; k < gPano.count; ++k) {
        const PanoramaPart& p = gPano.parts[k];
        FrameInputs in = base;
        in.view = panoramaView(gPano.layout, p.monitor, base.fovDeg);
        in.raysFromSlot = rays ? RAYS_SLOT + 1 : 0;
        // The overlays and their easing belong to one monitor.
        bool overlays = k == gPano.overlayPart;
        in.hideOverlays = !overlays;
        if (!overlays) in.frameTime = 0.0f;
        in.output = p.output;
        in.width = p.w;
        in.height = p.h;
        useViewSlot(FIRST_PART_SLOT + k);
        renderFlightFrame(in);
    }
    useViewSlot(0);
    // Whatever lies on no monitor stays black.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, windowW, windowH);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    for (int32_t k = 0; k < gPano.count; ++k) {
        const PanoramaPart& p = gPano.parts[k];
        int32_t y = windowH - (p.y + p.h);  // the window's rows count from the bottom
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, p.output);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.glBlitFramebuffer(0, 0, p.w, p.h, p.x, y, p.x + p.w, y + p.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool panoramaWholeWindow(float bezelMm, float fovDeg, ViewWindow* out)
{
    MonitorInfo monitors[MAX_MONITORS];
    int32_t n = readMonitors(monitors, MAX_MONITORS);
    if (n < 1) return false;
    *out = panoramaWholeView(panoramaLayout(monitors, n, bezelMm), fovDeg);
    return true;
}
