// The recording: duration limits, the pre-roll, frames to standard output and the music in step.
#include "app/modes/recording.h"
#include "app/app_state.h"
#include "app/flight_frame.h"
#include "app/modes/output_target.h"
#include "capture/wav_file.h"
#include "music/synth.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"

// Beyond this many frames (about 414 days) a frame count would not fit the integers that count
// frames and samples elsewhere.
static const int64_t RECORDING_FRAMES_MAX = 0x7FFFFFFF;
// The most frames whose sound still fits a WAV file's 32-bit sizes.
static const int64_t WAV_RECORDING_FRAMES_MAX = WAV_MAX_FRAMES / SAMPLES_PER_FRAME;

int64_t recordingFrameCount(float duration)
{
    float frames = duration * 60.0f + 0.5f;
    if (!(frames >= 1.0f)) return 0;
    if (frames >= (float)RECORDING_FRAMES_MAX) return -1;
    return (int64_t)frames;
}

bool recordingAllowed(const LaunchOptions& options, TextBuf* message)
{
    int64_t frames = recordingFrameCount(options.duration);
    int64_t limit = options.music ? WAV_RECORDING_FRAMES_MAX : RECORDING_FRAMES_MAX;
    if (frames >= 0 && frames <= limit) return true;
    appendText(message, "Aufnahme: Dauer ");
    appendFixed(message, options.duration, 1, 0);
    appendText(message, " s nicht m\xC3\xB6glich, h\xC3\xB6" "chstens ");
    appendFixed(message, (float)((double)limit / 60.0), 1, 0);
    appendText(message, options.music ? " s: mehr fasst die WAV-Datei der Musik nicht (ohne Musik: --nomusic).\n" : " s.\n");
    return false;
}

int64_t prerollTo(FixedStepClock* clock, float from, void (*prepare)())
{
    int64_t steps = 0;
    while (stepFits(*clock, from)) {
        takeFixedStep(clock);
        ++steps;
        if (clock->time > from - 0.25f) prepare();
    }
    return steps;
}

// The mode's output, for the pre-roll's hook.
static GLuint gRecordTarget;
static int32_t gRecordWidth, gRecordHeight;

static void prepareRecordedFrame()
{
    prepareFlightFrame(flightFrameInputs(FIXED_STEP, gRecordTarget, gRecordWidth, gRecordHeight));
}

int32_t runRecording(const LaunchOptions& options)
{
    int32_t w = 0, h = 0;
    GLuint target = setupOutputTarget(options, &w, &h);
    // The encoder reads rows of exactly 3 x width bytes; the read-back pads rows to 4 bytes.
    if ((w * 3) % 4 != 0) fatalError("Aufnahme", "Breite muss durch 4 teilbar sein.");
    gRecordTarget = target;
    gRecordWidth = w;
    gRecordHeight = h;

    const int64_t frameBytes = (int64_t)w * h * 3;
    uint8_t* frame = (uint8_t*)memAlloc((size_t)frameBytes);
    // Standard output carries the frames: a message can only go where a fatal error's goes.
    if (!frame) fatalError("Aufnahme", "Nicht genug Speicher f\xC3\xBCr ein Bild.");

    FixedStepClock clock = {};
    prerollTo(&clock, options.from, prepareRecordedFrame);

    // Nothing may be printed from here on: standard output is the video.
    WavStream wav = {};
    bool withSound = gApp.recordingMusic && beginWavStream(&wav, options.recordPath);
    static float samples[SAMPLES_PER_FRAME * 2];
    const int64_t frames = recordingFrameCount(options.duration);
    for (int64_t i = 0; i < frames; ++i) {
        takeFixedStep(&clock);
        renderFlightFrame(flightFrameInputs(FIXED_STEP, target, w, h));
        readPixelsNow(target, w, h, frame);
        // A reader that went away ends the recording; the sound of the frames written stays.
        if (!stdoutWrite(frame, frameBytes)) break;
        if (withSound) {
            // The composer runs in step with the samples; the flight has reported this frame's state.
            renderBlock(samples, SAMPLES_PER_FRAME);
            appendWavFrames(&wav, samples, SAMPLES_PER_FRAME);
        }
    }
    const bool soundWritten = withSound && finishWavStream(&wav);
    // The frames went out whole whatever became of the sound track; a track that could not be
    // written (a full disk, a size limit, a folder that is missing or read-only) left the earlier
    // file at its path alone, and the user learns it where the frames do not go.
    if (gApp.recordingMusic && !soundWritten) {
        char storage[PATH_MAX_BYTES + 96];
        TextBuf message = textBuf(storage, sizeof storage);
        appendText(&message, "Aufnahme: WAV-Datei nicht geschrieben: ");
        appendText(&message, options.recordPath);
        appendText(&message, "\n");
        errorWrite(storage);
    }
    memFree(frame);
    return 0;
}
