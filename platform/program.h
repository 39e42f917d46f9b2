// Layer platform/: everything that talks to the operating system, one small header per concern
// (window and context, input, files, system facts, threads, audio device, dialogs, console,
// memory), implemented in win32/ and linux/. Only this layer includes OS or window-system headers.
// Uses base/ only; what it needs from the application is declared here.
//
// The one function the application provides to the platform layer: the whole program from
// start-up to shutdown. Each platform's entry point calls it and ends the process with its
// result, so the platform needs nothing above it.
#pragma once
#include <stdint.h>

// Start-up, one of the run modes, shutdown; returns the process exit code.
int32_t programMain();
