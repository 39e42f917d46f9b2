// Cost of the flight on the processor: a whole simulation step on the autopilot and in manual
// flight, the route evaluations the camera makes per step, one new control point with its
// altitude work, a handover that rebuilds the route and its caches from scratch, and a late
// start joining the clock-locked flight (the whole simulation up to the moment, nothing drawn).
#include <benchmark/benchmark.h>
#include "flight/camera_autopilot.h"
#include "flight/clock_flight.h"
#include "flight/flight_start.h"
#include "flight/manual_flight.h"
#include "flight/route_planner.h"
#include "flight/route_smoothing.h"
#include "flight/simulation_step.h"
#include "world/day_clock.h"
#include "world/bird_flocks.h"
#include "world/world_origin.h"

static const float STEP = 1.0f / 60.0f;

static void startBenchFlight(uint32_t seed)
{
    setSimulationTime(0.0f);
    gFlight = loadedFlightState();
    gMouse = MouseState{0.0f, -1.0f, 12345u, 0.0f, 0.0f};
    configureSimulation(SimulationSettings{false, 8, nullptr, nullptr});
    startFlight(seed, 9.0f, nullptr);
    startVisibilityGathering();
}

// Steps of the whole simulation; the route grows as it is flown, so a run averages over new
// points, excursion decisions and birds as they come.
static void BM_simulationStep_autopilot(benchmark::State& state)
{
    startBenchFlight(0x5eed0001u);
    for (auto _ : state) simulationStep(STEP);
}
BENCHMARK(BM_simulationStep_autopilot);

static void BM_simulationStep_manual(benchmark::State& state)
{
    startBenchFlight(0x5eed0002u);
    for (int i = 0; i < 600; ++i) simulationStep(STEP);
    mouseInput(200.0f, 0.0f, 1080);
    int64_t n = 0;
    for (auto _ : state) {
        // Keep on steering so the 60-s timeout never hands back.
        if (++n % 600 == 0) mouseInput(n % 1200 ? 60.0f : -60.0f, 0.0f, 1080);
        simulationStep(STEP);
    }
}
BENCHMARK(BM_simulationStep_manual);

// The dozen route evaluations of one camera step, all from the caches.
static void BM_evaluateRoute_cached(benchmark::State& state)
{
    startBenchFlight(0x5eed0003u);
    for (int i = 0; i < 600; ++i) simulationStep(STEP);
    double s = gFlight.pathParam;
    for (int k = -2; k < 80; ++k) evaluateRoute(s + k);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluateRoute(s + 0.083 * (i & 15)));
        ++i;
    }
}
BENCHMARK(BM_evaluateRoute_cached);

// One more control point at the far end of the profile, with its required altitude and filters.
static void BM_newRoutePointWithProfile(benchmark::State& state)
{
    startBenchFlight(0x5eed0004u);
    int64_t n = (int64_t)gFlight.pathParam + 400;
    altitudeProfile(n);
    for (auto _ : state) benchmark::DoNotOptimize(altitudeProfile(++n));
}
BENCHMARK(BM_newRoutePointWithProfile);

// A handover by key after 20 s of manual flight: the route, its caches and the blend anew.
static void BM_handover(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        startBenchFlight(0x5eed0005u);
        for (int i = 0; i < 300; ++i) simulationStep(STEP);
        mouseInput(150.0f, 0.0f, 1080);
        for (int i = 0; i < 1200; ++i) simulationStep(STEP);
        state.ResumeTiming();
        handBack(&gFlight);
        simulationStep(STEP);
    }
}
BENCHMARK(BM_handover)->Unit(benchmark::kMillisecond)->Iterations(10);

// Joining a clock-locked flight halfway through and just before its end: a new flight of the
// period's seed flown up to the moment (36 000 and 71 940 steps). The program's target: 2 s.
static void BM_joinClockFlight(benchmark::State& state)
{
    const double periodStart = 1800000000.0;
    for (auto _ : state) {
        setSimulationTime(0.0f);
        gFlight = loadedFlightState();
        configureSimulation(SimulationSettings{false, 5, nullptr, nullptr});
        ClockFlight f = clockFlight(1u, CLOCK_START_HOUR);
        benchmark::DoNotOptimize(followClock(&f, periodStart + (double)state.range(0), nullptr, nullptr));
    }
}
BENCHMARK(BM_joinClockFlight)->Arg(600)->Arg(1199)->Unit(benchmark::kMillisecond)->Iterations(3);
