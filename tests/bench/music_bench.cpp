// Synthesiser speed: one 1024-frame block (23.2 ms of audio) in each flight state, normal and
// economy mode, at dawn low over a jungle river, when birds, frogs, melody and drums are busiest.
// "load" is processor time over audio time: the share of one core the music takes.
// Targets: below 0.05 in normal mode and 0.025 in economy mode in the busiest state.
#include <benchmark/benchmark.h>
#include "music/composer.h"
#include "music/synth.h"

static void renderBlocks(benchmark::State& state)
{
    int32_t mode = (int32_t)state.range(0);
    bool economy = state.range(1) != 0;
    static float out[2 * 1024];
    setParameters(6.5f, 0.8f, 1.0f, 30.0f);
    setEconomyMode(economy);
    setupMusic(4242, mode);
    // Half a minute first, so that pads, drones and reverb tails are in their steady state.
    for (int i = 0; i < 30 * 44100 / 1024; ++i) renderBlock(out, 1024);

    for (auto _ : state) {
        renderBlock(out, 1024);
        benchmark::DoNotOptimize(out[0]);
    }
    double audioSeconds = (double)state.iterations() * 1024.0 / 44100.0;
    state.counters["load"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    int32_t voices = 0;
    for (const Voice& v : gSynth.voices) voices += v.type != VOICE_FREE;
    state.counters["voices"] = voices;
    state.SetLabel(std::string(musicStateName(mode)) + (economy ? " economy" : " normal"));
}
BENCHMARK(renderBlocks)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->ArgNames({"state", "economy"})->Unit(benchmark::kMicrosecond);
