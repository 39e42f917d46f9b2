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

// Values shared between threads are plain fields touched only through these (never volatile):
// each call is one indivisible access with the ordering it names.
inline int32_t atomicIncrement(int32_t* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline int32_t atomicDecrement(int32_t* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline int32_t atomicLoad(const int32_t* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }
inline void atomicStore(int32_t* value, int32_t v) { __atomic_store_n(value, v, __ATOMIC_SEQ_CST); }
// Puts `v` in place and returns what was there: a block handed from one thread to another.
inline void* atomicExchangePointer(void** slot, void* v) { return __atomic_exchange_n(slot, v, __ATOMIC_SEQ_CST); }
inline void* atomicLoadPointer(void* const* slot) { return __atomic_load_n(slot, __ATOMIC_SEQ_CST); }
// Replaces `expected` by `v`; false (nothing changed) when the slot held something else.
inline bool atomicCompareExchangePointer(void** slot, void* expected, void* v)
{
    return __atomic_compare_exchange_n(slot, &expected, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline float atomicLoadFloat(const float* value)
{
    float v;
    __atomic_load(value, &v, __ATOMIC_SEQ_CST);
    return v;
}
inline void atomicStoreFloat(float* value, float v) { __atomic_store(value, &v, __ATOMIC_SEQ_CST); }
// Adds to a sum that another thread may take at the same moment: neither loses the other's part.
inline void atomicAddDouble(double* value, double add)
{
    double old, sum;
    __atomic_load(value, &old, __ATOMIC_SEQ_CST);
    do {
        sum = old + add;
    } while (!__atomic_compare_exchange(value, &old, &sum, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
}
// Takes the value and leaves `v` in its place.
inline double atomicExchangeDouble(double* value, double v)
{
    double old;
    __atomic_exchange(value, &v, &old, __ATOMIC_SEQ_CST);
    return old;
}
