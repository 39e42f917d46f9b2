// Starting a flight: world, clock, route, camera, birds and the canopy lookup.
#include "flight/flight_start.h"
#include "flight/camera_autopilot.h"
#include "flight/flight_state.h"
#include "flight/manual_flight.h"
#include "flight/route_planner.h"
#include "world/bird_flocks.h"
#include "world/day_clock.h"
#include "world/world_origin.h"

void startFlight(uint32_t seed, float hour, const FlightPlace* place)
{
    resetWorld(seed);
    setClockHour(hour, gSimTime);
    FlightState* st = &gFlight;
    resetFlightForRoute(st);
    st->pathParam = (double)startRoute(seed);
    // Place the camera on the route with a step of no length.
    setPlannerSunElevation(st->sunElevation);
    updateCamera(st, 0.0f);
    resetBirds(seed);
    st->canopyLookup = canopyHeightAt;
    if (place) placeFlightInWorld(st, place->x, place->height, place->z, place->heading, place->pitch);
}

void forgetFlight() { gFlight = loadedFlightState(); }
