// Whether this test binary is built under AddressSanitizer (clang's or gcc's way of saying so):
// UNDER_ADDRESS_SANITIZER is defined then, for tests that count the heap themselves.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(UNDER_ADDRESS_SANITIZER)
#define UNDER_ADDRESS_SANITIZER 1
#endif
