// The health line of long unattended runs: once a minute of wall-clock time, the frames drawn,
// the OpenGL errors the driver reported through its debug output, the times the sound device
// ran dry, the origin shifts and the program's own heap in use, appended to the file that MIREWING_HEALTH_LOG names. Without
// that variable nothing here does anything, so an ordinary run draws and writes exactly as before.
#pragma once
#include <stdint.h>

// Reads the variable and, when it names a file, turns the driver's debug output on (the GL
// context must be current). False when no health line is wanted or the file cannot be opened.
bool startHealthLog();
// After every presented frame: counts it and writes the line when a minute has passed.
void healthTick(float simulationSeconds);
// OpenGL errors the debug output has reported since startHealthLog.
int32_t healthGlErrors();
