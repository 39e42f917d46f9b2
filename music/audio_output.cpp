// The audio thread and its controls: start, pause, volume, load, stop. While the music plays,
// the composer and engine belong to the audio thread alone: the main thread posts the flight's
// state and parameters into a mailbox that the audio thread reads before each block without ever
// waiting, so a main thread descheduled in the middle of a post cannot delay the music. The
// flags, the volume and the load sums are shared through atomic accesses (a stale read costs at
// most one block).
#include "music/audio_output.h"
#include "music/composer.h"
#include "music/synth.h"
#include "platform/audio_device.h"
#include "platform/system.h"
#include "platform/threads.h"

namespace {

const AudioDeviceCalls kPlatformDevice = {openAudioDevice, audioBufferSamples, audioBufferDone, queueAudioBuffer,
                                          waitAudioDevice,  wakeAudioDevice,    pauseAudioDevice, closeAudioDevice};

constexpr double BLOCK_SECONDS = 0.023219954648526078;  // 1024 / 44100

// Written by the main thread alone, read by the audio thread. The state request carries a count
// in its upper bits, so that a repeated request still counts as new; the parameters are
// guarded by a sequence number that is odd while a post is under way.
struct Mailbox {
    int32_t request;   // atomic: (count << 8) | state
    int32_t sequence;  // atomic
    float hour, closeness, jungle, height;  // atomic
};

struct AudioOutput {
    const AudioDeviceCalls* calls;  // null: the platform's device
    void* device;
    void* thread;
    void* threadEnded;              // signalled by the thread as it leaves
    Mailbox mailbox;
    int32_t seenRequest, seenSequence;  // audio thread only
    int32_t running, paused, stopping;  // atomic
    int32_t abandoned;              // atomic: a thread that would not stop still owns the device
    float volume;                   // atomic
    float gain;                     // audio thread only
    double renderSeconds, audioSeconds;  // atomic sums, taken by audioLoad
    float block[2 * AUDIO_BUFFER_FRAMES];
};

AudioOutput gAudio;

const AudioDeviceCalls& device() { return gAudio.calls ? *gAudio.calls : kPlatformDevice; }

// Hands what the main thread posted since the last block to the composer. A post caught half
// written is read again; one still unfinished after that waits for the next block.
void takeMail()
{
    AudioOutput& a = gAudio;
    Mailbox& m = a.mailbox;
    int32_t request = atomicLoad(&m.request);
    if (request != a.seenRequest) {
        a.seenRequest = request;
        requestState(request & 0xff);
    }
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        int32_t sequence = atomicLoad(&m.sequence);
        if (sequence == a.seenSequence) return;
        if (sequence & 1) continue;
        float hour = atomicLoadFloat(&m.hour), closeness = atomicLoadFloat(&m.closeness);
        float jungle = atomicLoadFloat(&m.jungle), height = atomicLoadFloat(&m.height);
        if (atomicLoad(&m.sequence) != sequence) continue;
        a.seenSequence = sequence;
        setParameters(hour, closeness, jungle, height);
        return;
    }
}

void fillBuffer(int32_t index)
{
    AudioOutput& a = gAudio;
    const AudioDeviceCalls& d = device();
    double t0 = secondsNow();
    takeMail();
    renderBlock(a.block, AUDIO_BUFFER_FRAMES);

    // A new volume arrives over about half a second; a stop fades out in about 15 ms.
    bool stopping = atomicLoad(&a.stopping) != 0;
    float target = stopping ? 0.0f : atomicLoadFloat(&a.volume);
    float k = stopping ? 0.0015f : 0.00005f;
    int16_t* out = d.bufferSamples(a.device, index);
    float gain = a.gain;
    for (int32_t i = 0; i < AUDIO_BUFFER_FRAMES; ++i) {
        gain += (target - gain) * k;
        for (int32_t c = 0; c < 2; ++c) {
            float x = gain * a.block[2 * i + c] * 32767.0f;
            x = x < -32768.0f ? -32768.0f : x > 32767.0f ? 32767.0f : x;
            out[2 * i + c] = (int16_t)(x < 0.0f ? x - 0.5f : x + 0.5f);
        }
    }
    a.gain = gain;
    atomicAddDouble(&a.renderSeconds, secondsNow() - t0);
    atomicAddDouble(&a.audioSeconds, BLOCK_SECONDS);
    d.queue(a.device, index);
}

void audioThread(void*)
{
    AudioOutput& a = gAudio;
    const AudioDeviceCalls& d = device();
    for (int32_t i = 0; i < AUDIO_BUFFER_COUNT; ++i) fillBuffer(i);
    while (atomicLoad(&a.running)) {
        d.wait(a.device, 50);
        for (int32_t i = 0; i < AUDIO_BUFFER_COUNT && atomicLoad(&a.running); ++i) {
            if (d.bufferDone(a.device, i)) fillBuffer(i);
        }
    }
    signalEvent(a.threadEnded);
}

void releaseAll()
{
    AudioOutput& a = gAudio;
    if (a.device) device().close(a.device);
    if (a.threadEnded) destroyEvent(a.threadEnded);
    a.device = a.thread = a.threadEnded = nullptr;
}

}  // namespace

void useAudioDevice(const AudioDeviceCalls* calls)
{
    if (!atomicLoad(&gAudio.running)) gAudio.calls = calls;
}

bool startAudio(uint32_t seed, int32_t mode, float volume, bool economy)
{
    AudioOutput& a = gAudio;
    if (atomicLoad(&a.running)) return true;
    if (atomicLoad(&a.abandoned)) return false;
    a.threadEnded = createEvent();
    if (!a.threadEnded) {
        releaseAll();
        return false;
    }
    setupMusic(seed, mode);
    setEconomyMode(economy);
    a.device = device().open();
    if (!a.device) {
        releaseAll();
        return false;
    }
    setVolume(volume);
    a.gain = 0.0f;  // the music fades in
    // Whatever was posted to an earlier run is not news to this one.
    a.seenRequest = atomicLoad(&a.mailbox.request);
    a.seenSequence = atomicLoad(&a.mailbox.sequence);
    atomicExchangeDouble(&a.renderSeconds, 0.0);
    atomicExchangeDouble(&a.audioSeconds, 0.0);
    atomicStore(&a.paused, 0);
    atomicStore(&a.stopping, 0);
    atomicStore(&a.running, 1);
    a.thread = startThread(audioThread, nullptr, true);
    if (!a.thread) {
        atomicStore(&a.running, 0);
        releaseAll();
        return false;
    }
    return true;
}

void pauseAudio(bool paused)
{
    AudioOutput& a = gAudio;
    if (!atomicLoad(&a.running) || (atomicLoad(&a.paused) != 0) == paused) return;
    atomicStore(&a.paused, paused ? 1 : 0);
    device().pause(a.device, paused);
}

void sendState(int32_t state)
{
    Mailbox& m = gAudio.mailbox;
    if (!atomicLoad(&gAudio.running) || state < 0 || state > 0xff) return;
    int32_t count = (int32_t)(((uint32_t)atomicLoad(&m.request) >> 8) + 1) & 0xffffff;
    atomicStore(&m.request, (int32_t)((uint32_t)count << 8) | state);
}

void sendParameters(float hour, float closeness, float jungle, float height)
{
    Mailbox& m = gAudio.mailbox;
    if (!atomicLoad(&gAudio.running)) return;
    uint32_t sequence = (uint32_t)atomicLoad(&m.sequence);
    atomicStore(&m.sequence, (int32_t)(sequence + 1));
    atomicStoreFloat(&m.hour, hour);
    atomicStoreFloat(&m.closeness, closeness);
    atomicStoreFloat(&m.jungle, jungle);
    atomicStoreFloat(&m.height, height);
    atomicStore(&m.sequence, (int32_t)(sequence + 2));
}

void setVolume(float volume) { atomicStoreFloat(&gAudio.volume, !(volume > 0.0f) ? 0.0f : volume > 1.0f ? 1.0f : volume); }

float audioVolume() { return atomicLoadFloat(&gAudio.volume); }

float audioLoad()
{
    AudioOutput& a = gAudio;
    double render = atomicExchangeDouble(&a.renderSeconds, 0.0);
    double audio = atomicExchangeDouble(&a.audioSeconds, 0.0);
    return audio > 0.0 ? (float)(render / audio) : 0.0f;
}

void stopAudio()
{
    AudioOutput& a = gAudio;
    if (!atomicLoad(&a.running)) return;
    atomicStore(&a.stopping, 1);
    // A paused device would never hand back the buffers that carry the fade.
    if (atomicLoad(&a.paused)) {
        atomicStore(&a.paused, 0);
        device().pause(a.device, false);
    }
    sleepMilliseconds(220);
    atomicStore(&a.running, 0);
    device().wake(a.device);
    if (!waitEvent(a.threadEnded, 1000)) {
        // The thread is stuck (in the device or the scheduler): closing the device or freeing its
        // event under it could crash the program on its way out, so both stay, and so does the thread.
        detachThread(a.thread);
        atomicStore(&a.abandoned, 1);
        return;
    }
    joinThread(a.thread);
    a.thread = nullptr;
    releaseAll();
}

bool audioRunning() { return atomicLoad(&gAudio.running) != 0; }

int32_t playingMusicState() { return __atomic_load_n(&gComposer.mode, __ATOMIC_RELAXED); }
