// Threads, critical sections and auto-reset events on Windows.
#include "platform/threads.h"
#include "platform/memory.h"
#include "platform/win32/win32_common.h"

// Wraps Windows threads, critical sections and events behind untyped pointers. A new thread
// receives its function and argument in a heap record, which threadMain copies and frees before
// calling the function. A thread handle must go to either joinThread or detachThread, once,
// because both close it.
struct ThreadStart {
    ThreadFunction function;
    void* argument;
};

static DWORD WINAPI threadMain(void* p)
{
    // The record is the thread's own from here on.
    ThreadStart start = *(ThreadStart*)p;
    memFree(p);
    start.function(start.argument);
    return 0;
}

void* startThread(ThreadFunction function, void* argument, bool timeCritical)
{
    ThreadStart* s = (ThreadStart*)memAlloc(sizeof(ThreadStart));
    if (!s) return nullptr;
    s->function = function;
    s->argument = argument;
    // Created suspended so that the priority is in place before the function begins.
    HANDLE thread = CreateThread(nullptr, 0, threadMain, s, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        // The thread never ran, so the record is still owned here.
        memFree(s);
        return nullptr;
    }
    if (timeCritical) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(thread);
    return thread;
}

void joinThread(void* thread)
{
    if (!thread) return;
    WaitForSingleObject((HANDLE)thread, INFINITE);
    CloseHandle((HANDLE)thread);
}

void detachThread(void* thread)
{
    if (thread) CloseHandle((HANDLE)thread);
}

void* createLock()
{
    CRITICAL_SECTION* lock = (CRITICAL_SECTION*)memAlloc(sizeof(CRITICAL_SECTION));
    if (lock) InitializeCriticalSection(lock);
    return lock;
}

void lockAcquire(void* lock) { EnterCriticalSection((CRITICAL_SECTION*)lock); }
void lockRelease(void* lock) { LeaveCriticalSection((CRITICAL_SECTION*)lock); }

// No thread may hold the lock or wait for it at this point.
void destroyLock(void* lock)
{
    if (!lock) return;
    DeleteCriticalSection((CRITICAL_SECTION*)lock);
    memFree(lock);
}

// Starts unsignalled and resets itself: a signal releases one wait, and several signals before a
// wait count as one.
void* createEvent() { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

void signalEvent(void* event) { SetEvent((HANDLE)event); }

bool waitEvent(void* event, int32_t milliseconds)
{
    // A negative time waits without limit and 0 only checks. A timeout and a failed wait both give
    // false.
    return WaitForSingleObject((HANDLE)event, milliseconds < 0 ? INFINITE : (DWORD)milliseconds) == WAIT_OBJECT_0;
}

void destroyEvent(void* event)
{
    if (event) CloseHandle((HANDLE)event);
}
