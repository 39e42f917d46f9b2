#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include "capture/location_code.h"

namespace {

std::string encoded(const LocationCode& c)
{
    char text[LOCATION_TEXT_BYTES];
    memset(text, 'q', sizeof text);
    encodeLocation(c, text);
    return text;
}

LocationCode decoded(const std::string& text)
{
    LocationCode c = {};
    EXPECT_TRUE(decodeLocation(text.c_str(), &c)) << text;
    return c;
}

// A record that no decoding produces, to see that failures leave the output alone.
const LocationCode kUntouched = {12345, -1.5, -2.5, -3.5f, -4.5f, -5.5f, -6.5f};

void expectUntouched(const LocationCode& c)
{
    EXPECT_EQ(c.seed, kUntouched.seed);
    EXPECT_EQ(c.x, kUntouched.x);
    EXPECT_EQ(c.hour, kUntouched.hour);
}

const double kDegree = 3.14159265358979 / 180;
const float kBand8 = (float)(4 * kDegree);  // pitch band 8 (0 to 8 degrees) reads back as its middle

}  // namespace

TEST(LocationCode, EncodesTheOriginExample)
{
    // The 8, G and 2 are the offsets of x and z and the pitch band 8.
    EXPECT_EQ(encoded({0, 0, 0, 0, 0, 0, 0}), "00000-08000-G0000-00200");
}

TEST(LocationCode, RoundTripQuantisesEachField)
{
    struct Case {
        LocationCode in;
        LocationCode out;  // what comes back
    } cases[] = {
        // 4 m grid for x, z and height.
        {{7, 10.1, -10.1, 10.0f, 0, 0.01f, 12.0f}, {7, 12, -12, 12.0f, 0, kBand8, 12.0f}},
        {{0xFFFFFFFFu, 1001.9, 123457.0, 500.0f, 0, 0, 6.0f}, {0x7FFFFFFFu, 1000, 123456, 500.0f, 0, kBand8, 6.0f}},
        // Heading in 5.625 degree steps, wrapping; 10-minute hours; 23:59 wraps to 0:00.
        {{1, 0, 0, 0, (float)(-90 * kDegree), 0, 23.99f}, {1, 0, 0, 0, (float)(270 * kDegree), kBand8, 0.0f}},
        {{1, 0, 0, 0, (float)(5.7 * kDegree), 0, 7.09f}, {1, 0, 0, 0, (float)(5.625 * kDegree), kBand8, 7.1666667f}},
        {{1, 0, 0, 0, (float)(359.0 * kDegree), 0, -1.0f}, {1, 0, 0, 0, 0.0f, kBand8, 23.0f}},
        // Clamped: 3000 m height reads back as 2044 m, below ground as 0; pitch beyond the bands;
        // positions beyond the grid's reach.
        {{2, 2e6, -3e7, 3000.0f, 0, -2.0f, 0}, {2, 1048572, -16777216, 2044.0f, 0, (float)(-60 * kDegree), 0}},
        {{2, -2e6, 3e7, -50.0f, 0, 2.0f, 0}, {2, -1048576, 16777212, 0.0f, 0, (float)(60 * kDegree), 0}},
        {{3, 0, 0, 0, 0, (float)(-8.5 * kDegree), 0}, {3, 0, 0, 0, 0, (float)(-12 * kDegree), 0}},
        // Hours far beyond a day wrap by the same formula: floor(hour x 6 + 0.5) mod 144 of the
        // float value, also where it no longer fits a 64-bit integer.
        {{5, 0, 0, 0, 0, 0, 1e15f}, {5, 0, 0, 0, 0, kBand8, 21.333333f}},
        {{5, 0, 0, 0, 0, 0, 1e16f}, {5, 0, 0, 0, 0, kBand8, 8.0f}},
        {{5, 0, 0, 0, 0, 0, -1e16f}, {5, 0, 0, 0, 0, kBand8, 16.0f}},
        {{5, 0, 0, 0, 0, 0, 3e30f}, {5, 0, 0, 0, 0, kBand8, 18.666667f}},
        // Values that are not numbers still give a code.
        {{4, NAN, INFINITY, NAN, NAN, NAN, INFINITY}, {4, -1048576, 16777212, 0.0f, 0, (float)(-60 * kDegree), 0}},
    };
    for (const Case& c : cases) {
        std::string text = encoded(c.in);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.size(), 23u);
        LocationCode back = decoded(text);
        EXPECT_EQ(back.seed, c.out.seed);
        EXPECT_EQ(back.x, c.out.x);
        EXPECT_EQ(back.z, c.out.z);
        EXPECT_EQ(back.height, c.out.height);
        EXPECT_NEAR(back.heading, c.out.heading, 1e-5);
        EXPECT_NEAR(back.pitch, c.out.pitch, 1e-5);
        EXPECT_NEAR(back.hour, c.out.hour, 1e-5);
        EXPECT_EQ(encoded(back), text) << "a decoded code encodes to itself";
    }
}

TEST(LocationCode, HoursPastMidnightInATypedCodeWrapWhenEncodedAgain)
{
    // The hour field has room for 256 steps but the program writes only 0..143; a typed code with
    // a larger field decodes to an hour past 24 (the day clock wraps it), and encodes back to the
    // same moment within the day (found by fuzzing the round trip).
    struct Case { const char* code; float hour; float wrapped; } cases[] = {
        {"00000-08000-G0000-0024H", 24.166667f, 0.16666667f},  // field 145
        {"00000-08000-G0000-0027Z", 42.5f, 18.5f},             // field 255
        {"00000-08000-G0000-0024G", 24.0f, 0.0f},              // field 144
    };
    for (const Case& c : cases) {
        LocationCode typed = decoded(c.code);
        EXPECT_NEAR(typed.hour, c.hour, 1e-4) << c.code;
        LocationCode again = decoded(encoded(typed));
        EXPECT_NEAR(again.hour, c.wrapped, 1e-4) << c.code;
        EXPECT_EQ(again.seed, typed.seed);
        EXPECT_EQ(again.z, typed.z);
        EXPECT_EQ(again.pitch, typed.pitch);
        EXPECT_EQ(encoded(again), encoded(typed)) << c.code;
    }
}

TEST(LocationCode, DecodesWhatPeopleType)
{
    const std::string code = encoded({67108869, -4321.0, 765432.0, 812.0f, 2.0f, -0.3f, 17.5f});
    LocationCode reference = decoded(code);
    std::string lower, spaced, bare, confusable;
    for (char c : code) {
        lower += (char)tolower(c);
        spaced += c == '-' ? ' ' : c;
        if (c != '-') bare += c;
    }
    // "1" typed as I or l and "0" typed as O or o.
    for (char c : code) confusable += c == '1' ? 'l' : c == '0' ? 'O' : c;
    // Anything after the 20th symbol is not looked at, even letters outside the alphabet.
    const std::string variants[] = {lower, spaced, bare, confusable, code + " und mehr", code + "-", " " + code};
    for (const std::string& text : variants) {
        LocationCode c = decoded(text);
        EXPECT_EQ(c.seed, reference.seed) << text;
        EXPECT_EQ(c.x, reference.x) << text;
        EXPECT_EQ(c.z, reference.z) << text;
        EXPECT_EQ(c.height, reference.height) << text;
        EXPECT_EQ(c.heading, reference.heading) << text;
        EXPECT_EQ(c.pitch, reference.pitch) << text;
        EXPECT_EQ(c.hour, reference.hour) << text;
    }
    EXPECT_NE(code.find('1'), std::string::npos) << "the fixture needs a 1 to test the look-alikes";
    EXPECT_NE(code.find('0'), std::string::npos);
}

TEST(LocationCode, DecodeRejectsWhatIsNotACode)
{
    const char* bad[] = {
        "",
        "00000-08000-G0000-0020",    // 19 symbols
        "00000-08000-G0000-U0200",   // U is not in the alphabet
        "00000_08000_G0000_00200",   // only "-" and " " separate
        "00000-08000-G0000-0020\xC3\xA4",
        "-- -- --",
    };
    for (const char* text : bad) {
        LocationCode c = kUntouched;
        EXPECT_FALSE(decodeLocation(text, &c)) << text;
        expectUntouched(c);
    }
    LocationCode c = kUntouched;
    EXPECT_FALSE(decodeLocation(nullptr, &c));
    expectUntouched(c);
}

TEST(LocationCode, FindsACodeStandingInText)
{
    const std::string code = encoded({31337, 5000.0, -72000.0, 640.0f, 1.0f, 0.2f, 9.0f});
    const LocationCode reference = decoded(code);
    struct Case { std::string text; bool found; } cases[] = {
        {"Schau mal hier: " + code + ", da ist ein Wasserfall.", true},
        {code, true},
        {"(" + code + ")", true},
        {"\xC3\xA4" + code + "\xFF\xFE", true},  // bytes of other scripts and broken UTF-8 are not letters
        {"Ort " + code.substr(0, 11) + " " + code.substr(12), true},  // a space instead of a dash
        {"x" + code, false},                 // glued to a letter before
        {code + "7", false},                  // glued to a digit after
        {code.substr(0, 5) + "--" + code.substr(6), false},  // two separators in a row
        {code.substr(0, 8) + "U" + code.substr(9), false},
        {"seed " + code.substr(0, 22), false},
        {"", false},
    };
    for (const Case& c : cases) {
        LocationCode found = kUntouched;
        EXPECT_EQ(findLocationInText(c.text.c_str(), &found), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(found.seed, reference.seed) << c.text;
            EXPECT_EQ(found.z, reference.z) << c.text;
        } else {
            expectUntouched(found);
        }
    }
    // A glued copy first and a free-standing one later: the free-standing one is found.
    LocationCode found = kUntouched;
    std::string other = encoded({1, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(findLocationInText(("A" + other + " then " + code).c_str(), &found));
    EXPECT_EQ(found.seed, reference.seed);
}

TEST(LocationCode, NoiseNeverDecodes)
{
    // 10 kB of random bytes (mostly invalid UTF-8), then random letters and digits cut into
    // words too long to be codes: nothing in them stands as a code, and nothing crashes.
    uint32_t state = 2024;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::string bytes(10240, ' ');
    for (char& c : bytes) {
        do c = (char)(next() >> 24);
        while (c == 0);
    }
    std::string words;
    const char symbols[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZabcdefghjkmnpqrstvwxyz";
    while (words.size() < 10240) {
        for (int i = 0; i < 21 + (int)(next() >> 28); ++i) words += symbols[(next() >> 16) % (sizeof symbols - 1)];
        words += ' ';
    }
    for (const std::string& text : {bytes, words}) {
        LocationCode c = kUntouched;
        EXPECT_FALSE(findLocationInText(text.c_str(), &c));
        expectUntouched(c);
    }
    LocationCode c = kUntouched;
    EXPECT_FALSE(findLocationInText(nullptr, &c));
    expectUntouched(c);

    // The same noise with one code in the middle finds exactly that code.
    std::string code = encoded({424242, 8.0, 16.0, 20.0f, 0, 0, 12.0f});
    std::string mixed = bytes.substr(0, 5000) + " " + code + " " + bytes.substr(5000);
    ASSERT_TRUE(findLocationInText(mixed.c_str(), &c));
    EXPECT_EQ(c.seed, 424242u);
    EXPECT_EQ(c.z, 16.0);
}
