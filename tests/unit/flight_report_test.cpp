// The flight lines of the benchmark report: words, number formats and the manual-flight line that
// appears only after manual flight; and what one step adds to the accumulators. The comfort
// line of the headless flight and the steps its peaks come from.
#include <gtest/gtest.h>
#include <string>
#include "flight/flight_comfort.h"
#include "flight/flight_report.h"
#include "flight_fixture.h"

static std::string reportText(const FlightReport& r, const FlightState& st)
{
    static char storage[2048];
    TextBuf b = textBuf(storage, sizeof storage);
    appendFlightReport(&b, r, st);
    return std::string(storage);
}

TEST(FlightReport, LinesInTheReportsWordsAndFormats)
{
    startTestFlight(1u);
    FlightReport r;
    startFlightReport(&r);
    r.canyonLow = 12.4f;
    r.canyonHigh = 99.5f;
    float kinds[7] = {100.4f, 20.0f, 30.0f, 40.0f, 50.0f, 999.0f, 60.6f};
    for (int i = 0; i < 7; ++i) r.kindTime[i] = kinds[i];
    r.bandTime[0] = 1.0f;
    r.bandTime[1] = 2.0f;
    r.bandTime[2] = 3.5f;
    r.maxLookSwing = 41.6f;
    FlightState st = loadedFlightState();
    st.minClearance = 7.04f;
    st.maxVertAccel = 19.25f;
    st.rollTime = 120.0f;
    st.rollRateSq = 120.0f * 0.01f;  // 0.1 rad/s on average
    st.turnChanges = 9;
    st.bigTurns = 3;
    gWorld.originShifts = 4;
    for (int i = 0; i < ROUTE_COUNTERS; ++i) gPlanner.routeCounters[i] = (uint32_t)(i + 1);
    gVisibility.samples = 200;
    gVisibility.samplesWithFall = 50;
    gVisibility.samplesWithValleyFall = 5;
    gVisibility.samplesWithRuin = 1;
    gVisibility.samplesWithBirds = 33;
    gVisibility.birdsSummed = 130;

    std::string expected =
        "Knappster Abstand zum Gel\xC3\xA4nde: 7.0 m, gr\xC3\xB6\xC3\x9Fte senkrechte Beschleunigung: 19.3 m/s\xC2\xB2, Ursprung verschoben: 4x\n"
        "Querlage: Rollrate im Mittel 5.7 \xC2\xB0/s, Kurvenwechsel 4.5 je Minute, Kurven \xC3\xBC" "ber 60\xC2\xB0: 1.5 je Minute\n"
        "Schlucht: unten 12 s, dar\xC3\xBC" "ber 100 s\n"
        "Strecke: Fluss 100 s, Waldweg 20 s, Abk\xC3\xBCrzung 30 s, querfeldein 40 s, Seitental 50 s, Bergflug 61 s\n"
        "Ausfl\xC3\xBCge: Seitental 1, Ruine 2, Bergflug 3 (davon \xC3\xBC" "bers Tal 5, \xC3\xBC" "ber einen Bergsee 6), Hangflug 4\n"
        "Nah im Bild: Wasserfall 25.0 % (am Talschluss 2.5 %), Ruine 0.5 % der Zeit\n"
        "V\xC3\xB6gel im Bild: 17 % der Zeit, im Mittel 0.7\n"
        "H\xC3\xB6he: tief 1 s, mittel 2 s, hoch 4 s\n";
    EXPECT_EQ(reportText(r, st), expected);

    // After manual flight its line comes between the canyon and the route kinds; a canopy that
    // was never seen prints as 0.
    st.manualTime = 95.5f;
    st.handovers = 7;
    st.pullUps = 2;
    std::string manual = reportText(r, st);
    std::string line =
        "Schlucht: unten 12 s, dar\xC3\xBC" "ber 100 s\n"
        "Handflug: 96 s, \xC3\x9C" "bergaben an den Autopiloten: 7 (Blickschwenk danach h\xC3\xB6" "chstens 42 \xC2\xB0/s), selbst hochgezogen: 2x, "
        "knappster Abstand \xC3\xBC" "ber den Kronen: 0.0 m\n"
        "Strecke:";
    EXPECT_NE(manual.find(line), std::string::npos) << manual;
}

TEST(FlightReport, EmptyFlightPrintsZeros)
{
    startTestFlight(1u);
    FlightReport r;
    startFlightReport(&r);
    gWorld.originShifts = 0;
    FlightState st = loadedFlightState();
    std::string text = reportText(r, st);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Knappster Abstand zum Gel\xC3\xA4nde: 0.0 m, gr\xC3\xB6\xC3\x9Fte senkrechte Beschleunigung: 0.0 m/s\xC2\xB2, Ursprung verschoben: 0x");
    EXPECT_NE(text.find("Rollrate im Mittel 0.0 \xC2\xB0/s, Kurvenwechsel 0.0 je Minute"), std::string::npos);
    EXPECT_NE(text.find("Nah im Bild: Wasserfall 0.0 % (am Talschluss 0.0 %), Ruine 0.0 % der Zeit"), std::string::npos);
    EXPECT_EQ(text.find("Handflug"), std::string::npos);
}

TEST(FlightReport, StepAccumulatesBandKindAndLookSwing)
{
    startTestFlight(1u);
    FlightReport r;
    startFlightReport(&r);
    EXPECT_TRUE(gatheringVisibility());
    FlightState st = gFlight;
    st.altitudeBand = 2;
    st.routeKind = 4;
    st.forward = vec3(0.0f, 0.0f, -1.0f);
    flightReportStep(&r, st, 0.5f);
    // A turn of 0.01 rad in one step, 1 s after a handover: 0.6 rad/s at 60 steps per second.
    st.sinceHandover = 1.0f;
    st.forward = vec3(sinApprox(0.01f), 0.0f, -cosApprox(0.01f));
    flightReportStep(&r, st, 0.25f);
    EXPECT_EQ(r.bandTime[2], 0.75f);
    EXPECT_EQ(r.kindTime[4], 0.75f);
    EXPECT_NEAR(r.maxLookSwing, 0.01f * 3437.9998f, 0.05f);
    // Not counted in manual flight or later than 3 s after the handover.
    st.forward = vec3(0.0f, 0.0f, -1.0f);
    st.manual = true;
    flightReportStep(&r, st, 0.25f);
    st.manual = false;
    st.sinceHandover = 3.5f;
    st.forward = vec3(1.0f, 0.0f, 0.0f);
    flightReportStep(&r, st, 0.25f);
    EXPECT_NEAR(r.maxLookSwing, 0.01f * 3437.9998f, 0.05f);
}

static std::string comfortText(const ComfortMeter& m, const FlightState& st)
{
    static char storage[512];
    TextBuf b = textBuf(storage, sizeof storage);
    appendComfortLine(&b, m, st);
    return std::string(storage);
}

TEST(FlightComfort, LineNamesEachPeakWithTimeAndRouteKind)
{
    ComfortMeter m;
    startComfortMeter(&m);
    m.vertAccel = ComfortPeak{26.04f, 180.25f, 4};
    m.viewSwing = ComfortPeak{157.4f, 549.0f, 3};
    m.rollRate = ComfortPeak{99.5f, 1553.66f, 2};
    FlightState st = loadedFlightState();
    st.floorLifts = 12;
    st.originLifts = 1;
    EXPECT_EQ(comfortText(m, st),
              "Komfort am Autopiloten: senkrechte Beschleunigung 26.0 m/s\xC2\xB2 (bei 180.3 s, Seitental), "
              "Blickschwenk 157 \xC2\xB0/s (bei 549.0 s, querfeldein), Rollrate 100 \xC2\xB0/s (bei 1553.7 s, Abk\xC3\xBCrzung); "
              "H\xC3\xB6he gesetzt vom Mindestabstand 12x, nach Ursprungsverschiebung 1x\n");
}

TEST(FlightComfort, StepsKeepThePeaksOfSettledAutopilotFlightOnly)
{
    ComfortMeter m;
    startComfortMeter(&m);
    FlightState st = loadedFlightState();
    st.stepCount = 31;
    st.forward = vec3(0.0f, 0.0f, -1.0f);
    st.routeKind = 0;
    comfortStep(&m, st, 0.1f, 1.0f);  // the first step has nothing to compare with
    EXPECT_EQ(m.viewSwing.value, 0.0f);

    // 0.02 rad of view and 0.01 rad of bank in 0.1 s, with 3 m/s^2 of vertical acceleration.
    st.forward = vec3(sinApprox(0.02f), 0.0f, -cosApprox(0.02f));
    st.roll = -0.01f;
    st.vertAccel = -3.0f;
    st.routeKind = 6;
    comfortStep(&m, st, 0.1f, 2.0f);
    EXPECT_NEAR(m.viewSwing.value, 0.2f * 57.29578f, 0.01f);
    EXPECT_NEAR(m.rollRate.value, 0.1f * 57.29578f, 0.01f);
    EXPECT_EQ(m.vertAccel.value, 3.0f);
    EXPECT_EQ(m.viewSwing.time, 2.0f);
    EXPECT_EQ(m.rollRate.kind, 6);

    // Larger changes that do not count: in manual flight, before the autopilot settled, or in a
    // step of no length.
    struct Case { bool manual; int32_t stepCount; float dt; } cases[] = {{true, 500, 0.1f}, {false, 30, 0.1f}, {false, 500, 0.0f}};
    float heading = 0.02f;
    for (const Case& c : cases) {
        heading += 0.5f;
        st.manual = c.manual;
        st.stepCount = c.stepCount;
        st.forward = vec3(sinApprox(heading), 0.0f, -cosApprox(heading));
        st.roll += 0.3f;
        st.vertAccel = 40.0f;
        comfortStep(&m, st, c.dt, 3.0f);
    }
    EXPECT_NEAR(m.viewSwing.value, 0.2f * 57.29578f, 0.01f);
    EXPECT_NEAR(m.rollRate.value, 0.1f * 57.29578f, 0.01f);
    EXPECT_EQ(m.vertAccel.value, 3.0f);

    // A smaller change later leaves the peak and its time alone; a larger one replaces both.
    st.manual = false;
    st.stepCount = 600;
    st.forward = vec3(sinApprox(heading + 0.01f), 0.0f, -cosApprox(heading + 0.01f));
    comfortStep(&m, st, 0.1f, 4.0f);
    EXPECT_EQ(m.viewSwing.time, 2.0f);
    st.forward = vec3(sinApprox(heading + 0.11f), 0.0f, -cosApprox(heading + 0.11f));
    st.routeKind = 4;
    comfortStep(&m, st, 0.1f, 5.0f);
    EXPECT_NEAR(m.viewSwing.value, 1.0f * 57.29578f, 0.05f);
    EXPECT_EQ(m.viewSwing.time, 5.0f);
    EXPECT_EQ(m.viewSwing.kind, 4);
}
