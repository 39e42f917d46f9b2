// Frame recording ("--record PATH"): flies the seed at exactly 60 frames per second of flight,
// writes every frame as raw bytes to standard output (rows bottom-up, blue-green-red, 3 bytes a
// pixel) for a video encoder reading a pipe, and with music on synthesises 735 samples a frame in
// step and writes them as a float stereo WAV file at PATH. "--from" flies ahead without frames,
// "--duration" sets the length, "--res" the frame size. Main thread only.
#pragma once
#include <stdint.h>
#include "app/launch_options.h"
#include "app/modes/fixed_steps.h"
#include "base/text_builder.h"

enum { SAMPLES_PER_FRAME = 735 };  // 44100 Hz at 60 frames per second

// Frames of a recording: the integer part of duration x 60 + 0.5 (0 for none); -1 when that is
// more than a recording can hold (see recordingAllowed).
int64_t recordingFrameCount(float duration);
// True when the options' duration can be recorded: with music its WAV file must stay within the
// format's 32-bit sizes (a little over 3 h 22 min). Otherwise `message` receives one console line.
bool recordingAllowed(const LaunchOptions& options, TextBuf* message);

// The pre-roll to "--from" F: steps while the next step's time stays at or below F, and calls
// `prepare` after each step whose time is above F - 0.25 (so that the first frame has a previous
// view for motion blur). Returns the steps taken.
int64_t prerollTo(FixedStepClock* clock, float from, void (*prepare)());

// The whole mode; returns the exit code 0. A width whose row of 3 bytes a pixel is not a multiple
// of 4, and a frame that finds no memory, end the program with an "Aufnahme" message (exit code 1).
int32_t runRecording(const LaunchOptions& options);
