// The two manners of flight and the choice between them.
#include "flight/flight_manner.h"

static const FlightManner NORMAL = {110.0f};
static const FlightManner CALM = {300.0f};

static bool gCalm;

void setCalmFlight(bool calm) { gCalm = calm; }

bool calmFlight() { return gCalm; }

const FlightManner& flightManner() { return gCalm ? CALM : NORMAL; }
