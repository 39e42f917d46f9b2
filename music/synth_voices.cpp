// The 13 instruments: how each voice type turns its parameters into samples on the buses, and
// when it ends. The pool, note-on and the block loop are in synth_engine.cpp.
#include "music/synth.h"
#include "music/synth_dsp.h"

namespace {

struct Sends {
    float dry, chorus, reverb, echo;
};

// The buses as pointers into the engine, so that each instrument's loop stays short.
struct BusPtrs {
    float* dryL;
    float* dryR;
    float* chorusL;
    float* chorusR;
    float* reverbL;
    float* reverbR;
    float* echoL;
    float* echoR;
};

BusPtrs busPtrs()
{
    return BusPtrs{gSynth.bus[0], gSynth.bus[1], gSynth.bus[2], gSynth.bus[3],
                   gSynth.bus[4], gSynth.bus[5], gSynth.bus[6], gSynth.bus[7]};
}

inline void mix(const BusPtrs& b, int32_t i, float s, const Sends& send, const Voice* v)
{
    float l = s * v->panL, r = s * v->panR;
    if (send.dry != 0.0f) b.dryL[i] += l * send.dry, b.dryR[i] += r * send.dry;
    if (send.chorus != 0.0f) b.chorusL[i] += l * send.chorus, b.chorusR[i] += r * send.chorus;
    if (send.reverb != 0.0f) b.reverbL[i] += l * send.reverb, b.reverbR[i] += r * send.reverb;
    if (send.echo != 0.0f) b.echoL[i] += l * send.echo, b.echoR[i] += r * send.echo;
}

inline float voiceTime(const Voice* v) { return (float)v->age * SAMPLE_TIME; }

inline float noise() { return 2.0f * nextRandom(&gSynth.voiceStream) - 1.0f; }

// Fast attack over 4 ms, then an exponential decay with time constant `tau` seconds.
inline float strikeEnvelope(float t, float tau) { return t < 0.004f ? 250.0f * t : decayExp(-(t - 0.004f) / tau); }

// Each instrument renders up to `count` samples and returns how many it rendered; fewer means the
// voice ended.

int32_t renderPad(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.0f, 1.0f, 0.6f, 0.0f};
    float cutoff = (1.0f + 0.25f * gSynth.lfo) * (gSynth.padBrightness * 1100.0f + 500.0f) + 0.5f * v->freq;
    SvfCoefs c = svfCoefs(tanCoef(cutoff), 1.2f);
    float inc0 = 1.0035f * v->freq * SAMPLE_TIME;  // about +-6 cents apart
    float inc1 = 0.9965f * v->freq * SAMPLE_TIME;
    float end = v->duration + 14.0f;
    bool economy = gSynth.economy;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > end) return i;
        float e = adsr(t, v->duration, 3.0f, 4.0f, 1.0f, 3.0f);
        float x = economy ? 1.8f * sawBlep(&v->rnd[0], inc0) : sawBlep(&v->rnd[0], inc0) + sawBlep(&v->rnd[1], inc1);
        float y = svfRunFixed(v->filt, x, c).low;
        mix(b, i, 0.09f * e * v->velocity * y, send, v);
    }
    return count;
}

int32_t renderDrone(Voice* v, const BusPtrs& b, int32_t count)
{
    float end = v->duration + 18.0f;
    float f = v->freq;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > end) return i;
        float e = adsr(t, v->duration, 5.0f, 3.0f, 1.0f, 4.0f) * v->velocity;
        float x = sineOsc(&v->rnd[0], f) + 0.35f * sineOsc(&v->rnd[1], 1.5f * f) + 0.15f * sineOsc(&v->rnd[2], 2.0f * f);
        float u = sinTurns(0.07f * t + v->p60);  // a slow 14-s swell
        float dry = (0.06545f + 0.01155f * u) * e * x;
        float wet = (0.04675f + 0.00825f * u) * e * x;
        b.dryL[i] += dry * v->panL;
        b.dryR[i] += dry * v->panR;
        b.reverbL[i] += wet * v->panL;
        b.reverbR[i] += wet * v->panR;
    }
    return count;
}

int32_t renderShimmer(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.25f, 0.0f, 1.0f, 0.3f};
    float end = v->duration + 15.0f;
    float rate = 0.1f * v->p60 + 0.21f;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > end) return i;
        float e = adsr(t, v->duration, 4.0f, 2.0f, 1.0f, 3.0f);
        float h = 0.55f + 0.45f * sinTurns(rate * t + v->p60);
        float x = h * sineOsc(&v->rnd[0], v->freq) + 0.3f * (1.0f - h) * sineOsc(&v->rnd[1], 2.0f * v->freq + 0.7f);
        mix(b, i, 0.035f * e * v->velocity * x, send, v);
    }
    return count;
}

int32_t renderMallet(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.144f, 0.0f, 0.096f, 0.084f};
    float f = v->freq;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 4.5f) return i;
        float m = sineOsc(&v->rnd[1], f);
        float tone = sinTurns(v->rnd[0] + 0.16f * m * decayExp(-25.0f * t));
        float c = v->rnd[0] + f * SAMPLE_TIME;
        v->rnd[0] = c - floorSmall(c);
        float partial = 0.1f * sineOsc(&v->rnd[2], 5.4f * f) * decayExp(-20.0f * t);
        mix(b, i, strikeEnvelope(t, 0.9f) * v->velocity * (tone + partial), send, v);
    }
    return count;
}

int32_t renderKalimba(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.18f, 0.0f, 0.0672f, 0.024f};
    float f = v->freq;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 3.5f) return i;
        float x = decayExp(-1.3333f * t) * sineOsc(&v->rnd[0], f) +
                  0.32f * decayExp(-7.6923f * t) * sineOsc(&v->rnd[1], 4.0f * f) +
                  0.12f * decayExp(-40.0f * t) * sineOsc(&v->rnd[2], 9.9f * f);
        // The sends open over the first 2 ms so that the pluck does not click.
        float ramp = minf((float)v->age * (1.0f / 88.2f), 1.0f);
        mix(b, i, ramp * x * v->velocity, send, v);
    }
    return count;
}

int32_t renderBell(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.0455f, 0.0f, 0.104f, 0.0455f};
    float f = v->freq;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 14.0f) return i;
        float mod = 0.352f * decayExp(-0.625f * t) * sineOsc(&v->rnd[1], 3.5f * f);
        float tone = sinTurns(v->rnd[0] + mod);
        float c = v->rnd[0] + f * SAMPLE_TIME;
        v->rnd[0] = c - floorSmall(c);
        float partial = 0.3f * decayExp(-0.4545f * t) * sineOsc(&v->rnd[2], 2.76f * f);
        mix(b, i, strikeEnvelope(t, 4.0f) * v->velocity * (tone + partial), send, v);
    }
    return count;
}

int32_t renderFlute(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.045f, 0.0f, 0.065f, 0.04f};
    float end = v->duration + 2.5f;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > end) return i;
        float l = clamp01((t - 0.2f) * 2.5f);  // the vibrato grows in from 0.2 s
        float f = v->freq * (1.0f + sinTurns(5.1f * t) * (0.018f - 0.012f * l) * l * l);
        float tone = sineOsc(&v->rnd[0], f) + 0.12f * sineOsc(&v->rnd[1], 2.0f * f);
        float breath = svfBand(v->filt, noise(), tanCoef(2.0f * f), 0.25f) * (0.14f + 0.21f * decayExp(-8.3333f * t));
        float e = adsr(t, v->duration, 0.14f, 0.4f, 0.85f, 0.35f);
        mix(b, i, e * v->velocity * (tone + breath), send, v);
    }
    return count;
}

int32_t renderKick(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.24f, 0.0f, 0.066f, 0.0f};
    SvfCoefs click = svfCoefs(tanCoef(900.0f), 1.2f);
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 1.6f) return i;
        float m = decayExp(-33.333f * t);
        float x = sineOsc(&v->rnd[0], (1.0f + 0.7f * m) * v->freq) * decayExp(-2.6316f * t) +
                  0.6f * decayExp(-55.556f * t) * svfRunFixed(v->filt, noise(), click).band;
        mix(b, i, x * v->velocity, send, v);
    }
    return count;
}

int32_t renderShaker(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.056f, 0.0f, 0.0105f, 0.0f};
    SvfCoefs c = svfCoefs(tanCoef(6500.0f), 1.0f);
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 0.5f) return i;
        float e = t < 0.015f ? 66.667f * t : decayExp(-(t - 0.015f) * 18.182f);
        float x = noise();
        SvfOut o = svfRunFixed(v->filt, x, c);
        float high = x - c.k * o.band - o.low;
        mix(b, i, e * high * v->velocity, send, v);
    }
    return count;
}

int32_t renderTom(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.154f, 0.0f, 0.066f, 0.044f};
    float f = v->freq;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 2.0f) return i;
        float x = decayExp(-3.3333f * t) * sineOsc(&v->rnd[0], f) + 0.3f * decayExp(-20.0f * t) * sineOsc(&v->rnd[1], 2.7f * f) +
                  0.3f * decayExp(-333.33f * t) * noise();
        mix(b, i, x * v->velocity, send, v);
    }
    return count;
}

int32_t renderBoom(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.336f, 0.0f, 0.147f, 0.0f};
    SvfCoefs rumble = svfCoefs(tanCoef(300.0f), 1.0f);
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        float t = voiceTime(v);
        if (t > 3.0f) return i;
        float x = sineOsc(&v->rnd[0], 48.0f + 45.0f * decayExp(-16.667f * t)) * decayExp(-1.1111f * t) +
                  0.5f * decayExp(-20.0f * t) * svfRunFixed(v->filt, noise(), rumble).low;
        mix(b, i, x * v->velocity, send, v);
    }
    return count;
}

// p72 syllable period (s), p68 syllables, p76 syllable length (s), p60 kind, p64 a random 0..1.
int32_t renderBirdSong(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends song = {0.045f, 0.0f, 0.03375f, 0.006f};
    static const Sends hoot = {0.0605f, 0.0f, 0.0605f, 0.0132f};
    int32_t kind = (int32_t)v->p60;
    float period = v->p72, length = v->p76, f = v->freq;
    const Sends& send = kind == 5 ? hoot : song;
    SvfCoefs low = svfCoefs(tanCoef(1500.0f + 300.0f * v->p64), 0.7f);
    SvfCoefs high = svfCoefs(tanCoef(2900.0f), 0.9f);
    if (!(period > 0.0f && length > 0.0f)) return 0;  // never given its shape: nothing to sing
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        if (v->age < 0) continue;  // a second call that starts later
        float t = voiceTime(v);
        float h = floorSmall(t / period);
        if (h >= v->p68) return i;
        float ts = t - h * period;
        if (ts >= length) continue;
        float l = ts / length;
        float o = sinTurns(0.5f * l);
        float level = o * o;
        float x;
        switch (kind) {
        case 0: x = sineOsc(&v->rnd[0], (0.8f + 0.5f * l) * f); break;  // rising chirp
        case 1: x = sineOsc(&v->rnd[0], f * (1.0f + 0.12f * (sinTurns(31.0f * ts) + l))); break;  // trill
        case 2: x = sineOsc(&v->rnd[0], ((int32_t)h & 1) ? 0.84f * f : f); break;  // two-tone call
        case 3:  // falling flutter
            x = sineOsc(&v->rnd[0], (1.0f - 0.15f * l) * f);
            level *= 0.5f + 0.5f * sinTurns(22.0f * ts);
            break;
        case 4: {
            float g = (1.0f - 0.25f * l) * f;
            x = 0.7f * sineOsc(&v->rnd[0], g) + 0.3f * sineOsc(&v->rnd[1], 2.0f * g);
        } break;
        case 5: {  // hoot: a growling saw through two formant bands, pitch rising then falling
            float inc = f * (SAMPLE_TIME + 4.0816326e-6f * sinTurns(0.5f * minf(1.4f * l, 1.0f)) - 6.802721e-6f * l * l);
            float saw = sawBlep(&v->rnd[0], inc) * (0.55f + 0.45f * sinTurns((85.0f + 20.0f * v->p64) * t));
            x = svfRunFixed(&v->filt[0], saw, low).band + 0.7f * svfRunFixed(&v->filt[2], saw, high).band;
            level = (1.0f - l * l) * minf(2.5f * o, 1.0f);
        } break;
        default: x = sineOsc(&v->rnd[0], (1.0f - 0.25f * l) * f); break;
        }
        mix(b, i, x * level * v->velocity, send, v);
    }
    return count;
}

// p72 croak period (s), p68 croaks, p76 croak length (s), p60 pulse rate (Hz), p64 filter centre (Hz).
int32_t renderFrog(Voice* v, const BusPtrs& b, int32_t count)
{
    static const Sends send = {0.108f, 0.0f, 0.072f, 0.0f};
    SvfCoefs c = svfCoefs(tanCoef(v->p64), 0.5f);
    float inc = v->freq * SAMPLE_TIME;
    if (!(v->p72 > 0.0f && v->p76 > 0.0f)) return 0;
    for (int32_t i = 0; i < count; ++i, ++v->age) {
        if (v->age < 0) continue;
        float t = voiceTime(v);
        float h = floorSmall(t / v->p72);
        if (h >= v->p68) return i;
        float ts = t - h * v->p72;
        if (ts >= v->p76) continue;
        float pulsed = sawBlep(&v->rnd[0], inc) * (1.0f + sinTurns(v->p60 * ts)) * 0.5f;
        float x = svfRunFixed(v->filt, pulsed, c).band * sinTurns(0.5f * ts / v->p76);
        mix(b, i, x * v->velocity, send, v);
    }
    return count;
}

}  // namespace

bool renderVoice(Voice* v, int32_t count)
{
    BusPtrs b = busPtrs();
    int32_t done;
    switch (v->type) {
    case PAD: done = renderPad(v, b, count); break;
    case DRONE: done = renderDrone(v, b, count); break;
    case SHIMMER: done = renderShimmer(v, b, count); break;
    case MALLET: done = renderMallet(v, b, count); break;
    case KALIMBA: done = renderKalimba(v, b, count); break;
    case BELL: done = renderBell(v, b, count); break;
    case FLUTE: done = renderFlute(v, b, count); break;
    case KICK: done = renderKick(v, b, count); break;
    case SHAKER: done = renderShaker(v, b, count); break;
    case TOM: done = renderTom(v, b, count); break;
    case BOOM: done = renderBoom(v, b, count); break;
    case BIRD_SONG: done = renderBirdSong(v, b, count); break;
    case FROG: done = renderFrog(v, b, count); break;
    default: done = 0; break;
    }
    if (done < count) {
        v->type = VOICE_FREE;
        return false;
    }
    return true;
}
