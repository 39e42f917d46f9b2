// Automatic quality: steps the preset level down when frames take too much GPU time and up when
// they are cheap, with hysteresis and a 90 s memory of levels that were too slow. The presets
// themselves live in quality_presets.h; the measurement comes from the frame's GPU timers.
#pragma once
#include <stdint.h>
#include "base/text_builder.h"

struct QualityControl {
    int32_t level;
    bool automatic;
    float budgetMs;        // GPU milliseconds allowed per frame
    float smoothedMs;      // -1: no value yet
    float overTime;        // seconds above the budget
    float underTime;       // seconds below 40 % of the budget
    float holdOff;         // seconds to wait after a change
    float clock;           // seconds of measured frames since the start of the control
    float blockedUntil[5]; // per level: not tried again before this clock
    double gpuSumMs;       // every measured frame of the run, for the flight report
    int64_t gpuFrames;
    int32_t silentTurns;   // loop turns since the GPU timers last delivered a measurement
    double lastTurnAt;     // secondsNow() of the last updateQuality, 0 before the first
};

extern QualityControl gQuality;

// Budget: 80 % of a frame period at the refresh rate, clamped to 30..60 Hz (0 or less counts as 60).
void initQualityControl(int32_t level, bool automatic, float refreshRate);
// The same budget for the rate frames are now paced at (a cap below the display's rate, or the
// lower cap on battery); level, measurements and timers stay as they are.
void setQualityFrameRate(float frameRate);
// One step of the rule with a measured GPU time (ms) and the frame time (s); true when the level
// changed.
bool qualityStep(float measuredMs, float frameTime);
// The measurement of one loop turn, or false when there is none: the GPU time when the timers
// delivered one; otherwise, once the timers have stayed silent for longer than a change of targets
// explains, a turn of 2 s or more counts with its own length, so that a machine whose timers give
// nothing usable still steps down. Counts the silent turns.
bool turnMeasurement(bool gpuFresh, float gpuMs, float loopSeconds, float* measuredMs);
// Once per rendered frame after renderFrame: takes a new measurement if there is one, steps, and on
// a change remakes the targets for the new preset and returns true with the GPU time that made
// the step (the caller logs the change with formatQualityLine).
bool updateQuality(float frameTime, int32_t outputWidth, int32_t outputHeight, float* measuredMs);
// The log line of a level change: simulation time, the new preset, its internal size and the
// GPU time that made the step.
void formatQualityLine(TextBuf* b, double simTime, const char* presetName, int32_t width, int32_t height,
                       float measuredMs);
