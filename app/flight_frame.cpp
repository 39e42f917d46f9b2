// Frame inputs from the flight and the overlays; the view tangents and the crown heights back to
// the flight.
#include "app/flight_frame.h"
#include "app/app_state.h"
#include "flight/camera_autopilot.h"
#include "flight/flight_state.h"
#include "flight/route_smoothing.h"
#include "flight/simulation_step.h"
#include "platform/system.h"
#include "renderer/forest_pass.h"

static const float kCanopyAfterHandback = 20.0f;  // seconds the crown heights are kept after manual flight

// The stretch of route the corridor is drawn from, refreshed for every frame built here.
static Vec4 gRoutePoints[CORRIDOR_POINTS];

FrameInputs flightFrameInputs(float frameTime, GLuint output, int32_t width, int32_t height)
{
    FrameInputs in = {};
    in.frameTime = frameTime;
    in.output = output;
    in.width = width;
    in.height = height;
    in.camPos = gFlight.position;
    in.camFwd = gFlight.forward;
    in.camUp = gFlight.up;
    in.fovDeg = gFlight.fovDeg;
    in.simTime = gSimTime;
    in.logoShown = gApp.logoShown;
    in.clockShown = gApp.clockShown;
    // The notice stays for its time and fades out over the last half second.
    float noticeLeft = (float)(gApp.noticeUntil - secondsNow());
    in.notice = gApp.notice;
    in.noticeAlpha = noticeLeft <= 0.0f ? 0.0f : noticeLeft >= 0.5f ? 1.0f : noticeLeft * 2.0f;
    in.flash = gApp.flash;
    in.routePoints = gRoutePoints;
    in.routePointCount = exportCorridorPath(gFlight.pathParam, gRoutePoints, CORRIDOR_POINTS);
    in.routeVersion = gFlight.handovers;
    in.canopyOn = gFlight.manual || gFlight.sinceHandover < kCanopyAfterHandback;
    in.noMotionBlur = gOptions.calm;
    return in;
}

static void handToFlight(const FrameResults& r)
{
    // The clock-locked flight must not depend on what one instance draws: neither its view nor
    // its crown heights reach it.
    if (gOptions.sync) return;
    setViewTangents(r.tanHalf.x, r.tanHalf.y);
    // The canopy lookup follows the newest crown-height map, or its absence.
    static uint32_t handed;
    if (r.canopy && r.canopy->version != handed) {
        handed = r.canopy->version;
        setCanopyGrid(r.canopy->valid ? r.canopy->cells : nullptr, r.canopy->worldX0, r.canopy->worldZ0);
    }
}

void renderFlightFrame(const FrameInputs& inputs) { handToFlight(renderFrame(inputs)); }

void prepareFlightFrame(const FrameInputs& inputs) { handToFlight(buildFrameUniforms(inputs)); }
