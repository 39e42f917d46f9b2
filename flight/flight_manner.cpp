// The two manners of flight and the choice between them.
#include "flight/flight_manner.h"

static constexpr FlightManner normalManner()
{
    FlightManner m{};
    m.dipRadius = 110.0f;      // 45 m/s^2 at 70 m/s, the fastest descent speed-up
    m.crestRadius = 260.0f;
    m.climbSlope = 0.75f;
    m.handoverSlope = 1.8f;
    m.descentSlope = 1.0f;
    m.envelopeReach = 260;     // 1040 m
    m.descentGain = 0.6f;
    m.speedCap = 0.0f;
    m.bankShare = 0.65f;
    m.bankLimit = 0.8f;
    m.bankRate = 2.857f;
    m.rollRateLimit = 0.0f;
    m.viewRateLimit = 0.0f;
    m.blendAccel = 30.0f;
    return m;
}

// The calm flight's bounds: 10 m/s^2 of vertical acceleration, 60 degrees per second of view and
// 40 of bank at the normal speed, each with room to spare; the rate limits catch what the shape
// of the route alone does not.
static constexpr FlightManner calmManner()
{
    FlightManner m{};
    m.dipRadius = 330.0f;      // 6 m/s^2 at 45 m/s
    m.crestRadius = 450.0f;
    m.climbSlope = 0.5f;
    m.handoverSlope = 1.0f;
    m.descentSlope = 0.6f;
    m.envelopeReach = 560;     // the gentler slopes feel an obstacle from 2.2 km away
    m.descentGain = 0.0f;
    m.speedCap = 1.0f;
    m.bankShare = 0.4f;
    m.bankLimit = 0.45f;
    m.bankRate = 1.4f;
    m.rollRateLimit = 0.6f;    // 34 degrees per second
    m.viewRateLimit = 0.9f;    // 52 degrees per second
    m.blendAccel = 9.0f;
    return m;
}

static const FlightManner NORMAL = normalManner();
static const FlightManner CALM = calmManner();

static bool gCalm;

void setCalmFlight(bool calm) { gCalm = calm; }

bool calmFlight() { return gCalm; }

const FlightManner& flightManner() { return gCalm ? CALM : NORMAL; }
