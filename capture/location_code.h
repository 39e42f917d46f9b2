// Location codes: a place and moment of a flight as 20 readable symbols ("XXXXX-XXXXX-XXXXX-XXXXX"),
// 100 bits holding seed, world position, height, heading, pitch and hour.
// Only the text form lives here: taking a record from the running flight and jumping to one need
// the flight and the world, and are not part of this file.
#pragma once
#include <stdint.h>

struct LocationCode {
    uint32_t seed;
    double x;       // metres across the river direction, world position (origin block x * 8192 + camera x)
    double z;       // metres along the river direction, world position
    float height;   // metres, camera y
    float heading;  // radians, direction of the forward vector in the ground plane
    float pitch;    // radians, elevation of the forward vector
    float hour;     // time of day, 0..24
};

enum { LOCATION_TEXT_BYTES = 24 };  // 23 characters and the NUL

// Writes the 23-character code; out needs LOCATION_TEXT_BYTES. Values out of range are clamped
// (position, height, pitch) or wrapped (heading, hour), never rejected.
void encodeLocation(const LocationCode& code, char* out);
// Reads a code typed by a person: case does not matter, "-" and " " may separate symbols anywhere,
// I and L read as 1, O as 0. Anything after the 20th symbol is ignored. On failure `out` is untouched.
bool decodeLocation(const char* text, LocationCode* out);
// The first code in arbitrary text (a pasted sentence) that stands as a word of its own:
// four groups of five symbols, each group optionally followed by one "-" or " ".
bool findLocationInText(const char* text, LocationCode* out);
