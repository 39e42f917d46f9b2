// Live music output: a time-critical thread renders one 1024-frame block ahead of each buffer
// the sound device hands back, with a volume ramp and a short fade on stop, and measures how much
// processor time the synthesis takes. The main thread starts, pauses and stops it, sets the volume
// and passes the flight's state and parameters to the composer under the audio lock.
// The device itself is the platform's (platform/audio_device.h).
#pragma once
#include <stdint.h>

// The device as a table of calls, so that tests can play through a stand-in.
struct AudioDeviceCalls {
    void* (*open)();
    int16_t* (*bufferSamples)(void* device, int32_t index);
    bool (*bufferDone)(void* device, int32_t index);
    void (*queue)(void* device, int32_t index);
    void (*wait)(void* device, int32_t milliseconds);
    void (*wake)(void* device);
    void (*pause)(void* device, bool paused);
    void (*close)(void* device);
};

// Plays through these calls from the next start on; null returns to the platform's device.
void useAudioDevice(const AudioDeviceCalls* calls);

// Sets up the composer for the seed and opens the default device; false (with nothing left
// allocated) when there is no device. True at once, changing nothing, when already running.
bool startAudio(uint32_t seed, int32_t mode, float volume, bool economy);
// Holds or resumes the device; only while running and only on a change.
void pauseAudio(bool paused);
// An open sound stream keeps some systems awake, so the device is closed while nothing can be
// heard and opened again when something can: at volume 0 once the ramp down has gone silent, when
// the music has been silent for a minute (it then goes on in its own time without a device until
// it sounds again), and after a pause of this many seconds (the music stands still until the
// pause ends). Closing and opening happen on the audio thread; none of this stops the output.
enum { AUDIO_PAUSE_REST_SECONDS = 10 };
void setAudioPauseRest(float seconds);
// Whether the output holds a device now (false before a start and after a stop).
bool audioDeviceOpen();
// The flight's state and surroundings, handed to the composer under the audio lock while running.
void sendState(int32_t state);
void sendParameters(float hour, float closeness, float jungle, float height);
// Target volume 0..1 (anything else is clamped, not-a-number counts as 0); the output ramps
// towards it over about half a second. Above 0 a device let go at volume 0 opens again.
void setVolume(float volume);
float audioVolume();
// Render time over audio time since the last call; 0 when no audio was produced in between.
float audioLoad();
// Fades out (220 ms), stops the thread and closes the device; only while running.
void stopAudio();
bool audioRunning();
// The flight state the music plays now (for the statistics line); a plain read, at most a
// block out of date.
int32_t playingMusicState();
