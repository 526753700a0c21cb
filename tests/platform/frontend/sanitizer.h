// KOLVANE_ASAN is defined when the tests are built with the address sanitizer: SDL's video
// tests skip themselves then, because the system's EGL and X libraries SDL loads keep
// allocations past exit, which the leak checker reports.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KOLVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVANE_ASAN 1
#endif
#endif
