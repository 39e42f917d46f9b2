// Baseline sequential JPEG: colour conversion, float AAN DCT, quantisation, Huffman coding with the
// typical tables, and the file's marker segments. No subsampling, no restart markers, no progressive
// or optimised tables. Everything lives on the caller's stack or in the output buffer, so writer
// threads can encode at the same time.
#include "capture/jpeg_encoder.h"
#include "capture/jpeg_exif.h"
#include "platform/memory.h"

// ---------------------------------------------------------------------------------------------
// Output bytes with a hard end: every write checks the room, and once it runs out nothing more is
// written and the file is abandoned.

struct ByteOut {
    uint8_t* pos;
    uint8_t* end;
    bool full;
};

static void putByte(ByteOut* o, uint32_t v)
{
    if (o->pos == o->end) {
        o->full = true;
        return;
    }
    *o->pos++ = (uint8_t)v;
}

static void putWord(ByteOut* o, uint32_t v)  // big-endian, as in every marker segment
{
    putByte(o, v >> 8);
    putByte(o, v & 0xFF);
}

static void putMarker(ByteOut* o, uint32_t marker)
{
    putByte(o, 0xFF);
    putByte(o, marker);
}

static void putBytes(ByteOut* o, const uint8_t* bytes, int32_t count)
{
    if (o->end - o->pos < count) {
        o->full = true;
        return;
    }
    for (int32_t i = 0; i < count; ++i) o->pos[i] = bytes[i];
    o->pos += count;
}

// ---------------------------------------------------------------------------------------------
// Quantisation: the example tables of the standard (luminance, chrominance) in natural row order,
// scaled by quality, and the float divisors that also undo the AAN DCT's output scaling.

static const uint8_t kLumaBase[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

static const uint8_t kChromaBase[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Natural (row-major) index of each position along the zigzag path.
static const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// sqrt(2) cos(k pi / 16) for k = 1..7, and 1 for k = 0: the scale of the AAN DCT's outputs.
static const double kAanScale[8] = {
    1.0, 1.387039845322148, 1.306562964876377, 1.175875602419359,
    1.0, 0.785694958387102, 0.541196100146197, 0.275899379282943,
};

static int32_t qualityScale(int32_t quality)
{
    if (quality > 100) quality = 100;
    if (quality <= 0) return 5000;
    return quality >= 50 ? 200 - 2 * quality : 5000 / quality;
}

static void scaleTable(const uint8_t* base, int32_t scale, uint8_t* table)
{
    for (int32_t i = 0; i < 64; ++i) {
        int32_t q = (base[i] * scale + 50) / 100;
        table[i] = (uint8_t)(q < 1 ? 1 : q > 255 ? 255 : q);
    }
}

static void divisorTable(const uint8_t* table, float* divisors)
{
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            divisors[r * 8 + c] = (float)(1.0 / (table[r * 8 + c] * kAanScale[r] * kAanScale[c] * 8.0));
}

// ---------------------------------------------------------------------------------------------
// Huffman tables: the typical tables of the standard as bit counts per code length and symbols in
// code order, turned into canonical codes.

static const uint8_t kDcLumaCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
static const uint8_t kDcLumaSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
static const uint8_t kDcChromaCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
static const uint8_t kDcChromaSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

static const uint8_t kAcLumaCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
static const uint8_t kAcLumaSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};

static const uint8_t kAcChromaCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
static const uint8_t kAcChromaSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};

struct HuffmanSpec {
    const uint8_t* counts;
    const uint8_t* symbols;
    int32_t symbolCount;
};

static const HuffmanSpec kDcLuma = {kDcLumaCounts, kDcLumaSymbols, 12};
static const HuffmanSpec kAcLuma = {kAcLumaCounts, kAcLumaSymbols, 162};
static const HuffmanSpec kDcChroma = {kDcChromaCounts, kDcChromaSymbols, 12};
static const HuffmanSpec kAcChroma = {kAcChromaCounts, kAcChromaSymbols, 162};

// Code and length per symbol; symbols that the table does not hold keep length 0.
struct HuffmanCodes {
    uint16_t code[256];
    uint8_t length[256];
};

static void buildCodes(const HuffmanSpec& spec, HuffmanCodes* codes)
{
    for (int32_t i = 0; i < 256; ++i) codes->code[i] = 0, codes->length[i] = 0;
    uint32_t code = 0;
    int32_t k = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        for (int32_t i = 0; i < spec.counts[length - 1]; ++i, ++k) {
            codes->code[spec.symbols[k]] = (uint16_t)code++;
            codes->length[spec.symbols[k]] = (uint8_t)length;
        }
        code <<= 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Bit writer for the entropy-coded data. Bits collect in a 64-bit word and leave 32 at a time; a
// 0x00 follows every 0xFF byte so that the data never looks like a marker.

struct BitWriter {
    uint64_t bits;  // pending bits are the low `count` bits
    int32_t count;
    ByteOut* out;
};

static void emitStuffed(BitWriter* w, uint32_t byte)
{
    putByte(w->out, byte);
    if (byte == 0xFF) putByte(w->out, 0);
}

static void flushWord(BitWriter* w)
{
    w->count -= 32;
    uint32_t word = (uint32_t)(w->bits >> w->count);
    uint32_t inverted = ~word;
    bool hasFF = ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
    ByteOut* o = w->out;
    if (!hasFF && o->end - o->pos >= 4) {
        o->pos[0] = (uint8_t)(word >> 24);
        o->pos[1] = (uint8_t)(word >> 16);
        o->pos[2] = (uint8_t)(word >> 8);
        o->pos[3] = (uint8_t)word;
        o->pos += 4;
        return;
    }
    for (int32_t shift = 24; shift >= 0; shift -= 8) emitStuffed(w, (word >> shift) & 0xFF);
}

// length <= 32, and at most 31 bits are pending before the call.
static inline void putBits(BitWriter* w, uint32_t value, int32_t length)
{
    w->bits = (w->bits << length) | value;
    w->count += length;
    if (w->count >= 32) flushWord(w);
}

// Fills the last byte with 1 bits and writes out everything pending.
static void finishBits(BitWriter* w)
{
    putBits(w, 0x7F, 7);
    while (w->count >= 8) {
        w->count -= 8;
        emitStuffed(w, (uint32_t)(w->bits >> w->count) & 0xFF);
    }
}

// ---------------------------------------------------------------------------------------------
// One 8 x 8 block per component: colour conversion, DCT, quantisation and entropy coding.

struct ColourBlocks {
    float y[64], cb[64], cr[64];
};

// rows: the eight image rows of the band, top first (repeated at the bottom edge); columns: byte
// offsets of the eight pixels within a row (repeated at the right edge).
static void convertBlock(const uint8_t* const* rows, const int32_t* columns, ColourBlocks* b)
{
    for (int32_t r = 0; r < 8; ++r) {
        const uint8_t* row = rows[r];
        for (int32_t c = 0; c < 8; ++c) {
            const uint8_t* px = row + columns[c];
            float blue = px[0], green = px[1], red = px[2];
            b->y[r * 8 + c] = 0.299f * red + 0.587f * green + 0.114f * blue - 128.0f;
            b->cb[r * 8 + c] = -0.16874f * red - 0.33126f * green + 0.5f * blue;
            b->cr[r * 8 + c] = 0.5f * red - 0.41869f * green - 0.08131f * blue;
        }
    }
}

// One AAN pass over eight values at stride `step`.
static inline void aan8(float* d, int32_t step)
{
    float t0 = d[0] + d[7 * step], t7 = d[0] - d[7 * step];
    float t1 = d[step] + d[6 * step], t6 = d[step] - d[6 * step];
    float t2 = d[2 * step] + d[5 * step], t5 = d[2 * step] - d[5 * step];
    float t3 = d[3 * step] + d[4 * step], t4 = d[3 * step] - d[4 * step];

    float e0 = t0 + t3, e3 = t0 - t3;
    float e1 = t1 + t2, e2 = t1 - t2;
    d[0] = e0 + e1;
    d[4 * step] = e0 - e1;
    float z1 = (e2 + e3) * 0.70710677f;
    d[2 * step] = e3 + z1;
    d[6 * step] = e3 - z1;

    float o0 = t4 + t5, o1 = t5 + t6, o2 = t6 + t7;
    float z5 = (o0 - o2) * 0.38268343f;
    float z2 = 0.5411961f * o0 + z5;
    float z4 = 1.306563f * o2 + z5;
    float z3 = o1 * 0.70710677f;
    float z11 = t7 + z3, z13 = t7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

static void forwardDct(float* block)
{
    for (int32_t r = 0; r < 8; ++r) aan8(block + r * 8, 1);
    for (int32_t c = 0; c < 8; ++c) aan8(block + c, 8);
}

// Coefficients in zigzag order, rounded half away from zero. The magnitude limit of the baseline
// Huffman categories (10 bits for AC) is never reached by 8-bit samples; the clamp only makes sure.
static void quantise(const float* block, const float* divisors, int16_t* zigzag)
{
    for (int32_t k = 0; k < 64; ++k) {
        int32_t n = kZigzag[k];
        float v = block[n] * divisors[n];
        v += v < 0.0f ? -0.5f : 0.5f;
        int32_t q = (int32_t)v;
        zigzag[k] = (int16_t)(q < -1023 ? -1023 : q > 1023 ? 1023 : q);
    }
}

static inline int32_t bitLength(uint32_t magnitude) { return magnitude ? 32 - __builtin_clz(magnitude) : 0; }

static void encodeBlock(BitWriter* w, const int16_t* zigzag, int32_t* previousDc, const HuffmanCodes& dc,
                        const HuffmanCodes& ac)
{
    int32_t diff = zigzag[0] - *previousDc;
    *previousDc = zigzag[0];
    int32_t size = bitLength((uint32_t)(diff < 0 ? -diff : diff));
    putBits(w, dc.code[size], dc.length[size]);
    // Negative values are sent as value - 1 in `size` bits (ones' complement of the magnitude).
    if (size) putBits(w, (uint32_t)(diff + (diff >> 31)) & ((1u << size) - 1), size);

    uint64_t nonZero = 0;
    for (int32_t k = 1; k < 64; ++k) nonZero |= (uint64_t)(zigzag[k] != 0) << k;

    int32_t last = 0;
    while (nonZero) {
        int32_t k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int32_t run = k - last - 1;
        last = k;
        for (; run >= 16; run -= 16) putBits(w, ac.code[0xF0], ac.length[0xF0]);
        int32_t v = zigzag[k];
        int32_t bits = bitLength((uint32_t)(v < 0 ? -v : v));
        int32_t symbol = (run << 4) | bits;
        uint32_t extra = (uint32_t)(v + (v >> 31)) & ((1u << bits) - 1);
        putBits(w, ((uint32_t)ac.code[symbol] << bits) | extra, ac.length[symbol] + bits);
    }
    if (last != 63) putBits(w, ac.code[0x00], ac.length[0x00]);
}

// ---------------------------------------------------------------------------------------------
// Marker segments.

static void putJfifHeader(ByteOut* o)
{
    static const uint8_t app0[16] = {0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    putMarker(o, 0xE0);
    putBytes(o, app0, 16);
}

static void putMetadata(ByteOut* o, const JpegMetadata& metadata)
{
    uint8_t tiff[EXIF_TIFF_MAX_BYTES];
    int32_t tiffBytes = buildExifTiff(metadata, tiff);
    if (tiffBytes > 0) {
        static const uint8_t exifName[6] = {'E', 'x', 'i', 'f', 0, 0};
        putMarker(o, 0xE1);
        putWord(o, (uint32_t)tiffBytes + 8);
        putBytes(o, exifName, 6);
        putBytes(o, tiff, tiffBytes);
    }
    if (metadata.comment) {
        int32_t length = 0;
        while (length < 65000 && metadata.comment[length]) ++length;
        putMarker(o, 0xFE);
        putWord(o, (uint32_t)length + 2);
        putBytes(o, (const uint8_t*)metadata.comment, length);
    }
}

static void putQuantTables(ByteOut* o, const uint8_t* luma, const uint8_t* chroma)
{
    putMarker(o, 0xDB);
    putWord(o, 132);
    const uint8_t* tables[2] = {luma, chroma};
    for (int32_t t = 0; t < 2; ++t) {
        putByte(o, (uint32_t)t);  // 8-bit precision, table id t
        for (int32_t k = 0; k < 64; ++k) putByte(o, tables[t][kZigzag[k]]);
    }
}

static void putFrameHeader(ByteOut* o, int32_t width, int32_t height)
{
    putMarker(o, 0xC0);
    putWord(o, 17);
    putByte(o, 8);
    putWord(o, (uint32_t)height);
    putWord(o, (uint32_t)width);
    putByte(o, 3);
    for (uint32_t id = 1; id <= 3; ++id) {
        putByte(o, id);
        putByte(o, 0x11);  // no subsampling
        putByte(o, id == 1 ? 0 : 1);
    }
}

static void putHuffmanTables(ByteOut* o)
{
    const HuffmanSpec* specs[4] = {&kDcLuma, &kAcLuma, &kDcChroma, &kAcChroma};
    const uint8_t classAndId[4] = {0x00, 0x10, 0x01, 0x11};
    putMarker(o, 0xC4);
    putWord(o, 2 + 4 * 17 + 2 * 12 + 2 * 162);
    for (int32_t t = 0; t < 4; ++t) {
        putByte(o, classAndId[t]);
        putBytes(o, specs[t]->counts, 16);
        putBytes(o, specs[t]->symbols, specs[t]->symbolCount);
    }
}

static void putScanHeader(ByteOut* o)
{
    static const uint8_t sos[12] = {0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    putMarker(o, 0xDA);
    putBytes(o, sos, 12);
}

// ---------------------------------------------------------------------------------------------

static void encodeScan(BitWriter* w, const uint8_t* pixels, int32_t width, int32_t height, const float* lumaDivisors,
                       const float* chromaDivisors)
{
    HuffmanCodes dcLuma, acLuma, dcChroma, acChroma;
    buildCodes(kDcLuma, &dcLuma);
    buildCodes(kAcLuma, &acLuma);
    buildCodes(kDcChroma, &dcChroma);
    buildCodes(kAcChroma, &acChroma);

    const int64_t stride = ((int64_t)width * 3 + 3) & ~(int64_t)3;
    int32_t dcY = 0, dcCb = 0, dcCr = 0;
    ColourBlocks blocks;
    int16_t zigzag[64];
    for (int32_t top = 0; top < height; top += 8) {
        const uint8_t* rows[8];
        for (int32_t r = 0; r < 8; ++r) {
            int32_t y = top + r < height ? top + r : height - 1;
            rows[r] = pixels + (int64_t)(height - 1 - y) * stride;  // bottom-up storage
        }
        for (int32_t left = 0; left < width; left += 8) {
            int32_t columns[8];
            for (int32_t c = 0; c < 8; ++c) columns[c] = 3 * (left + c < width ? left + c : width - 1);
            convertBlock(rows, columns, &blocks);

            forwardDct(blocks.y);
            quantise(blocks.y, lumaDivisors, zigzag);
            encodeBlock(w, zigzag, &dcY, dcLuma, acLuma);
            forwardDct(blocks.cb);
            quantise(blocks.cb, chromaDivisors, zigzag);
            encodeBlock(w, zigzag, &dcCb, dcChroma, acChroma);
            forwardDct(blocks.cr);
            quantise(blocks.cr, chromaDivisors, zigzag);
            encodeBlock(w, zigzag, &dcCr, dcChroma, acChroma);
            if (w->out->full) return;
        }
    }
    finishBits(w);
}

int64_t encodeJpeg(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality,
                   const JpegMetadata* metadata, uint8_t** out)
{
    if (!out) return 0;
    *out = nullptr;
    if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535) return 0;

    const int64_t capacity = 2 * (int64_t)width * height + 70000;
    uint8_t* buffer = (uint8_t*)memAlloc((size_t)capacity);
    if (!buffer) return 0;
    ByteOut o = {buffer, buffer + capacity, false};

    int32_t scale = qualityScale(quality);
    uint8_t lumaTable[64], chromaTable[64];
    scaleTable(kLumaBase, scale, lumaTable);
    scaleTable(kChromaBase, scale, chromaTable);
    float lumaDivisors[64], chromaDivisors[64];
    divisorTable(lumaTable, lumaDivisors);
    divisorTable(chromaTable, chromaDivisors);

    putMarker(&o, 0xD8);
    putJfifHeader(&o);
    if (metadata) putMetadata(&o, *metadata);
    putQuantTables(&o, lumaTable, chromaTable);
    putFrameHeader(&o, width, height);
    putHuffmanTables(&o);
    putScanHeader(&o);

    BitWriter w = {0, 0, &o};
    if (!o.full) encodeScan(&w, pixels, width, height, lumaDivisors, chromaDivisors);
    putMarker(&o, 0xD9);

    if (o.full) {
        memFree(buffer);
        return 0;
    }
    *out = buffer;
    return o.pos - buffer;
}
