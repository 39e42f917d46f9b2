// Text builder, the two number formats every log line, report and file name uses, and the
// number reader.
#include "base/text_builder.h"

// Builds NUL-terminated text in caller-owned storage and reads decimal numbers back. Characters
// and strings go in under one rule: length stays below capacity and a NUL sits at length, so the
// buffer is a complete string after each append. Numbers become digits first and then take the
// same path, so a cut number sets truncated too. A builder must come from here before anything is
// appended, because appends rely on its length and capacity. The copy, compare and parse functions
// work on plain pointers and share no state with it.
TextBuf textBuf(char* storage, int32_t capacity)
{
    TextBuf b = {storage, capacity, 0, false};
    if (capacity > 0) storage[0] = 0;
    return b;
}

void appendChar(TextBuf* b, char c)
{
    // One byte stays reserved for the NUL: capacity 4 takes three characters, and the fourth only
    // sets truncated.
    if (b->length + 1 >= b->capacity) {
        b->truncated = true;
        return;
    }
    b->buffer[b->length++] = c;
    b->buffer[b->length] = 0;
}

void appendText(TextBuf* b, const char* text)
{
    if (!text) return;
    while (*text && b->length + 1 < b->capacity) b->buffer[b->length++] = *text++;
    if (*text) b->truncated = true;
    if (b->capacity > 0) b->buffer[b->length] = 0;
}

void appendInt(TextBuf* b, int64_t value, int32_t width)
{
    // Magnitude as unsigned so that the most negative value survives negation.
    uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    char digits[24];
    int32_t n = 0;
    // Runs at least once so that zero gives "0". Digits come out lowest first, hence the backward
    // loop at the end.
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The sign counts towards the width: -42 in width 5 gets two spaces.
    int32_t len = n + (value < 0 ? 1 : 0);
    for (int32_t i = len; i < width; ++i) appendChar(b, ' ');
    if (value < 0) appendChar(b, '-');
    while (n > 0) appendChar(b, digits[--n]);
}

void appendFixed(TextBuf* b, float value, int32_t decimals, int32_t width)
{
    char storage[48];
    TextBuf t = textBuf(storage, sizeof storage);
    // With the sign taken off first, halves round away from zero: -2.5 with no decimals prints
    // "-3".
    if (!(value >= 0.0f)) {
        appendChar(&t, '-');
        value = -value;
    }
    if (decimals > 9) decimals = 9;  // beyond this a float has no digits left to show
    float scale = 1.0f;
    for (int32_t i = 0; i < decimals; ++i) scale *= 10.0f;
    float scaled = value * scale + 0.5f;
    // Not-a-number and magnitudes beyond 64 bits have no digits to show; print the limit instead
    // of converting out of range.
    if (!(scaled >= 0.0f)) scaled = 0.0f;
    if (scaled > 9.0e18f) scaled = 9.0e18f;
    // 3.14159 with two decimals scales to about 314.66, is cut to 314, then splits into 3 and 14.
    int64_t v = (int64_t)scaled;
    if (decimals > 0) {
        int64_t iscale = (int64_t)scale;
        int64_t whole = v / iscale;
        int64_t fraction = v % iscale;
        appendInt(&t, whole, 0);
        appendChar(&t, '.');
        char digits[24];
        // Filling from the right keeps leading zeros: a fraction of 5 with two decimals becomes
        // "05".
        for (int32_t i = decimals - 1; i >= 0; --i) {
            digits[i] = (char)('0' + fraction % 10);
            fraction /= 10;
        }
        for (int32_t i = 0; i < decimals && i < 23; ++i) appendChar(&t, digits[i]);
    } else {
        appendInt(&t, v, 0);
    }
    // Padding needs the finished length, which is why the number is assembled in local storage
    // first.
    for (int32_t i = t.length; i < width; ++i) appendChar(b, ' ');
    appendText(b, storage);
}

int32_t textLength(const char* text)
{
    int32_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

bool textEquals(const char* a, const char* b)
{
    // Two nulls are equal, but null differs from an empty text.
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

int32_t copyText(char* dst, int32_t capacity, const char* src)
{
    if (capacity <= 0) return 0;
    int32_t n = 0;
    if (src)
        while (src[n] && n + 1 < capacity) dst[n] = src[n], ++n;
    dst[n] = 0;
    return n;
}

bool parseNumber(const char* text, float* out)
{
    const char* p = text;
    float sign = 1.0f;
    if (*p == '-') sign = -1.0f, ++p;
    float value = 0.0f;
    bool anyDigit = false;
    while (*p >= '0' && *p <= '9') {
        value = value * 10.0f + (float)(*p - '0');
        anyDigit = true;
        ++p;
    }
    if (*p == '.' || *p == ',') {
        ++p;
        float weight = 0.1f;
        while (*p >= '0' && *p <= '9') {
            value += (float)(*p - '0') * weight;
            weight *= 0.1f;
            anyDigit = true;
            ++p;
        }
    }
    *out = value * sign;
    // "5." passes, "." fails for want of a digit, and "12x" stores 12 but returns false.
    return anyDigit && *p == 0;
}

bool parseNumberDouble(const char* text, double* out)
{
    const char* p = text;
    double sign = 1.0;
    if (*p == '-') sign = -1.0, ++p;
    double value = 0.0;
    bool anyDigit = false;
    while (*p >= '0' && *p <= '9') {
        value = value * 10.0 + (double)(*p - '0');
        anyDigit = true;
        ++p;
    }
    if (*p == '.' || *p == ',') {
        ++p;
        // The fraction as a whole number over a power of ten: one rounding instead of one a digit.
        int64_t numerator = 0, denominator = 1;
        while (*p >= '0' && *p <= '9') {
            // Stopping at nine digits keeps both integers far from overflow; "0.25" ends as 25 /
            // 100.
            if (denominator < 1000000000) {
                numerator = numerator * 10 + (*p - '0');
                denominator *= 10;
            }
            anyDigit = true;
            ++p;
        }
        value += (double)numerator / (double)denominator;
    }
    *out = value * sign;
    return anyDigit && *p == 0;
}
