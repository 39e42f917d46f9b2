// stats.log: one append-only file, opened at most once per run, written line by line without
// buffering of its own so that lines are complete on disk even after an abrupt end.
// Log lines are plain ASCII: German letters and a few symbols are transliterated.
#pragma once
#include "base/text_builder.h"

// Opens (or creates) the log for appending; true when it is open afterwards.
bool openLog(const char* path);
bool logIsOpen();
// Writes one line followed by CR LF; does nothing while the log is closed.
void logLine(const char* text);
// The ASCII form of a UTF-8 text as logLine writes it (without the line end).
void transliterateForLog(TextBuf* out, const char* text);
