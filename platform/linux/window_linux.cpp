// Which window system the Linux program shows itself on, and the window and input calls handed
// to that back end. A Wayland session (WAYLAND_DISPLAY set) gets a native window, and the
// wallpaper exists only there; X11 serves everything else: "--x11", the screensaver modes, the
// host's windows, a session whose Wayland libraries cannot be loaded. Hidden runs use the X11
// back end's surfaceless context, which needs no display at all.
#include "platform/console.h"
#include "platform/linux/window_backend.h"
#include "platform/system.h"
#include "base/text_builder.h"

#include <EGL/egl.h>
#include <unistd.h>

static const WindowBackend* gBackend = &gX11Backend;
static int32_t gWindowSystemChoice;

void chooseWindowSystem(int32_t choice) { gWindowSystemChoice = choice; }

#if MIREWING_WAYLAND
static bool waylandWanted()
{
    char name[600];  // a socket's name, or a whole path
    return gWindowSystemChoice != WINDOW_SYSTEM_X11 && environmentValue("WAYLAND_DISPLAY", name, sizeof name) &&
           name[0];
}
#endif

int32_t wallpaperSupport()
{
#if MIREWING_WAYLAND
    if (waylandWanted() && waylandSessionUsable()) return waylandWallpaperSupport();
#endif
    return WALLPAPER_NO_WAYLAND;
}

#if MIREWING_WAYLAND
static bool usesWayland(int32_t windowMode)
{
    if (windowMode != WINDOW_FULLSCREEN && windowMode != WINDOW_WINDOWED && windowMode != WINDOW_WALLPAPER) return false;
    return waylandWanted() && waylandSessionUsable();
}
#endif

static WindowPlacement gSaved;
static bool gHasSaved;

void setSavedPlacement(WindowPlacement placement)
{
    gSaved = placement;
    gHasSaved = true;
}

bool createMainWindow(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow)
{
#if MIREWING_WAYLAND
    if (usesWayland(windowMode)) gBackend = &gWaylandBackend;
#endif
    if (gHasSaved) gBackend->setSavedPlacement(gSaved);
    return gBackend->createMainWindow(windowMode, clientWidth, clientHeight, parentWindow);
}

DisplayInfo getDisplayInfo() { return gBackend->getDisplayInfo(); }
bool displayAvailable() { return gBackend->displayAvailable(); }
void getClientSize(int32_t* width, int32_t* height) { gBackend->getClientSize(width, height); }
void presentFrame() { gBackend->presentFrame(); }
void setSwapInterval(int32_t interval) { gBackend->setSwapInterval(interval); }
void showPreparingTitle(bool preparing) { gBackend->showPreparingTitle(preparing); }
void minimiseWindow() { gBackend->minimiseWindow(); }
bool getWindowPlacement(WindowPlacement* out) { return gBackend->getWindowPlacement(out); }
void waitForInput(int32_t milliseconds) { gBackend->waitForInput(milliseconds); }
void releaseWindowForError() { gBackend->releaseWindowForError(); }
void pumpMessages(InputFrame* out) { gBackend->pumpMessages(out); }
bool readClipboardText(char* buffer, int32_t capacity) { return gBackend->readClipboardText(buffer, capacity); }
bool writeClipboardText(const char* text) { return gBackend->writeClipboardText(text); }
int32_t outputSurfaceCount() { return gBackend->outputSurfaceCount(); }
bool beginOutputSurface(int32_t index, int32_t* width, int32_t* height)
{
    return gBackend->beginOutputSurface(index, width, height);
}
void presentOutputSurface(int32_t index) { gBackend->presentOutputSurface(index); }

// Both back ends draw through EGL.
void* resolveGlProc(const char* name) { return (void*)eglGetProcAddress(name); }

void showFatalMessage(const char* caption, const char* message)
{
    char storage[2400];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, caption);
    appendText(&b, ": ");
    appendText(&b, message);
    appendChar(&b, '\n');
    ssize_t ignored = write(2, storage, (size_t)b.length);
    (void)ignored;
}

void exitProcess(int32_t code)
{
    gBackend->beforeExit();
    // Straight out: the GL driver's own threads need no orderly teardown.
    _exit(code);
}

int32_t copyAsAscii(const unsigned char* text, unsigned long length, char* buffer, int32_t capacity)
{
    int32_t n = 0;
    for (unsigned long i = 0; i < length && text[i] && n < capacity - 1;) {
        unsigned char c = text[i++];
        if (c >= 0x80) {
            while (i < length && text[i] >= 0x80 && text[i] <= 0xBF) ++i;
            c = '?';
        }
        buffer[n++] = (char)c;
    }
    buffer[n] = 0;
    return n;
}
