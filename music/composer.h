// Layer music/: the composer, the synthesiser and the audio output thread. Uses platform/ (the
// audio device, threads) and base/; it hears the flight only through the calls made to it.
//
// The composer: calm modal music in D minor pentatonic at 72 beats per minute, composed while it
// plays from the seed, the hour, and the flight's state and surroundings. It decides notes and
// nature events and calls the engine (synth.h) to play them; the engine calls it once per 16th
// note (composerStep) and once per 256 samples (controlTick).
// Touched only under the audio lock while music plays live (audio_output.h).
#pragma once
#include <stdint.h>
#include "music/music_random.h"
#include "music/synth.h"

// Flight states as the flight reports them.
enum MusicState : int32_t { MUSIC_VALLEY = 0, MUSIC_CLIMB = 1, MUSIC_RIDGE = 2, MUSIC_DIVE = 3, MUSIC_MID = 4 };

enum { PHRASE_MAX = 6, THEME_ROWS = 18, SHORT_THEME_ROWS = 5, STEPS_PER_BAR = 16 };

constexpr double SAMPLES_PER_STEP = 9187.5;   // a 16th note at 72 beats per minute
constexpr float NOTE_LENGTH_PER_STEP = 0.19791666f;  // seconds a held note sounds per step
constexpr float CONTROL_TICK_SECONDS = 256.0f / 44100.0f;

struct PhraseNote {
    int32_t offset;  // steps after the phrase start
    int32_t length;  // steps
    float pitch;     // MIDI note
};

struct CicadaEnvelope {
    float timer;     // seconds until the next decision
    float target;    // singing level, 0 = silent
    float level;
};

// Hour and weights of the time of day.
struct DayWeights {
    float morning, day, evening, night;  // sum 1
};

struct Composer {
    int64_t step;          // 16th-note counter
    int32_t mode;          // current MusicState
    int32_t pendingMode;   // applied at the next bar; -1 none
    bool modeJustChanged;  // set at a bar start that applied a request
    float intensity;
    int32_t melodyDegree;
    int32_t busyBars, restBars;
    int32_t chordTimer;    // bars left on the chord
    int32_t chordIndex;
    int32_t palette;       // 0 morning, 1 day, 2 evening, 3 night
    float chord[6];        // MIDI notes: root, five pad notes
    int32_t pattern[STEPS_PER_BAR];  // kalimba degree per step, -1 none
    int64_t motifStart;    // -1: no theme running
    int32_t motifRows;     // 5 short, 18 full
    int32_t motifVariant;  // 0 flute, 1 kalimba and mallet, 2 bells
    int64_t lastMotif, lastBigMotif, nextBigMotif;
    int64_t callStart, lastCall, nextCall;  // bell calls
    int64_t phraseStart;   // -1: no flute phrase
    int32_t phraseCount;
    PhraseNote phrase[PHRASE_MAX];
    float hour, closeness, jungle, height;  // inputs from the flight
    DayWeights weights;
    Cricket crickets[4];
    CicadaEnvelope cicadas[2];
    NatureLevels nature;
    RandomStream composerStream;  // notes and structure
    RandomStream ambienceStream;  // nature events and set-up values
};

extern Composer gComposer;

// Resets the engine, seeds the streams and starts the composer in `mode`. The flight's inputs
// (setParameters) are kept: whatever the flight reported before the start is what the first bar
// composes from.
void setupMusic(uint32_t seed, int32_t mode);
// A state 0..4 for the next bar; the current state cancels a pending request, others are ignored.
void requestState(int32_t state);
// Hour 0..24, closeness to river or ruin and jungle weight (clamped to 0..1), height above ground (m).
void setParameters(float hour, float closeness, float jungle, float height);
void composerStep();
void controlTick(float dt);

// MIDI note of a scale degree: degree 0 is D3 (50), the scale D F G A C.
int32_t degreeNote(int32_t degree);
DayWeights timeOfDayWeights(float hour);
// Rises between hours a and b, holds, falls between c and d: the weights of the times of day.
inline float hourWindow(float x, float a, float b, float c, float d)
{
    return smooth01((x - a) / (b - a)) * (1.0f - smooth01((x - c) / (d - c)));
}
// "Valley", "Climb", "Ridge", "Dive", "Mid"; "?" outside 0..4.
const char* musicStateName(int32_t state);
