// Small signal-processing pieces the synthesiser is built from: oscillators, the state-variable
// filter, envelopes and the fast polynomial sine (the exponential is base's exp2Nearest). Everything is inline and
// allocation-free; nothing here keeps state of its own.
// No library transcendental functions: the same bits on every machine and in both builds.
#pragma once
#include <stdint.h>
#include "base/math_approx.h"
#include "base/small_math.h"

enum { SAMPLE_RATE = 44100 };
constexpr float SAMPLE_TIME = 2.2675737e-5f;  // seconds per sample, 1/44100

// sin(z) for z in [0, pi/2]: a near-minimax odd polynomial of degree 9 (error below 1e-8 before
// float rounding).
inline float sinQuarter(float z)
{
    float s = z * z;
    return z * (0.99999998f + s * (-0.16666648f + s * (0.0083328998f + s * (-0.00019800899f + s * 2.5904910e-6f))));
}

// sin(2 pi x) for x in turns, folded onto a quarter turn (error below 1e-7); cheaper than the
// world's radian sine because the argument needs no division by 2 pi.
inline float sinTurns(float x)
{
    float y = x - floorSmall(x) - 0.5f;  // [-0.5, 0.5); sin(2 pi x) = -sin(2 pi y)
    float a = absf(y);
    float q = sinQuarter(minf(a, 0.5f - a) * 6.2831855f);  // same magnitude within [0, 0.25]
    return y < 0.0f ? q : -q;
}

// e^x for the decays of envelopes. Below e^-60 the result is exactly 0, so that a faded voice
// never feeds denormal numbers into the mix.
inline float decayExp(float x) { return x < -60.0f ? 0.0f : exp2Nearest(x * 1.442695f); }

// e^(-rate t) sample by sample from t0 on: exact at the start of a stretch, then one
// multiplication per sample. Over a stretch of at most 256 samples the product drifts by less
// than 2e-5 of its value, and it starts no lower than e^-60, so it never turns denormal.
struct Decay {
    float value, step;
};
inline Decay decayFrom(float rate, float t0) { return Decay{decayExp(-rate * t0), decayExp(-rate * SAMPLE_TIME)}; }
// A decaying term whose anchor has fallen below this (-120 dB) is left out for the stretch.
inline bool audible(const Decay& d, float weight) { return d.value * weight >= 1e-6f; }
inline float nextDecay(Decay* d)
{
    float v = d->value;
    d->value = v * d->step;
    return v;
}

inline float noteToHz(float note) { return 440.0f * exp2Nearest((note - 69.0f) * (1.0f / 12.0f)); }

// sin(2 pi p) for a phase already in [0, 1): the same without the floor.
inline float sinPhase(float p)
{
    float y = p - 0.5f;
    float a = absf(y);
    float q = sinQuarter(minf(a, 0.5f - a) * 6.2831855f);
    return y < 0.0f ? q : -q;
}

// Moves a phase in [0, 1) on by less than one turn and wraps it back into [0, 1).
inline float advancePhase(float p, float inc)
{
    p += inc;
    return p >= 1.0f ? p - 1.0f : p;
}

// Sine oscillator: returns sin(2 pi phase), then advances the phase by f / 44100 within [0, 1).
// Frequencies stay below 44.1 kHz, so one wrap is all it ever needs.
inline float sineOsc(float* phase, float f)
{
    float s = sinPhase(*phase);
    *phase = advancePhase(*phase, f * SAMPLE_TIME);
    return s;
}

// Sawtooth with a polynomial band-limited step; inc is the phase increment per sample.
inline float sawBlep(float* phase, float inc)
{
    float p = *phase;
    float v = 2.0f * p - 1.0f;
    if (p < inc) {
        float x = p / inc;
        v -= 2.0f * x - x * x - 1.0f;
    } else if (p > 1.0f - inc) {
        float x = (p - 1.0f) / inc;
        v -= x * x + 2.0f * x + 1.0f;
    }
    *phase = advancePhase(p, inc);
    return v;
}

// Filter coefficient tan(pi fc / 44100) by a rational approximation; fc limited to 20..18000 Hz.
inline float tanCoef(float fc)
{
    fc = clampf(fc, 20.0f, 18000.0f);
    float x = 3.1415927f * fc * SAMPLE_TIME;
    float x2 = x * x;
    return x * (15.0f - x2) / (15.0f - 6.0f * x2);
}

// Trapezoidal state-variable filter over two states s[0], s[1], coefficient g and damping k.
struct SvfOut {
    float band, low;
};
inline SvfOut svfRun(float* s, float x, float g, float k)
{
    float a1 = 1.0f / (1.0f + g * (g + k));
    float a2 = g * a1;
    float a3 = g * a2;
    float u = x - s[1];
    float band = a1 * s[0] + a2 * u;
    float low = s[1] + a2 * s[0] + a3 * u;
    s[0] = 2.0f * band - s[0];
    s[1] = 2.0f * low - s[1];
    return SvfOut{band, low};
}
inline float svfBand(float* s, float x, float g, float k) { return svfRun(s, x, g, k).band; }
inline float svfLow(float* s, float x, float g, float k) { return svfRun(s, x, g, k).low; }

// The same filter with its coefficients worked out once, for filters whose cutoff never moves.
struct SvfCoefs {
    float a1, a2, a3, k;
};
inline SvfCoefs svfCoefs(float g, float k)
{
    SvfCoefs c;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.k = k;
    return c;
}
inline SvfOut svfRunFixed(float* s, float x, const SvfCoefs& c)
{
    float u = x - s[1];
    float band = c.a1 * s[0] + c.a2 * u;
    float low = s[1] + c.a2 * s[0] + c.a3 * u;
    s[0] = 2.0f * band - s[0];
    s[1] = 2.0f * low - s[1];
    return SvfOut{band, low};
}
inline float svfHighFixed(float* s, float x, const SvfCoefs& c)
{
    SvfOut o = svfRunFixed(s, x, c);
    return x - c.k * o.band - o.low;
}

// Attack, decay, sustain, release over seconds; the release starts from wherever the envelope
// stood at the end of the duration.
inline float adsrHeld(float t, float a, float d, float s)
{
    if (t < a) return t / a;
    if (s >= 1.0f) return 1.0f;  // full sustain: the decay term is 0 anyway
    return s + (1.0f - s) * decayExp(-(t - a) / d);
}
// The envelope over a stretch of samples, its decay and its release each run as a Decay from
// the first sample of the stretch that reaches them. After the duration the release starts from
// wherever the envelope stood: adsrHeld(dur) e^(-(t - dur) / r).
struct AdsrRun {
    float dur, a, d, s, r;
    float held;
    Decay fall, release;
    bool falling, releasing;
};
inline AdsrRun adsrRun(float dur, float a, float d, float s, float r)
{
    return AdsrRun{dur, a, d, s, r, 0.0f, Decay{}, Decay{}, false, false};
}
inline float adsrNext(AdsrRun* e, float t)
{
    if (t < e->dur) {
        if (t < e->a) return t / e->a;
        if (e->s >= 1.0f) return 1.0f;
        if (!e->falling) {
            e->falling = true;
            e->fall = decayFrom(1.0f / e->d, t - e->a);
        }
        return e->s + (1.0f - e->s) * nextDecay(&e->fall);
    }
    if (!e->releasing) {
        e->releasing = true;
        e->held = adsrHeld(e->dur, e->a, e->d, e->s);
        e->release = decayFrom(1.0f / e->r, t - e->dur);
    }
    return e->held * nextDecay(&e->release);
}

// Values this small are inaudible; adding and removing a small constant rounds them to exactly 0,
// which keeps decaying feedback paths out of the slow denormal range. (Without fast-math the
// compiler may not fold the two operations away.)
inline float flushTiny(float x) { return (x + 1e-18f) - 1e-18f; }
