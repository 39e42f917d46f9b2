// One renderer for all GL test files of the program.
#include "renderer_fixture.h"
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/renderer.h"

bool rendererReady()
{
    static int state;  // 0 not tried, 1 ready, 2 failed
    if (state == 0) {
        // Later runs start from the cache beside the test program.
        char exe[4096] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string folder = n > 0 ? std::string(exe, (size_t)n) : std::string("./x");
        folder = folder.substr(0, folder.find_last_of('/')) + "/renderer-test-cache";
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        bool ok = (gl.glCreateProgram || (createMainWindow(4, 320, 180, 0) && loadGlFunctions(resolveGlProc))) &&
                  initRenderer();
        state = ok ? 1 : 2;
    }
    return state == 1;
}
