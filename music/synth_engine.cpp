// The engine's pool and block loop: note-on with voice stealing, release, reset, and renderBlock,
// which keeps the composer in step and runs voices, nature layers and effects per sample.
// The instruments are in synth_voices.cpp, the effects in synth_effects.cpp.
#include "music/composer.h"
#include "music/synth.h"
#include "music/synth_dsp.h"

SynthEngine gSynth;

void resetEngine()
{
    bool economy = gSynth.economy;
    RandomStream voices = gSynth.voiceStream;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) gSynth.voices[i] = Voice{};
    gSynth.sampleCount = 0;
    gSynth.nextStepTime = 0;
    gSynth.chunkRead = gSynth.chunkFill = 0;
    gSynth.lfo = 0.0f;
    gSynth.padBrightness = 0.0f;
    gSynth.economy = economy;
    gSynth.voiceStream = voices;  // reseeded by the music set-up
    resetNatureLayers(&gSynth.nature);
    resetChorus(&gSynth.chorus);
    resetReverb(&gSynth.reverb);
    resetEcho(&gSynth.echo);
    resetMaster(&gSynth.master);
}

void setEconomyMode(bool economy) { gSynth.economy = economy; }

// Which voice gives way when the pool is full: the oldest, and first of all those already past
// their duration; pads and drone count ten times younger because their loss is heard most.
static double stealScore(const Voice& v)
{
    double score = (double)v.age;
    if ((double)v.age * (1.0 / 44100.0) > (double)v.duration) score += 1e8;
    if (v.type == PAD || v.type == DRONE) score *= 0.1;
    return score;
}

Voice* noteOn(uint32_t type, float freq, float velocity, float duration, float pan)
{
    int32_t slot = -1;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        if (gSynth.voices[i].type == VOICE_FREE) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        slot = 0;
        double best = stealScore(gSynth.voices[0]);
        for (int32_t i = 1; i < VOICE_COUNT; ++i) {
            double s = stealScore(gSynth.voices[i]);
            if (s > best) best = s, slot = i;
        }
    }
    Voice* v = &gSynth.voices[slot];
    *v = Voice{};
    v->type = type;
    v->duration = duration;
    v->freq = freq;
    v->velocity = velocity;
    float p = clampf(pan, -1.0f, 1.0f);
    float angle = (p + 1.0f) * 0.78539819f;  // equal-power pan over a quarter turn
    v->panL = cosApprox(angle);
    v->panR = sinApprox(angle);
    for (int32_t i = 0; i < 4; ++i) v->rnd[i] = nextRandom(&gSynth.voiceStream);
    return v;
}

void releaseVoices(uint32_t type, float seconds)
{
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        Voice& v = gSynth.voices[i];
        if (v.type != type) continue;
        float age = (float)v.age * SAMPLE_TIME;
        if (age < v.duration) v.duration = age + seconds;
    }
}

void chorusOrBypass(Chorus* c, bool economy, float inL, float inR, float* outL, float* outR)
{
    if (economy) {
        *outL = inL;
        *outR = inR;
        return;
    }
    runChorus(c, inL, inR, outL, outR);
}

static int64_t stepTime(int64_t step) { return (int64_t)((double)step * SAMPLES_PER_STEP + 0.5); }

// Renders the next stretch into the engine's chunk: from the current sample up to the next step
// or the next 256-sample tick, whichever comes first. Stretches depend only on the sample count,
// never on the caller's block size, so any block size gives the same samples.
static void renderStretch()
{
    SynthEngine& s = gSynth;
    int64_t n = s.sampleCount;
    while (n >= s.nextStepTime) {
        composerStep();
        s.nextStepTime = stepTime(gComposer.step);
    }
    if ((n & 255) == 0) {
        s.lfo = sinTurns((float)(n % 980000) * (1.0f / 980000.0f));  // 22.2-s period
        controlTick(CONTROL_TICK_SECONDS);
    }
    int64_t end = (n | 255) + 1;
    if (s.nextStepTime < end) end = s.nextStepTime;
    int32_t count = (int32_t)(end - n);

    // Each voice renders the whole stretch at once and sees every note-on and parameter change
    // at its exact sample.
    for (int32_t b = 0; b < 8; ++b) {
        for (int32_t i = 0; i < count; ++i) s.bus[b][i] = 0.0f;
    }
    for (int32_t v = 0; v < VOICE_COUNT; ++v) {
        if (s.voices[v].type != VOICE_FREE) renderVoice(&s.voices[v], count);
    }

    const NatureLevels& levels = gComposer.nature;
    int32_t crickets = s.economy ? 2 : 4;
    for (int32_t i = 0; i < count; ++i) {
        float mainL, mainR;
        chorusOrBypass(&s.chorus, s.economy, s.bus[2][i], s.bus[3][i], &mainL, &mainR);
        mainL += s.bus[0][i];
        mainR += s.bus[1][i];
        float natureL, natureR;
        runNatureLayers(&s.nature, levels, gComposer.crickets, crickets, &s.voiceStream, &natureL, &natureR);
        mainL += natureL;
        mainR += natureR;
        float reverbL, reverbR, echoL, echoR;
        runReverb(&s.reverb, s.bus[4][i], s.bus[5][i], &reverbL, &reverbR);
        runEcho(&s.echo, s.bus[6][i], s.bus[7][i], &echoL, &echoR);
        runMaster(&s.master, 0.85f * reverbL + 0.45f * echoL + mainL, 0.85f * reverbR + 0.45f * echoR + mainR,
                  &s.chunk[2 * i], &s.chunk[2 * i + 1]);
    }
    s.sampleCount = end;
    s.chunkRead = 0;
    s.chunkFill = count;
}

void renderBlock(float* out, int32_t frames)
{
    SynthEngine& s = gSynth;
    while (frames > 0) {
        if (s.chunkRead == s.chunkFill) renderStretch();
        int32_t n = s.chunkFill - s.chunkRead;
        if (n > frames) n = frames;
        const float* from = &s.chunk[2 * s.chunkRead];
        for (int32_t i = 0; i < 2 * n; ++i) out[i] = from[i];
        out += 2 * n;
        frames -= n;
        s.chunkRead += n;
    }
}
