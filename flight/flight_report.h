// The flight part of the benchmark report: what is accumulated per step while a benchmark or a
// headless flight runs (time per height band and route kind, canyon time, the look swing after
// handovers) and the report's flight lines built from it, the flight record, the origin shifts,
// the excursion counters and the visibility statistics. Timing lines are the caller's.
#pragma once
#include "base/text_builder.h"
#include "flight/flight_state.h"

struct FlightReport {
    float bandTime[3];   // seconds per height band
    float kindTime[7];   // seconds per route kind
    float canyonLow, canyonHigh;
    float maxLookSwing;  // degrees per second, in the first 3 s after handovers
    Vec3 previousForward;
    bool started;
};

// Clears the accumulators and the visibility statistics and starts gathering them.
void startFlightReport(FlightReport* report);
// After each simulation step of dt seconds.
void flightReportStep(FlightReport* report, const FlightState& state, float dt);
// The report's lines on clearance, banking, canyon, manual flight, route kinds, excursions,
// features in view, birds and height bands, each ending in a line feed.
void appendFlightReport(TextBuf* b, const FlightReport& report, const FlightState& state);
