// Link, control-program and legend transfers of the controller
// connections. Every block goes with 10 tries; a failed block ends a
// transfer at once with the block's last error, and the out counts say how
// far it got.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "link/transfer_progress.h"
#include "platform/codepage.h"

namespace {

constexpr int32_t kTries = 10;

constexpr uint8_t kCmdWriteRecord = 80;
constexpr uint8_t kCmdSelectRecord = 81;
constexpr uint8_t kCmdReadRecord = 82;
constexpr uint8_t kCmdWriteLegendBlock = 96;
constexpr uint8_t kCmdReadLegendBlock = 97;
constexpr uint8_t kCmdSelectRow = 133;
constexpr uint8_t kCmdReadLegendR = 236;
constexpr uint8_t kCmdWriteLegendR = 237;

constexpr size_t kRTextMax = 16;  // characters of an R controller's legend

void SetCount(int32_t* out, int32_t value) {
  if (out) *out = value;
}

// The two 16-bit operands of a program record travel high byte first.
void SwapProgramOperands(uint8_t* record) {
  std::swap(record[1], record[2]);
  std::swap(record[3], record[4]);
}

uint8_t Sum8(const uint8_t* data, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + data[i]);
  return s;
}

// Windows (1251) text of an R controller to the OEM (866) form of the legend
// list and back; a character the other code page lacks becomes '?'.
std::string WindowsToOem(const std::string& text) { return cp::Utf8ToCp866(cp::Cp1251ToUtf8(text)); }
std::string OemToWindows(const std::string& text) { return cp::Utf8ToCp1251(cp::Cp866ToUtf8(text)); }

// Text bytes up to the first 0, at most `max` of them.
std::string TextUpToZero(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The largest legend area the 16-bit block numbers reach.
constexpr int64_t kLegendAreaLimit = int64_t{65536} * 10;

}  // namespace

// ---------------------------------------------------------------------------
// Base: not supported

bool TZVDConnection::ReadLinkRecords(int32_t, int32_t, uint8_t*, int32_t* records_read, bool, bool) {
  SetCount(records_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::WriteLinkRecords(int32_t, int32_t, const uint8_t*, int32_t* records_written, bool, bool) {
  SetCount(records_written, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadLegends(int32_t, int32_t, uint8_t*, int32_t* bytes_read) {
  SetCount(bytes_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::WriteLegends(int32_t, int32_t, const uint8_t*, int32_t* bytes_written) {
  SetCount(bytes_written, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadLegendsR(int32_t, int32_t, std::vector<uint8_t>*, int32_t* length) {
  SetCount(length, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::WriteLegendsR(int32_t, int32_t, const uint8_t*, int32_t* bytes_written) {
  SetCount(bytes_written, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

// ---------------------------------------------------------------------------
// Links and control program

bool TRS232Connection::ReadLinkRecords(int32_t first, int32_t count, uint8_t* records, int32_t* records_read,
                                       bool links, bool progress) {
  int32_t done = 0;
  SetCount(records_read, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!records) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress, count,
                          links ? "Чтение связей... (Esc - прервать)"
                                : "Чтение программы автоуправления... (Esc - прервать)");
  for (int32_t n = 0; n < count; ++n) {
    const uint16_t i = static_cast<uint16_t>(first + n);
    const uint8_t select[2] = {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
    if (!WriteBlock(kCmdSelectRecord, select, 2, kTries)) return false;
    uint8_t answer[7];
    if (!ReadBlock(kCmdReadRecord, answer, sizeof answer, kTries)) return false;
    if (answer[0] != select[0] || answer[1] != select[1]) {
      // The record of another index: the selection was moved under us. The
      // failure gets a reason instead of "OK".
      last_error_ = zvderr::kConcurrentPoll;
      return false;
    }
    uint8_t* record = records + static_cast<size_t>(n) * 5;
    std::memcpy(record, answer + 2, 5);
    if (!links) SwapProgramOperands(record);
    // The end record stays in the buffer but is not counted.
    if (links ? record[0] == 0 : record[0] == 0xFF) return true;
    SetCount(records_read, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::WriteLinkRecords(int32_t first, int32_t count, const uint8_t* records,
                                        int32_t* records_written, bool links, bool progress) {
  int32_t done = 0;
  SetCount(records_written, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!records) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress, count,
                          links ? "Запись связей... (Esc - прервать)"
                                : "Запись программы автоуправления... (Esc - прервать)");
  for (int32_t n = 0; n < count; ++n) {
    const uint16_t i = static_cast<uint16_t>(first + n);
    uint8_t block[7] = {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
    std::memcpy(block + 2, records + static_cast<size_t>(n) * 5, 5);
    if (!links) SwapProgramOperands(block + 2);
    if (!WriteBlock(kCmdWriteRecord, block, sizeof block, kTries)) return false;
    SetCount(records_written, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Legend image of a classic controller, in blocks of 10 bytes

bool TRS232Connection::ReadLegends(int32_t first_byte, int32_t byte_count, uint8_t* image, int32_t* bytes_read) {
  int32_t counted = 0;
  SetCount(bytes_read, 0);
  last_error_ = zvderr::kOk;
  if (byte_count <= 0) return true;
  if (!image || first_byte < 0 || int64_t{first_byte} + byte_count > kLegendAreaLimit) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  std::memset(image, 0, static_cast<size_t>(byte_count));
  TransferProgress window(true, byte_count,
                          CaptionWithNumber("Чтение легенд из ФНВ (%d байт)... (Esc - прервать)", byte_count));
  int32_t a = first_byte;
  int32_t remaining = byte_count;
  bool end_found = false;
  while (!end_found && remaining > 0) {
    const uint16_t block_number = static_cast<uint16_t>(a / 10);
    const uint8_t select[2] = {static_cast<uint8_t>(block_number & 0xFF), static_cast<uint8_t>(block_number >> 8)};
    if (!WriteBlock(kCmdSelectRecord, select, 2, kTries)) return false;
    uint8_t block[11];
    if (!ReadBlock(kCmdReadLegendBlock, block, sizeof block, kTries)) return false;
    const int32_t offset = a % 10;
    const int32_t n = std::min(10 - offset, remaining);
    const int32_t at = a - first_byte;
    std::memcpy(image + at, block + 1 + offset, static_cast<size_t>(n));
    // A 0xFF after a 0 byte ends the legends; the bytes before it are read.
    for (int32_t k = at; k < at + n; ++k) {
      if (image[k] == 0xFF && k > 0 && image[k - 1] == 0) {
        end_found = true;
        break;
      }
      SetCount(bytes_read, ++counted);
    }
    remaining -= n;
    a += n;
    if (!window.Step(a - first_byte)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::WriteLegends(int32_t first_byte, int32_t byte_count, const uint8_t* image,
                                    int32_t* bytes_written) {
  int32_t written = 0;
  SetCount(bytes_written, 0);
  last_error_ = zvderr::kOk;
  if (byte_count <= 0) return true;
  if (!image || first_byte < 0 || int64_t{first_byte} + byte_count > kLegendAreaLimit) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  const bool large = byte_count > 50;
  TransferProgress window(large, byte_count,
                          CaptionWithNumber("Запись легенд в ФНВ (%d байт)... (Esc - прервать)", byte_count));
  const int32_t end = first_byte + byte_count;
  int32_t a = first_byte;
  int32_t remaining = byte_count;
  while (remaining > 0) {
    const uint16_t block_number = static_cast<uint16_t>(a / 10);
    const uint8_t select[2] = {static_cast<uint8_t>(block_number & 0xFF), static_cast<uint8_t>(block_number >> 8)};
    if (!WriteBlock(kCmdSelectRecord, select, 2, kTries)) return false;
    const int32_t base = a - a % 10;
    // Whole blocks go to the controller. Bytes of the block outside the
    // caller's range: behind the range they are 0; in a first block that
    // starts before the range they are the controller's own bytes, read
    // first, so that a write from the middle of a block does not wipe the
    // legend bytes in front of it.
    uint8_t block[11] = {0};
    if (base < first_byte) {
      uint8_t current[11];
      if (!ReadBlock(kCmdReadLegendBlock, current, sizeof current, kTries)) return false;
      std::memcpy(block + 1, current + 1, 10);
    }
    for (int32_t j = 0; j < 10; ++j) {
      const int32_t pos = base + j;
      if (pos >= first_byte && pos < end) block[1 + j] = image[pos - first_byte];
    }
    block[0] = 0;
    if (!WriteBlock(kCmdWriteLegendBlock, block, sizeof block, kTries)) return false;
    const int32_t n = std::min(10 - a % 10, remaining);
    written += n;
    SetCount(bytes_written, written);
    remaining -= n;
    a += 10 - a % 10;
    if (large && remaining > 50 && !window.Step(written)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Legends of the R family, one legend per transact

bool TRS232Connection::ReadLegendsR(int32_t, int32_t expected_size, std::vector<uint8_t>* legends,
                                    int32_t* length) {
  SetCount(length, 0);
  last_error_ = zvderr::kOk;
  if (!legends) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  legends->clear();
  const bool radio = GetModel() == 2;
  const int last_row = GetVersionNumber() > 49 ? 127 : 254;
  const size_t exchange = radio ? 18 : 19;
  TransferProgress window(
      true, expected_size,
      CaptionWithNumber("Чтение легенд из ФНВ-Р (%d байт)... (Esc - прервать)", expected_size));
  bool ok = true;
  int position = 0;
  for (int r = 0; r <= last_row && ok; ++r) {
    const uint8_t row = static_cast<uint8_t>(r);
    uint8_t request[19];
    uint8_t answer[19] = {0};
    std::memset(request, 0xFF, sizeof request);
    request[0] = kCmdReadLegendR;
    std::string text;
    uint8_t channel = 0;
    if (radio) {
      if (!WriteBlock(kCmdSelectRow, &row, 1, kTries) ||
          !Transact(request, static_cast<int32_t>(exchange), answer, static_cast<int32_t>(exchange), kTries)) {
        ok = false;
        break;
      }
      if (Sum8(answer + 1, 16) != answer[17]) {
        last_error_ = zvderr::kBadChecksum;
        ok = false;
        break;
      }
      text = TextUpToZero(answer + 1, kRTextMax);
      channel = 0;
    } else {
      request[1] = row;
      if (!Transact(request, static_cast<int32_t>(exchange), answer, static_cast<int32_t>(exchange), kTries)) {
        ok = false;
        break;
      }
      if (Sum8(answer + 1, 17) != answer[18]) {
        last_error_ = zvderr::kBadChecksum;
        ok = false;
        break;
      }
      text = TextUpToZero(answer + 2, kRTextMax);
      channel = 5;
    }
    const std::string oem = WindowsToOem(text);
    legends->push_back(row);
    legends->push_back(channel);
    legends->insert(legends->end(), oem.begin(), oem.end());
    legends->push_back(0);
    SetCount(length, static_cast<int32_t>(legends->size()));
    position += static_cast<int>(exchange);
    if (!window.Step(position)) {
      last_error_ = zvderr::kUserAbort;
      ok = false;
    }
  }
  // The list is closed also after a failure, so that a reader that walks to
  // the 0xFF never runs past what came; the length does not count it.
  legends->push_back(0xFF);
  return ok;
}

bool TRS232Connection::WriteLegendsR(int32_t, int32_t length, const uint8_t* legends, int32_t* bytes_written) {
  SetCount(bytes_written, 0);
  last_error_ = zvderr::kOk;
  if (length <= 0) return true;
  if (!legends) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  const bool radio = GetModel() == 2;
  const bool large = length > 50;
  TransferProgress window(large, length,
                          CaptionWithNumber("Запись легенд в ФНВ-Р (%d байт)... (Esc - прервать)", length));
  int32_t p = 0;
  while (p + 1 < length) {
    const uint8_t row = legends[p];
    // The text runs to its 0 byte, never past the list.
    const size_t available = static_cast<size_t>(length - p - 2);
    size_t text_length = 0;
    while (text_length < available && legends[p + 2 + text_length] != 0) ++text_length;
    const std::string oem(reinterpret_cast<const char*>(legends + p + 2), std::min(text_length, kRTextMax));
    const std::string text = OemToWindows(oem);
    uint8_t request[19] = {0};
    uint8_t answer[19] = {0};
    request[0] = kCmdWriteLegendR;
    bool ok;
    if (radio) {
      std::memcpy(request + 1, text.data(), std::min(text.size(), kRTextMax));
      request[17] = Sum8(request + 1, 16);
      ok = WriteBlock(kCmdSelectRow, &row, 1, kTries) && Transact(request, 18, answer, 18, kTries);
    } else {
      request[1] = row;
      std::memcpy(request + 2, text.data(), std::min(text.size(), kRTextMax));
      request[18] = Sum8(request + 1, 17);
      ok = Transact(request, 19, answer, 19, kTries);
    }
    if (!ok) return false;
    // The next legend follows this one's 0 byte: the walk goes by the bytes
    // of the list itself, so a text holding "$" and three digits cannot put
    // it out of step.
    p += static_cast<int32_t>(text_length) + 3;
    SetCount(bytes_written, std::min(p, length));
    if (large && !window.Step(std::min(p, length))) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  SetCount(bytes_written, std::min(p + 1, length));
  return true;
}
