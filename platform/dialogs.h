// The screensaver's own windows: the configuration dialog and the black windows that cover the
// monitors the screensaver does not draw on. The dialog knows nothing about settings.ini: it
// edits a plain record of choices that the caller fills and reads back.
#pragma once
#include <stdint.h>

struct ScreensaverChoices {
    bool music;
    bool saverMusic;
    bool clock;
    int32_t calm;  // the calm flight: -1 as the system asks (reduced motion), 0 off, 1 on
    // Entries of the two drop-down lists (UTF-8, owned by the caller) and the selected index;
    // -1 means nothing is selected.
    const char* const* qualityNames;
    int32_t qualityCount;
    int32_t qualitySelection;
    const char* const* speedNames;
    int32_t speedCount;
    int32_t speedSelection;
};

// Shows the dialog (ownerWindow may be 0) and returns when it is closed: true when it was
// confirmed with OK, and then `choices` holds what the user picked; false leaves it untouched.
bool showConfigDialog(uint64_t ownerWindow, ScreensaverChoices* choices);
// One black window on every monitor but the primary one, until the process ends.
void coverOtherMonitors();
