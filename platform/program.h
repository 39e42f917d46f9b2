// The one function the application provides to the platform layer: the whole program from
// start-up to shutdown. Each platform's entry point calls it and ends the process with its
// result, so the platform needs nothing above it.
#pragma once
#include <stdint.h>

// Start-up, one of the run modes, shutdown; returns the process exit code.
int32_t programMain();
