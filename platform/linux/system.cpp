// Clock, machine facts, environment, command line and the viewer on Linux.
#include "platform/system.h"
#include "base/text_builder.h"
#include "platform/files.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Supplies the program with elapsed time, the local date, facts about the machine, environment
// values and its stored argument list, and starts the desktop's opener for a path. Clock readings
// are monotonic seconds counted from the last startClock, so that call has to come first. Likewise
// linuxSetCommandLine must run before commandLineSource; it keeps only the pointers, so the
// argument array must outlive their use. Text goes into the caller's buffer.
extern char** environ;

static int gArgc;
static char** gArgv;
static double gClockBase;

void linuxSetCommandLine(int argc, char** argv)
{
    gArgc = argc;
    gArgv = argv;
}

CommandLineSource commandLineSource()
{
    CommandLineSource s = {};
    s.wordCount = gArgc;
    s.words = gArgv;
    return s;
}

static double monotonicSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void startClock() { gClockBase = monotonicSeconds(); }

double secondsNow() { return monotonicSeconds() - gClockBase; }

void sleepMilliseconds(int32_t ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    // nanosleep writes the unslept rest back into ts, so a sleep broken by a signal goes on for
    // what is left: 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void sleepUntil(double seconds)
{
    double at = gClockBase + seconds;
    if (!(at > monotonicSeconds())) return;
    struct timespec ts;
    ts.tv_sec = (time_t)at;
    ts.tv_nsec = (long)((at - (double)ts.tv_sec) * 1e9);
    if (ts.tv_nsec > 999999999L) ts.tv_nsec = 999999999L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

double utcSecondsNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

uint32_t clockSeedBits()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    uint32_t ticks = (uint32_t)(ns / 1000000ull);
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    // Clearing the top bit keeps the seed non-negative when it is stored as a signed 32-bit
    // number.
    return ((uint32_t)ns ^ ticks ^ (uint32_t)wall.tv_nsec) & 0x7fffffffu;
}

static DateTime fromTm(const struct tm& t)
{
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return DateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

DateTime localTimeNow()
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return fromTm(t);
}

bool programFileTime(DateTime* out)
{
    struct stat st;
    if (stat("/proc/self/exe", &st) != 0) return false;
    struct tm t;
    if (!localtime_r(&st.st_mtime, &t)) return false;
    *out = fromTm(t);
    return true;
}

void computerName(char* out, int32_t capacity)
{
    char name[256];
    if (gethostname(name, sizeof name) != 0) {
        copyText(out, capacity, "?");
        return;
    }
    // gethostname need not terminate a name it had to cut.
    name[255] = 0;
    copyText(out, capacity, name[0] ? name : "?");
}

void processorName(char* out, int32_t capacity)
{
    char text[16384];
    int64_t n = readFilePrefix("/proc/cpuinfo", text, sizeof text - 1);
    if (n > 0) {
        text[n] = 0;
        const char* key = "model name";
        for (const char* line = text; *line;) {
            const char* k = key;
            const char* s = line;
            while (*k && *s == *k) ++s, ++k;
            // The key was matched to its end, so this line starts with it. An empty value falls
            // through to the next line.
            if (!*k) {
                while (*s == ' ' || *s == '\t' || *s == ':') ++s;
                TextBuf b = textBuf(out, capacity);
                while (*s && *s != '\n') appendChar(&b, *s++);
                if (b.length > 0) return;
            }
            while (*line && *line != '\n') ++line;
            if (*line) ++line;
        }
    }
    copyText(out, capacity, "unbekannt");
}

int32_t processorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int32_t)n : 1;
}

// One line of a power-supply attribute without its line end; false when the file is missing.
static bool readSupplyValue(const char* folder, const char* name, const char* attribute, char* out, int32_t capacity)
{
    char path[PATH_MAX_BYTES];
    TextBuf p = textBuf(path, sizeof path);
    appendText(&p, folder);
    appendChar(&p, '/');
    appendText(&p, name);
    appendChar(&p, '/');
    appendText(&p, attribute);
    if (p.truncated) return false;
    int64_t n = readFilePrefix(path, out, capacity - 1);
    if (n < 0) return false;
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ')) --n;
    out[n] = 0;
    return true;
}

int32_t powerSource()
{
    const char* folder = "/sys/class/power_supply";
    DIR* dir = opendir(folder);
    if (!dir) return POWER_UNKNOWN;
    bool mainsOnline = false, batteryPresent = false, discharging = false;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char type[32], value[32];
        if (!readSupplyValue(folder, entry->d_name, "type", type, sizeof type)) continue;
        if (textEquals(type, "Mains") || textEquals(type, "USB")) {
            if (readSupplyValue(folder, entry->d_name, "online", value, sizeof value) && value[0] == '1')
                mainsOnline = true;
        } else if (textEquals(type, "Battery")) {
            // A wireless mouse's or a headset's battery says nothing about the machine.
            if (readSupplyValue(folder, entry->d_name, "scope", value, sizeof value) && textEquals(value, "Device"))
                continue;
            batteryPresent = true;
            if (readSupplyValue(folder, entry->d_name, "status", value, sizeof value) &&
                textEquals(value, "Discharging"))
                discharging = true;
        }
    }
    closedir(dir);
    if (mainsOnline) return POWER_MAINS;
    if (discharging) return POWER_BATTERY;
    return batteryPresent ? POWER_MAINS : POWER_UNKNOWN;
}

bool environmentValue(const char* name, char* out, int32_t capacity)
{
    const char* v = getenv(name);
    // A value that does not fit with its terminator is refused, not cut: capacity 8 takes at most
    // 7 characters.
    if (!v || textLength(v) >= capacity) return false;
    copyText(out, capacity, v);
    return true;
}

// Openers still running or not yet collected: a generic xdg-open may wait for the viewer it
// starts, so it is never waited for; each call collects those that have ended since.
static pid_t gOpeners[16];

bool openInViewer(const char* path)
{
    int32_t free = -1;
    for (int32_t i = 0; i < 16; ++i) {
        int status;
        if (gOpeners[i] > 0 && waitpid(gOpeners[i], &status, WNOHANG) != 0) gOpeners[i] = 0;
        if (gOpeners[i] == 0 && free < 0) free = i;
    }
    // The path goes to the opener as one argument, never through a shell. The opener and what it
    // starts get the default action for a broken pipe, which this program ignores.
    // Desktops without xdg-utils often have GLib's opener.
    char* const argv[] = {(char*)"xdg-open", (char*)path, nullptr};
    char* const gioArgv[] = {(char*)"gio", (char*)"open", (char*)path, nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int r = posix_spawnp(&pid, "xdg-open", nullptr, &attributes, argv, environ);
    if (r != 0) r = posix_spawnp(&pid, "gio", nullptr, &attributes, gioArgv, environ);
    posix_spawnattr_destroy(&attributes);
    if (r != 0) return false;
    if (free >= 0) gOpeners[free] = pid;
    return true;
}

const char* platformName() { return "Linux x64"; }

// What a small desktop tool prints, at most capacity - 1 bytes; false when it cannot be started
// or exits with a failure. Its errors go nowhere; no shell is involved.
static bool toolOutput(char* const argv[], char* out, int32_t capacity)
{
    out[0] = 0;
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid;
    int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    int32_t n = 0;
    if (r == 0) {
        for (;;) {
            ssize_t got = read(fds[0], out + n, (size_t)(capacity - 1 - n));
            if (got > 0) n += (int32_t)got;
            else if (got < 0 && errno == EINTR) continue;
            // Past the room, the rest is drained so that the tool is not stuck on a full pipe.
            if (got <= 0 || n >= capacity - 1) {
                char sink[256];
                while (got > 0 && (got = read(fds[0], sink, sizeof sink)) != 0)
                    if (got < 0 && errno != EINTR) break;
                break;
            }
        }
    }
    close(fds[0]);
    out[n] = 0;
    if (r != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static bool containsText(const char* text, const char* part)
{
    for (; *text; ++text) {
        int32_t i = 0;
        while (part[i] && text[i] == part[i]) ++i;
        if (!part[i]) return true;
    }
    return false;
}

bool systemPrefersReducedMotion()
{
    // A test (or a user on a desktop we cannot ask) says it outright.
    const char* told = getenv("MIREWING_REDUCED_MOTION");
    if (told && *told) return told[0] == '1';
    char answer[256];
    // GNOME and the desktops that share its settings: animations switched off.
    char* gnome[] = {(char*)"gsettings", (char*)"get", (char*)"org.gnome.desktop.interface", (char*)"enable-animations",
                     nullptr};
    if (toolOutput(gnome, answer, sizeof answer)) {
        if (containsText(answer, "false")) return true;
        if (containsText(answer, "true")) return false;
    }
    // The desktop portal's appearance setting (1: reduced). Only on a running session bus: asking
    // without one would start a bus of its own.
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return false;
    char* portal[] = {(char*)"gdbus", (char*)"call", (char*)"--session", (char*)"--timeout", (char*)"1",
                      (char*)"--dest", (char*)"org.freedesktop.portal.Desktop", (char*)"--object-path",
                      (char*)"/org/freedesktop/portal/desktop", (char*)"--method",
                      (char*)"org.freedesktop.portal.Settings.ReadOne", (char*)"org.freedesktop.appearance",
                      (char*)"reduced-motion", nullptr};
    return toolOutput(portal, answer, sizeof answer) && containsText(answer, "uint32 1");
}
