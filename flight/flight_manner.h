// How the autopilot flies: the normal manner, or the calm one for viewers who get motion-sick
// from fly-throughs (and for desktops that ask for reduced motion). Both fly the same route
// through the same world; the calm one bends the altitude profile more gently, banks and turns
// the view more slowly and never flies faster than the normal speed. The choice is made once,
// before a flight starts (the route's caches are built for one manner).
#pragma once

struct FlightManner {
    float dipRadius;  // metres: the tightest upward bend of the altitude profile (dips between climbs)
};

// Chooses the manner for the flights started from now on.
void setCalmFlight(bool calm);
bool calmFlight();
const FlightManner& flightManner();
