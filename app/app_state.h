// Layer app/: start-up, the main loop, options, settings, log, the screensaver, the location
// jump and the photo writer threads. app/modes/ holds the run modes (still shots, recording,
// benchmark, with their fixed steps and output target), photos, the statistics and health logs,
// and the pixel read-back of the frame; they receive the options as a parameter. The top: it may
// use every layer below.
//
// Process-wide state of the program's spine, touched by the main thread only.
#pragma once
#include <stdint.h>
#include "app/launch_options.h"

struct AppState {
    int32_t windowMode;
    bool preview;
    bool unattended;
    bool logoShown;
    float logoOpacity;
    bool clockShown;
    bool audioRunning;
    bool muted;
    bool minimised;
    bool unseen;               // display off or blanked, or the window wholly covered
    int32_t powerSource;       // as last seen (PowerSource)
    float frameCap;            // frames per second the loop holds now
    bool audioDeviceOpen;      // as last logged
    bool photoRequested;
    float flash;
    bool recordingMusic;
    int32_t pendingDigit;      // -1 none
    float pendingDigitTime;    // simulation clock when it was typed
    bool firstFrame;
    bool preparingTitle;       // the window's title still says that it is preparing
    int32_t startLevel;        // quality level chosen at start-up
    bool autoQuality;
    bool panorama;             // one picture across the monitors the window covers
    char notice[64];           // shown in the clock's corner until noticeUntil (secondsNow)
    double noticeUntil;
};

// The launch options of this run (read-only after start-up except seed and time of day).
extern LaunchOptions gOptions;
extern AppState gApp;

// Shows the error, then ends the process with exit code 1.
[[noreturn]] void fatalError(const char* caption, const char* message);
