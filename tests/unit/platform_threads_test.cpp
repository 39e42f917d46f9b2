// The Linux threads' scheduling: a time-critical thread is real-time from its start, so that the
// threads a sound library starts from it are too, and the lock it shares with the main thread
// lends the waiter's priority to the holder. Both need the right to real-time scheduling; without
// it (a normal user) the cases are skipped.
#ifdef __linux__
#include "platform/threads.h"
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace {

double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int policyOf(pthread_t thread)
{
    int policy = -1;
    struct sched_param param;
    pthread_getschedparam(thread, &policy, &param);
    return policy;
}

// Starts a real-time thread on one processor; false when the process may not.
bool startRealTime(pthread_t* thread, void* (*body)(void*), void* argument, int priority, int cpu)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    struct sched_param param = {};
    param.sched_priority = priority;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, priority > 0 ? SCHED_RR : SCHED_OTHER);
    pthread_attr_setschedparam(&attr, &param);
    pthread_attr_setaffinity_np(&attr, sizeof set, &set);
    bool ok = pthread_create(thread, &attr, body, argument) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

void* nothing(void*) { return nullptr; }

bool mayUseRealTime()
{
    pthread_t probe;
    if (!startRealTime(&probe, nothing, nullptr, sched_get_priority_min(SCHED_RR), 0)) return false;
    pthread_join(probe, nullptr);
    return true;
}

struct Policies {
    int own, child;
};

void* reportPolicy(void* p)
{
    *(int*)p = policyOf(pthread_self());
    return nullptr;
}

void reportPolicies(void* p)
{
    Policies* r = (Policies*)p;
    r->own = policyOf(pthread_self());
    // A thread started with default attributes, as a library starts its helpers.
    pthread_t child;
    if (pthread_create(&child, nullptr, reportPolicy, &r->child) == 0) pthread_join(child, nullptr);
}

// The scheduling of a thread from startThread and of the thread it starts itself.
Policies policiesOfStartedThread(bool timeCritical)
{
    Policies r = {-1, -1};
    void* thread = startThread(reportPolicies, &r, timeCritical);
    EXPECT_NE(thread, nullptr);
    joinThread(thread);
    return r;
}

TEST(PlatformThreads, TimeCriticalThreadIsRealTimeFromItsStartAndPassesItOn)
{
    if (!mayUseRealTime()) GTEST_SKIP() << "no right to real-time scheduling here";
    Policies r = policiesOfStartedThread(true);
    EXPECT_EQ(r.own, SCHED_RR);
    EXPECT_EQ(r.child, SCHED_RR);
}

TEST(PlatformThreads, OrdinaryThreadStaysOrdinary)
{
    Policies r = policiesOfStartedThread(false);
    EXPECT_EQ(r.own, SCHED_OTHER);
    EXPECT_EQ(r.child, SCHED_OTHER);
}

// Three threads on one processor: an ordinary holder of the lock, a real-time thread that keeps
// the processor busy, and a higher real-time thread that wants the lock. Unless the holder borrows
// the waiter's priority, it cannot run until the busy thread gives up the processor.
struct Inversion {
    void* lock;
    int32_t held;  // atomic
    double busySeconds;
    double waited;
};

void* holder(void* p)
{
    Inversion* s = (Inversion*)p;
    lockAcquire(s->lock);
    atomicStore(&s->held, 1);
    double until = now() + 0.02;
    while (now() < until) {
    }
    lockRelease(s->lock);
    return nullptr;
}

void* busy(void* p)
{
    Inversion* s = (Inversion*)p;
    double until = now() + s->busySeconds;
    while (now() < until) {
    }
    return nullptr;
}

void* waiter(void* p)
{
    Inversion* s = (Inversion*)p;
    double t0 = now();
    lockAcquire(s->lock);
    s->waited = now() - t0;
    lockRelease(s->lock);
    return nullptr;
}

TEST(PlatformThreads, LockHolderBorrowsTheWaitersPriority)
{
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs a second processor for the test's own thread";
    if (!mayUseRealTime()) GTEST_SKIP() << "no right to real-time scheduling here";
    // This thread directs from processor 1; the three contenders share processor 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(1, &set);
    cpu_set_t before;
    pthread_getaffinity_np(pthread_self(), sizeof before, &before);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof set, &set), 0);

    Inversion s = {createLock(), 0, 0.4, -1.0};
    pthread_t h, b, w;
    ASSERT_TRUE(startRealTime(&h, holder, &s, 0, 0));
    while (!atomicLoad(&s.held)) sched_yield();
    ASSERT_TRUE(startRealTime(&b, busy, &s, 1, 0));
    usleep(5000);  // the busy thread now has processor 0 to itself
    ASSERT_TRUE(startRealTime(&w, waiter, &s, 2, 0));
    pthread_join(w, nullptr);
    pthread_join(b, nullptr);
    pthread_join(h, nullptr);
    destroyLock(s.lock);
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);

    // With the priority lent, the holder finishes its 20 ms at once; without, the waiter waits
    // out the busy thread's 400 ms.
    EXPECT_GE(s.waited, 0.0);
    EXPECT_LT(s.waited, 0.2) << "the holder of the lock sat behind the busy thread";
}

}  // namespace
#endif
