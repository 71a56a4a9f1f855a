#pragma once
// The bytes the program's heap holds now (blocks allocated and not freed),
// for "memory stays bounded" checks: under AddressSanitizer its allocator's
// count (freed blocks held in quarantine are not counted), otherwise
// glibc's.

#include <malloc.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORMIX_TEST_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORMIX_TEST_HEAP_ASAN 1
#endif

#ifdef ORMIX_TEST_HEAP_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace testsupport {

inline size_t HeapInUseBytes() {
#ifdef ORMIX_TEST_HEAP_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testsupport
