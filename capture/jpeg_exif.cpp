// Exif text tags for the JPEG encoder: IFD0 with make, model, software, date, artist and rights
// notice, and an Exif sub-IFD repeating the date as capture and digitisation time. Nothing but
// ASCII entries and the one pointer; no thumbnail, no numeric tags.
#include "capture/jpeg_exif.h"

enum { TYPE_ASCII = 2, TYPE_LONG = 4, ENTRY_BYTES = 12 };

struct ExifText {
    uint16_t tag;
    const char* text;
    int32_t count;  // bytes including the NUL
};

struct TiffWriter {
    uint8_t* base;
    int32_t at;
};

static void put16(TiffWriter* w, uint32_t v)
{
    w->base[w->at++] = (uint8_t)v;
    w->base[w->at++] = (uint8_t)(v >> 8);
}

static void put32(TiffWriter* w, uint32_t v)
{
    put16(w, v & 0xFFFF);
    put16(w, v >> 16);
}

static int32_t cutLength(const char* text)
{
    int32_t n = 0;
    while (n < EXIF_TEXT_MAX && text[n]) ++n;
    return n;
}

// Strings of up to four bytes sit in the entry itself; longer ones go to the data area at
// `*dataAt`, which advances by the string rounded up to an even size (TIFF word alignment).
static void putTextEntry(TiffWriter* w, const ExifText& e, int32_t* dataAt)
{
    put16(w, e.tag);
    put16(w, TYPE_ASCII);
    put32(w, (uint32_t)e.count);
    if (e.count <= 4) {
        for (int32_t i = 0; i < 4; ++i) w->base[w->at++] = i < e.count - 1 ? (uint8_t)e.text[i] : 0;
        return;
    }
    put32(w, (uint32_t)*dataAt);
    for (int32_t i = 0; i < e.count - 1; ++i) w->base[*dataAt + i] = (uint8_t)e.text[i];
    w->base[*dataAt + e.count - 1] = 0;
    if (e.count & 1) w->base[*dataAt + e.count] = 0;
    *dataAt += (e.count + 1) & ~1;
}

static int32_t dataBytes(const ExifText& e) { return e.count <= 4 ? 0 : (e.count + 1) & ~1; }

int32_t buildExifTiff(const JpegMetadata& metadata, uint8_t* out)
{
    const ExifText candidates[6] = {
        {0x010F, metadata.make, 0},     {0x0110, metadata.model, 0}, {0x0131, metadata.software, 0},
        {0x0132, metadata.dateTime, 0}, {0x013B, metadata.artist, 0}, {0x8298, metadata.copyright, 0},
    };
    ExifText texts[6];
    int32_t count = 0;
    for (const ExifText& c : candidates) {
        if (!c.text || !c.text[0]) continue;
        texts[count] = c;
        texts[count].count = cutLength(c.text) + 1;
        ++count;
    }
    if (count == 0) return 0;

    const bool hasDate = metadata.dateTime && metadata.dateTime[0];
    const ExifText dates[2] = {{0x9003, metadata.dateTime, hasDate ? cutLength(metadata.dateTime) + 1 : 0},
                               {0x9004, metadata.dateTime, hasDate ? cutLength(metadata.dateTime) + 1 : 0}};

    const int32_t ifd0At = 8;
    const int32_t ifd0Entries = count + (hasDate ? 1 : 0);
    const int32_t exifIfdAt = ifd0At + 2 + ENTRY_BYTES * ifd0Entries + 4;
    const int32_t dataStart = exifIfdAt + (hasDate ? 2 + ENTRY_BYTES * 2 + 4 : 0);
    int32_t total = dataStart;
    for (int32_t i = 0; i < count; ++i) total += dataBytes(texts[i]);
    if (hasDate) total += dataBytes(dates[0]) + dataBytes(dates[1]);
    if (total > EXIF_TIFF_MAX_BYTES) return 0;

    TiffWriter w = {out, 0};
    out[w.at++] = 'I';
    out[w.at++] = 'I';
    put16(&w, 42);
    put32(&w, ifd0At);

    int32_t dataAt = dataStart;
    put16(&w, (uint32_t)ifd0Entries);
    for (int32_t i = 0; i < count; ++i) putTextEntry(&w, texts[i], &dataAt);
    if (hasDate) {
        put16(&w, 0x8769);
        put16(&w, TYPE_LONG);
        put32(&w, 1);
        put32(&w, (uint32_t)exifIfdAt);
    }
    put32(&w, 0);  // no further IFD

    if (hasDate) {
        put16(&w, 2);
        putTextEntry(&w, dates[0], &dataAt);
        putTextEntry(&w, dates[1], &dataAt);
        put32(&w, 0);
    }
    return total;
}
