// The writer threads and their count.
#include "app/background_writers.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/threads.h"

// Hands work to detached threads and counts the pieces still running. A detached thread cannot be
// joined, so waiting means polling this count in 10 ms steps.
static int32_t gRunningWriters;

struct BackgroundStart {
    BackgroundWork function;
    void* argument;
};

static void backgroundMain(void* p)
{
    BackgroundStart start = *(BackgroundStart*)p;
    memFree(p);
    start.function(start.argument);
    atomicDecrement(&gRunningWriters);
}

void runInBackground(BackgroundWork function, void* argument)
{
    BackgroundStart* start = (BackgroundStart*)memAlloc(sizeof(BackgroundStart));
    if (!start) {
        function(argument);
        return;
    }
    start->function = function;
    start->argument = argument;
    // Counted before the thread starts, so a wait that begins right after this call cannot see 0
    // while the work is pending. If no thread starts, backgroundMain runs here and lowers the
    // count again.
    atomicIncrement(&gRunningWriters);
    void* thread = startThread(backgroundMain, start, false);
    if (thread) detachThread(thread);
    else backgroundMain(start);
}

int32_t runningWriters() { return atomicLoad(&gRunningWriters); }

bool waitForWriters(int32_t milliseconds)
{
    for (int32_t i = 0; i < milliseconds / 10 && runningWriters() > 0; ++i) sleepMilliseconds(10);
    return runningWriters() == 0;
}
