// The Wayland client libraries, opened at run time: libwayland-client, libwayland-egl and
// libxkbcommon. The program links none of them, so that it starts on a system that has X11 alone;
// only a Wayland session loads them. Private to the Wayland back end.
//
// The protocol headers' inline requests (wl_surface_commit, xdg_toplevel_set_title ...) call a
// handful of libwayland-client functions by name; the macros below send those calls through the
// table instead. The interfaces themselves (wl_surface_interface ...) are generated into the
// program, so nothing but functions comes from the library. Include this header, never the
// protocol headers on their own.
#pragma once
#include <stdint.h>
#include <wayland-client-core.h>
#include <wayland-egl-core.h>
#include <xkbcommon/xkbcommon.h>

struct WaylandLibrary {
    // libwayland-client
    wl_display* (*displayConnect)(const char* name);
    void (*displayDisconnect)(wl_display* display);
    int (*displayRoundtrip)(wl_display* display);
    int (*displayDispatchPending)(wl_display* display);
    int (*displayFlush)(wl_display* display);
    int (*displayGetFd)(wl_display* display);
    int (*displayPrepareRead)(wl_display* display);
    int (*displayReadEvents)(wl_display* display);
    void (*displayCancelRead)(wl_display* display);
    int (*displayGetError)(wl_display* display);
    wl_proxy* (*proxyMarshalFlags)(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                   uint32_t flags, ...);
    int (*proxyAddListener)(wl_proxy* proxy, void (**implementation)(void), void* data);
    void (*proxyDestroy)(wl_proxy* proxy);
    void (*proxySetUserData)(wl_proxy* proxy, void* data);
    void* (*proxyGetUserData)(wl_proxy* proxy);
    uint32_t (*proxyGetVersion)(wl_proxy* proxy);
    // libwayland-egl
    wl_egl_window* (*eglWindowCreate)(wl_surface* surface, int width, int height);
    void (*eglWindowDestroy)(wl_egl_window* window);
    void (*eglWindowResize)(wl_egl_window* window, int width, int height, int dx, int dy);
    // libxkbcommon
    xkb_context* (*xkbContextNew)(enum xkb_context_flags flags);
    xkb_keymap* (*xkbKeymapNewFromString)(xkb_context* context, const char* text, enum xkb_keymap_format format,
                                          enum xkb_keymap_compile_flags flags);
    void (*xkbKeymapUnref)(xkb_keymap* keymap);
    int (*xkbKeymapKeyGetSymsByLevel)(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout,
                                      xkb_level_index_t level, const xkb_keysym_t** syms);
    int (*xkbKeymapKeyRepeats)(xkb_keymap* keymap, xkb_keycode_t key);
    xkb_state* (*xkbStateNew)(xkb_keymap* keymap);
    void (*xkbStateUnref)(xkb_state* state);
    enum xkb_state_component (*xkbStateUpdateMask)(xkb_state* state, xkb_mod_mask_t depressed, xkb_mod_mask_t latched,
                                                   xkb_mod_mask_t locked, xkb_layout_index_t depressedLayout,
                                                   xkb_layout_index_t latchedLayout, xkb_layout_index_t lockedLayout);
    xkb_layout_index_t (*xkbStateKeyGetLayout)(xkb_state* state, xkb_keycode_t key);
    int (*xkbStateModNameIsActive)(xkb_state* state, const char* name, enum xkb_state_component type);
};

extern WaylandLibrary gWayland;

// Opens the three libraries and finds every function; false (and nothing half-loaded in use)
// when one of them is missing. `missing` receives the name of the first library or function
// that was not found. Asked again, it answers as the first time.
bool loadWaylandLibrary(const char** missing);

#define wl_proxy_marshal_flags (*gWayland.proxyMarshalFlags)
#define wl_proxy_add_listener (*gWayland.proxyAddListener)
#define wl_proxy_destroy (*gWayland.proxyDestroy)
#define wl_proxy_set_user_data (*gWayland.proxySetUserData)
#define wl_proxy_get_user_data (*gWayland.proxyGetUserData)
#define wl_proxy_get_version (*gWayland.proxyGetVersion)

#include <wayland-client-protocol.h>
#include "pointer-constraints-unstable-v1-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
