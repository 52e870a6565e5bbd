/*
 * Implements SharedMutex on the Windows slim lock, viewing the header's plain pointer as an
 * SRWLOCK.
 */
#include <windows.h>

#include "vexo/base/shared_mutex.h"

namespace vexo::base {

namespace {

PSRWLOCK slim(void** p) {
  // The header declares only a void*, so the build must stop if the system's lock ever differs in
  // size.
  static_assert(sizeof(SRWLOCK) == sizeof(void*));
  return reinterpret_cast<PSRWLOCK>(p);
}

}  // namespace

void SharedMutex::lock() { AcquireSRWLockExclusive(slim(&slim_)); }
bool SharedMutex::try_lock() { return TryAcquireSRWLockExclusive(slim(&slim_)) != 0; }
void SharedMutex::unlock() { ReleaseSRWLockExclusive(slim(&slim_)); }
void SharedMutex::lock_shared() { AcquireSRWLockShared(slim(&slim_)); }
bool SharedMutex::try_lock_shared() { return TryAcquireSRWLockShared(slim(&slim_)) != 0; }
void SharedMutex::unlock_shared() { ReleaseSRWLockShared(slim(&slim_)); }

}  // namespace vexo::base
