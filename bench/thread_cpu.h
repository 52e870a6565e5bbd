// The calling thread's own CPU time: on a shared machine the waits for a core stay out of it.
#pragma once

#include <time.h>

inline double threadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
