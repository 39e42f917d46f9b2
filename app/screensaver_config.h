// The screensaver's settings as its configuration dialog shows them: the speed presets, the
// quality list, and the round trip settings.ini -> dialog -> settings.ini. The dialog window
// itself is the platform's.
#pragma once
#include <stdint.h>
#include "app/settings.h"
#include "platform/dialogs.h"

enum { SPEED_PRESET_COUNT = 5, QUALITY_CHOICE_COUNT = 6 };

struct SpeedPreset {
    const char* name;
    float speed;  // flight speed factor
};
const SpeedPreset& speedPreset(int32_t index);

// The preset closest to the speed; ties keep the lower index.
int32_t nearestSpeedPreset(float speed);

// The dialog's starting state for these settings.
ScreensaverChoices choicesFromSettings(const Settings& s);
// Takes over what the dialog returned; fields the dialog does not show stay as they are.
void applyChoices(Settings* s, const ScreensaverChoices& choices);

// Run mode 3: shows the dialog for the settings file and writes the file when OK is pressed.
void runConfigDialog(uint64_t ownerWindow);
