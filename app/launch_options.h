// Launch options: the user's settings overridden word by word by the command line.
// Built once at start-up and read-only afterwards, except seed and time of day, which a
// location code may replace.
#pragma once
#include <stdint.h>
#include "platform/window.h"

enum RunMode : int32_t { RUN_INTERACTIVE = 0, RUN_SCREENSAVER = 1, RUN_PREVIEW = 2, RUN_CONFIG = 3 };

enum { MAX_SHOT_TIMES = 256, MAX_WORDS = 64, WORD_POOL_BYTES = 8192, MAX_WORD_UNITS = 1023 };
// The user's render scale ("--scale"): a hundredth up to four times the preset's internal size.
static const float SCALE_MIN = 0.01f;
static const float SCALE_MAX = 4.0f;

struct LaunchOptions {
    int32_t runMode;
    uint64_t parentWindow;
    bool windowed;
    bool hidden;
    bool stats;
    bool music;
    bool treeDebug;
    bool clock;
    bool mouseFuzz;
    bool ruinView;
    bool fallView;
    bool flatTerrain;
    bool clean;
    bool calm;            // the calm flight: "--calm", settings `calm`, or the system's reduced motion
    bool calmFromSystem;  // calm is for the system to say (read once at start by parseLaunchOptions)
    float speed;
    float scale;
    float volume;    // 0..1
    float duration;  // seconds; 0 or less means none
    float from;      // seconds
    int32_t quality; // negative: automatic
    int32_t frameCap; // frames per second at most; 0: the display's rate
    uint32_t seed;
    const char* shotPath;      // into the word pool, or null
    const char* recordPath;
    const char* locationCode;
    float shotTimes[MAX_SHOT_TIMES];
    int32_t shotTimeCount;
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t benchCount;
    float sunElevation;  // degrees; used when above -90
    float sunAzimuth;
    float timeOfDay;     // hours
    // A screensaver host's display mode (X11): the host names the window to draw into by
    // "-window-id", by XSCREENSAVER_WINDOW or, with "-root", the screen's root window.
    bool hosted;
    const char* hostWindowText;    // the id as given, not yet checked; null for the root window
    const char* hostWindowSource;  // where that text came from, for the error line
    bool showFps;                  // "-fps": the frame rate goes to standard output
    bool help;                     // "--help", "-h", "/?": the usage text instead of a run
    bool version;                  // "--version"
    bool install, uninstall;       // "--install", "--uninstall": the screensaver for this user (Windows)
    // "--sync" (or sync=1 in the settings): the flight follows the calendar clock, so that every
    // instance with the same seed shows the same moment. The seed is then "--seed" or the settings'
    // sync_seed, the hour the day clock shows at each flight's start "--time" or 05:00.
    bool sync;
    // With sync, the times of "--at" as moments of the clock (seconds since 1970-01-01 00:00 UTC),
    // read in double precision; without "--at" the one shot is of the moment the run starts.
    double shotMoments[MAX_SHOT_TIMES];
    bool shotAtStart;
    // What the other monitors show (MonitorMode, settings.ini's "monitors", "--monitors black|panorama")
    // and the frames between them for the panorama ("bezel", "--bezel MM"). A panorama of the
    // screensaver host's one instance per monitor follows the clock, so that all show one moment.
    int32_t monitorMode;
    float bezelMm;
    bool wallpaper;                // "--wallpaper": the flight as the desktop's background (Wayland)
    bool x11;                      // "--x11": an X11 window also in a Wayland session (Linux)
};

// The command line split into UTF-8 words that live in one process-wide pool.
struct WordTable {
    const char* words[MAX_WORDS];
    int32_t count;
};

// Splits a wide command line: spaces and tabs separate words, a double quote toggles quoting and
// is dropped, there is no escape character. Fills at most `capacity` words.
int32_t splitCommandLine(const uint16_t* text, WordTable* table, int32_t capacity);
// Takes words the OS has already split (word 0 the program), with the same limits.
int32_t storeCommandWords(char* const* words, int32_t wordCount, WordTable* table, int32_t capacity);

// The program file name ends in ".scr" (letters in any case, the dot exactly) and is longer than
// the extension alone.
bool isScreensaverFileName(const char* path);

// What a screensaver host that hands over a window by id (X11) adds to the command line. Given
// only where the platform has such a host; the words then also take "-root", "-window-id ID" and
// "-fps" (each also with two dashes), and the window the host names in its environment
// (`environmentWindow`, null or empty for none) counts as well.
struct HostContext {
    const char* environmentWindow;
};

struct Settings;
// Applies the words to options that already hold the settings and defaults, then resolves the
// derived fields. `screensaverFile` tells whether the program file ends in ".scr";
// `clockSeed` is the seed when none is given. A host window (-window-id before the environment
// before -root) makes the run a screensaver run (run mode 1) with the music the screensaver is
// set to, and keeps it out of stats.log, which the host's one instance per monitor would
// otherwise write at the same time.
// Bad words change nothing of the above: each unknown option and each value that is not read as
// given adds a line to `complaints` (when given) naming the value the run takes instead.
struct TextBuf;
void applyLaunchWords(LaunchOptions* options, const Settings& settings, const WordTable& words,
                      bool screensaverFile, uint32_t clockSeed, const HostContext* host = nullptr,
                      TextBuf* complaints = nullptr);
// Fresh options from built-in defaults and settings, before any word is applied.
void defaultLaunchOptions(LaunchOptions* options, const Settings& settings);
// The whole sequence: settings file, defaults, clock seed, command line, derived fields.
LaunchOptions parseLaunchOptions();

// Reads an X window id as hosts write it: "0x" and hex digits, or decimal digits, and nothing
// else; 0 and ids beyond 32 bits are refused.
bool parseWindowId(const char* text, uint64_t* out);

// A run that needs nobody at the screen: still shots, recording or benchmark.
bool isUnattended(const LaunchOptions& options);
// Window mode for these options (window choice, run mode, wallpaper, host window, unattended,
// hidden; later rules win).
int32_t chooseWindowMode(const LaunchOptions& options);
