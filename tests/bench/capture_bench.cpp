// Main-thread costs of a photo and of a recorded frame on a real driver (EGL surfaceless).
// Photo: takePhoto (job, log, the read-back started into the pixel-pack buffer), the start of the
// read-back alone (takePhoto's share that is the driver's), the copy out of
// the buffer once the fence has passed, the whole pollPhoto that hands the pixels to a writer,
// and the writer's own work (encoding and writing 3840 x 2160). Recording at 640 x 360: the
// synchronous read-back of a finished frame, writing it to a pipe, and 735 samples of music.
// What the frame itself costs to render is measured by mirewing-frame --measure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <vector>
#include "app/background_writers.h"
#include "app/modes/output_target.h"
#include "app/modes/photos.h"
#include "app/modes/pixel_readback.h"
#include "app/modes/recording.h"
#include "capture/bmp_header.h"
#include "capture/jpeg_encoder.h"
#include "music/composer.h"
#include "music/synth.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"
#include "renderer/render_targets.h"

namespace {

const int kPhotoW = 3840, kPhotoH = 2160, kRecordW = 640, kRecordH = 360;

bool contextReady()
{
    static int state;
    if (state == 0) state = createMainWindow(4, 64, 64, 0) && loadGlFunctions(resolveGlProc) ? 1 : 2;
    return state == 1;
}

// A target with something in it: a few coloured bands, so that the read-back copies real pixels.
RenderTarget filledTarget(int w, int h)
{
    RenderTarget t = makeTextureTarget(w, h, GL_RGBA8, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 16; ++i) {
        gl.glScissor(0, i * h / 16, w, h / 16 + 1);
        gl.glClearColor(0.2f + 0.05f * i, 0.5f - 0.02f * i, 0.3f + 0.03f * (i % 5), 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // One read-back ahead: the first of a size makes the buffer and lets the driver prepare its
    // conversion, which no later photo pays again.
    startReadback(t.framebuffer, w, h);
    gl.glFinish();
    int32_t rw = 0, rh = 0;
    memFree(finishReadback(&rw, &rh));
    return t;
}

void photoHome()
{
    static bool done;
    if (done) return;
    std::string home = "/tmp/mirewing_capture_bench";
    std::string command = "rm -rf " + home + " && mkdir -p " + home;
    if (system(command.c_str()) != 0) abort();
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    done = true;
}

void BM_PhotoTake(benchmark::State& state)
{
    if (!contextReady()) return state.SkipWithError("no OpenGL 4.6 context");
    photoHome();
    static RenderTarget t = filledTarget(kPhotoW, kPhotoH);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        takePhoto(t.framebuffer, kPhotoW, kPhotoH);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Not timed: the GPU finishes, the pixels go to the writer, the writer ends.
        gl.glFinish();
        while (photoPending()) pollPhoto();
        waitForWriters(60000);
    }
}
BENCHMARK(BM_PhotoTake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The read-back's start alone: on a GPU it only queues the copy; a software driver does the
// copy (and the conversion to blue-green-red) right there.
void BM_PhotoStartReadback(benchmark::State& state)
{
    if (!contextReady()) return state.SkipWithError("no OpenGL 4.6 context");
    static RenderTarget t = filledTarget(kPhotoW, kPhotoH);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        startReadback(t.framebuffer, kPhotoW, kPhotoH);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        gl.glFinish();
        int32_t w = 0, h = 0;
        memFree(finishReadback(&w, &h));
    }
}
BENCHMARK(BM_PhotoStartReadback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PhotoCopyOutOfBuffer(benchmark::State& state)
{
    if (!contextReady()) return state.SkipWithError("no OpenGL 4.6 context");
    static RenderTarget t = filledTarget(kPhotoW, kPhotoH);
    for (auto _ : state) {
        startReadback(t.framebuffer, kPhotoW, kPhotoH);
        gl.glFinish();
        int32_t w = 0, h = 0;
        auto start = std::chrono::steady_clock::now();
        uint8_t* pixels = finishReadback(&w, &h);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!pixels) return state.SkipWithError("read-back not finished after glFinish");
        memFree(pixels);
    }
    state.SetBytesProcessed(state.iterations() * bmpImageBytes(kPhotoW, kPhotoH));
}
BENCHMARK(BM_PhotoCopyOutOfBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// pollPhoto in the frame where the fence has passed: the copy and the start of the writer.
void BM_PhotoPollHandOver(benchmark::State& state)
{
    if (!contextReady()) return state.SkipWithError("no OpenGL 4.6 context");
    photoHome();
    static RenderTarget t = filledTarget(kPhotoW, kPhotoH);
    for (auto _ : state) {
        takePhoto(t.framebuffer, kPhotoW, kPhotoH);
        gl.glFinish();
        auto start = std::chrono::steady_clock::now();
        pollPhoto();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (photoPending()) return state.SkipWithError("read-back not finished after glFinish");
        waitForWriters(60000);
    }
}
BENCHMARK(BM_PhotoPollHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

uint32_t mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ (h >> 16);
}

// The writer thread's work for one photo: encoding a 3840 x 2160 picture of landscape-like
// content (smooth gradients with fine noise) at quality 92 and writing it as a new file.
void BM_PhotoWriterWork(benchmark::State& state)
{
    photoHome();
    const int stride = (int)bmpRowBytes(kPhotoW);
    std::vector<uint8_t> pixels((size_t)bmpImageBytes(kPhotoW, kPhotoH));
    for (int y = 0; y < kPhotoH; ++y)
        for (int x = 0; x < kPhotoW; ++x) {
            uint32_t n = mix((uint32_t)(x * 7919 + y * 104729)) & 15;
            uint8_t* p = &pixels[(size_t)y * stride + x * 3];
            p[0] = (uint8_t)(60 + y * 120 / kPhotoH + n);
            p[1] = (uint8_t)(90 + (x + y) * 60 / (kPhotoW + kPhotoH) + n);
            p[2] = (uint8_t)(40 + x * 50 / kPhotoW + n);
        }
    JpegMetadata meta = {"Quorvane", "Mirewing", "Quorvane Mirewing 0.1.0", "2024:05:01 12:00:00",
                         "Quorvane Mirewing", "Mirewing - 00000-08000-G0000-00200", "Beschreibung"};
    int64_t written = 0;
    for (auto _ : state) {
        uint8_t* jpeg = nullptr;
        int64_t bytes = encodeJpeg(pixels.data(), kPhotoW, kPhotoH, 92, &meta, &jpeg);
        char name[PHOTO_PATH_BYTES];
        if (savePhotoFile("/tmp/mirewing_capture_bench", "bench", 1, jpeg, bytes, name, sizeof name) != NEW_FILE_WRITTEN)
            return state.SkipWithError("could not write the photo");
        unlink(name);
        memFree(jpeg);
        written += bytes;
    }
    state.counters["jpeg_bytes"] = (double)written / (double)state.iterations();
}
BENCHMARK(BM_PhotoWriterWork)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordReadback(benchmark::State& state)
{
    if (!contextReady()) return state.SkipWithError("no OpenGL 4.6 context");
    static RenderTarget t = filledTarget(kRecordW, kRecordH);
    std::vector<uint8_t> frame((size_t)kRecordW * kRecordH * 3);
    for (auto _ : state) {
        readPixelsNow(t.framebuffer, kRecordW, kRecordH, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)frame.size());
}
BENCHMARK(BM_RecordReadback)->Unit(benchmark::kMicrosecond);

// A frame into a pipe whose reader takes everything at once (cat into /dev/null).
void BM_RecordWriteToPipe(benchmark::State& state)
{
    int fds[2];
    if (pipe(fds) != 0) return state.SkipWithError("no pipe");
    pid_t reader = fork();
    if (reader == 0) {
        close(fds[1]);
        dup2(fds[0], 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execlp("cat", "cat", (char*)nullptr);
        _exit(1);
    }
    close(fds[0]);
    std::vector<uint8_t> frame((size_t)kRecordW * kRecordH * 3, 77);
    for (auto _ : state) {
        const uint8_t* p = frame.data();
        size_t left = frame.size();
        while (left > 0) {
            ssize_t n = write(fds[1], p, left);
            if (n <= 0) return state.SkipWithError("write failed");
            p += n;
            left -= (size_t)n;
        }
    }
    close(fds[1]);
    state.SetBytesProcessed(state.iterations() * (int64_t)frame.size());
}
BENCHMARK(BM_RecordWriteToPipe)->Unit(benchmark::kMicrosecond);

void BM_RecordMusicOfAFrame(benchmark::State& state)
{
    setParameters(10.0f, 0.3f, 0.5f, 60.0f);
    setupMusic(7, 0);
    static float samples[SAMPLES_PER_FRAME * 2];
    for (auto _ : state) {
        renderBlock(samples, SAMPLES_PER_FRAME);
        benchmark::DoNotOptimize(samples);
    }
}
BENCHMARK(BM_RecordMusicOfAFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
