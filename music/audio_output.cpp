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
// A block counts as silent when no sample reaches 2 (about -84 dB): nothing anyone hears.
constexpr int32_t SILENT_PEAK = 1;
constexpr int32_t MUTED_REST_BLOCKS = 44;     // about 1 s of silence at volume 0
constexpr int32_t SILENT_REST_BLOCKS = 2584;  // about 60 s of silence at any volume
constexpr double REOPEN_RETRY_SECONDS = 2.0;

struct AudioOutput {
    const AudioDeviceCalls* calls;  // null: the platform's device
    // Opened and closed by the audio thread while it runs; the main thread touches it only under
    // the device lock (pause, wake) and after the thread has ended.
    void* device;
    void* thread;
    void* threadEnded;              // signalled by the thread as it leaves
    void* lock;                     // the audio lock
    void* deviceLock;
    void* idle;                     // wakes the thread while it has no device
    int32_t running, paused, stopping;  // atomic
    int32_t abandoned;              // atomic: a thread that would not stop still owns the device
    int32_t deviceOpen;             // atomic
    bool devicePaused;              // under the device lock: what the device was last told
    float volume;                   // atomic
    float pauseRestSeconds;         // atomic; 0 means AUDIO_PAUSE_REST_SECONDS
    double renderSeconds, audioSeconds;  // atomic sums, taken by audioLoad
    // The audio thread's own:
    float gain;
    int32_t silentBlocks;           // blocks in a row that came out silent
    double pausedSince;             // when the thread first saw the pause; negative while playing
    bool restingForSilence;         // closed because the music fell silent, not by a request
    double nextOpenTry;
    float block[2 * AUDIO_BUFFER_FRAMES];
    int16_t scratch[2 * AUDIO_BUFFER_FRAMES];
};

AudioOutput gAudio;

const AudioDeviceCalls& device() { return gAudio.calls ? *gAudio.calls : kPlatformDevice; }

// Renders the next block into `out` at the ramped gain; tells whether it came out silent.
bool renderOutput(int16_t* out)
{
    AudioOutput& a = gAudio;
    double t0 = secondsNow();
    lockAcquire(a.lock);
    renderBlock(a.block, AUDIO_BUFFER_FRAMES);
    lockRelease(a.lock);

    // A new volume arrives over about half a second; a stop fades out in about 15 ms.
    bool stopping = atomicLoad(&a.stopping) != 0;
    float target = stopping ? 0.0f : atomicLoadFloat(&a.volume);
    float k = stopping ? 0.0015f : 0.00005f;
    float gain = a.gain;
    int32_t peak = 0;
    for (int32_t i = 0; i < AUDIO_BUFFER_FRAMES; ++i) {
        gain += (target - gain) * k;
        for (int32_t c = 0; c < 2; ++c) {
            float x = gain * a.block[2 * i + c] * 32767.0f;
            x = x < -32768.0f ? -32768.0f : x > 32767.0f ? 32767.0f : x;
            int16_t v = (int16_t)(x < 0.0f ? x - 0.5f : x + 0.5f);
            out[2 * i + c] = v;
            int32_t m = v < 0 ? -(int32_t)v : v;
            if (m > peak) peak = m;
        }
    }
    a.gain = gain;
    a.silentBlocks = peak <= SILENT_PEAK ? a.silentBlocks + 1 : 0;
    atomicAddDouble(&a.renderSeconds, secondsNow() - t0);
    atomicAddDouble(&a.audioSeconds, BLOCK_SECONDS);
    return peak <= SILENT_PEAK;
}

void fillBuffer(int32_t index)
{
    const AudioDeviceCalls& d = device();
    renderOutput(d.bufferSamples(gAudio.device, index));
    d.queue(gAudio.device, index);
}

// An open sound stream keeps some systems from sleeping: the device is let go while nothing can
// be heard — muted (after the ramp down), held in pause for a while, or silent for a minute.
bool shouldRest()
{
    AudioOutput& a = gAudio;
    if (atomicLoad(&a.stopping)) return false;
    if (atomicLoad(&a.paused)) {
        double now = secondsNow();
        if (a.pausedSince < 0.0) a.pausedSince = now;
        float rest = atomicLoadFloat(&a.pauseRestSeconds);
        return now - a.pausedSince >= (rest > 0.0f ? (double)rest : (double)AUDIO_PAUSE_REST_SECONDS);
    }
    a.pausedSince = -1.0;
    if (atomicLoadFloat(&a.volume) == 0.0f && a.silentBlocks >= MUTED_REST_BLOCKS) return true;
    if (a.silentBlocks >= SILENT_REST_BLOCKS) {
        a.restingForSilence = true;
        return true;
    }
    return false;
}

void letDeviceGo()
{
    AudioOutput& a = gAudio;
    lockAcquire(a.deviceLock);
    device().close(a.device);
    a.device = nullptr;
    a.devicePaused = false;
    lockRelease(a.deviceLock);
    atomicStore(&a.deviceOpen, 0);
    a.silentBlocks = 0;
}

// Opens the device again; a pause that arrived meanwhile reaches it before anything is queued.
void reopenDevice()
{
    AudioOutput& a = gAudio;
    const AudioDeviceCalls& d = device();
    void* opened = d.open();
    if (!opened) {
        a.nextOpenTry = secondsNow() + REOPEN_RETRY_SECONDS;
        return;
    }
    lockAcquire(a.deviceLock);
    a.device = opened;
    a.devicePaused = atomicLoad(&a.paused) != 0;
    if (a.devicePaused) d.pause(opened, true);
    lockRelease(a.deviceLock);
    atomicStore(&a.deviceOpen, 1);
    a.gain = 0.0f;  // the music fades in again
    a.silentBlocks = 0;
    a.pausedSince = -1.0;
    if (!a.devicePaused)
        for (int32_t i = 0; i < AUDIO_BUFFER_COUNT; ++i) fillBuffer(i);
}

bool wantsDevice()
{
    AudioOutput& a = gAudio;
    return !atomicLoad(&a.stopping) && !atomicLoad(&a.paused) && atomicLoadFloat(&a.volume) > 0.0f &&
           !a.restingForSilence && secondsNow() >= a.nextOpenTry;
}

void audioThread(void*)
{
    AudioOutput& a = gAudio;
    const AudioDeviceCalls& d = device();
    for (int32_t i = 0; i < AUDIO_BUFFER_COUNT; ++i) fillBuffer(i);
    while (atomicLoad(&a.running)) {
        if (a.device) {
            d.wait(a.device, 50);
            for (int32_t i = 0; i < AUDIO_BUFFER_COUNT && atomicLoad(&a.running); ++i) {
                if (d.bufferDone(a.device, i)) fillBuffer(i);
            }
            if (shouldRest()) letDeviceGo();
        } else if (wantsDevice()) {
            reopenDevice();
        } else if (a.restingForSilence && !atomicLoad(&a.paused) && !atomicLoad(&a.stopping) &&
                   atomicLoadFloat(&a.volume) > 0.0f) {
            // The music goes on without a device, in its own time, until it sounds again.
            if (!renderOutput(a.scratch)) a.restingForSilence = false;
            else sleepMilliseconds((int32_t)(BLOCK_SECONDS * 1000.0));
        } else {
            waitEvent(a.idle, 100);
        }
    }
    signalEvent(a.threadEnded);
}

void releaseAll()
{
    AudioOutput& a = gAudio;
    if (a.device) device().close(a.device);
    if (a.threadEnded) destroyEvent(a.threadEnded);
    if (a.idle) destroyEvent(a.idle);
    if (a.deviceLock) destroyLock(a.deviceLock);
    if (a.lock) destroyLock(a.lock);
    a.device = a.thread = a.threadEnded = a.idle = a.deviceLock = a.lock = nullptr;
    atomicStore(&a.deviceOpen, 0);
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
    a.deviceLock = createLock();
    a.threadEnded = createEvent();
    a.idle = createEvent();
    if (!a.lock || !a.deviceLock || !a.threadEnded || !a.idle) {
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
    atomicStore(&a.deviceOpen, 1);
    a.devicePaused = false;
    setVolume(volume);
    a.gain = 0.0f;  // the music fades in
    a.silentBlocks = 0;
    a.pausedSince = -1.0;
    a.restingForSilence = false;
    a.nextOpenTry = 0.0;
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
    lockAcquire(a.deviceLock);
    if (a.device && a.devicePaused != paused) {
        device().pause(a.device, paused);
        a.devicePaused = paused;
    }
    lockRelease(a.deviceLock);
    signalEvent(a.idle);
}

void setAudioPauseRest(float seconds) { atomicStoreFloat(&gAudio.pauseRestSeconds, seconds); }

bool audioDeviceOpen() { return atomicLoad(&gAudio.deviceOpen) != 0; }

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

void setVolume(float volume)
{
    atomicStoreFloat(&gAudio.volume, !(volume > 0.0f) ? 0.0f : volume > 1.0f ? 1.0f : volume);
    // A device let go while muted opens again at once.
    if (atomicLoad(&gAudio.running)) signalEvent(gAudio.idle);
}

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
    atomicStore(&a.paused, 0);
    // A paused device would never hand back the buffers that carry the fade.
    lockAcquire(a.deviceLock);
    bool open = a.device != nullptr;
    if (open && a.devicePaused) {
        device().pause(a.device, false);
        a.devicePaused = false;
    }
    lockRelease(a.deviceLock);
    if (open) sleepMilliseconds(220);
    atomicStore(&a.running, 0);
    lockAcquire(a.deviceLock);
    if (a.device) device().wake(a.device);
    lockRelease(a.deviceLock);
    signalEvent(a.idle);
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
