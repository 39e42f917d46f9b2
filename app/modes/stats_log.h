// stats.log: opening it with its header, and the periodic lines of an interactive run: every 2 s
// the frame rate, worst frame, CPU and GPU time per frame, quality level, terrain patches, height,
// sun and music, and the GPU time per render section. Main thread only.
#pragma once
#include <stdint.h>
#include "app/launch_options.h"
#include "base/text_builder.h"

// Opens the log (program folder first, then the settings folder; a log above 2 MB starts afresh)
// and writes the five header lines. Without a writable folder the log stays closed.
void writeStatsHeader(const LaunchOptions& options, const char* rendererName);

// The frames since the last periodic line.
struct PeriodicStats {
    int32_t frames;
    double timeSum;      // seconds
    float worst;         // seconds
    double cpuSum;       // milliseconds
    double gpuSumSeen;   // the quality control's GPU sum and count at the last line
    int64_t gpuFramesSeen;
};
// Counts a presented frame (its unclamped time and the CPU time it took); true when the frames
// counted reach 2 s and a line is due.
bool countStatsFrame(PeriodicStats* stats, double frameTime, double cpuMs);

// What one periodic line says.
struct StatsLine {
    float simTime;        // seconds
    float fps;
    float worstMs;
    float cpuMs;          // per frame
    float gpuMs;          // per measured frame, 0 without a measurement
    const char* presetName;
    int32_t patches;
    int32_t altitudeBand;  // 0 low, 1 middle, 2 high
    float height;          // camera y
    float sunDegrees;
    bool music;            // audio output runs: the music fields follow
    const char* musicState;
    float musicLoadPercent;
};
void formatStatsLine(TextBuf* b, const StatsLine& line);
// "    GPU je Abschnitt (ms): name=1.23 ..."
void formatGpuSectionLine(TextBuf* b, const char* const* names, const float* averages, int32_t count);

// After every presented frame while stats are on: counts the frame and every 2 s logs the
// periodic line and, when the GPU sections measured something, the section line.
void statsTick(double frameTime, double cpuMs);
