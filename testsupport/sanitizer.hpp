// Whether this build runs under AddressSanitizer, for the tests whose
// setup it changes: gcc says so with a macro, clang through __has_feature.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

// clang links the sanitizer's runtime, its allocator among it, into the
// program itself; gcc loads it as a shared library.
#if defined(__clang__)
inline constexpr bool static_sanitizer_runtime = address_sanitizer;
#else
inline constexpr bool static_sanitizer_runtime = false;
#endif

}  // namespace testsupport
