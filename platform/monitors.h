// The desktop's monitors as the system lays them out, and where the main window lies on them:
// what a picture across several monitors needs to know.
#pragma once
#include <stdint.h>

enum { MAX_MONITORS = 16 };

struct MonitorInfo {
    int32_t x, y, width, height;  // desktop pixels (Windows: the primary's top left is 0, 0)
    int32_t widthMm, heightMm;    // the physical size the system reports; 0 where it says nothing
    bool primary;
};

// The monitors that show part of the desktop, the primary first; returns the count, 0 where the
// system tells nothing (no display, or a desktop without monitor information). On Linux this
// needs the X server (DISPLAY) but no window.
int32_t readMonitors(MonitorInfo* out, int32_t capacity);
// The main window's client area in desktop pixels; false before the window exists.
bool windowDesktopRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// Before createMainWindow: the full-screen and screensaver windows cover every monitor (the
// desktop's bounding rectangle) instead of one. X11's full-screen window covers the X screen
// anyway, which holds all of its monitors.
void setWindowCoversDesktop(bool cover);
