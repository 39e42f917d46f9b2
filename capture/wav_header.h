// The 44-byte header of a 32-bit float stereo WAV file at 44.1 kHz, as the recording and the
// offline music renderer write it. Only the header: the samples follow it as interleaved
// left/right floats, little-endian.
#pragma once
#include <stdint.h>

enum { WAV_HEADER_BYTES = 44 };

// The most frames whose byte count still fits the header's 32-bit size fields.
constexpr int64_t WAV_MAX_FRAMES = (0xFFFFFFFFll - 36) / 8;

// Fills the header for `frames` stereo frames (clamped to 0..WAV_MAX_FRAMES).
void floatWavHeader(uint8_t out[WAV_HEADER_BYTES], int64_t frames);
