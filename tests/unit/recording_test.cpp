// The recording without a graphics driver: frame counts, the durations a recording refuses, the
// pre-roll to "--from" on the float clock, and the streamed WAV file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "app/modes/recording.h"
#include "capture/wav_file.h"
#include "flight_fixture.h"
#include "platform/files.h"

namespace {

std::string freshFolder(const char* name)
{
    std::string folder = std::string(testing::TempDir()) + "mirewing_recording_" + name;
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    mkdir(folder.c_str(), 0755);
    return folder;
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

int gPrepared;
void countPrepared() { ++gPrepared; }

}  // namespace

TEST(Recording, FrameCounts)
{
    const struct {
        float duration;
        int64_t frames;
    } cases[] = {
        {2.0f, 120}, {0.01f, 1}, {0.008f, 0}, {0.009f, 1}, {0.0f, 0}, {-3.0f, 0}, {600.0f, 36000}, {1.0f / 60.0f, 1},
        {12173.9f, 730434}, {1e12f, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(recordingFrameCount(c.duration), c.frames) << c.duration;
}

// A WAV file's sizes are 32-bit: with music a recording may last 730436 frames (735 samples of 8
// bytes each), a little over 3 h 22 min; without music far longer.
TEST(Recording, DurationsTheSoundFileCannotHoldAreRefused)
{
    const struct {
        float duration;
        bool music;
        bool allowed;
    } cases[] = {
        {600.0f, true, true},      {12173.9f, true, true},   {12174.0f, true, false}, {20000.0f, true, false},
        {20000.0f, false, true},   {1e9f, false, false},     {1e30f, true, false},    {0.01f, true, true},
    };
    for (const auto& c : cases) {
        LaunchOptions o = {};
        o.duration = c.duration;
        o.music = c.music;
        char storage[200];
        TextBuf message = textBuf(storage, sizeof storage);
        EXPECT_EQ(recordingAllowed(o, &message), c.allowed) << c.duration << (c.music ? " with music" : "");
        EXPECT_EQ(message.length == 0, c.allowed) << storage;
    }
    LaunchOptions o = {};
    o.duration = 20000.0f;
    o.music = true;
    char storage[200];
    TextBuf message = textBuf(storage, sizeof storage);
    recordingAllowed(o, &message);
    EXPECT_STREQ(storage, "Aufnahme: Dauer 20000.0 s nicht möglich, höchstens 12173.9 s: mehr fasst die WAV-Datei "
                          "der Musik nicht (ohne Musik: --nomusic).\n");
}

// The pre-roll takes the steps a still shot at the same time takes, so "--from" 30 starts where
// a shot at 30 s stands: 1800 steps; the first frame is then step 1801, frame 1800 of a
// recording from the start.
TEST(Recording, PrerollStepsLikeAShotAtTheSameTime)
{
    const struct {
        float from;
        int64_t steps;
    } cases[] = {{0.0f, 0}, {0.01f, 0}, {1.0f / 60.0f, 1}, {3.0f, 180}, {5.0f, 299}, {30.0f, 1800}};
    for (const auto& c : cases) {
        startTestFlight(7);
        gPrepared = 0;
        FixedStepClock clock = {};
        EXPECT_EQ(prerollTo(&clock, c.from, countPrepared), c.steps) << c.from;
        // Only the steps of the last quarter second build the frame uniforms.
        EXPECT_EQ(gPrepared, c.steps < 15 ? c.steps : 15) << c.from;
    }
}

TEST(WavFile, StreamedSamplesAppearWholeUnderTheName)
{
    std::string folder = freshFolder("wav");
    std::string path = folder + "/music.wav";
    WavStream wav;
    ASSERT_TRUE(beginWavStream(&wav, path.c_str()));
    std::vector<float> block(2 * 735);
    for (int frame = 0; frame < 3; ++frame) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = (float)(frame * 10000 + (int)i) * 1e-6f;
        ASSERT_TRUE(appendWavFrames(&wav, block.data(), 735));
        // Nothing under the target's name while samples are still coming.
        struct stat st;
        EXPECT_NE(stat(path.c_str(), &st), 0);
    }
    ASSERT_TRUE(finishWavStream(&wav));

    std::vector<uint8_t> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 3u * 735u * 8u);
    EXPECT_EQ(memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(read32(&bytes[4]), 36u + 3u * 735u * 8u);
    EXPECT_EQ(read32(&bytes[40]), 3u * 735u * 8u);
    float last;
    memcpy(&last, &bytes[bytes.size() - 4], 4);
    EXPECT_EQ(last, block.back());
    EXPECT_EQ(entries(folder), std::vector<std::string>{"music.wav"});

    // No samples at all still make a whole, empty file.
    ASSERT_TRUE(beginWavStream(&wav, path.c_str()));
    ASSERT_TRUE(finishWavStream(&wav));
    EXPECT_EQ(fileBytes(path).size(), 44u);
}

TEST(WavFile, FailuresLeaveNoFile)
{
    std::string folder = freshFolder("wavfail");
    WavStream wav;
    EXPECT_FALSE(beginWavStream(&wav, (folder + "/missing/music.wav").c_str()));
    EXPECT_FALSE(finishWavStream(&wav));

    // The format's limit: a stream that would pass it fails and writes nothing.
    std::string path = folder + "/long.wav";
    ASSERT_TRUE(beginWavStream(&wav, path.c_str()));
    float samples[2 * 8] = {};
    ASSERT_TRUE(appendWavFrames(&wav, samples, 8));
    wav.frames = WAV_MAX_FRAMES - 4;  // as if the hours before had been written
    EXPECT_FALSE(appendWavFrames(&wav, samples, 8));
    EXPECT_FALSE(finishWavStream(&wav));
    EXPECT_TRUE(entries(folder).empty()) << entries(folder)[0];

    // A read-only file under the name stays as it is.
    path = folder + "/kept.wav";
    FILE* f = fopen(path.c_str(), "wb");
    fputs("keep", f);
    fclose(f);
    chmod(path.c_str(), 0444);
    ASSERT_TRUE(beginWavStream(&wav, path.c_str()));
    ASSERT_TRUE(appendWavFrames(&wav, samples, 8));
    EXPECT_FALSE(finishWavStream(&wav));
    EXPECT_EQ(fileBytes(path).size(), 4u);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"kept.wav"});
}

TEST(FileStream, RewriteKeepsAppendingAtTheEnd)
{
    std::string folder = freshFolder("stream");
    std::string path = folder + "/s.bin";
    void* s = beginFileStream(path.c_str());
    ASSERT_TRUE(s);
    ASSERT_TRUE(streamWrite(s, "abcdef", 6));
    ASSERT_TRUE(streamRewrite(s, 1, "XY", 2));
    ASSERT_TRUE(streamWrite(s, "gh", 2));
    ASSERT_TRUE(finishFileStream(s));
    std::vector<uint8_t> bytes = fileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aXYdefgh");

    s = beginFileStream((folder + "/gone.bin").c_str());
    ASSERT_TRUE(s);
    ASSERT_TRUE(streamWrite(s, "x", 1));
    abandonFileStream(s);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"s.bin"});
}
