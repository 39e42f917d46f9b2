// Threads, one kind of lock, auto-reset events and atomic counters.
// The audio thread and the photo writers are the only threads besides the main thread.
#pragma once
#include <stdint.h>

typedef void (*ThreadFunction)(void* argument);

// Starts a thread; time-critical threads get the highest scheduling priority the OS allows
// without special rights. Null on failure.
void* startThread(ThreadFunction function, void* argument, bool timeCritical);
// Waits for the thread to end and releases it.
void joinThread(void* thread);
// Releases a thread that ends on its own.
void detachThread(void* thread);

void* createLock();
void lockAcquire(void* lock);
void lockRelease(void* lock);
void destroyLock(void* lock);

// Auto-reset event.
void* createEvent();
void signalEvent(void* event);
// True when signalled within the time; a negative time waits forever.
bool waitEvent(void* event, int32_t milliseconds);
void destroyEvent(void* event);

inline int32_t atomicIncrement(volatile int32_t* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline int32_t atomicDecrement(volatile int32_t* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline int32_t atomicLoad(const volatile int32_t* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }
inline void atomicStore(volatile int32_t* value, int32_t v) { __atomic_store_n(value, v, __ATOMIC_SEQ_CST); }
