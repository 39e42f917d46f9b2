// The screensaver's windows on Linux: "/c" shows no dialog (settings.ini is edited as text; the X11
// screensaver host has a settings dialog of its own, which desktop/mirewing.xml describes to it),
// and the full-screen window covers the one X screen, so no other monitor needs a black window.
#include "platform/dialogs.h"

bool showConfigDialog(uint64_t, ScreensaverChoices*) { return false; }

void coverOtherMonitors() {}
