// The benchmark run, its frame-time summary and the report's timing lines.
#include "app/modes/benchmark.h"
#include "app/flight_frame.h"
#include "app/modes/fixed_steps.h"
#include "app/modes/output_target.h"
#include "flight/flight_report.h"
#include "flight/flight_state.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "renderer/quality_control.h"

// Renders a set number of fixed-step frames, times each one until the GPU has finished and writes
// a report to the console. The times go through summariseFrameTimes, which orders them with a heap
// sort built on this function. The results are gathered in a BenchTiming, and its text follows the
// flight report in one buffer.
static void siftDown(float* v, int32_t root, int32_t end)
{
    for (int32_t child = 2 * root + 1; child < end; child = 2 * root + 1) {
        if (child + 1 < end && v[child + 1] > v[child]) ++child;
        if (!(v[child] > v[root])) return;
        float t = v[root];
        v[root] = v[child];
        v[child] = t;
        root = child;
    }
}

// Heap sort: no recursion and no extra memory, whatever the frame count.
static void sortAscending(float* v, int32_t n)
{
    // Entries from n / 2 on have no children, so building the heap starts at the last parent:
    // index 1 for five entries.
    for (int32_t i = n / 2 - 1; i >= 0; --i) siftDown(v, i, n);
    // The largest remaining value moves behind the shrinking heap, which leaves the array
    // ascending.
    for (int32_t end = n - 1; end > 0; --end) {
        float t = v[0];
        v[0] = v[end];
        v[end] = t;
        siftDown(v, 0, end);
    }
}

// Reorders the caller's array, so the times are no longer in frame order afterwards. A count below
// 1 returns zeros.
FrameTimeSummary summariseFrameTimes(float* times, int32_t count)
{
    FrameTimeSummary s = {};
    if (count < 1) return s;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += times[i];
    s.mean = (float)(sum / count);
    sortAscending(times, count);
    // The index is rounded down and stays below count: 50 frames give 47, the 48th smallest time.
    s.p95 = times[(int64_t)((double)count * 0.95)];
    s.max = times[count - 1];
    return s;
}

void appendBenchTiming(TextBuf* b, const BenchTiming& t)
{
    appendText(b, "GPU ");
    appendFixed(b, t.gpuMs, 2, 0);
    appendText(b, " ms/Bild, Stufe am Ende: ");
    appendText(b, t.presetName);
    // The literal is split before "cke" because c is a hex digit and would otherwise be read as
    // part of the escape.
    appendText(b, ", Gel\xC3\xA4ndest\xC3\xBC" "cke bis ");
    appendInt(b, t.largestPatchCount, 0);
    appendText(b, "\n");

    if (t.sectionCount > 0) {
        appendText(b, "GPU je Abschnitt (ms):");
        for (int32_t i = 0; i < t.sectionCount; ++i) {
            appendChar(b, ' ');
            appendText(b, t.sectionNames[i]);
            appendChar(b, '=');
            appendFixed(b, t.sectionMs[i], 2, 0);
        }
        appendText(b, "\n");
    }

    appendText(b, "Bench ");
    appendInt(b, t.width, 0);
    appendChar(b, 'x');
    appendInt(b, t.height, 0);
    appendText(b, ", ");
    appendInt(b, t.frames, 0);
    appendText(b, " Bilder: Mittel ");
    appendFixed(b, t.times.mean, 2, 0);
    appendText(b, " ms (");
    // A mean of 20 ms gives 50 fps; the test avoids a division by zero when there were no frames.
    appendFixed(b, t.times.mean > 0.0f ? 1000.0f / t.times.mean : 0.0f, 0, 0);
    appendText(b, " fps), p95 ");
    appendFixed(b, t.times.p95, 2, 0);
    appendText(b, " ms, max ");
    appendFixed(b, t.times.max, 2, 0);
    appendText(b, " ms\n");
}

int32_t runBenchmark(const LaunchOptions& options)
{
    int32_t w = 0, h = 0;
    GLuint target = setupOutputTarget(options, &w, &h);
    const int32_t n = options.benchCount;
    // Asks for at least one element, so a count of 0 or less does not turn into an empty or huge
    // request.
    float* times = (float*)memAlloc(sizeof(float) * (size_t)(n > 1 ? n : 1));
    if (!times) {
        consoleWrite("Nicht genug Speicher f\xC3\xBCr die Bildzeiten des Benchmarks.\n");
        return 1;
    }

    FlightReport report;
    startFlightReport(&report);
    // The totals in gQuality keep running, so their values at the start are subtracted later to
    // leave only this run's frames.
    const double gpuSumBefore = gQuality.gpuSumMs;
    const int64_t gpuFramesBefore = gQuality.gpuFrames;
    int32_t largestPatches = 0;
    FixedStepClock clock = {};
    for (int32_t i = 0; i < n; ++i) {
        double a = secondsNow();
        takeFixedStep(&clock);
        renderFlightFrame(flightFrameInputs(FIXED_STEP, target, w, h));
        // The frame counts until the GPU has finished it, not until it was handed over.
        gl.glFinish();
        times[i] = (float)((secondsNow() - a) * 1000.0);
        float measured = 0.0f;
        // Called after the frame's time is stored, so its own cost stays out of the measurement.
        updateQuality(FIXED_STEP, w, h, &measured);
        flightReportStep(&report, gFlight, FIXED_STEP);
        if (gFrame.patchCount > largestPatches) largestPatches = gFrame.patchCount;
    }

    BenchTiming t = {};
    const int64_t gpuFrames = gQuality.gpuFrames - gpuFramesBefore;
    // With no GPU time measured during the run the mean is reported as -1, which cannot be
    // mistaken for a real time.
    t.gpuMs = gpuFrames > 0 ? (float)((gQuality.gpuSumMs - gpuSumBefore) / (double)gpuFrames) : -1.0f;
    t.presetName = currentPreset().name;
    t.largestPatchCount = largestPatches;
    t.sectionCount = gpuSectionAverages(t.sectionNames, t.sectionMs);
    t.width = w;
    t.height = h;
    t.frames = n;
    t.times = summariseFrameTimes(times, n);
    memFree(times);

    char storage[BENCH_REPORT_BYTES];
    TextBuf b = textBuf(storage, sizeof storage);
    appendFlightReport(&b, report, gFlight);
    appendBenchTiming(&b, t);
    consoleWrite(storage);
    return 0;
}
