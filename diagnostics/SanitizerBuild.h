#pragma once

// Which sanitizer a build runs under, as gcc (__SANITIZE_*__) and clang (__has_feature) each
// say it. A sanitizer that starts threads through its own runtime defines
// FERROW_SANITIZED_THREADS; the thread sanitizer also FERROW_THREAD_SANITIZER.
#if defined(__SANITIZE_THREAD__)
#define FERROW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FERROW_THREAD_SANITIZER 1
#endif
#endif

#if defined(FERROW_THREAD_SANITIZER) || defined(__SANITIZE_ADDRESS__)
#define FERROW_SANITIZED_THREADS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer) || __has_feature(memory_sanitizer)
#define FERROW_SANITIZED_THREADS 1
#endif
#endif
