// What the program answers without flying: "--help" (the usage text: options, keys, files),
// "--version" (name, version and build) and "--install"/"--uninstall"; and the message that
// points a user without a display to the runs that need none.
#pragma once
#include <stdint.h>

struct TextBuf;
struct LaunchOptions;

// The version every place that names one uses (the help, the photos' Exif software tag).
#define MIREWING_VERSION "0.1.0"

// `settingsPath` and `cachePath` are the folders of this user and system, shown as they are.
void appendHelpText(TextBuf* b, const char* settingsPath, const char* cachePath);
// "Quorvane Mirewing 0.1.0 (Windows x64, Build 2026-12-18)": the build is the platform and the
// program file's date, which is the date it was built for a copy that was not touched since.
void appendVersionText(TextBuf* b);

// Whether the options ask for one of the answers above instead of a run.
bool answersWithoutFlight(const LaunchOptions& options);
// Gives that answer (standard output, the parent's console or a message box) and returns the
// exit code.
int32_t answerWithoutFlight(const LaunchOptions& options);
// The fatal message when no window can be opened for want of a display.
const char* noDisplayMessage();
// The fatal messages of "--wallpaper" outside a Wayland session, and under a compositor that
// has no background layer for clients.
const char* noWallpaperSessionMessage();
const char* noLayerShellMessage();
