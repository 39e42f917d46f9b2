// The location of the running flight as a code record, and the jump of the running flight to a
// record (a pasted code). The text form of codes lives in location_code.h.
#pragma once
#include "app/launch_options.h"
#include "capture/location_code.h"
#include "flight/flight_start.h"

// The present place and moment: the seed of the world flown (the run's, or with "--sync" the
// present flight's), the camera's world position, height, heading and pitch, and the hour of the
// day clock.
LocationCode currentLocation();
// The place of a code as the flight starts there.
FlightPlace flightPlaceOf(const LocationCode& code);
// Moves the running flight to the record: new seed (also the run's seed in the options), world,
// route and birds; the camera placed there in manual flight; the clock set to its hour; the
// renderer forgets the previous view and the heightmap so that nothing of the old place is drawn.
void jumpToLocation(const LocationCode& code, LaunchOptions* options);
// Jumps to the first code in arbitrary text (a paste); false, with nothing changed, when the
// text holds none.
bool jumpToLocationInText(const char* text, LaunchOptions* options);
