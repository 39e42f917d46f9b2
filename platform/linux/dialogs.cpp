// The screensaver's windows on Linux, where no screensaver host starts the program: there is no
// configuration dialog ("/c" leaves settings.ini as it is; it is edited as text), and the
// full-screen window covers the one X screen, so no other monitor needs a black window.
#include "platform/dialogs.h"

bool showConfigDialog(uint64_t, ScreensaverChoices*) { return false; }

void coverOtherMonitors() {}
