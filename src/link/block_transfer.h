#pragma once
// The loop of every long controller transfer (table, zones, links, program,
// legends, journal, statistics): its blocks go with block::kTries tries; the
// caller's out count starts at 0 and says how far the transfer got, also
// after a failure; with its progress flag the transfer shows the progress
// window, moves it after each item and stops on Esc with last error 1; a
// failed block ends the transfer with that block's error.
//
//   if (auto early = block::Transfer::CheckStart(*this, count, rows != nullptr, rows_read)) return *early;
//   block::Transfer t(*this, rows_read, progress, count, "Чтение ...");
//   return t.ForEach(count, [&](int32_t i) {
//     if (!t.SelectRow(row) || !t.Read(block::kReadRow, bytes)) return block::Item::kFailed;
//     ...
//     return block::Item::kCounted;
//   });

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/block_commands.h"
#include "link/transfer_progress.h"

class TZVDConnection;

namespace block {

// Stores a count when the caller asked for it.
inline void SetCount(int32_t* out, int32_t value) {
  if (out) *out = value;
}

// What one item of a transfer came to.
enum class Item {
  kCounted,  // moved: the out count and the progress window go on
  kEnd,      // the controller's list has ended: the transfer ends with success
  kFailed,   // the transfer ends with failure (the last error says why)
};

class Transfer {
 public:
  // The entry of a transfer of `count` items: the out count 0, last error 0.
  // Set when the transfer ends before its first block: true for no items,
  // false (last error 20) when the caller's buffer is missing.
  static std::optional<bool> CheckStart(TZVDConnection& connection, int32_t count, bool buffer_given,
                                        int32_t* count_out);

  // The out count 0; the progress window shown with `maximum` and `caption`
  // when `show` is set, hidden again at the end of the transfer.
  Transfer(TZVDConnection& connection, int32_t* count_out, bool show, int maximum, const std::string& caption);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Blocks with kTries tries.
  bool SelectRecord(uint16_t index);  // 81, low byte first
  bool SelectRow(uint8_t row);        // 133
  bool Read(uint8_t command, std::span<uint8_t> data);
  bool Write(uint8_t command, std::span<const uint8_t> data);
  bool Transact(std::span<const uint8_t> request, std::span<uint8_t> answer);

  // Ends the transfer with a reason of its own in the last error.
  Item Fail(int32_t code);

  int32_t done() const { return done_; }
  // The out count.
  void SetDone(int32_t n);
  // The progress window at `position`; false (last error 1) on Esc.
  bool Step(int position);
  // One more item: the out count + 1 and the window at the new count.
  bool Counted();

  // body(i) for i = 0 .. count - 1 (see Item).
  template <typename Body>
  bool ForEach(int32_t count, Body body) {
    for (int32_t i = 0; i < count; ++i) {
      switch (body(i)) {
        case Item::kFailed: return false;
        case Item::kEnd: return true;
        case Item::kCounted:
          if (!Counted()) return false;
          break;
      }
    }
    return true;
  }

 private:
  TZVDConnection& connection_;
  int32_t* count_out_;
  int32_t done_ = 0;
  TransferProgress window_;
};

}  // namespace block
