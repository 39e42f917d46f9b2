// The audio thread and its controls: start, pause, volume, load, stop. The composer and engine
// are touched only under the audio lock; the flags, the volume and the load sums are shared
// through atomic accesses (a stale read costs at most one block).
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

struct AudioOutput {
    const AudioDeviceCalls* calls;  // null: the platform's device
    void* device;
    void* thread;
    void* threadEnded;              // signalled by the thread as it leaves
    void* lock;                     // the audio lock
    int32_t running, paused, stopping;  // atomic
    int32_t abandoned;              // atomic: a thread that would not stop still owns the device
    float volume;                   // atomic
    float gain;                     // audio thread only
    double renderSeconds, audioSeconds;  // atomic sums, taken by audioLoad
    float block[2 * AUDIO_BUFFER_FRAMES];
};

AudioOutput gAudio;

const AudioDeviceCalls& device() { return gAudio.calls ? *gAudio.calls : kPlatformDevice; }

void fillBuffer(int32_t index)
{
    AudioOutput& a = gAudio;
    const AudioDeviceCalls& d = device();
    double t0 = secondsNow();
    lockAcquire(a.lock);
    renderBlock(a.block, AUDIO_BUFFER_FRAMES);
    lockRelease(a.lock);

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
    if (a.lock) destroyLock(a.lock);
    a.device = a.thread = a.threadEnded = a.lock = nullptr;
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
    a.lock = createLock();
    a.threadEnded = createEvent();
    if (!a.lock || !a.threadEnded) {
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
    if (!atomicLoad(&gAudio.running)) return;
    lockAcquire(gAudio.lock);
    requestState(state);
    lockRelease(gAudio.lock);
}

void sendParameters(float hour, float closeness, float jungle, float height)
{
    if (!atomicLoad(&gAudio.running)) return;
    lockAcquire(gAudio.lock);
    setParameters(hour, closeness, jungle, height);
    lockRelease(gAudio.lock);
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
        // The thread is stuck (in the device or the scheduler): closing the device or freeing the
        // lock under it could crash the program on its way out, so both stay, and so does the thread.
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
