#pragma once
// Talk recordings kept on the SDHC card of the equipment behind a serial
// controller connection. The card is read in 512-byte sectors and split
// into slots of 9375 sectors; a slot's first sector is its header, the talk
// follows as mu-law bytes, 512 per sector (15 sectors a second).
//
// Requests are controller block writes of command 225 with 5 data bytes (10
// attempts); the answer then comes straight from the connection's serial
// port:
//   read sector s   1, s(32)       ->  1, 2, s(32), 512 bytes, sum of the 516 bytes from s on
//   card size       254, 0 0 0 0   ->  254, size(32), sum of the 4 size bytes
//   record count    3, 0 0 0 0     ->  3, count(32), sum of the 4 count bytes
// (little-endian). Connections of other kinds than the serial one read
// nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <optional>
#include <span>
#include <string>

class COM;
class TZVDConnection;

namespace intercom {

inline constexpr uint32_t kRecordSlotSectors = 9375;
inline constexpr uint32_t kCardSectorBytes = 512;
inline constexpr uint8_t kCardCommand = 225;

inline uint32_t RecordFirstSector(uint32_t slot) { return slot * kRecordSlotSectors; }
inline uint32_t MaxRecordSlots(uint32_t card_sectors) { return card_sectors / kRecordSlotSectors; }

struct CardDateTime {
  int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};
// Seconds counted from 2000-01-01 00:00:00 (valid to 2099).
CardDateTime SecondsSince2000ToDateTime(uint32_t seconds);
// 16 bytes ended by the first zero byte, trailing blanks removed (the bytes
// as they are: the names are in the units' code page).
std::string TrimmedText16(std::span<const uint8_t> bytes);

struct AudioRecordHeader {
  uint16_t Sectors = 0;
  uint32_t StartSeconds = 0;
  std::string Subscriber;  // the unit's own bytes, trimmed
  std::string Panel;
  double LengthSeconds() const { return Sectors / 15.0; }
};
// The header of a slot, or none when the sector is short or lacks
// "AUDIORECORD".
std::optional<AudioRecordHeader> ParseRecordHeader(std::span<const uint8_t> sector);

// The answers: true when every byte is there, the marker and echo bytes
// match and the sum agrees.
bool ParseSectorAnswer(std::span<const uint8_t> answer, uint32_t sector, uint8_t* out512);
bool ParseCardNumberAnswer(std::span<const uint8_t> answer, uint8_t marker, uint32_t& value);
inline constexpr size_t kSectorAnswerBytes = 2 + 4 + 512 + 1;
inline constexpr size_t kNumberAnswerBytes = 1 + 4 + 1;

class CardRecordReader {
 public:
  // Takes the connection for its life (BeginUse ... EndUse, which opens and
  // closes a local port).
  explicit CardRecordReader(TZVDConnection* connection);
  ~CardRecordReader();
  CardRecordReader(const CardRecordReader&) = delete;
  CardRecordReader& operator=(const CardRecordReader&) = delete;
  bool HasPort() const { return port_ != nullptr; }
  // 0: no card (or no answer).
  uint32_t CardSize();
  // The record count (0 also when not answered).
  uint32_t RecordCount(bool* ok = nullptr);
  bool ReadSector(uint32_t sector, uint8_t* out512);
  std::optional<AudioRecordHeader> ReadHeader(uint32_t slot);

 private:
  bool Request(uint8_t what, uint32_t value, uint8_t* answer, size_t n);

  TZVDConnection* connection_;
  COM* port_ = nullptr;
  bool in_use_ = false;
};

// Status texts of the window.
inline constexpr const char* kNoCardText = "SDHC карта не найдена...";
std::string CardSizeText(uint32_t sectors);  // "Объём карты: N секторов"
// "dd/mm/yyyy" with the given date separator, "hh:nn:ss", and the length
// as "0.0" with the given decimal separator.
std::string CardDateText(const CardDateTime& t, char separator = '/');
std::string CardTimeText(const CardDateTime& t);
std::string CardLengthText(double seconds, char decimal_separator);

// Reads the headers of slot 0, 1, ... up to `slots`, stopping at the first
// failed read, the first slot without a record or when `cancelled` says so.
std::vector<AudioRecordHeader> ListAudioRecords(CardRecordReader& reader, uint32_t slots,
                                                const std::function<bool()>& cancelled = {});
// The most talk sectors a record holds: its slot after the header sector.
inline constexpr uint32_t kRecordSectorsLimit = kRecordSlotSectors - 1;
// "Запись <slot + 1>: <sectors> секторов - больше, чем вмещает запись карты
// (9374). Разговор не прочитан".
std::string RecordTooLongText(uint32_t slot, uint32_t sectors);

// Fetches the talk of `slot` (`progress` gets the sectors read; it returns
// false to stop) and writes it as "record.wav" in `folder` (8000 Hz, 16 bits,
// mono). The WAV file's path, or "" when the header, a sector or a save
// failed or the fetch was stopped; nothing half-written is left. A header
// counting more sectors than its slot holds (garbled, or read on into the
// next records) is refused before any sector is read, its text in `refused`.
std::string FetchAudioRecord(CardRecordReader& reader, uint32_t slot, const std::string& folder,
                             const std::function<bool(uint32_t done, uint32_t total)>& progress = {},
                             std::string* refused = nullptr);

}  // namespace intercom
