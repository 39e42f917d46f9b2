// Threads, locks and events over POSIX threads.
#include "platform/threads.h"
#include "platform/memory.h"
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

struct ThreadStart {
    ThreadFunction function;
    void* argument;
    pthread_t handle;
    int32_t owners;  // the creator and the thread; the last one to let go frees the record
};

static void releaseStart(ThreadStart* s)
{
    if (__atomic_sub_fetch(&s->owners, 1, __ATOMIC_ACQ_REL) == 0) memFree(s);
}

static void* threadMain(void* p)
{
    ThreadStart* s = (ThreadStart*)p;
    s->function(s->argument);
    releaseStart(s);
    return nullptr;
}

void* startThread(ThreadFunction function, void* argument, bool timeCritical)
{
    ThreadStart* s = (ThreadStart*)memAlloc(sizeof(ThreadStart));
    if (!s) return nullptr;
    s->function = function;
    s->argument = argument;
    s->owners = 2;
    // A time-critical thread is real-time from its first instruction, so that threads it starts
    // itself (a sound library's helpers) inherit that. Real-time scheduling needs rights a normal
    // user rarely has; without them the thread starts as any other.
    bool started = false;
    if (timeCritical) {
        pthread_attr_t attr;
        struct sched_param param = {};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        if (pthread_attr_init(&attr) == 0) {
            if (pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
                pthread_attr_setschedpolicy(&attr, SCHED_RR) == 0 && pthread_attr_setschedparam(&attr, &param) == 0) {
                started = pthread_create(&s->handle, &attr, threadMain, s) == 0;
            }
            pthread_attr_destroy(&attr);
        }
    }
    if (!started && pthread_create(&s->handle, nullptr, threadMain, s) != 0) {
        memFree(s);
        return nullptr;
    }
    return s;
}

void joinThread(void* thread)
{
    ThreadStart* s = (ThreadStart*)thread;
    if (!s) return;
    pthread_join(s->handle, nullptr);
    releaseStart(s);
}

void detachThread(void* thread)
{
    ThreadStart* s = (ThreadStart*)thread;
    if (!s) return;
    pthread_detach(s->handle);
    releaseStart(s);
}

void* createLock()
{
    pthread_mutex_t* m = (pthread_mutex_t*)memAlloc(sizeof(pthread_mutex_t));
    if (!m) return nullptr;
    // The audio thread runs real-time and shares a lock with the main thread: whoever holds it
    // runs at the priority of whoever waits, so a busy machine cannot park the holder while the
    // sound runs dry.
    pthread_mutexattr_t attr;
    bool inherit = pthread_mutexattr_init(&attr) == 0;
    if (inherit && pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0) {
        pthread_mutexattr_destroy(&attr);
        inherit = false;
    }
    pthread_mutex_init(m, inherit ? &attr : nullptr);
    if (inherit) pthread_mutexattr_destroy(&attr);
    return m;
}

void lockAcquire(void* lock) { pthread_mutex_lock((pthread_mutex_t*)lock); }
void lockRelease(void* lock) { pthread_mutex_unlock((pthread_mutex_t*)lock); }

void destroyLock(void* lock)
{
    if (!lock) return;
    pthread_mutex_destroy((pthread_mutex_t*)lock);
    memFree(lock);
}

struct Event {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signalled;
};

void* createEvent()
{
    Event* e = (Event*)memAlloc(sizeof(Event));
    if (!e) return nullptr;
    pthread_mutex_init(&e->mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&e->cond, &attr);
    pthread_condattr_destroy(&attr);
    return e;
}

void signalEvent(void* event)
{
    Event* e = (Event*)event;
    pthread_mutex_lock(&e->mutex);
    e->signalled = true;
    pthread_cond_signal(&e->cond);
    pthread_mutex_unlock(&e->mutex);
}

bool waitEvent(void* event, int32_t milliseconds)
{
    Event* e = (Event*)event;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (milliseconds >= 0) {
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) deadline.tv_sec += 1, deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&e->mutex);
    while (!e->signalled) {
        int r = milliseconds < 0 ? pthread_cond_wait(&e->cond, &e->mutex)
                                 : pthread_cond_timedwait(&e->cond, &e->mutex, &deadline);
        if (r == ETIMEDOUT) break;
    }
    bool was = e->signalled;
    e->signalled = false;
    pthread_mutex_unlock(&e->mutex);
    return was;
}

void destroyEvent(void* event)
{
    Event* e = (Event*)event;
    if (!e) return;
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->mutex);
    memFree(e);
}
