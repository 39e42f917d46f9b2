// The automatic quality control's rule, and the per-frame hook that feeds it and acts on a change.
#include "renderer/quality_control.h"
#include "base/text_builder.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "platform/system.h"

// Once per turn updateQuality asks for a GPU time, turnMeasurement decides what counts as a
// measurement, and qualityStep smooths it and moves the level; a change then remakes the targets.
// They all share gQuality, which initQualityControl has to fill first, because a zeroed smoothedMs
// would pass for a real value. Turns without a measurement advance neither the clock nor the
// waiting times of the rule.
QualityControl gQuality;

static const float kBlockSeconds = 90.0f;   // a level left for being too slow is not tried again before
static const float kHoldOffSeconds = 2.5f;  // after every change
static const float kDownAfter = 1.0f;       // seconds above the budget before stepping down
static const float kUpAfter = 8.0f;         // seconds below 40 % of the budget before stepping up
static const float kFarOverSeconds = 2.0f;  // a loop turn this long is far over any budget
// Turns without a measurement that a working timer explains: the ring's frames in flight and the
// warm-up after the targets change.
static const int32_t kTimerSilence = GPU_RING_SLOTS + 4;

// 800 / rate is 80 % of the period of 1000 / rate ms: 60 Hz gives 13.3 ms, 30 Hz gives 26.7 ms,
// and 144 Hz counts as 60.
static float budgetForRate(float frameRate)
{
    float rate = frameRate > 0.0f ? frameRate : 60.0f;
    rate = rate < 30.0f ? 30.0f : rate > 60.0f ? 60.0f : rate;
    return 800.0f / rate;
}

void initQualityControl(int32_t level, bool automatic, float refreshRate)
{
    gQuality = QualityControl{};
    gQuality.level = level;
    gQuality.automatic = automatic;
    gQuality.budgetMs = budgetForRate(refreshRate);
    gQuality.smoothedMs = -1.0f;
}

void setQualityFrameRate(float frameRate) { gQuality.budgetMs = budgetForRate(frameRate); }

bool qualityStep(float m, float dt)
{
    QualityControl& q = gQuality;
    q.clock += dt;
    if (q.smoothedMs >= 0.0f) {
        // The weight follows the frame time, so the smoothing runs in seconds and not in frames:
        // 0.05 at 60 frames per second, and from a third of a second on the new value replaces the
        // old.
        float k = 3.0f * dt < 1.0f ? 3.0f * dt : 1.0f;
        q.smoothedMs += k * (m - q.smoothedMs);
    } else {
        q.smoothedMs = m;
    }
    if (!q.automatic) return false;
    q.holdOff -= dt;
    if (q.holdOff > 0.0f) return false;

    if (q.smoothedMs > q.budgetMs) {
        q.overTime += dt;
        q.underTime = 0.0f;
        if (q.overTime <= kDownAfter || q.level <= 0) return false;
        q.blockedUntil[q.level] = q.clock + kBlockSeconds;
        int32_t step = 1;
        // With a budget of 13.3 ms this means above 29.3 ms; level 1 has only one step left.
        if (q.smoothedMs > 2.2f * q.budgetMs && q.level >= 2) {
            step = 2;
            // The skipped level is blocked too, or 8 cheap seconds could lead straight back to it.
            q.blockedUntil[q.level - 1] = q.clock + kBlockSeconds;
        }
        q.level -= step;
        q.overTime = 0.0f;
        q.underTime = 0.0f;
    } else {
        q.overTime = 0.0f;
        if (q.smoothedMs >= 0.4f * q.budgetMs) {
            q.underTime = 0.0f;
            return false;
        }
        q.underTime += dt;
        if (q.underTime <= kUpAfter) return false;
        // The level is tested first because blockedUntil has no entry 5. underTime keeps growing
        // during a block, so a load that stays cheap steps up once the block ends.
        if (q.level >= 4 || q.clock <= q.blockedUntil[q.level + 1]) return false;
        q.level += 1;
        q.underTime = 0.0f;
    }
    q.holdOff = kHoldOffSeconds;
    // Times of the old level say nothing about the new one, so the next measurement starts the
    // average afresh and settles during the hold-off.
    q.smoothedMs = -1.0f;
    return true;
}

void formatQualityLine(TextBuf* b, double simTime, const char* presetName, int32_t width, int32_t height,
                       float measuredMs)
{
    appendText(b, "t=");
    appendFixed(b, (float)simTime, 1, 7);
    appendText(b, "s Qualitaet -> ");
    appendText(b, presetName);
    appendText(b, " (");
    appendInt(b, width, 0);
    appendText(b, "x");
    appendInt(b, height, 0);
    appendText(b, "), GPU zuletzt ");
    appendFixed(b, measuredMs, 1, 0);
    appendText(b, " ms");
}

bool turnMeasurement(bool gpuFresh, float gpuMs, float loopSeconds, float* measuredMs)
{
    if (gpuFresh) {
        gQuality.silentTurns = 0;
        *measuredMs = gpuMs;
        return true;
    }
    gQuality.silentTurns += 1;
    if (gQuality.silentTurns <= kTimerSilence || !(loopSeconds >= kFarOverSeconds)) return false;
    *measuredMs = 1000.0f * loopSeconds;
    return true;
}

bool updateQuality(float frameTime, int32_t outputWidth, int32_t outputHeight, float* measuredMs)
{
    double now = secondsNow();
    float loopSeconds = gQuality.lastTurnAt > 0.0 ? (float)(now - gQuality.lastTurnAt) : 0.0f;
    gQuality.lastTurnAt = now;
    float gpuMs = 0.0f;
    bool gpuFresh = takeGpuMeasurement(&gpuMs);
    float measured = 0.0f;
    if (!turnMeasurement(gpuFresh, gpuMs, loopSeconds, &measured)) return false;
    if (gpuFresh) {
        // Loop lengths from silent timers stay out of this sum, which holds GPU times only.
        gQuality.gpuSumMs += measured;
        gQuality.gpuFrames += 1;
    }
    if (!qualityStep(measured, frameTime)) return false;

    const QualityPreset& preset = presetForLevel(gQuality.level);
    setupTargets(outputWidth, outputHeight, preset, rendererUserScale(), true);
    // setupTargets resets the history of the view slot in use; this resets it for all slots.
    dropFrameHistory();
    *measuredMs = measured;
    return true;
}
