// The two manners of flight and the choice between them.
#include "flight/flight_manner.h"

static const FlightManner NORMAL = {110.0f, 260.0f, 0.75f, 1.8f, 1.0f, 260, 0.6f, 0.0f, 0.65f, 0.8f, 2.857f, 0.0f, 0.0f, 30.0f};
// The gentler slopes of the calm flight need a longer reach: an obstacle lifts the path from
// 2.2 km away instead of 1 km.
// The calm flight's bounds: 10 m/s^2 of vertical acceleration, 60 degrees per second of view and
// 40 of bank at the normal speed, each with room to spare; the rate limits catch what the shape
// of the route alone does not.
static const FlightManner CALM = {330.0f, 450.0f, 0.5f, 1.0f, 0.6f, 560, 0.0f, 1.0f, 0.4f, 0.45f, 1.4f, 0.6f, 0.9f, 9.0f};

static bool gCalm;

void setCalmFlight(bool calm) { gCalm = calm; }

bool calmFlight() { return gCalm; }

const FlightManner& flightManner() { return gCalm ? CALM : NORMAL; }
