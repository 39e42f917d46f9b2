// Location codes in text form: packing the record into 100 bits, the 32-symbol alphabet, and
// finding a code inside pasted text. No flight or world state is touched here.
#include "capture/location_code.h"
#include "base/math_approx.h"

// Digits and the letters without I, L, O and U, which read too much like 1, 1, 0 and V.
static const char kAlphabet[33] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

enum { CODE_SYMBOLS = 20, CODE_BYTES = 13 };  // 100 bits

// Field layout: first bit and width of each field, most significant bit first.
enum {
    SEED_AT = 0, SEED_BITS = 31,
    X_AT = 31, X_BITS = 19,
    Z_AT = 50, Z_BITS = 23,
    HEIGHT_AT = 73, HEIGHT_BITS = 9,
    HEADING_AT = 82, HEADING_BITS = 6,
    PITCH_AT = 88, PITCH_BITS = 4,
    HOUR_AT = 92, HOUR_BITS = 8,
};

static const int32_t kXOffset = 262144;   // 4 m steps, so x spans +-1,048,576 m
static const int32_t kZOffset = 4194304;  // 4 m steps, so z spans +-16,777,216 m
static const int32_t kHourSteps = 144;    // 10-minute steps of a day

static void putBits(uint8_t* bits, int32_t first, int32_t width, uint32_t value)
{
    for (int32_t i = 0; i < width; ++i) {
        if ((value >> (width - 1 - i)) & 1u) {
            int32_t at = first + i;
            bits[at >> 3] |= (uint8_t)(0x80u >> (at & 7));
        }
    }
}

static uint32_t getBits(const uint8_t* bits, int32_t first, int32_t width)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        int32_t at = first + i;
        value = (value << 1) | ((bits[at >> 3] >> (7 - (at & 7))) & 1u);
    }
    return value;
}

// floor(v) limited to lo..hi; not-a-number gives lo. Clamping before converting keeps huge and
// infinite values away from the undefined float-to-integer conversion.
static int64_t floorClamped(double v, int64_t lo, int64_t hi)
{
    if (!(v >= (double)lo)) return lo;
    if (v >= (double)hi) return hi;
    int64_t t = (int64_t)v;
    return (double)t > v ? t - 1 : t;
}

// floor(steps) mod 144 of any finite float, 0 otherwise. Beyond 2^50 a float is a whole number
// mantissa x 2^exponent too large for an integer type, so the remainder is taken of both factors.
static int64_t hourStepOfDay(float steps)
{
    const float limit = 1125899906842624.0f;  // 2^50
    if (steps > -limit && steps < limit) {
        int64_t whole = floorClamped(steps, -((int64_t)1 << 50), (int64_t)1 << 50) % kHourSteps;
        return whole < 0 ? whole + kHourSteps : whole;
    }
    if (!(steps - steps == 0.0f)) return 0;  // infinite or not a number
    uint32_t bits;
    __builtin_memcpy(&bits, &steps, sizeof bits);
    int32_t exponent = (int32_t)((bits >> 23) & 0xFF) - 150;  // value = mantissa x 2^exponent
    int64_t remainder = (int64_t)((bits & 0x7FFFFF) | 0x800000) % kHourSteps;
    for (int32_t i = 0; i < exponent; ++i) remainder = remainder * 2 % kHourSteps;
    if ((bits >> 31) && remainder) remainder = kHourSteps - remainder;
    return remainder;
}

void encodeLocation(const LocationCode& code, char* out)
{
    uint8_t bits[CODE_BYTES] = {};
    putBits(bits, SEED_AT, SEED_BITS, code.seed & 0x7FFFFFFFu);
    const int64_t x = floorClamped(code.x / 4.0 + 0.5, -kXOffset, (1 << X_BITS) - 1 - kXOffset) + kXOffset;
    const int64_t z = floorClamped(code.z / 4.0 + 0.5, -kZOffset, (1 << Z_BITS) - 1 - kZOffset) + kZOffset;
    putBits(bits, X_AT, X_BITS, (uint32_t)x);
    putBits(bits, Z_AT, Z_BITS, (uint32_t)z);
    // The integer part and floor differ only below zero, where both clamp to 0.
    const int64_t height = floorClamped(code.height * 0.25f + 0.5f, 0, (1 << HEIGHT_BITS) - 1);
    putBits(bits, HEIGHT_AT, HEIGHT_BITS, (uint32_t)height);

    float turns = code.heading * 0.15915494f;
    float fraction = turns - floorApprox(turns);  // not a number for infinite headings
    uint32_t heading = (uint32_t)floorClamped(fraction * 64.0f + 0.5f, 0, 64) & 63u;
    putBits(bits, HEADING_AT, HEADING_BITS, heading);

    const int64_t pitch = floorClamped(code.pitch * 7.161972f + 8.0f, 0, (1 << PITCH_BITS) - 1);
    putBits(bits, PITCH_AT, PITCH_BITS, (uint32_t)pitch);

    // Any hour wraps into the day; an hour that is not a finite number counts as midnight.
    putBits(bits, HOUR_AT, HOUR_BITS, (uint32_t)hourStepOfDay(code.hour * 6.0f + 0.5f));

    int32_t n = 0;
    for (int32_t s = 0; s < CODE_SYMBOLS; ++s) {
        if (s == 5 || s == 10 || s == 15) out[n++] = '-';
        out[n++] = kAlphabet[getBits(bits, s * 5, 5)];
    }
    out[n] = 0;
}

// Value of one symbol as a person may type it; -1 when it is not part of the alphabet.
static int32_t symbolValue(char c)
{
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
    for (int32_t i = 0; i < 32; ++i)
        if (kAlphabet[i] == c) return i;
    return -1;
}

bool decodeLocation(const char* text, LocationCode* out)
{
    if (!text || !out) return false;
    uint8_t bits[CODE_BYTES] = {};
    int32_t symbols = 0;
    for (const char* p = text; *p && symbols < CODE_SYMBOLS; ++p) {
        if (*p == '-' || *p == ' ') continue;
        int32_t v = symbolValue(*p);
        if (v < 0) return false;
        putBits(bits, symbols * 5, 5, (uint32_t)v);
        ++symbols;
    }
    if (symbols < CODE_SYMBOLS) return false;

    LocationCode c;
    c.seed = getBits(bits, SEED_AT, SEED_BITS);
    c.x = ((double)getBits(bits, X_AT, X_BITS) - kXOffset) * 4.0;
    c.z = ((double)getBits(bits, Z_AT, Z_BITS) - kZOffset) * 4.0;
    c.height = (float)getBits(bits, HEIGHT_AT, HEIGHT_BITS) * 4.0f;
    c.heading = (float)getBits(bits, HEADING_AT, HEADING_BITS) * 0.09817477f;
    c.pitch = (float)getBits(bits, PITCH_AT, PITCH_BITS) * 0.13962635f - 1.0471976f;
    c.hour = (float)getBits(bits, HOUR_AT, HOUR_BITS) * 0.16666667f;
    *out = c;
    return true;
}

static bool isLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads four groups of five symbols starting at p into `symbols` (20 characters and a NUL);
// false when the text there does not have that shape or runs on into a longer word.
static bool takeCodeShape(const char* p, char* symbols)
{
    int32_t n = 0;
    for (int32_t group = 0; group < 4; ++group) {
        for (int32_t i = 0; i < 5; ++i, ++p) {
            char c = *p;
            if (!isLetterOrDigit(c) || c == 'U' || c == 'u') return false;
            symbols[n++] = c;
        }
        if (group < 3 && (*p == '-' || *p == ' ')) ++p;
    }
    symbols[n] = 0;
    return !isLetterOrDigit(*p);
}

bool findLocationInText(const char* text, LocationCode* out)
{
    if (!text || !out) return false;
    char symbols[CODE_SYMBOLS + 1];
    for (const char* p = text; *p; ++p) {
        if (p != text && isLetterOrDigit(p[-1])) continue;
        if (takeCodeShape(p, symbols) && decodeLocation(symbols, out)) return true;
    }
    return false;
}
