// How the autopilot flies: the normal manner, or the calm one for viewers who get motion-sick
// from fly-throughs (and for desktops that ask for reduced motion). Both fly the same route
// through the same world; the calm one bends the altitude profile more gently, climbs and comes
// down less steeply, does not speed up on descents, banks and turns the view more slowly, and
// never flies faster than the normal speed. The choice is made before a flight starts (the
// route's caches are built for one manner).
#pragma once
#include <stdint.h>

struct FlightManner {
    float dipRadius;       // metres: the tightest upward bend of the altitude profile (dips between climbs)
    float crestRadius;     // metres: the bend of the altitude envelope over a crest
    float climbSlope;      // steepest climb towards an obstacle ahead
    float handoverSlope;   // steepest climb right after a handover
    float descentSlope;    // steepest way down after an obstacle
    int32_t envelopeReach; // points (4 m) ahead and behind that an obstacle lifts the envelope from
    float descentGain;     // speed-up on descents: 1 + gain * steepness
    float speedCap;        // the largest product of speed factor and boost (0: none)
    float bankShare;       // share of a coordinated turn's bank
    float bankLimit;       // radians
    float bankRate;        // 1/s, the ease of the bank towards its target
    float rollRateLimit;   // radians per second the bank may change at most (0: no limit)
    float viewRateLimit;   // radians per second the view may turn at most (0: no limit)
    float blendAccel;      // m/s^2: the most the camera accelerates up or down onto a new route
};

// Chooses the manner for the flights started from now on.
void setCalmFlight(bool calm);
bool calmFlight();
const FlightManner& flightManner();
