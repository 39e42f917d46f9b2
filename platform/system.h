// Clock, machine facts, environment and the command line as the OS hands it over.
#pragma once
#include <stdint.h>

// Wall-clock seconds since the clock base (taken when the main window is being created).
double secondsNow();
// Takes the clock base; the window code calls this first thing.
void startClock();
// Sleeps the calling thread.
void sleepMilliseconds(int32_t ms);
// Sleeps until secondsNow() reaches `seconds` (at once when it has passed), to within about a
// millisecond where the system offers timers that fine, without spinning.
void sleepUntil(double seconds);
// The system's calendar clock: seconds since 1970-01-01 00:00 UTC, with the fraction the system
// keeps (the clock-locked flight's time base; it follows the system's clock when that is set).
double utcSecondsNow();
// Low bits of the high-resolution counter mixed with the tick count: the seed when none is given.
uint32_t clockSeedBits();

struct DateTime {
    int32_t year, month, day, hour, minute, second;
};
DateTime localTimeNow();
// The program file's last-write time in local time; false when it cannot be read.
bool programFileTime(DateTime* out);
// Host name in UTF-8; "?" on failure.
void computerName(char* out, int32_t capacity);
// Processor model in UTF-8 without leading spaces; "unbekannt" when unknown.
void processorName(char* out, int32_t capacity);
int32_t processorCount();
// Which build this is, for the version line: "Windows x64" or "Linux x64".
const char* platformName();

enum PowerSource : int32_t { POWER_UNKNOWN = 0, POWER_MAINS = 1, POWER_BATTERY = 2 };
// What the machine runs on now: battery only while no mains supply is online and a battery of the
// system (not of a mouse or a headset) discharges; unknown where the system says nothing.
int32_t powerSource();

// Whether the desktop asks programs for reduced motion (Windows: client-area animations off;
// Linux: GNOME's animations off or the desktop portal's reduced-motion setting, or
// MIREWING_REDUCED_MOTION=1 or 0 where a test or a user says it). It asks the system each time:
// the program reads it once at start.
bool systemPrefersReducedMotion();

// Value of an environment variable in UTF-8; false when it is not set or does not fit.
bool environmentValue(const char* name, char* out, int32_t capacity);

// The command line as the OS delivers it: Windows gives one wide text that the program splits by
// its own rules; elsewhere the words come ready-made.
struct CommandLineSource {
    const uint16_t* wideText;  // null when the words are given
    int32_t wordCount;
    char* const* words;        // UTF-8 words, word 0 being the program
};
CommandLineSource commandLineSource();

// Opens a saved photo (or a folder) in the viewer; true when the viewer was started. Linux tries
// xdg-open, then gio.
bool openInViewer(const char* path);
