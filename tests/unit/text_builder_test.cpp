/*
 * Checks how numbers and text are written into a fixed buffer owned by the caller, and how decimal
 * text is read back as a double. Two helpers each format one number into a fresh local buffer and
 * return a copy, so the case tables compare whole strings, padding included.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include "base/text_builder.h"

static std::string fixed(float value, int decimals, int width)
{
    char s[64];
    TextBuf b = textBuf(s, sizeof s);
    appendFixed(&b, value, decimals, width);
    return s;
}

static std::string integer(int64_t value, int width)
{
    char s[64];
    TextBuf b = textBuf(s, sizeof s);
    appendInt(&b, value, width);
    return s;
}

TEST(TextBuilder, TruncatesSilentlyAndStaysTerminated)
{
    char s[8];
    TextBuf b = textBuf(s, sizeof s);
    appendText(&b, "abcdefghij");
    EXPECT_STREQ(s, "abcdefg");
    // Length counts the characters stored, not those requested: eight bytes hold seven and the
    // terminator.
    EXPECT_EQ(b.length, 7);
    appendChar(&b, 'z');
    appendInt(&b, 5, 3);
    EXPECT_STREQ(s, "abcdefg");
}

TEST(TextBuilder, Integers)
{
    // Width is a minimum, so 123 in width 2 stays whole. INT64_MIN has no positive int64_t
    // counterpart, so plain negation would overflow.
    struct Case { int64_t value; int width; const char* text; } cases[] = {
        {-42, 5, "  -42"}, {0, 0, "0"}, {7, 1, "7"}, {123, 2, "123"},
        {INT64_MIN, 0, "-9223372036854775808"}, {INT64_MAX, 0, "9223372036854775807"},
    };
    for (const Case& c : cases) EXPECT_EQ(integer(c.value, c.width), c.text) << c.value;
}

TEST(TextBuilder, FixedPointRoundsHalfUpInSinglePrecision)
{
    // 1.005f lies just below 1.005, but times 100 in float it becomes exactly 100.5 and rounds to
    // 1.01; double arithmetic would give 1.00.
    struct Case { float value; int decimals; int width; const char* text; } cases[] = {
        {2.25f, 1, 0, "2.3"},   {0.8f, 2, 0, "0.80"},   {-1.26f, 1, 0, "-1.3"}, {12.5f, 0, 0, "13"},
        {3.14159f, 1, 7, "    3.1"}, {0.05f, 1, 0, "0.1"}, {-0.04f, 1, 0, "-0.0"}, {1.234f, 2, 0, "1.23"},
        {60.0f, 1, 5, " 60.0"}, {0.0f, 3, 0, "0.000"}, {1.005f, 2, 0, "1.01"}, {-12.5f, 1, 7, "  -12.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed(c.value, c.decimals, c.width), c.text) << c.value;
}

TEST(TextBuilder, FixedPointSurvivesValuesWithoutDigits)
{
    // Not-a-number and huge magnitudes must not turn into undefined conversions.
    EXPECT_EQ(fixed(NAN, 1, 0), "-0.0");
    // The expected digits are the float nearest 9e18, a cap that still fits int64_t.
    EXPECT_EQ(fixed(1e30f, 0, 0), "9000000202358128640");
}

// Moments of the calendar clock: a float would lose whole minutes of 1800000000 s.
TEST(NumberReader, DoublePrecisionKeepsEveryDigitOfAMoment)
{
    struct Case { const char* text; bool ok; double value; } cases[] = {
        {"1800000000.25", true, 1800000000.25}, {"1800000000,5", true, 1800000000.5}, {"-2.5", true, -2.5},
        {"7", true, 7.0}, {"0.123456789123", true, 0.123456789}, {"12x", false, 12.0}, {"", false, 0.0},
        {"-", false, 0.0},
    };
    for (const Case& c : cases) {
        // The preset 99.0 proves that the output is written even on failure: "12x" leaves 12.0,
        // empty text 0.0.
        double v = 99.0;
        EXPECT_EQ(parseNumberDouble(c.text, &v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}
