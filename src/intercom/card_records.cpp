/*
 * Reads talk recordings from the card and turns one into a WAV file. CardRecordReader keeps the
 * connection in use for its lifetime and sends every query through Request; the Parse functions
 * check marker, echo and sum before a caller gets any data. ListAudioRecords walks the slot
 * headers, while FetchAudioRecord reads one header again, gathers the talk in memory and converts
 * it through intermediate files in the target folder. Read failures come back as 0, false, nullopt
 * or an empty string.
 */
#include "intercom/card_records.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/mlaw_file.h"
#include "platform/safe_file.h"

#include "foundation/byte_reader.h"
#include "foundation/serial_port.h"
#include "link/serial_controller_connection.h"

namespace intercom {
namespace {

// Days of the year before each month, indexed from 0 for January; the leap table is one higher
// from March on.
constexpr uint16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr uint16_t kDaysBeforeLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr uint32_t kCycleSeconds = 126230400;  // 1461 days

// The sum is kept modulo 256, matching the single sum byte that ends each answer.
uint8_t SumOf(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

}  // namespace

CardDateTime SecondsSince2000ToDateTime(uint32_t seconds) {
  CardDateTime t;
  const uint32_t of_day = seconds % 86400;
  t.Hour = static_cast<int>(of_day / 3600);
  t.Minute = static_cast<int>(of_day % 3600 / 60);
  t.Second = static_cast<int>(of_day % 60);
  uint32_t day = (seconds % kCycleSeconds) / 86400;  // day within the 4-year cycle
  int year = 2000 + 4 * static_cast<int>(seconds / kCycleSeconds);
  bool leap = true;
  // Each four-year cycle starts with its leap year of 366 days, and the other three have 365. Day
  // 425 becomes 425 - 366 = 59, so the year is 2001 and the day index in it is 59.
  if (day >= 366) {
    day -= 366;
    year += 1 + static_cast<int>(day / 365);
    day %= 365;
    leap = false;
  }
  const uint16_t* table = leap ? kDaysBeforeLeap : kDaysBefore;
  // Searches down for the last month starting on or before the day; entry 0 is 0, so it ends at
  // January at the latest. Day index 59 gives 1 March in a common year and 29 February in a leap
  // year.
  int month = 11;
  while (month > 0 && day < table[month]) --month;
  t.Year = year;
  t.Month = month + 1;
  t.Day = static_cast<int>(day - table[month]) + 1;
  return t;
}

std::string TrimmedText16(std::span<const uint8_t> bytes) {
  std::string text;
  // A name filling all 16 bytes has no zero byte, so the count limit must end the loop.
  for (size_t i = 0; i < bytes.size() && i < 16 && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::optional<AudioRecordHeader> ParseRecordHeader(std::span<const uint8_t> sector) {
  wire::ByteReader r(sector);
  const auto marker = r.Take(11);
  r.Skip(1);
  AudioRecordHeader h;
  h.Sectors = r.U16Le();
  h.StartSeconds = r.U32Le();
  const auto subscriber = r.Take(16);
  const auto panel = r.Take(16);
  // The fields above are read without checks, and this one test covers them all: 11 marker bytes,
  // one skipped, 2 + 4 for the numbers and twice 16 for the names, 50 bytes in total. It has to
  // come before memcmp looks at the marker.
  if (!r.ok() || std::memcmp(marker.data(), "AUDIORECORD", 11) != 0) return std::nullopt;
  h.Subscriber = TrimmedText16(subscriber);
  h.Panel = TrimmedText16(panel);
  return h;
}

bool ParseSectorAnswer(std::span<const uint8_t> answer, uint32_t sector, uint8_t* out512) {
  wire::ByteReader r(answer);
  const uint8_t first = r.U8();
  const uint8_t second = r.U8();
  const auto summed = r.Take(4 + 512);
  const uint8_t sum = r.U8();
  if (!r.ok() || first != 1 || second != 2) return false;
  wire::ByteReader echo(summed);
  // The echoed number rejects an intact answer that belongs to another sector. The sum covers the
  // echo and the data but not the two leading bytes.
  if (echo.U32Le() != sector || SumOf(summed) != sum) return false;
  // The output is written only after all checks have passed; a null pointer asks for the check
  // alone.
  if (out512) std::memcpy(out512, summed.data() + 4, 512);
  return true;
}

bool ParseCardNumberAnswer(std::span<const uint8_t> answer, uint8_t marker, uint32_t& value) {
  wire::ByteReader r(answer);
  const uint8_t first = r.U8();
  const auto number = r.Take(4);
  const uint8_t sum = r.U8();
  // On failure `value` keeps what it held before.
  if (!r.ok() || first != marker || SumOf(number) != sum) return false;
  value = wire::ByteReader(number).U32Le();
  return true;
}

// Only a connection of kind 0 that really is a TRS232Connection yields a port. Without one
// BeginUse is not called and each request fails at once. The connection must outlive the reader,
// because the destructor may still call EndUse on it.
CardRecordReader::CardRecordReader(TZVDConnection* connection) : connection_(connection) {
  if (connection && connection->kind() == 0)
    if (auto* serial = dynamic_cast<TRS232Connection*>(connection)) port_ = serial->port();
  if (port_) in_use_ = connection_->BeginUse();
}

CardRecordReader::~CardRecordReader() {
  if (in_use_) connection_->EndUse();
}

bool CardRecordReader::Request(uint8_t what, uint32_t value, uint8_t* answer, size_t n) {
  if (!connection_ || !port_) return false;
  // The value goes out low byte first: sector 9375 (0x249F) is sent as 9F 24 00 00.
  const uint8_t data[5] = {what, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (!connection_->WriteBlock(kCardCommand, data, 5, 10)) return false;
  return port_->Read(answer, static_cast<uint32_t>(n));
}

uint32_t CardRecordReader::CardSize() {
  uint8_t answer[kNumberAnswerBytes];
  uint32_t size = 0;
  if (!Request(254, 0, answer, sizeof answer) || !ParseCardNumberAnswer(answer, 254, size)) return 0;
  return size;
}

uint32_t CardRecordReader::RecordCount(bool* ok) {
  uint8_t answer[kNumberAnswerBytes];
  uint32_t count = 0;
  const bool good = Request(3, 0, answer, sizeof answer) && ParseCardNumberAnswer(answer, 3, count);
  // `ok` lets the caller tell a card with no records from a missing or damaged answer, as both
  // return 0.
  if (ok) *ok = good;
  return good ? count : 0;
}

bool CardRecordReader::ReadSector(uint32_t sector, uint8_t* out512) {
  std::vector<uint8_t> answer(kSectorAnswerBytes);
  return Request(1, sector, answer.data(), answer.size()) && ParseSectorAnswer(answer, sector, out512);
}

std::optional<AudioRecordHeader> CardRecordReader::ReadHeader(uint32_t slot) {
  uint8_t sector[512];
  if (!ReadSector(RecordFirstSector(slot), sector)) return std::nullopt;
  return ParseRecordHeader(sector);
}

std::string CardSizeText(uint32_t sectors) { return "Объём карты: " + std::to_string(sectors) + " секторов"; }

std::string CardDateText(const CardDateTime& t, char separator) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", t.Day, separator, t.Month, separator, t.Year);
  return text;
}

std::string CardTimeText(const CardDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  return text;
}

std::string CardLengthText(double seconds, char decimal_separator) {
  // Rounds to the nearest tenth by adding a half before the cut: 100 sectors last 6.667 s, giving
  // 67 tenths and the text "6.7" with a point as separator.
  const long tenths = static_cast<long>(seconds * 10 + 0.5);
  return std::to_string(tenths / 10) + decimal_separator + std::to_string(tenths % 10);
}

std::vector<AudioRecordHeader> ListAudioRecords(CardRecordReader& reader, uint32_t slots,
                                                const std::function<bool()>& cancelled) {
  std::vector<AudioRecordHeader> records;
  for (uint32_t slot = 0; slot < slots; ++slot) {
    if (cancelled && cancelled()) break;
    auto header = reader.ReadHeader(slot);
    // Stopping here instead of skipping the slot keeps the list free of gaps, so an entry's index
    // is also its slot number.
    if (!header) break;
    records.push_back(std::move(*header));
  }
  return records;
}

std::string RecordTooLongText(uint32_t slot, uint32_t sectors) {
  return "Запись " + std::to_string(slot + 1) + ": " + std::to_string(sectors) +
         " секторов - больше, чем вмещает запись карты (" + std::to_string(kRecordSectorsLimit) +
         "). Разговор не прочитан";
}

std::string FetchAudioRecord(CardRecordReader& reader, uint32_t slot, const std::string& folder,
                             const std::function<bool(uint32_t done, uint32_t total)>& progress,
                             std::string* refused) {
  const auto header = reader.ReadHeader(slot);
  if (!header) return {};
  // The 16-bit sector count can reach 65535, while a slot has room for 9374 talk sectors.
  // `refused` is set only in this case, so an empty result that leaves it untouched had another
  // cause.
  if (header->Sectors > kRecordSectorsLimit) {
    if (refused) *refused = RecordTooLongText(slot, header->Sectors);
    return {};
  }
  std::string talk;
  talk.reserve(size_t(header->Sectors) * kCardSectorBytes);
  uint8_t sector[kCardSectorBytes];
  for (uint32_t i = 0; i < header->Sectors; ++i) {
    // Called before each read with the number of sectors already fetched, so the last call reports
    // total - 1, not total.
    if (progress && !progress(i, header->Sectors)) return {};
    // The extra 1 steps over the header sector: the talk of slot 2 starts at 2 * 9375 + 1 = 18751.
    if (!reader.ReadSector(RecordFirstSector(slot) + 1 + i, sector)) return {};
    talk.append(reinterpret_cast<const char*>(sector), sizeof sector);
  }
  // A header that counts zero sectors ends here, before any file is created.
  if (talk.empty()) return {};
  const std::filesystem::path dir(folder.empty() ? "." : folder);
  const std::string mlaw = (dir / "record.mlaw").string();
  const std::string raw = (dir / "record.raw").string();
  const std::string wav = (dir / "record.wav").string();
  if (!sys::WriteFileAtomically(mlaw, talk)) return {};
  if (audio::MulawFileToLinear(mlaw, raw) == 0) return {};
  const bool written = audio::WriteWavFile(audio::TalkRecordingFormat(), raw, wav);
  std::error_code ec;
  // The raw file is only a step towards the WAV, so it goes whether or not that was written; the
  // error_code form keeps a failed removal from throwing.
  std::filesystem::remove(raw, ec);
  return written ? wav : std::string();
}

}  // namespace intercom
