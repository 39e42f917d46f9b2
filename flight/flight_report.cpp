// Flight report accumulation and text.
#include "flight/flight_report.h"
#include "flight/flight_math.h"
#include "flight/route_planner.h"
#include "flight/simulation_step.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// Sums up flight times step by step and writes them out as German text. startFlightReport comes
// first, since it clears the sums and starts the gathering of the visibility statistics;
// flightReportStep then feeds the report once per step, and appendFlightReport only reads it. The
// text also draws on the flight record, the world's origin counter, the route counters and
// gVisibility, so those lines show the values at the moment of the call.
void startFlightReport(FlightReport* r)
{
    *r = FlightReport{};
    startVisibilityGathering();
}

void flightReportStep(FlightReport* r, const FlightState& st, float dt)
{
    if (st.altitudeBand >= 0 && st.altitudeBand < 3) r->bandTime[st.altitudeBand] += dt;

    // The first call compares the view with itself, which gives a swing of zero instead of an
    // angle to the cleared vector.
    if (!r->started) {
        r->previousForward = st.forward;
        r->started = true;
    }
    // Rounding can push the dot product of two unit vectors just past 1, which would put a
    // negative number under the root below.
    float c = clampf(dot3(r->previousForward, st.forward), -1.0f, 1.0f);
    // sinceHandover starts at 1e9 in a loaded flight record, so nothing is counted before a first
    // handover sets it to 0.
    if (!st.manual && st.sinceHandover < 3.0f) {
        // Degrees per second at 60 steps per second.
        float swing = atan2Approx(sqrtf32(1.0f - c * c), c) * 3437.9998f;
        r->maxLookSwing = maxf(r->maxLookSwing, swing);
    }
    r->previousForward = st.forward;

    if (st.routeKind >= 0 && st.routeKind < 7) r->kindTime[st.routeKind] += dt;

    Vec2 p = vec2(st.position.x, st.position.z);
    // The y of this Vec2 holds the camera's z, so the canyon test depends on z alone.
    if (canyon(p.y) > 0.5f) {
        // Height is taken above the lake surface where that lies higher than the terrain; exactly
        // 100 m already counts as high.
        float ground = maxf(lakeLevel(p), terrainH(p, 4.0f));
        if (st.position.y - ground >= 100.0f) r->canyonHigh += dt;
        else r->canyonLow += dt;
    }
}

// Five events in 100 s of roll time give 3 per minute; without roll time the result is 0 and not a
// division by zero.
static float perMinute(float count, float rollTime) { return rollTime > 0.0f ? count * 60.0f / rollTime : 0.0f; }

// A lowest value that never received data (still at its 1e9 start) prints as 0.
static float lowestSeen(float v) { return v >= 1e9f ? 0.0f : v; }

static float percentOf(int64_t part, int64_t samples) { return samples > 0 ? (float)part * 100.0f / (float)samples : 0.0f; }

void appendFlightReport(TextBuf* b, const FlightReport& r, const FlightState& st)
{
    appendText(b, "Knappster Abstand zum Gel\xC3\xA4nde: ");
    appendFixed(b, lowestSeen(st.minClearance), 1, 0);
    appendText(b, " m, gr\xC3\xB6\xC3\x9Fte senkrechte Beschleunigung: ");
    appendFixed(b, st.maxVertAccel, 1, 0);
    appendText(b, " m/s\xC2\xB2, Ursprung verschoben: ");
    appendInt(b, gWorld.originShifts, 0);
    appendText(b, "x\n");

    appendText(b, "Querlage: Rollrate im Mittel ");
    // Root mean square of the roll rate, turned from radians into degrees: a sum of 0.5 over 50 s
    // gives 0.1 rad/s, printed as 5.7.
    appendFixed(b, st.rollTime > 0.0f ? sqrtf32(st.rollRateSq / st.rollTime) * 57.3f : 0.0f, 1, 0);
    appendText(b, " \xC2\xB0/s, Kurvenwechsel ");
    appendFixed(b, perMinute((float)st.turnChanges, st.rollTime), 1, 0);
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // and e of the next word are hex digits.
    appendText(b, " je Minute, Kurven \xC3\xBC" "ber 60\xC2\xB0: ");
    appendFixed(b, perMinute((float)st.bigTurns, st.rollTime), 1, 0);
    appendText(b, " je Minute\n");

    appendText(b, "Schlucht: unten ");
    appendFixed(b, r.canyonLow, 0, 0);
    appendText(b, " s, dar\xC3\xBC" "ber ");
    appendFixed(b, r.canyonHigh, 0, 0);
    appendText(b, " s\n");

    // A flight without manual time leaves this line out altogether.
    if (st.manualTime > 0.0f) {
        appendText(b, "Handflug: ");
        appendFixed(b, st.manualTime, 0, 0);
        appendText(b, " s, \xC3\x9C" "bergaben an den Autopiloten: ");
        appendInt(b, st.handovers, 0);
        appendText(b, " (Blickschwenk danach h\xC3\xB6" "chstens ");
        appendFixed(b, r.maxLookSwing, 0, 0);
        appendText(b, " \xC2\xB0/s), selbst hochgezogen: ");
        appendInt(b, st.pullUps, 0);
        appendText(b, "x, knappster Abstand \xC3\xBC" "ber den Kronen: ");
        appendFixed(b, lowestSeen(st.minCanopyClearance), 1, 0);
        appendText(b, " m\n");
    }

    // Each label after the first opens with the unit of the number before it, so the labels must
    // keep the order of KINDS; the last unit follows the loop.
    static const char* const KIND_LABELS[6] = {"Strecke: Fluss ", " s, Waldweg ", " s, Abk\xC3\xBCrzung ",
                                               " s, querfeldein ", " s, Seitental ", " s, Bergflug "};
    static const int32_t KINDS[6] = {0, 1, 2, 3, 4, 6};  // manual flight is reported on its own
    for (int32_t i = 0; i < 6; ++i) {
        appendText(b, KIND_LABELS[i]);
        appendFixed(b, r.kindTime[KINDS[i]], 0, 0);
    }
    appendText(b, " s\n");

    appendText(b, "Ausfl\xC3\xBCge: Seitental ");
    // The counters are printed in the order 0, 1, 2, 4, 5, 3, because 4 and 5 stand in brackets as
    // parts of counter 2.
    appendInt(b, routeCounter(0), 0);
    appendText(b, ", Ruine ");
    appendInt(b, routeCounter(1), 0);
    appendText(b, ", Bergflug ");
    appendInt(b, routeCounter(2), 0);
    appendText(b, " (davon \xC3\xBC" "bers Tal ");
    appendInt(b, routeCounter(4), 0);
    appendText(b, ", \xC3\xBC" "ber einen Bergsee ");
    appendInt(b, routeCounter(5), 0);
    appendText(b, "), Hangflug ");
    appendInt(b, routeCounter(3), 0);
    appendText(b, "\n");

    const VisibilityStats& v = gVisibility;
    appendText(b, "Nah im Bild: Wasserfall ");
    appendFixed(b, percentOf(v.samplesWithFall, v.samples), 1, 0);
    appendText(b, " % (am Talschluss ");
    appendFixed(b, percentOf(v.samplesWithValleyFall, v.samples), 1, 0);
    appendText(b, " %), Ruine ");
    appendFixed(b, percentOf(v.samplesWithRuin, v.samples), 1, 0);
    appendText(b, " % der Zeit\n");

    appendText(b, "V\xC3\xB6gel im Bild: ");
    appendFixed(b, percentOf(v.samplesWithBirds, v.samples), 0, 0);
    appendText(b, " % der Zeit, im Mittel ");
    // The mean runs over all samples, including those without a bird in view.
    appendFixed(b, v.samples > 0 ? (float)v.birdsSummed / (float)v.samples : 0.0f, 1, 0);
    appendText(b, "\n");

    appendText(b, "H\xC3\xB6he: tief ");
    appendFixed(b, r.bandTime[0], 0, 0);
    appendText(b, " s, mittel ");
    appendFixed(b, r.bandTime[1], 0, 0);
    appendText(b, " s, hoch ");
    appendFixed(b, r.bandTime[2], 0, 0);
    appendText(b, " s\n");
}
