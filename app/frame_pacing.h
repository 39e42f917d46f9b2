// The frame-rate cap: how many frames per second the interactive loop may render, from the user's
// choice, the display's rate and the power source, and the sleep before each frame that holds it.
// The swap interval alone paces only where presentation waits for the display; under a virtual
// X server or some remote desktops it does not, and the cap is then all that keeps the loop from
// burning a whole core on frames nobody sees.
#pragma once
#include <stdint.h>
#include "base/text_builder.h"

enum {
    FRAME_CAP_DEFAULT = 60,  // frames per second; 0 means the display's rate
    FRAME_CAP_MIN = 5,
    FRAME_CAP_MAX = 1000,
    FRAME_CAP_BATTERY = 30,
};

// A cap as the user gave it, made valid: 0 (the display's rate) stays, anything else is clamped
// to FRAME_CAP_MIN..FRAME_CAP_MAX.
int32_t validFrameCap(int64_t framesPerSecond);
// Frames per second the loop may render: the user's cap, or the display's rate for 0 (60 where
// the rate is unknown); on battery at most FRAME_CAP_BATTERY.
float frameCap(int32_t userCap, float refreshRate, bool onBattery);
// The swap interval that lets the display hold the cap by itself: the whole number of refresh
// periods per frame when the cap divides the refresh rate (within 1 %), otherwise 1.
int32_t swapIntervalForCap(float cap, float refreshRate);

struct FramePacer {
    double next;  // seconds: the moment the next frame may begin; 0 before the first
};

// When the frame that is ready at `now` may begin under the cap: the scheduled moment, or `now`
// itself when that has passed. A frame late by at most a quarter period keeps the schedule, so
// that the average holds the cap; a later one, a first frame, or a cap that changed under a
// pending slot starts the schedule anew. A cap of 0 or less never waits.
double frameSlot(FramePacer* pacer, double now, float cap);
// The longest simulated time one frame may advance: 0.05 s, so that a stall slows the flight
// rather than making it jump, or a quarter more than a frame period of a cap below 25 per second.
float longestFrameStep(float cap);
// "Netzbetrieb, hoechstens 60 Bilder/s" (battery: "Akkubetrieb", unknown: "Stromversorgung
// unbekannt"): the power source as seen and the cap it gives, for the statistics log.
void formatPowerText(TextBuf* b, int32_t powerSource, float cap);
