// mirewing-fly: flies a seed headless (no window, no OpenGL) from the start for a simulated time
// at 1/60 s steps, optionally with the demo's random viewer, and prints the flight lines of the
// benchmark report, a comfort line (the autopilot's worst vertical acceleration, view swing and
// roll rate, and the heights set without flying) and the processor time per simulation step.
// With --hash it also prints a checksum of the whole camera path, which must be the same in every
// run and in both builds.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <chrono>
#include "base/text_builder.h"
#include "capture/location_code.h"
#include "flight/flight_comfort.h"
#include "flight/flight_manner.h"
#include "flight/flight_start.h"
#include "flight/flight_report.h"
#include "flight/simulation_step.h"
#include "world/day_clock.h"
#include "renderer/quality_presets.h"
#include "world/bird_flocks.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// Both failure paths that print this then return 2, the same exit code as for a bad location code.
// It goes to stderr, so stdout carries nothing but results.
static void usage()
{
    fprintf(stderr,
            "usage: mirewing-fly --seed S --seconds T [--mousefuzz] [--speed F] [--boost] [--time H] [--hash]\n"
            "                   [--trace SECONDS] [--ort CODE] [--calm]\n"
            "  --speed F   speed factor 0.3..2.2 (default 1)\n"
            "  --boost     hold the boost button the whole flight\n"
            "  --time H    starting hour (default 9)\n"
            "  --hash      print a checksum of the camera path\n"
            "  --trace S   print the camera every S simulated seconds\n"
            "  --ort CODE  start at a location code (its seed and hour replace --seed and --time)\n"
            "  --calm      the calm flight (gentler climbs, turns and bank, at most the normal speed)\n");
}

// Milliseconds of processor time of this thread where the system counts it finely enough
// (Linux); elsewhere elapsed time, which includes whatever else the machine does.
static double stepClockMs()
{
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(_WIN32)
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500000 ns give 2000.5.
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
#else
    // A steady clock does not jump back when the system time is set, so the difference of two
    // readings cannot be negative.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

// A 64-bit FNV-1a hash over raw bytes. The caller supplies the start value, and the order of the
// add calls is part of the result.
struct PathHash {
    uint64_t h;
    void add(const void* data, size_t n)
    {
        const unsigned char* p = (const unsigned char*)data;
        // The xor comes before the multiplication, as FNV-1a requires. The unsigned product wraps
        // modulo 2^64, which is well defined.
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
};

int main(int argc, char** argv)
{
    uint32_t seed = 1;
    double seconds = 60.0;
    float speed = 1.0f, hour = 9.0f;
    bool fuzz = false, boost = false, hash = false, haveSeed = false, calm = false;
    double trace = 0.0;
    const char* code = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that needs a value but stands last fails this test, falls through to the final
        // else and ends in the usage text.
        bool more = i + 1 < argc;
        if (!strcmp(a, "--seed") && more) {
            seed = (uint32_t)strtoul(argv[++i], nullptr, 10);
            haveSeed = true;
        } else if (!strcmp(a, "--seconds") && more) seconds = strtod(argv[++i], nullptr);
        else if (!strcmp(a, "--speed") && more) speed = (float)strtod(argv[++i], nullptr);
        else if (!strcmp(a, "--time") && more) hour = (float)strtod(argv[++i], nullptr);
        else if (!strcmp(a, "--trace") && more) trace = strtod(argv[++i], nullptr);
        else if (!strcmp(a, "--ort") && more) code = argv[++i];
        else if (!strcmp(a, "--mousefuzz")) fuzz = true;
        else if (!strcmp(a, "--boost")) boost = true;
        else if (!strcmp(a, "--hash")) hash = true;
        else if (!strcmp(a, "--calm")) calm = true;
        else {
            usage();
            return 2;
        }
    }
    LocationCode location = {};
    bool haveLocation = false;
    if (code) {
        haveLocation = decodeLocation(code, &location);
        if (!haveLocation) {
            fprintf(stderr, "mirewing-fly: not a location code: %s\n", code);
            return 2;
        }
        // This runs after the whole command line is read, so the code's seed and hour win wherever
        // --seed or --time stood.
        seed = location.seed;
        hour = location.hour;
        haveSeed = true;
    }
    // The negated comparison rejects NaN as well as negative durations. A NaN speed differs from
    // itself and must be caught here, because it would pass through the clamp below unchanged.
    if (!haveSeed || !(seconds >= 0.0) || !(speed == speed)) {
        usage();
        return 2;
    }
    speed = speed < 0.3f ? 0.3f : (speed > 2.2f ? 2.2f : speed);

    setSpeedFactor(speed);
    setCalmFlight(calm);
    // Without a code these are zeros from the empty location, and the null pointer below keeps
    // them from being used.
    FlightPlace place = {location.x, location.z, location.height, location.heading, location.pitch};
    startFlight(seed, hour, haveLocation ? &place : nullptr);
    configureSimulation(SimulationSettings{fuzz, presetForLevel(4).birdFlocks, nullptr, nullptr});

    FlightReport report;
    startFlightReport(&report);
    ComfortMeter comfort;
    startComfortMeter(&comfort);
    PathHash path = {0xcbf29ce484222325ull};
    const float dt = 1.0f / 60.0f;
    // Rounds to the nearest whole step: 60 s gives 3600 steps, 0.02 s gives 1.7 and so 1.
    int64_t steps = (int64_t)(seconds * 60.0 + 0.5);
    // An interval under half a step rounds to 0 and turns the trace off, which also keeps the
    // modulo below from dividing by zero.
    int64_t traceEvery = trace > 0.0 ? (int64_t)(trace * 60.0 + 0.5) : 0;
    if (traceEvery > 0) printf("     t        x       y          z  ueber Grund  vom Fluss  Art  Band  manuell\n");
    double sumMs = 0.0, maxMs = 0.0;
    for (int64_t i = 0; i < steps; ++i) {
        if (boost) setBoost(2.5f);
        // The two clock readings enclose the simulation step alone, so the report, trace and
        // checksum do not count towards its time.
        double a = stepClockMs();
        simulationStep(dt);
        double ms = stepClockMs() - a;
        sumMs += ms;
        if (ms > maxMs) maxMs = ms;
        flightReportStep(&report, gFlight, dt);
        comfortStep(&comfort, gFlight, dt, gSimTime);
        // Counts finished steps: with --trace 1 the first line comes after step 60, not at the
        // start.
        if (traceEvery > 0 && (i + 1) % traceEvery == 0) {
            Vec3 p = gFlight.position;
            Vec2 q = vec2(p.x, p.z);
            // Over a lake the height is measured from the water surface when that lies above the
            // terrain.
            float ground = maxf(terrainH(q, 6.0f), lakeLevel(q));
            printf("%6.1f %8.1f %7.1f %10.1f %12.1f %10.1f %4d %5d %8d\n", (double)gSimTime, worldX(p.x), (double)p.y,
                   worldZ(p.z), (double)(p.y - ground), (double)(p.x - riverX(p.z)), gFlight.routeKind,
                   gFlight.altitudeBand, gFlight.manual ? 1 : 0);
        }
        // Hashes the exact bits, so even a last-digit difference in a float changes the checksum.
        // The origin goes in too, since the position is relative to it.
        if (hash) {
            path.add(&gFlight.position, sizeof gFlight.position);
            path.add(&gFlight.forward, sizeof gFlight.forward);
            path.add(&gFlight.up, sizeof gFlight.up);
            path.add(&gWorld.originBx, sizeof gWorld.originBx);
            path.add(&gWorld.originBz, sizeof gWorld.originBz);
        }
    }

    char storage[2048];
    TextBuf b = textBuf(storage, sizeof storage);
    appendFlightReport(&b, report, gFlight);
    appendComfortLine(&b, comfort, gFlight);
    fputs(storage, stdout);
    // Zero seconds is accepted and gives no steps, so the mean needs this guard against dividing
    // by zero.
    printf("Simulationsschritt: Mittel %.3f ms, max %.3f ms (%lld Schritte)\n", steps > 0 ? sumMs / (double)steps : 0.0,
           maxMs, (long long)steps);
    if (cameraRepairs() > 0) printf("Kamera wiederhergestellt: %d x\n", cameraRepairs());
    if (hash) printf("Kamerapfad %016llx\n", (unsigned long long)path.h);
    return 0;
}
