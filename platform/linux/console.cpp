// Standard output on Linux. There is no debugger output channel; standard output is enough.
#include "platform/console.h"
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

// Standard output was closed when the program started: it has none.
static bool gNoStandardOutput;

// A closed standard stream would hand its number to the next file the program opens, and text
// meant for the console (or a recording's frames) would land in that file. Closed ones are taken
// by /dev/null before anything else is opened.
void linuxGuardStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) gNoStandardOutput = true;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

static bool writeAll(int fd, const char* data, int64_t bytes)
{
    while (bytes > 0) {
        int64_t piece = bytes > 16777216 ? 16777216 : bytes;
        ssize_t n = write(fd, data, (size_t)piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        bytes -= n;
    }
    return true;
}

void consoleWrite(const char* text)
{
    int64_t n = 0;
    while (text[n]) ++n;
    writeAll(1, text, n);
}

void errorWrite(const char* text)
{
    int64_t n = 0;
    while (text[n]) ++n;
    writeAll(2, text, n);
}

bool stdoutWrite(const void* data, int64_t bytes)
{
    // Raw data goes to a pipe or a file, never onto a terminal.
    if (gNoStandardOutput || isatty(1)) return false;
    return writeAll(1, (const char*)data, bytes);
}

void showRequestedText(const char*, const char* text) { consoleWrite(text); }
