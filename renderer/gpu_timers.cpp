// Sums and measurements from the frame's GPU timestamps.
#include "renderer/gpu_timers.h"

static const char* const kSectionNames[TIMER_SECTIONS] = {
    "Korridor", "Hoehenkarte", "Baeume verteilen", "Baeume", "Gelaende", "Himmel", "Wasser", "Unschaerfe+Bloom", "Ausgabe",
};

const char* gpuSectionName(int32_t section)
{
    return section >= 0 && section < TIMER_SECTIONS ? kSectionNames[section] : "";
}

// A frame of seconds is a real measurement on a software rasterizer or a very slow card: it must
// reach the quality control, which has to step down, rather than be thrown away.
bool addTimestampSet(GpuTimerTotals* totals, const uint64_t t[TIMER_STAMPS])
{
    for (int32_t i = 1; i < TIMER_STAMPS; ++i)
        if (t[i] < t[i - 1]) return false;
    for (int32_t i = 0; i < TIMER_SECTIONS; ++i) totals->sums[i] += (double)(t[i + 1] - t[i]) / 1e6;
    totals->frames += 1;
    totals->lastTotalMs = (float)((double)(t[TIMER_STAMPS - 1] - t[0]) / 1e6);
    if (totals->warmup < 1) totals->newMeasurement = true;
    else totals->warmup -= 1;
    return true;
}

bool takeTimerMeasurement(GpuTimerTotals* totals, float* milliseconds)
{
    *milliseconds = totals->lastTotalMs;
    bool fresh = totals->newMeasurement;
    totals->newMeasurement = false;
    return fresh;
}

int32_t timerSectionAverages(GpuTimerTotals* totals, const char* names[TIMER_SECTIONS], float averages[TIMER_SECTIONS])
{
    if (totals->frames < 1) return 0;
    for (int32_t i = 0; i < TIMER_SECTIONS; ++i) {
        names[i] = kSectionNames[i];
        averages[i] = (float)(totals->sums[i] / totals->frames);
        totals->sums[i] = 0.0;
    }
    totals->frames = 0;
    return TIMER_SECTIONS;
}
