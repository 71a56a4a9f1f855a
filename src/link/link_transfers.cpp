// Link, control-program and legend transfers of the controller
// connections. Every block goes with 10 tries; a failed block ends a
// transfer at once with the block's last error, and the out counts say how
// far it got.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/checksums.h"
#include "link/block_transfer.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"

using block::Item;
using block::Transfer;

namespace {

constexpr size_t kRTextMax = 16;  // characters of an R controller's legend

// The two 16-bit operands of a program record travel high byte first.
void SwapProgramOperands(uint8_t* record) {
  std::swap(record[1], record[2]);
  std::swap(record[3], record[4]);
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

// The entry of a legend image transfer: the range must lie in the area the
// block numbers reach.
std::optional<bool> CheckLegendStart(TZVDConnection& connection, int32_t first_byte, int32_t byte_count,
                                     const uint8_t* image, int32_t* count_out) {
  const bool in_area = first_byte >= 0 && int64_t{first_byte} + byte_count <= kLegendAreaLimit;
  return Transfer::CheckStart(connection, byte_count, image != nullptr && in_area, count_out);
}

}  // namespace

// ---------------------------------------------------------------------------
// Base: not supported

bool TZVDConnection::ReadLinkRecords(int32_t, int32_t, uint8_t*, int32_t* records_read, bool, bool) {
  return Unsupported(records_read);
}

bool TZVDConnection::WriteLinkRecords(int32_t, int32_t, const uint8_t*, int32_t* records_written, bool, bool) {
  return Unsupported(records_written);
}

bool TZVDConnection::ReadLegends(int32_t, int32_t, uint8_t*, int32_t* bytes_read) { return Unsupported(bytes_read); }

bool TZVDConnection::WriteLegends(int32_t, int32_t, const uint8_t*, int32_t* bytes_written) {
  return Unsupported(bytes_written);
}

bool TZVDConnection::ReadLegendsR(int32_t, int32_t, std::vector<uint8_t>*, int32_t* length) {
  return Unsupported(length);
}

bool TZVDConnection::WriteLegendsR(int32_t, int32_t, const uint8_t*, int32_t* bytes_written) {
  return Unsupported(bytes_written);
}

// ---------------------------------------------------------------------------
// Links and control program

bool TRS232Connection::ReadLinkRecords(int32_t first, int32_t count, uint8_t* records, int32_t* records_read,
                                       bool links, bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, records != nullptr, records_read)) return *early;
  Transfer t(*this, records_read, progress, count,
             links ? "Чтение связей... (Esc - прервать)" : "Чтение программы автоуправления... (Esc - прервать)");
  return t.ForEach(count, [&](int32_t n) {
    const uint16_t i = static_cast<uint16_t>(first + n);
    uint8_t answer[7];
    if (!t.SelectRecord(i) || !t.Read(block::kReadRecord, answer)) return Item::kFailed;
    // The record of another index: the selection was moved under us. The
    // failure gets a reason instead of "OK".
    if (wire::ByteReader(answer).U16Le() != i) return t.Fail(zvderr::kConcurrentPoll);
    uint8_t* record = records + static_cast<size_t>(n) * 5;
    std::memcpy(record, answer + 2, 5);
    if (!links) SwapProgramOperands(record);
    // The end record stays in the buffer but is not counted.
    if (links ? record[0] == 0 : record[0] == 0xFF) return Item::kEnd;
    return Item::kCounted;
  });
}

bool TRS232Connection::WriteLinkRecords(int32_t first, int32_t count, const uint8_t* records,
                                        int32_t* records_written, bool links, bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, records != nullptr, records_written)) return *early;
  Transfer t(*this, records_written, progress, count,
             links ? "Запись связей... (Esc - прервать)" : "Запись программы автоуправления... (Esc - прервать)");
  return t.ForEach(count, [&](int32_t n) {
    uint8_t frame[7];
    wire::ByteWriter w(frame);
    w.PutU16Le(static_cast<uint16_t>(first + n));
    w.PutBytes({records + static_cast<size_t>(n) * 5, 5});
    if (!links) SwapProgramOperands(frame + 2);
    return t.Write(block::kWriteRecord, frame) ? Item::kCounted : Item::kFailed;
  });
}

// ---------------------------------------------------------------------------
// Legend image of a classic controller, in blocks of 10 bytes

bool TRS232Connection::ReadLegends(int32_t first_byte, int32_t byte_count, uint8_t* image, int32_t* bytes_read) {
  if (auto early = CheckLegendStart(*this, first_byte, byte_count, image, bytes_read)) return *early;
  std::memset(image, 0, static_cast<size_t>(byte_count));
  Transfer t(*this, bytes_read, true, byte_count,
             link_layer::CaptionWithNumber("Чтение легенд из ФНВ (%d байт)... (Esc - прервать)", byte_count));
  int32_t a = first_byte;
  int32_t remaining = byte_count;
  bool end_found = false;
  while (!end_found && remaining > 0) {
    uint8_t frame[11];
    if (!t.SelectRecord(static_cast<uint16_t>(a / 10)) || !t.Read(block::kReadLegendBlock, frame)) return false;
    const int32_t offset = a % 10;
    const int32_t n = std::min(10 - offset, remaining);
    const int32_t at = a - first_byte;
    std::memcpy(image + at, frame + 1 + offset, static_cast<size_t>(n));
    // A 0xFF after a 0 byte ends the legends; the bytes before it are read.
    for (int32_t k = at; k < at + n; ++k) {
      if (image[k] == 0xFF && k > 0 && image[k - 1] == 0) {
        end_found = true;
        break;
      }
      t.SetDone(t.done() + 1);
    }
    remaining -= n;
    a += n;
    if (!t.Step(a - first_byte)) return false;
  }
  return true;
}

bool TRS232Connection::WriteLegends(int32_t first_byte, int32_t byte_count, const uint8_t* image,
                                    int32_t* bytes_written) {
  if (auto early = CheckLegendStart(*this, first_byte, byte_count, image, bytes_written)) return *early;
  // Message handling and Esc only for a long write, while much remains.
  const bool large = byte_count > 50;
  Transfer t(*this, bytes_written, large, byte_count,
             link_layer::CaptionWithNumber("Запись легенд в ФНВ (%d байт)... (Esc - прервать)", byte_count));
  const int32_t end = first_byte + byte_count;
  int32_t a = first_byte;
  int32_t remaining = byte_count;
  while (remaining > 0) {
    const uint16_t block_number = static_cast<uint16_t>(a / 10);
    const int32_t base = a - a % 10;
    // Whole blocks go to the controller. Bytes of the block outside the
    // caller's range: behind the range they are 0; in a first block that
    // starts before the range they are the controller's own bytes, read
    // first, so that a write from the middle of a block does not wipe the
    // legend bytes in front of it. The read has a selection of its own, and
    // the write is selected again after it: nothing says the controller
    // keeps a selection across a read.
    uint8_t frame[11] = {0};
    if (base < first_byte) {
      uint8_t current[11];
      if (!t.SelectRecord(block_number) || !t.Read(block::kReadLegendBlock, current)) return false;
      std::memcpy(frame + 1, current + 1, 10);
    }
    for (int32_t j = 0; j < 10; ++j) {
      const int32_t pos = base + j;
      if (pos >= first_byte && pos < end) frame[1 + j] = image[pos - first_byte];
    }
    frame[0] = 0;
    if (!t.SelectRecord(block_number) || !t.Write(block::kWriteLegendBlock, frame)) return false;
    const int32_t n = std::min(10 - a % 10, remaining);
    t.SetDone(t.done() + n);
    remaining -= n;
    a += 10 - a % 10;
    if (remaining > 50 && !t.Step(t.done())) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Legends of the R family, one legend per transact

bool TRS232Connection::ReadLegendsR(int32_t, int32_t expected_size, std::vector<uint8_t>* legends,
                                    int32_t* length) {
  const bool radio = GetModel() == 2;
  const int last_row = GetVersionNumber() > 49 ? 127 : 254;
  if (auto early = Transfer::CheckStart(*this, last_row + 1, legends != nullptr, length)) return *early;
  legends->clear();
  const size_t exchange = radio ? 18 : 19;
  Transfer t(*this, length, true, expected_size,
             link_layer::CaptionWithNumber("Чтение легенд из ФНВ-Р (%d байт)... (Esc - прервать)", expected_size));
  // One row: the radio controllers are given the row by a selection, the
  // others in the request; the text follows the row byte there.
  auto read_row = [&](uint8_t row) {
    uint8_t request[19];
    uint8_t answer[19] = {0};
    std::memset(request, 0xFF, sizeof request);
    request[0] = block::kReadLegendR;
    if (!radio) request[1] = row;
    if (radio && !t.SelectRow(row)) return false;
    if (!t.Transact({request, exchange}, {answer, exchange})) return false;
    // The sum of the bytes between the command and the sum byte.
    if (Sum8(answer + 1, static_cast<uint16_t>(exchange - 2)) != answer[exchange - 1]) {
      t.Fail(zvderr::kBadChecksum);
      return false;
    }
    const std::string oem = WindowsToOem(TextUpToZero(answer + (radio ? 1 : 2), kRTextMax));
    legends->push_back(row);
    legends->push_back(radio ? 0 : 5);
    legends->insert(legends->end(), oem.begin(), oem.end());
    legends->push_back(0);
    return true;
  };
  bool ok = true;
  int position = 0;
  for (int r = 0; r <= last_row && ok; ++r) {
    ok = read_row(static_cast<uint8_t>(r));
    if (!ok) break;
    t.SetDone(static_cast<int32_t>(legends->size()));
    position += static_cast<int>(exchange);
    ok = t.Step(position);
  }
  // The list is closed also after a failure, so that a reader that walks to
  // the 0xFF never runs past what came; the length does not count it.
  legends->push_back(0xFF);
  return ok;
}

bool TRS232Connection::WriteLegendsR(int32_t, int32_t length, const uint8_t* legends, int32_t* bytes_written) {
  if (auto early = Transfer::CheckStart(*this, length, legends != nullptr, bytes_written)) return *early;
  const bool radio = GetModel() == 2;
  // Message handling and Esc only for a long list.
  Transfer t(*this, bytes_written, length > 50, length,
             link_layer::CaptionWithNumber("Запись легенд в ФНВ-Р (%d байт)... (Esc - прервать)", length));
  int32_t p = 0;
  while (p + 1 < length) {
    const uint8_t row = legends[p];
    // The text runs to its 0 byte, never past the list.
    const size_t available = static_cast<size_t>(length - p - 2);
    size_t text_length = 0;
    while (text_length < available && legends[p + 2 + text_length] != 0) ++text_length;
    const std::string oem(reinterpret_cast<const char*>(legends + p + 2), std::min(text_length, kRTextMax));
    const std::string text = OemToWindows(oem);
    // Radio controllers: 237, text, sum of the text, after a selection of
    // the row; the others: 237, row, text, sum of row and text.
    uint8_t request[19] = {0};
    uint8_t answer[19] = {0};
    const size_t exchange = radio ? 18 : 19;
    wire::ByteWriter w(request);
    w.PutU8(block::kWriteLegendR);
    if (!radio) w.PutU8(row);
    w.PutBytes({reinterpret_cast<const uint8_t*>(text.data()), std::min(text.size(), kRTextMax)});
    request[exchange - 1] = Sum8(request + 1, static_cast<uint16_t>(exchange - 2));
    if (radio && !t.SelectRow(row)) return false;
    if (!t.Transact({request, exchange}, {answer, exchange})) return false;
    // The next legend follows this one's 0 byte: the walk goes by the bytes
    // of the list itself, so a text holding "$" and three digits cannot put
    // it out of step.
    p += static_cast<int32_t>(text_length) + 3;
    t.SetDone(std::min(p, length));
    if (!t.Step(std::min(p, length))) return false;
  }
  t.SetDone(std::min(p + 1, length));
  return true;
}
