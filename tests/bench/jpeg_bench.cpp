// JPEG encoder speed against cjpeg on the same 3840 x 2160 picture at quality 92 (4:4:4, float
// DCT, baseline), with cjpeg's SIMD code and with its scalar code (JSIMD_FORCENONE=1). After the
// timings it prints wall-clock and processor times with their ratios, and the picture quality of
// both files as djpeg decodes them. cjpeg's figures include starting the process and reading the
// 24 MB PPM; "cjpeg start-up" measures the first of these on an 8 x 8 picture.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <vector>
#include "capture/jpeg_encoder.h"
#include "platform/memory.h"

namespace {

// Times encodeJpeg and three cjpeg runs on a generated picture, then compares speed and decoded
// quality. main makes a temporary directory, fills gPicture and writes it as a PPM before any
// benchmark runs, since the benchmarks read both globals. Each benchmark leaves its averages in a
// global Timing, which printSummary turns into ratios once the library has finished. The summary
// also encodes the picture again with both encoders and decodes the files with djpeg, so the
// directory may be removed only after it.
const int kWidth = 3840, kHeight = 2160, kQuality = 92;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;  // bottom-up rows padded to 4 bytes, as the encoder takes them
    // Rounds the three bytes per pixel up to a multiple of 4: width 5 gives 15 bytes and a stride
    // of 16, width 3840 gives 11520 with no padding.
    int stride() const { return (3 * width + 3) & ~3; }
};

// Depends on nothing but its arguments, so every run encodes the same picture. The salt gives each
// noise layer its own pattern at the same coordinates. Unsigned arithmetic lets the products wrap
// without undefined behaviour.
uint32_t hash2(int x, int y, uint32_t salt)
{
    uint32_t h = (uint32_t)x * 0x8da6b343u ^ (uint32_t)y * 0xd8163841u ^ salt * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Smooth value noise in 0..1 with the given cell size in pixels.
float valueNoise(int x, int y, int cell, uint32_t salt)
{
    // Division and remainder find the cell and the place within it, which needs x and y to be
    // non-negative. With cell 480, x = 600 lies in cell 1 at fx = 0.25.
    int cx = x / cell, cy = y / cell;
    float fx = (float)(x % cell) / cell, fy = (float)(y % cell) / cell;
    // The smoothstep curve has zero slope at both ends, so the noise shows no crease at cell
    // borders; 0.25 becomes about 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // Corner values come from absolute cell coordinates, so neighbouring cells agree on their
    // shared corners and the noise is continuous.
    auto v = [&](int i, int j) { return (hash2(cx + i, cy + j, salt) & 0xFFFF) / 65535.0f; };
    float top = v(0, 0) + (v(1, 0) - v(0, 0)) * fx, bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

// Something like a rendered landscape: a sky gradient, a ridge line, textured green ground with
// fine detail, a river band and a little pixel noise.
Picture makeLandscape(int width, int height)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.bgr.assign((size_t)p.stride() * height, 0);
    for (int ty = 0; ty < height; ++ty) {
        // ty counts from the top of the picture while the rows are stored from the bottom: ty = 0
        // goes to the last row in memory.
        uint8_t* row = p.bgr.data() + (size_t)(height - 1 - ty) * p.stride();
        for (int x = 0; x < width; ++x) {
            // With y fixed at 0 the noise varies only along x, which gives one ridge height per
            // column. It lies between 0.35 and 0.51 of the height, about 756 to 1102 rows down in
            // a picture of 2160.
            float ridge = height * (0.35f + 0.12f * valueNoise(x, 0, 480, 1) + 0.04f * valueNoise(x, 0, 60, 2));
            float r, g, b;
            if (ty < ridge) {
                float t = (float)ty / height;
                r = 90 + 120 * t;
                g = 140 + 80 * t;
                b = 230 - 20 * t;
                float cloud = valueNoise(x, ty, 200, 3) * 0.7f + valueNoise(x, ty, 40, 4) * 0.3f;
                // Clouds start at 200 and reach 249.5 when the noise is 1, so even with the grain
                // they stay below 255.
                if (cloud > 0.55f) r = g = b = 200 + 110 * (cloud - 0.55f);
            } else {
                // The weights add up to 1, which keeps d within 0..1 and the colours below within
                // their ranges.
                float d = valueNoise(x, ty, 120, 5) * 0.5f + valueNoise(x, ty, 16, 6) * 0.3f +
                          valueNoise(x, ty, 3, 7) * 0.2f;
                r = 30 + 70 * d;
                g = 60 + 110 * d;
                b = 20 + 40 * d;
                // Distance from the river's centre line, which swings between 0.35 and 0.65 of the
                // width. The half-width tested next grows downwards, from 40 pixels at ty = 0 to
                // about 213 in the last of 2160 rows.
                float river = fabsf((float)x - width * (0.5f + 0.15f * sinf(ty * 0.004f)));
                if (river < 40 + ty * 0.08f) {
                    r = 60 + 40 * d;
                    g = 90 + 40 * d;
                    b = 110 + 50 * d;
                }
            }
            // One value from -3.5 to 3.5 for all three channels, so the grain changes brightness
            // rather than hue.
            float grain = (float)(hash2(x, ty, 9) & 7) - 3.5f;
            // Clamped before the cast, because converting a float outside the range of uint8_t is
            // undefined. The byte order is blue, green, red.
            row[3 * x + 0] = (uint8_t)fminf(255, fmaxf(0, b + grain));
            row[3 * x + 1] = (uint8_t)fminf(255, fmaxf(0, g + grain));
            row[3 * x + 2] = (uint8_t)fminf(255, fmaxf(0, r + grain));
        }
    }
    return p;
}

std::string gDir;
Picture gPicture;
// Seconds per run, on the wall clock and as processor time (user + system) of the encoding thread
// or the cjpeg process; the machine may be shared, and processor time suffers less from that.
struct Timing {
    double wall, cpu;
};
// Zero until the benchmark in question has run; printSummary takes a wall time of zero as not
// measured, for example when a filter left it out.
Timing gOurs, gSimd, gScalar, gStartup;
int64_t gOursBytes;

bool writeFile(const std::string& path, const void* data, size_t bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, bytes, f) == bytes;
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // so that an error in flushing the last bytes counts as a failure.
    return fclose(f) == 0 && ok;
}

// PPM wants top-down RGB without padding, so the rows are taken in reverse, the channels swapped
// and the stride's extra bytes dropped.
bool writePpm(const std::string& path, const Picture& p)
{
    std::string data = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    size_t header = data.size();
    data.resize(header + (size_t)p.width * p.height * 3);
    for (int ty = 0; ty < p.height; ++ty) {
        const uint8_t* row = p.bgr.data() + (size_t)(p.height - 1 - ty) * p.stride();
        char* dst = &data[header + (size_t)ty * p.width * 3];
        for (int x = 0; x < p.width; ++x) {
            dst[3 * x] = (char)row[3 * x + 2];
            dst[3 * x + 1] = (char)row[3 * x + 1];
            dst[3 * x + 2] = (char)row[3 * x];
        }
    }
    return writeFile(path, data.data(), data.size());
}

// Runs a program and waits for it; true when it exits with 0. posix_spawn keeps the cost of
// starting it small and independent of this process's size. Adds the child's processor time.
bool runProgram(std::vector<std::string> args, bool scalar, double* cpuSeconds = nullptr)
{
    // The pointers lead into args, a copy owned by this call, which stays unchanged until the
    // child has been started.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    // Inherited JSIMD_ variables are dropped, so the caller's environment cannot change which code
    // cjpeg uses; only the scalar flag decides.
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "JSIMD_", 6) != 0) envText.push_back(*e);
    if (scalar) envText.push_back("JSIMD_FORCENONE=1");
    // Pointers are taken only once envText is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    int status = 0;
    struct rusage usage = {};
    // wait4 reports the usage of this one child, where getrusage would give the sum over all
    // children waited for so far.
    wait4(pid, &status, 0, &usage);
    if (cpuSeconds)
        *cpuSeconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> cjpegArgs(const std::string& in, const std::string& out)
{
    return {"cjpeg", "-quality", std::to_string(kQuality), "-sample", "1x1", "-dct", "float", "-baseline",
            "-outfile", out, in};
}

// Reads a binary PPM as djpeg writes it: top-down RGB.
bool readPpm(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxValue = 0;
    // The fgetc takes the single whitespace byte after the maximum value; without it every sample
    // would be read one byte out of place.
    bool ok = fscanf(f, "P6 %d %d %d", width, height, &maxValue) == 3 && maxValue == 255 && fgetc(f) != EOF;
    if (ok) {
        rgb->resize((size_t)*width * *height * 3);
        ok = fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
    }
    fclose(f);
    return ok;
}

// A picture of another size than gPicture counts as a failure, which guarantees psnr two buffers
// of equal length.
bool decode(const std::string& jpeg, std::vector<uint8_t>* rgb)
{
    std::string ppm = jpeg + ".ppm";
    int w = 0, h = 0;
    return runProgram({"djpeg", "-pnm", "-outfile", ppm, jpeg}, false) && readPpm(ppm, &w, &h, rgb) &&
           w == gPicture.width && h == gPicture.height;
}

std::vector<uint8_t> sourceRgb()
{
    std::vector<uint8_t> rgb((size_t)gPicture.width * gPicture.height * 3);
    for (int ty = 0; ty < gPicture.height; ++ty) {
        const uint8_t* row = gPicture.bgr.data() + (size_t)(gPicture.height - 1 - ty) * gPicture.stride();
        for (int x = 0; x < gPicture.width; ++x)
            for (int c = 0; c < 3; ++c) rgb[((size_t)ty * gPicture.width + x) * 3 + c] = row[3 * x + 2 - c];
    }
    return rgb;
}

// Both buffers must have the same length, as only a's is looked at. A mean squared error of 1
// gives 48.13 dB; identical buffers give infinity instead of a division by zero.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? INFINITY : 10 * log10(255.0 * 255.0 * a.size() / sum);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double threadCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_EncodeJpeg(benchmark::State& state)
{
    auto start = std::chrono::steady_clock::now();
    double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        uint8_t* jpeg = nullptr;
        gOursBytes = encodeJpeg(gPicture.bgr.data(), gPicture.width, gPicture.height, kQuality, nullptr, &jpeg);
        if (!gOursBytes) state.SkipWithError("encoding failed");
        memFree(jpeg);
    }
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the result, so the last one stays.
    gOurs = {secondsSince(start) / state.iterations(), (threadCpuSeconds() - cpuStart) / state.iterations()};
    state.SetBytesProcessed(state.iterations() * (int64_t)gPicture.width * gPicture.height * 3);
    state.counters["jpeg_bytes"] = (double)gOursBytes;
}

void runCjpeg(benchmark::State& state, const std::string& ppm, bool scalar, Timing* timing)
{
    auto start = std::chrono::steady_clock::now();
    double cpu = 0;
    // runProgram adds each child's processor time to cpu, so the sum is divided by the iterations
    // just like the wall time.
    for (auto _ : state)
        if (!runProgram(cjpegArgs(ppm, gDir + "/cjpeg.jpg"), scalar, &cpu))
            state.SkipWithError("cjpeg failed (libjpeg-turbo-progs installed?)");
    *timing = {secondsSince(start) / state.iterations(), cpu / state.iterations()};
}

void BM_CjpegSimd(benchmark::State& state) { runCjpeg(state, gDir + "/source.ppm", false, &gSimd); }
void BM_CjpegScalar(benchmark::State& state) { runCjpeg(state, gDir + "/source.ppm", true, &gScalar); }
void BM_CjpegStartup(benchmark::State& state) { runCjpeg(state, gDir + "/tiny.ppm", true, &gStartup); }

BENCHMARK(BM_EncodeJpeg)->Name("encodeJpeg 3840x2160 q92")->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time matters here because the work happens in a child process, whose processor time the
// library does not count by default.
BENCHMARK(BM_CjpegSimd)->Name("cjpeg 3840x2160 q92 SIMD")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CjpegScalar)->Name("cjpeg 3840x2160 q92 scalar")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CjpegStartup)->Name("cjpeg start-up (8x8)")->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary()
{
    if (gOurs.wall <= 0) return;
    printf("\n%-28s %10s %10s %16s %16s\n", "", "wall ms", "cpu ms", "ours/cjpeg wall", "ours/cjpeg cpu");
    printf("%-28s %10.1f %10.1f\n", "encodeJpeg", gOurs.wall * 1e3, gOurs.cpu * 1e3);
    // The rows refer to the global timings instead of copying them; the address comparison with
    // gStartup below depends on that.
    const struct { const char* name; const Timing& t; } rows[] = {
        {"cjpeg SIMD", gSimd}, {"cjpeg scalar (FORCENONE)", gScalar}, {"cjpeg start-up (8x8)", gStartup}};
    for (const auto& r : rows) {
        if (r.t.wall <= 0) continue;
        printf("%-28s %10.1f %10.1f", r.name, r.t.wall * 1e3, r.t.cpu * 1e3);
        // Below 1 means encodeJpeg was faster: 100 ms against 125 ms prints 0.80. The start-up row
        // gets no ratio because it encodes a different picture.
        if (&r.t != &gStartup) printf(" %16.2f %16.2f", gOurs.wall / r.t.wall, gOurs.cpu / r.t.cpu);
        printf("\n");
    }

    uint8_t* jpeg = nullptr;
    // Encoded once more because the benchmark frees its output after each iteration.
    int64_t bytes = encodeJpeg(gPicture.bgr.data(), gPicture.width, gPicture.height, kQuality, nullptr, &jpeg);
    bool written = bytes > 0 && writeFile(gDir + "/ours.jpg", jpeg, (size_t)bytes);
    memFree(jpeg);
    // All cjpeg benchmarks write to the same cjpeg.jpg, and the start-up one leaves the 8 x 8
    // picture there, so the large picture has to be encoded again before it is decoded.
    bool reference = runProgram(cjpegArgs(gDir + "/source.ppm", gDir + "/cjpeg.jpg"), true);
    std::vector<uint8_t> ours, theirs, source = sourceRgb();
    if (!written || !decode(gDir + "/ours.jpg", &ours)) {
        printf("djpeg could not decode our file\n");
        return;
    }
    printf("ours: %lld bytes, PSNR against the source %.2f dB\n", (long long)bytes, psnr(source, ours));
    if (reference && decode(gDir + "/cjpeg.jpg", &theirs)) {
        FILE* f = fopen((gDir + "/cjpeg.jpg").c_str(), "rb");
        fseek(f, 0, SEEK_END);
        long theirBytes = ftell(f);
        fclose(f);
        printf("cjpeg: %ld bytes, PSNR against the source %.2f dB; ours against cjpeg's %.2f dB\n", theirBytes,
               psnr(source, theirs), psnr(theirs, ours));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/jpeg_bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    gDir = dir;
    gPicture = makeLandscape(kWidth, kHeight);
    if (!writePpm(gDir + "/source.ppm", gPicture) || !writePpm(gDir + "/tiny.ppm", makeLandscape(8, 8))) return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    runProgram({"rm", "-rf", gDir}, false);
    return 0;
}
