#pragma once
// The TURON test stand on a controller's line (device ID 46): the program
// runs the 1-Wire SEARCH ROM over the stand's two sensor inputs itself, one
// line command per bit (120 reset, 122 byte, 123 read bit, 121 write bit,
// 125 close), and lists what it finds as the stand window shows it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gasstand {

inline constexpr uint8_t kTuronDeviceId = 46;
inline constexpr int kTuronPlaces = 12;

using TuronCode = std::array<uint8_t, 8>;

// One two-byte line command (data, command): true with the answer bytes.
using TuronLine = std::function<bool(uint8_t data, uint8_t command, std::array<uint8_t, 2>& answer)>;

struct TuronSearchResult {
  std::vector<std::string> lines;          // the list's lines
  std::array<TuronCode, kTuronPlaces> found{};  // input 1 from entry 0, input 2 from entry 4
  std::vector<int> found_entries;          // entries filled, in order
  bool finished = false;                   // "Поиск закончен" reached and 125 sent
};

// The 1-Wire CRC-8 (Dallas/Maxim) fed one bit at a time.
uint8_t TuronCrcBit(uint8_t crc, bool bit);

// The search over both inputs. Codes found beyond the table's twelve
// entries are listed but not stored.
TuronSearchResult TuronSearchRom(const TuronLine& line);

}  // namespace gasstand
