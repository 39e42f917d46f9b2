// Installing the program as this user's screensaver and taking it back (Windows), without
// administrator rights: the program file is copied to the user's local application folder and
// chosen in the user's own screensaver setting; the previous choice is kept and restored.
// Other platforms install with their packaging (cmake --install) and report that instead.
#pragma once
#include <stdint.h>

struct TextBuf;

// Carries out "--install" (install true) or "--uninstall"; writes what was done, or why not, as
// German lines to `report`. Returns the exit code: 0 done, 1 failed, 2 not on this platform.
int32_t installForUser(bool install, TextBuf* report);
