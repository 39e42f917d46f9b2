// The linker's entry point on Windows: no C run-time start-up runs before it. It runs the
// program and ends the process with its result.
#include "platform/program.h"
#include "platform/window.h"

extern "C" void mirewingEntry() { exitProcess(programMain()); }
