// The default sound output: 44.1 kHz, 16-bit stereo, fed through a ring of six buffers of 1024
// frames that are filled, queued, played and handed back in order. Only the device: the thread
// that renders into the buffers, the lock and the fades are the music's (music/audio_output.h).
#pragma once
#include <stdint.h>

enum { AUDIO_BUFFER_COUNT = 6, AUDIO_BUFFER_FRAMES = 1024 };

// Opens the default device with every buffer free; null when there is no device, and then
// nothing is left open.
void* openAudioDevice();
// The buffer's 2 x 1024 interleaved samples, to be written while the buffer is free.
int16_t* audioBufferSamples(void* device, int32_t index);
// True when the buffer has played (or was never queued) and may be filled again.
bool audioBufferDone(void* device, int32_t index);
// Hands a filled buffer to the device; buffers are queued in index order, round the ring.
void queueAudioBuffer(void* device, int32_t index);
// Sleeps until the device hands a buffer back, wakeAudioDevice is called, or the time is up.
void waitAudioDevice(void* device, int32_t milliseconds);
// Ends a wait early (from another thread).
void wakeAudioDevice(void* device);
// Holds or resumes playback where it stands.
void pauseAudioDevice(void* device, bool paused);
// Stops at once, drops what is still queued, and releases the device and its buffers.
void closeAudioDevice(void* device);
// How often a device of this process ran dry (played everything queued and had to stop) since
// the process started; read by the long-run health line.
int32_t audioUnderrunCount();
