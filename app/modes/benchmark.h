// The benchmark ("--bench n"): flies n frames unattended at a fixed step of 1/60 s, times each
// frame to completion (glFinish included) and prints a report to the console: the flight lines
// (clearances, banking, canyon, manual flight, route kinds, excursions, what was in view, height
// bands) and the timing lines (GPU time, quality level, patches, mean, p95 and maximum frame time).
// Main thread only.
#pragma once
#include <stdint.h>
#include "app/launch_options.h"
#include "base/text_builder.h"
#include "renderer/renderer.h"

enum { BENCH_REPORT_BYTES = 2048 };

struct FrameTimeSummary {
    float mean;  // milliseconds; 0 without frames
    float p95;   // the time at index (int)(n x 0.95) of the sorted times
    float max;
};
// Sorts the times (milliseconds) ascending and summarises them.
FrameTimeSummary summariseFrameTimes(float* times, int32_t count);

struct BenchTiming {
    float gpuMs;                 // mean GPU time per measured frame, -1 without a measurement
    const char* presetName;      // the level at the end
    int32_t largestPatchCount;
    int32_t sectionCount;        // 0 when the GPU sections measured nothing
    const char* sectionNames[GPU_SECTION_COUNT];
    float sectionMs[GPU_SECTION_COUNT];
    int32_t width, height, frames;
    FrameTimeSummary times;
};
// The report's last lines: GPU time and level, the GPU sections, the frame times.
void appendBenchTiming(TextBuf* b, const BenchTiming& t);

// The whole mode; returns the exit code (0, or 1 without memory for the frame times).
int32_t runBenchmark(const LaunchOptions& options);
