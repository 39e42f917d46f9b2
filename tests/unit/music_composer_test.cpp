// The composer: scale and weights, state requests, the first bar, percussion per flight state,
// bell calls, the theme, flute phrases, economy mode and the nature events and levels.
#include <gtest/gtest.h>
#include <math.h>
#include <vector>
#include "music/composer.h"
#include "music/synth.h"

namespace {

// A copy of the voice fields the tests compare, taken right after the step that started the note,
// since the voice itself is freed at once.
struct Note {
    uint32_t type;
    float freq, velocity, duration;
    int32_t position;  // step within the bar
    int64_t step;
};

// Equal temperament with note 69 at 440 Hz: note 50 lies 19 semitones lower, so 440 * 2^(-19/12) =
// 146.83 Hz. Fractions of a semitone are allowed.
float hz(float note) { return 440.0f * powf(2.0f, (note - 69.0f) / 12.0f); }

// Runs composer steps without rendering and returns every note they started. The pool is
// emptied after each step so that nothing is stolen or counted twice.
std::vector<Note> runSteps(int32_t steps)
{
    std::vector<Note> notes;
    for (int32_t s = 0; s < steps; ++s) {
        // Read before composerStep, which moves the counter on; read afterwards, each note would
        // be filed one step late.
        int64_t step = gComposer.step;
        composerStep();
        for (Voice& v : gSynth.voices) {
            if (v.type == VOICE_FREE) continue;
            // A bar has 16 steps, so the low four bits give the place in it: step 37 is position
            // 5. Notes of the same step come out in pool order.
            notes.push_back(Note{v.type, v.freq, v.velocity, v.duration, (int32_t)(step & 15), step});
            v.type = VOICE_FREE;
        }
    }
    return notes;
}

void start(float hour, int32_t mode, uint32_t seed = 3, bool economy = false)
{
    // Hour and economy mode go in before setupMusic, so the set-up and the first bar already see
    // them. Closeness and jungle are 0.5 and the height 50, and the fixed default seed makes runs
    // repeatable.
    setParameters(hour, 0.5f, 0.5f, 50.0f);
    setEconomyMode(economy);
    setupMusic(seed, mode);
}

int count(const std::vector<Note>& notes, uint32_t type)
{
    int n = 0;
    for (const Note& x : notes) n += x.type == type;
    return n;
}

}  // namespace

TEST(MusicComposer, ScaleDegreesAreDMinorPentatonic)
{
    struct Case { int32_t degree, note; } cases[] = {
        {0, 50}, {1, 53}, {2, 55}, {3, 57}, {4, 60}, {5, 62}, {10, 74}, {15, 86}, {17, 91},
        {-1, 48}, {-5, 38}, {-6, 36}, {-10, 26},
    };
    // Five degrees make an octave, and negative ones must round down: -6 is two octaves below with
    // remainder 4, so 50 - 24 + 10 = 36. Rounding towards zero would pick the wrong octave.
    for (const Case& c : cases) EXPECT_EQ(degreeNote(c.degree), c.note) << c.degree;
}

TEST(MusicComposer, TimeOfDayWeights)
{
    struct Case { float hour, morning, day, evening, night; } cases[] = {
        {12.0f, 0, 1, 0, 0}, {0.0f, 0, 0, 0, 1}, {24.0f, 0, 0, 0, 1}, {3.0f, 0, 0, 0, 1},
        {7.0f, 1, 0, 0, 0}, {18.5f, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        DayWeights w = timeOfDayWeights(c.hour);
        EXPECT_NEAR(w.morning, c.morning, 1e-6f) << c.hour;
        EXPECT_NEAR(w.day, c.day, 1e-6f) << c.hour;
        EXPECT_NEAR(w.evening, c.evening, 1e-6f) << c.hour;
        EXPECT_NEAR(w.night, c.night, 1e-6f) << c.hour;
    }
    // Between the reference hours the weights cross-fade. They must still add up to 1 without any
    // going negative, and the loop runs up to 24 to cover the wrap at midnight.
    for (float h = 0.0f; h <= 24.0f; h += 0.05f) {
        DayWeights w = timeOfDayWeights(h);
        EXPECT_NEAR(w.morning + w.day + w.evening + w.night, 1.0f, 1e-5f) << h;
        EXPECT_GE(fminf(fminf(w.morning, w.day), fminf(w.evening, w.night)), 0.0f) << h;
    }
}

TEST(MusicComposer, StateRequestsWaitForTheNextBar)
{
    start(12.0f, MUSIC_VALLEY);
    // Steps 0 to 4 of the first bar, so the requests below fall in mid-bar and have to wait.
    runSteps(5);
    requestState(MUSIC_VALLEY);  // the current state: nothing pending
    EXPECT_EQ(gComposer.pendingMode, -1);
    requestState(MUSIC_CLIMB);
    requestState(MUSIC_RIDGE);   // the later request replaces the earlier one
    EXPECT_EQ(gComposer.pendingMode, MUSIC_RIDGE);
    requestState(7);             // not a state
    requestState(-1);
    EXPECT_EQ(gComposer.pendingMode, MUSIC_RIDGE);

    std::vector<Note> rest = runSteps(11);  // the rest of the bar still plays the valley
    EXPECT_EQ(gComposer.mode, MUSIC_VALLEY);
    int valleyKicks = 0;
    // Of the valley's kicks, 88 Hz is the pitch of those on steps 6 and 10; the one on step 0 has
    // 70 Hz and was played before the requests.
    for (const Note& n : rest) valleyKicks += n.type == KICK && fabsf(n.freq - 88.0f) < 0.01f;
    EXPECT_EQ(valleyKicks, 2);  // steps 6 and 10

    // Step 16, the first of the second bar: the pending state is taken over here and cleared to -1
    // in the same step.
    std::vector<Note> bar = runSteps(1);
    EXPECT_EQ(gComposer.mode, MUSIC_RIDGE);
    EXPECT_EQ(gComposer.pendingMode, -1);
    bool boom = false;
    for (const Note& n : bar) boom |= n.type == BOOM && fabsf(n.velocity - 0.6f) < 1e-6f;
    EXPECT_TRUE(boom) << "arriving on the ridge sounds a boom";

    requestState(MUSIC_VALLEY);
    // Asking for the state already playing does more than get ignored: it also drops a change that
    // was still waiting.
    requestState(MUSIC_RIDGE);  // back to the current state before the bar: cancelled
    EXPECT_EQ(gComposer.pendingMode, -1);
}

TEST(MusicComposer, FirstBarChangesChordAndStartsADrone)
{
    struct Case { float hour; float pad[5]; float drone; } cases[] = {
        {12.0f, {53, 57, 60, 62, 64}, 38},   // day, chord 0
        {7.0f, {53, 57, 60, 64, 67}, 29},    // morning
        {18.5f, {53, 57, 60, 62, 64}, 38},   // evening
        {1.0f, {50, 53, 57, 62, 64}, 26},    // night
    };
    for (const Case& c : cases) {
        start(c.hour, MUSIC_MID);
        // Step 0 alone is enough, because the chord and the drone both start on the first step
        // after set-up.
        std::vector<Note> first = runSteps(1);
        std::vector<float> pads;
        int drones = 0;
        for (const Note& n : first) {
            if (n.type == PAD) pads.push_back(n.freq);
            if (n.type == DRONE) {
                ++drones;
                EXPECT_NEAR(n.freq, hz(c.drone), 0.01f) << c.hour;
                EXPECT_EQ(n.duration, 60.0f);
            }
        }
        ASSERT_EQ(pads.size(), 5u) << c.hour;
        // Pads are compared in pool order, so this also relies on the chord tones being started
        // from the lowest up into an emptied pool.
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(pads[i], hz(c.pad[i]), 0.02f) << c.hour;
        EXPECT_EQ(drones, 1) << c.hour;
        // Both values fit a bar of 3.3333 s with 2 s of overlap: two bars by day give 6.6667 + 2 =
        // 8.6667, four at night give 13.3333 + 2 = 15.3333.
        float padSeconds = c.hour == 1.0f ? 15.333333f : 8.666667f;
        for (const Note& n : first) {
            if (n.type == PAD) {
                EXPECT_NEAR(n.duration, padSeconds, 1e-4f);
            }
        }
    }
}

TEST(MusicComposer, ChordsChangeEveryTwoBarsByDayAndFourAtNight)
{
    struct Case { float hour; int bars; int chords; } cases[] = {{12.0f, 16, 8}, {2.0f, 16, 4}};
    for (const Case& c : cases) {
        start(c.hour, MUSIC_VALLEY);
        std::vector<Note> notes = runSteps(16 * c.bars);
        int changes = 0;
        for (const Note& n : notes) changes += n.type == PAD;
        // Each chord change starts five pads, so 16 bars give 8 * 5 = 40 by day and 4 * 5 = 20 at
        // night.
        EXPECT_EQ(changes, 5 * c.chords) << c.hour;
    }
}

TEST(MusicComposer, PercussionFollowsTheFlightState)
{
    // Per state at noon: which drums may sound on which step of the bar. Each entry is a
    // (type, step mask, frequency or 0 for any) rule; anything else is a failure.
    struct Rule { uint32_t type; uint32_t steps; float freq; bool everyBar; };
    // Bit n stands for step n of the bar: 0x1111 is steps 0, 4, 8 and 12, 0x5555 the even steps
    // and 0xAAAA the odd ones. 0x4444 below is steps 2, 6, 10 and 14.
    const uint32_t beats = 0x1111, even = 0x5555, odd = 0xAAAA;
    struct Case { int32_t mode; std::vector<Rule> rules; } cases[] = {
        {MUSIC_VALLEY, {{KICK, 1u << 0, 70.0f, true}, {KICK, (1u << 6) | (1u << 10), 88.0f, true},
                        {SHAKER, 0x4444, 0.0f, false}, {TOM, 1u << 14, 220.0f, false}}},
        {MUSIC_CLIMB, {{KICK, beats, 80.0f, true}, {SHAKER, even, 0.0f, true}, {TOM, 1u << 12, 146.8f, true},
                       {TOM, 1u << 13, 174.6f, true}, {TOM, 1u << 14, 196.0f, true}, {TOM, 1u << 15, 220.0f, true}}},
        {MUSIC_RIDGE, {}},
        {MUSIC_DIVE, {{BOOM, (1u << 0) | (1u << 10), 0.0f, true}, {KICK, (1u << 4) | (1u << 12), 65.0f, true},
                      {SHAKER, odd, 0.0f, false}}},
        {MUSIC_MID, {{KICK, 1u << 0, 70.0f, true}}},
    };
    for (const Case& c : cases) {
        start(12.0f, c.mode);
        runSteps(1);  // the set-up bar's boom and chord are not percussion
        // The remaining 639 steps of 40 bars. Step 0 of the first bar is gone, so a drum on step 0
        // can be counted in 39 bars only.
        std::vector<Note> notes = runSteps(16 * 40 - 1);
        std::vector<int> hits(c.rules.size(), 0);
        for (const Note& n : notes) {
            if (n.type != KICK && n.type != SHAKER && n.type != TOM && n.type != BOOM) continue;
            // In the dive a boom on step 0 belongs to the rules and must be counted, so only the
            // other states skip it.
            if (n.type == BOOM && n.position == 0 && c.mode != MUSIC_DIVE) continue;  // chord-change boom
            bool allowed = false;
            for (size_t r = 0; r < c.rules.size(); ++r) {
                const Rule& rule = c.rules[r];
                // The shift binds tighter than the &, so this tests the bit of the note's step.
                // Frequencies are compared with a tolerance because the pitches are floats.
                if (rule.type == n.type && (rule.steps >> n.position & 1) && (rule.freq == 0.0f || fabsf(rule.freq - n.freq) < 0.05f)) {
                    allowed = true;
                    ++hits[r];
                }
            }
            EXPECT_TRUE(allowed) << "state " << c.mode << ": type " << n.type << " at step " << n.position << ", " << n.freq << " Hz";
        }
        for (size_t r = 0; r < c.rules.size(); ++r) {
            int per = __builtin_popcount(c.rules[r].steps);
            // Steps in the mask times 39 full bars: the climb's kick on four beats needs at least
            // 156 hits. Rules left to chance need just one hit in the whole run.
            if (c.rules[r].everyBar) EXPECT_GE(hits[r], per * 39) << "state " << c.mode << " rule " << r;
            else EXPECT_GT(hits[r], 0) << "state " << c.mode << " rule " << r;
        }
        int kalimbas = count(notes, KALIMBA);
        if (c.mode == MUSIC_RIDGE) EXPECT_EQ(kalimbas, 0);
        else EXPECT_GT(kalimbas, 0) << "state " << c.mode;
    }
}

TEST(MusicComposer, NightHeartbeatIsTheRidgesOnlyDrum)
{
    start(1.0f, MUSIC_RIDGE);
    std::vector<Note> notes = runSteps(16 * 40);
    int beats = 0;
    for (const Note& n : notes) {
        EXPECT_NE(n.type, (uint32_t)SHAKER);
        EXPECT_NE(n.type, (uint32_t)TOM);
        EXPECT_NE(n.type, (uint32_t)KALIMBA);
        if (n.type == KICK) {
            EXPECT_NEAR(n.freq, 58.0f, 1e-3f);
            EXPECT_TRUE(n.position == 0 || n.position == 3) << n.position;
            ++beats;
        }
    }
    // Two possible beats in each of 40 bars at even odds give about 40 kicks; the wide limits
    // leave room for another random sequence.
    EXPECT_GT(beats, 20);  // half of the 80 chances
    EXPECT_LT(beats, 60);
}

TEST(MusicComposer, ARisingTomAnnouncesAClimbOrDive)
{
    for (int32_t target : {MUSIC_CLIMB, MUSIC_DIVE}) {
        // The ridge has no toms of its own, so each tom heard below must come from the riser.
        start(12.0f, MUSIC_RIDGE);
        // Plays the first bar and step 16, leaving 15 steps of the second bar. The request
        // therefore comes before step 8, where the riser begins.
        runSteps(17);
        requestState(target);  // during the bar: the riser fills its second half
        std::vector<Note> notes = runSteps(15);
        std::vector<float> risers;
        for (const Note& n : notes) {
            if (n.type == TOM) {
                EXPECT_GE(n.position, 8);
                EXPECT_EQ(n.position % 2, 0);
                risers.push_back(n.freq);
            }
        }
        // Steps 8, 10, 12 and 14. From 146.83 Hz the factor 2^0.25 = 1.189 per tom brings the last
        // one to about 246.9 Hz.
        ASSERT_EQ(risers.size(), 4u);
        EXPECT_NEAR(risers[0], 146.83f, 0.05f);  // D3, rising by a quarter octave per tom
        for (size_t i = 1; i < risers.size(); ++i) EXPECT_NEAR(risers[i] / risers[i - 1], powf(2.0f, 0.25f), 1e-4f);
    }
}

TEST(MusicComposer, BellCallSpansElevenSteps)
{
    start(19.0f, MUSIC_RIDGE);
    runSteps(3);
    // Starts the call by hand at the coming step instead of waiting for chance. lastCall is set as
    // well, so the composer's record of the latest call agrees.
    gComposer.callStart = gComposer.lastCall = gComposer.step;
    std::vector<Note> notes = runSteps(11);
    struct Bell { int64_t k; float freq; } expected[] = {{0, 1174.7f}, {2, 880.0f}, {4, 1046.5f}, {6, 784.0f}, {10, 587.3f}};
    // The call begins on the first step that is run, so the earliest note marks k = 0 and the
    // bells are measured from there.
    int64_t first = notes.empty() ? 0 : notes.front().step;
    std::vector<Note> bells;
    for (const Note& n : notes) {
        // Filters by pitch, because other bells may sound during the same steps and would spoil
        // the count of five.
        if (n.type == BELL && (fabsf(n.freq - 1174.7f) < 0.01f || fabsf(n.freq - 880.0f) < 0.01f || fabsf(n.freq - 1046.5f) < 0.01f ||
                               fabsf(n.freq - 784.0f) < 0.01f || fabsf(n.freq - 587.3f) < 0.01f))
            bells.push_back(n);
    }
    ASSERT_EQ(bells.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bells[i].step - first, expected[i].k);
        EXPECT_NEAR(bells[i].freq, expected[i].freq, 0.01f);
    }
    // -1 means that no call is running; it must be back once k = 10, the eleventh step, has been
    // played.
    EXPECT_EQ(gComposer.callStart, -1);
}

TEST(MusicComposer, FullThemeSpans64StepsInTheVariantOfTheHour)
{
    struct Case { float hour; int32_t mode; uint32_t instrument; int32_t variant; } cases[] = {
        {12.0f, MUSIC_VALLEY, KALIMBA, 1},  // day: kalimba with mallet
        {7.0f, MUSIC_MID, FLUTE, 0},        // morning: flute
        {1.0f, MUSIC_VALLEY, BELL, 2},      // night: bells
        {12.0f, MUSIC_RIDGE, FLUTE, 0},     // on the ridge always the flute
    };
    const float notes[18] = {69, 74, 72, 69, 67, 69, 65, 67, 62, 69, 74, 77, 74, 72, 69, 72, 69, 74};
    // Start of each melody note in steps from the theme's start, row for row with the pitches
    // above. The gaps differ, so pitch and time are checked separately.
    const int64_t starts[18] = {0, 2, 8, 10, 12, 16, 18, 22, 24, 32, 34, 40, 42, 44, 48, 50, 52, 56};
    for (const Case& c : cases) {
        start(c.hour, c.mode);
        // Completes the first bar, so that the theme made due below can begin on the very next
        // step.
        runSteps(16);
        gComposer.nextBigMotif = gComposer.step;  // due at the next bar
        // Covers k = 0 to 64. The last note starts at k = 56, yet the theme must still count as
        // running at the end.
        std::vector<Note> played = runSteps(65);
        EXPECT_GE(gComposer.motifStart, 0) << "still running at k = 64";
        EXPECT_EQ(gComposer.motifVariant, c.variant) << c.hour;
        int64_t themeStart = gComposer.motifStart;
        std::vector<float> melody;
        std::vector<int64_t> when;
        for (const Note& n : played) {
            if (n.type == c.instrument && n.step >= themeStart) {
                // The kalimba plays the table as written, flute and bells an octave higher: 12
                // semitones more, which doubles the frequency.
                float octave = c.instrument == KALIMBA ? 0.0f : 12.0f;
                for (float m : notes) {
                    // The instrument may also play notes outside the theme. A pitch that matches
                    // no row is left out, though one that happens to match would raise the count
                    // above 18.
                    if (fabsf(n.freq - hz(m + octave)) < 0.02f) {
                        melody.push_back(m);
                        when.push_back(n.step - themeStart);
                        // Pitches such as 69 stand in several rows; without the break one played
                        // note would be added once for each of them.
                        break;
                    }
                }
            }
        }
        ASSERT_EQ(melody.size(), 18u) << c.hour;
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(melody[i], notes[i]) << c.hour << " row " << i;
            EXPECT_EQ(when[i], starts[i]) << c.hour << " row " << i;
        }
        runSteps(1);  // k = 65: past the last row's end
        EXPECT_EQ(gComposer.motifStart, -1);
        // The next theme is due 720 to 1151 steps after this one began, which is 45 to just under
        // 72 bars of 16 steps.
        EXPECT_GE(gComposer.nextBigMotif, themeStart + 720);
        EXPECT_LT(gComposer.nextBigMotif, themeStart + 720 + 432);
    }
}

TEST(MusicComposer, FlutePhrasesAreShortScaleLines)
{
    start(7.0f, MUSIC_RIDGE, 11);
    int phrases = 0;
    // Phrases come by chance, so the loop collects up to 20 of them but gives up after 400 bars.
    for (int bar = 0; bar < 400 && phrases < 20; ++bar) {
        int64_t barStart = gComposer.step;
        runSteps(16);
        if (gComposer.phraseStart < barStart) continue;  // none, or still the last bar's
        ++phrases;
        int n = gComposer.phraseCount;
        EXPECT_GE(n, 3);
        EXPECT_LE(n, 6);
        for (int i = 0; i < n; ++i) {
            const PhraseNote& p = gComposer.phrase[i];
            // The closing note is held 6 steps longer, so it lasts 10 or 12 steps where the others
            // last 4 or 6.
            int last = i == n - 1 ? 6 : 0;
            EXPECT_TRUE(p.length == 4 + last || p.length == 6 + last);
            if (i > 0) {
                // The notes join without gaps or overlaps: each offset is the previous offset plus
                // the previous length.
                EXPECT_EQ(p.offset, gComposer.phrase[i - 1].offset + gComposer.phrase[i - 1].length);
            }
            // degreeNote(4) is 60 and degreeNote(20) is 98, so with the octave on top the line
            // stays between notes 72 and 110.
            EXPECT_GE(p.pitch, degreeNote(4) + 12);  // a flute line high in the scale
            EXPECT_LE(p.pitch, degreeNote(20) + 12);
        }
    }
    EXPECT_GE(phrases, 5) << "mornings on the ridge call for the flute";
}

TEST(MusicComposer, EconomyPlaysThreePadsAndNoShimmer)
{
    for (bool economy : {false, true}) {
        start(1.0f, MUSIC_RIDGE, 3, economy);
        std::vector<Note> first = runSteps(1);
        EXPECT_EQ(count(first, PAD), economy ? 3 : 5);
        EXPECT_EQ(count(first, SHIMMER), economy ? 0 : 1);
    }
    // The setting is global and setupMusic is called directly by later tests, so it is put back to
    // keep them in normal mode.
    setEconomyMode(false);
}

TEST(MusicComposer, NatureLevelsFollowHourHeightAndRiver)
{
    struct Case { float hour, closeness, jungle, height; float water, wind; bool cicadas, crickets; } cases[] = {
        {12.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.15f, true, false},     // noon over the river: water, no crickets
        {12.0f, 1.0f, 1.0f, 600.0f, 0.0f, 0.95f, true, false},   // far above it: wind
        {18.5f, 0.5f, 1.0f, 40.0f, 0.5f, 0.15f, true, true},     // dusk: cicadas and first crickets
        {23.0f, 0.0f, 0.0f, 40.0f, 0.0f, 0.15f, false, true},    // night: crickets
        {15.0f, 0.0f, 0.5f, 200.0f, 0.0f, 0.275f, true, false},
    };
    for (const Case& c : cases) {
        setParameters(c.hour, c.closeness, c.jungle, c.height);
        setupMusic(5, MUSIC_MID);
        // A single control tick after set-up must be enough to bring the levels to their values;
        // nothing is run in to let them settle.
        controlTick(CONTROL_TICK_SECONDS);
        const NatureLevels& n = gComposer.nature;
        EXPECT_NEAR(n.water, c.water, 1e-4f) << c.hour << " " << c.height;
        EXPECT_NEAR(n.wind, c.wind, 1e-3f) << c.hour << " " << c.height;
        // 0.01 is the line between present and absent here, so a tiny remainder counts as silence.
        EXPECT_EQ(n.cicadas > 0.01f, c.cicadas) << c.hour << " " << c.height;
        EXPECT_EQ(n.crickets > 0.01f, c.crickets) << c.hour << " " << c.height;
        for (float level : {n.water, n.wind, n.cicadas, n.crickets}) {
            EXPECT_GE(level, 0.0f);
            EXPECT_LE(level, 1.0f);
        }
    }
    setParameters(-5.0f, 3.0f, -1.0f, NAN);  // out of range and not a number
    // Read straight after the call, with no tick in between, so the limiting happens in
    // setParameters itself. NAN becomes 0, as a plain comparison would not catch it.
    EXPECT_EQ(gComposer.hour, 0.0f);
    EXPECT_EQ(gComposer.closeness, 1.0f);
    EXPECT_EQ(gComposer.jungle, 0.0f);
    EXPECT_EQ(gComposer.height, 0.0f);
}

TEST(MusicComposer, NatureEventsFollowTheHour)
{
    // Over two minutes of control ticks: birds at dawn low over the jungle, frogs at night by the
    // river, neither where the hour or height forbids them.
    struct Case { float hour, closeness, jungle, height; bool birds, hoots, frogs; } cases[] = {
        {6.5f, 0.2f, 1.0f, 20.0f, true, true, false},
        {23.0f, 1.0f, 1.0f, 20.0f, false, false, true},
        {12.0f, 1.0f, 1.0f, 20.0f, true, true, false},
        {23.0f, 0.0f, 0.0f, 900.0f, false, false, true},   // fewer frogs up high, but some
        {6.5f, 0.0f, 0.0f, 900.0f, true, false, false},    // no hooting outside the jungle
    };
    for (const Case& c : cases) {
        setParameters(c.hour, c.closeness, c.jungle, c.height);
        setupMusic(21, MUSIC_MID);
        int birds = 0, hoots = 0, frogs = 0;
        // 5292000 samples divided by 256 per tick gives 20671 ticks. composerStep is not called,
        // so the voices found come from the control ticks alone.
        for (int tick = 0; tick < 120 * 44100 / 256; ++tick) {
            controlTick(CONTROL_TICK_SECONDS);
            for (Voice& v : gSynth.voices) {
                // Birds and hoots share this voice type; p60 equal to 5 tells them apart.
                if (v.type == BIRD_SONG) {
                    (v.p60 == 5.0f ? hoots : birds) += 1;
                    EXPECT_GT(v.p68, 0.0f);
                    EXPECT_GT(v.p72, 0.0f);
                    EXPECT_GT(v.p76, 0.0f);
                    EXPECT_LT(v.p76, v.p72 + 1e-6f);
                }
                if (v.type == FROG) ++frogs;
                // Emptied on each tick, so no voice is counted twice and the pool cannot fill up
                // during the two minutes.
                v.type = VOICE_FREE;
            }
        }
        EXPECT_EQ(birds > 0, c.birds) << c.hour << " " << c.height << ": " << birds;
        EXPECT_EQ(hoots > 0, c.hoots) << c.hour << " " << c.height << ": " << hoots;
        EXPECT_EQ(frogs > 0, c.frogs) << c.hour << " " << c.height << ": " << frogs;
    }
}

TEST(MusicComposer, SetUpDrawsTheCricketsAndCicadaTimers)
{
    setupMusic(1234, MUSIC_VALLEY);
    // The lower bound is included and the upper one is not, as befits draws from [0, 1) scaled
    // into a range.
    for (const Cricket& k : gComposer.crickets) {
        EXPECT_GE(k.freq, 4200.0f);
        EXPECT_LT(k.freq, 4900.0f);
        EXPECT_GE(k.period, 0.55f);
        EXPECT_LT(k.period, 0.95f);
        EXPECT_GE(k.pan, -0.8f);
        EXPECT_LT(k.pan, 0.8f);
    }
    // The timers start at a random 5 to 30 with the level at 0, so the cicadas are silent directly
    // after set-up.
    for (const CicadaEnvelope& c : gComposer.cicadas) {
        EXPECT_GE(c.timer, 5.0f);
        EXPECT_LT(c.timer, 30.0f);
        EXPECT_EQ(c.level, 0.0f);
    }
    float first = gComposer.crickets[0].freq;
    setupMusic(1235, MUSIC_VALLEY);
    // A neighbouring seed must already give another cricket, which shows that the seed reaches
    // these draws.
    EXPECT_NE(gComposer.crickets[0].freq, first);
}
