// Shared inside platform/win32/ only: the Windows headers with the program's settings, text
// conversion at the Windows boundary, and the window state that the window, input and
// screensaver files share. Nothing outside platform/win32/ includes this.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <stdint.h>

#include "platform/input.h"
#include "platform/window.h"

// Paths are limited to 600 UTF-16 units (the NUL included); MAX_PATH is not used.
enum { PATH_UNITS = 600 };

// UTF-8 to UTF-16. False (and an empty result) when the text does not fit: a cut path would
// name another file.
bool utf8ToUtf16(const char* text, wchar_t* out, int32_t capacity);
// UTF-8 to UTF-16, keeping as much as fits, cut at a character boundary: for texts shown to
// the user, where a shortened text is better than none.
void utf8ToUtf16Cut(const char* text, wchar_t* out, int32_t capacity);
// UTF-16 to UTF-8. False (and an empty result) when the text does not fit.
bool utf16ToUtf8(const wchar_t* text, char* out, int32_t capacity);
// UTF-8 path to UTF-16 within PATH_UNITS.
bool widePath(const char* path, wchar_t* out);

// The one main window and what its procedure accumulates (main thread only).
struct Win32Window {
    HWND window;
    HDC dc;
    HGLRC context;
    int32_t mode;
    HWND parent;
    HMODULE opengl;
    POINT startCursor;
    WindowPlacement saved;
    bool hasSaved;
    DisplayInfo display;
    InputFrame accumulated;
    bool minimisedBySize;
    bool displayOff;        // the console display is off (dimmed still shows the picture)
    bool leftHeld;
    bool blackWindowInput;  // set by the screensaver's black windows, turned into quit by the pump
    bool coversDesktop;     // the full-screen window covers every monitor (a panorama)
};
extern Win32Window gWin32;


LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK blackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Removes the screensaver's black windows (process exit).
void destroyBlackWindows();

// Per-monitor DPI awareness and the system DPI. The DPI functions arrived with Windows 10, so
// they are looked up at run time; older systems get the closest older call.
void makeProcessDpiAware();
UINT systemDpi();
BOOL adjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);
