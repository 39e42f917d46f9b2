// The panorama in the program's window: every monitor the window covers draws its part of the one
// camera's view (monitor_layout.h) into its own place of the window. One process draws them one
// after the other, each into targets of its own, and the window shows them in the same swap. All
// parts use one quality level and one render scale (the pixel budget counts every monitor of the
// desktop, so that the screensaver host's instances, one per monitor, choose the same), and the
// sun rays of every part come from one small frame of the whole picture drawn first.
#pragma once
#include <stdint.h>
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"

// Reads the monitors and where the window lies on them; false when the window covers none (the
// frame is then drawn as an ordinary one). Called at start and whenever the window changes size.
bool preparePanorama(float bezelMm, const QualityPreset& preset, float userScale);
// Draws the frame: the base inputs (camera, clock, overlays) for every monitor, into the window
// (framebuffer 0) of the given size. Logo, clock and notices show on the primary monitor only,
// or on the first one the window covers when that is not the primary.
void renderPanorama(const FrameInputs& base, int32_t windowWidth, int32_t windowHeight);
// The monitors the window covers (0 before preparePanorama succeeded).
int32_t panoramaParts();
// The whole picture as one view, from the system's monitors: the still shots' wide frame. False
// when the system tells of no monitors.
bool panoramaWholeWindow(float bezelMm, float fovDeg, ViewWindow* out);
