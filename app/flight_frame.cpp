// Frame inputs from the flight and the overlays; the view tangents back to the flight.
#include "app/flight_frame.h"
#include "app/app_state.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"

// Fills the renderer's inputs from the camera in gFlight, the clock gSimTime and the overlay
// values in gApp; fields not set here stay zero. Drawing a frame and building just its uniforms
// both yield view tangents, which handToFlight passes on, so the flight gets them for skipped
// frames too.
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
    in.flash = gApp.flash;
    return in;
}

static void handToFlight(const FrameResults& r) { setViewTangents(r.tanHalf.x, r.tanHalf.y); }

void renderFlightFrame(const FrameInputs& inputs) { handToFlight(renderFrame(inputs)); }

void prepareFlightFrame(const FrameInputs& inputs) { handToFlight(buildFrameUniforms(inputs)); }
