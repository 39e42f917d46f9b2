// Standard output, standard error and the debugger output.
#pragma once
#include <stdint.h>

// Writes the text to standard output (when the process has one) and to the debugger output.
void consoleWrite(const char* text);
// Raw bytes to standard output, in pieces; false when there is no standard output or a write fails.
bool stdoutWrite(const void* data, int64_t bytes);
