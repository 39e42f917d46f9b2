// The one main window, its OpenGL 4.6 core context and presentation.
#pragma once
#include <stdint.h>

enum WindowMode : int32_t {
    WINDOW_FULLSCREEN = 0,
    WINDOW_WINDOWED = 1,
    WINDOW_SAVER = 2,    // screensaver full screen
    WINDOW_PREVIEW = 3,  // child of the screensaver control panel's preview
    WINDOW_HIDDEN = 4,   // no window shown (unattended runs); Linux needs no X server then
};

struct DisplayInfo {
    int32_t rotation;   // degrees: 0, 90, 180 or 270
    bool rotated;       // turned by 90 or 270 degrees, or forced by the environment
    float refreshRate;  // Hz
};

struct WindowPlacement {
    int32_t left, top, width, height;
    bool maximised;
};

// Stored before createMainWindow; restored in window mode 1 when it lies on a monitor.
void setSavedPlacement(WindowPlacement placement);
// Creates the window and makes a 4.6 core context current on the calling thread.
bool createMainWindow(int32_t windowMode, int32_t clientWidth, int32_t clientHeight, uint64_t parentWindow);
DisplayInfo getDisplayInfo();
void getClientSize(int32_t* width, int32_t* height);
void presentFrame();
void minimiseWindow();
// The restored placement of the window in window mode 1; false otherwise.
bool getWindowPlacement(WindowPlacement* out);
// Sleeps until input arrives or the time is up.
void waitForInput(int32_t milliseconds);
// Address of an OpenGL entry point of the current context, or null.
void* resolveGlProc(const char* name);

// Releases the cursor confinement and hides the main window: the first step of a fatal error.
void releaseWindowForError();
// Shows a fatal error to the user (message box, or standard error where there is none).
void showFatalMessage(const char* caption, const char* message);
// Ends the process: releases the cursor, removes the screensaver's black windows, exits.
[[noreturn]] void exitProcess(int32_t code);
