// The 13 instruments: how each voice type turns its parameters into samples on the buses, and
// when it ends. The pool, note-on and the block loop are in synth_engine.cpp.
#include "music/synth.h"
#include "music/synth_dsp.h"

namespace {

struct Sends {
    float dry, chorus, reverb, echo;
};

// Send gains per instrument type, applied to the voice's signal and then its pan gains.
const Sends kSends[14] = {
    {0.0f, 0.0f, 0.0f, 0.0f},            // free
    {0.0f, 1.0f, 0.6f, 0.0f},            // pad
    {1.0f, 0.0f, 0.0f, 0.0f},            // drone: dry here, its own reverb signal
    {0.25f, 0.0f, 1.0f, 0.3f},           // shimmer
    {0.144f, 0.0f, 0.096f, 0.084f},      // mallet
    {0.18f, 0.0f, 0.0672f, 0.024f},      // kalimba
    {0.0455f, 0.0f, 0.104f, 0.0455f},    // bell
    {0.045f, 0.0f, 0.065f, 0.04f},       // flute
    {0.24f, 0.0f, 0.066f, 0.0f},         // kick
    {0.056f, 0.0f, 0.0105f, 0.0f},       // shaker
    {0.154f, 0.0f, 0.066f, 0.044f},      // tom
    {0.336f, 0.0f, 0.147f, 0.0f},        // boom
    {0.045f, 0.0f, 0.03375f, 0.006f},    // bird song
    {0.108f, 0.0f, 0.072f, 0.0f},        // frog
};
const Sends kHootSends = {0.0605f, 0.0f, 0.0605f, 0.0132f};

inline float noise() { return 2.0f * nextRandom(&gSynth.voiceStream) - 1.0f; }

// Fast attack over 4 ms, then an exponential decay with time constant `tau` seconds.
inline Decay strikeFrom(float tau, float t0) { return decayFrom(1.0f / tau, t0 - 0.004f); }
inline float nextStrike(Decay* d, float t)
{
    float e = nextDecay(d);
    return t < 0.004f ? 250.0f * t : e;
}

// The instruments write their signal into a local buffer rather than onto the buses: the loops
// then keep phases and states in registers without fearing that a bus write changes them.
struct Signal {
    float s[BUS_SAMPLES];
    float wet[BUS_SAMPLES];  // the drone's separate reverb signal
};

// Each instrument renders up to `count` samples of its signal from a working copy of the voice
// and returns how many it rendered; fewer means the voice has ended.

int32_t renderPad(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float cutoff = (1.0f + 0.25f * gSynth.lfo) * (gSynth.padBrightness * 1100.0f + 500.0f) + 0.5f * v.freq;
    SvfCoefs c = svfCoefs(tanCoef(cutoff), 1.2f);
    float inc0 = 1.0035f * v.freq * SAMPLE_TIME;  // about +-6 cents apart
    float inc1 = 0.9965f * v.freq * SAMPLE_TIME;
    float end = v.duration + 14.0f;
    float gain = 0.09f * v.velocity;
    bool economy = gSynth.economy;
    AdsrRun env = adsrRun(v.duration, 3.0f, 4.0f, 1.0f, 3.0f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > end) break;
        float x = economy ? 1.8f * sawBlep(&v.rnd[0], inc0) : sawBlep(&v.rnd[0], inc0) + sawBlep(&v.rnd[1], inc1);
        out->s[i] = gain * adsrNext(&env, t) * svfRunFixed(v.filt, x, c).low;
    }
    *voice = v;
    return i;
}

int32_t renderDrone(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float end = v.duration + 18.0f;
    float f = v.freq;
    AdsrRun env = adsrRun(v.duration, 5.0f, 3.0f, 1.0f, 4.0f);
    // A slow 14-s swell: over one stretch it is a straight line to within 1e-8.
    float t0 = (float)v.age * SAMPLE_TIME;
    float u0 = sinTurns(0.07f * t0 + v.p60);
    float du = (sinTurns(0.07f * (t0 + (float)count * SAMPLE_TIME) + v.p60) - u0) / (float)count;
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > end) break;
        float e = adsrNext(&env, t) * v.velocity;
        float x = sineOsc(&v.rnd[0], f) + 0.35f * sineOsc(&v.rnd[1], 1.5f * f) + 0.15f * sineOsc(&v.rnd[2], 2.0f * f);
        float u = u0 + du * (float)i;
        out->s[i] = (0.06545f + 0.01155f * u) * e * x;
        out->wet[i] = (0.04675f + 0.00825f * u) * e * x;
    }
    *voice = v;
    return i;
}

int32_t renderShimmer(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float end = v.duration + 15.0f;
    float rate = 0.1f * v.p60 + 0.21f;
    AdsrRun env = adsrRun(v.duration, 4.0f, 2.0f, 1.0f, 3.0f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > end) break;
        float h = 0.55f + 0.45f * sinTurns(rate * t + v.p60);  // the two sines cross-fade
        float x = h * sineOsc(&v.rnd[0], v.freq) + 0.3f * (1.0f - h) * sineOsc(&v.rnd[1], 2.0f * v.freq + 0.7f);
        out->s[i] = 0.035f * adsrNext(&env, t) * v.velocity * x;
    }
    *voice = v;
    return i;
}

int32_t renderMallet(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float f = v.freq;
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay index = decayFrom(25.0f, t0), high = decayFrom(20.0f, t0), strike = strikeFrom(0.9f, t0);
    // After the first half second the strike's modulation and high partial have died away;
    // what remains is a plain sine.
    bool struck = audible(index, 0.16f), ringing = audible(high, 0.1f);
    int32_t i = 0;
    if (!struck && !ringing) {
        for (; i < count; ++i, ++v.age) {
            float t = (float)v.age * SAMPLE_TIME;
            if (t > 4.5f) break;
            out->s[i] = nextStrike(&strike, t) * v.velocity * sinPhase(v.rnd[0]);
            v.rnd[0] = advancePhase(v.rnd[0], f * SAMPLE_TIME);
        }
        *voice = v;
        return i;
    }
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 4.5f) break;
        float fm = struck ? 0.16f * sineOsc(&v.rnd[1], f) * nextDecay(&index) : 0.0f;
        float tone = sinTurns(v.rnd[0] + fm);
        v.rnd[0] = advancePhase(v.rnd[0], f * SAMPLE_TIME);
        float partial = ringing ? 0.1f * sineOsc(&v.rnd[2], 5.4f * f) * nextDecay(&high) : 0.0f;
        out->s[i] = nextStrike(&strike, t) * v.velocity * (tone + partial);
    }
    *voice = v;
    return i;
}

int32_t renderKalimba(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float f = v.freq;
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay d0 = decayFrom(1.3333f, t0), d1 = decayFrom(7.6923f, t0), d2 = decayFrom(40.0f, t0);
    bool second = audible(d1, 0.32f), third = audible(d2, 0.12f);  // the upper partials fade first
    int32_t i = 0;
    if (!second && !third && v.age >= 89) {
        for (; i < count; ++i, ++v.age) {
            if ((float)v.age * SAMPLE_TIME > 3.5f) break;
            out->s[i] = nextDecay(&d0) * sineOsc(&v.rnd[0], f) * v.velocity;
        }
        *voice = v;
        return i;
    }
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 3.5f) break;
        float x = nextDecay(&d0) * sineOsc(&v.rnd[0], f);
        if (second) x += 0.32f * nextDecay(&d1) * sineOsc(&v.rnd[1], 4.0f * f);
        if (third) x += 0.12f * nextDecay(&d2) * sineOsc(&v.rnd[2], 9.9f * f);
        // The sends open over the first 2 ms so that the pluck does not click.
        float ramp = minf((float)v.age * (1.0f / 88.2f), 1.0f);
        out->s[i] = ramp * x * v.velocity;
    }
    *voice = v;
    return i;
}

int32_t renderBell(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float f = v.freq;
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay index = decayFrom(0.625f, t0), partialDecay = decayFrom(0.4545f, t0), strike = strikeFrom(4.0f, t0);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 14.0f) break;
        float mod = 0.352f * nextDecay(&index) * sineOsc(&v.rnd[1], 3.5f * f);
        float tone = sinTurns(v.rnd[0] + mod);
        v.rnd[0] = advancePhase(v.rnd[0], f * SAMPLE_TIME);
        float partial = 0.3f * nextDecay(&partialDecay) * sineOsc(&v.rnd[2], 2.76f * f);
        out->s[i] = nextStrike(&strike, t) * v.velocity * (tone + partial);
    }
    *voice = v;
    return i;
}

int32_t renderFlute(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float end = v.duration + 2.5f;
    AdsrRun env = adsrRun(v.duration, 0.14f, 0.4f, 0.85f, 0.35f);
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay chiff = decayFrom(8.3333f, t0);
    // The breath band follows the pitch as it stood at the start of the stretch: within 6 ms
    // the vibrato moves it by far less than the band is wide.
    float l0 = clampf((t0 - 0.2f) * 2.5f, 0.0f, 1.0f);
    float f0 = v.freq * (1.0f + sinTurns(5.1f * t0) * (0.018f - 0.012f * l0) * l0 * l0);
    SvfCoefs band = svfCoefs(tanCoef(2.0f * f0), 0.25f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > end) break;
        float l = clampf((t - 0.2f) * 2.5f, 0.0f, 1.0f);  // the vibrato grows in from 0.2 s
        float f = v.freq * (1.0f + sinTurns(5.1f * t) * (0.018f - 0.012f * l) * l * l);
        float tone = sineOsc(&v.rnd[0], f) + 0.12f * sineOsc(&v.rnd[1], 2.0f * f);
        float breath = svfRunFixed(v.filt, noise(), band).band * (0.14f + 0.21f * nextDecay(&chiff));
        out->s[i] = adsrNext(&env, t) * v.velocity * (tone + breath);
    }
    *voice = v;
    return i;
}

int32_t renderKick(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    SvfCoefs click = svfCoefs(tanCoef(900.0f), 1.2f);
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay drop = decayFrom(33.333f, t0), body = decayFrom(2.6316f, t0), snap = decayFrom(55.556f, t0);
    bool clicking = audible(snap, 0.6f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 1.6f) break;
        float m = nextDecay(&drop);  // the pitch falls from 1.7 f to f
        float x = sineOsc(&v.rnd[0], (1.0f + 0.7f * m) * v.freq) * nextDecay(&body);
        if (clicking) x += 0.6f * nextDecay(&snap) * svfRunFixed(v.filt, noise(), click).band;
        out->s[i] = x * v.velocity;
    }
    *voice = v;
    return i;
}

int32_t renderShaker(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    SvfCoefs c = svfCoefs(tanCoef(6500.0f), 1.0f);
    Decay fade = decayFrom(18.182f, (float)v.age * SAMPLE_TIME - 0.015f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 0.5f) break;
        float e = nextDecay(&fade);
        if (t < 0.015f) e = 66.667f * t;
        out->s[i] = e * svfHighFixed(v.filt, noise(), c) * v.velocity;
    }
    *voice = v;
    return i;
}

int32_t renderTom(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    float f = v.freq;
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay body = decayFrom(3.3333f, t0), overtone = decayFrom(20.0f, t0), tick = decayFrom(333.33f, t0);
    bool ringing = audible(overtone, 0.3f), ticking = audible(tick, 0.3f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 2.0f) break;
        float x = nextDecay(&body) * sineOsc(&v.rnd[0], f);
        if (ringing) x += 0.3f * nextDecay(&overtone) * sineOsc(&v.rnd[1], 2.7f * f);
        if (ticking) x += 0.3f * nextDecay(&tick) * noise();
        out->s[i] = x * v.velocity;
    }
    *voice = v;
    return i;
}

int32_t renderBoom(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    SvfCoefs rumble = svfCoefs(tanCoef(300.0f), 1.0f);
    float t0 = (float)v.age * SAMPLE_TIME;
    Decay sweep = decayFrom(16.667f, t0), body = decayFrom(1.1111f, t0), tail = decayFrom(20.0f, t0);
    bool rumbling = audible(tail, 0.5f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        float t = (float)v.age * SAMPLE_TIME;
        if (t > 3.0f) break;
        float x = sineOsc(&v.rnd[0], 48.0f + 45.0f * nextDecay(&sweep)) * nextDecay(&body);
        if (rumbling) x += 0.5f * nextDecay(&tail) * svfRunFixed(v.filt, noise(), rumble).low;
        out->s[i] = x * v.velocity;
    }
    *voice = v;
    return i;
}

// p72 syllable period (s), p68 syllables, p76 syllable length (s), p60 kind, p64 a random 0..1.
int32_t renderBirdSong(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    int32_t kind = (int32_t)v.p60;
    float period = v.p72, length = v.p76, f = v.freq;
    if (!(period > 0.0f && length > 0.0f)) return 0;  // never given its shape: nothing to sing
    SvfCoefs low = svfCoefs(tanCoef(1500.0f + 300.0f * v.p64), 0.7f);
    SvfCoefs high = svfCoefs(tanCoef(2900.0f), 0.9f);
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        out->s[i] = 0.0f;
        if (v.age < 0) continue;  // a second call that starts later
        float t = (float)v.age * SAMPLE_TIME;
        float h = floorSmall(t / period);
        if (h >= v.p68) break;
        float ts = t - h * period;
        if (ts >= length) continue;
        float l = ts / length;
        float o = sinTurns(0.5f * l);
        float level = o * o;
        float x;
        switch (kind) {
        case 0: x = sineOsc(&v.rnd[0], (0.8f + 0.5f * l) * f); break;  // rising chirp
        case 1: x = sineOsc(&v.rnd[0], f * (1.0f + 0.12f * (sinTurns(31.0f * ts) + l))); break;  // trill
        case 2: x = sineOsc(&v.rnd[0], ((int32_t)h & 1) ? 0.84f * f : f); break;  // two-tone call
        case 3:  // falling flutter
            x = sineOsc(&v.rnd[0], (1.0f - 0.15f * l) * f);
            level *= 0.5f + 0.5f * sinTurns(22.0f * ts);
            break;
        case 4: {
            float g = (1.0f - 0.25f * l) * f;
            x = 0.7f * sineOsc(&v.rnd[0], g) + 0.3f * sineOsc(&v.rnd[1], 2.0f * g);
        } break;
        case 5: {  // hoot: a growling saw through two formant bands, pitch rising then falling
            float inc = f * (SAMPLE_TIME + 4.0816326e-6f * sinTurns(0.5f * minf(1.4f * l, 1.0f)) - 6.802721e-6f * l * l);
            float saw = sawBlep(&v.rnd[0], inc) * (0.55f + 0.45f * sinTurns((85.0f + 20.0f * v.p64) * t));
            x = svfRunFixed(&v.filt[0], saw, low).band + 0.7f * svfRunFixed(&v.filt[2], saw, high).band;
            level = (1.0f - l * l) * minf(2.5f * o, 1.0f);
        } break;
        default: x = sineOsc(&v.rnd[0], (1.0f - 0.25f * l) * f); break;
        }
        out->s[i] = x * level * v.velocity;
    }
    *voice = v;
    return i;
}

// p72 croak period (s), p68 croaks, p76 croak length (s), p60 pulse rate (Hz), p64 filter centre (Hz).
int32_t renderFrog(Voice* voice, Signal* out, int32_t count)
{
    Voice v = *voice;
    if (!(v.p72 > 0.0f && v.p76 > 0.0f)) return 0;
    SvfCoefs c = svfCoefs(tanCoef(v.p64), 0.5f);
    float inc = v.freq * SAMPLE_TIME;
    int32_t i = 0;
    for (; i < count; ++i, ++v.age) {
        out->s[i] = 0.0f;
        if (v.age < 0) continue;
        float t = (float)v.age * SAMPLE_TIME;
        float h = floorSmall(t / v.p72);
        if (h >= v.p68) break;
        float ts = t - h * v.p72;
        if (ts >= v.p76) continue;
        float pulsed = sawBlep(&v.rnd[0], inc) * (1.0f + sinTurns(v.p60 * ts)) * 0.5f;
        out->s[i] = svfRunFixed(v.filt, pulsed, c).band * sinTurns(0.5f * ts / v.p76) * v.velocity;
    }
    *voice = v;
    return i;
}

// Adds a signal to up to three bus pairs in one pass.
void addToBuses(const float* __restrict s, int32_t count, int32_t pairs, const int32_t* bus, const float* left, const float* right)
{
    float* __restrict l0 = gSynth.bus[bus[0]];
    float* __restrict r0 = gSynth.bus[bus[0] + 1];
    if (pairs == 1) {
        for (int32_t i = 0; i < count; ++i) l0[i] += s[i] * left[0], r0[i] += s[i] * right[0];
        return;
    }
    float* __restrict l1 = gSynth.bus[bus[1]];
    float* __restrict r1 = gSynth.bus[bus[1] + 1];
    if (pairs == 2) {
        for (int32_t i = 0; i < count; ++i) {
            float x = s[i];
            l0[i] += x * left[0], r0[i] += x * right[0];
            l1[i] += x * left[1], r1[i] += x * right[1];
        }
        return;
    }
    float* __restrict l2 = gSynth.bus[bus[2]];
    float* __restrict r2 = gSynth.bus[bus[2] + 1];
    for (int32_t i = 0; i < count; ++i) {
        float x = s[i];
        l0[i] += x * left[0], r0[i] += x * right[0];
        l1[i] += x * left[1], r1[i] += x * right[1];
        l2[i] += x * left[2], r2[i] += x * right[2];
    }
}

}  // namespace

bool renderVoice(Voice* v, int32_t count)
{
    static Signal signal;  // the audio thread's (or the offline renderer's) scratch
    int32_t done;
    switch (v->type) {
    case PAD: done = renderPad(v, &signal, count); break;
    case DRONE: done = renderDrone(v, &signal, count); break;
    case SHIMMER: done = renderShimmer(v, &signal, count); break;
    case MALLET: done = renderMallet(v, &signal, count); break;
    case KALIMBA: done = renderKalimba(v, &signal, count); break;
    case BELL: done = renderBell(v, &signal, count); break;
    case FLUTE: done = renderFlute(v, &signal, count); break;
    case KICK: done = renderKick(v, &signal, count); break;
    case SHAKER: done = renderShaker(v, &signal, count); break;
    case TOM: done = renderTom(v, &signal, count); break;
    case BOOM: done = renderBoom(v, &signal, count); break;
    case BIRD_SONG: done = renderBirdSong(v, &signal, count); break;
    case FROG: done = renderFrog(v, &signal, count); break;
    default: done = 0; break;
    }

    const Sends& send = v->type == BIRD_SONG && v->p60 == 5.0f ? kHootSends : kSends[v->type < 14 ? v->type : 0];
    const float sends[4] = {send.dry, send.chorus, send.reverb, send.echo};
    int32_t bus[3], pairs = 0;
    float left[3], right[3];
    for (int32_t k = 0; k < 4; ++k) {
        if (sends[k] == 0.0f) continue;
        bus[pairs] = 2 * k;
        left[pairs] = sends[k] * v->panL;
        right[pairs] = sends[k] * v->panR;
        ++pairs;
    }
    if (done > 0 && pairs > 0) addToBuses(signal.s, done, pairs, bus, left, right);
    if (v->type == DRONE && done > 0) {
        const int32_t reverb = 4;
        addToBuses(signal.wet, done, 1, &reverb, &v->panL, &v->panR);
    }

    if (done < count) {
        v->type = VOICE_FREE;
        return false;
    }
    return true;
}
