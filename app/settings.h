// settings.ini: the user's lasting choices, shared by the program and the screensaver.
// Reading is forgiving (unknown keys and bad values are ignored, values clamped); writing always
// rewrites the whole file in a fixed order. No settings state stays in memory.
#pragma once
#include <stdint.h>

struct Settings {
    bool stats;
    int32_t quality;  // -1 automatic, else 0..4
    bool music;
    bool saverMusic;
    int32_t volume;   // percent 0..100
    float speed;      // 0.3..2.0
    bool clock;
    int32_t frameCap; // frames per second at most, 0 for the display's rate
    int32_t calm;     // the calm flight: -1 as the system asks (reduced motion), 0 off, 1 on
    int32_t windowLeft, windowTop, windowWidth, windowHeight;
    bool windowMaximised;
    bool sync;          // the flight follows the clock (the screensaver's way to "--sync")
    uint32_t syncSeed;  // the seed of the clock-locked flight when none is given
    int32_t monitors;   // MonitorMode: what the other monitors show in full screen and as screensaver
    int32_t bezelMm;    // the frames between monitors for the panorama, millimetres, 0..200
};

// The other monitors: black (the flight on the primary or the window's own monitor), or one
// picture across all of them.
enum MonitorMode : int32_t { MONITORS_BLACK = 0, MONITORS_PANORAMA = 1 };
static const int32_t BEZEL_MAX_MM = 200;

Settings defaultSettings();
// Applies the text of a settings file to `s` (which usually holds the defaults).
void parseSettingsText(Settings* s, const char* text);
// The file text for `s`, as written; returns its length in bytes.
int32_t formatSettingsText(const Settings& s, char* out, int32_t capacity);

void settingsPath(char* out, int32_t capacity);
Settings readSettings();
void writeSettings(const Settings& s);
