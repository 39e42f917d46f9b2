// The one main window, its OpenGL 4.6 core context and presentation.
#pragma once
#include <stdint.h>

enum WindowMode : int32_t {
    WINDOW_FULLSCREEN = 0,
    WINDOW_WINDOWED = 1,
    WINDOW_SAVER = 2,    // screensaver full screen
    WINDOW_PREVIEW = 3,  // child of the screensaver control panel's preview
    WINDOW_HIDDEN = 4,   // no window shown (unattended runs); Linux needs no X server then
    WINDOW_HOSTED = 5,   // draws into a window a screensaver host hands over (X11); the host owns input
    WINDOW_WALLPAPER = 6, // the desktop's background on every output (Wayland layer shell); no input
};

// Which window system the visible modes use where there are two (Linux: a Wayland session when
// WAYLAND_DISPLAY is set, otherwise X11; elsewhere there is one and the choice changes nothing).
// Called before createMainWindow.
enum WindowSystemChoice : int32_t { WINDOW_SYSTEM_AUTO = 0, WINDOW_SYSTEM_X11 = 1 };
void chooseWindowSystem(int32_t choice);

// Whether window mode 6 can be had, asked before createMainWindow.
enum WallpaperSupport : int32_t {
    WALLPAPER_AVAILABLE = 0,
    WALLPAPER_NO_WAYLAND = 1,      // no Wayland session to draw the background of
    WALLPAPER_NO_LAYER_SHELL = 2,  // the compositor lets no client draw its background
};
int32_t wallpaperSupport();

struct DisplayInfo {
    int32_t rotation;   // degrees: 0, 90, 180 or 270
    bool rotated;       // turned by 90 or 270 degrees, or forced by the environment
    float refreshRate;  // Hz
};

struct WindowPlacement {
    int32_t left, top, width, height;
    bool maximised;
};

// A window handed over by a screensaver host, as found before anything is made with it.
enum HostWindowState : int32_t {
    HOST_WINDOW_FOUND = 0,
    HOST_WINDOW_MISSING = 1,  // the display does not know that window
    HOST_NO_DISPLAY = 2,
    HOST_UNSUPPORTED = 3,     // this platform's screensaver hosts use "/s" and "/p" instead
};
// Whether this platform has screensaver hosts that hand over a window by id (X11 does).
bool hostedWindowsSupported();
// Looks up the window of window mode 5 (0 stands for the screen's root window). `insideAnother`
// tells that it lies inside another program's window rather than on the screen itself, as the
// preview pane of the host's settings dialog does.
int32_t findHostWindow(uint64_t window, bool* insideAnother);

// The first size of an ordinary window: the asked size where it fits the room (a monitor's work
// area less the window's frame), otherwise scaled down to fit, keeping its shape.
inline void fitWindowSize(int32_t roomW, int32_t roomH, int32_t* width, int32_t* height)
{
    int32_t w = *width, h = *height;
    if (w <= roomW && h <= roomH) return;
    if (roomW < 1 || roomH < 1 || w < 1 || h < 1) return;
    // Whichever side is tighter sets the scale; the other follows it, rounded down so that it fits.
    if ((int64_t)roomW * h <= (int64_t)roomH * w) {
        *width = roomW;
        *height = (int32_t)((int64_t)h * roomW / w);
    } else {
        *height = roomH;
        *width = (int32_t)((int64_t)w * roomH / h);
    }
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

// The part of a picture of pictureW x pictureH that covers an output of outputW x outputH when
// scaled to it: all of it where the shapes agree, otherwise the middle, cut at the sides or at top
// and bottom, so that nothing is stretched and no edge of the output stays empty.
inline void coverPart(int32_t pictureW, int32_t pictureH, int32_t outputW, int32_t outputH, int32_t* x, int32_t* y,
                      int32_t* width, int32_t* height)
{
    *x = 0, *y = 0, *width = pictureW, *height = pictureH;
    if (pictureW < 1 || pictureH < 1 || outputW < 1 || outputH < 1) return;
    if ((int64_t)outputW * pictureH > (int64_t)outputH * pictureW) {
        *height = (int32_t)((int64_t)pictureW * outputH / outputW);
        if (*height < 1) *height = 1;
        *y = (pictureH - *height) / 2;
    } else {
        *width = (int32_t)((int64_t)pictureH * outputW / outputH);
        if (*width < 1) *width = 1;
        *x = (pictureW - *width) / 2;
    }
}

// Stored before createMainWindow; restored in window mode 1 when it lies on a monitor.
void setSavedPlacement(WindowPlacement placement);
// Creates the window and makes a 4.6 core context current on the calling thread. In window mode 5
// nothing is created: `parentWindow` is the host's window (0: the root window) and the context
// draws into it, following its size until it disappears.
bool createMainWindow(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow);
DisplayInfo getDisplayInfo();
// Whether there is a display to open a window on: false on Linux without a reachable X server,
// so that a failed window can be told apart from a missing OpenGL 4.6.
bool displayAvailable();
// The window's size in pixels; in window mode 6 the largest of the output surfaces, the size the
// one picture for all of them is rendered at.
void getClientSize(int32_t* width, int32_t* height);
void presentFrame();
// The surfaces a frame is shown on: the window alone in every window mode but 6, which has one
// per output, and outputs come and go while it runs. beginOutputSurface makes surface `index`
// current for drawing into framebuffer 0 and gives its size in pixels; false when it wants no
// frame now (its output is off, or it is not ready yet). presentOutputSurface shows what was
// drawn there.
int32_t outputSurfaceCount();
bool beginOutputSurface(int32_t index, int32_t* width, int32_t* height);
void presentOutputSurface(int32_t index);
// Display refresh periods per presented frame (1 at creation); hidden windows never wait.
void setSwapInterval(int32_t interval);
// The window's title says that the program is still preparing (the shader build), or no longer.
void showPreparingTitle(bool preparing);
void minimiseWindow();
// The restored placement of the window in window mode 1; false otherwise.
bool getWindowPlacement(WindowPlacement* out);
// Sleeps until input arrives or the time is up.
void waitForInput(int32_t milliseconds);
// Address of an OpenGL entry point of the current context, or null.
void* resolveGlProc(const char* name);

// Releases the cursor confinement and hides the main window: the first step of a fatal error.
void releaseWindowForError();
// Shows a fatal error to the user (message box, or standard error where there is none).
void showFatalMessage(const char* caption, const char* message);
// Ends the process: releases the cursor, removes the screensaver's black windows, exits.
[[noreturn]] void exitProcess(int32_t code);
