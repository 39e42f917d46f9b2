// The sound engine: voice pool, note-on and stealing, release, instrument lifetimes, and
// deterministic rendering.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "music/composer.h"
#include "music/synth.h"

namespace {

// The tests share the one global gSynth, so each case comes through here first. The stealing test
// depends on it: it expects the first noteOn afterwards to return slot 0.
void freshEngine()
{
    setEconomyMode(false);
    setupMusic(1, MUSIC_VALLEY);
}

// Called before each renderVoice whose output is inspected, so that whatever is found in the eight
// buses belongs to that block alone.
void clearBuses()
{
    for (int b = 0; b < 8; ++b) memset(gSynth.bus[b], 0, sizeof gSynth.bus[b]);
}

// Renders a lone voice until it ends; returns its lifetime in seconds (or the limit) and the
// loudest sample it put on any bus.
struct Life {
    float seconds, peak;
};
// Renders in steps of BUS_SAMPLES, so the lifetime is a whole number of blocks. The block in which
// renderVoice returns false is searched for the peak but not counted in the time.
Life liveOut(Voice* v, float limitSeconds)
{
    int32_t samples = 0;
    float peak = 0.0f;
    for (;;) {
        clearBuses();
        bool alive = renderVoice(v, BUS_SAMPLES);
        for (int b = 0; b < 8; ++b) {
            for (int i = 0; i < BUS_SAMPLES; ++i) {
                EXPECT_FALSE(isnan(gSynth.bus[b][i]) || isinf(gSynth.bus[b][i]));
                peak = fmaxf(peak, fabsf(gSynth.bus[b][i]));
            }
        }
        if (!alive) break;
        samples += BUS_SAMPLES;
        // Keeps a voice that never ends from hanging the test; the time returned is then just over
        // the limit and misses the expected lifetime.
        if (samples > limitSeconds * 44100.0f) break;
    }
    return Life{(float)samples / 44100.0f, peak};
}

// Call this after noteOn, on the voice it returned. p64 is left as it is; a test that needs a
// certain value sets it itself.
void shapeBird(Voice* v, float kind, float syllables, float period, float length)
{
    v->p60 = kind;
    v->p68 = syllables;
    v->p72 = period;
    v->p76 = length;
}

// Repeats the whole setup on each call, so two calls with equal arguments can be compared sample
// by sample. The result holds two floats per frame, left and right interleaved.
std::vector<float> render(uint32_t seed, int32_t blockFrames, int32_t totalFrames, bool economy)
{
    setParameters(9.0f, 0.6f, 0.7f, 30.0f);
    setupMusic(seed, MUSIC_VALLEY);
    setEconomyMode(economy);
    std::vector<float> out((size_t)totalFrames * 2);
    int32_t done = 0;
    // The flight moves on: a climb, then high ground. The reports arrive between blocks at the
    // same sample for every block size used here (a common multiple of 512, 735 and 1024).
    const int32_t report = 752640;
    while (done < totalFrames) {
        // The comparison is for equality, so a block size that does not divide 752640 would skip
        // the report without notice. Blocks of 1024 reach it after 735 steps, blocks of 735 after
        // 1024 steps. The two reports fall at about 17 s and 34 s.
        if (done == report) requestState(MUSIC_CLIMB);
        if (done == 2 * report) {
            requestState(MUSIC_RIDGE);
            setParameters(17.5f, 0.0f, 0.2f, 300.0f);
        }
        // The last block may be shorter: 45 s are 1984500 frames, which leaves 1012 frames after
        // 1937 blocks of 1024.
        int32_t n = totalFrames - done < blockFrames ? totalFrames - done : blockFrames;
        renderBlock(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

}  // namespace

// Fills the pool, changes one slot and checks which one the next note takes. The fillers' ages run
// from 1000 to 1071, so slot 71 is normally the oldest. A pad aged 10000 counts as 1000 and stays,
// while one aged 200000 counts as 20000 and goes. The kick's 0.0001 s is under five samples, so at
// age 50 it is already over.
TEST(MusicEngine, NoteOnFillsFreeSlotsThenStealsTheOldestUnprotectedVoice)
{
    struct Slot { uint32_t type; int32_t age; float duration; };
    struct Case {
        const char* what;
        int32_t special;       // slot given `slotSetup` instead of the common filler
        Slot slotSetup;
        Slot filler;           // every other slot: ages 1000 + slot
        int32_t stolen;
    } cases[] = {
        {"oldest mallet", 40, {MALLET, 9000, 100.0f}, {MALLET, 0, 100.0f}, 40},
        {"an older pad counts ten times younger", 3, {PAD, 10000, 100.0f}, {MALLET, 0, 100.0f}, 71},
        {"a much older pad still goes first", 3, {PAD, 200000, 100.0f}, {MALLET, 0, 100.0f}, 3},
        {"a drone is protected like a pad", 0, {DRONE, 10000, 100.0f}, {BELL, 0, 100.0f}, 71},
        {"a finished note goes before older ones", 12, {KICK, 50, 0.0001f}, {MALLET, 0, 100.0f}, 12},
        {"ties keep the lower slot", 5, {MALLET, 1071, 100.0f}, {MALLET, 0, 100.0f}, 5},
    };
    for (const Case& c : cases) {
        freshEngine();
        for (int i = 0; i < VOICE_COUNT; ++i) {
            Voice* v = noteOn(c.filler.type, 440.0f, 1.0f, c.filler.duration, 0.0f);
            ASSERT_EQ(v, &gSynth.voices[i]) << "free slots are taken in order";
            // Nothing is rendered here, so the ages are set by hand; at 100 s, or 4410000 samples,
            // no filler is past its duration.
            v->age = 1000 + i;
        }
        // The slot is overwritten in place, because the pool has to stay full for the next noteOn
        // to steal.
        Voice& s = gSynth.voices[c.special];
        s.type = c.slotSetup.type;
        s.age = c.slotSetup.age;
        s.duration = c.slotSetup.duration;
        Voice* got = noteOn(TOM, 220.0f, 0.5f, 1.0f, 0.0f);
        EXPECT_EQ(got - gSynth.voices, c.stolen) << c.what;
        EXPECT_EQ(got->type, (uint32_t)TOM);
        EXPECT_EQ(got->age, 0);
    }
}

// Equal power means that the squares of both gains add up to 1, hence 0.7071 on each side in the
// middle. Pans outside -1 to 1 act like the nearest end: -7 gives the gains of -1.
TEST(MusicEngine, NoteOnSetsEqualPowerPanAndFreshRandoms)
{
    freshEngine();
    struct Case { float pan, left, right; } cases[] = {
        {-1.0f, 1.0f, 0.0f}, {0.0f, 0.70710677f, 0.70710677f}, {1.0f, 0.0f, 1.0f}, {-7.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Voice* v = noteOn(BELL, 880.0f, 0.5f, 1.0f, c.pan);
        EXPECT_NEAR(v->panL, c.left, 1e-5f) << c.pan;
        EXPECT_NEAR(v->panR, c.right, 1e-5f) << c.pan;
        EXPECT_NEAR(v->panL * v->panL + v->panR * v->panR, 1.0f, 1e-5f);
    }
    // Two notes with identical arguments must still differ in their random values, which lie in
    // the range from 0 up to but not including 1.
    Voice* a = noteOn(MALLET, 440.0f, 1.0f, 1.0f, 0.0f);
    Voice* b = noteOn(MALLET, 440.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_NE(a->rnd[0], b->rnd[0]);
    for (float r : a->rnd) {
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}

// A release sets the duration to the present age plus the given time: 1 s + 0.5 s = 1.5 s for the
// held pad. The pad aged 10 s is past its 8 s and keeps them, and the drone is of another type.
TEST(MusicEngine, ReleaseShortensOnlyNotesStillInsideTheirDuration)
{
    freshEngine();
    Voice* held = noteOn(PAD, 220.0f, 1.0f, 8.0f, 0.0f);
    held->age = 44100;  // 1 s into 8 s
    Voice* done = noteOn(PAD, 220.0f, 1.0f, 8.0f, 0.0f);
    done->age = 10 * 44100;  // already past its duration
    Voice* other = noteOn(DRONE, 110.0f, 1.0f, 60.0f, 0.0f);
    releaseVoices(PAD, 0.5f);
    EXPECT_NEAR(held->duration, 1.5f, 1e-5f);
    EXPECT_EQ(done->duration, 8.0f);
    EXPECT_EQ(other->duration, 60.0f);
}

// For the birds and the frog the lifetime is syllables times period, well before the 30 s
// duration: the chirp lasts 4 * 0.11 = 0.44 s, the frog 3 * 0.13 = 0.39 s. The pad, by contrast,
// sounds for 14 s beyond its 2 s duration.
TEST(MusicEngine, EveryInstrumentSoundsAndEndsWhenItShould)
{
    struct Case {
        const char* name;
        uint32_t type;
        float freq, duration, lifetime;  // seconds until the voice is freed
        float kind;                      // bird kind / frog pulse rate
    } cases[] = {
        {"pad", PAD, 220.0f, 2.0f, 16.0f, 0},      {"drone", DRONE, 73.4f, 3.0f, 21.0f, 0},
        {"shimmer", SHIMMER, 1318.5f, 2.0f, 17.0f, 0}, {"mallet", MALLET, 587.3f, 1.0f, 4.5f, 0},
        {"kalimba", KALIMBA, 523.3f, 1.0f, 3.5f, 0},  {"bell", BELL, 1174.7f, 1.0f, 14.0f, 0},
        {"flute", FLUTE, 880.0f, 1.2f, 3.7f, 0},    {"kick", KICK, 70.0f, 1.0f, 1.6f, 0},
        {"shaker", SHAKER, 0.0f, 1.0f, 0.5f, 0},    {"tom", TOM, 220.0f, 1.0f, 2.0f, 0},
        {"boom", BOOM, 0.0f, 1.0f, 3.0f, 0},        {"bird chirp", BIRD_SONG, 3000.0f, 30.0f, 0.44f, 0},
        {"bird trill", BIRD_SONG, 2500.0f, 30.0f, 1.4f, 1}, {"bird two-tone", BIRD_SONG, 1400.0f, 30.0f, 0.96f, 2},
        {"bird flutter", BIRD_SONG, 3500.0f, 30.0f, 1.0f, 3}, {"bird low", BIRD_SONG, 800.0f, 30.0f, 1.14f, 4},
        {"hoot", BIRD_SONG, 700.0f, 30.0f, 2.0f, 5}, {"frog", FROG, 300.0f, 30.0f, 0.39f, 40},
    };
    for (const Case& c : cases) {
        freshEngine();
        gSynth.padBrightness = 1.0f;
        Voice* v = noteOn(c.type, c.freq, 0.8f, c.duration, 0.3f);
        if (c.type == BIRD_SONG) {
            // The table gives only the kind; these three lines pick the matching shape. Changing a
            // syllable count or a period here also changes the lifetime expected in the table.
            float syllables = c.kind == 0 ? 4 : c.kind == 1 ? 2 : c.kind == 2 ? 3 : c.kind == 3 ? 1 : c.kind == 4 ? 3 : 2;
            float period = c.kind == 0 ? 0.11f : c.kind == 1 ? 0.7f : c.kind == 2 ? 0.32f : c.kind == 3 ? 1.0f : c.kind == 4 ? 0.38f : 1.0f;
            float length = c.kind == 0 ? 0.06f : c.kind == 1 ? 0.5f : c.kind == 2 ? 0.22f : c.kind == 3 ? 0.8f : c.kind == 4 ? 0.09f : 0.4f;
            shapeBird(v, c.kind, syllables, period, length);
            v->p64 = 0.5f;
        }
        if (c.type == FROG) {
            v->p60 = c.kind;
            v->p64 = 1100.0f;
            v->p68 = 3;
            v->p72 = 0.13f;
            v->p76 = 0.075f;
        }
        Life life = liveOut(v, 60.0f);
        EXPECT_NEAR(life.seconds, c.lifetime, 0.02f) << c.name;
        EXPECT_GT(life.peak, 0.002f) << c.name << " is silent";
        EXPECT_LT(life.peak, 1.0f) << c.name;
        // An ended voice has to hand its slot back by itself, as nothing else in this loop frees
        // it.
        EXPECT_EQ(v->type, (uint32_t)VOICE_FREE) << c.name;
    }
}

TEST(MusicEngine, ABirdCallWithNegativeAgeWaitsForItsStart)
{
    freshEngine();
    Voice* v = noteOn(BIRD_SONG, 700.0f, 0.8f, 30.0f, 0.0f);
    shapeBird(v, 5, 1, 0.8f, 0.4f);
    // Three whole blocks pass in silence and leave the age at -100, so the call begins 100 samples
    // into the fourth block.
    v->age = -3 * BUS_SAMPLES - 100;
    for (int block = 0; block < 3; ++block) {
        clearBuses();
        ASSERT_TRUE(renderVoice(v, BUS_SAMPLES));
        for (int b = 0; b < 8; ++b) {
            for (int i = 0; i < BUS_SAMPLES; ++i) ASSERT_EQ(gSynth.bus[b][i], 0.0f) << "block " << block;
        }
    }
    EXPECT_EQ(v->age, -100);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block) {
        clearBuses();
        renderVoice(v, BUS_SAMPLES);
        for (int i = 0; i < BUS_SAMPLES; ++i) peak = fmaxf(peak, fabsf(gSynth.bus[0][i]));
    }
    EXPECT_GT(peak, 0.001f);
}

// The comparison is bitwise, without tolerance. Rendering seed 77 twice shows that nothing carries
// over from one run to the next; the other block sizes show that block borders leave no trace in
// the sound, in normal and in economy mode.
TEST(MusicEngine, SameSeedGivesTheSameSamplesWhateverTheBlockSize)
{
    const int32_t frames = 45 * 44100;
    std::vector<float> a = render(77, 1024, frames, false);
    std::vector<float> b = render(77, 1024, frames, false);
    std::vector<float> c = render(77, 735, frames, false);  // the recording's block
    std::vector<float> d = render(78, 1024, frames, false);
    ASSERT_EQ(memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    ASSERT_EQ(memcmp(a.data(), c.data(), a.size() * sizeof(float)), 0);
    size_t differing = 0;
    // Each comparison adds 0 or 1, and left and right samples are counted separately.
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != d[i];
    EXPECT_GT(differing, a.size() * 9 / 10) << "another seed should sound different";

    std::vector<float> e = render(77, 1024, frames, true);
    std::vector<float> f = render(77, 512, frames, true);
    ASSERT_EQ(memcmp(e.data(), f.data(), e.size() * sizeof(float)), 0);
    EXPECT_NE(memcmp(a.data(), e.data(), a.size() * sizeof(float)), 0);
}
