// Whether this test binary was built with the address or undefined-behaviour sanitizer. Those
// own the crash signals and trap a division by zero before it faults, so the tests of the
// sorter's own crash report run only in the plain builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TARVIK_SANITIZED_BUILD 1
#endif
#endif

namespace tarvik_test {
#ifdef TARVIK_SANITIZED_BUILD
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
} // namespace tarvik_test
