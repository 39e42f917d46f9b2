// The sound output on Linux: the ALSA default device with a ring of six 1024-frame periods,
// shown to the music as the same six buffers the Windows wave-out device has. A buffer counts as
// played once the device has consumed its frames; a pipe lets another thread end a wait early.
#include "platform/audio_device.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include <alsa/asoundlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int32_t gUnderruns;  // atomic

// ALSA calls the device running dry an xrun and reports it as -EPIPE.
void noteError(snd_pcm_sframes_t error)
{
    if (error == -EPIPE) atomicIncrement(&gUnderruns);
}

enum { RING_FRAMES = AUDIO_BUFFER_COUNT * AUDIO_BUFFER_FRAMES, MAX_POLL = 8 };

struct AlsaDevice {
    snd_pcm_t* pcm;
    snd_pcm_uframes_t ringFrames;  // what the device actually gave, at least RING_FRAMES
    bool canPause;
    bool paused;
    int wakePipe[2];
    int32_t queue[AUDIO_BUFFER_COUNT];  // queued buffers, oldest first
    int32_t queued;
    int16_t samples[AUDIO_BUFFER_COUNT][2 * AUDIO_BUFFER_FRAMES];
};

bool configure(AlsaDevice* d)
{
    snd_pcm_t* pcm = d->pcm;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned int rate = 44100;
    snd_pcm_uframes_t period = AUDIO_BUFFER_FRAMES, ring = RING_FRAMES;
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0) return false;
    if (snd_pcm_hw_params_set_channels(pcm, hw, 2) < 0) return false;
    if (snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0) return false;
    if (snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) < 0) return false;
    if (snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring) < 0) return false;
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_get_buffer_size(hw, &ring) < 0 || ring < RING_FRAMES) return false;
    d->ringFrames = ring;
    d->canPause = snd_pcm_hw_params_can_pause(hw) != 0;

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
    // Wake the waiter for every buffer's worth of room; start as soon as one buffer is in.
    if (snd_pcm_sw_params_set_avail_min(pcm, sw, AUDIO_BUFFER_FRAMES) < 0) return false;
    if (snd_pcm_sw_params_set_start_threshold(pcm, sw, AUDIO_BUFFER_FRAMES) < 0) return false;
    return snd_pcm_sw_params(pcm, sw) >= 0;
}

// Buffers whose frames the device has consumed, counted from the oldest queued one.
int32_t playedBuffers(AlsaDevice* d)
{
    snd_pcm_sframes_t avail = snd_pcm_avail_update(d->pcm);
    if (avail < 0) {
        // An underrun (or a suspend) emptied the ring: everything queued has gone.
        noteError(avail);
        snd_pcm_recover(d->pcm, (int)avail, 1);
        return d->queued;
    }
    snd_pcm_sframes_t pending = (snd_pcm_sframes_t)d->ringFrames - avail;
    if (pending < 0) pending = 0;
    int32_t stillQueued = (int32_t)((pending + AUDIO_BUFFER_FRAMES - 1) / AUDIO_BUFFER_FRAMES);
    int32_t played = d->queued - stillQueued;
    return played < 0 ? 0 : played;
}

// ALSA reports a missing sound card on standard error; a machine without sound is normal here.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void openDevice(void* result)
{
    AlsaDevice* d = (AlsaDevice*)memAlloc(sizeof(AlsaDevice));
    if (!d) return;
    // Non-blocking: the music only writes into room it has seen, and never hangs in a write.
    if (snd_pcm_open(&d->pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        memFree(d);
        return;
    }
    if (!configure(d) || pipe2(d->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        snd_pcm_close(d->pcm);
        memFree(d);
        return;
    }
    *(AlsaDevice**)result = d;
}

}  // namespace

void* openAudioDevice()
{
    snd_lib_error_set_handler(quietAlsa);
    // A sound server's plugin starts a thread of its own that carries our samples to the server;
    // it inherits the scheduling of the thread that opens the device. Opened from a time-critical
    // thread, it keeps up with the audio thread on a busy machine instead of leaving the server to
    // run dry.
    AlsaDevice* d = nullptr;
    void* opener = startThread(openDevice, &d, true);
    if (opener) {
        joinThread(opener);
    } else {
        openDevice(&d);
    }
    return d;
}

int16_t* audioBufferSamples(void* device, int32_t index) { return ((AlsaDevice*)device)->samples[index]; }

bool audioBufferDone(void* device, int32_t index)
{
    AlsaDevice* d = (AlsaDevice*)device;
    if (d->paused) return false;  // nothing plays, so nothing comes back
    int32_t position = -1;
    for (int32_t i = 0; i < d->queued; ++i) {
        if (d->queue[i] == index) position = i;
    }
    if (position < 0) return true;
    return position < playedBuffers(d);
}

void queueAudioBuffer(void* device, int32_t index)
{
    AlsaDevice* d = (AlsaDevice*)device;
    // Whatever is played has left the queue; the buffer joins it at the end.
    int32_t played = playedBuffers(d);
    int32_t keep = 0;
    for (int32_t i = 0; i < d->queued; ++i) {
        if (i >= played && d->queue[i] != index) d->queue[keep++] = d->queue[i];
    }
    d->queued = keep;
    const int16_t* frames = d->samples[index];
    snd_pcm_sframes_t left = AUDIO_BUFFER_FRAMES;
    for (int32_t attempt = 0; attempt < 2 && left > 0; ++attempt) {
        snd_pcm_sframes_t n = snd_pcm_writei(d->pcm, frames, (snd_pcm_uframes_t)left);
        if (n < 0) {
            noteError(n);
            if (snd_pcm_recover(d->pcm, (int)n, 1) < 0) break;
            continue;
        }
        frames += 2 * n;
        left -= n;
    }
    d->queue[d->queued++] = index;
}

void waitAudioDevice(void* device, int32_t milliseconds)
{
    AlsaDevice* d = (AlsaDevice*)device;
    struct pollfd fds[MAX_POLL];
    fds[0].fd = d->wakePipe[0];
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    int count = 1;
    if (!d->paused) {
        int n = snd_pcm_poll_descriptors(d->pcm, fds + 1, MAX_POLL - 1);
        if (n > 0) count += n;
    }
    if (poll(fds, (nfds_t)count, milliseconds) > 0 && (fds[0].revents & POLLIN)) {
        char drain[16];
        while (read(d->wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
}

void wakeAudioDevice(void* device)
{
    AlsaDevice* d = (AlsaDevice*)device;
    char one = 1;
    ssize_t ignored = write(d->wakePipe[1], &one, 1);
    (void)ignored;
}

void pauseAudioDevice(void* device, bool paused)
{
    AlsaDevice* d = (AlsaDevice*)device;
    if (paused == d->paused) return;
    d->paused = paused;
    if (d->canPause) {
        snd_pcm_pause(d->pcm, paused ? 1 : 0);
    } else if (paused) {
        // Without a hardware pause the queued audio is dropped; the ring refills on resume.
        snd_pcm_drop(d->pcm);
        snd_pcm_prepare(d->pcm);
        d->queued = 0;
    }
}

void closeAudioDevice(void* device)
{
    AlsaDevice* d = (AlsaDevice*)device;
    if (!d) return;
    snd_pcm_drop(d->pcm);
    snd_pcm_close(d->pcm);
    close(d->wakePipe[0]);
    close(d->wakePipe[1]);
    memFree(d);
}

int32_t audioUnderrunCount() { return atomicLoad(&gUnderruns); }
