// Background file writers: the photo writer threads, counted so that shutdown can wait for them.
// A thread that cannot be started does its work on the calling thread instead.
#pragma once
#include <stdint.h>

typedef void (*BackgroundWork)(void* argument);

// Runs function(argument) on a thread of its own, counted as a running writer until it returns.
void runInBackground(BackgroundWork function, void* argument);
// Writers started and not yet finished.
int32_t runningWriters();
// Sleeps 10 ms at a time, at most `milliseconds` in all, while writers are running; true when
// none is left.
bool waitForWriters(int32_t milliseconds);
