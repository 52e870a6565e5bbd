// Whether this build runs under the address or the thread sanitizer: memory kept for reuse is
// handed to the heap there, so that the sanitizer sees every block, and tests scale to their
// cost. g++ names the sanitizers by macros, clang only through __has_feature.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_BASE_ASAN_FEATURE 1
#endif
#if __has_feature(thread_sanitizer)
#define VEXO_BASE_TSAN_FEATURE 1
#endif
#endif

namespace vexo::base {

#if defined(__SANITIZE_ADDRESS__) || defined(VEXO_BASE_ASAN_FEATURE)
inline constexpr bool AddressSanitized = true;
#else
inline constexpr bool AddressSanitized = false;
#endif

#if defined(__SANITIZE_THREAD__) || defined(VEXO_BASE_TSAN_FEATURE)
inline constexpr bool ThreadSanitized = true;
#else
inline constexpr bool ThreadSanitized = false;
#endif

}  // namespace vexo::base
