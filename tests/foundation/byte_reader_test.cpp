// The bounds-checked reader and writer of outside bytes: every read or write
// that does not fit sets the sticky error; a failed read gives 0 (a byte run
// zeros), a failed write writes nothing; every later one fails too.

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_printers.h"

namespace {

using testsupport::BytesOf;
using testsupport::HexOf;

// Drives wire::ByteReader and wire::ByteWriter through tables of scripted operations and compares
// the outcome with values written out by hand. Both tables use the same Op list: a read case is
// checked after each step, while a write case is checked once, after its last put. The steps of a
// case share one reader or writer, so their order matters: a failure early in the list must still
// show in the steps behind it. Byte runs are compared as hexadecimal text, and a separate test
// covers filling.
enum class Op { kU8, kU16Le, kU16Be, kU32Le, kU32Be, kRead, kTake, kSkip };

struct Step {
  Op op;
  uint32_t value;        // the number read; for kRead, kTake, kSkip the count
  const char* run;       // kRead, kTake: the bytes expected ("" when failed)
  bool ok;               // ok() after the step
  size_t position;       // position() after the step
};

struct ByteReadCase {
  const char* name;
  const char* bytes;     // hexadecimal; nullptr: a null pointer of 4 bytes
  std::vector<Step> steps;
};

const ByteReadCase kByteReadCases[] = {
    {"numbers in both orders up to the end, then past it",
     "12 34 56 78 9A BC DE F0 11 22 33 44 55",
     {{Op::kU16Be, 0x1234, nullptr, true, 2},
      {Op::kU16Le, 0x7856, nullptr, true, 4},
      {Op::kU32Be, 0x9ABCDEF0, nullptr, true, 8},
      {Op::kU32Le, 0x44332211, nullptr, true, 12},
      {Op::kU8, 0x55, nullptr, true, 13},
      {Op::kU8, 0, nullptr, false, 13},
      {Op::kU16Le, 0, nullptr, false, 13}}},
    {"a 32-bit read one byte short fails, and the bytes that are there stay unread",
     "01 02 03",
     {{Op::kU32Le, 0, nullptr, false, 0},
      {Op::kU8, 0, nullptr, false, 0},
      {Op::kU16Be, 0, nullptr, false, 0}}},
    {"a 16-bit read one byte short", "7F", {{Op::kU16Be, 0, nullptr, false, 0}, {Op::kU8, 0, nullptr, false, 0}}},
    {"big-endian 32 bits one byte short", "01 02 03", {{Op::kU32Be, 0, nullptr, false, 0}}},
    {"nothing to read", "", {{Op::kU8, 0, nullptr, false, 0}, {Op::kRead, 0, "", false, 0}}},
    {"a null pointer reads as no bytes", nullptr, {{Op::kU8, 0, nullptr, false, 0}}},
    {"runs up to the end, then past it",
     "AA BB CC DD",
     {{Op::kTake, 2, "AA BB", true, 2},
      {Op::kRead, 1, "CC", true, 3},
      {Op::kRead, 2, "00 00", false, 3},
      {Op::kTake, 1, "", false, 3},
      {Op::kU8, 0, nullptr, false, 3}}},
    {"an empty run fits even at the end", "AA", {{Op::kSkip, 1, nullptr, true, 1}, {Op::kTake, 0, "", true, 1}}},
    {"a skip past the end is a failed read",
     "01 02",
     {{Op::kSkip, 3, nullptr, false, 0}, {Op::kU8, 0, nullptr, false, 0}}},
    {"a skip that would wrap the position", "01 02",
     {{Op::kU8, 1, nullptr, true, 1}, {Op::kSkip, UINT32_MAX, nullptr, false, 1}}},
};

TEST(ByteReader, ReadsPastTheEndSetTheStickyErrorAndGiveZero) {
  for (const ByteReadCase& c : kByteReadCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.bytes ? BytesOf(c.bytes) : std::vector<uint8_t>();
    // The null case claims a length of 4, yet its first U8() must fail at position 0: the length
    // alone does not make bytes readable.
    wire::ByteReader r = c.bytes ? wire::ByteReader(bytes) : wire::ByteReader(nullptr, 4);
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      switch (s.op) {
        case Op::kU8: EXPECT_EQ(r.U8(), s.value); break;
        case Op::kU16Le: EXPECT_EQ(r.U16Le(), s.value); break;
        case Op::kU16Be: EXPECT_EQ(r.U16Be(), s.value); break;
        case Op::kU32Le: EXPECT_EQ(r.U32Le(), s.value); break;
        case Op::kU32Be: EXPECT_EQ(r.U32Be(), s.value); break;
        case Op::kRead: {
          // The 0xEE filling shows that a failed Read overwrites the whole output. With only DD
          // left, a read of 2 must give "00 00", neither "EE EE" nor a partial "DD 00".
          std::vector<uint8_t> out(s.value, 0xEE);
          EXPECT_EQ(r.Read(out), s.ok);
          EXPECT_EQ(HexOf(out), s.run);
          break;
        }
        case Op::kTake: {
          // An empty run comes both from a failed Take and from Take(0) at the end, so the ok()
          // check below is what tells the two apart.
          const auto run = r.Take(s.value);
          EXPECT_EQ(HexOf(run.data(), run.size()), s.run);
          break;
        }
        // Position 1 plus SIZE_MAX wraps round to 0, so a bounds check that added the two would
        // let this skip through. The step expects failure with the position still at 1.
        case Op::kSkip: r.Skip(s.value == UINT32_MAX ? SIZE_MAX : s.value); break;  // UINT32_MAX: the largest size
      }
      EXPECT_EQ(r.ok(), s.ok);
      EXPECT_EQ(r.position(), s.position);
      // After a failure remaining() is 0 even where bytes were left unread: a failed U32Le on
      // three bytes stays at position 0 but reports 0, not 3.
      EXPECT_EQ(r.remaining(), s.ok ? bytes.size() - s.position : 0u);
    }
  }
}

struct WriteCase {
  const char* name;
  size_t size;
  std::vector<std::pair<Op, uint32_t>> puts;  // kRead stands for PutBytes of `value` bytes 01 02 ..
  const char* buffer;                         // the buffer afterwards (filled with EE before)
  bool ok;
  size_t position;
};

const WriteCase kWriteCases[] = {
    {"numbers in both orders fill the buffer exactly", 13,
     {{Op::kU16Be, 0x1234}, {Op::kU16Le, 0x1234}, {Op::kU32Be, 0x01020304}, {Op::kU32Le, 0x01020304}, {Op::kU8, 9}},
     "12 34 34 12 01 02 03 04 04 03 02 01 09", true, 13},
    {"a 32-bit write that does not fit writes nothing, nor does anything after it", 5,
     {{Op::kU16Le, 0xBBAA}, {Op::kU32Le, 0x11223344}, {Op::kU8, 1}},
     "AA BB EE EE EE", false, 2},
    {"a run that does not fit is not cut", 3, {{Op::kU8, 7}, {Op::kRead, 3}}, "07 EE EE", false, 1},
    {"a skip keeps the bytes; one past the end fails", 4,
     {{Op::kSkip, 2}, {Op::kU16Be, 0x0506}, {Op::kSkip, 1}, {Op::kU8, 1}},
     "EE EE 05 06", false, 4},
    {"no room at all", 0, {{Op::kU8, 1}}, "", false, 0},
};

TEST(ByteWriter, WritesPastTheEndSetTheStickyErrorAndWriteNothing) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    // Bytes the writer never touched stay EE, so a partly written number or a cut run would show
    // up in the final comparison.
    std::vector<uint8_t> buffer(c.size, 0xEE);
    wire::ByteWriter w(buffer);
    for (const auto& [op, value] : c.puts) {
      switch (op) {
        case Op::kU8: w.PutU8(static_cast<uint8_t>(value)); break;
        case Op::kU16Le: w.PutU16Le(static_cast<uint16_t>(value)); break;
        case Op::kU16Be: w.PutU16Be(static_cast<uint16_t>(value)); break;
        case Op::kU32Le: w.PutU32Le(value); break;
        case Op::kU32Be: w.PutU32Be(value); break;
        case Op::kRead: {
          std::vector<uint8_t> run(value);
          for (uint32_t i = 0; i < value; ++i) run[i] = static_cast<uint8_t>(i + 1);
          w.PutBytes(run);
          break;
        }
        case Op::kSkip: w.Skip(value); break;
        // The writer has no counterpart to taking a run; no row of kWriteCases uses this Op.
        case Op::kTake: break;
      }
    }
    EXPECT_EQ(HexOf(buffer), c.buffer);
    EXPECT_EQ(w.ok(), c.ok);
    EXPECT_EQ(w.position(), c.position);
    // Skipped bytes count as written: two skipped and two put give a size of 4. A failed put adds
    // nothing, so size and position still agree after an error.
    EXPECT_EQ(w.written().size(), c.position);
  }
}

TEST(ByteWriter, FillAndWrittenBytes) {
  uint8_t frame[6] = {};
  wire::ByteWriter w(frame);
  w.PutU8(0x42);
  w.Fill(3, 0xFF);
  EXPECT_EQ(HexOf(w.written().data(), w.written().size()), "42 FF FF FF");
  EXPECT_EQ(w.remaining(), 2u);
  // One byte and a fill of three leave 2 of the 6 free, so a second fill of three fails as a
  // whole. remaining() then drops from 2 to 0 although the last two bytes of the frame were not
  // used.
  w.Fill(3, 0x00);
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(HexOf(frame, 6), "42 FF FF FF 00 00");
  EXPECT_EQ(w.remaining(), 0u);
}

}  // namespace
