// Opens the Wayland client libraries by their run-time names and fills the table of functions
// the Wayland back end calls. Nothing here links against them.
#include "platform/linux/wayland_library.h"

#include <dlfcn.h>

// Resolves run-time libraries into one global table of function pointers. The symbol lists pair
// each exported name with the table slot it fills, and the library list ties each symbol list to
// the file that exports it. loadWaylandLibrary walks these lists once and remembers the outcome.
// The table starts out all null and the header's macros call through it, so a load must have
// succeeded before any protocol request is made.
WaylandLibrary gWayland;

struct LibrarySymbol {
    const char* name;
    // Address of a gWayland member viewed as void**, so that one loop can fill pointers of
    // differing function types.
    void** slot;
};

// The cast drops the member's type, so the compiler cannot notice a name paired with the wrong
// field.
#define SYMBOL(field, name) {name, (void**)&gWayland.field}

static const LibrarySymbol kClientSymbols[] = {
    SYMBOL(displayConnect, "wl_display_connect"),
    SYMBOL(displayDisconnect, "wl_display_disconnect"),
    SYMBOL(displayRoundtrip, "wl_display_roundtrip"),
    SYMBOL(displayDispatchPending, "wl_display_dispatch_pending"),
    SYMBOL(displayFlush, "wl_display_flush"),
    SYMBOL(displayGetFd, "wl_display_get_fd"),
    SYMBOL(displayPrepareRead, "wl_display_prepare_read"),
    SYMBOL(displayReadEvents, "wl_display_read_events"),
    SYMBOL(displayCancelRead, "wl_display_cancel_read"),
    SYMBOL(displayGetError, "wl_display_get_error"),
    // Since 1.20 (Debian 11, Ubuntu 22.04): the requests of the headers the program is built with.
    SYMBOL(proxyMarshalFlags, "wl_proxy_marshal_flags"),
    SYMBOL(proxyAddListener, "wl_proxy_add_listener"),
    SYMBOL(proxyDestroy, "wl_proxy_destroy"),
    SYMBOL(proxySetUserData, "wl_proxy_set_user_data"),
    SYMBOL(proxyGetUserData, "wl_proxy_get_user_data"),
    SYMBOL(proxyGetVersion, "wl_proxy_get_version"),
};

static const LibrarySymbol kEglSymbols[] = {
    SYMBOL(eglWindowCreate, "wl_egl_window_create"),
    SYMBOL(eglWindowDestroy, "wl_egl_window_destroy"),
    SYMBOL(eglWindowResize, "wl_egl_window_resize"),
};

static const LibrarySymbol kKeyboardSymbols[] = {
    SYMBOL(xkbContextNew, "xkb_context_new"),
    SYMBOL(xkbKeymapNewFromString, "xkb_keymap_new_from_string"),
    SYMBOL(xkbKeymapUnref, "xkb_keymap_unref"),
    SYMBOL(xkbKeymapKeyGetSymsByLevel, "xkb_keymap_key_get_syms_by_level"),
    SYMBOL(xkbKeymapKeyRepeats, "xkb_keymap_key_repeats"),
    SYMBOL(xkbStateNew, "xkb_state_new"),
    SYMBOL(xkbStateUnref, "xkb_state_unref"),
    SYMBOL(xkbStateUpdateMask, "xkb_state_update_mask"),
    SYMBOL(xkbStateKeyGetLayout, "xkb_state_key_get_layout"),
    SYMBOL(xkbStateModNameIsActive, "xkb_state_mod_name_is_active"),
};

#undef SYMBOL

struct LibraryFile {
    const char* file;
    const LibrarySymbol* symbols;
    int32_t count;
};

// Searched in this order, which decides the name reported when several are absent.
static const LibraryFile kLibraries[] = {
    {"libwayland-client.so.0", kClientSymbols, (int32_t)(sizeof kClientSymbols / sizeof kClientSymbols[0])},
    {"libwayland-egl.so.1", kEglSymbols, (int32_t)(sizeof kEglSymbols / sizeof kEglSymbols[0])},
    {"libxkbcommon.so.0", kKeyboardSymbols, (int32_t)(sizeof kKeyboardSymbols / sizeof kKeyboardSymbols[0])},
};

bool loadWaylandLibrary(const char** missing)
{
    static int32_t state;  // 0 not tried, 1 loaded, -1 failed
    static const char* firstMissing;
    if (state == 0) {
        // Success is assumed until a lookup fails; the inner loop runs only while this stays
        // positive.
        state = 1;
        for (const LibraryFile& library : kLibraries) {
            // RTLD_NOW makes a library with unresolvable functions fail here instead of at a later
            // call. The handle is not kept, because the table's pointers need the library to stay
            // loaded.
            void* handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                firstMissing = library.file;
                state = -1;
                break;
            }
            for (int32_t i = 0; i < library.count && state > 0; ++i) {
                *library.symbols[i].slot = dlsym(handle, library.symbols[i].name);
                if (!*library.symbols[i].slot) {
                    firstMissing = library.symbols[i].name;
                    state = -1;
                }
            }
            if (state < 0) break;
        }
        // Drops what was already found: if libwayland-egl.so.1 is absent, the 16 client slots
        // filled before it return to null.
        if (state < 0) gWayland = WaylandLibrary{};
    }
    // Null after a successful load, since firstMissing is set only on failure.
    if (missing) *missing = firstMissing;
    return state > 0;
}
