// Standard output on Linux. There is no debugger output channel; standard output is enough.
#include "platform/console.h"
#include <errno.h>
#include <unistd.h>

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

bool stdoutWrite(const void* data, int64_t bytes)
{
    return writeAll(1, (const char*)data, bytes);
}
