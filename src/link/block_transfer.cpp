/*
 * Moves a long controller transfer block by block through the connection, with kTries tries for
 * each block. CheckStart runs before a Transfer exists and settles the cases that need no block.
 * After that the item loop keeps the progress in done_, copies it to the caller's count and moves
 * the window to it.
 */
#include "link/block_transfer.h"

#include "link/controller_connection.h"

namespace block {

std::optional<bool> Transfer::CheckStart(TZVDConnection& connection, int32_t count, bool buffer_given,
                                         int32_t* count_out) {
  SetCount(count_out, 0);
  connection.last_error_ = zvderr::kOk;
  // The count is tested before the buffer, so a missing buffer with count 0 still succeeds.
  if (count <= 0) return true;
  if (!buffer_given) {
    connection.last_error_ = zvderr::kUndefined;
    return false;
  }
  // An empty result means neither success nor failure: the caller goes on to the first block.
  return std::nullopt;
}

Transfer::Transfer(TZVDConnection& connection, int32_t* count_out, bool show, int maximum,
                   const std::string& caption)
    : connection_(connection), count_out_(count_out), window_(show, maximum, caption) {
  SetCount(count_out_, 0);
}

bool Transfer::SelectRecord(uint16_t index) {
  // Index 0x0123 goes out as the bytes 0x23, 0x01.
  const uint8_t select[2] = {static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8)};
  return connection_.WriteBlock(kSelectRecord, select, 2, kTries);
}

bool Transfer::SelectRow(uint8_t row) { return connection_.WriteBlock(kSelectRow, &row, 1, kTries); }

bool Transfer::Read(uint8_t command, std::span<uint8_t> data) {
  return connection_.ReadBlock(command, data.data(), static_cast<int32_t>(data.size()), kTries);
}

bool Transfer::Write(uint8_t command, std::span<const uint8_t> data) {
  return connection_.WriteBlock(command, data.data(), static_cast<int32_t>(data.size()), kTries);
}

bool Transfer::Transact(std::span<const uint8_t> request, std::span<uint8_t> answer) {
  return connection_.Transact(request.data(), static_cast<int32_t>(request.size()), answer.data(),
                              static_cast<int32_t>(answer.size()), kTries);
}

Item Transfer::Fail(int32_t code) {
  connection_.last_error_ = code;
  return Item::kFailed;
}

void Transfer::SetDone(int32_t n) {
  done_ = n;
  SetCount(count_out_, n);
}

bool Transfer::Step(int position) {
  if (window_.Step(position)) return true;
  Fail(zvderr::kUserAbort);
  return false;
}

bool Transfer::Counted() {
  // The count is raised before the window can report Esc, so an aborted transfer still includes
  // the item just moved.
  SetDone(done_ + 1);
  return Step(done_);
}

}  // namespace block
