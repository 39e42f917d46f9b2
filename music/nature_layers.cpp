// The four continuous nature layers under the music: river water, wind, cicadas and crickets.
// Their levels come from the composer's control tick; the single events of the soundscape
// (bird songs, hooting calls, frogs) are ordinary voices instead.
#include "music/synth.h"
#include "music/synth_dsp.h"

void resetNatureLayers(NatureLayers* s)
{
    *s = NatureLayers{};
    s->waterCoefs[0] = svfCoefs(tanCoef(700.0f), 0.9f);   // left: low rush ...
    s->waterCoefs[1] = svfCoefs(tanCoef(2400.0f), 1.2f);  // ... and splash
    s->waterCoefs[2] = svfCoefs(tanCoef(760.0f), 0.9f);   // right, slightly detuned
    s->waterCoefs[3] = svfCoefs(tanCoef(2200.0f), 1.2f);
    s->cicadaCoefs[0] = svfCoefs(tanCoef(5200.0f), 0.22f);
    s->cicadaCoefs[1] = svfCoefs(tanCoef(5700.0f), 0.22f);
}

static inline float noiseFrom(RandomStream* r) { return 2.0f * nextRandom(r) - 1.0f; }

void runNatureLayers(NatureLayers* s, const NatureLevels& levels, Cricket* crickets, int32_t cricketCount,
                     RandomStream* noise, float* outL, float* outR)
{
    float left = 0.0f, right = 0.0f;

    if (levels.water > 0.01f) {
        // Every filter hears its own noise: one shared source would cancel itself where the two
        // bands overlap and cut a notch into the rush.
        float wl = svfRunFixed(s->waterFilter[0], noiseFrom(noise), s->waterCoefs[0]).low +
                   0.25f * svfRunFixed(s->waterFilter[1], noiseFrom(noise), s->waterCoefs[1]).band;
        float wr = svfRunFixed(s->waterFilter[2], noiseFrom(noise), s->waterCoefs[2]).low +
                   0.25f * svfRunFixed(s->waterFilter[3], noiseFrom(noise), s->waterCoefs[3]).band;
        left += 0.22f * levels.water * wl;
        right += 0.22f * levels.water * wr;
    }

    // Wind is always there; its cutoff sweeps 140..380 Hz every 20 s.
    float sweep = (float)s->windSample * (1.0f / 882000.0f);
    if (++s->windSample >= 882000) s->windSample = 0;
    float cutoff = 260.0f + 120.0f * sinTurns(sweep);
    float wind = svfLow(s->windFilter, noiseFrom(noise), tanCoef(cutoff), 0.8f) * 0.12f * levels.wind;
    left += wind;
    right += wind;

    if (levels.cicadas > 0.01f) {
        float band[2];
        for (int32_t i = 0; i < 2; ++i) {
            float carrier = svfRunFixed(s->cicadaFilter[i], noiseFrom(noise), s->cicadaCoefs[i]).band;
            float p = s->cicadaPulse[i] + (43.0f + 6.0f * (float)i) * SAMPLE_TIME;
            s->cicadaPulse[i] = p >= 1.0f ? p - 1.0f : p;
            // A narrow, smooth pulse: the 16th power of a half sine.
            float h = sinTurns(0.5f * s->cicadaPulse[i]);
            float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4;
            band[i] = carrier * h8 * h8 * levels.cicadaBand[i];
        }
        left += 0.2f * levels.cicadas * (0.7f * band[0] + 0.3f * band[1]);
        right += 0.2f * levels.cicadas * (0.3f * band[0] + 0.7f * band[1]);
    }

    if (levels.crickets > 0.01f) {
        for (int32_t i = 0; i < cricketCount; ++i) {
            Cricket* c = &crickets[i];
            float p = c->phase + SAMPLE_TIME / c->period;
            c->phase = p >= 1.0f ? p - 1.0f : p;
            float tp = s->cricketTone[i] + c->freq * SAMPLE_TIME;
            s->cricketTone[i] = tp >= 1.0f ? tp - 1.0f : tp;
            // Each chirp fills the first 0.1 s of the period: three pulses, 30 per second.
            float into = c->phase * c->period;
            if (into >= 0.1f) continue;
            float slots = into * 30.0f;
            float x = slots - floorSmall(slots);
            if (x >= 0.55f) continue;
            float chirp = 0.05f * sinTurns(0.5f * x / 0.55f) * sinTurns(s->cricketTone[i]) * levels.crickets;
            left += chirp * (0.5f - 0.5f * c->pan);
            right += chirp * (0.5f + 0.5f * c->pan);
        }
    }

    *outL = left;
    *outR = right;
}
