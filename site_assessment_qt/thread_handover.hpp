#pragma once

// Qt hands a runnable to a pool thread, and a queued signal back to the GUI
// thread, through futexes that the thread sanitizer cannot see; in a
// sanitizer build these calls tell it about those two hand-overs, which Qt
// guarantees, so it reports only races of our own. Elsewhere they do nothing.

#if defined(__SANITIZE_THREAD__)
#define SITE_ASSESSMENT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SITE_ASSESSMENT_THREAD_SANITIZER 1
#endif
#endif

#ifdef SITE_ASSESSMENT_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace thread_handover {

// Everything before release(token) on one thread happens before everything
// after acquire(token) on the other.
inline void release([[maybe_unused]] const void* token) {
#ifdef SITE_ASSESSMENT_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void acquire([[maybe_unused]] const void* token) {
#ifdef SITE_ASSESSMENT_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// The token of the queued signals that carry a run's progress and outcome to the window.
inline const char signal_delivery = 0;

}  // namespace thread_handover
