// Layer base/: the floor. The text builder and number reader, the math approximations and small
// vector math (math_approx.h, small_math.h) and the hash finalisers (hash_mix.h). Includes
// nothing of the project; every other layer may use it.
//
// Bounded text builder: every text and number the program prints is assembled here, and the
// one number reader that options and settings share. Appending never fails; what does not fit
// is dropped byte by byte and the builder remembers that it cut. Text is UTF-8.
// Does not allocate and does not write anywhere.
#pragma once
#include <stdint.h>

struct TextBuf {
    char* buffer;      // caller-owned storage
    int32_t capacity;  // bytes of storage, including room for the NUL
    int32_t length;    // bytes used, without the NUL
    bool truncated;    // something appended did not fit (a cut path would name another file)
};

// Starts an empty builder over caller storage (capacity >= 1).
TextBuf textBuf(char* storage, int32_t capacity);

void appendText(TextBuf* b, const char* text);
void appendChar(TextBuf* b, char c);
// Decimal integer, right-aligned in at least `width` characters.
void appendInt(TextBuf* b, int64_t value, int32_t width);
// Fixed-point decimal, rounded half up in single precision, right-aligned in `width`.
void appendFixed(TextBuf* b, float value, int32_t decimals, int32_t width);

// Length of a NUL-terminated text (the program's own, so no C library is needed).
int32_t textLength(const char* text);
bool textEquals(const char* a, const char* b);
// Copies at most capacity-1 bytes and terminates; returns the bytes copied.
int32_t copyText(char* dst, int32_t capacity, const char* src);

// Reads "-12.5", "3,25" or "7": an optional minus, digits, and an optional point or comma with
// more digits. The value read so far is stored even when the text has more after it; true only
// when the whole text was a number with at least one digit.
bool parseNumber(const char* text, float* out);
// The same in double precision, for moments of the calendar clock (seconds since 1970 need more
// digits than a float has): up to 9 digits of fraction count, further ones are read and dropped.
bool parseNumberDouble(const char* text, double* out);
