// Taking a location from the running flight and jumping the running flight to one.
#include "app/location_jump.h"
#include "app/app_state.h"
#include "flight/flight_state.h"
#include "renderer/heightmap.h"
#include "renderer/renderer.h"
#include "world/day_clock.h"
#include "world/world_origin.h"

LocationCode currentLocation()
{
    const FlightState& st = gFlight;
    LocationCode c;
    // The world's own seed: the run's, or the present flight's of the clock-locked run.
    c.seed = gWorld.seed;
    c.x = worldX(st.position.x);
    c.z = worldZ(st.position.z);
    c.height = st.position.y;
    c.heading = atan2Approx(st.forward.z, st.forward.x);
    float f = clampf(st.forward.y, -1.0f, 1.0f);
    c.pitch = atan2Approx(f, sqrtf32(1.0f - f * f));
    c.hour = hourFromPhase(dayPhase(gSimTime));
    return c;
}

FlightPlace flightPlaceOf(const LocationCode& code)
{
    return FlightPlace{code.x, code.z, code.height, code.heading, code.pitch};
}

void jumpToLocation(const LocationCode& code, LaunchOptions* options)
{
    options->seed = code.seed;
    FlightPlace place = flightPlaceOf(code);
    startFlight(code.seed, code.hour, &place);
    dropFrameHistory();
    resetHeightmap();
}

bool jumpToLocationInText(const char* text, LaunchOptions* options)
{
    LocationCode code;
    if (!findLocationInText(text, &code)) return false;
    jumpToLocation(code, options);
    return true;
}
