// The Exif block of a photo: a little-endian TIFF structure of text tags, as the APP1 segment of a
// JPEG file carries it after "Exif\0\0". Used only by the JPEG encoder.
#pragma once
#include <stdint.h>
#include "capture/jpeg_encoder.h"

enum { EXIF_TIFF_MAX_BYTES = 4096, EXIF_TEXT_MAX = 400 };

// Builds the TIFF block into `out` (room for EXIF_TIFF_MAX_BYTES) and returns its size; 0 when no
// text tag is present or the block would be larger than EXIF_TIFF_MAX_BYTES (then no APP1 is written).
int32_t buildExifTiff(const JpegMetadata& metadata, uint8_t* out);
