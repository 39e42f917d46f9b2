// stats.log: opening it with its header. The periodic lines and the benchmark report join the
// same file and console once the frame statistics exist.
#pragma once
#include "app/launch_options.h"

// Opens the log (program folder first, then the settings folder; a log above 2 MB starts afresh)
// and writes the five header lines. Without a writable folder the log stays closed.
void writeStatsHeader(const LaunchOptions& options, const char* rendererName);
