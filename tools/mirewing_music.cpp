// mirewing-music: renders a seed's music offline into a 32-bit float stereo WAV (44.1 kHz), for
// listening, spectrograms and tests. The flight is stood in for by a state (or a schedule of
// states) with typical surroundings for each; the hour is fixed or runs as the program's
// 20-minute day. The file appears complete or not at all: it is written under a temporary name
// and renamed when every byte is on disk.
//
//   mirewing-music --seed S --seconds T --hour H [--state N | --schedule T:N,T:N,...]
//                  [--clock] [--economy] [--closeness X] [--jungle J] [--height M] --out F.wav
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "music/composer.h"
#include "music/synth.h"
#include "capture/wav_header.h"
#include "world/day_clock.h"

namespace {

// Parses the options into one Options object whose schedule begins at second 0, then renders the
// music block by block into the file. A block holds at most BLOCK_FRAMES frames and is cut short
// where the schedule changes state, so changes land on their exact frame. Before each block the
// surroundings for the current state and time are sent to the composer. A failed write ends the
// loop, and the temporary file is removed.
enum { MAX_SCHEDULE = 256, BLOCK_FRAMES = 1024 };

// A state and the second at which it begins; it holds until the next entry starts. The state
// indexes the tables of typical values, so it must stay within 0 to 4.
struct ScheduleEntry {
    double seconds;
    int32_t state;
};

struct Options {
    uint32_t seed = 1;
    // Negative means not given; parseArgs rejects that at its end, so --seconds is required while
    // the hour has a default.
    double seconds = -1.0;
    float hour = 12.0f;
    bool runningClock = false;
    bool economy = false;
    float closeness = -1.0f, jungle = 0.5f, height = -1.0f;  // negative: the state's typical value
    ScheduleEntry schedule[MAX_SCHEDULE];
    int32_t scheduleCount = 0;
    const char* out = nullptr;
};

// Typical surroundings the flight reports in each state: height above ground (m) and closeness
// to the river.
const float kTypicalHeight[5] = {25.0f, 90.0f, 240.0f, 110.0f, 90.0f};
// Indexed by state number like the heights above: state 2 gives 240 m and closeness 0.
const float kTypicalCloseness[5] = {0.8f, 0.3f, 0.0f, 0.2f, 0.2f};

void usage()
{
    fprintf(stderr,
            "usage: mirewing-music --seed S --seconds T --hour H [--state N | --schedule T:N,...]\n"
            "                      [--clock] [--economy] [--closeness X] [--jungle J] [--height M] --out F.wav\n"
            "  states: 0 Valley, 1 Climb, 2 Ridge, 3 Dive, 4 Mid; a schedule lists start seconds and states\n"
            "  --clock lets the hour run as in the program (a 20-minute day)\n");
}

// Accepts a text only if all of it is a number: an empty text, "12x", NaN and values out of
// double's range fail. On failure *out keeps its old value.
bool parseDouble(const char* text, double* out)
{
    char* end = nullptr;
    // strtod leaves errno alone on success, so an old error would otherwise be taken for a range
    // error.
    errno = 0;
    double v = strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || v != v) return false;
    *out = v;
    return true;
}

bool parseState(const char* text, int32_t* out)
{
    double v;
    // The range is tested before the cast, so the conversion to an integer is defined. "2" and
    // "2.0" pass, "2.5" does not.
    if (!parseDouble(text, &v) || v < 0.0 || v > 4.0 || v != (double)(int32_t)v) return false;
    *out = (int32_t)v;
    return true;
}

// Reads items such as "0:0,30:2" in order. Start times must rise strictly and the first must be 0,
// since main takes its opening state from entry 0. An empty item fails, but one comma at the end
// is accepted.
bool parseSchedule(const char* text, Options* o)
{
    const char* p = text;
    double last = -1.0;
    while (*p) {
        char item[64];
        size_t n = strcspn(p, ",");
        if (n == 0 || n >= sizeof item) return false;
        memcpy(item, p, n);
        item[n] = '\0';
        p += n;
        if (*p == ',') ++p;
        char* colon = strchr(item, ':');
        // Overwriting the colon splits the item into two strings, which the parsers then check to
        // their ends.
        if (!colon || o->scheduleCount >= MAX_SCHEDULE) return false;
        *colon = '\0';
        ScheduleEntry e;
        if (!parseDouble(item, &e.seconds) || !parseState(colon + 1, &e.state) || e.seconds < 0.0 || e.seconds <= last) return false;
        last = e.seconds;
        o->schedule[o->scheduleCount++] = e;
    }
    return o->scheduleCount > 0 && o->schedule[0].seconds == 0.0;
}

// The two switches take no value; the other options consume the next argument. --state and
// --schedule share haveState, so only one of them may appear, and only once.
bool parseArgs(int argc, char** argv, Options* o)
{
    bool haveState = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double d;
        if (!strcmp(a, "--clock")) o->runningClock = true;
        else if (!strcmp(a, "--economy")) o->economy = true;
        else if (!value) return false;
        else {
            ++i;
            if (!strcmp(a, "--seed")) {
                // A double holds each 32-bit integer exactly, so no seed is rounded; fractions and
                // values outside the range are refused.
                if (!parseDouble(value, &d) || d < 0.0 || d > 4294967295.0 || d != (double)(uint32_t)d) return false;
                o->seed = (uint32_t)d;
            } else if (!strcmp(a, "--seconds")) {
                if (!parseDouble(value, &d) || d <= 0.0 || d * 44100.0 > (double)WAV_MAX_FRAMES) return false;
                o->seconds = d;
            } else if (!strcmp(a, "--hour")) {
                if (!parseDouble(value, &d) || d < 0.0 || d > 24.0) return false;
                o->hour = (float)d;
            } else if (!strcmp(a, "--state")) {
                int32_t s;
                if (haveState || !parseState(value, &s)) return false;
                o->schedule[0] = ScheduleEntry{0.0, s};
                o->scheduleCount = 1;
                haveState = true;
            } else if (!strcmp(a, "--schedule")) {
                if (haveState || !parseSchedule(value, o)) return false;
                haveState = true;
            } else if (!strcmp(a, "--closeness")) {
                if (!parseDouble(value, &d) || d < 0.0 || d > 1.0) return false;
                o->closeness = (float)d;
            } else if (!strcmp(a, "--jungle")) {
                if (!parseDouble(value, &d) || d < 0.0 || d > 1.0) return false;
                o->jungle = (float)d;
            } else if (!strcmp(a, "--height")) {
                if (!parseDouble(value, &d)) return false;
                o->height = (float)d;
            } else if (!strcmp(a, "--out")) {
                o->out = value;
            } else {
                return false;
            }
        }
    }
    // Without a state option the whole piece plays in state 0.
    if (!haveState) o->schedule[0] = ScheduleEntry{0.0, 0}, o->scheduleCount = 1;
    return o->out && o->seconds > 0.0;
}

// With the running clock, 1200 s make one day: 300 s advance the phase by 0.25. Whole days are cut
// off in double before narrowing to float, so a phase of 1.15 becomes 0.15.
float hourAt(const Options& o, double seconds)
{
    if (!o.runningClock) return o.hour;
    double phase = (double)phaseFromHour(o.hour) + seconds / 1200.0;
    return hourFromPhase((float)(phase - (double)(int64_t)phase));
}

// A value from the command line replaces the typical one for the whole run; a negative one leaves
// the choice to the state's table.
void sendSurroundings(const Options& o, int32_t state, double seconds)
{
    float closeness = o.closeness >= 0.0f ? o.closeness : kTypicalCloseness[state];
    float height = o.height >= 0.0f ? o.height : kTypicalHeight[state];
    setParameters(hourAt(o, seconds), closeness, o.jungle, height);
}

bool writeAll(FILE* f, const void* data, size_t bytes) { return fwrite(data, 1, bytes, f) == bytes; }

}  // namespace

int main(int argc, char** argv)
{
    static Options o;
    if (!parseArgs(argc, argv, &o)) {
        usage();
        return 2;
    }

    int64_t frames = (int64_t)(o.seconds * 44100.0 + 0.5);
    char temp[4096];
    // The suffix keeps the file in the output's directory, so the rename stays on one file system,
    // and the process id separates parallel runs. snprintf returns the length it needed, so a
    // result at or above the buffer size means the name was cut.
    if (snprintf(temp, sizeof temp, "%s.partial-%ld", o.out, (long)getpid()) >= (int)sizeof temp) {
        fprintf(stderr, "mirewing-music: output path too long\n");
        return 1;
    }
    FILE* f = fopen(temp, "wb");
    if (!f) {
        fprintf(stderr, "mirewing-music: cannot write %s: %s\n", temp, strerror(errno));
        return 1;
    }

    int32_t state = o.schedule[0].state;
    sendSurroundings(o, state, 0.0);
    setupMusic(o.seed, state);
    setEconomyMode(o.economy);

    uint8_t header[WAV_HEADER_BYTES];
    // The header carries the final frame count from the start, so the loop must write exactly that
    // many frames.
    floatWavHeader(header, frames);
    bool ok = writeAll(f, header, sizeof header);

    static float block[2 * BLOCK_FRAMES];
    // Entry 0 has already been used to set up the music.
    int32_t next = 1;
    int64_t written = 0;
    while (ok && written < frames) {
        int64_t until = frames;
        if (next < o.scheduleCount) {
            int64_t change = (int64_t)(o.schedule[next].seconds * 44100.0 + 0.5);
            // After a change the loop starts over, so entries that round to the same frame are all
            // requested before the next block is rendered.
            if (change <= written) {
                state = o.schedule[next++].state;
                requestState(state);
                continue;
            }
            // Ends the block at the change. One at 0.5 s is frame 22050: after 21 full blocks
            // (21504 frames) the next has 546.
            if (change < until) until = change;
        }
        int32_t n = until - written < BLOCK_FRAMES ? (int32_t)(until - written) : BLOCK_FRAMES;
        // The flight reports its surroundings every frame; once per block is as fine-grained.
        sendSurroundings(o, state, (double)written / 44100.0);
        renderBlock(block, n);
        // Eight bytes per frame: two channels of 4-byte floats.
        ok = writeAll(f, block, (size_t)n * 8);
        written += n;
    }

    // fflush must come first, as fsync covers only what has left the stdio buffer.
    ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands on the left so that the file is closed even after an earlier failure.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp, o.out) != 0) {
        fprintf(stderr, "mirewing-music: writing %s failed: %s\n", o.out, strerror(errno));
        remove(temp);
        return 1;
    }
    printf("%s: %lld frames, seed %u\n", o.out, (long long)frames, o.seed);
    return 0;
}
