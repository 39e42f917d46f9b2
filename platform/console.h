// Standard output, standard error and the debugger output.
#pragma once
#include <stdint.h>

// Writes the text to standard output (when the process has one) and to the debugger output.
void consoleWrite(const char* text);
// Writes the text to standard error (when the process has one) and to the debugger output: for
// runs whose standard output carries data.
void errorWrite(const char* text);
// Raw bytes to standard output, in pieces; false when there is no standard output, when it is a
// terminal (a console window) rather than a pipe or a file, or when a write fails (the reader
// went away).
bool stdoutWrite(const void* data, int64_t bytes);
// Text the user asked for on the command line ("--help", "--version"): standard output where
// there is one; a Windows program started from a console window without redirection has none
// of its own and writes into its parent's console, and one started from Explorer shows the text
// in a message box with this caption.
void showRequestedText(const char* caption, const char* text);
