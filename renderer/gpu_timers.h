// The bookkeeping behind the frame's GPU timestamps: ten per frame mark nine sections; plausible
// sets are summed per section, and after a warm-up the total of the newest set is handed out as a
// measurement. The timestamp queries themselves are issued and read by the frame.
#pragma once
#include <stdint.h>

enum { TIMER_SECTIONS = 9, TIMER_STAMPS = 10 };

struct GpuTimerTotals {
    double sums[TIMER_SECTIONS];  // milliseconds
    int32_t frames;               // sets summed since the last averages
    float lastTotalMs;
    int32_t warmup;               // measured frames still to be ignored
    bool newMeasurement;
};

// The section names in order.
const char* gpuSectionName(int32_t section);
// Adds one set of nanosecond timestamps, however long the frame took. False (and nothing
// changes) when a timestamp is smaller than the one before.
bool addTimestampSet(GpuTimerTotals* totals, const uint64_t stamps[TIMER_STAMPS]);
// Writes the last total; true once per new measurement.
bool takeTimerMeasurement(GpuTimerTotals* totals, float* milliseconds);
// Means per section since the last call, then the sums start again; 0 when nothing was summed.
int32_t timerSectionAverages(GpuTimerTotals* totals, const char* names[TIMER_SECTIONS], float averages[TIMER_SECTIONS]);
