// Whether the programs under test are built with the sanitizers, which run
// them many times slower and reserve terabytes of address space for their
// shadow memory (so no address-space limit leaves them room to start).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool programs_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool programs_sanitized = true;
#else
constexpr bool programs_sanitized = false;
#endif
#else
constexpr bool programs_sanitized = false;
#endif
