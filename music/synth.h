// The sound engine: a pool of 72 voices of 13 instruments, the nature layers, chorus, echo,
// reverb and master, rendered sample by sample into stereo float blocks. The engine calls the
// composer (composer.h) every 16th note and every 256 samples; what plays when is decided there.
// No allocation, no library transcendental functions, no OS calls: the same seed and inputs give
// the same samples on every machine.
#pragma once
#include <stdint.h>
#include "music/music_random.h"
#include "music/synth_dsp.h"
#include "music/synth_effects.h"

enum InstrumentType : uint32_t {
    VOICE_FREE = 0,
    PAD = 1,
    DRONE = 2,
    SHIMMER = 3,
    MALLET = 4,
    KALIMBA = 5,
    BELL = 6,
    FLUTE = 7,
    KICK = 8,
    SHAKER = 9,
    TOM = 10,
    BOOM = 11,
    BIRD_SONG = 12,
    FROG = 13,
};

enum { VOICE_COUNT = 72, BUS_SAMPLES = 256 };

// One sounding note. All fields are 32 bits wide.
struct Voice {
    uint32_t type;      // InstrumentType; 0 = free
    int32_t age;        // samples since the note started; negative: it starts later
    float duration;     // seconds until release
    float freq;         // Hz
    float velocity;
    float panL, panR;   // equal-power pan gains
    float rnd[4];       // drawn at note-on; the starting (and then running) oscillator phases
    float filt[4];      // two filter states
    float p60, p64, p68, p72, p76;  // instrument parameters set by the composer after note-on
};

// Tone frequency, chirp period (s), running phase within the period (0..1) and pan (-1..1).
struct Cricket {
    float freq, period, phase, pan;
};

// Running state of the four continuous nature layers.
struct NatureLayers {
    SvfCoefs waterCoefs[4];    // fixed filters, worked out at the reset
    SvfCoefs cicadaCoefs[2];
    float waterFilter[4][2];   // left low, left band, right low, right band
    float windFilter[2];
    int32_t windSample;        // position in the 20-s cutoff sweep
    float cicadaFilter[2][2];
    float cicadaPulse[2];      // pulse phases, turns
    float cricketTone[4];      // tone oscillator phases, turns
};

// Levels handed over by the composer's control tick, all 0..1.
struct NatureLevels {
    float water, wind, cicadas, crickets;
    float cicadaBand[2];       // singing envelope of each cicada band
};

struct SynthEngine {
    Voice voices[VOICE_COUNT];
    int64_t sampleCount;       // samples rendered since the reset (up to a stretch ahead of the output)
    int64_t nextStepTime;      // sample of the next 16th-note step
    float lfo;                 // slow LFO, -1..1 over 22.2 s, updated every 256 samples
    float padBrightness;       // 0..1.2, set by the composer at each chord change
    bool economy;              // fewer pad oscillators and crickets, no chorus
    RandomStream voiceStream;  // note-on randoms and every noise source
    float bus[8][BUS_SAMPLES]; // dry, chorus, reverb, echo; left and right of each
    float chunk[2 * BUS_SAMPLES];  // the last stretch rendered, handed out in the caller's blocks
    int32_t chunkRead, chunkFill;  // frames
    NatureLayers nature;
    Chorus chorus;
    Reverb reverb;
    Echo echo;
    Master master;
};

extern SynthEngine gSynth;

// Clears the pool and every effect; the economy flag stays as it was set.
void resetEngine();
void setEconomyMode(bool economy);
// Starts a note (pan -1..1) and returns its voice, stealing one when the pool is full. The caller
// may then set p60..p76 and the age.
Voice* noteOn(uint32_t type, float freq, float velocity, float duration, float pan);
// Every voice of the type still inside its duration releases `seconds` from now.
void releaseVoices(uint32_t type, float seconds);
// Renders `frames` stereo frames (left, right pairs) in [-0.99, 0.99]; runs the composer in step.
void renderBlock(float* out, int32_t frames);

// Pieces of the engine, also used on their own by tests.
// Adds one voice's next `count` samples to the buses; false once the voice has ended (and is
// then marked free).
bool renderVoice(Voice* v, int32_t count);
void resetNatureLayers(NatureLayers* s);
void runNatureLayers(NatureLayers* s, const NatureLevels& levels, Cricket* crickets, int32_t cricketCount,
                     RandomStream* noise, float* outL, float* outR);
// The chorus, or the bus unchanged in economy mode.
void chorusOrBypass(Chorus* c, bool economy, float inL, float inR, float* outL, float* outR);
