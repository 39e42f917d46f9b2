// The frame of the running flight: the renderer's inputs taken from the flight record, the
// simulation clock and the overlay values that main keeps, and what the frame hands back to the
// flight. Main and the still shots render through here, so both build the inputs one way.
#pragma once
#include <stdint.h>
#include "renderer/renderer.h"

// A frame of the flight as main shows it (not a screenshot; every pass drawn).
FrameInputs flightFrameInputs(float frameTime, GLuint output, int32_t width, int32_t height);
// Renders the frame and hands the view back to the flight.
void renderFlightFrame(const FrameInputs& inputs);
// Only the frame uniforms (the unattended modes' skipped frames), with the same hand-back.
void prepareFlightFrame(const FrameInputs& inputs);
