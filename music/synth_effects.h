// The effect chain behind the voices: chorus, stereo feedback-delay-network reverb, ping-pong
// echo, and the master (soft clip, DC removal, look-ahead limiter). Each effect is a plain
// record processed one stereo sample at a time; all buffers live inside the records.
// The voices and the nature layers are elsewhere (synth_voices.cpp, nature_layers.cpp).
#pragma once
#include <stdint.h>

struct Chorus {
    float line[2][4096];
    int32_t write;
    float phase;  // LFO, turns
};

struct Reverb {
    float pre[2][4096];
    float allpass[6][1024];   // three Schroeder allpasses per channel
    float lines[8][16384];
    int32_t preWrite, allpassWrite, lineWrite;
    int32_t length[8];        // samples
    float gain[8];            // feedback gain of each line: -60 dB after the decay time
    float damping;            // one-pole coefficient of the line read-outs
    float lowpass[8];
    float lfo1, lfo2;         // radians
};

struct Echo {
    float line[2][65536];
    int32_t write;
    int32_t delay;            // samples per side
    float lowCut;             // slow one-pole of the send
    float tone[2];            // one-poles of the line outputs
};

struct Master {
    float dc[2];
    float line[2][128];       // the limiter's look-ahead
    float peak[128];          // sliding-window maximum: a monotonic queue of peaks ...
    int64_t peakTime[128];    // ... with the sample time each entered
    int32_t queueHead, queueCount;
    float gain;
    int64_t time;
};

void resetChorus(Chorus* c);
// Writes the chorus bus and returns 0.7 (delayed + direct) per channel.
void runChorus(Chorus* c, float inL, float inR, float* outL, float* outR);

// Size 2.6, decay 7 s, damping 4200 Hz, pre-delay 0.04 s.
void resetReverb(Reverb* r);
void runReverb(Reverb* r, float inL, float inR, float* outL, float* outR);

void resetEcho(Echo* e);
// Returns the raw outputs of the two lines.
void runEcho(Echo* e, float inL, float inR, float* outL, float* outR);

void resetMaster(Master* m);
// Soft clip, DC removal and limiter of the summed mix (0.85 reverb + 0.45 echo + main, formed
// by the engine); the result is 64 samples late and never leaves [-0.99, 0.99].
void runMaster(Master* m, float inL, float inR, float* outL, float* outR);
