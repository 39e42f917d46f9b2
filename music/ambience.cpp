// The living soundscape: every 256 samples the composer decides on bird songs, hooting calls and
// frogs, and sets the levels of the continuous layers (water, wind, cicadas, crickets) from the
// hour, the height above ground, the nearness of river or ruin and the rain-forest zone.
// All draws come from the ambience stream. The layers themselves are in nature_layers.cpp.
#include "music/composer.h"
#include "music/synth_dsp.h"

namespace {

float drawAmbience() { return nextRandom(&gComposer.ambienceStream); }
int32_t drawAmbienceInt(int32_t n) { return (int32_t)floorSmall(drawAmbience() * (float)n); }

void shapeCall(Voice* v, float kind, float syllables, float period, float length)
{
    v->p60 = kind;
    v->p68 = syllables;
    v->p72 = period;
    v->p76 = length;
}

void birdSong(float velocity)
{
    float pan = 1.8f * drawAmbience() - 0.9f;
    int32_t kind = drawAmbienceInt(5);
    float f, syllables, period, length;
    switch (kind) {
    case 0:
        f = 2600.0f + 1800.0f * drawAmbience();
        syllables = (float)(3 + drawAmbienceInt(5));
        period = 0.09f + 0.05f * drawAmbience();
        length = 0.05f + 0.02f * drawAmbience();
        break;
    case 1:
        f = 2200.0f + 1500.0f * drawAmbience();
        syllables = (float)(1 + drawAmbienceInt(2));
        period = 0.7f;
        length = 0.4f + 0.2f * drawAmbience();
        break;
    case 2:
        f = 1100.0f + 700.0f * drawAmbience();
        syllables = (float)(2 + drawAmbienceInt(2));
        period = 0.32f;
        length = 0.22f;
        break;
    case 3:
        f = 3000.0f + 1500.0f * drawAmbience();
        syllables = 1.0f;
        period = 1.0f;
        length = 0.6f + 0.4f * drawAmbience();
        break;
    default:
        f = 650.0f + 350.0f * drawAmbience();
        syllables = (float)(3 + drawAmbienceInt(3));
        period = 0.38f;
        length = 0.09f;
        break;
    }
    shapeCall(noteOn(BIRD_SONG, f, velocity, 30.0f, pan), (float)kind, syllables, period, length);
}

// One hoot, or an answered pair; the answer starts 0.5 to 1.7 s later and softer.
void hootPair(float velocity)
{
    int32_t calls = drawAmbience() < 0.6f ? 2 : 1;
    for (int32_t i = 0; i < calls; ++i) {
        float pan = 1.8f * drawAmbience() - 0.9f;
        float colour = drawAmbience();
        float f = 560.0f + 260.0f * drawAmbience();
        float syllables = (float)(1 + drawAmbienceInt(3));
        float period = 0.75f + 0.4f * drawAmbience();
        float length = 0.32f + 0.18f * drawAmbience();
        Voice* v = noteOn(BIRD_SONG, f, i == 0 ? velocity : 0.7f * velocity, 30.0f, pan);
        shapeCall(v, 5.0f, syllables, period, length);
        v->p64 = colour;
        if (i == 1) v->age = -(int32_t)(22050.0f + 52920.0f * drawAmbience());
    }
}

void frog(float velocity)
{
    float pan = 1.6f * drawAmbience() - 0.8f;
    float f, filter, pulse, croaks, period, length;
    if (drawAmbience() >= 0.7f) {  // a deep croak
        f = 95.0f + 40.0f * drawAmbience();
        filter = 300.0f + 150.0f * drawAmbience();
        pulse = 18.0f;
        croaks = (float)(1 + drawAmbienceInt(2));
        period = 0.7f;
        length = 0.45f;
    } else {  // a chirping frog
        f = 260.0f + 200.0f * drawAmbience();
        filter = 900.0f + 500.0f * drawAmbience();
        pulse = 35.0f + 15.0f * drawAmbience();
        croaks = (float)(2 + drawAmbienceInt(2));
        period = 0.13f;
        length = 0.075f;
    }
    Voice* v = noteOn(FROG, f, velocity, 30.0f, pan);
    v->p60 = pulse;
    v->p64 = filter;
    v->p68 = croaks;
    v->p72 = period;
    v->p76 = length;
}

}  // namespace

void controlTick(float dt)
{
    Composer& c = gComposer;
    float x = c.hour, h = c.height;
    float dawn = hourWindow(x, 4.8f, 5.8f, 7.5f, 9.0f);
    float daytime = hourWindow(x, 7.0f, 9.0f, 17.0f, 19.0f);
    float dusk = hourWindow(x, 17.0f, 18.2f, 19.5f, 20.5f);
    float light = hourWindow(x, 5.0f, 6.0f, 19.5f, 21.0f);
    float g = (c.jungle + 1.0f) * 0.5f;
    bool economy = gSynth.economy;
    float e = economy ? 0.5f : 1.0f;

    float birdRate = (2.2f * dawn + 0.5f * daytime + 0.4f * dusk) * g * e * (1.0f - 0.7f * smooth01((h - 150.0f) / 350.0f));
    if (drawAmbience() < birdRate * dt) birdSong(0.5f + 0.5f * drawAmbience());

    float hootRate = (1.0f - smooth01((h - 120.0f) / 280.0f)) * (0.08f * dawn + 0.035f * daytime + 0.06f * dusk) *
                     c.jungle * (economy ? 0.6f : 1.0f);
    if (drawAmbience() < hootRate * dt) hootPair(0.55f + 0.35f * drawAmbience());

    float frogRate = (2.5f * c.closeness + 0.4f) * (1.0f - light) * e * (1.0f - 0.8f * smooth01((h - 60.0f) / 190.0f));
    if (drawAmbience() < frogRate * dt) frog(0.5f + 0.5f * drawAmbience());

    float lift = smooth01((h - 40.0f) / 260.0f);  // how far above the valley floor
    NatureLevels& n = c.nature;
    n.water = (1.0f - lift) * c.closeness;
    n.wind = 0.15f + 0.8f * smooth01((h - 100.0f) / 400.0f);
    // Late afternoon and dusk overlap a little: the sum stays a level, at most 1.
    n.cicadas = clampf((1.0f - 0.6f * lift) * (smooth01((x - 11.0f) / 4.0f) * 0.5f * daytime + dusk) * g, 0.0f, 1.0f);
    n.crickets = clampf((1.0f - 0.7f * lift) * (1.0f - light + 0.5f * dusk), 0.0f, 1.0f);

    // The two cicada bands take turns: a band sings for a few seconds, then rests for longer.
    for (int32_t i = 0; i < 2; ++i) {
        CicadaEnvelope& b = c.cicadas[i];
        b.timer -= dt;
        if (b.timer <= 0.0f) {
            if (b.target > 0.0f) {
                b.target = 0.0f;
                b.timer = 20.0f + 40.0f * drawAmbience();
            } else if (drawAmbience() >= 0.7f) {
                b.timer = 20.0f + 40.0f * drawAmbience();
            } else {
                b.timer = 4.0f + 6.0f * drawAmbience();
                b.target = 0.5f + 0.5f * drawAmbience();
            }
        }
        b.level += (b.target - b.level) * minf(0.4f * dt, 1.0f);
        n.cicadaBand[i] = b.level;
    }
}
