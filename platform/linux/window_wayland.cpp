// The main window in a Wayland session: an xdg-shell toplevel (windowed or full screen) with an
// EGL 4.6 core context, the buffer scale of the outputs it is on, the keyboard through
// xkbcommon, the mouse as relative motion (locked in full screen), and the clipboard for
// location codes. Window mode 6 is the wallpaper instead: one background-layer surface per
// output through the layer-shell protocol, all drawn from one context, with no input at all.
//
// The compositor paces the frames: every presented frame asks for a frame callback, and a frame
// waits for the previous one's callback before it is shown. A surface whose callback stays away
// is not on the screen (its output is off, or it is hidden); it gets no frames until the
// callback comes, and when no surface wants one the run pauses as for a dark screen.
//
// Not here: the screensaver modes and the host's windows (X11), hidden runs (the X11 back end's
// surfaceless context needs no display), the choice between the back ends (window_linux.cpp).
#include "platform/console.h"
#include "platform/linux/wayland_library.h"
#include "platform/linux/window_backend.h"
#include "platform/system.h"
#include "base/text_builder.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

enum { MAX_OUTPUTS = 16 };

// The clipboard's forms of text, most wanted first; the forms an offer has are bits of these
// indices.
static const char* const kMimeNames[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};
static const int32_t MIME_COUNT = 5;

// Seconds a frame callback may stay away before its surface counts as not shown. The compositor
// answers within a refresh period or two while the surface is on the screen.
static const double HIDDEN_AFTER = 0.5;
// Longest wait, in milliseconds, for the previous frame's callback before a frame is shown.
static const int32_t FRAME_WAIT_MS = 50;

// A frame callback asked for and not yet answered.
struct FrameWait {
    wl_callback* callback;
    double requestedAt;  // secondsNow()
};

struct WaylandOutput {
    uint32_t name;  // the registry's name; 0 for a free slot
    wl_output* output;
    uint32_t version;
    int32_t scale;                  // buffer scale the output wants
    int32_t modeWidth, modeHeight;  // pixels of the current mode
    float refreshRate;              // Hz, 0 while unknown
    int32_t transform;              // wl_output transform
    // The wallpaper's surface on this output.
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
    bool closed;                    // the compositor took the surface away: none again on this output
    bool configured;
    int32_t width, height;          // logical size of the last configure
    int32_t bufferScale;            // scale of the buffers being drawn now
    int32_t bufferWidth, bufferHeight;  // their size in pixels
    wl_egl_window* eglWindow;
    EGLSurface eglSurface;
    FrameWait frame;
};

struct WaylandWindow {
    int32_t mode;
    bool probed, usable;
    bool lost;  // the connection failed: the run is over
    wl_display* display;
    wl_registry* registry;
    wl_compositor* compositor;
    xdg_wm_base* wmBase;
    zwlr_layer_shell_v1* layerShell;
    wl_seat* seat;
    wl_keyboard* keyboard;
    wl_pointer* pointer;
    wl_data_device_manager* dataManager;
    wl_data_device* dataDevice;
    zwp_relative_pointer_manager_v1* relativeManager;
    zwp_relative_pointer_v1* relativePointer;
    zwp_pointer_constraints_v1* constraints;
    zwp_locked_pointer_v1* lockedPointer;
    zxdg_decoration_manager_v1* decorationManager;
    WaylandOutput outputs[MAX_OUTPUTS];

    // The toplevel of window modes 0 and 1.
    wl_surface* surface;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    wl_egl_window* eglWindow;
    EGLSurface eglSurface;
    bool configured;
    int32_t width, height;                // logical size being drawn
    int32_t configureWidth, configureHeight;  // of the last configure; 0 leaves the size to us
    int32_t bufferScale;                  // scale of the buffers being drawn now
    uint32_t enteredOutputs;              // a bit per output slot the surface is on
    bool maximised, fullscreen;
    int32_t restoredW, restoredH;         // logical size while neither maximised nor full screen
    FrameWait frame;

    EGLDisplay egl;
    EGLConfig config;
    EGLContext context;
    DisplayInfo displayInfo;
    WindowPlacement saved;
    bool hasSaved;

    // Input.
    xkb_context* xkb;
    xkb_keymap* keymap;
    xkb_state* keyState;
    uint32_t inputSerial;  // of the latest key, button or focus event: a clipboard offer names it
    bool focused;
    bool leftHeld;
    bool haveAbsolute;
    double lastX, lastY;
    bool discreteAxis;     // the wheel's notches came in this pointer frame already
    int32_t repeatRate;    // keys per second; 0 no repeat
    int32_t repeatDelay;   // milliseconds
    uint32_t repeatKey;    // xkb key code held down, 0 none
    double repeatNext;
    InputFrame accumulated;

    // Clipboard.
    wl_data_offer* selection;  // what the clipboard holds now, offered by its owner
    wl_data_source* ownSource; // what this program put there, while it is there
    char clipText[64];
};

static WaylandWindow gWl;
static volatile sig_atomic_t gTerminate;

static void onTerminate(int) { gTerminate = 1; }

// The mouse steers the window that has the keyboard, as under X11; a seat without a keyboard
// gives no keyboard focus at all, and there the pointer's own focus is what counts.
static bool hasFocus() { return gWl.focused || !gWl.keyboard; }

// --- Reading the connection ------------------------------------------------------------------

// Reads what the compositor sent within `milliseconds` and runs its handlers; true when
// something arrived.
static bool readEvents(int32_t milliseconds)
{
    wl_display* d = gWl.display;
    if (!d || gWl.lost) return false;
    while (gWayland.displayPrepareRead(d) != 0) gWayland.displayDispatchPending(d);
    gWayland.displayFlush(d);
    struct pollfd p = {gWayland.displayGetFd(d), POLLIN, 0};
    int ready = poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
    if (ready > 0) gWayland.displayReadEvents(d);
    else gWayland.displayCancelRead(d);
    gWayland.displayDispatchPending(d);
    if (gWayland.displayGetError(d)) gWl.lost = true;
    return ready > 0;
}

static void frameDone(void* data, wl_callback* callback, uint32_t)
{
    FrameWait* wait = (FrameWait*)data;
    if (wait->callback == callback) wait->callback = nullptr;
    wl_callback_destroy(callback);
}
static const wl_callback_listener kFrameListener = {frameDone};

static void requestFrame(wl_surface* surface, FrameWait* wait)
{
    if (wait->callback) return;
    wait->callback = wl_surface_frame(surface);
    wl_callback_add_listener(wait->callback, &kFrameListener, wait);
    wait->requestedAt = secondsNow();
}

static void dropFrameWait(FrameWait* wait)
{
    if (wait->callback) wl_callback_destroy(wait->callback);
    wait->callback = nullptr;
}

static bool frameOverdue(const FrameWait& wait) { return wait.callback && secondsNow() - wait.requestedAt > HIDDEN_AFTER; }

// Waits a little for the previous frame's callback; true once there is none pending.
static bool awaitFrame(const FrameWait& wait)
{
    if (!wait.callback) return true;
    if (frameOverdue(wait)) return false;
    double until = secondsNow() + FRAME_WAIT_MS * 0.001;
    while (wait.callback && !gWl.lost) {
        double left = until - secondsNow();
        if (left <= 0.0) break;
        readEvents((int32_t)(left * 1000.0) + 1);
    }
    return !wait.callback;
}

// --- Outputs ---------------------------------------------------------------------------------

static void outputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                           const char*, int32_t transform)
{
    ((WaylandOutput*)data)->transform = transform;
}

static void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh)
{
    WaylandOutput* o = (WaylandOutput*)data;
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->modeWidth = width;
    o->modeHeight = height;
    if (refresh > 1000) o->refreshRate = (float)refresh * 0.001f;  // millihertz
}

static void outputDone(void*, wl_output*) {}

static void outputScale(void* data, wl_output*, int32_t factor) { ((WaylandOutput*)data)->scale = factor < 1 ? 1 : factor; }

static const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone, outputScale, nullptr, nullptr};

static int32_t outputSlot(wl_output* output)
{
    for (int32_t i = 0; i < MAX_OUTPUTS; ++i)
        if (gWl.outputs[i].name && gWl.outputs[i].output == output) return i;
    return -1;
}

static void createWallpaperSurface(WaylandOutput* o);
static void destroyWallpaperSurface(WaylandOutput* o);

// --- Globals ---------------------------------------------------------------------------------

static void wmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
static const xdg_wm_base_listener kWmBaseListener = {wmBasePing};

static void seatCapabilities(void*, wl_seat* seat, uint32_t capabilities);
static void seatName(void*, wl_seat*, const char*) {}
static const wl_seat_listener kSeatListener = {seatCapabilities, seatName};

static void ensureDataDevice();

static uint32_t lowerVersion(uint32_t offered, uint32_t wanted) { return offered < wanted ? offered : wanted; }

static void registryGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (textEquals(interface, "wl_compositor")) {
        // Version 3 brings the buffer scale.
        if (version >= 3 && !gWl.compositor)
            gWl.compositor = (wl_compositor*)wl_registry_bind(registry, name, &wl_compositor_interface,
                                                              lowerVersion(version, 4));
    } else if (textEquals(interface, "xdg_wm_base")) {
        if (!gWl.wmBase) {
            gWl.wmBase = (xdg_wm_base*)wl_registry_bind(registry, name, &xdg_wm_base_interface, lowerVersion(version, 5));
            xdg_wm_base_add_listener(gWl.wmBase, &kWmBaseListener, nullptr);
        }
    } else if (textEquals(interface, "zwlr_layer_shell_v1")) {
        if (!gWl.layerShell)
            gWl.layerShell = (zwlr_layer_shell_v1*)wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface,
                                                                     lowerVersion(version, 4));
    } else if (textEquals(interface, "wl_seat")) {
        // The first seat: a desktop has one.
        if (!gWl.seat) {
            gWl.seat = (wl_seat*)wl_registry_bind(registry, name, &wl_seat_interface, lowerVersion(version, 5));
            wl_seat_add_listener(gWl.seat, &kSeatListener, nullptr);
            ensureDataDevice();
        }
    } else if (textEquals(interface, "wl_data_device_manager")) {
        if (!gWl.dataManager) {
            gWl.dataManager = (wl_data_device_manager*)wl_registry_bind(registry, name, &wl_data_device_manager_interface,
                                                                        lowerVersion(version, 3));
            ensureDataDevice();
        }
    } else if (textEquals(interface, "zwp_relative_pointer_manager_v1")) {
        if (!gWl.relativeManager)
            gWl.relativeManager = (zwp_relative_pointer_manager_v1*)wl_registry_bind(
                registry, name, &zwp_relative_pointer_manager_v1_interface, 1);
    } else if (textEquals(interface, "zwp_pointer_constraints_v1")) {
        if (!gWl.constraints)
            gWl.constraints = (zwp_pointer_constraints_v1*)wl_registry_bind(registry, name,
                                                                            &zwp_pointer_constraints_v1_interface, 1);
    } else if (textEquals(interface, "zxdg_decoration_manager_v1")) {
        if (!gWl.decorationManager)
            gWl.decorationManager = (zxdg_decoration_manager_v1*)wl_registry_bind(registry, name,
                                                                                  &zxdg_decoration_manager_v1_interface, 1);
    } else if (textEquals(interface, "wl_output")) {
        for (int32_t i = 0; i < MAX_OUTPUTS; ++i) {
            WaylandOutput* o = &gWl.outputs[i];
            if (o->name) continue;
            *o = WaylandOutput{};
            o->name = name;
            o->scale = 1;
            o->version = lowerVersion(version, 3);
            o->output = (wl_output*)wl_registry_bind(registry, name, &wl_output_interface, o->version);
            wl_output_add_listener(o->output, &kOutputListener, o);
            // An output that appears while the wallpaper runs gets its surface at once.
            if (gWl.mode == WINDOW_WALLPAPER && gWl.context != EGL_NO_CONTEXT) createWallpaperSurface(o);
            break;
        }
    }
}

static void registryGlobalRemove(void*, wl_registry*, uint32_t name)
{
    for (int32_t i = 0; i < MAX_OUTPUTS; ++i) {
        WaylandOutput* o = &gWl.outputs[i];
        if (o->name != name) continue;
        destroyWallpaperSurface(o);
        gWl.enteredOutputs &= ~(1u << i);
        if (o->version >= 3) wl_output_release(o->output);
        else wl_output_destroy(o->output);
        *o = WaylandOutput{};
    }
}

static const wl_registry_listener kRegistryListener = {registryGlobal, registryGlobalRemove};

bool waylandSessionUsable()
{
    if (gWl.probed) return gWl.usable;
    gWl.probed = true;
    gWl.context = EGL_NO_CONTEXT;
    const char* missing = nullptr;
    char line[200];
    TextBuf b = textBuf(line, sizeof line);
    if (!loadWaylandLibrary(&missing)) {
        appendText(&b, "Wayland: ");
        appendText(&b, missing ? missing : "?");
        appendText(&b, " fehlt \xE2\x80\x93 das Fenster kommt \xC3\xBC" "ber X11.\n");
        errorWrite(line);
        return false;
    }
    gWl.display = gWayland.displayConnect(nullptr);
    if (!gWl.display) {
        appendText(&b, "Wayland: keine Verbindung zum Compositor (WAYLAND_DISPLAY) \xE2\x80\x93 das Fenster kommt \xC3\xBC"
                       "ber X11.\n");
        errorWrite(line);
        return false;
    }
    gWl.registry = wl_display_get_registry(gWl.display);
    wl_registry_add_listener(gWl.registry, &kRegistryListener, nullptr);
    // The globals, then what the bound ones tell at once (the outputs' modes and scales).
    gWayland.displayRoundtrip(gWl.display);
    gWayland.displayRoundtrip(gWl.display);
    gWl.usable = gWl.compositor && (gWl.wmBase || gWl.layerShell) && !gWayland.displayGetError(gWl.display);
    return gWl.usable;
}

int32_t waylandWallpaperSupport() { return gWl.layerShell ? WALLPAPER_AVAILABLE : WALLPAPER_NO_LAYER_SHELL; }

// --- Keyboard --------------------------------------------------------------------------------

static void keyboardKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    char* text = (char*)mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    if (!gWl.xkb) gWl.xkb = gWayland.xkbContextNew(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap =
        gWl.xkb ? gWayland.xkbKeymapNewFromString(gWl.xkb, text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr;
    munmap(text, size);
    if (!keymap) return;
    xkb_state* state = gWayland.xkbStateNew(keymap);
    if (!state) {
        gWayland.xkbKeymapUnref(keymap);
        return;
    }
    if (gWl.keyState) gWayland.xkbStateUnref(gWl.keyState);
    if (gWl.keymap) gWayland.xkbKeymapUnref(gWl.keymap);
    gWl.keymap = keymap;
    gWl.keyState = state;
    gWl.repeatKey = 0;
}

static void keyboardEnter(void*, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*)
{
    gWl.focused = true;
    gWl.inputSerial = serial;
}

static void keyboardLeave(void*, wl_keyboard*, uint32_t serial, wl_surface*)
{
    gWl.focused = false;
    gWl.leftHeld = false;
    gWl.repeatKey = 0;
    gWl.inputSerial = serial;
}

static xkb_keysym_t keySymAtLevel(xkb_keycode_t code, xkb_level_index_t level)
{
    const xkb_keysym_t* syms = nullptr;
    xkb_layout_index_t layout = gWayland.xkbStateKeyGetLayout(gWl.keyState, code);
    if (layout == XKB_LAYOUT_INVALID) layout = 0;
    int n = gWayland.xkbKeymapKeyGetSymsByLevel(gWl.keymap, code, layout, level, &syms);
    return n > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

// The same keys as the X11 window: the symbol of the key's first level decides, whatever Shift
// or Caps Lock do; the number pad's digits also count on its second level (Num Lock off).
static void handleKey(xkb_keycode_t code)
{
    if (!gWl.keymap || !gWl.keyState) return;
    InputFrame& a = gWl.accumulated;
    xkb_keysym_t sym = keySymAtLevel(code, 0);
    bool control = gWayland.xkbStateModNameIsActive(gWl.keyState, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    switch (sym) {
    case XKB_KEY_Escape: a.quit = true; break;
    case XKB_KEY_a: a.autopilot = true; break;
    case XKB_KEY_l: a.logo = true; break;
    case XKB_KEY_m: a.mute = true; break;
    case XKB_KEY_u: a.clock = true; break;
    case XKB_KEY_p:
    case XKB_KEY_F12: a.photo = true; break;
    case XKB_KEY_f: a.viewer = true; break;
    case XKB_KEY_c:
        if (control) a.copy = true;
        break;
    case XKB_KEY_v:
        if (control) a.paste = true;
        else a.viewer = true;
        break;
    case XKB_KEY_KP_Add: a.hourStep += 1; break;
    case XKB_KEY_KP_Subtract: a.hourStep -= 1; break;
    default:
        if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) a.digit = (int32_t)(sym - XKB_KEY_0) + 1;
        else if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) a.digit = (int32_t)(sym - XKB_KEY_KP_0) + 1;
        else {
            xkb_keysym_t pad = keySymAtLevel(code, 1);
            if (pad >= XKB_KEY_KP_0 && pad <= XKB_KEY_KP_9) a.digit = (int32_t)(pad - XKB_KEY_KP_0) + 1;
        }
    }
}

static void keyboardKey(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state)
{
    gWl.inputSerial = serial;
    xkb_keycode_t code = key + 8;  // evdev codes start 8 below the keymap's
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        handleKey(code);
        // A held key repeats as it does under X11; the client repeats it itself here.
        bool repeats = gWl.keymap && gWayland.xkbKeymapKeyRepeats(gWl.keymap, code);
        gWl.repeatKey = repeats && gWl.repeatRate > 0 ? code : 0;
        gWl.repeatNext = secondsNow() + gWl.repeatDelay * 0.001;
    } else if (code == gWl.repeatKey) {
        gWl.repeatKey = 0;
    }
}

static void keyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                              uint32_t group)
{
    if (gWl.keyState) gWayland.xkbStateUpdateMask(gWl.keyState, depressed, latched, locked, 0, 0, group);
}

static void keyboardRepeatInfo(void*, wl_keyboard*, int32_t rate, int32_t delay)
{
    gWl.repeatRate = rate < 0 ? 0 : rate;
    gWl.repeatDelay = delay < 0 ? 0 : delay;
}

static const wl_keyboard_listener kKeyboardListener = {keyboardKeymap, keyboardEnter,     keyboardLeave,
                                                       keyboardKey,    keyboardModifiers, keyboardRepeatInfo};

static void repeatHeldKey()
{
    if (!gWl.repeatKey || gWl.repeatRate <= 0) return;
    double now = secondsNow();
    double period = 1.0 / gWl.repeatRate;
    // A slow frame repeats a few times at most, not the whole backlog.
    for (int32_t i = 0; i < 4 && now >= gWl.repeatNext; ++i) {
        handleKey(gWl.repeatKey);
        gWl.repeatNext += period;
    }
    if (now >= gWl.repeatNext) gWl.repeatNext = now + period;
}

// --- Pointer ---------------------------------------------------------------------------------

static void lockedPointerLocked(void*, zwp_locked_pointer_v1*) {}
static void lockedPointerUnlocked(void*, zwp_locked_pointer_v1*) {}
static const zwp_locked_pointer_v1_listener kLockedListener = {lockedPointerLocked, lockedPointerUnlocked};

// Full screen holds the pointer, as the X11 window grabs it: the mouse steers and never leaves
// the picture. The compositor applies the lock whenever the window has the pointer's focus.
static void lockPointer()
{
    if (gWl.mode != WINDOW_FULLSCREEN || gWl.lockedPointer || !gWl.constraints || !gWl.pointer || !gWl.surface) return;
    gWl.lockedPointer = zwp_pointer_constraints_v1_lock_pointer(gWl.constraints, gWl.surface, gWl.pointer, nullptr,
                                                                ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_PERSISTENT);
    zwp_locked_pointer_v1_add_listener(gWl.lockedPointer, &kLockedListener, nullptr);
}

static void unlockPointer()
{
    if (gWl.lockedPointer) zwp_locked_pointer_v1_destroy(gWl.lockedPointer);
    gWl.lockedPointer = nullptr;
}

static void pointerEnter(void*, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t)
{
    gWl.inputSerial = serial;
    gWl.haveAbsolute = false;
    // The cursor is hidden over the picture.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    lockPointer();
}

static void pointerLeave(void*, wl_pointer*, uint32_t serial, wl_surface*)
{
    gWl.inputSerial = serial;
    gWl.haveAbsolute = false;
}

static void pointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    double px = wl_fixed_to_double(x), py = wl_fixed_to_double(y);
    // Without relative motion, the pointer's own steps are all there is.
    if (!gWl.relativePointer && gWl.haveAbsolute && hasFocus()) {
        gWl.accumulated.motionX += (float)(px - gWl.lastX);
        gWl.accumulated.motionY += (float)(py - gWl.lastY);
    }
    gWl.lastX = px;
    gWl.lastY = py;
    gWl.haveAbsolute = true;
}

static void pointerButton(void*, wl_pointer*, uint32_t serial, uint32_t, uint32_t button, uint32_t state)
{
    gWl.inputSerial = serial;
    bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (button == BTN_LEFT) gWl.leftHeld = press;
    else if ((button == BTN_RIGHT || button == BTN_MIDDLE) && press) gWl.accumulated.quit = true;
}

// One notch of a wheel scrolls 10 units in the compositors' convention; a notch up is +1, as a
// press of X11's button 4.
static void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value)
{
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || gWl.discreteAxis) return;
    gWl.accumulated.wheel -= (float)(wl_fixed_to_double(value) / 10.0);
}

static void pointerFrame(void*, wl_pointer*) { gWl.discreteAxis = false; }
static void pointerAxisSource(void*, wl_pointer*, uint32_t) {}
static void pointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}

static void pointerAxisDiscrete(void*, wl_pointer*, uint32_t axis, int32_t discrete)
{
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    gWl.accumulated.wheel -= (float)discrete;
    gWl.discreteAxis = true;
}

static const wl_pointer_listener kPointerListener = {pointerEnter,      pointerLeave,    pointerMotion,
                                                     pointerButton,     pointerAxis,     pointerFrame,
                                                     pointerAxisSource, pointerAxisStop, pointerAxisDiscrete,
                                                     nullptr};

// Device counts without the pointer's acceleration, as X11's raw motion gives them.
static void relativeMotion(void*, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t, wl_fixed_t,
                           wl_fixed_t dxRaw, wl_fixed_t dyRaw)
{
    if (!hasFocus()) return;
    gWl.accumulated.motionX += (float)wl_fixed_to_double(dxRaw);
    gWl.accumulated.motionY += (float)wl_fixed_to_double(dyRaw);
}
static const zwp_relative_pointer_v1_listener kRelativeListener = {relativeMotion};

static void ensureRelativePointer()
{
    if (gWl.relativePointer || !gWl.relativeManager || !gWl.pointer) return;
    gWl.relativePointer = zwp_relative_pointer_manager_v1_get_relative_pointer(gWl.relativeManager, gWl.pointer);
    zwp_relative_pointer_v1_add_listener(gWl.relativePointer, &kRelativeListener, nullptr);
}

// The wallpaper takes no input: it asks for no keyboard or pointer.
static void seatCapabilities(void*, wl_seat* seat, uint32_t capabilities)
{
    bool wantInput = gWl.mode != WINDOW_WALLPAPER;
    bool keyboard = wantInput && (capabilities & WL_SEAT_CAPABILITY_KEYBOARD);
    bool pointer = wantInput && (capabilities & WL_SEAT_CAPABILITY_POINTER);
    if (keyboard && !gWl.keyboard) {
        gWl.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(gWl.keyboard, &kKeyboardListener, nullptr);
    } else if (!keyboard && gWl.keyboard) {
        wl_keyboard_destroy(gWl.keyboard);
        gWl.keyboard = nullptr;
        gWl.focused = false;
        gWl.repeatKey = 0;
    }
    if (pointer && !gWl.pointer) {
        gWl.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(gWl.pointer, &kPointerListener, nullptr);
    } else if (!pointer && gWl.pointer) {
        unlockPointer();
        if (gWl.relativePointer) zwp_relative_pointer_v1_destroy(gWl.relativePointer);
        gWl.relativePointer = nullptr;
        wl_pointer_destroy(gWl.pointer);
        gWl.pointer = nullptr;
        gWl.leftHeld = false;
    }
}

// --- Clipboard -------------------------------------------------------------------------------

// The forms an offer has are kept in its user data, as bits.
static void offerOffer(void*, wl_data_offer* offer, const char* mime)
{
    uint32_t forms = (uint32_t)(uintptr_t)wl_data_offer_get_user_data(offer);
    for (int32_t i = 0; i < MIME_COUNT; ++i)
        if (textEquals(mime, kMimeNames[i])) forms |= 1u << i;
    wl_data_offer_set_user_data(offer, (void*)(uintptr_t)forms);
}
static void offerSourceActions(void*, wl_data_offer*, uint32_t) {}
static void offerAction(void*, wl_data_offer*, uint32_t) {}
static const wl_data_offer_listener kOfferListener = {offerOffer, offerSourceActions, offerAction};

static void deviceDataOffer(void*, wl_data_device*, wl_data_offer* offer)
{
    wl_data_offer_add_listener(offer, &kOfferListener, nullptr);
}

// Nothing is dropped onto the picture.
static void deviceEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* offer)
{
    if (offer) wl_data_offer_destroy(offer);
}
static void deviceLeave(void*, wl_data_device*) {}
static void deviceMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
static void deviceDrop(void*, wl_data_device*) {}

static void deviceSelection(void*, wl_data_device*, wl_data_offer* offer)
{
    if (gWl.selection && gWl.selection != offer) wl_data_offer_destroy(gWl.selection);
    gWl.selection = offer;
}

static const wl_data_device_listener kDeviceListener = {deviceDataOffer, deviceEnter, deviceLeave,
                                                        deviceMotion,    deviceDrop,  deviceSelection};

static void ensureDataDevice()
{
    if (gWl.dataDevice || !gWl.dataManager || !gWl.seat) return;
    gWl.dataDevice = wl_data_device_manager_get_data_device(gWl.dataManager, gWl.seat);
    wl_data_device_add_listener(gWl.dataDevice, &kDeviceListener, nullptr);
}

static void sourceTarget(void*, wl_data_source*, const char*) {}

// Another program pastes what we copied: the text in whichever form it asked for, since ASCII
// reads the same in all of them.
static void sourceSend(void*, wl_data_source* source, const char*, int32_t fd)
{
    if (source == gWl.ownSource) {
        int32_t length = textLength(gWl.clipText);
        ssize_t written = write(fd, gWl.clipText, (size_t)length);
        (void)written;
    }
    close(fd);
}

static void sourceCancelled(void*, wl_data_source* source)
{
    if (source == gWl.ownSource) {
        gWl.ownSource = nullptr;
        gWl.clipText[0] = 0;
    }
    wl_data_source_destroy(source);
}

static void sourceDropPerformed(void*, wl_data_source*) {}
static void sourceFinished(void*, wl_data_source*) {}
static void sourceAction(void*, wl_data_source*, uint32_t) {}
static const wl_data_source_listener kSourceListener = {sourceTarget,        sourceSend,     sourceCancelled,
                                                        sourceDropPerformed, sourceFinished, sourceAction};

static bool waylandReadClipboardText(char* buffer, int32_t capacity)
{
    if (capacity > 0) buffer[0] = 0;
    if (capacity < 2 || !gWl.display || gWl.lost) return false;
    // What we copied ourselves: our own answer would only be written by the next message pump.
    if (gWl.ownSource && gWl.clipText[0])
        return copyAsAscii((const unsigned char*)gWl.clipText, (unsigned long)textLength(gWl.clipText), buffer,
                           capacity) > 0;
    if (!gWl.selection) return false;
    uint32_t forms = (uint32_t)(uintptr_t)wl_data_offer_get_user_data(gWl.selection);
    int32_t form = -1;
    for (int32_t i = 0; i < MIME_COUNT && form < 0; ++i)
        if (forms & (1u << i)) form = i;
    if (form < 0) return false;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    wl_data_offer_receive(gWl.selection, kMimeNames[form], pipeEnds[1]);
    close(pipeEnds[1]);
    gWayland.displayFlush(gWl.display);
    // The owner writes through a pipe of its own; a paste is a one-off action, so it gets a
    // moment, and what does not fit is read and dropped.
    static unsigned char received[4096];
    unsigned long length = 0;
    double deadline = secondsNow() + 0.3;
    for (;;) {
        int32_t left = (int32_t)((deadline - secondsNow()) * 1000.0);
        if (left <= 0) break;
        struct pollfd p = {pipeEnds[0], POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        unsigned char chunk[512];
        ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && length < sizeof received; ++i) received[length++] = chunk[i];
    }
    close(pipeEnds[0]);
    return copyAsAscii(received, length, buffer, capacity) > 0;
}

static bool waylandWriteClipboardText(const char* text)
{
    if (!gWl.dataManager || !gWl.dataDevice || gWl.lost || gWl.mode == WINDOW_WALLPAPER) return false;
    wl_data_source* source = wl_data_device_manager_create_data_source(gWl.dataManager);
    if (!source) return false;
    wl_data_source_add_listener(source, &kSourceListener, nullptr);
    for (int32_t i = 0; i < MIME_COUNT; ++i) wl_data_source_offer(source, kMimeNames[i]);
    // The text belongs to the new source from now on; the one it replaces hears "cancelled".
    int32_t n = 0;
    for (; text[n] && n < (int32_t)sizeof gWl.clipText - 1; ++n) gWl.clipText[n] = text[n];
    gWl.clipText[n] = 0;
    gWl.ownSource = source;
    // The offer is tied to the key press that asked for it; a compositor that refuses it cancels
    // the source, which the round trip brings back before the answer.
    wl_data_device_set_selection(gWl.dataDevice, source, gWl.inputSerial);
    gWayland.displayRoundtrip(gWl.display);
    if (gWayland.displayGetError(gWl.display)) gWl.lost = true;
    return gWl.ownSource == source;
}

// --- EGL -------------------------------------------------------------------------------------

static bool initEgl()
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return false;
    gWl.egl = getPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, gWl.display, nullptr);
    EGLint major, minor;
    if (gWl.egl == EGL_NO_DISPLAY || !eglInitialize(gWl.egl, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(gWl.egl, attributes, configs, 64, &count) || count < 1) return false;
    // A buffer without alpha: the compositor would otherwise blend the picture with what lies
    // under it wherever a pass leaves alpha below one.
    gWl.config = configs[0];
    for (EGLint i = 0; i < count; ++i) {
        EGLint alpha = 0;
        eglGetConfigAttrib(gWl.egl, configs[i], EGL_ALPHA_SIZE, &alpha);
        if (alpha == 0) {
            gWl.config = configs[i];
            break;
        }
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 6,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    gWl.context = eglCreateContext(gWl.egl, gWl.config, EGL_NO_CONTEXT, contextAttributes);
    return gWl.context != EGL_NO_CONTEXT;
}

static bool makeSurfaceCurrent(EGLSurface surface) { return eglMakeCurrent(gWl.egl, surface, surface, gWl.context); }

// --- Display facts ---------------------------------------------------------------------------

static int32_t rotationOf(int32_t transform) { return (transform & 3) * 90; }

// The refresh rate and rotation of the output the picture is on: the toplevel's first output,
// or for the wallpaper the fastest one (a cap of "the display's rate" follows it); the first
// output until the window is on one.
static void readDisplayInfo()
{
    int32_t chosen = -1;
    for (int32_t i = 0; i < MAX_OUTPUTS; ++i) {
        const WaylandOutput& o = gWl.outputs[i];
        if (!o.name) continue;
        if (chosen < 0) chosen = i;
        if (gWl.mode == WINDOW_WALLPAPER) {
            if (o.surface && o.refreshRate > gWl.outputs[chosen].refreshRate) chosen = i;
        } else if (gWl.enteredOutputs & (1u << i)) {
            chosen = i;
            break;
        }
    }
    DisplayInfo info = {0, false, 60.0f};
    if (chosen >= 0) {
        const WaylandOutput& o = gWl.outputs[chosen];
        if (o.refreshRate > 1.0f) info.refreshRate = o.refreshRate;
        info.rotation = rotationOf(o.transform);
    }
    info.rotated = info.rotation == 90 || info.rotation == 270;
    char value[8];
    if (environmentValue("FA_ROTATED", value, sizeof value) && value[0] == '1') info.rotated = true;
    gWl.displayInfo = info;
}

// --- The toplevel ----------------------------------------------------------------------------

static void surfaceEnter(void*, wl_surface*, wl_output* output)
{
    int32_t slot = outputSlot(output);
    if (slot >= 0) gWl.enteredOutputs |= 1u << slot;
    readDisplayInfo();
}

static void surfaceLeave(void*, wl_surface*, wl_output* output)
{
    int32_t slot = outputSlot(output);
    if (slot >= 0) gWl.enteredOutputs &= ~(1u << slot);
    readDisplayInfo();
}

static const wl_surface_listener kSurfaceListener = {surfaceEnter, surfaceLeave};

// The finest scale of the outputs the window is on, so that it is sharp on every one of them;
// until the compositor says where it is, the scale it was made with.
static int32_t toplevelScale()
{
    int32_t scale = 0;
    for (int32_t i = 0; i < MAX_OUTPUTS; ++i)
        if ((gWl.enteredOutputs & (1u << i)) && gWl.outputs[i].name && gWl.outputs[i].scale > scale)
            scale = gWl.outputs[i].scale;
    return scale > 0 ? scale : gWl.bufferScale > 0 ? gWl.bufferScale : 1;
}

// The output a new window most likely appears on: the compositor does not say before it shows
// the window, and the first output is where it starts when nothing else counts.
static const WaylandOutput* firstOutput()
{
    for (const WaylandOutput& o : gWl.outputs)
        if (o.name && o.modeWidth > 0 && o.modeHeight > 0) return &o;
    return nullptr;
}

// An output's size in its logical pixels, the unit of a window's size.
static void logicalSize(const WaylandOutput& o, int32_t* width, int32_t* height)
{
    int32_t scale = o.scale < 1 ? 1 : o.scale;
    bool turned = (o.transform & 1) != 0;
    *width = (turned ? o.modeHeight : o.modeWidth) / scale;
    *height = (turned ? o.modeWidth : o.modeHeight) / scale;
}

static void xdgSurfaceConfigure(void*, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    gWl.configured = true;
}
static const xdg_surface_listener kXdgSurfaceListener = {xdgSurfaceConfigure};

static void toplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array* states)
{
    gWl.configureWidth = width;
    gWl.configureHeight = height;
    gWl.maximised = false;
    gWl.fullscreen = false;
    const uint32_t* state = (const uint32_t*)states->data;
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED) gWl.maximised = true;
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) gWl.fullscreen = true;
    }
}

static void toplevelClose(void*, xdg_toplevel*) { gWl.accumulated.quit = true; }
static void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
static void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
static const xdg_toplevel_listener kToplevelListener = {toplevelConfigure, toplevelClose, toplevelBounds,
                                                        toplevelCapabilities};

static void waylandShowPreparingTitle(bool preparing)
{
    if (!gWl.toplevel) return;
    xdg_toplevel_set_title(gWl.toplevel, preparing ? "Quorvane \xE2\x80\x93 Mirewing (wird vorbereitet \xE2\x80\xA6)"
                                                   : "Quorvane \xE2\x80\x93 Mirewing");
    gWayland.displayFlush(gWl.display);
}

// The size the window asks for, in logical pixels: the whole output in full screen; the asked
// size fitted to the output (less room for a frame that a compositor may draw) or the saved one
// in a window. The compositor's first configure may leave the size to the window, and the
// first frames are drawn at this size until it says more.
static void requestedSize(int32_t clientWidth, int32_t clientHeight, int32_t* width, int32_t* height, bool* maximise)
{
    *width = clientWidth;
    *height = clientHeight;
    *maximise = false;
    if (const WaylandOutput* o = firstOutput()) {
        int32_t roomW, roomH;
        logicalSize(*o, &roomW, &roomH);
        if (gWl.mode == WINDOW_FULLSCREEN) *width = roomW, *height = roomH;
        else fitWindowSize(roomW - 16, roomH - 48, width, height);
    }
    if (gWl.mode == WINDOW_WINDOWED && gWl.hasSaved && gWl.saved.width > 100 && gWl.saved.height > 100) {
        *width = gWl.saved.width;
        *height = gWl.saved.height;
        *maximise = gWl.saved.maximised;
    }
}

// A configure's size, a scale that changed: the buffers follow before the next frame is drawn.
static void applyToplevelSize()
{
    int32_t width = gWl.configureWidth > 0 ? gWl.configureWidth : gWl.width;
    int32_t height = gWl.configureHeight > 0 ? gWl.configureHeight : gWl.height;
    int32_t scale = toplevelScale();
    if (width == gWl.width && height == gWl.height && scale == gWl.bufferScale) return;
    gWl.width = width;
    gWl.height = height;
    if (scale != gWl.bufferScale) wl_surface_set_buffer_scale(gWl.surface, scale);
    gWl.bufferScale = scale;
    if (gWl.eglWindow) gWayland.eglWindowResize(gWl.eglWindow, width * scale, height * scale, 0, 0);
}

static bool createToplevel(int32_t clientWidth, int32_t clientHeight)
{
    if (!gWl.wmBase) return false;
    gWl.surface = wl_compositor_create_surface(gWl.compositor);
    wl_surface_add_listener(gWl.surface, &kSurfaceListener, nullptr);
    gWl.xdgSurface = xdg_wm_base_get_xdg_surface(gWl.wmBase, gWl.surface);
    xdg_surface_add_listener(gWl.xdgSurface, &kXdgSurfaceListener, nullptr);
    gWl.toplevel = xdg_surface_get_toplevel(gWl.xdgSurface);
    xdg_toplevel_add_listener(gWl.toplevel, &kToplevelListener, nullptr);
    xdg_toplevel_set_app_id(gWl.toplevel, "mirewing");
    waylandShowPreparingTitle(false);
    // The frame around the window (title, close button) is the compositor's where it draws one:
    // the program draws none of its own.
    if (gWl.decorationManager)
        zxdg_toplevel_decoration_v1_set_mode(
            zxdg_decoration_manager_v1_get_toplevel_decoration(gWl.decorationManager, gWl.toplevel),
            ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);

    int32_t width, height;
    bool maximise;
    requestedSize(clientWidth, clientHeight, &width, &height, &maximise);
    if (gWl.mode == WINDOW_FULLSCREEN) xdg_toplevel_set_fullscreen(gWl.toplevel, nullptr);
    else if (maximise) xdg_toplevel_set_maximized(gWl.toplevel);
    wl_surface_commit(gWl.surface);
    // The first configure says what the compositor makes of the window before anything is drawn.
    double deadline = secondsNow() + 5.0;
    while (!gWl.configured && !gWl.lost && secondsNow() < deadline) readEvents(100);
    if (!gWl.configured) return false;
    gWl.width = width;
    gWl.height = height;
    const WaylandOutput* first = firstOutput();
    gWl.bufferScale = first && first->scale > 1 ? first->scale : 1;
    wl_surface_set_buffer_scale(gWl.surface, gWl.bufferScale);
    applyToplevelSize();
    gWl.restoredW = gWl.width;
    gWl.restoredH = gWl.height;

    gWl.eglWindow = gWayland.eglWindowCreate(gWl.surface, gWl.width * gWl.bufferScale, gWl.height * gWl.bufferScale);
    if (!gWl.eglWindow) return false;
    gWl.eglSurface = eglCreateWindowSurface(gWl.egl, gWl.config, (EGLNativeWindowType)gWl.eglWindow, nullptr);
    if (gWl.eglSurface == EGL_NO_SURFACE) return false;
    if (!makeSurfaceCurrent(gWl.eglSurface)) return false;
    eglSwapInterval(gWl.egl, 0);
    return true;
}

// --- The wallpaper ---------------------------------------------------------------------------

static void layerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height)
{
    WaylandOutput* o = (WaylandOutput*)data;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    o->width = (int32_t)width;
    o->height = (int32_t)height;
    o->configured = true;
}

static void layerClosed(void* data, zwlr_layer_surface_v1*)
{
    WaylandOutput* o = (WaylandOutput*)data;
    destroyWallpaperSurface(o);
    o->closed = true;
}

static const zwlr_layer_surface_v1_listener kLayerListener = {layerConfigure, layerClosed};

// A background-layer surface over the whole output, under every window and panel, that takes no
// keyboard focus and lets every pointer event through.
static void createWallpaperSurface(WaylandOutput* o)
{
    if (o->surface || o->closed || !gWl.layerShell) return;
    o->surface = wl_compositor_create_surface(gWl.compositor);
    o->layer = zwlr_layer_shell_v1_get_layer_surface(gWl.layerShell, o->surface, o->output,
                                                     ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "mirewing");
    zwlr_layer_surface_v1_add_listener(o->layer, &kLayerListener, o);
    zwlr_layer_surface_v1_set_size(o->layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(o->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(o->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_region* none = wl_compositor_create_region(gWl.compositor);
    wl_surface_set_input_region(o->surface, none);
    wl_region_destroy(none);
    wl_surface_commit(o->surface);
    o->configured = false;
}

static void destroyWallpaperSurface(WaylandOutput* o)
{
    dropFrameWait(&o->frame);
    if (o->eglSurface != EGL_NO_SURFACE && o->eglSurface) {
        if (eglGetCurrentSurface(EGL_DRAW) == o->eglSurface)
            eglMakeCurrent(gWl.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, gWl.context);
        eglDestroySurface(gWl.egl, o->eglSurface);
    }
    o->eglSurface = EGL_NO_SURFACE;
    if (o->eglWindow) gWayland.eglWindowDestroy(o->eglWindow);
    o->eglWindow = nullptr;
    if (o->layer) zwlr_layer_surface_v1_destroy(o->layer);
    o->layer = nullptr;
    if (o->surface) wl_surface_destroy(o->surface);
    o->surface = nullptr;
    o->configured = false;
}

// The buffers of a configured surface, made once its size is known and made to follow size and
// scale afterwards.
static void prepareWallpaperBuffers(WaylandOutput* o)
{
    if (!o->surface || !o->configured || o->width < 1 || o->height < 1) return;
    int32_t scale = o->scale < 1 ? 1 : o->scale;
    int32_t width = o->width * scale, height = o->height * scale;
    if (!o->eglWindow) {
        wl_surface_set_buffer_scale(o->surface, scale);
        o->bufferScale = scale;
        o->bufferWidth = width;
        o->bufferHeight = height;
        o->eglWindow = gWayland.eglWindowCreate(o->surface, width, height);
        if (!o->eglWindow) return;
        o->eglSurface = eglCreateWindowSurface(gWl.egl, gWl.config, (EGLNativeWindowType)o->eglWindow, nullptr);
        if (o->eglSurface == EGL_NO_SURFACE) return;
        // The interval belongs to the surface current when it is set.
        if (makeSurfaceCurrent(o->eglSurface)) eglSwapInterval(gWl.egl, 0);
        return;
    }
    if (width == o->bufferWidth && height == o->bufferHeight && scale == o->bufferScale) return;
    gWayland.eglWindowResize(o->eglWindow, width, height, 0, 0);
    if (scale != o->bufferScale) wl_surface_set_buffer_scale(o->surface, scale);
    o->bufferScale = scale;
    o->bufferWidth = width;
    o->bufferHeight = height;
}

static bool wallpaperLive(const WaylandOutput& o) { return o.name && o.eglSurface != EGL_NO_SURFACE && o.eglSurface; }

static bool createWallpaper()
{
    if (!gWl.layerShell) return false;
    for (WaylandOutput& o : gWl.outputs)
        if (o.name) createWallpaperSurface(&o);
    // Every output's first configure, as far as they come within a few seconds.
    double deadline = secondsNow() + 5.0;
    for (;;) {
        bool waiting = false;
        for (const WaylandOutput& o : gWl.outputs)
            if (o.surface && !o.configured) waiting = true;
        if (!waiting || gWl.lost || secondsNow() >= deadline) break;
        readEvents(100);
    }
    for (WaylandOutput& o : gWl.outputs) prepareWallpaperBuffers(&o);
    // The shader build needs a current context before any surface may exist.
    if (!eglMakeCurrent(gWl.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, gWl.context)) return false;
    signal(SIGTERM, onTerminate);
    signal(SIGINT, onTerminate);
    return true;
}

// --- The back end's calls --------------------------------------------------------------------

static void waylandSetSavedPlacement(WindowPlacement placement)
{
    gWl.saved = placement;
    gWl.hasSaved = true;
}

static bool waylandCreateMainWindow(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t)
{
    startClock();
    gWl.mode = windowMode;
    if (!waylandSessionUsable()) return false;
    // The seat's devices were taken when the session was first asked about; the wallpaper wants none.
    if (windowMode == WINDOW_WALLPAPER && gWl.seat) seatCapabilities(nullptr, gWl.seat, 0);
    if (!initEgl()) return false;
    bool created = windowMode == WINDOW_WALLPAPER ? createWallpaper() : createToplevel(clientWidth, clientHeight);
    readDisplayInfo();
    return created;
}

static DisplayInfo waylandGetDisplayInfo() { return gWl.displayInfo; }

static bool waylandDisplayAvailable() { return gWl.display && !gWl.lost; }

static void waylandGetClientSize(int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (gWl.mode != WINDOW_WALLPAPER) {
        *width = gWl.width * gWl.bufferScale;
        *height = gWl.height * gWl.bufferScale;
        return;
    }
    int64_t largest = 0;
    for (const WaylandOutput& o : gWl.outputs) {
        if (!wallpaperLive(o)) continue;
        int32_t w = o.bufferWidth, h = o.bufferHeight;
        if ((int64_t)w * h > largest) {
            largest = (int64_t)w * h;
            *width = w;
            *height = h;
        }
    }
}

static void waylandPresentFrame()
{
    if (!gWl.eglSurface || gWl.lost) return;
    // Shown only once the compositor has taken the previous frame; a window that is not on the
    // screen keeps its frame, and soon the run pauses.
    if (!awaitFrame(gWl.frame)) return;
    requestFrame(gWl.surface, &gWl.frame);
    eglSwapBuffers(gWl.egl, gWl.eglSurface);
}

// The frame callbacks pace every frame here; a swap interval would make the driver wait for a
// callback of its own, forever on a surface that is not shown.
static void waylandSetSwapInterval(int32_t) {}

static void waylandMinimiseWindow()
{
    if (gWl.toplevel) {
        xdg_toplevel_set_minimized(gWl.toplevel);
        gWayland.displayFlush(gWl.display);
    }
}

// A Wayland window has no position of its own: the saved place stays as it was, the size and
// the maximised state follow the window.
static bool waylandGetWindowPlacement(WindowPlacement* out)
{
    if (gWl.mode != WINDOW_WINDOWED || !gWl.toplevel) return false;
    if (!gWl.maximised && !gWl.fullscreen) {
        gWl.restoredW = gWl.width;
        gWl.restoredH = gWl.height;
    }
    int32_t left = gWl.hasSaved ? gWl.saved.left : 0, top = gWl.hasSaved ? gWl.saved.top : 0;
    *out = WindowPlacement{left, top, gWl.restoredW, gWl.restoredH, gWl.maximised};
    return out->width > 0 && out->height > 0;
}

static void waylandWaitForInput(int32_t milliseconds)
{
    if (!gWl.display || gWl.lost) {
        sleepMilliseconds(milliseconds);
        return;
    }
    readEvents(milliseconds);
}

static void waylandReleaseWindowForError()
{
    if (!gWl.display || gWl.lost) return;
    unlockPointer();
    if (gWl.toplevel) xdg_toplevel_destroy(gWl.toplevel);
    gWl.toplevel = nullptr;
    gWayland.displayFlush(gWl.display);
}

static void waylandBeforeExit()
{
    if (!gWl.display || gWl.lost) return;
    unlockPointer();
    gWayland.displayFlush(gWl.display);
}

static void waylandPumpMessages(InputFrame* out)
{
    readEvents(0);
    InputFrame& a = gWl.accumulated;
    if (gWl.lost || gTerminate) a.quit = true;
    bool unseen = false;
    if (gWl.mode == WINDOW_WALLPAPER) {
        // Paused while no output shows its surface (all of them off); an output that is off
        // alone only gets no frames.
        bool anyLive = false, anyShown = false;
        for (WaylandOutput& o : gWl.outputs) {
            if (o.name && o.surface) prepareWallpaperBuffers(&o);
            if (!wallpaperLive(o)) continue;
            anyLive = true;
            if (!frameOverdue(o.frame)) anyShown = true;
        }
        unseen = anyLive && !anyShown;
        readDisplayInfo();
    } else {
        repeatHeldKey();
        ensureRelativePointer();
        if (gWl.surface) applyToplevelSize();
        unseen = frameOverdue(gWl.frame);
    }
    *out = a;
    out->minimised = false;  // the protocol does not tell; a window that is not shown is unseen
    out->unseen = unseen;
    out->boost = gWl.leftHeld && hasFocus();
    bool quit = a.quit;
    a = InputFrame{};
    a.quit = quit;
}

static int32_t waylandOutputSurfaceCount()
{
    if (gWl.mode != WINDOW_WALLPAPER) return 1;
    int32_t count = 0;
    for (int32_t i = 0; i < MAX_OUTPUTS; ++i)
        if (gWl.outputs[i].name) count = i + 1;
    return count;
}

// Surface indices of the wallpaper are output slots: an index keeps naming its output while the
// others come and go.
static bool waylandBeginOutputSurface(int32_t index, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (gWl.lost) return false;
    if (gWl.mode != WINDOW_WALLPAPER) {
        if (index != 0 || !gWl.eglSurface) return false;
        waylandGetClientSize(width, height);
        return *width > 0 && *height > 0;
    }
    if (index < 0 || index >= MAX_OUTPUTS) return false;
    WaylandOutput& o = gWl.outputs[index];
    if (!wallpaperLive(o) || !awaitFrame(o.frame)) return false;
    // The wait may have brought the surface's end.
    if (!wallpaperLive(o) || !makeSurfaceCurrent(o.eglSurface)) return false;
    *width = o.bufferWidth;
    *height = o.bufferHeight;
    return *width > 0 && *height > 0;
}

static void waylandPresentOutputSurface(int32_t index)
{
    if (gWl.lost) return;
    if (gWl.mode != WINDOW_WALLPAPER) {
        if (index == 0) waylandPresentFrame();
        return;
    }
    if (index < 0 || index >= MAX_OUTPUTS || !wallpaperLive(gWl.outputs[index])) return;
    WaylandOutput& o = gWl.outputs[index];
    requestFrame(o.surface, &o.frame);
    eglSwapBuffers(gWl.egl, o.eglSurface);
}

const WindowBackend gWaylandBackend = {
    waylandSetSavedPlacement,  waylandCreateMainWindow,   waylandGetDisplayInfo,     waylandDisplayAvailable,
    waylandGetClientSize,      waylandPresentFrame,       waylandSetSwapInterval,    waylandShowPreparingTitle,
    waylandMinimiseWindow,     waylandGetWindowPlacement, waylandWaitForInput,       waylandReleaseWindowForError,
    waylandBeforeExit,         waylandPumpMessages,       waylandReadClipboardText,  waylandWriteClipboardText,
    waylandOutputSurfaceCount, waylandBeginOutputSurface, waylandPresentOutputSurface,
};
