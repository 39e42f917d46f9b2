// The sound output on Windows: the wave-out mapper (the default device) with six prepared
// 4096-byte buffers and an auto-reset event that the device signals whenever it hands a buffer
// back. Without a device the open fails cleanly and leaves nothing behind.
#include "platform/audio_device.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include <windows.h>
#include <mmsystem.h>

namespace {

struct WaveDevice {
    HWAVEOUT wave;
    HANDLE event;
    WAVEHDR headers[AUDIO_BUFFER_COUNT];
    int16_t samples[AUDIO_BUFFER_COUNT][2 * AUDIO_BUFFER_FRAMES];
    bool started;  // a buffer has been queued, so an empty queue means the device ran dry
    bool paused;
};

int32_t gUnderruns;  // atomic

}  // namespace

void* openAudioDevice()
{
    WaveDevice* d = (WaveDevice*)memAlloc(sizeof(WaveDevice));
    if (!d) return nullptr;
    d->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!d->event) {
        memFree(d);
        return nullptr;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    if (waveOutOpen(&d->wave, WAVE_MAPPER, &format, (DWORD_PTR)d->event, 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(d->event);
        memFree(d);
        return nullptr;
    }
    for (int32_t i = 0; i < AUDIO_BUFFER_COUNT; ++i) {
        WAVEHDR* h = &d->headers[i];
        h->lpData = (LPSTR)d->samples[i];
        h->dwBufferLength = sizeof d->samples[i];
        waveOutPrepareHeader(d->wave, h, sizeof(WAVEHDR));
        h->dwFlags |= WHDR_DONE;  // free until first queued
    }
    return d;
}

int16_t* audioBufferSamples(void* device, int32_t index) { return ((WaveDevice*)device)->samples[index]; }

bool audioBufferDone(void* device, int32_t index)
{
    // The device sets the flag from its own thread.
    volatile DWORD* flags = &((WaveDevice*)device)->headers[index].dwFlags;
    return (*flags & WHDR_DONE) != 0;
}

void queueAudioBuffer(void* device, int32_t index)
{
    WaveDevice* d = (WaveDevice*)device;
    // Wave-out reports no underrun of its own: every other buffer already handed back means the
    // device had nothing left to play.
    if (d->started && !d->paused) {
        bool allDone = true;
        for (int32_t i = 0; i < AUDIO_BUFFER_COUNT; ++i)
            if (i != index && !audioBufferDone(device, i)) allDone = false;
        if (allDone) atomicIncrement(&gUnderruns);
    }
    d->started = true;
    WAVEHDR* h = &d->headers[index];
    h->dwFlags &= ~(DWORD)WHDR_DONE;
    waveOutWrite(d->wave, h, sizeof(WAVEHDR));
}

void waitAudioDevice(void* device, int32_t milliseconds)
{
    WaitForSingleObject(((WaveDevice*)device)->event, milliseconds < 0 ? INFINITE : (DWORD)milliseconds);
}

void wakeAudioDevice(void* device) { SetEvent(((WaveDevice*)device)->event); }

void pauseAudioDevice(void* device, bool paused)
{
    WaveDevice* d = (WaveDevice*)device;
    d->paused = paused;
    if (paused) waveOutPause(d->wave);
    else waveOutRestart(d->wave);
}

void closeAudioDevice(void* device)
{
    WaveDevice* d = (WaveDevice*)device;
    if (!d) return;
    waveOutReset(d->wave);
    for (int32_t i = 0; i < AUDIO_BUFFER_COUNT; ++i) waveOutUnprepareHeader(d->wave, &d->headers[i], sizeof(WAVEHDR));
    waveOutClose(d->wave);
    CloseHandle(d->event);
    memFree(d);
}

int32_t audioUnderrunCount() { return atomicLoad(&gUnderruns); }
