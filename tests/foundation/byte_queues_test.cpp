/*
 * Checks the byte queues and rings that pass data between a producer and a consumer: which calls
 * succeed, what is left after a refusal, and that the order of the bytes survives. The growable
 * queues are filled either with one Add or in two steps, GetFreePointer and then IncUsedSpace, and
 * emptied with Get or with Peek and Skip. The rings have a fixed size and differ mainly in what
 * happens when they fill up: they empty themselves, refuse the byte or drop the oldest entry.
 * Numbered byte sequences make a lost, repeated or moved byte visible. The last tests run the
 * queues and rings between two threads and check that Lock keeps the other thread out.
 */
#include "foundation/byte_queues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "support/program_log.h"
#include "support/event_pump.h"

namespace {

using testsupport::ScopedProgramLog;

// Log lines start with a time, so these texts are compared with the end of a line only.
constexpr char kFreePointerError[] = "ERROR\tTDataStack::GetFreePointer() Increase error !";
constexpr char kIncUsedError[] = "ERROR\tTDataStack::IncUsedSpace() error !";
constexpr char kAddError[] = "ERROR\tTDataStack::Add() Increase error !";

// True when the one line of the log ends with `text` (after the time prefix).
::testing::AssertionResult LogHoldsOnly(const ScopedProgramLog& log, const std::string& text) {
  const auto lines = log.Lines();
  // Exactly one line is required, so a failure that is reported twice, or not at all, fails the
  // check as well.
  if (lines.size() != 1) return ::testing::AssertionFailure() << lines.size() << " log lines";
  const std::string& line = lines[0];
  // The length is compared first, because the subtraction is unsigned and would wrap for a line
  // shorter than the text.
  if (line.size() < text.size() || line.compare(line.size() - text.size(), text.size(), text) != 0)
    return ::testing::AssertionFailure() << "log line \"" << line << "\"";
  return ::testing::AssertionSuccess();
}

// Gives first, first + 1 and so on, wrapping from 255 to 0. After k bytes of Sequence(n) are
// taken, the rest must equal Sequence(n - k, 1 + k), which is how the tests check that the
// remaining bytes kept their order.
std::vector<uint8_t> Sequence(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// Queues `n` bytes through GetFreePointer + IncUsedSpace.
void Produce(TDataStack& stack, const std::vector<uint8_t>& bytes) {
  // The pointer reserves nothing: the bytes count as queued only after IncUsedSpace, and another
  // call in between could move the storage. The ASSERT macros need a function returning void, and
  // when they fail they leave just this helper, not the calling test.
  uint8_t* p = stack.GetFreePointer(static_cast<int>(bytes.size()));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, bytes.data(), bytes.size());
  ASSERT_TRUE(stack.IncUsedSpace(static_cast<int>(bytes.size())));
}

// ---------------------------------------------------------------------------
// Growable queue

struct FreePointerCase {
  const char* name;
  uint32_t capacity;
  // 0 means that there is no limit.
  uint32_t limit;
  int queued;      // bytes produced first
  int consumed;    // of which taken again
  int request;     // GetFreePointer size
  bool granted;
  uint32_t capacity_after;
  uint32_t offset_after;  // returned pointer - storage start (when granted)
};

class FreePointerTest : public ::testing::TestWithParam<FreePointerCase> {};

// Brings the queue into the state of the row, makes one request and checks the answer, the
// capacity and the log. The place of the returned pointer can be checked only at the end, because
// the start of the storage is not visible from outside until the queue is empty.
TEST_P(FreePointerTest, GrowsCompactsOrRefusesAsSpecified) {
  const FreePointerCase& c = GetParam();
  ScopedProgramLog log;
  TDataStack stack(c.capacity, c.limit);
  if (c.queued > 0) Produce(stack, Sequence(static_cast<size_t>(c.queued)));
  std::vector<uint8_t> sink(static_cast<size_t>(c.consumed) + 1);
  if (c.consumed > 0) {
    ASSERT_TRUE(stack.Get(sink.data(), c.consumed));
  }

  uint8_t* p = stack.GetFreePointer(c.request);
  EXPECT_EQ(p != nullptr, c.granted);
  EXPECT_EQ(stack.GetCapacity(), c.capacity_after);
  // Asking for room does not change the count of queued bytes, whether the request is granted or
  // refused.
  EXPECT_EQ(stack.GetUsedSpace(), static_cast<uint32_t>(c.queued - c.consumed));
  if (!c.granted) {
    EXPECT_TRUE(LogHoldsOnly(log, kFreePointerError));
    return;
  }
  EXPECT_TRUE(log.Bytes().empty());
  // Whatever moved, the queued bytes still come out in order...
  std::vector<uint8_t> rest(static_cast<size_t>(c.queued - c.consumed));
  if (!rest.empty()) {
    ASSERT_TRUE(stack.Get(rest.data(), static_cast<int>(rest.size())));
    EXPECT_EQ(rest, Sequence(rest.size(), static_cast<uint8_t>(1 + c.consumed)));
  }
  // ...and the empty queue starts over at the storage's start, which tells
  // where the free pointer was.
  uint8_t* base = stack.GetFreePointer(1);
  // An empty queue has room for one byte without growing, so `base` lies in the same storage as
  // `p` and the two pointers can be subtracted.
  EXPECT_EQ(p - base, static_cast<ptrdiff_t>(c.offset_after));
}

// When neither the room after the tail nor moving the bytes is enough, the capacity grows by the
// larger of the request and half the capacity: max(5000, 1500) gives 8000, max(20, 1500) gives
// 4500. The limit applies to that sum and not to the bytes needed: 50 queued and 60 asked make
// 110, below 120, yet 100 + 60 = 160 is refused. In the compacting row 20 bytes remain, so 80 of
// 100 are free, but only 20 of them after the tail.
INSTANTIATE_TEST_SUITE_P(
    DataStack, FreePointerTest,
    ::testing::Values(
        // 3000 bytes without a limit: a request for 5000 grows by 5000.
        FreePointerCase{"GrowsByRequest", 3000, 0, 0, 0, 5000, true, 8000, 0},
        // The growth is at least half the capacity.
        FreePointerCase{"GrowsByHalfCapacity", 3000, 0, 2990, 0, 20, true, 4500, 2990},
        // capacity 100, limit 120, 50 queued: 60 more would need 160.
        FreePointerCase{"LimitRefuses", 100, 120, 50, 0, 60, false, 100, 0},
        // Growing exactly to the limit is allowed.
        FreePointerCase{"GrowsUpToLimit", 100, 160, 50, 0, 60, true, 160, 50},
        // The gap before head is enough: the bytes move forward, no growth.
        FreePointerCase{"CompactsInsteadOfGrowing", 100, 100, 80, 60, 70, true, 100, 20},
        // Room after tail is enough: nothing moves.
        FreePointerCase{"UsesRoomAfterTail", 100, 0, 30, 10, 70, true, 100, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// A size of zero or less also gives a null pointer but leaves the log empty, unlike a request that
// the limit refuses.
TEST(DataStack, NullForNonPositiveSizeLogsNothing) {
  ScopedProgramLog log;
  TDataStack stack(10, 0);
  EXPECT_EQ(stack.GetFreePointer(0), nullptr);
  EXPECT_EQ(stack.GetFreePointer(-1), nullptr);
  EXPECT_TRUE(log.Bytes().empty());
}

TEST(DataStack, GetOfAllBytesRestartsAtStorageStart) {
  ScopedProgramLog log;
  TDataStack stack(64, 0);
  // Only asks for the address. Since nothing is reserved, Produce on the next line gets the same
  // pointer and fills from there.
  uint8_t* start = stack.GetFreePointer(10);
  Produce(stack, Sequence(10));
  std::vector<uint8_t> out(10);
  ASSERT_TRUE(stack.Get(out.data(), 4));
  EXPECT_EQ(stack.GetUsedSpace(), 6u);
  // Taking 4 of the 10 bytes does not free their place: new bytes still go after the tenth. The
  // position returns to the start only when the last byte is taken.
  EXPECT_EQ(stack.GetFreePointer(1), start + 10);
  ASSERT_TRUE(stack.Get(out.data() + 4, 6));
  EXPECT_EQ(out, Sequence(10));
  EXPECT_EQ(stack.GetUsedSpace(), 0u);
  EXPECT_EQ(stack.GetFreePointer(1), start);
}

// Get gives the whole count or nothing. Asking for 6 of 5 bytes must leave all 5 queued, so that
// the caller can try again when more have come.
TEST(DataStack, GetRefusesWhatItCannotGiveWhole) {
  TDataStack stack(16, 0);
  Produce(stack, Sequence(5));
  uint8_t out[8] = {};
  EXPECT_FALSE(stack.Get(nullptr, 1));
  EXPECT_FALSE(stack.Get(out, 0));
  EXPECT_FALSE(stack.Get(out, -1));
  EXPECT_FALSE(stack.Get(out, 6));
  EXPECT_EQ(stack.GetUsedSpace(), 5u);
  EXPECT_TRUE(stack.Get(out, 5));
}

TEST(DataStack, IncUsedSpacePastCapacityLogsAndChangesNothing) {
  ScopedProgramLog log;
  TDataStack stack(100, 0);
  Produce(stack, Sequence(90));
  // 90 + 11 would be 101 of 100. The count must stay at 90, or a later Get would read past the
  // storage.
  EXPECT_FALSE(stack.IncUsedSpace(11));
  EXPECT_EQ(stack.GetUsedSpace(), 90u);
  EXPECT_TRUE(LogHoldsOnly(log, kIncUsedError));
  // Up to the capacity is fine.
  EXPECT_TRUE(stack.IncUsedSpace(10));
  EXPECT_EQ(stack.GetUsedSpace(), 100u);
}

TEST(DataStack, IncUsedSpaceRefusesANegativeCount) {
  ScopedProgramLog log;
  TDataStack stack(100, 0);
  Produce(stack, Sequence(10));
  // Adding -20 to 10 queued bytes would take the count below zero. It is refused with the same log
  // line as an overrun.
  EXPECT_FALSE(stack.IncUsedSpace(-20));
  EXPECT_EQ(stack.GetUsedSpace(), 10u);
  EXPECT_TRUE(LogHoldsOnly(log, kIncUsedError));
}

// Increase(n) adds n bytes to the capacity, and 0 stands for half of the present capacity: 40
// becomes 60. With a limit of 70, 11 more are refused and exactly 10 more are accepted.
TEST(DataStack, IncreaseKeepsQueuedBytesAndHonoursTheLimit) {
  TDataStack stack(40, 70);
  Produce(stack, Sequence(30));
  uint8_t out[10];
  ASSERT_TRUE(stack.Get(out, 10));
  EXPECT_TRUE(stack.Increase(0));  // by half: 60
  EXPECT_EQ(stack.GetCapacity(), 60u);
  EXPECT_FALSE(stack.Increase(11));  // 71 > 70
  EXPECT_FALSE(stack.Increase(-1));
  EXPECT_EQ(stack.GetCapacity(), 60u);
  EXPECT_TRUE(stack.Increase(10));
  EXPECT_EQ(stack.GetCapacity(), 70u);
  std::vector<uint8_t> rest(20);
  ASSERT_TRUE(stack.Get(rest.data(), 20));
  // The first 10 bytes were taken before the growth, so the remaining 20 go on from 11.
  EXPECT_EQ(rest, Sequence(20, 11));
}

TEST(CircleBuffer, AddPeekSkip) {
  ScopedProgramLog log;
  TCircleBuffer q(8, 0);
  const auto bytes = Sequence(20);
  EXPECT_FALSE(q.Add(nullptr, 3));
  EXPECT_FALSE(q.Add(bytes.data(), 0));
  ASSERT_TRUE(q.Add(bytes.data(), 20));  // grows past its first 8 bytes
  EXPECT_EQ(q.GetUsedSpace(), 20u);
  uint8_t out[21] = {};
  // The buffer has 21 places although 20 bytes are queued, so the request that is one too large
  // still fits the memory given for it.
  EXPECT_FALSE(q.Peek(out, 21));
  ASSERT_TRUE(q.Peek(out, 5));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[4], 5);
  // Peek copies without taking; the count falls only with Skip. Zero and negative counts given to
  // Skip change nothing.
  EXPECT_EQ(q.GetUsedSpace(), 20u);
  q.Skip(0);
  q.Skip(-3);
  EXPECT_EQ(q.GetUsedSpace(), 20u);
  q.Skip(5);
  ASSERT_TRUE(q.Peek(out, 1));
  EXPECT_EQ(out[0], 6);
  q.Skip(15);  // not less than the queued count: all of it
  EXPECT_EQ(q.GetUsedSpace(), 0u);
  q.Skip(1);
  EXPECT_EQ(q.GetUsedSpace(), 0u);
  EXPECT_TRUE(log.Bytes().empty());
}

// Nothing is stored in part when Add is refused. The log must hold Add's own line alone, without a
// second one from GetFreePointer.
TEST(CircleBuffer, AddRefusedByTheLimitLogsItsOwnLine) {
  ScopedProgramLog log;
  TCircleBuffer q(10, 12);
  const auto bytes = Sequence(11);
  EXPECT_FALSE(q.Add(bytes.data(), 11));
  EXPECT_EQ(q.GetUsedSpace(), 0u);
  EXPECT_TRUE(LogHoldsOnly(log, kAddError));
}

// The test's own thread consumes while another one produces, with Add and the two-step fill taking
// turns. The queue starts at 64 bytes, while chunks run up to 300, so it has to grow with data in
// transit.
TEST(CircleBuffer, ProducerAndConsumerThreadsKeepEveryByteInOrder) {
  ScopedProgramLog log;
  TCircleBuffer q(64, 0);
  constexpr uint32_t kTotal = 200000;
  std::thread producer([&] {
    uint32_t sent = 0;
    uint32_t round = 0;
    while (sent < kTotal) {
      // The sizes vary from 1 to 300 (1, 38, 75 and so on), so that chunk borders keep falling at
      // other places; the last chunk is cut to what is left of the total.
      const uint32_t n = std::min<uint32_t>(1 + (round * 37) % 300, kTotal - sent);
      std::vector<uint8_t> chunk(n);
      // The value follows from the position in the whole stream, so the consumer can compute it
      // without sharing data. As 7 is odd, the values repeat only after 256 bytes, and a shift by
      // fewer bytes shows.
      for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) * 7);
      if (round % 2 == 0) {
        ASSERT_TRUE(q.Add(chunk.data(), static_cast<int>(n)));
      } else {
        // The two-step fill. The consumer empties the queue when it takes
        // the last byte, so with a consumer running the producer holds the
        // lock across the pair.
        q.Lock(true);
        uint8_t* p = q.GetFreePointer(static_cast<int>(n));
        bool marked = false;
        if (p != nullptr) {
          std::memcpy(p, chunk.data(), n);
          marked = q.IncUsedSpace(static_cast<int>(n));
        }
        q.Lock(false);
        // Checked only after unlocking. A failed ASSERT returns from the lambda at once, and
        // returning with the lock held would leave the consumer blocked.
        ASSERT_TRUE(marked);
      }
      sent += n;
      ++round;
    }
  });
  uint32_t received = 0;
  bool in_order = true;
  // If the producer stops early, the total is never reached; the deadline then ends the loop and
  // the test fails on the count instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  uint8_t block[97];
  while (received < kTotal && std::chrono::steady_clock::now() < deadline) {
    // This thread is the only one that takes bytes, so the count can only grow before the Peek,
    // and a request of at most this size must succeed. The same holds for the gap between Peek and
    // Skip.
    const uint32_t avail = q.GetUsedSpace();
    if (avail == 0) {
      std::this_thread::yield();
      continue;
    }
    const int n = static_cast<int>(std::min<uint32_t>(avail, sizeof block));
    ASSERT_TRUE(q.Peek(block, n));
    q.Skip(n);
    for (int i = 0; i < n; ++i) in_order = in_order && block[i] == static_cast<uint8_t>((received + i) * 7);
    received += static_cast<uint32_t>(n);
  }
  producer.join();
  EXPECT_EQ(received, kTotal);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(log.Bytes().empty());
}

// ---------------------------------------------------------------------------
// Rings: overflow and wrap rules

struct SafeBufferCase {
  const char* name;
  uint32_t size;
  int prefill;     // bytes put one by one first
  int taken;       // of which taken again (moves the indexes)
  // A block passed to Put may be longer than the ring.
  int put;         // bytes stored with Put (0: one PutChar)
  bool result;
  uint32_t count_after;
  uint8_t first_after;  // the next byte out, when count_after > 0
};

class SafeBufferTest : public ::testing::TestWithParam<SafeBufferCase> {};

// A ring of 8 holds at most 7 bytes. The byte that would be the eighth brings the write position
// onto the read position, which is the same state as an empty ring, so the call returns false and
// the older bytes are lost.
TEST_P(SafeBufferTest, OverrunEmptiesTheRing) {
  const SafeBufferCase& c = GetParam();
  TSafeBuffer ring(c.size);
  uint8_t value = 1;
  // The values run on through the prefill and the tested call, so the first byte out tells which
  // ones were kept.
  for (int i = 0; i < c.prefill; ++i) ASSERT_TRUE(ring.PutChar(value++));
  for (int i = 0; i < c.taken; ++i) {
    uint8_t b;
    ASSERT_TRUE(ring.GetChar(b));
  }
  bool result;
  if (c.put == 0) {
    result = ring.PutChar(value);
  } else {
    const auto bytes = Sequence(static_cast<size_t>(c.put), value);
    result = ring.Put(bytes.data(), c.put);
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(ring.GetCount(), c.count_after);
  if (c.count_after > 0) {
    uint8_t b = 0;
    ASSERT_TRUE(ring.GetChar(b));
    EXPECT_EQ(b, c.first_after);
  }
}

// In the wrapped rows 2 of 7 bytes are left. Six more make 8 and empty the ring; five make 7, and
// the next byte out is number 6. With a block of 10 the eighth byte empties the ring and bytes 9
// and 10 go in afterwards: two remain, and the result stays false although the last bytes fitted.
INSTANTIATE_TEST_SUITE_P(
    Rings, SafeBufferTest,
    ::testing::Values(
        // 8 bytes holding 7: the eighth is stored, the call fails, the ring is empty.
        SafeBufferCase{"EighthByteEmptiesRing", 8, 7, 0, 0, false, 0, 0},
        SafeBufferCase{"SeventhByteFits", 8, 6, 0, 0, true, 7, 1},
        // The same after the indexes have wrapped.
        SafeBufferCase{"OverrunAfterWrap", 8, 7, 5, 6, false, 0, 0},
        SafeBufferCase{"WrapsWithoutOverrun", 8, 7, 5, 5, true, 7, 6},
        // A block longer than the ring: every byte is stored, the bytes after
        // the overrun stay.
        SafeBufferCase{"BlockLongerThanRing", 8, 0, 0, 10, false, 2, 9},
        SafeBufferCase{"BlockFitsExactly", 8, 0, 0, 7, true, 7, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A request for 6 of 5 bytes takes nothing, so a caller can wait for a whole block without losing
// its beginning.
TEST(SafeBuffer, GetTakesOnlyWholeBlocks) {
  TSafeBuffer ring(16);
  const auto bytes = Sequence(5);
  ASSERT_TRUE(ring.Put(bytes.data(), 5));
  uint8_t out[8] = {};
  EXPECT_FALSE(ring.Get(out, 6));
  EXPECT_EQ(ring.GetCount(), 5u);
  EXPECT_FALSE(ring.Get(nullptr, 1));
  EXPECT_FALSE(ring.Put(nullptr, 1));
  EXPECT_TRUE(ring.Get(out, 5));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), bytes);
  uint8_t b;
  EXPECT_FALSE(ring.GetChar(b));
  ASSERT_TRUE(ring.PutChar(42));
  ring.Clear();
  EXPECT_EQ(ring.GetCount(), 0u);
}

struct SyncBufferCase {
  const char* name;
  int prefill;
  int write;
  bool result;
  int count_after;
};

class SyncBufferWriteTest : public ::testing::TestWithParam<SyncBufferCase> {};

// Only the result and the count are checked here, so the prefill uses one fixed value. The ring
// holds 2047 bytes, and reaching that number is an error only if the block has bytes left.
TEST_P(SyncBufferWriteTest, FullRuleOfWrite) {
  const SyncBufferCase& c = GetParam();
  TSyncBuffer ring;
  std::vector<uint8_t> fill(static_cast<size_t>(c.prefill), 0x55);
  if (c.prefill > 0) {
    ASSERT_TRUE(ring.Write(fill.data(), static_cast<uint16_t>(c.prefill)));
  }
  const auto bytes = Sequence(static_cast<size_t>(c.write));
  EXPECT_EQ(ring.Write(bytes.data(), static_cast<uint16_t>(c.write)), c.result);
  EXPECT_EQ(ring.Count(), c.count_after);
}

// From 2040, seven bytes reach 2047 and are accepted. With ten, the ring is full after seven while
// three are left: Write stops, empties the ring and returns false. A ring that is full beforehand
// keeps its contents and refuses even a block of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Rings, SyncBufferWriteTest,
    ::testing::Values(
        // Full: refused at once, nothing changes.
        SyncBufferCase{"FullRefusesAtOnce", 2047, 1, false, 2047},
        SyncBufferCase{"FullRefusesEmptyBlock", 2047, 0, false, 2047},
        // A block that exactly fills the ring is accepted.
        SyncBufferCase{"BlockFillsExactly", 0, 2047, true, 2047},
        SyncBufferCase{"TopsUpToFull", 2040, 7, true, 2047},
        // A block that fills it before its end: stops there, ring empty.
        SyncBufferCase{"FillsOnTheWay", 2040, 10, false, 0},
        SyncBufferCase{"LargerThanRing", 0, 3000, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncBuffer, ReadOfMoreThanStoredTakesNothing) {
  TSyncBuffer ring;
  const auto bytes = Sequence(4);
  ASSERT_TRUE(ring.Write(bytes.data(), 4));
  uint8_t out[10] = {};
  // The refused read leaves the four bytes in place, as the next read shows.
  EXPECT_FALSE(ring.Read(out, 10));
  EXPECT_EQ(ring.Count(), 4);
  EXPECT_TRUE(ring.Read(out, 4));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), bytes);
  EXPECT_EQ(ring.Count(), 0);
}

// The two counters run on from round to round and wrap together at 256, so a byte lost or repeated
// where the indexes wrap shows at the first wrong value.
TEST(SyncBuffer, IndexesWrapAtTheRingSize) {
  TSyncBuffer ring;
  std::vector<uint8_t> out(1500);
  uint8_t next_in = 0;
  uint8_t next_out = 0;
  for (int round = 0; round < 10; ++round) {  // 15000 bytes through 2048
    std::vector<uint8_t> block(1500);
    for (auto& b : block) b = next_in++;
    ASSERT_TRUE(ring.Write(block.data(), 1500));
    ASSERT_EQ(ring.Count(), 1500);
    ASSERT_TRUE(ring.Read(out.data(), 1500));
    for (uint8_t b : out) ASSERT_EQ(b, next_out++);
  }
  ring.Clear();
  EXPECT_EQ(ring.Count(), 0);
}

// This ring refuses the byte that does not fit and keeps what it has, where TSafeBuffer would
// empty itself.
TEST(CircularBuffer, HoldsSizeMinusOneAndRefusesTheRest) {
  CIRCULAR_BUFFER ring(8);
  for (uint8_t i = 1; i <= 7; ++i) ASSERT_TRUE(ring.put(i));
  EXPECT_FALSE(ring.put(8));
  EXPECT_EQ(ring.count(), 7);
  uint8_t b = 0;
  ASSERT_TRUE(ring.get(b));
  EXPECT_EQ(b, 1);  // the refused byte did not replace anything
  // write stops at the first refused byte and keeps those before it.
  ring.clear();
  const auto bytes = Sequence(10, 20);
  // False does not mean that nothing was stored: of the values 20 to 29, the first seven, 20 to
  // 26, are in the ring. A caller who repeats the whole block would store them twice.
  EXPECT_FALSE(ring.write(bytes.data(), 10));
  EXPECT_EQ(ring.count(), 7);
  uint8_t out[10] = {};
  EXPECT_FALSE(ring.read(out, 8));
  EXPECT_EQ(ring.count(), 7);
  ASSERT_TRUE(ring.read(out, 7));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), Sequence(7, 20));
  EXPECT_FALSE(ring.get(b));
}

// Sixty bytes pass through a ring of 5, three at a time, so blocks have to cross its end. Each
// round uses new values, so a stale byte from the round before cannot pass for a right one.
TEST(CircularBuffer, WrapsOverManyRounds) {
  CIRCULAR_BUFFER ring(5);
  uint8_t next = 0;
  for (int round = 0; round < 20; ++round) {
    const auto bytes = Sequence(3, next);
    ASSERT_TRUE(ring.write(bytes.data(), 3));
    ASSERT_EQ(ring.count(), 3);
    uint8_t out[3];
    ASSERT_TRUE(ring.read(out, 3));
    ASSERT_EQ(std::vector<uint8_t>(out, out + 3), bytes);
    next = static_cast<uint8_t>(next + 3);
  }
}

// Here false means that an older sample was lost, not that the new one was refused. A ring of 4
// holds three samples: the fourth Put drops number 1, the fifth drops number 2, and 3, 4 and 5
// come out.
TEST(ChartBuffer, FullRingDropsTheOldestSample) {
  TChartBuffer ring(4);
  EXPECT_EQ(ring.Count(), 0u);
  std::vector<bool> results;
  for (int i = 1; i <= 5; ++i) results.push_back(ring.Put(TChartSample{i * 1.5, 45000.0 + i, i}));
  EXPECT_EQ(results, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(ring.Count(), 3u);
  for (int i = 3; i <= 5; ++i) {
    TChartSample s;
    ASSERT_TRUE(ring.Get(s));
    EXPECT_EQ(s.Number, i);
    EXPECT_DOUBLE_EQ(s.Value, i * 1.5);
    EXPECT_DOUBLE_EQ(s.Time, 45000.0 + i);
  }
  TChartSample s;
  EXPECT_FALSE(ring.Get(s));
  ring.Put(TChartSample{1, 2, 3});
  ring.Clear();
  EXPECT_EQ(ring.Count(), 0u);
}

// With no place to store anything, each put has to return false and leave the count at 0, without
// touching memory.
TEST(Rings, SizeZeroNeverHoldsAByte) {
  TSafeBuffer safe(0);
  EXPECT_FALSE(safe.PutChar(1));
  EXPECT_EQ(safe.GetCount(), 0u);
  CIRCULAR_BUFFER circ(0);
  EXPECT_FALSE(circ.put(1));
  EXPECT_EQ(circ.count(), 0);
  TChartBuffer chart(0);
  EXPECT_FALSE(chart.Put(TChartSample{}));
  EXPECT_EQ(chart.Count(), 0u);
}

// ---------------------------------------------------------------------------
// One producer thread, one consumer thread

// The producer waits while the ring is nearly full, so no byte is lost and
// the consumer must see the exact sequence.
TEST(Rings, SafeBufferCarriesAStreamBetweenTwoThreads) {
  TSafeBuffer ring(2048);
  constexpr uint32_t kTotal = 300000;
  // Set by the producer and read by the test's thread, hence atomic. The lambda records the fault
  // here and goes on sending.
  std::atomic<bool> overrun{false};
  std::thread producer([&] {
    uint32_t sent = 0;
    uint8_t chunk[200];
    while (sent < kTotal) {
      // Waits above 2047 - 200 = 1847 bytes, so a full chunk brings the ring to 2047 at most.
      // Meanwhile the consumer can only lower the count, so the room found here is still there at
      // the Put.
      if (ring.GetCount() > 2047 - sizeof chunk) {
        std::this_thread::yield();
        continue;
      }
      const uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - sent);
      // The period of 251 does not divide the ring size: a slip by one whole ring, 2048 bytes,
      // changes the expected value by 40 and is noticed.
      for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) % 251);
      if (n == 1 ? !ring.PutChar(chunk[0]) : !ring.Put(chunk, static_cast<int>(n))) overrun = true;
      sent += n;
    }
  });
  uint32_t received = 0;
  bool in_order = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (received < kTotal && std::chrono::steady_clock::now() < deadline) {
    uint8_t b;
    // Mixes block and single reads. A block of 64 moves the remainder by 3 from 0 to 1, so two
    // single bytes follow each block. When fewer than 64 bytes wait, Get takes nothing and the
    // code goes on to GetChar.
    if (received % 3 == 0) {
      uint8_t block[64];
      if (ring.Get(block, sizeof block)) {
        for (uint32_t i = 0; i < sizeof block; ++i) in_order = in_order && block[i] == (received + i) % 251;
        received += sizeof block;
        continue;
      }
    }
    if (ring.GetChar(b)) {
      in_order = in_order && b == received % 251;
      ++received;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_FALSE(overrun);
  EXPECT_EQ(received, kTotal);
  EXPECT_TRUE(in_order);
}

// Both threads serve two rings in one loop and yield only when neither ring let them move, so a
// wait on one does not hold up the other.
TEST(Rings, SyncAndChartBuffersCarryStreamsBetweenTwoThreads) {
  TSyncBuffer sync;
  TChartBuffer chart(64);
  constexpr uint32_t kBytes = 200000;
  constexpr int32_t kSamples = 20000;
  std::atomic<bool> refused{false};
  std::thread producer([&] {
    uint32_t sent = 0;
    int32_t samples = 0;
    uint8_t chunk[100];
    while (sent < kBytes || samples < kSamples) {
      bool idle = true;
      // Below 1947 bytes a chunk of 100 leaves the ring at 2046 or less, so it cannot fill during
      // the Write, which would empty it.
      if (sent < kBytes && sync.Count() < 2047 - sizeof chunk) {
        const uint32_t n = std::min<uint32_t>(sizeof chunk, kBytes - sent);
        for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) % 253);
        if (!sync.Write(chunk, static_cast<uint16_t>(n))) refused = true;
        sent += n;
        idle = false;
      }
      // A ring of 64 holds 63 samples. Stopping at 60 keeps Put from dropping the oldest one,
      // which would break the numbering the consumer checks.
      if (samples < kSamples && chart.Count() < 60) {
        if (!chart.Put(TChartSample{samples * 0.5, 1.0 * samples, samples})) refused = true;
        ++samples;
        idle = false;
      }
      if (idle) std::this_thread::yield();
    }
  });
  uint32_t received = 0;
  int32_t samples = 0;
  bool in_order = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while ((received < kBytes || samples < kSamples) && std::chrono::steady_clock::now() < deadline) {
    bool idle = true;
    uint8_t block[32];
    // The count is read once and then limited to the block. As this is the only reader, at least
    // that many bytes are still there when Read asks for them.
    const uint16_t waiting = sync.Count();
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(waiting, sizeof block));
    if (n > 0 && sync.Read(block, n)) {
      for (uint16_t i = 0; i < n; ++i) in_order = in_order && block[i] == (received + i) % 253;
      received += n;
      idle = false;
    }
    TChartSample s;
    if (chart.Get(s)) {
      // The samples are numbered from 0 in the order they were put, so the consumer's own count is
      // the number it must see next.
      in_order = in_order && s.Number == samples && s.Value == samples * 0.5;
      ++samples;
      idle = false;
    }
    if (idle) std::this_thread::yield();
  }
  producer.join();
  EXPECT_FALSE(refused);
  EXPECT_EQ(received, kBytes);
  EXPECT_EQ(samples, kSamples);
  EXPECT_TRUE(in_order);
}

// Lock(true) keeps the other thread's calls out until Lock(false).
TEST(Rings, LockHoldsTheSectionAcrossCalls) {
  TSafeBuffer ring(16);
  TCircleBuffer queue(16, 0);
  ring.Lock(true);
  queue.Lock(true);
  ASSERT_TRUE(ring.PutChar(1));  // the holder's own calls still go through
  ASSERT_TRUE(queue.Add("a", 1));
  std::atomic<int> done{0};
  std::thread other([&] {
    // Blocks here while the test holds the ring's lock, so neither `done` nor the counts can
    // change. After that the Add has to get past the queue's lock in the same way.
    ring.PutChar(2);
    ++done;
    const char b = 'b';
    queue.Add(&b, 1);
    ++done;
  });
  // Gives the other thread time to start and reach its first call before the counts are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(ring.GetCount(), 1u);
  ring.Lock(false);
  queue.Lock(false);
  // Both locks are released before the join; with either still held, the other thread could not
  // finish and the join would wait for ever.
  other.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(ring.GetCount(), 2u);
  EXPECT_EQ(queue.GetUsedSpace(), 2u);
}

}  // namespace
