// Layer capture/: codecs and file formats only (JPEG with Exif, BMP, WAV headers and streamed WAV
// files, location-code text); despite the name, nothing here captures anything. Reading frames
// back, photos and recordings are app/modes/. Uses platform/ and base/.
//
// Baseline JPEG encoder for photos and still shots: 4:4:4, the example tables of the standard scaled
// by quality, optional Exif text tags and a comment. Produces the whole file in memory; writing it
// to disk is the caller's business. Safe to run on several threads at once (no shared state).
#pragma once
#include <stdint.h>

// Optional texts; a null or empty field is left out. A non-null comment always writes a comment
// segment, even an empty one.
struct JpegMetadata {
    const char* make;
    const char* model;
    const char* software;
    const char* dateTime;   // "YYYY:MM:DD HH:MM:SS"; also used for the capture and digitisation dates
    const char* artist;
    const char* copyright;  // the rights notice
    const char* comment;
};

// pixels: width x height, blue-green-red, rows bottom-up and padded to 4 bytes (a device-independent
// bitmap's layout). quality 1..100 (above 100 counts as 100, below 1 as 1). On success returns the
// file size and a buffer from memAlloc that the caller frees with memFree; on failure (size out of
// 1..65535, no memory) returns 0 and sets *out to null. Output that does not fit the usual buffer
// of 2 bytes per pixel is encoded again into a larger one, so no picture is refused for its detail.
int64_t encodeJpeg(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality,
                   const JpegMetadata* metadata, uint8_t** out);
