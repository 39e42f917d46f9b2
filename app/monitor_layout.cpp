// The panorama's plane: monitor sizes, their placement by shared edges, and each one's view.
#include "app/monitor_layout.h"
#include "renderer/camera_matrices.h"

// Lays the desktop's monitors out on one plane in millimetres and cuts the camera's view into the
// part each of them shows. panoramaLayout finds a pixel pitch per monitor, places the monitors
// outwards from the first and keeps the rectangle around them all. The view functions then turn
// that rectangle into tangents with one common scale, which is what makes neighbouring pictures
// join. The layout is a plain value without shared state, and the views need one with at least one
// monitor, since they divide by its height.
static bool plausiblePitch(const MonitorInfo& m, double* pitch)
{
    if (m.widthMm <= 0 || m.heightMm <= 0 || m.width <= 0 || m.height <= 0) return false;
    double px = (double)m.widthMm / (double)m.width, py = (double)m.heightMm / (double)m.height;
    double ratio = px / py;
    if (ratio < 0.85 || ratio > 1.15 || px < 0.05 || px > 3.0) return false;
    *pitch = 0.5 * (px + py);
    return true;
}

// Two pixel spans [a0, a0 + an) and [b0, b0 + bn) that overlap.
static bool overlap(int32_t a0, int32_t an, int32_t b0, int32_t bn) { return a0 < b0 + bn && b0 < a0 + an; }

// Where a monitor starts along an edge it shares with a placed one (millimetres), from their
// pixel spans [a0, a0 + an) and [b0, b0 + bn) and the placed one's start and size on the plane:
// the pair lines up as the pixel layout lines them up most nearly, by their starts, their
// middles or their ends, and keeps what is left of that offset at their mean pitch.
static double alignedStart(int32_t a0, int32_t an, int32_t b0, int32_t bn, double placedStart, double placedSize,
                           double size, double pitch)
{
    static const double kShares[3] = {0.0, 0.5, 1.0};
    // For a 1080-pixel monitor at y = 180 beside a 1440-pixel one at 0, the starts differ by 180,
    // the middles by 0 and the ends by -180, so the middles win. With sizes of 300 and 340 mm it
    // starts 20 mm below the other. On a tie the earlier choice stays.
    double best = 0.0, offset = 1e30;
    for (double f : kShares) {
        double d = ((double)a0 + f * an) - ((double)b0 + f * bn);
        if ((d < 0.0 ? -d : d) < (offset < 0.0 ? -offset : offset)) best = f, offset = d;
    }
    return placedStart + best * placedSize + offset * pitch - best * size;
}

PanoramaLayout panoramaLayout(const MonitorInfo* monitors, int32_t count, float bezelMm)
{
    PanoramaLayout L = {};
    L.count = count < 0 ? 0 : count > MAX_MONITORS ? MAX_MONITORS : count;
    for (int32_t i = 0; i < L.count; ++i) L.monitors[i] = monitors[i];
    if (L.count == 0) return L;
    double primaryPitch = NOMINAL_PITCH_MM;
    if (!plausiblePitch(L.monitors[0], &primaryPitch)) primaryPitch = NOMINAL_PITCH_MM;
    L.pitch = primaryPitch;
    double pitch[MAX_MONITORS];
    // Needs the primary's pitch settled above, as it is the fallback for monitors with implausible
    // sizes.
    for (int32_t i = 0; i < L.count; ++i)
        if (!plausiblePitch(L.monitors[i], &pitch[i])) pitch[i] = primaryPitch;

    bool placed[MAX_MONITORS] = {};
    const MonitorInfo& p0 = L.monitors[0];
    L.places[0] = PlaneRect{0.0, 0.0, p0.width * pitch[0], p0.height * pitch[0]};
    placed[0] = true;
    const double gap = bezelMm > 0.0f ? (double)bezelMm : 0.0;
    // From the primary outwards, one shared edge at a time.
    for (bool grew = true; grew;) {
        // A monitor may touch only one that comes later in the list, so passes repeat until one
        // places nothing. Each further pass needs a newly placed monitor, so the loop ends.
        grew = false;
        for (int32_t i = 0; i < L.count; ++i) {
            if (placed[i]) continue;
            const MonitorInfo& m = L.monitors[i];
            double w = m.width * pitch[i], h = m.height * pitch[i];
            for (int32_t j = 0; j < L.count && !placed[i]; ++j) {
                if (!placed[j]) continue;
                const MonitorInfo& n = L.monitors[j];
                const PlaneRect& q = L.places[j];
                double along = 0.5 * (pitch[i] + pitch[j]);
                bool rows = overlap(m.y, m.height, n.y, n.height), columns = overlap(m.x, m.width, n.x, n.width);
                double top = alignedStart(m.y, m.height, n.y, n.height, q.top, q.height, h, along);
                double left = alignedStart(m.x, m.width, n.x, n.width, q.left, q.width, w, along);
                // Edges must meet exactly in pixels, and the spans along them must overlap, so
                // monitors that touch only at a corner are not joined here.
                if (rows && m.x == n.x + n.width) L.places[i] = PlaneRect{q.left + q.width + gap, top, w, h};
                else if (rows && m.x + m.width == n.x) L.places[i] = PlaneRect{q.left - gap - w, top, w, h};
                else if (columns && m.y == n.y + n.height) L.places[i] = PlaneRect{left, q.top + q.height + gap, w, h};
                else if (columns && m.y + m.height == n.y) L.places[i] = PlaneRect{left, q.top - gap - h, w, h};
                else continue;
                placed[i] = true;
                grew = true;
            }
        }
    }
    for (int32_t i = 0; i < L.count; ++i)
        if (!placed[i]) {
            const MonitorInfo& m = L.monitors[i];
            // Without a shared edge, the pixel distance from the primary is scaled by the
            // primary's pitch and no frame gap is added; the size still uses the monitor's own
            // pitch.
            L.places[i] = PlaneRect{(m.x - p0.x) * primaryPitch, (m.y - p0.y) * primaryPitch, m.width * pitch[i], m.height * pitch[i]};
        }

    // The primary's corner is the origin, so monitors left of it or above it make these edges
    // negative.
    double left = L.places[0].left, top = L.places[0].top;
    double right = left + L.places[0].width, bottom = top + L.places[0].height;
    for (int32_t i = 1; i < L.count; ++i) {
        const PlaneRect& r = L.places[i];
        left = r.left < left ? r.left : left;
        top = r.top < top ? r.top : top;
        right = r.left + r.width > right ? r.left + r.width : right;
        bottom = r.top + r.height > bottom ? r.top + r.height : bottom;
    }
    L.whole = PlaneRect{left, top, right - left, bottom - top};
    return L;
}

// Tangents per millimetre of the plane, and the whole's half extents in tangents.
static void wholeTangents(const PanoramaLayout& L, float fovDeg, double* perMm, double* halfW, double* halfH)
{
    double tv = (double)tanHalfFov(fovDeg);
    double k = 2.0 * tv / L.whole.height;
    // For a whole of 900 x 300 mm and a half-height tangent of 1, the half width would be 3; k is
    // lowered to 4/900, which gives 2 across and about 0.67 up.
    if (0.5 * L.whole.width * k > (double)PANORAMA_WIDEST_TANGENT) k = 2.0 * (double)PANORAMA_WIDEST_TANGENT / L.whole.width;
    *perMm = k;
    *halfW = 0.5 * L.whole.width * k;
    *halfH = 0.5 * L.whole.height * k;
}

ViewWindow panoramaWholeView(const PanoramaLayout& L, float fovDeg)
{
    double k, hw, hh;
    wholeTangents(L, fovDeg, &k, &hw, &hh);
    return ViewWindow{(float)-hw, (float)hw, (float)-hh, (float)hh, (float)-hw, (float)hw, (float)-hh, (float)hh};
}

ViewWindow panoramaView(const PanoramaLayout& L, int32_t monitor, float fovDeg)
{
    ViewWindow v = panoramaWholeView(L, fovDeg);
    // An index outside the layout gets the whole picture.
    if (monitor < 0 || monitor >= L.count) return v;
    double k, hw, hh;
    wholeTangents(L, fovDeg, &k, &hw, &hh);
    const PlaneRect& r = L.places[monitor];
    // The plane counts y downwards and tangents upwards, so the top is subtracted from the upper
    // edge. Only the first four edges change; the whole's edges stay as they were.
    double left = -hw + (r.left - L.whole.left) * k, top = hh - (r.top - L.whole.top) * k;
    v.left = (float)left;
    v.right = (float)(left + r.width * k);
    v.top = (float)top;
    v.bottom = (float)(top - r.height * k);
    return v;
}

void panoramaPixels(const PanoramaLayout& L, int32_t* width, int32_t* height)
{
    // An empty layout has pitch 0; the nominal one avoids dividing by it, and the size comes out
    // as 0 x 0.
    double p = L.pitch > 0.0 ? L.pitch : NOMINAL_PITCH_MM;
    *width = (int32_t)(L.whole.width / p + 0.5);
    *height = (int32_t)(L.whole.height / p + 0.5);
}

int32_t monitorsUnder(const PanoramaLayout& L, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* indices,
                      int32_t capacity)
{
    int32_t n = 0;
    // Indices come out in layout order, and the search stops without notice when the array is
    // full. Rectangles that merely touch do not count.
    for (int32_t i = 0; i < L.count && n < capacity; ++i) {
        const MonitorInfo& m = L.monitors[i];
        if (overlap(x, width, m.x, m.width) && overlap(y, height, m.y, m.height)) indices[n++] = i;
    }
    return n;
}
