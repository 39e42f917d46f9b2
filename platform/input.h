// What the user did since the last frame, accumulated by the window's message handling.
#pragma once
#include <stdint.h>

struct InputFrame {
    float motionX, motionY;  // raw mouse counts since the last frame
    float wheel;             // notches
    bool quit;               // stays set once set
    bool boost;              // left button held in the active window
    bool autopilot, logo, mute, clock, photo, viewer, paste, copy;
    int32_t digit;           // 0 none, else the typed digit + 1; the last one in the frame wins
    int32_t hourStep;        // +1 / -1 per number-pad plus / minus press
    bool minimised;
    bool unseen;             // the display is off or blanked, or the window wholly covered
};

// Dispatches pending window messages, applies the screensaver and preview exit rules and
// returns what accumulated since the last call.
void pumpMessages(InputFrame* out);
// Clipboard text with every non-ASCII character as "?"; true when at least one byte was read.
bool readClipboardText(char* buffer, int32_t capacity);
// Puts a short ASCII text (at most 63 characters) on the clipboard; true when it is there. On
// X11 the program itself hands it to whoever pastes, for as long as it runs or until another
// program takes the clipboard.
bool writeClipboardText(const char* text);
