// The main window on Windows: window class, the window for each window mode, the WGL
// bootstrap to a 4.6 core context, presentation, placement, monitor facts, the fatal-error
// display and the process exit. The message procedure lives in input_win32.cpp.
#include "platform/console.h"
#include "platform/monitors.h"
#include "platform/system.h"
#include "platform/win32/win32_common.h"
#include "base/text_builder.h"

// Opens and runs the program's main window on Windows. createMainWindow picks position and style
// from the window mode, creates the window, and has createContext put an OpenGL 4.6 core context
// on it; presentation, swap interval, title, placement and size queries then work on that window.
// They share their state through gWin32, which holds the window, its device context, the GL
// context, the mode and the display facts. A saved placement and the choice to cover the desktop
// are read during creation, so they have to be set before it. readMonitors stands apart and works
// without a window.
Win32Window gWin32;

// Tokens of the WGL context-creation extensions, which the system's own OpenGL headers do not
// define.
enum : int {
    WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091,
    WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092,
    WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126,
    WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x0001,
};
typedef HGLRC(WINAPI* CreateContextAttribsFn)(HDC dc, HGLRC share, const int* attributes);
typedef BOOL(WINAPI* SwapIntervalFn)(int interval);

#ifndef QS_TOUCH
#define QS_TOUCH 0x0800
#endif
#ifndef QS_POINTER
#define QS_POINTER 0x1000
#endif

// The DPI calls of Windows 10, looked up once; older systems fall back to their older calls.
typedef BOOL(WINAPI* SetDpiAwarenessContextFn)(HANDLE context);
typedef UINT(WINAPI* GetDpiForSystemFn)();
typedef BOOL(WINAPI* AdjustWindowRectExForDpiFn)(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);

static FARPROC user32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? GetProcAddress(user32, name) : nullptr;
}

// Has to run before the first window exists and before sizes are read; otherwise Windows may
// report scaled coordinates instead of real pixels. Where the per-monitor call is missing or
// refused, it falls through to system-wide awareness.
void makeProcessDpiAware()
{
    SetDpiAwarenessContextFn setContext =
        (SetDpiAwarenessContextFn)(void*)user32Function("SetProcessDpiAwarenessContext");
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext && setContext((HANDLE)(INT_PTR)-4)) return;
    SetProcessDPIAware();
}

// 96 dots per inch is 100 % scaling, so 144 means 150 %. Without GetDpiForSystem the value comes
// from the screen's device context, and 96 stands in when that gives nothing usable.
UINT systemDpi()
{
    GetDpiForSystemFn getDpi = (GetDpiForSystemFn)(void*)user32Function("GetDpiForSystem");
    if (getDpi) return getDpi();
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? (UINT)dpi : 96;
}

// Grows a client rectangle in place to the outer window rectangle, for a window without a menu.
// The older call takes no dpi, so there the argument has no effect.
BOOL adjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi)
{
    AdjustWindowRectExForDpiFn adjust = (AdjustWindowRectExForDpiFn)(void*)user32Function("AdjustWindowRectExForDpi");
    if (adjust) return adjust(rect, style, FALSE, exStyle, dpi);
    return AdjustWindowRectEx(rect, style, FALSE, exStyle);
}

// Windows starts a screensaver with "/s" or "/p <hwnd>"; no host hands over a window by id.
bool hostedWindowsSupported() { return false; }

bool displayAvailable() { return true; }

int32_t findHostWindow(uint64_t, bool* insideAnother)
{
    *insideAnother = false;
    return HOST_UNSUPPORTED;
}

void setSavedPlacement(WindowPlacement placement)
{
    // Only stored here; restoreSavedPlacement checks and applies it while the window is being
    // created.
    gWin32.saved = placement;
    gWin32.hasSaved = true;
}

DisplayInfo getDisplayInfo() { return gWin32.display; }

// Fills the display facts for the monitor and returns its rectangle.
static RECT readMonitorInfo(HMONITOR monitor)
{
    MONITORINFOEXW info = {};
    // The size tells GetMonitorInfoW that this is the extended structure, so that it also fills
    // szDevice, which EnumDisplaySettingsW needs below.
    info.cbSize = sizeof info;  // 104
    // The primary screen's size is the fallback when there is no monitor or its facts cannot be
    // read.
    RECT rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    bool haveInfo = monitor && GetMonitorInfoW(monitor, &info);
    if (haveInfo) rect = info.rcMonitor;
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;  // 220
    bool enumerated = haveInfo && EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode);
    // Frequencies 0 and 1 stand for the hardware's default rate, not for hertz, so the earlier
    // value is kept for them.
    if (enumerated && mode.dmDisplayFrequency > 1) gWin32.display.refreshRate = (float)mode.dmDisplayFrequency;
    int32_t orientation = enumerated ? (int32_t)mode.dmDisplayOrientation : 0;
    // The orientation counts quarter turns: 1 gives 90 degrees and 3 gives 270. Those two swap
    // width and height and so count as rotated, while 2 (180 degrees) does not.
    gWin32.display.rotation = orientation * 90;
    char forced[8];
    gWin32.display.rotated = orientation == 1 || orientation == 3 ||
                             (environmentValue("FA_ROTATED", forced, sizeof forced) && forced[0] == '1');
    return rect;
}

// wglGetProcAddress only answers while a context is current, so a plain legacy context is made
// first, just to fetch the function that creates the 4.6 core context. Returns false when either
// context cannot be had.
static bool createContext()
{
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;  // 40
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    // A window's pixel format can be set only once; both the legacy and the final context use this
    // one.
    SetPixelFormat(gWin32.dc, ChoosePixelFormat(gWin32.dc, &format), &format);

    HGLRC legacy = wglCreateContext(gWin32.dc);
    if (!legacy) return false;
    wglMakeCurrent(gWin32.dc, legacy);
    CreateContextAttribsFn createAttribs =
        (CreateContextAttribsFn)(void*)wglGetProcAddress("wglCreateContextAttribsARB");
    HGLRC context = nullptr;
    if (createAttribs) {
        // Pairs of name and value, ended by a single 0. A driver that cannot offer 4.6 core
        // returns null, which ends in false below.
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 6,
                                  WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        context = createAttribs(gWin32.dc, nullptr, attributes);
    }
    // The legacy context is released and deleted before the result is checked, so no path leaves
    // it behind.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!context) return false;
    if (!wglMakeCurrent(gWin32.dc, context)) {
        wglDeleteContext(context);
        return false;
    }
    // Set only once the context is current; setSwapInterval takes a null context as a sign that
    // there is nothing to set.
    gWin32.context = context;
    SwapIntervalFn swapInterval = (SwapIntervalFn)(void*)wglGetProcAddress("wglSwapIntervalEXT");
    // A hidden window presents without waiting for the display; the others start at one refresh
    // per frame.
    if (swapInterval) swapInterval(gWin32.mode == WINDOW_HIDDEN ? 0 : 1);
    // Kept for resolveGlProc, which fetches from it the entry points that wglGetProcAddress does
    // not deliver.
    gWin32.opengl = GetModuleHandleW(L"opengl32.dll");
    return true;
}

// Window mode 1: the saved placement when it is big enough and lies at least partly on a
// monitor; tells whether it asks for a maximised window.
static bool restoreSavedPlacement()
{
    const WindowPlacement& s = gWin32.saved;
    // False means both "not restored" and "restored, but not maximised"; in either case the caller
    // shows the window normally.
    if (!gWin32.hasSaved || s.width <= 100 || s.height <= 100) return false;
    RECT rect = {s.left, s.top, s.left + s.width, s.top + s.height};
    // Null when the rectangle touches no monitor, for example one saved at left 5000 on a screen
    // since unplugged. The window then stays where it was created.
    if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) return false;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;  // 44
    // Keeps the window hidden while its normal position is set; createMainWindow shows it
    // afterwards. A maximised window also returns to this rectangle when the user restores it.
    placement.showCmd = SW_HIDE;
    placement.rcNormalPosition = rect;
    SetWindowPlacement(gWin32.window, &placement);
    return s.maximised;
}

// Works in a fixed order: DPI awareness before any metric is read, position and style by mode,
// window, device context, GL context, input registration, and showing the window last. Returns
// false when the window, its device context or the GL context fails.
bool createMainWindow(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow)
{
    startClock();
    makeProcessDpiAware();
    // Set before createContext, which reads the mode to choose the first swap interval.
    gWin32.mode = windowMode;
    gWin32.parent = windowMode == WINDOW_PREVIEW ? (HWND)(uintptr_t)parentWindow : nullptr;
    // Remains in force where no monitor is read, as in preview mode, or where the driver names no
    // real frequency.
    gWin32.display.refreshRate = 60.0f;
    HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    // Gives the window one device context of its own for its whole life, so the one fetched below
    // can be kept in gWin32.dc with its pixel format.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = L"Mirewing";
    RegisterClassExW(&windowClass);

    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = clientWidth, height = clientHeight;
    DWORD style = WS_OVERLAPPEDWINDOW, exStyle = 0;
    HWND parent = nullptr;
    if (windowMode == WINDOW_FULLSCREEN || windowMode == WINDOW_SAVER) {
        HMONITOR monitor;
        if (windowMode == WINDOW_SAVER) {
            // The primary monitor's top left corner is the origin of the desktop, so the point (0,
            // 0) finds it.
            monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        } else if (HWND foreground = GetForegroundWindow()) {
            // Full screen opens on the monitor of the window the user is working in; without a
            // foreground window, the one under the cursor decides.
            monitor = MonitorFromWindow(foreground, MONITOR_DEFAULTTONEAREST);
        } else {
            POINT cursor = {0, 0};
            GetCursorPos(&cursor);
            monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
        }
        RECT r = readMonitorInfo(monitor);
        x = r.left;
        y = r.top;
        width = r.right - r.left;
        // A rotated display gets one row more, which keeps the driver from presenting the
        // window directly, past the rotation.
        height = r.bottom - r.top + (gWin32.display.rotated ? 1 : 0);
        // Replaces the single monitor's rectangle, the extra row included. With a second 1920 x
        // 1080 monitor left of an equal primary one, x is -1920 and the width 3840.
        if (gWin32.coversDesktop) {
            // One window over every monitor: one context, one swap, every monitor in the same frame.
            x = GetSystemMetrics(SM_XVIRTUALSCREEN);
            y = GetSystemMetrics(SM_YVIRTUALSCREEN);
            width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
            height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        }
        style = WS_POPUP;
        exStyle = WS_EX_APPWINDOW | (windowMode == WINDOW_SAVER ? WS_EX_TOPMOST : 0);
    } else if (windowMode == WINDOW_PREVIEW) {
        // Stays empty if the parent's size cannot be read; the limits below then give a 1 x 1
        // window. A child's position counts from its parent's client area, hence 0, 0.
        RECT r = {0, 0, 0, 0};
        GetClientRect(gWin32.parent, &r);
        x = 0;
        y = 0;
        width = r.right - r.left < 1 ? 1 : r.right - r.left;
        height = r.bottom - r.top < 1 ? 1 : r.bottom - r.top;
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        parent = gWin32.parent;
    } else {
        // Hidden mode takes this branch too, so its window is also limited to the work area.
        HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        readMonitorInfo(monitor);
        // Centred in the primary monitor's work area (without the taskbar), and no larger than it:
        // a 1600 x 900 window on a 1366 x 768 screen would put the clock and the logo off it.
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (monitor && GetMonitorInfoW(monitor, &info)) work = info.rcWork;
        // An empty rectangle grown by the frame yields the frame's own thickness: -8, -31, 8, 8
        // would make 16 wide and 39 high.
        RECT frame = {0, 0, 0, 0};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        int32_t frameW = frame.right - frame.left, frameH = frame.bottom - frame.top;
        int32_t w = clientWidth, h = clientHeight;
        // With a 1366 x 728 work area and a 16 x 39 frame the room is 1350 x 689. Asked for 1600 x
        // 900, the height is the tighter side, so the client area becomes 1224 x 689 and the
        // window 1240 x 728, at x = 63.
        fitWindowSize(work.right - work.left - frameW, work.bottom - work.top - frameH, &w, &h);
        width = w + frameW;
        height = h + frameH;
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
        // A window larger than the work area would get a negative offset from the centring; this
        // keeps its title bar and left edge within reach.
        if (x < work.left) x = work.left;
        if (y < work.top) y = work.top;
    }

    gWin32.window = CreateWindowExW(exStyle, L"Mirewing", L"Quorvane \x2013 Mirewing", style, x, y, width, height,
                                    parent, nullptr, instance, nullptr);
    if (!gWin32.window) return false;
    gWin32.dc = GetDC(gWin32.window);
    if (!gWin32.dc || !createContext()) return false;

    if (windowMode == WINDOW_FULLSCREEN || windowMode == WINDOW_WINDOWED) {
        RAWINPUTDEVICE mouse = {};
        mouse.usUsagePage = 1;
        mouse.usUsage = 2;
        // With no flags set, the ordinary mouse messages keep arriving beside the raw ones.
        mouse.dwFlags = 0;
        mouse.hwndTarget = gWin32.window;
        RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    }
    // The display's state arrives as a power-setting message; the ending process drops the
    // registration with its window.
    if (windowMode != WINDOW_HIDDEN) {
        static const GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
        RegisterPowerSettingNotification(gWin32.window, &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    // Has to come before ShowWindow, so that the window appears at its saved place straight away.
    bool maximised = windowMode == WINDOW_WINDOWED && restoreSavedPlacement();
    if (windowMode != WINDOW_HIDDEN) {
        // The preview is shown without activation, so the settings dialog around it keeps the
        // focus.
        ShowWindow(gWin32.window, windowMode == WINDOW_PREVIEW ? SW_SHOWNOACTIVATE
                                  : maximised                ? SW_SHOWMAXIMIZED
                                                             : SW_SHOW);
        if (windowMode != WINDOW_PREVIEW) SetForegroundWindow(gWin32.window);
    }
    GetCursorPos(&gWin32.startCursor);
    return true;
}

void getClientSize(int32_t* width, int32_t* height)
{
    // Without a window the size is 0 x 0.
    RECT r = {0, 0, 0, 0};
    if (gWin32.window) GetClientRect(gWin32.window, &r);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

void presentFrame() { SwapBuffers(gWin32.dc); }

// One window, one surface, current from creation on; Windows has no wallpaper mode.
int32_t outputSurfaceCount() { return 1; }

bool beginOutputSurface(int32_t index, int32_t* width, int32_t* height)
{
    getClientSize(width, height);
    // A minimised window has an empty client area, so no frame is drawn for it.
    return index == 0 && *width > 0 && *height > 0;
}

void presentOutputSurface(int32_t index)
{
    if (index == 0) presentFrame();
}

void chooseWindowSystem(int32_t) {}

int32_t wallpaperSupport() { return WALLPAPER_NO_WAYLAND; }

void setSwapInterval(int32_t interval)
{
    if (!gWin32.context || gWin32.mode == WINDOW_HIDDEN) return;
    SwapIntervalFn swapInterval = (SwapIntervalFn)(void*)wglGetProcAddress("wglSwapIntervalEXT");
    // Values below 1 are raised to 1, so a visible window cannot switch off waiting for the
    // display; 0 acts like 1.
    if (swapInterval) swapInterval(interval < 1 ? 1 : interval);
}

void showPreparingTitle(bool preparing)
{
    if (!gWin32.window || gWin32.mode == WINDOW_PREVIEW || gWin32.mode == WINDOW_HIDDEN) return;
    SetWindowTextW(gWin32.window, preparing ? L"Quorvane \x2013 Mirewing (wird vorbereitet \x2026)" : L"Quorvane \x2013 Mirewing");
}

void minimiseWindow()
{
    if (gWin32.window && gWin32.mode != WINDOW_PREVIEW) ShowWindow(gWin32.window, SW_MINIMIZE);
}

bool getWindowPlacement(WindowPlacement* out)
{
    if (gWin32.mode != WINDOW_WINDOWED || !gWin32.window) return false;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(gWin32.window, &placement)) return false;
    // The normal position is the restored rectangle even while the window is maximised or
    // minimised, so the maximised state is recorded beside it. restoreSavedPlacement turns left
    // and width back into this rectangle.
    const RECT& r = placement.rcNormalPosition;
    *out = WindowPlacement{r.left, r.top, r.right - r.left, r.bottom - r.top, IsZoomed(gWin32.window) != 0};
    return out->width > 0 && out->height > 0;
}

void waitForInput(int32_t milliseconds)
{
    // A negative time becomes a mere poll; cast directly, -1 would turn into INFINITE and wait
    // without end.
    DWORD ms = milliseconds < 0 ? 0 : (DWORD)milliseconds;
    // Systems that do not know the touch and pointer bits refuse the call; sleep there instead
    // of spinning.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT | QS_TOUCH | QS_POINTER) == WAIT_FAILED &&
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT) == WAIT_FAILED)
        Sleep(ms);
}

// Needs the context from createContext to be current, and gWin32.opengl, which is set there too.
void* resolveGlProc(const char* name)
{
    // Some drivers answer an unknown name with a small number or -1 instead of null; the
    // OpenGL 1.1 entry points come from opengl32.dll itself.
    void* p = (void*)wglGetProcAddress(name);
    intptr_t v = (intptr_t)p;
    if (v == 0 || v == 1 || v == 2 || v == 3 || v == -1)
        p = gWin32.opengl ? (void*)GetProcAddress(gWin32.opengl, name) : nullptr;
    return p;
}

void releaseWindowForError()
{
    ClipCursor(nullptr);
    // A topmost or full-screen window could otherwise cover the message box.
    if (gWin32.window) ShowWindow(gWin32.window, SW_HIDE);
}

void showFatalMessage(const char* caption, const char* message)
{
    char line[2400];
    TextBuf b = textBuf(line, sizeof line);
    appendText(&b, caption);
    appendText(&b, ": ");
    appendText(&b, message);
    appendChar(&b, '\n');
    // Written before the box, because MessageBoxW does not return until the user closes it.
    consoleWrite(line);
    wchar_t wideCaption[256];
    wchar_t wideMessage[2048];
    utf8ToUtf16Cut(caption, wideCaption, 256);
    utf8ToUtf16Cut(message, wideMessage, 2048);
    MessageBoxW(nullptr, wideMessage, wideCaption, MB_ICONERROR);
}

void exitProcess(int32_t code)
{
    ClipCursor(nullptr);
    destroyBlackWindows();
    ExitProcess((UINT)code);
}

// Read only while a full-screen or saver window is being created; later changes do not move the
// window.
void setWindowCoversDesktop(bool cover) { gWin32.coversDesktop = cover; }

// Carries the caller's array and its fill level through the LPARAM of EnumDisplayMonitors.
struct MonitorList {
    MonitorInfo* out;
    int32_t capacity, count;
};

static BOOL CALLBACK listMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MonitorList* list = (MonitorList*)data;
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    // TRUE continues the enumeration: a monitor that cannot be read is left out, and once the
    // array is full the rest are passed over.
    if (list->count >= list->capacity || !GetMonitorInfoW(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    MonitorInfo m = {r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
    // The size the display driver reports for the monitor's device; drivers without one compute
    // it from the logical dots per inch, which amounts to the nominal pixel size.
    HDC dc = CreateDCW(info.szDevice, info.szDevice, nullptr, nullptr);
    // Without a device context the size in millimetres stays 0, so callers must expect 0.
    if (dc) {
        m.widthMm = GetDeviceCaps(dc, HORZSIZE);
        m.heightMm = GetDeviceCaps(dc, VERTSIZE);
        DeleteDC(dc);
    }
    list->out[list->count++] = m;
    return TRUE;
}

int32_t readMonitors(MonitorInfo* out, int32_t capacity)
{
    // May run before createMainWindow, so the awareness is set here as well to get rectangles in
    // real pixels.
    makeProcessDpiAware();
    MonitorList list = {out, capacity, 0};
    EnumDisplayMonitors(nullptr, nullptr, listMonitor, (LPARAM)&list);
    // Swaps the primary monitor to the front: A, B (primary), C becomes B, A, C. Starting at 1
    // leaves a list that already begins with it alone.
    for (int32_t i = 1; i < list.count; ++i)
        if (out[i].primary) {
            MonitorInfo swap = out[0];
            out[0] = out[i];
            out[i] = swap;
        }
    return list.count;
}

bool windowDesktopRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (!gWin32.window) return false;
    RECT r = {0, 0, 0, 0};
    GetClientRect(gWin32.window, &r);
    // The client area's own origin, turned into desktop coordinates; title bar and frame are
    // therefore not part of the result.
    POINT corner = {0, 0};
    ClientToScreen(gWin32.window, &corner);
    *x = corner.x;
    *y = corner.y;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}
