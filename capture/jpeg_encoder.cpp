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
static constexpr uint8_t kZigzag[64] = {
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

// The block arithmetic runs on four lanes at once (vector types and built-ins that GCC and Clang
// share); each lane does exactly the float operations of the one-value formulas, so the results do
// not depend on the lane width or the compiler.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// In the DCT's block layout: sixteen vectors of four, natural order.
static void divisorTable(const uint8_t* table, Float4* divisors)
{
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            divisors[2 * r + c / 4][c % 4] = (float)(1.0 / (table[r * 8 + c] * kAanScale[r] * kAanScale[c] * 8.0));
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

struct HuffmanTable {
    const uint8_t* counts;
    const uint8_t* symbols;
    int32_t symbolCount;
};

static const HuffmanTable kDcLuma = {kDcLumaCounts, kDcLumaSymbols, 12};
static const HuffmanTable kAcLuma = {kAcLumaCounts, kAcLumaSymbols, 162};
static const HuffmanTable kDcChroma = {kDcChromaCounts, kDcChromaSymbols, 12};
static const HuffmanTable kAcChroma = {kAcChromaCounts, kAcChromaSymbols, 162};

// Code and length per symbol; symbols that the table does not hold keep length 0.
struct HuffmanCodes {
    uint16_t code[256];
    uint8_t length[256];
};

static void buildCodes(const HuffmanTable& table, HuffmanCodes* codes)
{
    for (int32_t i = 0; i < 256; ++i) codes->code[i] = 0, codes->length[i] = 0;
    uint32_t code = 0;
    int32_t k = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        for (int32_t i = 0; i < table.counts[length - 1]; ++i, ++k) {
            codes->code[table.symbols[k]] = (uint16_t)code++;
            codes->length[table.symbols[k]] = (uint8_t)length;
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

static void putStuffedByte(ByteOut* o, uint32_t byte)
{
    putByte(o, byte);
    if (byte == 0xFF) putByte(o, 0);
}

static __attribute__((noinline)) void putStuffedWord(ByteOut* o, uint32_t word)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8) putStuffedByte(o, (word >> shift) & 0xFF);
}

// Most words hold no 0xFF byte and fit: four plain stores. The rest take the careful path.
static inline void putWord32(ByteOut* o, uint32_t word)
{
    uint32_t inverted = ~word;
    bool hasFF = ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
    if (hasFF || o->end - o->pos < 4) {
        putStuffedWord(o, word);
        return;
    }
    o->pos[0] = (uint8_t)(word >> 24);
    o->pos[1] = (uint8_t)(word >> 16);
    o->pos[2] = (uint8_t)(word >> 8);
    o->pos[3] = (uint8_t)word;
    o->pos += 4;
}

// length <= 32, and at most 31 bits are pending before the call. Callers keep the writer in a local
// copy so that bits and count stay in registers.
static inline void putBits(BitWriter& w, uint32_t value, int32_t length)
{
    w.bits = (w.bits << length) | value;
    w.count += length;
    if (w.count >= 32) {
        w.count -= 32;
        putWord32(w.out, (uint32_t)(w.bits >> w.count));
    }
}

// Fills the last byte with 1 bits and writes out everything pending.
static void finishBits(BitWriter& w)
{
    putBits(w, 0x7F, 7);
    while (w.count >= 8) {
        w.count -= 8;
        putStuffedByte(w.out, (uint32_t)(w.bits >> w.count) & 0xFF);
    }
}

// ---------------------------------------------------------------------------------------------
// One 8 x 8 block per component: colour conversion, DCT, quantisation and entropy coding.

// Eight rows of two four-lane halves: v[2 * row + half] holds columns 4 half .. 4 half + 3.
struct Block {
    Float4 v[16];
};

// rows: the eight image rows of the band, top first (repeated at the bottom edge); columns: byte
// offsets of the eight pixels within a row (repeated at the right edge). The blocks are filled
// transposed (image column c becomes block row c), so that the DCT's row pass can run down the lanes.
static void convertBlock(const uint8_t* const* rows, const int32_t* columns, Block* y, Block* cb, Block* cr)
{
    for (int32_t c = 0; c < 8; ++c) {
        const int32_t o = columns[c];
        for (int32_t half = 0; half < 2; ++half) {
            const uint8_t* const* r = rows + 4 * half;
            Int4 b = {r[0][o], r[1][o], r[2][o], r[3][o]};
            Int4 g = {r[0][o + 1], r[1][o + 1], r[2][o + 1], r[3][o + 1]};
            Int4 re = {r[0][o + 2], r[1][o + 2], r[2][o + 2], r[3][o + 2]};
            Float4 blue = __builtin_convertvector(b, Float4);
            Float4 green = __builtin_convertvector(g, Float4);
            Float4 red = __builtin_convertvector(re, Float4);
            y->v[2 * c + half] = 0.299f * red + 0.587f * green + 0.114f * blue - 128.0f;
            cb->v[2 * c + half] = -0.16874f * red - 0.33126f * green + 0.5f * blue;
            cr->v[2 * c + half] = 0.5f * red - 0.41869f * green - 0.08131f * blue;
        }
    }
}

// The AAN butterflies on eight lane vectors at stride 2 (one half of a block), in place.
static inline void aan8(Float4* d)
{
    Float4 t0 = d[0] + d[14], t7 = d[0] - d[14];
    Float4 t1 = d[2] + d[12], t6 = d[2] - d[12];
    Float4 t2 = d[4] + d[10], t5 = d[4] - d[10];
    Float4 t3 = d[6] + d[8], t4 = d[6] - d[8];

    Float4 e0 = t0 + t3, e3 = t0 - t3;
    Float4 e1 = t1 + t2, e2 = t1 - t2;
    d[0] = e0 + e1;
    d[8] = e0 - e1;
    Float4 z1 = (e2 + e3) * 0.70710677f;
    d[4] = e3 + z1;
    d[12] = e3 - z1;

    Float4 o0 = t4 + t5, o1 = t5 + t6, o2 = t6 + t7;
    Float4 z5 = (o0 - o2) * 0.38268343f;
    Float4 z2 = 0.5411961f * o0 + z5;
    Float4 z4 = 1.306563f * o2 + z5;
    Float4 z3 = o1 * 0.70710677f;
    Float4 z11 = t7 + z3, z13 = t7 - z3;
    d[10] = z13 + z2;
    d[6] = z13 - z2;
    d[2] = z11 + z4;
    d[14] = z11 - z4;
}

static inline void transpose4(Float4& a, Float4& b, Float4& c, Float4& d)
{
    Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

static void transpose8(Block* b)
{
    Float4* v = b->v;
    transpose4(v[0], v[2], v[4], v[6]);
    transpose4(v[9], v[11], v[13], v[15]);
    transpose4(v[1], v[3], v[5], v[7]);
    transpose4(v[8], v[10], v[12], v[14]);
    for (int32_t i = 0; i < 4; ++i) {
        Float4 t = v[2 * i + 1];
        v[2 * i + 1] = v[2 * i + 8];
        v[2 * i + 8] = t;
    }
}

// Takes a transposed block (see convertBlock): the first pass transforms the image rows, the
// second the columns, and the coefficients end up in natural order.
static void forwardDct(Block* b)
{
    aan8(b->v);
    aan8(b->v + 1);
    transpose8(b);
    aan8(b->v);
    aan8(b->v + 1);
}

// The quantised block, as vectors for the quantiser and as single values for the entropy coder.
union Coefficients {
    Int4 v[16];
    int32_t at[64];
};

// Coefficients in natural order, rounded half away from zero, and a mask with bit n set for each
// non-zero coefficient n. With 8-bit samples the DC stays within -1024..1020 and every AC value
// below 1022 in magnitude (a full-contrast pattern reaches 1020), so the baseline categories, 11
// bits for DC differences and 10 for AC values, always suffice and need no clamp.
static uint64_t quantise(const Block& b, const Float4* divisors, Coefficients* coefficients)
{
    // Mask bits of the four lanes of vector i within its half block: bits 4i .. 4i + 3.
    static const Int4 kLaneBits[8] = {
        {0x1, 0x2, 0x4, 0x8},             {0x10, 0x20, 0x40, 0x80},
        {0x100, 0x200, 0x400, 0x800},     {0x1000, 0x2000, 0x4000, 0x8000},
        {0x10000, 0x20000, 0x40000, 0x80000}, {0x100000, 0x200000, 0x400000, 0x800000},
        {0x1000000, 0x2000000, 0x4000000, 0x8000000}, {0x10000000, 0x20000000, 0x40000000, (int32_t)0x80000000},
    };
    const Int4 half = (Int4)(Float4){0.5f, 0.5f, 0.5f, 0.5f};
    uint32_t halves[2];
    for (int32_t h = 0; h < 2; ++h) {
        Int4 bits = {};
        for (int32_t i = 0; i < 8; ++i) {
            Float4 v = b.v[8 * h + i] * divisors[8 * h + i];
            // Plus or minus 0.5 by the sign of v, then truncation.
            v += (Float4)(((Int4)v & (int32_t)0x80000000) | half);
            Int4 q = __builtin_convertvector(v, Int4);
            coefficients->v[8 * h + i] = q;
            bits |= (q != 0) & kLaneBits[i];
        }
        halves[h] = (uint32_t)(bits[0] | bits[1] | bits[2] | bits[3]);
    }
    return (uint64_t)halves[1] << 32 | halves[0];
}

// Position along the zigzag path of each natural index.
static constexpr uint8_t kZigzagPosition[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

static constexpr bool zigzagTablesAgree()
{
    for (int32_t k = 0; k < 64; ++k)
        if (kZigzagPosition[kZigzag[k]] != k) return false;
    return true;
}
static_assert(zigzagTablesAgree(), "kZigzagPosition must invert kZigzag");

static inline int32_t bitLength(uint32_t magnitude) { return magnitude ? 32 - __builtin_clz(magnitude) : 0; }

static void encodeBlock(BitWriter* writer, const Coefficients& natural, uint64_t nonZero, int32_t* previousDc,
                        const HuffmanCodes& dc, const HuffmanCodes& ac)
{
    BitWriter w = *writer;
    int32_t diff = natural.at[0] - *previousDc;
    *previousDc = natural.at[0];
    int32_t size = bitLength((uint32_t)(diff < 0 ? -diff : diff));
    putBits(w, dc.code[size], dc.length[size]);
    // Negative values are sent as value - 1 in `size` bits (ones' complement of the magnitude).
    if (size) putBits(w, (uint32_t)(diff + (diff >> 31)) & ((1u << size) - 1), size);

    // Re-order the mask along the zigzag path: one step per non-zero coefficient.
    uint64_t zigzag = 0;
    for (nonZero &= ~(uint64_t)1; nonZero; nonZero &= nonZero - 1)
        zigzag |= (uint64_t)1 << kZigzagPosition[__builtin_ctzll(nonZero)];

    int32_t last = 0;
    for (; zigzag; zigzag &= zigzag - 1) {
        int32_t k = __builtin_ctzll(zigzag);
        int32_t run = k - last - 1;
        last = k;
        for (; run >= 16; run -= 16) putBits(w, ac.code[0xF0], ac.length[0xF0]);
        int32_t v = natural.at[kZigzag[k]];
        int32_t bits = 32 - __builtin_clz((uint32_t)(v < 0 ? -v : v));
        int32_t symbol = (run << 4) | bits;
        uint32_t extra = (uint32_t)(v + (v >> 31)) & ((1u << bits) - 1);
        putBits(w, ((uint32_t)ac.code[symbol] << bits) | extra, ac.length[symbol] + bits);
    }
    if (last != 63) putBits(w, ac.code[0x00], ac.length[0x00]);
    *writer = w;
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
    const HuffmanTable* tables[4] = {&kDcLuma, &kAcLuma, &kDcChroma, &kAcChroma};
    const uint8_t classAndId[4] = {0x00, 0x10, 0x01, 0x11};
    putMarker(o, 0xC4);
    putWord(o, 2 + 4 * 17 + 2 * 12 + 2 * 162);
    for (int32_t t = 0; t < 4; ++t) {
        putByte(o, classAndId[t]);
        putBytes(o, tables[t]->counts, 16);
        putBytes(o, tables[t]->symbols, tables[t]->symbolCount);
    }
}

static void putScanHeader(ByteOut* o)
{
    static const uint8_t sos[12] = {0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    putMarker(o, 0xDA);
    putBytes(o, sos, 12);
}

// ---------------------------------------------------------------------------------------------
// The scan: blocks left to right in bands of eight rows, top to bottom; Y, Cb, Cr per position.

struct Component {
    const Float4* divisors;
    const HuffmanCodes* dc;
    const HuffmanCodes* ac;
    int32_t previousDc;  // the DC prediction starts at 0
};

static void codeBlock(BitWriter* w, Block* block, Component* component)
{
    Coefficients coefficients;
    forwardDct(block);
    uint64_t nonZero = quantise(*block, component->divisors, &coefficients);
    encodeBlock(w, coefficients, nonZero, &component->previousDc, *component->dc, *component->ac);
}

static void encodeScan(BitWriter* w, const uint8_t* pixels, int32_t width, int32_t height, const Float4* lumaDivisors,
                       const Float4* chromaDivisors)
{
    HuffmanCodes dcLuma, acLuma, dcChroma, acChroma;
    buildCodes(kDcLuma, &dcLuma);
    buildCodes(kAcLuma, &acLuma);
    buildCodes(kDcChroma, &dcChroma);
    buildCodes(kAcChroma, &acChroma);
    Component y = {lumaDivisors, &dcLuma, &acLuma, 0};
    Component cb = {chromaDivisors, &dcChroma, &acChroma, 0};
    Component cr = {chromaDivisors, &dcChroma, &acChroma, 0};

    const int64_t stride = ((int64_t)width * 3 + 3) & ~(int64_t)3;
    Block yBlock, cbBlock, crBlock;
    for (int32_t top = 0; top < height; top += 8) {
        const uint8_t* rows[8];
        for (int32_t r = 0; r < 8; ++r) {
            int32_t row = top + r < height ? top + r : height - 1;
            rows[r] = pixels + (int64_t)(height - 1 - row) * stride;  // bottom-up storage
        }
        for (int32_t left = 0; left < width; left += 8) {
            int32_t columns[8];
            for (int32_t c = 0; c < 8; ++c) columns[c] = 3 * (left + c < width ? left + c : width - 1);
            convertBlock(rows, columns, &yBlock, &cbBlock, &crBlock);
            codeBlock(w, &yBlock, &y);
            codeBlock(w, &cbBlock, &cb);
            codeBlock(w, &crBlock, &cr);
            if (w->out->full) return;
        }
    }
    finishBits(*w);
}

// One attempt into a buffer of `capacity` bytes; 0 when the file did not fit (or no memory).
static int64_t encodeInto(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality,
                          const JpegMetadata* metadata, int64_t capacity, uint8_t** out)
{
    uint8_t* buffer = (uint8_t*)memAlloc((size_t)capacity);
    if (!buffer) return 0;
    ByteOut o = {buffer, buffer + capacity, false};

    int32_t scale = qualityScale(quality);
    uint8_t lumaTable[64], chromaTable[64];
    scaleTable(kLumaBase, scale, lumaTable);
    scaleTable(kChromaBase, scale, chromaTable);
    Float4 lumaDivisors[16], chromaDivisors[16];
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

int64_t encodeJpeg(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality,
                   const JpegMetadata* metadata, uint8_t** out)
{
    if (!out) return 0;
    *out = nullptr;
    if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535) return 0;

    // Two bytes per pixel hold every ordinary view. Grain or noise may need more, and a photo must
    // never be lost for that: the picture is encoded again into a larger buffer, and at last into
    // one that any picture fits. A block of one component takes at most 22 + 63 x 26 bits (code
    // and value bits of a DC difference and of 63 AC values), twice that if every byte is a
    // stuffed 0xFF: below 20 bytes per pixel of the padded size. The 70,000 bytes hold the marker
    // segments with the longest Exif block and comment.
    const int64_t pixelCount = (int64_t)width * height;
    const int64_t paddedCount = (((int64_t)width + 7) & ~(int64_t)7) * (((int64_t)height + 7) & ~(int64_t)7);
    const int64_t capacities[3] = {2 * pixelCount + 70000, 5 * pixelCount + 70000, 20 * paddedCount + 70000};
    for (int64_t capacity : capacities) {
        int64_t bytes = encodeInto(pixels, width, height, quality, metadata, capacity, out);
        if (bytes > 0) return bytes;
    }
    return 0;
}
