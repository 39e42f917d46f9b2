// Clock, machine facts, environment, command line and the viewer on Linux.
#include "platform/system.h"
#include "base/text_builder.h"
#include "platform/files.h"
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
    while (nanosleep(&ts, &ts) != 0) {
    }
}

uint32_t clockSeedBits()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    uint32_t ticks = (uint32_t)(ns / 1000000ull);
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    return ((uint32_t)ns ^ ticks ^ (uint32_t)wall.tv_nsec) & 0x7fffffffu;
}

static DateTime fromTm(const struct tm& t)
{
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

bool environmentValue(const char* name, char* out, int32_t capacity)
{
    const char* v = getenv(name);
    if (!v || textLength(v) >= capacity) return false;
    copyText(out, capacity, v);
    return true;
}

bool openInViewer(const char* path)
{
    // The path goes to the opener as one argument, never through a shell.
    char* const argv[] = {(char*)"xdg-open", (char*)path, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the file on and exits at once; collect it so no zombie stays behind.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
