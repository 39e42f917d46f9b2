// What "--help" and "--version" print: the usage text (options, keys, files) and the program's
// name, version and build. Texts only; where they go is the caller's business.
#pragma once
#include <stdint.h>

struct TextBuf;

// The version every place that names one uses (the help, the photos' Exif software tag).
#define MIREWING_VERSION "0.1.0"

// `settingsPath` and `cachePath` are the folders of this user and system, shown as they are.
void appendHelpText(TextBuf* b, const char* settingsPath, const char* cachePath);
// "Quorvane Mirewing 0.1.0 (Windows x64, Build 2026-12-18)": the build is the platform and the
// program file's date, which is the date it was built for a copy that was not touched since.
void appendVersionText(TextBuf* b);
