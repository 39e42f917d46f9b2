#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>
#include "capture/jpeg_encoder.h"
#include "platform/memory.h"

namespace {

// A picture in the encoder's input layout: bottom-up rows of blue-green-red, padded to 4 bytes.
struct Picture {
    int width, height;
    std::vector<uint8_t> bgr;
    int stride() const { return (3 * width + 3) & ~3; }
    uint8_t* pixel(int x, int yFromTop) { return &bgr[(size_t)(height - 1 - yFromTop) * stride() + 3 * x]; }
};

Picture makePicture(int width, int height)
{
    Picture p{width, height, {}};
    p.bgr.assign((size_t)p.stride() * height, 0xEE);  // padding bytes must not matter
    return p;
}

// Red grows to the right, green grows downwards, blue is low and flat except for a bright square in
// the top-left corner: a swap of red and blue, a vertical or a horizontal flip all show up as large
// errors.
Picture asymmetricPicture(int width, int height)
{
    Picture p = makePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.pixel(x, y);
            px[2] = (uint8_t)(width > 1 ? 20 + 215 * x / (width - 1) : 200);
            px[1] = (uint8_t)(height > 1 ? 10 + 230 * y / (height - 1) : 30);
            px[0] = (x < width / 4 && y < height / 4) ? 220 : 40;
        }
    return p;
}

Picture noisePicture(int width, int height, uint32_t seed)
{
    Picture p = makePicture(width, height);
    for (uint8_t& b : p.bgr) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    return p;
}

struct Jpeg {
    std::vector<uint8_t> bytes;
};

Jpeg encode(const Picture& p, int quality, const JpegMetadata* metadata = nullptr)
{
    uint8_t* out = (uint8_t*)1;
    int64_t n = encodeJpeg(p.bgr.data(), p.width, p.height, quality, metadata, &out);
    Jpeg j;
    if (n > 0 && out) j.bytes.assign(out, out + n);
    else EXPECT_EQ(out, nullptr);
    memFree(out);
    return j;
}

struct Segment {
    int marker;
    std::vector<uint8_t> body;  // without marker and length
};

// Marker segments up to and including SOS, then the entropy-coded data up to EOI.
struct Parsed {
    std::vector<Segment> segments;
    std::vector<uint8_t> scan;
    bool endsWithEoi = false;
};

Parsed parse(const std::vector<uint8_t>& b)
{
    Parsed p;
    EXPECT_GE(b.size(), 4u);
    if (b.size() < 4) return p;
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    size_t at = 2;
    while (at + 4 <= b.size()) {
        EXPECT_EQ(b[at], 0xFF) << "at " << at;
        int marker = b[at + 1];
        size_t length = (size_t)b[at + 2] << 8 | b[at + 3];
        EXPECT_GE(length, 2u);
        EXPECT_LE(at + 2 + length, b.size());
        if (length < 2 || at + 2 + length > b.size()) return p;
        p.segments.push_back({marker, std::vector<uint8_t>(b.begin() + at + 4, b.begin() + at + 2 + length)});
        at += 2 + length;
        if (marker == 0xDA) break;
    }
    if (at + 2 <= b.size()) {
        p.scan.assign(b.begin() + at, b.end() - 2);
        p.endsWithEoi = b[b.size() - 2] == 0xFF && b.back() == 0xD9;
    }
    return p;
}

std::vector<int> markers(const Parsed& p)
{
    std::vector<int> m;
    for (const Segment& s : p.segments) m.push_back(s.marker);
    return m;
}

const Segment* find(const Parsed& p, int marker)
{
    for (const Segment& s : p.segments)
        if (s.marker == marker) return &s;
    return nullptr;
}

// Zigzag order derived independently of the encoder: walk the anti-diagonals, alternating direction.
std::vector<int> zigzagOrder()
{
    std::vector<int> order;
    for (int d = 0; d < 15; ++d)
        for (int i = 0; i <= d; ++i) {
            int r = d % 2 ? i : d - i, c = d - r;
            if (r < 8 && c < 8) order.push_back(r * 8 + c);
        }
    return order;
}

// Table `id` of the DQT segment in natural row order.
std::vector<int> quantTable(const Parsed& p, int id)
{
    const Segment* dqt = find(p, 0xDB);
    std::vector<int> table(64, -1);
    if (!dqt || dqt->body.size() != 130) return table;
    const uint8_t* t = &dqt->body[id * 65];
    EXPECT_EQ(t[0], id);  // 8-bit precision, table id
    std::vector<int> order = zigzagOrder();
    for (int k = 0; k < 64; ++k) table[order[k]] = t[1 + k];
    return table;
}

const int kLumaK1[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
const int kChromaK2[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// ----- outside tools -----

bool haveTool(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

#define REQUIRE_TOOL(name)                                                                          \
    if (!haveTool(name)) GTEST_SKIP() << name << " is not installed (tools/setup.sh installs it)"

std::string tempPath(const std::string& name)
{
    return testing::TempDir() + "jpeg_test_" + std::to_string(getpid()) + "_" + name;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// djpeg's PPM output (top-down RGB); empty when it cannot decode the file.
std::vector<uint8_t> decodeWithDjpeg(const Jpeg& jpeg, int* width, int* height, const std::string& name)
{
    std::string in = tempPath(name + ".jpg");
    std::string ppm = tempPath(name + ".ppm");
    std::vector<uint8_t> rgb;
    if (!writeFile(in, jpeg.bytes)) return rgb;
    std::string command = "djpeg -pnm -outfile '" + ppm + "' '" + in + "' 2>&1";
    std::string messages = runCommand(command);
    EXPECT_EQ(messages, "") << "djpeg complained";
    std::vector<uint8_t> file = readFile(ppm);
    int maxValue = 0, consumed = 0;
    std::string head(file.begin(), file.begin() + std::min<size_t>(file.size(), 64));
    if (sscanf(head.c_str(), "P6 %d %d %d%n", width, height, &maxValue, &consumed) == 3 && maxValue == 255)
        rgb.assign(file.begin() + consumed + 1, file.end());
    remove(in.c_str());
    remove(ppm.c_str());
    return rgb;
}

std::vector<uint8_t> topDownRgb(Picture& p)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = p.pixel(x, y);
            rgb.insert(rgb.end(), {px[2], px[1], px[0]});
        }
    return rgb;
}

std::vector<uint8_t> swapRedBlue(std::vector<uint8_t> rgb)
{
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

std::vector<uint8_t> flipVertically(const std::vector<uint8_t>& rgb, int width, int height)
{
    std::vector<uint8_t> flipped(rgb.size());
    size_t row = (size_t)width * 3;
    for (int y = 0; y < height; ++y) memcpy(&flipped[y * row], &rgb[(height - 1 - y) * row], row);
    return flipped;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99.0 : 10 * log10(255.0 * 255.0 * a.size() / sum);
}

}  // namespace

// ----- file structure -----

TEST(JpegEncoder, WritesTheBaselineSegmentsInOrder)
{
    Picture p = asymmetricPicture(300, 200);
    Parsed j = parse(encode(p, 92).bytes);
    EXPECT_EQ(markers(j), (std::vector<int>{0xE0, 0xDB, 0xC0, 0xC4, 0xDA}));
    EXPECT_TRUE(j.endsWithEoi);

    const Segment* app0 = find(j, 0xE0);
    ASSERT_TRUE(app0);
    EXPECT_EQ(app0->body, (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));

    const Segment* sof = find(j, 0xC0);
    ASSERT_TRUE(sof);
    EXPECT_EQ(sof->body, (std::vector<uint8_t>{8, 0, 200, 1, 44, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));

    const Segment* sos = find(j, 0xDA);
    ASSERT_TRUE(sos);
    EXPECT_EQ(sos->body, (std::vector<uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));

    const Segment* dht = find(j, 0xC4);
    ASSERT_TRUE(dht);
    ASSERT_EQ(dht->body.size(), 416u);
    // Four tables, each a class/id byte, 16 counts and as many symbols as the counts add up to.
    std::vector<int> classes;
    size_t at = 0;
    while (at < dht->body.size()) {
        classes.push_back(dht->body[at]);
        int symbols = 0;
        for (int i = 1; i <= 16; ++i) symbols += dht->body[at + i];
        at += 17 + symbols;
    }
    EXPECT_EQ(at, dht->body.size());
    EXPECT_EQ(classes, (std::vector<int>{0x00, 0x10, 0x01, 0x11}));
}

TEST(JpegEncoder, QuantisationTablesFollowQuality)
{
    struct Case { int quality; int scale; } cases[] = {
        {50, 100}, {92, 16}, {100, 0}, {250, 0}, {75, 50}, {25, 200}, {1, 5000}, {0, 5000}, {-7, 5000},
    };
    Picture p = asymmetricPicture(16, 16);
    for (const Case& c : cases) {
        Parsed j = parse(encode(p, c.quality).bytes);
        std::vector<int> luma = quantTable(j, 0), chroma = quantTable(j, 1);
        for (int i = 0; i < 64; ++i) {
            auto scaled = [&](int base) { return std::max(1, std::min(255, (base * c.scale + 50) / 100)); };
            ASSERT_EQ(luma[i], scaled(kLumaK1[i])) << "quality " << c.quality << " entry " << i;
            ASSERT_EQ(chroma[i], scaled(kChromaK2[i])) << "quality " << c.quality << " entry " << i;
        }
    }
    // The two ends spelled out: quality 50 is the standard's example tables, 100 is all ones.
    EXPECT_EQ(quantTable(parse(encode(p, 50).bytes), 0), std::vector<int>(kLumaK1, kLumaK1 + 64));
    EXPECT_EQ(quantTable(parse(encode(p, 50).bytes), 1), std::vector<int>(kChromaK2, kChromaK2 + 64));
    EXPECT_EQ(quantTable(parse(encode(p, 100).bytes), 1), std::vector<int>(64, 1));
}

TEST(JpegEncoder, EntropyDataStuffsEveryFFByte)
{
    // Noise at high quality makes long codes and many 0xFF bytes in the entropy-coded data.
    Picture p = noisePicture(96, 80, 7);
    Parsed j = parse(encode(p, 98).bytes);
    ASSERT_FALSE(j.scan.empty());
    int ffBytes = 0;
    for (size_t i = 0; i < j.scan.size(); ++i) {
        if (j.scan[i] != 0xFF) continue;
        ++ffBytes;
        ASSERT_LT(i + 1, j.scan.size()) << "0xFF as the last data byte";
        EXPECT_EQ(j.scan[i + 1], 0x00) << "at " << i;
        ++i;
    }
    EXPECT_GT(ffBytes, 10) << "the fixture no longer produces 0xFF bytes";
    EXPECT_TRUE(j.endsWithEoi);
}

TEST(JpegEncoder, RejectsBadSizes)
{
    Picture p = asymmetricPicture(8, 8);
    struct Case { const uint8_t* pixels; int width, height; } cases[] = {
        {p.bgr.data(), 0, 8}, {p.bgr.data(), 8, 0}, {p.bgr.data(), -1, 8}, {p.bgr.data(), 65536, 1},
        {p.bgr.data(), 1, 65536}, {nullptr, 8, 8},
    };
    for (const Case& c : cases) {
        uint8_t* out = (uint8_t*)1;
        EXPECT_EQ(encodeJpeg(c.pixels, c.width, c.height, 92, nullptr, &out), 0) << c.width << "x" << c.height;
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(encodeJpeg(p.bgr.data(), 8, 8, 92, nullptr, nullptr), 0);
}

// Quantisation tables by id and Huffman tables by class/id byte, from every DQT and DHT segment.
struct Tables {
    std::map<int, std::vector<uint8_t>> quant;
    std::map<int, std::vector<uint8_t>> huffman;  // 16 counts followed by the symbols
};

Tables tablesOf(const Parsed& p)
{
    Tables t;
    for (const Segment& s : p.segments) {
        size_t at = 0;
        if (s.marker == 0xDB)
            for (; at + 65 <= s.body.size(); at += 65) t.quant[s.body[at]].assign(&s.body[at + 1], &s.body[at + 65]);
        if (s.marker == 0xC4)
            while (at + 17 <= s.body.size()) {
                size_t symbols = 0;
                for (int i = 1; i <= 16; ++i) symbols += s.body[at + i];
                if (at + 17 + symbols > s.body.size()) break;
                t.huffman[s.body[at]].assign(&s.body[at + 1], &s.body[at + 17 + symbols]);
                at += 17 + symbols;
            }
    }
    return t;
}

TEST(JpegEncoder, TablesMatchThoseOfCjpeg)
{
    REQUIRE_TOOL("cjpeg");
    // cjpeg writes the standard's typical Huffman tables and scales the example quantisation
    // tables the same way: an independent copy of every table byte.
    Picture p = asymmetricPicture(16, 16);
    std::string ppm = tempPath("tables.ppm"), jpg = tempPath("tables.jpg");
    std::vector<uint8_t> file;
    std::string header = "P6\n16 16\n255\n";
    file.assign(header.begin(), header.end());
    std::vector<uint8_t> rgb = topDownRgb(p);
    file.insert(file.end(), rgb.begin(), rgb.end());
    ASSERT_TRUE(writeFile(ppm, file));
    for (int quality : {1, 10, 50, 75, 92, 100}) {
        std::string command = "cjpeg -quality " + std::to_string(quality) + " -baseline -sample 1x1 -outfile '" + jpg +
                              "' '" + ppm + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        Tables theirs = tablesOf(parse(readFile(jpg)));
        Tables ours = tablesOf(parse(encode(p, quality).bytes));
        EXPECT_EQ(ours.quant, theirs.quant) << "quality " << quality;
        EXPECT_EQ(ours.huffman, theirs.huffman) << "quality " << quality;
        EXPECT_EQ(ours.huffman.size(), 4u);
    }
    remove(ppm.c_str());
    remove(jpg.c_str());
}

// ----- metadata -----

TEST(JpegEncoder, MetadataSegments)
{
    Picture p = asymmetricPicture(8, 8);
    struct Case {
        const char* name;
        JpegMetadata metadata;
        std::vector<int> markers;
        const char* comment;  // expected COM body, null when none
    } cases[] = {
        {"all", {"Quorvane", "Mirewing", "s", "2024:05:01 12:00:00", "a", "c", "hello"},
         {0xE0, 0xE1, 0xFE, 0xDB, 0xC0, 0xC4, 0xDA}, "hello"},
        {"only a comment", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "x"},
         {0xE0, 0xFE, 0xDB, 0xC0, 0xC4, 0xDA}, "x"},
        {"empty strings and an empty comment", {"", "", "", "", "", "", ""}, {0xE0, 0xFE, 0xDB, 0xC0, 0xC4, 0xDA}, ""},
        {"empty strings, no comment", {"", "", "", "", "", "", nullptr}, {0xE0, 0xDB, 0xC0, 0xC4, 0xDA}, nullptr},
        {"tags without a comment", {"m", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
         {0xE0, 0xE1, 0xDB, 0xC0, 0xC4, 0xDA}, nullptr},
    };
    for (const Case& c : cases) {
        Parsed j = parse(encode(p, 92, &c.metadata).bytes);
        EXPECT_EQ(markers(j), c.markers) << c.name;
        const Segment* com = find(j, 0xFE);
        if (c.comment && com) {
            EXPECT_EQ(std::string(com->body.begin(), com->body.end()), c.comment) << c.name;
        }
        EXPECT_TRUE(j.endsWithEoi) << c.name;
    }
}

TEST(JpegEncoder, LongTextsAreCut)
{
    std::string longComment(70000, 'k');
    std::string longArtist(500, 'a');
    JpegMetadata m = {nullptr, nullptr, nullptr, nullptr, longArtist.c_str(), nullptr, longComment.c_str()};
    Parsed j = parse(encode(asymmetricPicture(8, 8), 92, &m).bytes);
    const Segment* com = find(j, 0xFE);
    ASSERT_TRUE(com);
    EXPECT_EQ(com->body.size(), 65000u);

    const Segment* app1 = find(j, 0xE1);
    ASSERT_TRUE(app1);
    // "Exif\0\0", TIFF header, IFD0 with one entry: the artist as 400 characters and a NUL.
    const uint8_t* tiff = &app1->body[6];
    ASSERT_EQ(memcmp(app1->body.data(), "Exif\0\0", 6), 0);
    ASSERT_EQ(memcmp(tiff, "II\x2A\x00\x08\x00\x00\x00", 8), 0);
    EXPECT_EQ(tiff[8] | tiff[9] << 8, 1);
    EXPECT_EQ(tiff[10] | tiff[11] << 8, 0x013B);
    EXPECT_EQ(tiff[14] | tiff[15] << 8 | tiff[16] << 16, 401);
}

TEST(JpegEncoder, ExiftoolReadsTheTags)
{
    REQUIRE_TOOL("exiftool");
    // "abc" fits in the entry's own value field; the others live after the IFDs.
    JpegMetadata m = {"Quorvane", "abc", "Quorvane Mirewing 0.1.0", "2024:05:01 12:00:00", "Quorvane Mirewing",
                      "Mirewing - 00000-08000-G0000-00200", "Quorvane Mirewing 0.1.0 | Seed 1 | Tageszeit 7:05"};
    std::string path = tempPath("exif.jpg");
    ASSERT_TRUE(writeFile(path, encode(asymmetricPicture(40, 30), 92, &m).bytes));
    std::string tags = runCommand("exiftool -s -s -G1 -Make -Model -Software -ModifyDate -Artist -Copyright "
                                  "-DateTimeOriginal -CreateDate -Comment -YCbCrSubSampling '" + path + "'");
    EXPECT_EQ(tags,
              "[IFD0] Make: Quorvane\n"
              "[IFD0] Model: abc\n"
              "[IFD0] Software: Quorvane Mirewing 0.1.0\n"
              "[IFD0] ModifyDate: 2024:05:01 12:00:00\n"
              "[IFD0] Artist: Quorvane Mirewing\n"
              "[IFD0] Copyright: Mirewing - 00000-08000-G0000-00200\n"
              "[ExifIFD] DateTimeOriginal: 2024:05:01 12:00:00\n"
              "[ExifIFD] CreateDate: 2024:05:01 12:00:00\n"
              "[File] Comment: Quorvane Mirewing 0.1.0 | Seed 1 | Tageszeit 7:05\n"
              "[File] YCbCrSubSampling: YCbCr4:4:4 (1 1)\n");

    // exiftool's validation only misses the optional-for-us tags the photo does not carry
    // (resolution, Exif version and the like); no bad offsets, no format problems.
    std::string validation = runCommand("exiftool -validate -warning -error -a -s -s -s '" + path + "'");
    size_t start = 0;
    while (start < validation.size()) {
        size_t end = validation.find('\n', start);
        std::string line = validation.substr(start, end - start);
        start = end == std::string::npos ? validation.size() : end + 1;
        if (line.find("Warnings") != std::string::npos) continue;  // the count
        EXPECT_EQ(line.rfind("Missing required", 0), 0u) << line;
    }
    remove(path.c_str());
}

TEST(JpegEncoder, WithoutADateThereIsNoExifSubDirectory)
{
    REQUIRE_TOOL("exiftool");
    JpegMetadata m = {"Quorvane", nullptr, nullptr, "", nullptr, nullptr, nullptr};
    std::string path = tempPath("nodate.jpg");
    ASSERT_TRUE(writeFile(path, encode(asymmetricPicture(8, 8), 92, &m).bytes));
    EXPECT_EQ(runCommand("exiftool -s -s -G1 -IFD0:all -ExifIFD:all '" + path + "'"), "[IFD0] Make: Quorvane\n");
    remove(path.c_str());
}

// ----- pixels through an independent decoder -----

TEST(JpegEncoder, DjpegDecodesThePictureItWasGiven)
{
    REQUIRE_TOOL("djpeg");
    // Bounds at quality 92 are about 2 dB under what cjpeg (4:4:4, float DCT) reaches on the same
    // pictures; tiny pictures score lower because their gradients are steep. A red/blue swap or a
    // flip scores below 15 dB. 1 x 1 is a single block per component; 9 wide needs a second block
    // column made of the ninth column repeated; odd sizes need both edges padded.
    struct Case { int width, height; double minimumPsnr; } cases[] = {
        {1, 1, 45}, {9, 8, 33}, {8, 9, 33}, {9, 9, 33}, {17, 13, 37}, {333, 217, 48}, {640, 360, 48}, {2, 300, 44},
    };
    for (const Case& c : cases) {
        Picture p = asymmetricPicture(c.width, c.height);
        Jpeg jpeg = encode(p, 92);
        int w = 0, h = 0;
        std::vector<uint8_t> decoded = decodeWithDjpeg(jpeg, &w, &h, "pixels");
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        ASSERT_EQ(decoded.size(), (size_t)w * h * 3);
        std::vector<uint8_t> source = topDownRgb(p);
        EXPECT_GE(psnr(source, decoded), c.minimumPsnr) << c.width << "x" << c.height;
        if (c.width > 1 && c.height > 1) {  // the picture really tells the mistakes apart
            EXPECT_LT(psnr(swapRedBlue(source), decoded), 15) << c.width << "x" << c.height;
            EXPECT_LT(psnr(flipVertically(source, w, h), decoded), 15) << c.width << "x" << c.height;
        }
    }
}

TEST(JpegEncoder, FullContrastPatternsAtQuality100)
{
    REQUIRE_TOOL("djpeg");
    // Black and white in the pattern of the highest frequencies and in stripes give the largest
    // coefficients 8-bit samples can produce; at quality 100 (all divisors 1) they must still fit
    // the baseline categories and come back almost unchanged.
    for (int pattern = 0; pattern < 3; ++pattern) {
        Picture p = makePicture(32, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                int sx = ((x + 1) >> 1) & 1, sy = ((y + 1) >> 1) & 1;  // + - - + per block, like cos(4 pi (2x+1)/16)
                bool white = pattern == 0 ? (sx ^ sy) : pattern == 1 ? sx : (x & 1) ^ (y & 1);
                memset(p.pixel(x, y), white ? 255 : 0, 3);
            }
        int w = 0, h = 0;
        std::vector<uint8_t> decoded = decodeWithDjpeg(encode(p, 100), &w, &h, "contrast");
        ASSERT_EQ(decoded.size(), 32u * 16 * 3);
        EXPECT_GE(psnr(topDownRgb(p), decoded), 40) << "pattern " << pattern;
    }
}

TEST(JpegEncoder, NoiseBeyondTwoBytesPerPixelIsStillWritten)
{
    REQUIRE_TOOL("djpeg");
    // Full-range noise needs about 2 bytes per pixel at quality 92 and more than 4 at 100, past the
    // usual output buffer of 2 bytes per pixel and 70,000: such a photo must not be lost. The
    // odd size pads both edges; the longest comment fills the marker allowance as well.
    std::string comment(65000, 'k');
    JpegMetadata metadata = {"make", "model", "software", "2024:05:06 07:08:09", "artist", "rights", comment.c_str()};
    struct Case { int width, height, quality; const JpegMetadata* metadata; } cases[] = {
        {512, 512, 100, nullptr}, {333, 251, 100, &metadata}, {640, 360, 92, &metadata}, {7, 5, 100, nullptr},
    };
    for (const Case& c : cases) {
        Picture noise = noisePicture(c.width, c.height, 3);
        Jpeg jpeg = encode(noise, c.quality, c.metadata);
        ASSERT_FALSE(jpeg.bytes.empty()) << c.width << "x" << c.height;
        if (c.quality == 100 && c.width > 100) {
            EXPECT_GT(jpeg.bytes.size(), 2u * c.width * c.height + 70000) << "the case no longer needs a larger buffer";
        }
        int w = 0, h = 0;
        std::vector<uint8_t> decoded = decodeWithDjpeg(jpeg, &w, &h, "noise");
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        EXPECT_GE(psnr(topDownRgb(noise), decoded), c.quality == 100 ? 40 : 25) << c.width << "x" << c.height;
    }
}

TEST(JpegEncoder, OnePixelComesBackAsItsOwnColour)
{
    REQUIRE_TOOL("djpeg");
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}, {10, 250, 128}};
    for (const auto& rgb : colours) {
        Picture p = makePicture(1, 1);
        p.pixel(0, 0)[0] = rgb[2], p.pixel(0, 0)[1] = rgb[1], p.pixel(0, 0)[2] = rgb[0];
        int w = 0, h = 0;
        std::vector<uint8_t> decoded = decodeWithDjpeg(encode(p, 100), &w, &h, "pixel");
        ASSERT_EQ(decoded.size(), 3u);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[c], rgb[c], 1) << "channel " << c;
    }
}
