// The panorama across the desktop's monitors: where each monitor stands on one flat picture plane
// in front of one eye point, and which part of the camera's view each therefore shows, so that a
// line in the world runs straight on from one monitor to the next.
//
// The plane is laid out in millimetres. A monitor's size there is its physical size where the
// system reports a plausible one (width and height of one pixel within 15 % of each other),
// otherwise its pixels at the primary monitor's pitch, or at 96 per inch when that is unknown too.
// Monitors are placed from the primary outwards by the edges they share in the desktop's pixel
// layout: a monitor right of another starts where that one ends plus the frame gap ("bezel", in
// millimetres), and the two line up vertically by their tops, middles or bottoms, whichever the
// pixel layout lines up most nearly (likewise for monitors above and below). A monitor that
// shares no edge keeps its pixel position.
// The eye looks at the middle of the whole arrangement; the whole's height spans the camera's
// vertical field of view, unless its width would then span more than 2 tangents to either side
// (127 degrees), when the width does.
#pragma once
#include <stdint.h>
#include "platform/monitors.h"
#include "renderer/renderer.h"

static const float PANORAMA_WIDEST_TANGENT = 2.0f;
static const double NOMINAL_PITCH_MM = 25.4 / 96.0;

struct PlaneRect {
    double left, top, width, height;  // millimetres, y downwards
};

struct PanoramaLayout {
    int32_t count;
    MonitorInfo monitors[MAX_MONITORS];  // as the system gave them, the primary first
    PlaneRect places[MAX_MONITORS];
    PlaneRect whole;                     // the bounding rectangle of all places
    double pitch;                        // millimetres per pixel of the whole picture (the primary's)
};

PanoramaLayout panoramaLayout(const MonitorInfo* monitors, int32_t count, float bezelMm);
// The part of the view monitor i shows, with the whole picture's edges, for a vertical field of
// view in degrees.
ViewWindow panoramaView(const PanoramaLayout& layout, int32_t monitor, float fovDeg);
// The whole picture as one view (a wide still shot).
ViewWindow panoramaWholeView(const PanoramaLayout& layout, float fovDeg);
// The whole picture's size in its own pixels.
void panoramaPixels(const PanoramaLayout& layout, int32_t* width, int32_t* height);
// The monitors a rectangle of desktop pixels overlaps, as indices into the layout; returns the count.
int32_t monitorsUnder(const PanoramaLayout& layout, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t* indices, int32_t capacity);
