// The run-time checks of the test builds stop the test at the fault instead
// of printing a report and going on: the standard library's bounds checks
// (_GLIBCXX_ASSERTIONS) in the sanitizer build, AddressSanitizer and
// UndefinedBehaviorSanitizer there too. The program's own configuration
// (build-shipped/) is built as users get it and has none of them.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An index the optimiser cannot see through.
int Opaque(int value) {
  volatile int v = value;
  return v;
}

int ReadArray(int index) {
  std::array<int, 4> values{1, 2, 3, 4};
  return values[static_cast<size_t>(index)];
}

int ReadVector(int index) {
  const std::vector<int> values{1, 2, 3, 4};
  return values[static_cast<size_t>(index)];
}

char ReadString(int index) {
  const std::string text = "abcd";
  return text[static_cast<size_t>(index) + 1];
}

int AddOne(int value) { return value + 1; }

int ReadPastHeapBlock(int index) {
  int* block = static_cast<int*>(std::malloc(4 * sizeof(int)));
  for (int i = 0; i < 4; ++i) block[i] = i;
  const int value = block[index];
  std::free(block);
  return value;
}

TEST(BuildChecksDeathTest, IndexPastTheEndStopsTheTest) {
#if !defined(_GLIBCXX_ASSERTIONS)
  GTEST_SKIP() << "built without the standard library's bounds checks (the program's own configuration)";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(ReadArray(Opaque(3)), 4);
  EXPECT_DEATH(ReadArray(Opaque(4)), "__n < this->size\\(\\)");
  EXPECT_DEATH(ReadVector(Opaque(4)), "__n < this->size\\(\\)");
  EXPECT_DEATH(ReadString(Opaque(4)), "__pos <= size\\(\\)");
#endif
}

TEST(BuildChecksDeathTest, SanitizerReportsStopTheTest) {
#if !defined(ORMIX_SANITIZED)
  GTEST_SKIP() << "built without the sanitizers (the program's own configuration)";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(AddOne(Opaque(1)), 2);
  EXPECT_DEATH(AddOne(Opaque(INT_MAX)), "runtime error: signed integer overflow");
  EXPECT_DEATH(ReadPastHeapBlock(Opaque(4)), "AddressSanitizer: heap-buffer-overflow");
#endif
}

}  // namespace
