// The Linux build's two window systems behind the one set of window and input calls: each back
// end fills a table of the same functions, and window_linux.cpp picks the table when the main
// window is made. Private to platform/linux.
#pragma once
#include <stdint.h>
#include "platform/input.h"
#include "platform/window.h"

struct WindowBackend {
    void (*setSavedPlacement)(WindowPlacement placement);
    bool (*createMainWindow)(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow);
    DisplayInfo (*getDisplayInfo)();
    bool (*displayAvailable)();
    void (*getClientSize)(int32_t* width, int32_t* height);
    void (*presentFrame)();
    void (*setSwapInterval)(int32_t interval);
    void (*showPreparingTitle)(bool preparing);
    void (*minimiseWindow)();
    bool (*getWindowPlacement)(WindowPlacement* out);
    void (*waitForInput)(int32_t milliseconds);
    void (*releaseWindowForError)();
    // The last words to the display server before the process ends (a released pointer, flushed
    // requests).
    void (*beforeExit)();
    void (*pumpMessages)(InputFrame* out);
    bool (*readClipboardText)(char* buffer, int32_t capacity);
    bool (*writeClipboardText)(const char* text);
    int32_t (*outputSurfaceCount)();
    bool (*beginOutputSurface)(int32_t index, int32_t* width, int32_t* height);
    void (*presentOutputSurface)(int32_t index);
};

extern const WindowBackend gX11Backend;
#if MIREWING_WAYLAND
extern const WindowBackend gWaylandBackend;
// A Wayland session this process can use: WAYLAND_DISPLAY is set, the client libraries load and
// the compositor answers. The connection made to find out stays open for the window.
bool waylandSessionUsable();
// WallpaperSupport of the compositor found by waylandSessionUsable.
int32_t waylandWallpaperSupport();
#endif

// Appends UTF-8 text as ASCII, one "?" per non-ASCII character, up to capacity - 1 bytes and a
// NUL; returns the bytes stored.
int32_t copyAsAscii(const unsigned char* text, unsigned long length, char* buffer, int32_t capacity);
