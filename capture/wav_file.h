// A 32-bit float stereo WAV file written while its samples are being made: the samples go to a
// temporary file beside the target as they come, the header is filled in at the end, and only
// then does the file appear under its name, whole. Memory use does not grow with the length.
#pragma once
#include <stdint.h>
#include "capture/wav_header.h"

struct WavStream {
    void* file;       // null when the stream could not start or has ended
    int64_t frames;   // stereo frames written so far
    bool failed;
};

// False (and nothing on disk) when the temporary file cannot be made.
bool beginWavStream(WavStream* wav, const char* path);
// Appends interleaved left/right samples. False once a write failed or the file would pass the
// format's limit of WAV_MAX_FRAMES; the stream then leaves no file.
bool appendWavFrames(WavStream* wav, const float* samples, int32_t frames);
// Fills in the header for the frames written and puts the file in place; false leaves no file.
bool finishWavStream(WavStream* wav);
