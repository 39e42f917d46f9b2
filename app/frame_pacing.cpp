// The frame-rate cap and its pacing.
#include "app/frame_pacing.h"
#include "platform/system.h"

int32_t validFrameCap(int64_t framesPerSecond)
{
    if (framesPerSecond <= 0) return 0;
    if (framesPerSecond < FRAME_CAP_MIN) return FRAME_CAP_MIN;
    return framesPerSecond > FRAME_CAP_MAX ? FRAME_CAP_MAX : (int32_t)framesPerSecond;
}

float frameCap(int32_t userCap, float refreshRate, bool onBattery)
{
    float cap = userCap > 0 ? (float)userCap : refreshRate > 0.0f ? refreshRate : 60.0f;
    if (onBattery && cap > (float)FRAME_CAP_BATTERY) cap = (float)FRAME_CAP_BATTERY;
    return cap;
}

int32_t swapIntervalForCap(float cap, float refreshRate)
{
    if (!(cap > 0.0f) || !(refreshRate > cap)) return 1;
    int32_t periods = (int32_t)(refreshRate / cap + 0.5f);
    if (periods < 2 || periods > 8) return 1;
    float held = refreshRate / (float)periods;
    float off = held > cap ? held - cap : cap - held;
    return off <= 0.01f * cap ? periods : 1;
}

double frameSlot(FramePacer* pacer, double now, float cap)
{
    if (!(cap > 0.0f)) {
        pacer->next = 0.0;
        return now;
    }
    // A hair faster than the cap: where presentation waits for the display at exactly this rate,
    // the slot then never falls after the display's own moment, and the two clocks cannot beat
    // against each other; where nothing else paces, the cap holds within half a percent.
    double period = 1.0 / ((double)cap * 1.005);
    // Lateness of up to a quarter period (a sleep that overslept, a little jitter) is made up by
    // the next frames; a frame later than that starts the schedule anew, so that no burst of
    // quick frames follows a slow one.
    if (pacer->next <= 0.0 || now > pacer->next + 0.25 * period || pacer->next - now > period) {
        pacer->next = now + period;
        return now;
    }
    double start = now > pacer->next ? now : pacer->next;
    pacer->next += period;
    return start;
}

float longestFrameStep(float cap)
{
    float step = cap > 0.0f ? 1.25f / cap : 0.0f;
    return step > 0.05f ? step : 0.05f;
}

void formatPowerText(TextBuf* b, int32_t powerSource, float cap)
{
    appendText(b, powerSource == POWER_BATTERY ? "Akkubetrieb"
                  : powerSource == POWER_MAINS ? "Netzbetrieb"
                                               : "Stromversorgung unbekannt");
    appendText(b, ", hoechstens ");
    appendFixed(b, cap, cap == (float)(int32_t)cap ? 0 : 1, 0);
    appendText(b, " Bilder/s");
}
