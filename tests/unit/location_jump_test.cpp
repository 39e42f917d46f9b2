// Jumping the running flight to a location code and reading the location back: the round trip
// over seeds, far world blocks, heights, headings, pitch bands and hours, and pasted texts that
// hold no code leaving the flight where it is.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include "app/app_state.h"
#include "app/location_jump.h"
#include "capture/location_code.h"
#include "flight/flight_math.h"
#include "flight/route_smoothing.h"
#include "flight_fixture.h"
#include "world/day_clock.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"

namespace {

std::string codeText(const LocationCode& c)
{
    char text[LOCATION_TEXT_BYTES];
    encodeLocation(c, text);
    return text;
}

void startFlight(uint32_t seed)
{
    gOptions = LaunchOptions{};
    gOptions.seed = seed;
    startTestFlight(seed, 10.0f);
}

}  // namespace

TEST(LocationJump, CurrentLocationAfterAJumpGivesTheSameCode)
{
    const double kDegree = 3.14159265358979 / 180.0;
    const LocationCode places[] = {
        {7, 0, 0, 120, 0, 0, 9},
        {7, 812, -20480, 300, (float)(90 * kDegree), (float)(-10 * kDegree), 12.5f},
        {0x7FFFFFFF, -1048576, 16777212, 2044, (float)(354.375 * kDegree), (float)(30 * kDegree), 23.9f},
        {123456, 1048572, -16777216, 40, (float)(180 * kDegree), (float)(-45 * kDegree), 0},
        {99, 40000, 5000000, 1000, (float)(270 * kDegree), (float)(55 * kDegree), 6.1f},
        {3, -8192 * 3 + 4096, 8192 * 5 - 4096, 8, (float)(45 * kDegree), (float)(-58 * kDegree), 18.0f},
    };
    for (const LocationCode& place : places) {
        // Jumps happen in the middle of a flight, at any clock, from any seed.
        startFlight(1);
        simulationStep(0.05f);
        setSimulationTime(437.25f);
        const std::string code = codeText(place);
        LocationCode decoded;
        ASSERT_TRUE(decodeLocation(code.c_str(), &decoded)) << code;
        jumpToLocation(decoded, &gOptions);

        EXPECT_EQ(codeText(currentLocation()), code);
        EXPECT_EQ(gOptions.seed, decoded.seed) << code;
        EXPECT_EQ(gWorld.seed, decoded.seed) << code;
        EXPECT_TRUE(gFlight.manual) << "the flight continues by hand from the place";
        // The camera's local position stays within its origin block.
        EXPECT_LE(fabsf(gFlight.position.x), 4096.0f) << code;
        EXPECT_LE(fabsf(gFlight.position.z), 4096.0f) << code;
        // The clock keeps running from the new hour.
        EXPECT_EQ(gSimTime, 437.25f);
    }
}

TEST(LocationJump, EveryPitchBandComesBack)
{
    // From the valley floor to high above it, where the camera looks down a little of its own.
    for (float height : {20.0f, 400.0f, 1600.0f})
        for (int band = 0; band < 16; ++band) {
            startFlight(5);
            LocationCode place = {5, 0, -4000, height, 1.0f, (float)band * 0.13962635f - 1.0471976f, 14.0f};
            const std::string code = codeText(place);
            LocationCode decoded;
            ASSERT_TRUE(decodeLocation(code.c_str(), &decoded));
            jumpToLocation(decoded, &gOptions);
            EXPECT_EQ(codeText(currentLocation()), code) << "height " << height << " band " << band;
        }
}

TEST(LocationJump, TextsWithoutACodeLeaveTheFlightAlone)
{
    const std::string code = "3R042-FZY8M-JX29T-00000";
    std::string noise;
    uint32_t s = 2463534242u;
    for (int i = 0; i < 10240; ++i) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        noise += (char)(s & 0xFF ? s & 0xFF : 1);
    }
    const std::string texts[] = {
        "",
        noise,
        "\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC\xFF\xFE",  // not UTF-8 at all
        "X" + code,                      // glued to a letter in front
        code + "7",                      // and behind
        "3R042-FZY8M-JX29T-0000",        // one symbol short
        "3R042-FZY8M-JX29T-0000U",       // U is no symbol
        "3R042--FZY8M-JX29T-00000",      // two separators
        "Ort: 3R042_FZY8M_JX29T_00000",  // other separators
    };
    for (const std::string& text : texts) {
        startFlight(11);
        simulationStep(0.05f);
        const FlightState before = gFlight;
        const WorldState world = gWorld;
        const float hour = hourFromPhase(dayPhase(gSimTime));
        EXPECT_FALSE(jumpToLocationInText(text.c_str(), &gOptions)) << text.substr(0, 40);
        EXPECT_EQ(gOptions.seed, 11u);
        EXPECT_EQ(gWorld.seed, world.seed);
        EXPECT_EQ(gWorld.originBx, world.originBx);
        EXPECT_EQ(gWorld.originBz, world.originBz);
        EXPECT_EQ(gFlight.position.x, before.position.x);
        EXPECT_EQ(gFlight.position.z, before.position.z);
        EXPECT_EQ(gFlight.manual, before.manual);
        EXPECT_EQ(hourFromPhase(dayPhase(gSimTime)), hour);
    }
}

TEST(LocationJump, ACodeInsideASentenceIsJumpedTo)
{
    LocationCode place = {77, 1200, -36000, 240, 2.0f, -0.2f, 16.5f};
    const std::string code = codeText(place);
    // As a person might paste it: lower case, spaces for dashes, O for 0, among other words.
    std::string typed;
    for (char c : code) typed += c == '-' ? ' ' : (c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : (c == '0' ? 'O' : c));
    startFlight(11);
    EXPECT_TRUE(jumpToLocationInText(("Schau mal hier (" + typed + ") - schoen, oder?").c_str(), &gOptions));
    EXPECT_EQ(codeText(currentLocation()), code);
    EXPECT_EQ(gOptions.seed, 77u);
}

TEST(LocationJump, CodesAtTheEndsOfTheirRangesStartAFlight)
{
    // Values beyond the code's ranges are clamped when encoding: the decoded places lie at the
    // very ends (x +-1048576 m, z +-16777216 m, heights 0 and 2044 m, the steepest pitches).
    LocationCode extremes[] = {
        {77u, 1e9, -1e12, 5000.0f, 1.0f, 3.0f, 23.9f},
        {78u, -1e9, 1e12, -50.0f, -2.0f, -3.0f, 0.0f},
        {79u, 3000.0, -2e6, 2044.0f, 4.0f, 0.0f, 12.0f},
    };
    for (const LocationCode& wanted : extremes) {
        char text[LOCATION_TEXT_BYTES];
        encodeLocation(wanted, text);
        LocationCode code;
        ASSERT_TRUE(decodeLocation(text, &code)) << text;
        startTestFlight(code.seed, code.hour);
        configureSimulation(SimulationSettings{true, 8, nullptr, nullptr});
        placeFlightInWorld(&gFlight, code.x, code.height, code.z, code.heading, code.pitch);
        EXPECT_NEAR(worldX(gFlight.position.x), code.x, 1e-3) << text;
        EXPECT_NEAR(worldZ(gFlight.position.z), code.z, 1e-3) << text;
        EXPECT_TRUE(gFlight.manual);
        for (int32_t i = 0; i < 120 * 60; ++i) {
            simulationStep(1.0f / 60.0f);
            const FlightState& f = gFlight;
            ASSERT_TRUE(isFinite3(f.position) && isFinite3(f.forward) && isFinite3(f.up)) << text << " step " << i;
            if (f.manual) {
                ASSERT_GE(f.position.y, groundWithCanopy(f.position.x, f.position.z, 0, 0, nullptr) - 3.05f) << text << " step " << i;
            } else {
                ASSERT_GE(f.position.y - maxf(terrainH(vec2(f.position.x, f.position.z), 6.0f), lakeLevel(vec2(f.position.x, f.position.z))), 4.95f) << text << " step " << i;
            }
        }
        EXPECT_GT(gFlight.handovers, 0) << text;
        EXPECT_EQ(cameraRepairs(), 0);
    }
}
