// Chorus, reverb, echo and master of the synthesiser, one stereo sample per call.
#include "music/synth_effects.h"
#include "music/synth_dsp.h"

// Linear interpolation in a power-of-two ring, `delay` samples before index `write`.
static float readRing(const float* ring, int32_t mask, int32_t write, float delay)
{
    float whole = floorSmall(delay);
    float frac = delay - whole;
    // The mask wraps an index below zero back to the end of the ring. A delay of 2.25 mixes 0.75
    // of the sample two before `write` with 0.25 of the one three before.
    int32_t i = write - (int32_t)whole;
    float a = ring[i & mask];
    float b = ring[(i - 1) & mask];
    return a + (b - a) * frac;
}

void resetChorus(Chorus* c) { *c = Chorus{}; }

void runChorus(Chorus* c, float inL, float inR, float* outL, float* outR)
{
    c->line[0][c->write] = inL;
    c->line[1][c->write] = inR;
    float p = c->phase + 5.2154196e-6f;  // 0.23 Hz
    c->phase = p >= 1.0f ? p - 1.0f : p;
    // Phase 0 gives +2.5 ms, 0.25 gives 0 and 0.5 gives -2.5 ms. The sides take it with opposite
    // signs, so one delay grows while the other shrinks, both between 308.7 and 529.2 samples.
    float tri = (absf(4.0f * c->phase - 2.0f) - 1.0f) * 0.0025f;  // seconds, +-2.5 ms
    float delayL = 418.95f + 44100.0f * tri;
    float delayR = 44100.0f * (0.0095f - tri);
    *outL = 0.7f * (readRing(c->line[0], 4095, c->write, delayL) + inL);
    *outR = 0.7f * (readRing(c->line[1], 4095, c->write, delayR) + inR);
    c->write = (c->write + 1) & 4095;
}

static const int32_t kLineBase[8] = {1031, 1327, 1523, 1801, 2063, 2311, 2579, 2857};
static const int32_t kAllpassDelay[6] = {113, 337, 509, 127, 353, 541};  // left three, right three
static const float kReverbSize = 2.6f;
static const float kReverbDecay = 7.0f;        // seconds to -60 dB
static const float kReverbDamping = 4200.0f;   // Hz
static const int32_t kPreDelay = 1764;         // samples, 0.04 s

void resetReverb(Reverb* r)
{
    *r = Reverb{};
    for (int32_t j = 0; j < 8; ++j) {
        // The lengths run from 2680 to 7428 samples. Together with the 9-sample wander they must
        // stay well inside the 16384-sample ring.
        r->length[j] = (int32_t)(kReverbSize * (float)kLineBase[j]);
        // -6.9077554 is -ln(1000), that is 60 dB. A longer line goes round less often, so it must
        // lose more per pass: about 0.94 for the shortest and 0.85 for the longest.
        r->gain[j] = expApprox(-6.9077554f * (float)r->length[j] / (44100.0f * kReverbDecay));
    }
    r->damping = 1.0f - expApprox(-6.2831855f * kReverbDamping / 44100.0f);
}

// An impulse of 1 gives -0.6 at once and leaves 0.64 in the ring, which comes out `delay` samples
// later.
static float runAllpass(float* ring, int32_t write, int32_t delay, float x)
{
    float y = ring[(write - delay) & 1023] - 0.6f * x;
    ring[write & 1023] = flushTiny(x + 0.6f * y);
    return y;
}

void runReverb(Reverb* r, float inL, float inR, float* outL, float* outR)
{
    float left = r->pre[0][(r->preWrite - kPreDelay) & 4095];
    float right = r->pre[1][(r->preWrite - kPreDelay) & 4095];
    r->pre[0][r->preWrite] = inL;
    r->pre[1][r->preWrite] = inR;
    r->preWrite = (r->preWrite + 1) & 4095;

    // The six rings share this index, so it advances only after both channels have run.
    int32_t w = r->allpassWrite;
    for (int32_t i = 0; i < 3; ++i) left = runAllpass(r->allpass[i], w, kAllpassDelay[i], left);
    for (int32_t i = 3; i < 6; ++i) right = runAllpass(r->allpass[i], w, kAllpassDelay[i], right);
    r->allpassWrite = (w + 1) & 1023;

    // Two lines wander by up to 9 samples so that the tail does not ring at fixed frequencies.
    r->lfo1 += 4.416752e-5f;  // 0.31 Hz
    if (r->lfo1 > 6.2831855f) r->lfo1 -= 6.2831855f;
    r->lfo2 += 6.126462e-5f;  // 0.43 Hz
    if (r->lfo2 > 6.2831855f) r->lfo2 -= 6.2831855f;

    float y[8];
    for (int32_t j = 0; j < 8; ++j) {
        float len = (float)r->length[j];
        if (j == 1) len += 9.0f * sinTurns(r->lfo1 * 0.15915494f);
        if (j == 6) len += 9.0f * sinTurns(r->lfo2 * 0.15915494f);
        float read = readRing(r->lines[j], 16383, r->lineWrite, len);
        // The filter sits inside the feedback loop, so high frequencies lose more on each pass and
        // die sooner than low ones.
        r->lowpass[j] = flushTiny(r->lowpass[j] + r->damping * (read - r->lowpass[j]));
        y[j] = r->lowpass[j];
    }
    *outL = 0.5f * (y[0] - y[2] + y[4] - y[6]);
    *outR = 0.5f * (y[1] - y[3] + y[5] - y[7]);

    // Unnormalised 8-point Hadamard butterflies mix every line into every other.
    for (int32_t h = 1; h < 8; h <<= 1) {
        for (int32_t i = 0; i < 8; i += h << 1) {
            for (int32_t j = i; j < i + h; ++j) {
                float a = y[j], b = y[j + h];
                y[j] = a + b;
                y[j + h] = a - b;
            }
        }
    }
    for (int32_t j = 0; j < 8; ++j) {
        float in = (j & 1) ? right : left;
        // The butterflies multiply the energy by 8; 0.35355338 is 1/sqrt(8) and undoes that, so
        // the loop gain is just gain[j], below 1, and the tail decays.
        r->lines[j][r->lineWrite] = 0.35355338f * r->gain[j] * y[j] + 0.35f * in;
    }
    r->lineWrite = (r->lineWrite + 1) & 16383;
}

void resetEcho(Echo* e)
{
    *e = Echo{};
    e->delay = 27562;  // 0.625 s per side
}

void runEcho(Echo* e, float inL, float inR, float* outL, float* outR)
{
    float readL = e->line[0][(e->write - e->delay) & 65535];
    float readR = e->line[1][(e->write - e->delay) & 65535];
    float send = (inL + inR) * 0.5f;
    // Tracks the content below about 210 Hz, which is subtracted from the send to keep bass out of
    // the repeats.
    e->lowCut = flushTiny(e->lowCut + 0.03f * (send - e->lowCut));
    e->tone[0] = flushTiny(e->tone[0] + 0.25f * (readL - e->tone[0]));
    e->tone[1] = flushTiny(e->tone[1] + 0.25f * (readR - e->tone[1]));
    // Ping-pong: the send enters on the left, each side feeds the other.
    e->line[0][e->write] = (send - e->lowCut) + 0.45f * e->tone[1];
    // An input is heard left after one delay, right after two at up to 0.45, and left again after
    // three at up to 0.2, duller each time.
    e->line[1][e->write] = 0.45f * e->tone[0];
    e->write = (e->write + 1) & 65535;
    *outL = readL;
    *outR = readR;
}

void resetMaster(Master* m)
{
    *m = Master{};
    // A zeroed gain would fade the start in at the slow release rate.
    m->gain = 1.0f;
}

static float softClip(float x)
{
    // The curve reaches exactly 1 at x = 3 and would climb past it beyond, hence the clamp.
    x = clampf(x, -3.0f, 3.0f);
    float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

void runMaster(Master* m, float inL, float inR, float* outL, float* outR)
{
    float in[2] = {inL, inR};
    float y[2];
    for (int32_t c = 0; c < 2; ++c) {
        float s = softClip(in[c]);
        m->dc[c] = flushTiny(m->dc[c] + 0.0028f * (s - m->dc[c]));
        y[c] = s - m->dc[c];
    }

    int64_t now = m->time++;
    int32_t slot = (int32_t)(now & 127);
    float delayedL = m->line[0][(slot - 64) & 127];
    float delayedR = m->line[1][(slot - 64) & 127];
    m->line[0][slot] = y[0];
    m->line[1][slot] = y[1];

    // Sliding maximum of the last 64 peaks: older or smaller entries can never be the maximum
    // again and leave the queue.
    float peak = maxf(absf(y[0]), absf(y[1]));
    while (m->queueCount > 0 && m->peak[(m->queueHead + m->queueCount - 1) & 127] <= peak) --m->queueCount;
    int32_t tail = (m->queueHead + m->queueCount) & 127;
    m->peak[tail] = peak;
    m->peakTime[tail] = now;
    ++m->queueCount;
    // Keeps times now - 63 to now. No count check is needed, because the entry just added carries
    // `now` and stops the loop.
    while (m->peakTime[m->queueHead] <= now - 64) {
        m->queueHead = (m->queueHead + 1) & 127;
        --m->queueCount;
    }
    // Peaks strictly decrease from head to tail, so the head is the maximum.
    float windowPeak = m->peak[m->queueHead];

    float target = windowPeak > 0.89f ? 0.89f / windowPeak : 1.0f;
    // Falling gain closes 15% of the gap per sample, leaving about 0.00003 of it after the
    // 64-sample look-ahead; rising gain has a time constant of 5000 samples, about 0.11 s.
    m->gain += (target - m->gain) * (target < m->gain ? 0.15f : 0.0002f);
    *outL = clampf(m->gain * delayedL, -0.99f, 0.99f);
    *outR = clampf(m->gain * delayedR, -0.99f, 0.99f);
}
