// The main window on Linux under X11 (the back end wherever no Wayland session is used): an X11
// window with an EGL 4.6 core context for the visible modes, and a surfaceless EGL context for
// hidden runs, which therefore need no X server at all.
// Input is accumulated here into the same record the Windows message procedure fills.
// In window mode 5 a screensaver host owns the window, its input and its lifetime: the context
// draws into the host's window, and only its size, mapping and destruction are watched.
#include "platform/linux/window_backend.h"
#include "platform/monitors.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "base/text_builder.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>


// Drives one X11 window, or a context without a window, as a table of functions that share a
// single state record, gWin, and a single Xlib connection that openDisplay makes on first use.
// Creation takes one of three paths by mode: a surfaceless context, a window of its own, or the
// window of a host; a saved placement must be handed over before that. Afterwards each pump drains
// the event queue through handleEvent into gWin.accumulated, hands that record to the caller and
// starts a new one. Failed X requests are only noted in gLastXError, so code that cares clears it
// first and tests it afterwards. Monitor and screen-blanking queries load their libraries at run
// time and have a fallback.
struct LinuxWindow {
    int32_t mode;
    Display* display;
    Window window;
    // Set only in preview mode, where it is the window drawn into as a child; the pump asks the
    // server whether it still exists.
    Window parent;
    Colormap colormap;
    Cursor blankCursor;
    EGLDisplay egl;
    EGLContext context;
    EGLSurface surface;
    int32_t width, height;
    int32_t restoredX, restoredY, restoredW, restoredH;  // last geometry while not maximised
    WindowPlacement saved;
    bool hasSaved;
    DisplayInfo displayInfo;
    Atom wmDelete, wmProtocols, netWmState, netHidden, netFullscreen, netAbove, netMaxVert, netMaxHorz,
        netWmName, utf8String, clipboard, clipProperty, motifHints;
    int xiOpcode;
    // True once raw motion has been selected on the root window. It decides which of two sources
    // feeds the motion sums, so that one movement is not counted twice.
    bool rawMotion;
    bool focused;
    bool iconic;
    bool obscured;        // wholly covered by other windows
    bool blanked;         // the server's screen saver blanks the screen, or its monitors are off
    // The value of secondsNow at which the blanking state is next asked for. It starts at zero, so
    // the first pump with a window asks at once.
    double nextBlankCheck;
    bool leftHeld;
    bool hosted;
    bool pointerGrabbed;
    // False until the first MotionNotify has stored a position, because a difference taken from
    // the initial 0, 0 would be a jump across the window.
    bool havePointer;
    int32_t lastPointerX, lastPointerY;
    // The pointer's position on the root window at creation, in root coordinates; the screensaver
    // measures movement against it.
    int32_t startCursorX, startCursorY;
    // What has come in since the last pump. Key and button flags stay set and motion, wheel and
    // hour steps add up, so several events between two pumps are not lost.
    InputFrame accumulated;
    char clipText[64];  // what this program put on the clipboard; empty when it owns nothing
    Atom targets, textAtom;
};

static LinuxWindow gWin;
// The handler only ever writes this, so a check means: set it to zero, make a call that waits for
// the server's reply, then read it. An error left by an earlier request would otherwise look like
// a failure of this one.
static int gLastXError;

static void x11ShowPreparingTitle(bool preparing);

// Xlib's default handler ends the program on any failed request. Here windows of other programs
// may vanish between two calls, so the code is noted and the run goes on; Xlib ignores the return
// value.
static int ignoreXError(Display*, XErrorEvent* e)
{
    gLastXError = e->error_code;
    return 0;
}

// The host ends the display mode by destroying its window or by closing the display under it;
// either way the run is over, and nothing is worth reporting.
static int quietExitOnLostDisplay(Display*) { _exit(0); }
// The host ends a display mode with SIGTERM when the screen wakes up: an ordinary end, exit code 0.
static void quietExitOnTerm(int) { _exit(0); }

// Mesa's software path splits a buffer swap by the connection's request limit, which reads 0 once
// the connection has failed: a display that goes away during a swap would hold the swap in a loop
// forever. A thread that sleeps until the server hangs up ends the run instead.
static void endOnHangUp(void* connection)
{
    // The socket's number travels inside the pointer argument, so there is no memory to own or
    // free. POLLIN is not asked for: ordinary replies and events then neither wake this thread nor
    // get read away from Xlib.
    struct pollfd p = {(int)(intptr_t)connection, POLLRDHUP, 0};
    for (;;) {
        int ready = poll(&p, 1, -1);
        if (ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) _exit(0);
        // A signal only interrupts the wait and the loop starts again. Any other failure of poll
        // ends this thread alone and leaves the run going without the watch.
        if (ready < 0 && errno != EINTR) return;
    }
}

// Safe to call repeatedly: the first success is kept for the rest of the run. Monitor and
// host-window queries come through here too, so the connection may exist before any window does,
// and a non-null display does not imply a window.
static bool openDisplay()
{
    if (gWin.display) return true;
    gWin.display = XOpenDisplay(nullptr);
    if (!gWin.display) return false;
    XSetErrorHandler(ignoreXError);
    return true;
}

// The window a window manager of the old kind draws its desktop into, when there is one: what
// covers the root window is what a screensaver on the root must draw into.
static Window virtualRoot(Window root)
{
    Atom vroot = XInternAtom(gWin.display, "__SWM_VROOT", False);
    Window rootReturn, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = root;
    // If the tree cannot be read the real root is the answer, so the caller always gets a window
    // it can use.
    if (!XQueryTree(gWin.display, root, &rootReturn, &parent, &children, &count)) return root;
    // The search stops at the first child whose property names another window, as found then
    // differs from root. Most children lack the property, and for those Xlib returns no data.
    for (unsigned int i = 0; i < count && found == root; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(gWin.display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            // Xlib hands over format-32 items as C longs, 8 bytes each on 64-bit Linux, which is
            // also the size of Window. Reading them as 32-bit integers would go wrong from the
            // second item on.
            if (type == XA_WINDOW && items == 1) found = *(Window*)data;
            XFree(data);
        }
    }
    if (children) XFree(children);
    return found;
}

bool hostedWindowsSupported() { return true; }

static bool x11DisplayAvailable() { return openDisplay(); }

// Tells whether a window can serve as host. An id of 0 stands for the desktop and counts as found;
// attachToHostWindow later turns it into the virtual root. insideAnother becomes true only when
// the parent is neither the root nor the virtual root, thus when the window sits within some other
// window.
int32_t findHostWindow(uint64_t window, bool* insideAnother)
{
    *insideAnother = false;
    if (!openDisplay()) return HOST_NO_DISPLAY;
    if (window == 0) return HOST_WINDOW_FOUND;
    // Ids above 32 bits cannot name an X window, and Xlib would cut them to another id.
    if (window > 0xFFFFFFFFu) return HOST_WINDOW_MISSING;
    XWindowAttributes wa;
    // XGetWindowAttributes waits for the server's reply, so an error for an unknown id has reached
    // ignoreXError by the time it returns, and the test that follows sees it.
    gLastXError = 0;
    if (!XGetWindowAttributes(gWin.display, (Window)window, &wa) || gLastXError) return HOST_WINDOW_MISSING;
    Window rootReturn, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(gWin.display, (Window)window, &rootReturn, &parent, &children, &count)) {
        if (children) XFree(children);
        *insideAnother = parent != wa.root && parent != virtualRoot(wa.root);
    }
    return HOST_WINDOW_FOUND;
}

// Only stores the placement. createX11Window reads it once, so this has to be called before the
// window is created to have an effect.
static void x11SetSavedPlacement(WindowPlacement placement)
{
    gWin.saved = placement;
    gWin.hasSaved = true;
}

static DisplayInfo x11GetDisplayInfo() { return gWin.displayInfo; }

static void readDisplayInfo()
{
    gWin.displayInfo.rotation = 0;
    gWin.displayInfo.rotated = false;
    if (gWin.displayInfo.refreshRate <= 0.0f) gWin.displayInfo.refreshRate = 60.0f;
    char value[8];
    // Only the first character counts: "1" and "10" both turn the flag on, while "0", an empty
    // value or an unset variable leave it off.
    if (environmentValue("FA_ROTATED", value, sizeof value) && value[0] == '1') gWin.displayInfo.rotated = true;
}

// Needs neither an X connection nor a config. EGL_NO_CONFIG_KHR is allowed because the context is
// never tied to a surface, and gWin.surface stays null, which later turns presenting a frame into
// a no-op.
static bool createSurfacelessContext()
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return false;
    gWin.egl = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (gWin.egl == EGL_NO_DISPLAY || !eglInitialize(gWin.egl, &major, &minor)) return false;
    // EGL creates OpenGL ES contexts unless told otherwise, so desktop OpenGL must be bound before
    // eglCreateContext; a 4.6 core context could not be had without it.
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 6,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    gWin.context = eglCreateContext(gWin.egl, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (gWin.context == EGL_NO_CONTEXT) return false;
    return eglMakeCurrent(gWin.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, gWin.context);
}

// The False argument makes the server create a name it does not know yet, so the result does not
// depend on whether another program has used the name before.
static Atom atom(const char* name) { return XInternAtom(gWin.display, name, False); }

// Writes the state property directly, which a window manager reads when the window is mapped. That
// is why createX11Window calls this before XMapRaised; for a window already mapped, a client has
// to ask the manager by message instead.
static void setWmState(Atom* states, int count)
{
    if (count > 0)
        XChangeProperty(gWin.display, gWin.window, gWin.netWmState, XA_ATOM, 32, PropModeReplace,
                        (unsigned char*)states, count);
}

static bool isMaximised()
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool vert = false, horz = false;
    if (XGetWindowProperty(gWin.display, gWin.window, gWin.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        Atom* states = (Atom*)data;
        for (unsigned long i = 0; i < count; ++i) {
            if (states[i] == gWin.netMaxVert) vert = true;
            if (states[i] == gWin.netMaxHorz) horz = true;
        }
        XFree(data);
    }
    // Both directions are needed: a window stretched only vertically, as when it is tiled to one
    // half of the screen, still counts as not maximised and its geometry is worth remembering.
    return vert && horz;
}

// Asks the server for the position of the client area on the root window. Most window managers put
// the window inside a frame, and the coordinates in a ConfigureNotify may then be relative to that
// frame.
static void clientOrigin(int32_t* x, int32_t* y)
{
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(gWin.display, gWin.window, DefaultRootWindow(gWin.display), 0, 0, &rx, &ry, &child);
    *x = rx;
    *y = ry;
}

static void selectRawMotion()
{
    int event, error;
    // The opcode is stored because every extension event arrives as a GenericEvent, and
    // handleEvent tells XInput's events from others by comparing with it. Each early return leaves
    // rawMotion false, and motion then comes from MotionNotify.
    if (!XQueryExtension(gWin.display, "XInputExtension", &gWin.xiOpcode, &event, &error)) return;
    int major = 2, minor = 0;
    if (XIQueryVersion(gWin.display, &major, &minor) != Success) return;
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawMotion);
    XIEventMask em;
    // Raw events are delivered to the root window only, whichever window the pointer is over.
    // Choosing the master devices gives one stream for all mice; choosing all devices would report
    // each movement a second time from the physical one.
    em.deviceid = XIAllMasterDevices;
    em.mask_len = sizeof mask;
    em.mask = mask;
    gWin.rawMotion = XISelectEvents(gWin.display, DefaultRootWindow(gWin.display), &em, 1) == Success;
}

// The desktop's work area (without panels) where the window manager publishes one, else the screen.
static void workArea(Window root, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(gWin.display, root, atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (format == 32 && count >= 4) {
            long* v = (long*)data;
            // The outputs are written only when the property holds a plausible area, so callers
            // fill in the whole screen beforehand. Only the first four numbers are read, the area
            // of the first virtual desktop.
            if (v[2] > 100 && v[3] > 100) *x = (int32_t)v[0], *y = (int32_t)v[1], *w = (int32_t)v[2], *h = (int32_t)v[3];
        }
        XFree(data);
    }
}

// A manager that follows the desktop conventions keeps a window id in this property on the root.
// The answer decides whether room for a frame has to be left around a new window.
static bool windowManagerRunning(Window root)
{
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(gWin.display, root, atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        running = count == 1;
        XFree(data);
    }
    return running;
}

// The order matters here: the EGL config comes first, because its visual decides how the window
// has to be created, then the window, its properties, the surface and last the mapping. A false
// return leaves whatever was made so far in gWin.
static bool createX11Window(int32_t mode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow)
{
    if (!openDisplay()) return false;
    int screen = DefaultScreen(gWin.display);
    Window root = RootWindow(gWin.display, screen);
    int32_t screenW = DisplayWidth(gWin.display, screen);
    int32_t screenH = DisplayHeight(gWin.display, screen);

    gWin.egl = eglGetDisplay((EGLNativeDisplayType)gWin.display);
    EGLint major, minor;
    if (gWin.egl == EGL_NO_DISPLAY || !eglInitialize(gWin.egl, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint configCount = 0;
    if (!eglChooseConfig(gWin.egl, configAttributes, &config, 1, &configCount) || configCount < 1) return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 6,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    gWin.context = eglCreateContext(gWin.egl, config, EGL_NO_CONTEXT, contextAttributes);
    if (gWin.context == EGL_NO_CONTEXT) return false;

    EGLint visualId = 0;
    eglGetConfigAttrib(gWin.egl, config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo templ = {};
    // The window must have the visual that belongs to the chosen config, or eglCreateWindowSurface
    // refuses it. The screen's default visual need not be the same one.
    templ.visualid = (VisualID)visualId;
    int visualCount = 0;
    XVisualInfo* visual = XGetVisualInfo(gWin.display, VisualIDMask, &templ, &visualCount);
    if (!visual) return false;

    int32_t x = 0, y = 0, w = clientWidth, h = clientHeight;
    Window parent = root;
    if (mode == WINDOW_FULLSCREEN || mode == WINDOW_SAVER) {
        w = screenW;
        h = screenH + (gWin.displayInfo.rotated ? 1 : 0);
    } else if (mode == WINDOW_PREVIEW) {
        parent = (Window)parentWindow;
        XWindowAttributes pa;
        // The preview's parent belongs to another program and may be gone already, so its
        // existence is checked before a child is created in it.
        gLastXError = 0;
        if (!XGetWindowAttributes(gWin.display, parent, &pa) || gLastXError) {
            XFree(visual);
            return false;
        }
        // X refuses windows of zero width or height, so a parent that has not been laid out yet
        // still gets a child of at least 1 x 1.
        w = pa.width < 1 ? 1 : pa.width;
        h = pa.height < 1 ? 1 : pa.height;
        gWin.parent = parent;
    }
    bool maximise = false;
    bool placed = false;
    if (mode == WINDOW_WINDOWED) {
        // Centred in the work area, and no larger than it: a 1600 x 900 window on a 1366 x 768
        // screen would put the clock and the logo off the screen.
        int32_t areaX = 0, areaY = 0, areaW = screenW, areaH = screenH;
        workArea(root, &areaX, &areaY, &areaW, &areaH);
        int32_t frameW = 0, frameH = 0;
        if (windowManagerRunning(root)) frameW = 16, frameH = 48;  // its frame is not known before mapping
        // With a window manager on a bare 1366 x 768 screen the space offered is 1350 x 720;
        // without one it is the full 1366 x 768.
        fitWindowSize(areaW - frameW, areaH - frameH, &w, &h);
        // For a 1280 x 720 window in an area that starts at 0, 40 and measures 1920 x 1040, this
        // gives x = 320 and y = 40 + 160 = 200. The clamps below keep the title bar's corner
        // inside the area should the window be larger than it.
        x = areaX + (areaW - w) / 2;
        y = areaY + (areaH - h) / 2;
        if (x < areaX) x = areaX;
        if (y < areaY) y = areaY;
    }
    if (mode == WINDOW_WINDOWED && gWin.hasSaved && gWin.saved.width > 100 && gWin.saved.height > 100) {
        const WindowPlacement& s = gWin.saved;
        // One overlapping pixel is enough. On a screen 1920 wide, a window at left -700 with width
        // 800 reaches to 100 and is kept; at left 1920 it lies beyond the edge, as after a second
        // monitor was unplugged, and the centred position stands.
        bool onScreen = s.left < screenW && s.top < screenH && s.left + s.width > 0 && s.top + s.height > 0;
        if (onScreen) {
            x = s.left;
            y = s.top;
            w = s.width;
            h = s.height;
            maximise = s.maximised;
            placed = true;
        }
    }

    // The colormap and border pixel are not optional: when the visual differs from the parent's, X
    // would try to inherit both from the parent and fail with BadMatch.
    XSetWindowAttributes wa = {};
    gWin.colormap = XCreateColormap(gWin.display, root, visual->visual, AllocNone);
    wa.colormap = gWin.colormap;
    wa.background_pixel = BlackPixel(gWin.display, screen);
    wa.border_pixel = 0;
    wa.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                    StructureNotifyMask | FocusChangeMask | ExposureMask | PropertyChangeMask |
                    VisibilityChangeMask;
    gWin.window = XCreateWindow(gWin.display, parent, x, y, (unsigned)w, (unsigned)h, 0, visual->depth, InputOutput,
                                visual->visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &wa);
    XFree(visual);
    if (!gWin.window) return false;
    gWin.width = w;
    gWin.height = h;
    // These values are the restored geometry until x11GetWindowPlacement finds the window
    // unmaximised and refreshes them. A window that starts maximised therefore still reports the
    // size it should return to.
    gWin.restoredX = x, gWin.restoredY = y, gWin.restoredW = w, gWin.restoredH = h;

    gWin.wmProtocols = atom("WM_PROTOCOLS");
    gWin.wmDelete = atom("WM_DELETE_WINDOW");
    gWin.netWmState = atom("_NET_WM_STATE");
    gWin.netHidden = atom("_NET_WM_STATE_HIDDEN");
    gWin.netFullscreen = atom("_NET_WM_STATE_FULLSCREEN");
    gWin.netAbove = atom("_NET_WM_STATE_ABOVE");
    gWin.netMaxVert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    gWin.netMaxHorz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    gWin.netWmName = atom("_NET_WM_NAME");
    gWin.utf8String = atom("UTF8_STRING");
    gWin.clipboard = atom("CLIPBOARD");
    gWin.clipProperty = atom("MIREWING_CLIPBOARD");
    gWin.motifHints = atom("_MOTIF_WM_HINTS");
    gWin.targets = atom("TARGETS");
    gWin.textAtom = atom("TEXT");

    // A preview is a child inside another program's window, so it has no title, no close button
    // and no dealings with the window manager. The title needs gWin.window and the atoms, hence
    // its place after them.
    if (mode != WINDOW_PREVIEW) {
        x11ShowPreparingTitle(false);
        XSetWMProtocols(gWin.display, gWin.window, &gWin.wmDelete, 1);
        XClassHint cls = {(char*)"mirewing", (char*)"Mirewing"};
        XSetClassHint(gWin.display, gWin.window, &cls);
    }
    if (mode == WINDOW_FULLSCREEN || mode == WINDOW_SAVER) {
        // Borderless: no decorations, and the window manager's full-screen state where there is one.
        long hints[5] = {2, 0, 0, 0, 0};
        XChangeProperty(gWin.display, gWin.window, gWin.motifHints, gWin.motifHints, 32, PropModeReplace,
                        (unsigned char*)hints, 5);
        Atom states[2] = {gWin.netFullscreen, gWin.netAbove};
        setWmState(states, mode == WINDOW_SAVER ? 2 : 1);
    } else if (mode == WINDOW_WINDOWED) {
        XSizeHints sh = {};
        // Window managers tend to respect a position marked as the user's, but feel free to
        // replace one marked as the program's. A restored placement is the user's own choice; a
        // computed one is only a suggestion.
        sh.flags = placed ? (USPosition | USSize) : (PPosition | PSize);
        sh.x = x, sh.y = y, sh.width = w, sh.height = h;
        XSetWMNormalHints(gWin.display, gWin.window, &sh);
        if (maximise) {
            Atom states[2] = {gWin.netMaxVert, gWin.netMaxHorz};
            setWmState(states, 2);
        }
    }

    // The cursor is hidden over the picture except in the preview.
    if (mode != WINDOW_PREVIEW) {
        char empty[8] = {};
        Pixmap pixmap = XCreateBitmapFromData(gWin.display, gWin.window, empty, 8, 8);
        XColor black = {};
        // X has no call to hide the cursor. The all-zero bitmap serves as the shape and as its
        // mask, and a zero mask bit draws nothing, so the cursor is invisible whatever the
        // colours. The pixmap may be freed as soon as the cursor exists.
        gWin.blankCursor = XCreatePixmapCursor(gWin.display, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(gWin.display, pixmap);
        XDefineCursor(gWin.display, gWin.window, gWin.blankCursor);
    }

    gWin.surface = eglCreateWindowSurface(gWin.egl, config, (EGLNativeWindowType)gWin.window, nullptr);
    if (gWin.surface == EGL_NO_SURFACE) return false;
    if (!eglMakeCurrent(gWin.egl, gWin.surface, gWin.surface, gWin.context)) return false;
    // The swap interval applies to the surface current on this thread, so it has to follow
    // eglMakeCurrent.
    eglSwapInterval(gWin.egl, 1);

    // The screensaver and the preview need no mouse movement as input: the first compares pointer
    // positions in the pump, the second does not react to the mouse.
    if (mode == WINDOW_FULLSCREEN || mode == WINDOW_WINDOWED) selectRawMotion();

    XMapRaised(gWin.display, gWin.window);
    // The map request may not have taken effect yet, and the server then answers with BadMatch.
    // ignoreXError merely records that; the window manager normally gives focus to a new window in
    // any case.
    if (mode != WINDOW_PREVIEW) XSetInputFocus(gWin.display, gWin.window, RevertToParent, CurrentTime);
    XFlush(gWin.display);
    return true;
}

// An EGL config whose X visual is the window's own: a window surface must match the visual the
// window was made with, and the host chose that visual, not us. A config of the same depth is
// the fallback for drivers that name no visual.
static bool chooseConfigForVisual(VisualID visual, int depth, EGLConfig* out)
{
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig configs[256];
    EGLint count = 0;
    if (!eglChooseConfig(gWin.egl, attributes, configs, 256, &count) || count < 1) return false;
    // Remembers the first config of the right depth while the search for an exact visual goes on,
    // so an exact match later in the list still wins.
    int32_t sameDepth = -1;
    for (EGLint i = 0; i < count; ++i) {
        EGLint id = 0, size = 0;
        eglGetConfigAttrib(gWin.egl, configs[i], EGL_NATIVE_VISUAL_ID, &id);
        eglGetConfigAttrib(gWin.egl, configs[i], EGL_BUFFER_SIZE, &size);
        if ((VisualID)id == visual) {
            *out = configs[i];
            return true;
        }
        if (size == depth && sameDepth < 0) sameDepth = i;
    }
    if (sameDepth < 0) return false;
    *out = configs[sameDepth];
    return true;
}

// Unlike createX11Window this must take the window as it is: the config follows the window's
// visual, and no property, cursor, title or focus of the host's window is changed.
static bool attachToHostWindow(uint64_t hostWindow)
{
    if (!openDisplay()) return false;
    Window root = DefaultRootWindow(gWin.display);
    Window target = hostWindow ? (Window)hostWindow : virtualRoot(root);
    XWindowAttributes wa;
    gLastXError = 0;
    if (!XGetWindowAttributes(gWin.display, target, &wa) || gLastXError) return false;
    // The handlers and the watcher are installed only after the target is known to exist, so a
    // wrong id is still reported as an ordinary failure. From here on the loss of the connection
    // ends the process.
    XSetIOErrorHandler(quietExitOnLostDisplay);
    signal(SIGTERM, quietExitOnTerm);
    void* watcher = startThread(endOnHangUp, (void*)(intptr_t)ConnectionNumber(gWin.display), false);
    if (watcher) detachThread(watcher);

    gWin.egl = eglGetDisplay((EGLNativeDisplayType)gWin.display);
    EGLint major, minor;
    if (gWin.egl == EGL_NO_DISPLAY || !eglInitialize(gWin.egl, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    EGLConfig config;
    if (!chooseConfigForVisual(XVisualIDFromVisual(wa.visual), wa.depth, &config)) return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 6,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    gWin.context = eglCreateContext(gWin.egl, config, EGL_NO_CONTEXT, contextAttributes);
    if (gWin.context == EGL_NO_CONTEXT) return false;
    gWin.surface = eglCreateWindowSurface(gWin.egl, config, (EGLNativeWindowType)target, nullptr);
    if (gWin.surface == EGL_NO_SURFACE) return false;
    if (!eglMakeCurrent(gWin.egl, gWin.surface, gWin.surface, gWin.context)) return false;
    eglSwapInterval(gWin.egl, 1);

    // Only what happens to the window itself: its keys and buttons are the host's, which may
    // have selected them already (an X window takes button presses from one client only).
    XSelectInput(gWin.display, target, StructureNotifyMask | VisibilityChangeMask);
    gWin.window = target;
    gWin.hosted = true;
    gWin.width = wa.width;
    gWin.height = wa.height;
    // A window mapped before the selection above sends no further MapNotify, so its present state
    // must be read once; later changes arrive as events. The attributes were fetched at the start
    // of this function.
    gWin.iconic = wa.map_state == IsUnmapped;
    XFlush(gWin.display);
    return true;
}

static bool x11CreateMainWindow(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow)
{
    startClock();
    gWin.mode = windowMode;
    gWin.displayInfo.refreshRate = 60.0f;
    readDisplayInfo();
    // Hidden runs return before any X call. With no display and no window set by this path, the
    // window functions below find null and do nothing.
    if (windowMode == WINDOW_HIDDEN) {
        gWin.width = clientWidth;
        gWin.height = clientHeight;
        return createSurfacelessContext();
    }
    if (windowMode == WINDOW_HOSTED) return attachToHostWindow(parentWindow);
    if (!createX11Window(windowMode, clientWidth, clientHeight, parentWindow)) return false;
    Window rootReturn, childReturn;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    // Taken after the window is up, as the reference for the screensaver's movement test. Hosted
    // runs have returned before this point, as their input is not watched.
    XQueryPointer(gWin.display, DefaultRootWindow(gWin.display), &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask);
    gWin.startCursorX = rx;
    gWin.startCursorY = ry;
    return true;
}

static void x11GetClientSize(int32_t* width, int32_t* height)
{
    *width = gWin.width;
    *height = gWin.height;
}

static void x11ShowPreparingTitle(bool preparing)
{
    if (!gWin.display || !gWin.window || gWin.hosted || gWin.mode == WINDOW_PREVIEW) return;
    const char* title = preparing ? "Quorvane \xE2\x80\x93 Mirewing (wird vorbereitet \xE2\x80\xA6)" : "Quorvane \xE2\x80\x93 Mirewing";
    // Two properties carry the title: the older one gets plain ASCII for programs that know only
    // that, and _NET_WM_NAME gets UTF-8 with the real dash and ellipsis. The byte count comes from
    // textLength, so the multi-byte characters are included.
    XStoreName(gWin.display, gWin.window, preparing ? "Quorvane - Mirewing (wird vorbereitet ...)" : "Quorvane - Mirewing");
    XChangeProperty(gWin.display, gWin.window, gWin.netWmName, gWin.utf8String, 8, PropModeReplace,
                    (const unsigned char*)title, textLength(title));
    XFlush(gWin.display);
}

static void x11PresentFrame()
{
    if (gWin.surface != EGL_NO_SURFACE && gWin.surface) eglSwapBuffers(gWin.egl, gWin.surface);
}

static void x11SetSwapInterval(int32_t interval)
{
    // Values below 1 are raised to 1, so 0 does not turn off the wait for the vertical blank; 2
    // passes unchanged and halves the frame rate.
    if (gWin.surface != EGL_NO_SURFACE && gWin.surface) eglSwapInterval(gWin.egl, interval < 1 ? 1 : interval);
}

static void x11MinimiseWindow()
{
    if (gWin.display && gWin.mode != WINDOW_PREVIEW && !gWin.hosted) {
        XIconifyWindow(gWin.display, gWin.window, DefaultScreen(gWin.display));
        XFlush(gWin.display);
    }
}

static bool x11GetWindowPlacement(WindowPlacement* out)
{
    if (gWin.mode != WINDOW_WINDOWED || !gWin.display || !gWin.window) return false;
    bool maximised = isMaximised();
    // While maximised the current size is that of the screen, so the last normal geometry is left
    // as it was and reported together with the flag. A caller that saves this gets both the state
    // and the size to return to.
    if (!maximised) {
        clientOrigin(&gWin.restoredX, &gWin.restoredY);
        gWin.restoredW = gWin.width;
        gWin.restoredH = gWin.height;
    }
    *out = WindowPlacement{gWin.restoredX, gWin.restoredY, gWin.restoredW, gWin.restoredH, maximised};
    return out->width > 0 && out->height > 0;
}

static void x11WaitForInput(int32_t milliseconds)
{
    if (!gWin.display) {
        sleepMilliseconds(milliseconds);
        return;
    }
    // Xlib may already have read events from the socket into its own queue. poll sees only the
    // socket, so without this check it could sleep for the whole timeout while input is waiting.
    // XPending also sends out buffered requests.
    if (XPending(gWin.display)) return;
    struct pollfd p = {ConnectionNumber(gWin.display), POLLIN, 0};
    poll(&p, 1, milliseconds);
}

static void confinePointer(bool confine)
{
    if (!gWin.display) return;
    if (confine && !gWin.pointerGrabbed) {
        // The server may refuse the grab, for instance when the window is not visible yet or
        // another program holds the pointer. The flag then stays false and the next FocusIn tries
        // again. Naming the window as the confining one keeps the pointer inside it.
        gWin.pointerGrabbed = XGrabPointer(gWin.display, gWin.window, True,
                                           ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                           GrabModeAsync, gWin.window, None, CurrentTime) == GrabSuccess;
    } else if (!confine && gWin.pointerGrabbed) {
        XUngrabPointer(gWin.display, CurrentTime);
        gWin.pointerGrabbed = false;
    }
}

// Gives the desktop back while the process still lives: the pointer is freed and the window taken
// off the screen. The flush is needed because no event pump may follow to send the requests. A
// host's window is left mapped, as it is not ours.
static void x11ReleaseWindowForError()
{
    if (!gWin.display) return;
    confinePointer(false);
    if (gWin.window && !gWin.hosted) XUnmapWindow(gWin.display, gWin.window);
    XFlush(gWin.display);
}

static void x11BeforeExit()
{
    if (gWin.display) {
        confinePointer(false);
        XFlush(gWin.display);
    }
}

static void handleKey(XKeyEvent* e)
{
    InputFrame& a = gWin.accumulated;
    // In the screensaver any key at all ends the run, so nothing below is looked at.
    if (gWin.mode == WINDOW_SAVER) {
        a.quit = true;
        return;
    }
    // Level 0 is the unshifted symbol, so Shift and Caps Lock make no difference and the letters
    // need testing in lower case only.
    KeySym sym = XLookupKeysym(e, 0);
    bool control = (e->state & ControlMask) != 0;
    switch (sym) {
    case XK_Escape: a.quit = true; break;
    case XK_a: a.autopilot = true; break;
    case XK_l: a.logo = true; break;
    case XK_m: a.mute = true; break;
    case XK_u: a.clock = true; break;
    case XK_p:
    case XK_F12: a.photo = true; break;
    case XK_f: a.viewer = true; break;
    case XK_c:
        if (control) a.copy = true;
        break;
    case XK_v:
        if (control) a.paste = true;
        else a.viewer = true;
        break;
    case XK_KP_Add: a.hourStep += 1; break;
    case XK_KP_Subtract: a.hourStep -= 1; break;
    default:
        // The stored number is one more than the digit, so key 0 gives 1 and key 9 gives 10, and
        // the digit 0 can be told from the value 0.
        if (sym >= XK_0 && sym <= XK_9) a.digit = (int32_t)(sym - XK_0) + 1;
        else {
            // Number-pad digits arrive as KP_0..KP_9 with Num Lock on; look at the shifted level too.
            KeySym pad = XLookupKeysym(e, 1);
            if (sym >= XK_KP_0 && sym <= XK_KP_9) a.digit = (int32_t)(sym - XK_KP_0) + 1;
            else if (pad >= XK_KP_0 && pad <= XK_KP_9) a.digit = (int32_t)(pad - XK_KP_0) + 1;
        }
    }
}

static void handleButton(XButtonEvent* e, bool press)
{
    InputFrame& a = gWin.accumulated;
    if (!press) {
        // A release clears the flag in every mode, while a press sets it only outside the saver
        // and the preview. The flag lives in gWin and not in the record, because it must outlast
        // the pump that empties the record.
        if (e->button == Button1) gWin.leftHeld = false;
        return;
    }
    switch (e->button) {
    case Button1:
        if (gWin.mode == WINDOW_SAVER) a.quit = true;
        else if (gWin.mode != WINDOW_PREVIEW) gWin.leftHeld = true;
        break;
    case Button2:
    case Button3:
        if (gWin.mode != WINDOW_PREVIEW) a.quit = true;
        break;
    case Button4:
    case Button5:
        if (gWin.mode == WINDOW_SAVER) a.quit = true;
        // X reports the wheel as presses of buttons 4 (up) and 5 (down), one for each notch. Three
        // notches up and one down between two pumps add up to 2.
        a.wheel += e->button == Button4 ? 1.0f : -1.0f;
        break;
    }
}

// Another program pastes what we copied: the text in the form it asks for, or the list of forms.
static void answerSelectionRequest(XSelectionRequestEvent* r)
{
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = r->display;
    reply.requestor = r->requestor;
    reply.selection = r->selection;
    reply.target = r->target;
    reply.time = r->time;
    // None means refusal. It stays so when the text is gone or the form is unknown, and the reply
    // is sent all the same, since the other program would otherwise wait until it gives up.
    reply.property = None;
    Atom property = r->property != None ? r->property : r->target;  // old clients name no property
    if (r->selection == gWin.clipboard && gWin.clipText[0]) {
        if (r->target == gWin.targets) {
            Atom forms[4] = {gWin.targets, gWin.utf8String, XA_STRING, gWin.textAtom};
            XChangeProperty(gWin.display, r->requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char*)forms, 4);
            reply.property = property;
        } else if (r->target == gWin.utf8String || r->target == XA_STRING || r->target == gWin.textAtom) {
            // ASCII reads the same in all three forms.
            XChangeProperty(gWin.display, r->requestor, property, r->target == gWin.textAtom ? XA_STRING : r->target, 8,
                            PropModeReplace, (const unsigned char*)gWin.clipText, textLength(gWin.clipText));
            reply.property = property;
        }
    }
    XSendEvent(gWin.display, r->requestor, False, NoEventMask, (XEvent*)&reply);
    XFlush(gWin.display);
}

static void handleEvent(XEvent* e)
{
    InputFrame& a = gWin.accumulated;
    // Must come before the switch: the payload of an extension event is kept apart, and
    // XGetEventData fetches it and XFreeEventData has to release it.
    if (e->type == GenericEvent && e->xcookie.extension == gWin.xiOpcode) {
        if (XGetEventData(gWin.display, &e->xcookie)) {
            // Events selected on the root arrive even while another program is in use, so only
            // movement made while this window has the focus counts.
            if (e->xcookie.evtype == XI_RawMotion && gWin.focused) {
                XIRawEvent* raw = (XIRawEvent*)e->xcookie.data;
                const double* values = raw->raw_values;
                // The values are packed: there is one entry for each bit set in the mask, not one
                // for each axis. The pointer moves on only if axis 0 is present, so a purely
                // vertical movement finds its value in the first entry.
                if (XIMaskIsSet(raw->valuators.mask, 0)) a.motionX += (float)*values++;
                if (XIMaskIsSet(raw->valuators.mask, 1)) a.motionY += (float)*values;
            }
            XFreeEventData(gWin.display, &e->xcookie);
        }
        return;
    }
    switch (e->type) {
    case KeyPress: handleKey(&e->xkey); break;
    case ButtonPress: handleButton(&e->xbutton, true); break;
    case ButtonRelease: handleButton(&e->xbutton, false); break;
    case MotionNotify:
        // From 100, 100 to 104, 97 this adds 4 and -3. The position is stored below even when raw
        // motion is in use.
        if (!gWin.rawMotion && gWin.havePointer) {
            a.motionX += (float)(e->xmotion.x - gWin.lastPointerX);
            a.motionY += (float)(e->xmotion.y - gWin.lastPointerY);
        }
        gWin.lastPointerX = e->xmotion.x;
        gWin.lastPointerY = e->xmotion.y;
        gWin.havePointer = true;
        break;
    case ConfigureNotify:
        // The new size is picked up by x11GetClientSize, and thus by the next frame that asks for
        // it.
        if (e->xconfigure.window != gWin.window) break;
        gWin.width = e->xconfigure.width;
        gWin.height = e->xconfigure.height;
        break;
    case DestroyNotify:
        if (e->xdestroywindow.window == gWin.window) a.quit = true;
        break;
    case MapNotify: gWin.iconic = false; break;
    case UnmapNotify: gWin.iconic = true; break;
    case VisibilityNotify:
        if (e->xvisibility.window == gWin.window) gWin.obscured = e->xvisibility.state == VisibilityFullyObscured;
        break;
    case FocusIn:
        gWin.focused = true;
        if (gWin.mode == WINDOW_FULLSCREEN || gWin.mode == WINDOW_SAVER) confinePointer(true);
        break;
    case FocusOut:
        gWin.focused = false;
        // A button let go while another window has the focus may never be reported here, and the
        // held state would stick; so losing the focus counts as letting go.
        gWin.leftHeld = false;
        confinePointer(false);
        break;
    case ClientMessage:
        if (e->xclient.message_type == gWin.wmProtocols && (Atom)e->xclient.data.l[0] == gWin.wmDelete) a.quit = true;
        break;
    case SelectionRequest: answerSelectionRequest(&e->xselectionrequest); break;
    // Another program has taken the clipboard. Emptying the text makes answerSelectionRequest
    // refuse and x11ReadClipboardText ask the new owner.
    case SelectionClear: gWin.clipText[0] = 0; break;
    }
}

// The server's screen saver and its monitors' power, from the two extensions that report them;
// both libraries are loaded when first needed, so that a system without them still runs.
struct BlankingQueries {
    bool loaded;
    Bool (*saverExtension)(Display*, int*, int*);
    Status (*saverInfo)(Display*, Drawable, XScreenSaverInfo*);
    Bool (*dpmsExtension)(Display*, int*, int*);
    Status (*dpmsInfo)(Display*, CARD16*, BOOL*);
    bool haveSaver, haveDpms;
};
static BlankingQueries gBlanking;

// The null test matters: on glibc a null handle is RTLD_DEFAULT, which makes dlsym search
// everything already loaded instead of failing.
static void* librarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

static void loadBlankingQueries()
{
    BlankingQueries& q = gBlanking;
    // Set before the attempt, so a system without the libraries is asked once and not at every
    // check. The libraries are not closed again, which keeps the function pointers valid.
    q.loaded = true;
    void* saver = dlopen("libXss.so.1", RTLD_LAZY | RTLD_LOCAL);
    q.saverExtension = (Bool(*)(Display*, int*, int*))librarySymbol(saver, "XScreenSaverQueryExtension");
    q.saverInfo = (Status(*)(Display*, Drawable, XScreenSaverInfo*))librarySymbol(saver, "XScreenSaverQueryInfo");
    void* ext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_LOCAL);
    q.dpmsExtension = (Bool(*)(Display*, int*, int*))librarySymbol(ext, "DPMSQueryExtension");
    q.dpmsInfo = (Status(*)(Display*, CARD16*, BOOL*))librarySymbol(ext, "DPMSInfo");
    int events, errors;
    q.haveSaver = q.saverExtension && q.saverInfo && q.saverExtension(gWin.display, &events, &errors);
    q.haveDpms = q.dpmsExtension && q.dpmsInfo && q.dpmsExtension(gWin.display, &events, &errors);
}

// A screen saver that a client draws itself ("external") may be this very program, so only the
// server's own blanking and pattern count; monitors count when the server has put them in any
// power-saving state.
static bool screenBlanked()
{
    // Both extensions query the server, so the connection must be open; the pump makes sure of
    // that before it calls. With neither extension the screen counts as lit.
    if (!gBlanking.loaded) loadBlankingQueries();
    const BlankingQueries& q = gBlanking;
    if (q.haveSaver) {
        XScreenSaverInfo info = {};
        if (q.saverInfo(gWin.display, DefaultRootWindow(gWin.display), &info) && info.state == ScreenSaverOn &&
            info.kind != ScreenSaverExternal)
            return true;
    }
    if (q.haveDpms) {
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        // A reported level counts only while power management is enabled; standby, suspend and off
        // are all treated alike.
        if (q.dpmsInfo(gWin.display, &level, &enabled) && enabled && level != DPMSModeOn) return true;
    }
    return false;
}

static void x11PumpMessages(InputFrame* out)
{
    if (gWin.display) {
        // XPending sends buffered requests and reads what the socket holds, so the loop ends with
        // the queue empty and XNextEvent never has to wait.
        while (XPending(gWin.display)) {
            XEvent e;
            XNextEvent(gWin.display, &e);
            handleEvent(&e);
        }
        if (gWin.mode == WINDOW_SAVER) {
            Window r, c;
            int rx = 0, ry = 0, wx, wy;
            unsigned int mask;
            XQueryPointer(gWin.display, DefaultRootWindow(gWin.display), &r, &c, &rx, &ry, &wx, &wy, &mask);
            int64_t dx = rx - gWin.startCursorX, dy = ry - gWin.startCursorY;
            // The pointer must have moved more than 12 pixels in a straight line: 12, 0 gives 144
            // and stays, 8, 9 gives 145 and ends the run. Small jolts, and movement while
            // secondsNow is still at or below 0.5, are ignored.
            if (secondsNow() > 0.5 && dx * dx + dy * dy > 144) gWin.accumulated.quit = true;
        }
        // A window destroyed before its notice was selected sends none: ask the server itself.
        Window watched = gWin.mode == WINDOW_PREVIEW ? gWin.parent : gWin.hosted ? gWin.window : 0;
        if (watched) {
            XWindowAttributes wa;
            gLastXError = 0;
            if (!XGetWindowAttributes(gWin.display, watched, &wa) || gLastXError) gWin.accumulated.quit = true;
        }
    }
    // Each check costs round trips to the server, so it runs about twice a second and the last
    // answer serves the pumps between.
    if (gWin.display && gWin.window && secondsNow() >= gWin.nextBlankCheck) {
        gWin.blanked = screenBlanked();
        gWin.nextBlankCheck = secondsNow() + 0.5;
    }
    *out = gWin.accumulated;
    out->minimised = gWin.iconic;
    out->unseen = gWin.obscured || gWin.blanked;
    out->boost = gWin.leftHeld && gWin.focused;
    // All else in the record is handed out once, but a request to quit is carried into the new
    // record, so a caller that misses it in one frame sees it again in the next.
    bool quit = gWin.accumulated.quit;
    gWin.accumulated = InputFrame{};
    gWin.accumulated.quit = quit;
}

static bool x11ReadClipboardText(char* buffer, int32_t capacity)
{
    if (capacity > 0) buffer[0] = 0;
    // Below 2 there is no room for a character and its terminator. A buffer of size 1 has already
    // been emptied by the line above.
    if (!gWin.display || !gWin.window || capacity < 2) return false;
    Window owner = XGetSelectionOwner(gWin.display, gWin.clipboard);
    if (owner == None) return false;
    // What we copied ourselves: our own answer would only arrive through the next message pump.
    if (owner == gWin.window && gWin.clipText[0]) {
        return copyAsAscii((const unsigned char*)gWin.clipText, (unsigned long)textLength(gWin.clipText), buffer,
                           capacity) > 0;
    }
    // The clipboard's text is not stored in the server: the owner is asked to convert it and to
    // put it into a property of our window, and reports that with a SelectionNotify.
    XConvertSelection(gWin.display, gWin.clipboard, gWin.utf8String, gWin.clipProperty, gWin.window, CurrentTime);
    XFlush(gWin.display);
    // The owner answers through the server; give it a moment, as a paste is a one-off action.
    double deadline = secondsNow() + 0.3;
    XEvent e;
    bool answered = false;
    while (secondsNow() < deadline) {
        // Takes only the awaited answer from the queue. Keys, motion and other events stay there
        // in order for the next pump. The poll below wakes when something arrives, or after 10
        // milliseconds.
        if (XCheckTypedWindowEvent(gWin.display, gWin.window, SelectionNotify, &e)) {
            answered = true;
            break;
        }
        struct pollfd p = {ConnectionNumber(gWin.display), POLLIN, 0};
        poll(&p, 1, 10);
    }
    // An owner that cannot supply UTF-8 still answers, but names no property.
    if (!answered || e.xselection.property == None) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    int32_t n = 0;
    // The length counts units of four bytes, so this asks for more than the buffer can hold, and
    // copyAsAscii is given the capacity to limit the copy. The True argument deletes the property
    // after a complete read, leaving it clear for the next paste.
    if (XGetWindowProperty(gWin.display, gWin.window, gWin.clipProperty, 0, capacity, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8) n = copyAsAscii(data, count, buffer, capacity);
        XFree(data);
    }
    return n > 0;
}

static bool x11WriteClipboardText(const char* text)
{
    if (!gWin.display || !gWin.window || gWin.hosted) return false;
    int32_t n = 0;
    // At most 63 characters are kept, since the array of 64 also holds the terminator; longer text
    // is cut there. The text must stay in memory because it is handed over only when another
    // program asks.
    for (; text[n] && n < (int32_t)sizeof gWin.clipText - 1; ++n) gWin.clipText[n] = text[n];
    gWin.clipText[n] = 0;
    XSetSelectionOwner(gWin.display, gWin.clipboard, gWin.window, CurrentTime);
    // XSetSelectionOwner reports no result, so the server is asked who owns the clipboard now. If
    // it is not this window, the text is dropped to keep the rule that a filled clipText means
    // ownership.
    bool owned = XGetSelectionOwner(gWin.display, gWin.clipboard) == gWin.window;
    if (!owned) gWin.clipText[0] = 0;
    XFlush(gWin.display);
    return owned;
}

// The monitors from RandR, loaded when first asked for, so that a system without the library
// still runs (it then has the X screen as its one monitor).
struct RandrCalls {
    bool loaded;
    XRRScreenResources* (*resources)(Display*, Window);
    XRRCrtcInfo* (*crtcInfo)(Display*, XRRScreenResources*, RRCrtc);
    XRROutputInfo* (*outputInfo)(Display*, XRRScreenResources*, RROutput);
    RROutput (*primary)(Display*, Window);
    void (*freeResources)(XRRScreenResources*);
    void (*freeCrtc)(XRRCrtcInfo*);
    void (*freeOutput)(XRROutputInfo*);
};
static RandrCalls gRandr;

static bool loadRandr()
{
    RandrCalls& r = gRandr;
    if (r.loaded) return r.resources != nullptr;
    r.loaded = true;
    void* library = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
    r.resources = (XRRScreenResources * (*)(Display*, Window)) librarySymbol(library, "XRRGetScreenResourcesCurrent");
    r.crtcInfo = (XRRCrtcInfo * (*)(Display*, XRRScreenResources*, RRCrtc)) librarySymbol(library, "XRRGetCrtcInfo");
    r.outputInfo = (XRROutputInfo * (*)(Display*, XRRScreenResources*, RROutput)) librarySymbol(library, "XRRGetOutputInfo");
    r.primary = (RROutput(*)(Display*, Window))librarySymbol(library, "XRRGetOutputPrimary");
    r.freeResources = (void (*)(XRRScreenResources*))librarySymbol(library, "XRRFreeScreenResources");
    r.freeCrtc = (void (*)(XRRCrtcInfo*))librarySymbol(library, "XRRFreeCrtcInfo");
    r.freeOutput = (void (*)(XRROutputInfo*))librarySymbol(library, "XRRFreeOutputInfo");
    // The set is used whole or not at all. A single missing function clears resources, and that
    // pointer alone then tells later calls that RandR cannot be used.
    if (!(r.resources && r.crtcInfo && r.outputInfo && r.primary && r.freeResources && r.freeCrtc && r.freeOutput))
        r.resources = nullptr;
    return r.resources != nullptr;
}

// Fills out with at most capacity monitors and returns their number, or 0 without a display or
// without room. Otherwise there is at least one entry, and entry 0 is the only one marked primary.
int32_t readMonitors(MonitorInfo* out, int32_t capacity)
{
    if (capacity < 1 || !openDisplay()) return 0;
    Window root = DefaultRootWindow(gWin.display);
    int32_t count = 0;
    if (loadRandr()) {
        const RandrCalls& r = gRandr;
        XRRScreenResources* res = r.resources(gWin.display, root);
        RROutput primaryOutput = r.primary(gWin.display, root);
        // A monitor is a CRTC that shows something; several outputs on one CRTC show the same.
        for (int i = 0; res && i < res->ncrtc && count < capacity; ++i) {
            XRRCrtcInfo* crtc = r.crtcInfo(gWin.display, res, res->crtcs[i]);
            if (!crtc) continue;
            // A CRTC without a mode is switched off and would give a monitor of no size.
            if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
                MonitorInfo m = {crtc->x, crtc->y, (int32_t)crtc->width, (int32_t)crtc->height, 0, 0, false};
                for (int k = 0; k < crtc->noutput; ++k) {
                    if (crtc->outputs[k] == primaryOutput) m.primary = true;
                    XRROutputInfo* o = r.outputInfo(gWin.display, res, crtc->outputs[k]);
                    if (!o) continue;
                    // The first output with a known physical size supplies the millimetres for a
                    // mirrored group; projectors and virtual outputs often report 0. A panel of
                    // 600 x 340 mm turned by 90 degrees is entered as 340 x 600, to match the
                    // width and height in pixels, which are already turned.
                    if (!m.widthMm && o->mm_width > 0 && o->mm_height > 0) {
                        // A turned monitor reports the size of its panel as it stands unturned.
                        bool turned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
                        m.widthMm = (int32_t)(turned ? o->mm_height : o->mm_width);
                        m.heightMm = (int32_t)(turned ? o->mm_width : o->mm_height);
                    }
                    r.freeOutput(o);
                }
                out[count++] = m;
            }
            r.freeCrtc(crtc);
        }
        if (res) r.freeResources(res);
    }
    // Reached without RandR, and also when it lists no active CRTC: the whole X screen then stands
    // as one monitor.
    if (count == 0) {
        int screen = DefaultScreen(gWin.display);
        out[0] = MonitorInfo{0, 0, DisplayWidth(gWin.display, screen), DisplayHeight(gWin.display, screen),
                             DisplayWidthMM(gWin.display, screen), DisplayHeightMM(gWin.display, screen), true};
        count = 1;
    }
    // The primary first; without one named, the monitor at the desktop's origin.
    int32_t first = 0;
    for (int32_t i = 0; i < count; ++i)
        if (out[i].primary) first = i;
    if (!out[first].primary)
        for (int32_t i = 0; i < count; ++i)
            if (out[i].x == 0 && out[i].y == 0) first = i;
    // Exchanges two entries and does not shift the rest: A, B, C with C as the primary becomes C,
    // B, A. The flags are then rewritten to agree with the order, also when no monitor was marked
    // at all.
    MonitorInfo swap = out[0];
    out[0] = out[first];
    out[first] = swap;
    for (int32_t i = 0; i < count; ++i) out[i].primary = i == 0;
    return count;
}

// Reports the window in the same desktop coordinates that readMonitors uses, so the two can be
// compared to find the monitor it is on. False means there is no window and the outputs are
// untouched.
bool windowDesktopRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (!gWin.display || !gWin.window) return false;
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(gWin.display, gWin.window, DefaultRootWindow(gWin.display), 0, 0, &rx, &ry, &child);
    *x = rx;
    *y = ry;
    *width = gWin.width;
    *height = gWin.height;
    return true;
}

void setWindowCoversDesktop(bool) {}

// One surface, the window itself, which is current from creation on.
static int32_t x11OutputSurfaceCount() { return 1; }

// Nothing has to be made current here, as creation did that. The size is written for any index,
// but only index 0 with a non-empty area returns true and may be drawn to.
static bool x11BeginOutputSurface(int32_t index, int32_t* width, int32_t* height)
{
    x11GetClientSize(width, height);
    return index == 0 && *width > 0 && *height > 0;
}

static void x11PresentOutputSurface(int32_t index)
{
    if (index == 0) x11PresentFrame();
}

// The entries are matched by position, so their order must follow the fields of WindowBackend.
// Several share one signature, such as presenting, minimising and the two exit functions, and the
// compiler would accept these if they were swapped.
const WindowBackend gX11Backend = {
    x11SetSavedPlacement,  x11CreateMainWindow,   x11GetDisplayInfo,   x11DisplayAvailable,
    x11GetClientSize,      x11PresentFrame,       x11SetSwapInterval,  x11ShowPreparingTitle,
    x11MinimiseWindow,     x11GetWindowPlacement, x11WaitForInput,     x11ReleaseWindowForError,
    x11BeforeExit,         x11PumpMessages,       x11ReadClipboardText, x11WriteClipboardText,
    x11OutputSurfaceCount, x11BeginOutputSurface, x11PresentOutputSurface,
};
