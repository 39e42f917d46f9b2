// The composer's notes and structure: set-up, the 16th-note step (melody, kalimba, percussion,
// bells, theme, flute phrases), the bar start and the chord change. The control tick with the
// nature events lives in ambience.cpp.
#include "music/composer.h"
#include "music/synth_dsp.h"

// Turns a seed, a flight state and the surroundings into notes, one 16th step at a time. On the
// first step of each bar composerStep calls barStart, which takes over a requested state,
// refreshes the day weights, changes the chord when due and may start a theme, bell call or flute
// phrase. Starting one stores the current step in its start field; the play functions measure from
// it and reset it to -1 at the end. requestState and setParameters only leave values for later
// steps, and setupMusic must run first.
Composer gComposer;

namespace {

// Chord palettes, MIDI notes: note 0 is the root (the drone plays it an octave lower), the pad
// plays notes 1 to 5, the shimmer note 5 two octaves higher. Night has only two chords.
const float kPalettes[4][4][6] = {
    {{41, 53, 57, 60, 64, 67}, {48, 52, 55, 60, 62, 67}, {50, 53, 57, 60, 64, 69}, {46, 50, 53, 57, 60, 64}},
    {{50, 53, 57, 60, 62, 64}, {46, 50, 53, 57, 58, 62}, {41, 53, 57, 60, 64, 65}, {48, 52, 55, 57, 60, 62}},
    {{50, 53, 57, 60, 62, 64}, {45, 52, 55, 57, 60, 64}, {46, 50, 53, 57, 58, 62}, {43, 50, 53, 55, 58, 62}},
    {{38, 50, 53, 57, 62, 64}, {46, 50, 53, 57, 58, 65}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
};
// These values index both kPalettes and the variant table in startTheme, so all three must keep
// the same order.
enum { PALETTE_MORNING = 0, PALETTE_DAY = 1, PALETTE_EVENING = 2, PALETTE_NIGHT = 3 };

// The recurring theme: start step, length in steps, MIDI note. The short theme is the first five rows.
struct ThemeRow {
    int32_t start, length;
    float note;
};
// The short theme ends at step 12 + 4 = 16, the full one at 56 + 8 = 64. playTheme takes the end
// from the last row used, so the rows must stay in time order.
const ThemeRow kTheme[THEME_ROWS] = {
    {0, 2, 69},  {2, 6, 74},  {8, 2, 72},  {10, 2, 69}, {12, 4, 67}, {16, 2, 69},
    {18, 4, 65}, {22, 2, 67}, {24, 8, 62}, {32, 2, 69}, {34, 6, 74}, {40, 2, 77},
    {42, 2, 74}, {44, 4, 72}, {48, 2, 69}, {50, 2, 72}, {52, 4, 69}, {56, 8, 74},
};

// How busy the music wants to be in each flight state.
const float kIntensityTarget[5] = {1.0f, 1.1f, 0.2f, 0.9f, 0.6f};

// Each draw is its own statement: the order of draws is part of what a seed means.
float draw() { return nextRandom(&gComposer.composerStream); }
int32_t drawInt(int32_t n) { return (int32_t)floorSmall(draw() * (float)n); }

Voice* playNote(uint32_t type, float note, float velocity, float duration, float pan)
{
    return noteOn(type, noteToHz(note), velocity, duration, pan);
}
Voice* playHz(uint32_t type, float hz, float velocity, float pan) { return noteOn(type, hz, velocity, 1.0f, pan); }

// Largest of morning, day and evening (ties: morning, then day), or night when it exceeds them.
int32_t strongestPart(const DayWeights& w)
{
    int32_t best = PALETTE_MORNING;
    float top = w.morning;
    if (w.day > top) best = PALETTE_DAY, top = w.day;
    if (w.evening > top) best = PALETTE_EVENING, top = w.evening;
    return w.night > top ? PALETTE_NIGHT : best;
}

// Fades in as the last bell call recedes: 0 until 96 steps after it, 1 from 288 steps on.
float callDistance(const Composer& c)
{
    float d = clampf((float)(c.step - c.lastCall) / 192.0f - 0.5f, 0.0f, 1.0f);
    return d * d * (3.0f - 2.0f * d);
}
float bellWeight(const Composer& c)
{
    // The limit matters on the ridge after dark, where the sum would otherwise reach 2.
    return minf((c.mode == MUSIC_RIDGE ? 1.0f : 0.0f) + c.weights.evening + c.weights.night, 1.0f);
}

void startTheme(bool full)
{
    Composer& c = gComposer;
    c.motifRows = full ? THEME_ROWS : SHORT_THEME_ROWS;
    c.motifStart = c.lastMotif = c.step;
    static const int32_t kVariantByPart[4] = {0, 1, 0, 2};  // morning, day, evening, night
    c.motifVariant = c.mode == MUSIC_RIDGE ? 0 : kVariantByPart[strongestPart(c.weights)];
    if (full) {
        c.lastBigMotif = c.step;
        float r = draw();
        c.nextBigMotif = c.step + 720 + (int64_t)(432.0f * r);
    }
    c.phraseStart = -1;
    if (c.motifVariant == 2) {
        // Variant 2 plays on bells, so it counts as a bell call: callDistance falls to 0 and the
        // next scheduled call stays at least 288 steps (18 bars) away.
        c.lastCall = c.step;
        if (c.nextCall < c.step + 288) c.nextCall = c.step + 288;
    }
}

// Writes 3 to 6 notes in advance, with offsets from phraseStart, for playPhrase to play. The
// longest case is a first offset of 6, five notes of 6 steps and a last one of 12: 48 steps, or
// three bars.
void startPhrase()
{
    Composer& c = gComposer;
    int32_t n = 3 + drawInt(4);
    int32_t offset = 2 * drawInt(4);
    int32_t degree = 14 + drawInt(4);
    bool falling = draw() < 0.6f;
    for (int32_t i = 0; i < n; ++i) {
        int32_t length = (draw() < 0.5f ? 4 : 6) + (i == n - 1 ? 6 : 0);
        c.phrase[i] = PhraseNote{offset, length, (float)(degreeNote(degree) + 12)};
        offset += length;
        // A falling phrase takes a draw after each note, the last included; an arch takes none. An
        // arch of n = 4 from degree 14 goes 14, 15, 16, 15.
        if (falling) degree -= draw() < 0.5f ? 1 : 2;
        else degree += 2 * i < n ? 1 : -1;  // an arch: up over the first half, then down
    }
    c.phraseCount = n;
    c.phraseStart = c.step;
}

void changeChord()
{
    Composer& c = gComposer;
    const DayWeights& w = c.weights;
    c.palette = strongestPart(w);
    bool nightPalette = c.palette == PALETTE_NIGHT;
    c.chordTimer = nightPalette ? 4 : 2;
    // Wrapping at 2 keeps the night palette off its two empty rows: after chord 3 by day, (3 + 1)
    // % 2 gives 0. The -1 from setupMusic makes the first chord 0.
    c.chordIndex = (c.chordIndex + 1) % (nightPalette ? 2 : 4);
    for (int32_t i = 0; i < 6; ++i) c.chord[i] = kPalettes[c.palette][c.chordIndex][i];

    if (c.chordIndex == 0 && c.mode != MUSIC_DIVE && draw() < 0.5f) noteOn(BOOM, 0.0f, (1.0f - 0.5f * w.night) * 0.55f, 1.0f, 0.0f);

    releaseVoices(PAD, 0.5f);
    gSynth.padBrightness = 0.9f * w.morning + w.day + 0.55f * w.evening + 0.25f * w.night;
    // Allows 3.33 for each bar of the chord plus 2 more: 8.67 for two bars, 15.33 for the night's
    // four.
    float padSeconds = (float)c.chordTimer * 3.3333333f + 2.0f;
    bool economy = gSynth.economy;
    // Economy mode plays chord notes 1 to 3 instead of 1 to 5 and so takes fewer draws: the same
    // seed gives different music in the two modes.
    int32_t pads = economy ? 3 : 5;
    for (int32_t i = 0; i < pads; ++i) {
        float velocity = 0.8f + 0.2f * draw();
        float pan = (float)(i - (economy ? 1 : 2)) * 0.35f;
        playNote(PAD, c.chord[1 + i], velocity, padSeconds, pan);
    }

    // When neither holds, the old drone sounds on under the new chord.
    if (c.chordIndex == 0 || draw() < 0.4f) {
        releaseVoices(DRONE, 1.0f);
        Voice* drone = playNote(DRONE, c.chord[0] - 12.0f, 0.9f, 60.0f, 0.0f);
        drone->p60 = 6.0f * draw();
    }

    if ((c.mode == MUSIC_RIDGE || w.night > 0.5f) && !economy) {
        releaseVoices(SHIMMER, 2.0f);
        float pan = 1.2f * draw() - 0.6f;
        Voice* shimmer = playNote(SHIMMER, c.chord[5] + 24.0f, 0.8f, padSeconds, pan);
        shimmer->p60 = 3.0f * draw();
    }

    for (int32_t i = 0; i < STEPS_PER_BAR; ++i) c.pattern[i] = -1;
    int32_t count = 3 + drawInt(3);
    int32_t base = 10 + drawInt(3);
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 2 * drawInt(8);  // even steps only; a later entry may overwrite an earlier one
        c.pattern[slot] = base + drawInt(5);
    }

    if (c.callStart < 0) {
        float p = callDistance(c) * (0.12f * bellWeight(c) + 0.04f);
        if (draw() < p) {
            float note = c.chord[3 + drawInt(3)] + 12.0f;
            float velocity = 0.6f + 0.3f * draw();
            float pan = draw() - 0.5f;
            playNote(BELL, note, velocity, 1.0f, pan);
        }
    }
}

// The order matters: the requested state and the weights come first because the later choices read
// them, and the theme comes before call and phrase because those two wait while one is running.
void barStart()
{
    Composer& c = gComposer;
    c.modeJustChanged = false;
    if (c.pendingMode >= 0) {
        c.mode = c.pendingMode;
        c.pendingMode = -1;
        c.modeJustChanged = true;
        if (c.mode == MUSIC_RIDGE) noteOn(BOOM, 0.0f, 0.6f, 1.0f, 0.0f);
    }
    c.weights = timeOfDayWeights(c.hour);

    // The old count is kept because changeChord sets the timer anew. A timer of 2 reads 2 at the
    // next bar and 1 at the one after, where the chord changes, so it lasts two bars.
    int32_t before = c.chordTimer;
    c.chordTimer -= 1;
    if (before <= 1) changeChord();

    bool calmMode = c.mode != MUSIC_CLIMB && c.mode != MUSIC_DIVE;
    bool toRidge = c.modeJustChanged && c.mode == MUSIC_RIDGE;
    if (c.motifStart < 0 && calmMode) {
        if (c.step >= c.nextBigMotif || (toRidge && c.step - c.lastBigMotif > 288)) {
            startTheme(true);
        } else {
            // The wait is drawn anew each bar. At 300 steps it has passed for draws below (300 -
            // 216) / 192 = 0.44, so the chance in that bar is about 0.44 * 0.35 = 0.15.
            float wait = 216.0f + 192.0f * draw();
            if ((float)(c.step - c.lastMotif) > wait && draw() < 0.35f) startTheme(false);
        }
    }

    if (c.motifStart < 0 && c.callStart < 0 && bellWeight(c) > 0.4f && calmMode &&
        (c.step >= c.nextCall || (toRidge && c.step - c.lastCall > 216))) {
        c.callStart = c.lastCall = c.step;
        c.nextCall = c.step + 432 + (int64_t)(288.0f * draw());
    }

    // Busy bars run out first, then rest bars, and a new pair is drawn once both are 0. With 2 and
    // 3 drawn, this bar and the next are busy and the following three rest.
    if (c.busyBars > 0) --c.busyBars;
    else if (c.restBars > 0) --c.restBars;
    if (c.busyBars == 0 && c.restBars == 0) {
        c.busyBars = draw() >= 0.6f ? 2 : 1;
        c.restBars = 2 + drawInt(3);
    }

    if (c.motifStart < 0 && c.phraseStart < 0) {
        const DayWeights& w = c.weights;
        float chance = 0.3f * w.morning + (c.mode == MUSIC_RIDGE ? 0.23f : 0.08f) + 0.25f * w.evening - 0.06f * w.night;
        if (draw() < chance) startPhrase();
    }
}

// The melody is a random walk over scale degrees kept in melodyDegree; a step that stays silent
// leaves it where it was.
void playMelody(int32_t a, float d)
{
    Composer& c = gComposer;
    const DayWeights& w = c.weights;
    bool climb = c.mode == MUSIC_CLIMB;
    bool beat = (a & 3) == 0;
    float busy, accent;
    if (climb || c.busyBars > 0) {
        busy = 1.0f;
        accent = climb || beat ? 1.0f : 0.25f;
    } else {
        busy = 0.08f;
        accent = beat ? 1.0f : 0.25f;
    }
    // In Valley at midday with intensity 1, a beat in a busy bar has p = 0.55, an off-beat step
    // 0.14 and a beat in a rest bar 0.044. A running theme quarters these.
    float p = ((w.morning + w.day) * 0.4f + 0.6f) * (climb ? 0.75f : 0.55f) * c.intensity *
              (c.motifStart >= 0 ? 0.25f : 1.0f) * busy * accent;
    if (!(draw() < p)) return;

    float r = draw();
    int32_t& degree = c.melodyDegree;
    if (climb) degree += r < 0.8f ? 1 : -1;
    else if (r < 0.35f) degree -= 1;
    else if (r < 0.7f) degree += 1;
    else if (r < 0.85f) degree += 0;
    else if (r < 0.93f) degree += 2;
    else degree -= 2;
    // Turns the walk back into its range, 6 to 15, or 6 to 17 in a climb. A degree still above 15
    // after a climb goes to 13 or 14.
    if (degree < 6) degree = 6 + drawInt(2);
    if (degree > (climb ? 17 : 15)) degree = 14 + (climb ? 2 : 0) - drawInt(2);

    float velocity = beat ? d * (0.56f + 0.24f * draw()) : d * (0.385f + 0.165f * draw());
    float pan = 1.2f * draw() - 0.6f;
    playNote(MALLET, (float)degreeNote(degree), velocity, 1.0f, pan);
}

void playPercussion(int32_t a, float v)
{
    Composer& c = gComposer;
    bool beat = (a & 3) == 0;
    switch (c.mode) {
    case MUSIC_VALLEY:
    case MUSIC_MID:
        if (a == 0) playHz(KICK, 70.0f, 0.7f * v, -0.15f);
        if (c.mode == MUSIC_MID) break;
        if (a == 6 || a == 10) playHz(KICK, 88.0f, 0.45f * v, -0.15f);
        if ((a & 3) == 2 && draw() < 0.8f) {
            float velocity = v * (0.5f + 0.3f * draw());
            playHz(SHAKER, 0.0f, velocity, 0.35f);
        }
        if (a == 14 && draw() < 0.35f) playHz(TOM, 220.0f, 0.5f * v, 0.2f);
        break;
    case MUSIC_CLIMB: {
        static const float kFill[4] = {146.8f, 174.6f, 196.0f, 220.0f};  // D3 F3 G3 A3
        if (beat) playHz(KICK, 80.0f, 0.55f * v, -0.1f);
        if ((a & 1) == 0) playHz(SHAKER, 0.0f, 0.45f * v, 0.3f);
        if (a >= 12) playHz(TOM, kFill[a - 12], (0.35f + 0.08f * (float)(a - 12)) * v, 0.25f);
    } break;
    case MUSIC_DIVE:
        // Uses its own night factor instead of v: at full night the booms keep 0.4, while v has
        // sunk to 0.1.
        if (a == 0 || a == 10) playHz(BOOM, 0.0f, 0.8f * (1.0f - 0.5f * c.weights.night), 0.0f);
        if (a == 4 || a == 12) playHz(KICK, 65.0f, 0.6f * v, -0.2f);
        if ((a & 1) == 1 && draw() < 0.5f) playHz(SHAKER, 0.0f, 0.35f * v, 0.3f);
        break;
    default: break;  // the ridge has no drums
    }

    // A slow heartbeat at night, in every state.
    if (c.weights.night > 0.5f && (a == 0 || a == 3) && draw() < 0.5f) playHz(KICK, 58.0f, 0.25f, 0.0f);

    // A rising tom announces a coming climb or dive.
    if ((c.pendingMode == MUSIC_CLIMB || c.pendingMode == MUSIC_DIVE) && a >= 8 && (a & 1) == 0) {
        // The offset is -19 / 12, so step 8 gives 146.8 Hz (D3) and each second step adds a
        // quarter octave, up to about 247 Hz at step 14.
        float hz = 440.0f * exp2Approx((float)(a - 8) / 8.0f - 1.5833333f);
        float pan = 0.8f * draw() - 0.4f;
        playHz(TOM, hz, 0.3f + 0.05f * (float)(a - 8), pan);
    }
}

void playTheme(float d)
{
    Composer& c = gComposer;
    int64_t k = c.step - c.motifStart;
    for (int32_t i = 0; i < c.motifRows; ++i) {
        const ThemeRow& row = kTheme[i];
        if (row.start != k) continue;
        float g = (0.75f + 0.1f * draw()) * d;
        if (i == 0 && c.motifRows == THEME_ROWS) playHz(BOOM, 0.0f, 0.6f * d, 0.0f);
        switch (c.motifVariant) {
        case 0:
            playNote(FLUTE, row.note + 12.0f, 0.9f * g, (float)row.length * NOTE_LENGTH_PER_STEP, 0.1f);
            if (c.weights.evening > 0.4f && row.length > 7) playNote(BELL, row.note + 12.0f, 0.35f * g, 1.0f, -0.2f);
            break;
        case 1:
            playNote(KALIMBA, row.note, g, 1.0f, -0.15f);
            playNote(MALLET, row.note + 12.0f, 0.45f * g, 1.0f, 0.25f);
            break;
        default: {
            float pan = 0.6f * draw() - 0.3f;
            playNote(BELL, row.note + 12.0f, 0.6f * g, 1.0f, pan);
        } break;
        }
    }
    const ThemeRow& last = kTheme[c.motifRows - 1];
    // The short theme still counts as running at k = 16 and is cleared at 17, so the bar that
    // begins at 16 cannot start a phrase or another theme.
    if (k > last.start + last.length) c.motifStart = -1;
}

void playBellCall(float d)
{
    Composer& c = gComposer;
    int64_t k = c.step - c.callStart;
    // Drawn on steps without a bell too, so a whole call takes 11 draws.
    float r = draw();
    switch (k) {
    case 0: playHz(BELL, 1174.7f, (0.54f + 0.06f * r) * d, -0.3f); break;  // D6
    case 2: playHz(BELL, 880.0f, (0.45f + 0.05f * r) * d, 0.3f); break;
    case 4: playHz(BELL, 1046.5f, (0.495f + 0.055f * r) * d, -0.15f); break;
    case 6: playHz(BELL, 784.0f, (0.45f + 0.05f * r) * d, 0.2f); break;
    case 10: playHz(BELL, 587.3f, (0.585f + 0.065f * r) * d, 0.0f); break;
    default: break;
    }
    if (k >= 10) c.callStart = -1;
}

void playPhrase(float d)
{
    Composer& c = gComposer;
    int64_t k = c.step - c.phraseStart;
    bool more = false;
    for (int32_t i = 0; i < c.phraseCount; ++i) {
        const PhraseNote& n = c.phrase[i];
        if (n.offset == k) {
            float velocity = (0.55f + 0.2f * draw()) * d;
            playNote(FLUTE, n.pitch, velocity, (float)n.length * NOTE_LENGTH_PER_STEP, 0.15f);
        }
        // If the last note ends at step 22, step 21 still keeps the phrase alive and step 22
        // closes it.
        if (n.offset + n.length > k) more = true;
    }
    if (!more) c.phraseStart = -1;
}

}  // namespace

int32_t degreeNote(int32_t degree)
{
    static const int32_t kScale[5] = {2, 5, 7, 9, 12};  // D F G A C above the C of the octave
    // Rounds down for negative degrees, where plain division would round towards zero: -1 gives
    // octave -1 and scale index 4, note 48, just below degree 0 at 50.
    int32_t octave = degree >= 0 ? degree / 5 : -((4 - degree) / 5);
    return 48 + 12 * octave + kScale[degree - 5 * octave];
}

DayWeights timeOfDayWeights(float x)
{
    DayWeights w;
    w.morning = hourWindow(x, 4.6f, 5.8f, 8.6f, 10.0f);
    w.day = hourWindow(x, 8.6f, 10.0f, 16.0f, 17.5f);
    w.evening = hourWindow(x, 16.0f, 17.5f, 20.0f, 21.2f);
    // Night spans midnight, so it adds an evening rise to a morning fall: 1 + 1 - 1 at 23 h, 0 + 1
    // - 0 at 2 h, 0 + 1 - 1 at noon.
    w.night = smooth01((x - 20.0f) / 1.2f) + 1.0f - smooth01((x - 4.6f) / 1.2f);
    float sum = w.morning + w.day + w.evening + w.night;
    // Turns the weights into shares of 1, which the chances built from them count on; a sum near
    // zero is left undivided.
    if (sum >= 1e-4f) {
        w.morning /= sum;
        w.day /= sum;
        w.evening /= sum;
        w.night /= sum;
    }
    return w;
}

const char* musicStateName(int32_t state)
{
    static const char* const kNames[5] = {"Valley", "Climb", "Ridge", "Dive", "Mid"};
    return state >= 0 && state < 5 ? kNames[state] : "?";
}

void setupMusic(uint32_t seed, int32_t mode)
{
    resetEngine();
    Composer& c = gComposer;
    // The surroundings survive the reset, so the first weights and palette below fit the hour last
    // reported.
    float hour = c.hour, closeness = c.closeness, jungle = c.jungle, height = c.height;
    c = Composer{};
    c.hour = hour;
    c.closeness = closeness;
    c.jungle = jungle;
    c.height = height;

    // Separate streams keep the ambience draws, whose number varies with height and hour, from
    // shifting the composer's notes.
    gSynth.voiceStream = randomStream(voiceStreamSeed(seed));
    c.composerStream = randomStream(composerStreamSeed(seed));
    c.ambienceStream = randomStream(ambienceStreamSeed(seed));

    c.mode = mode >= 0 && mode <= 4 ? mode : MUSIC_VALLEY;
    c.pendingMode = -1;
    c.intensity = 0.5f;
    c.melodyDegree = 10;
    c.chordIndex = -1;
    for (int32_t i = 0; i < STEPS_PER_BAR; ++i) c.pattern[i] = -1;
    // Not 0, because 0 is a valid start step and would count as running; the same holds for
    // callStart and phraseStart.
    c.motifStart = -1;
    c.motifRows = SHORT_THEME_ROWS;
    c.nextBigMotif = 120;
    c.callStart = -1;
    c.nextCall = 240;
    c.phraseStart = -1;
    c.weights = timeOfDayWeights(c.hour);
    c.palette = strongestPart(c.weights);

    RandomStream* a = &c.ambienceStream;
    for (int32_t i = 0; i < 4; ++i) {
        Cricket& k = c.crickets[i];
        k.freq = 4200.0f + 700.0f * nextRandom(a);
        k.period = 0.55f + 0.4f * nextRandom(a);
        k.phase = nextRandom(a);
        k.pan = 1.6f * nextRandom(a) - 0.8f;
    }
    for (int32_t i = 0; i < 2; ++i) c.cicadas[i].timer = 5.0f + 25.0f * nextRandom(a);
}

// Takes effect at the next bar start. A newer request replaces a waiting one, and asking for the
// current state cancels it. Ignoring other numbers keeps mode a valid index into kIntensityTarget.
void requestState(int32_t state)
{
    if (state < 0 || state > 4) return;
    gComposer.pendingMode = state == gComposer.mode ? -1 : state;
}

// Not-a-number counts as the lower end: a broken report must not silence the music for good.
static float clampInput(float x, float lo, float hi) { return !(x >= lo) ? lo : x > hi ? hi : x; }

void setParameters(float hour, float closeness, float jungle, float height)
{
    Composer& c = gComposer;
    c.hour = clampInput(hour, 0.0f, 24.0f);
    c.closeness = clampInput(closeness, 0.0f, 1.0f);
    c.jungle = clampInput(jungle, 0.0f, 1.0f);
    c.height = height == height ? height : 0.0f;
}

void composerStep()
{
    Composer& c = gComposer;
    int32_t a = (int32_t)(c.step & 15);
    if (a == 0) barStart();

    float night = c.weights.night;
    // Closes 15 % of the gap each step: from 0.5 towards 1 it reads 0.575 after one step and about
    // 0.96 after a bar.
    c.intensity += ((1.0f - 0.6f * night) * kIntensityTarget[c.mode] - c.intensity) * 0.15f;
    float d = 1.0f - 0.5f * night;         // note velocities
    float v = (1.0f - 0.8f * night) * d;   // drum velocities

    if (c.mode == MUSIC_CLIMB || (a & 1) == 0) playMelody(a, d);

    if (c.pattern[a] >= 0 && c.motifStart < 0) {
        const DayWeights& w = c.weights;
        // Night has no term here, so the pattern falls silent at full night, as it does on the
        // ridge.
        float p = (0.7f * w.morning + w.day + 0.3f * w.evening) * (c.mode == MUSIC_RIDGE ? 0.0f : 0.9f) * minf(c.intensity, 1.0f);
        if (draw() < p) {
            float velocity = d * (0.6f + 0.3f * draw());
            float pan = 0.4f * draw() - 0.5f;
            playNote(KALIMBA, (float)degreeNote(c.pattern[a]), velocity, 1.0f, pan);
        }
    }

    playPercussion(a, v);

    if ((a & 3) == 0 && c.callStart < 0 && c.motifStart < 0) {
        float p = callDistance(c) * (0.008f * bellWeight(c) + 0.002f);
        if (draw() < p) {
            float note = (float)degreeNote(15 + drawInt(5));
            float velocity = 0.4f + 0.3f * draw();
            float pan = 1.4f * draw() - 0.7f;
            playNote(BELL, note, velocity, 1.0f, pan);
        }
    }

    // These follow barStart within the step, so a theme or call it has just started sounds its
    // first note on the bar line.
    if (c.motifStart >= 0) playTheme(d);
    if (c.callStart >= 0) playBellCall(d);
    if (c.phraseStart >= 0) playPhrase(d);

    // Advanced last, because the start fields and the play functions must see the same step
    // number.
    c.step += 1;
}
