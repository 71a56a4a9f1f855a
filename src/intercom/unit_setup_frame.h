#pragma once
// The settings block of a talk-unit controller (64 bytes at memory address
// 0; bytes 0..38 are settings) as the setup frame shows and edits it, and
// the packed date-and-time stamp the controllers and panels keep. Flags are
// stored as 90 for one state and 255 for the other. Only the settings
// bytes a control owns are changed; the rest go back as they came.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace intercom {

using VtiSetupBlock = uint8_t[64];

// What the frame's controls hold: the edits' texts, the radio groups' and
// combo boxes' item indexes, the trackbars and the check boxes.
struct VtiSetupControls {
  std::string slave_address, year, number, threshold, call_duration, ack_period, record_index, train_number;
  int master = 0;       // "Slave", "Master"
  int location = 0;     // "Первый вагон (ПУ1..ПУ3)", "Пятый вагон"
  int regim = 0;        // "Автопоиск" .. "От сервера"
  int attenuation = 0;  // "0 дБ" .. "-12 дБ (плохое качество)"
  int train_type = 0;   // "Стандарт – 5 вагонов", "Премиум - 5 вагонов", "Стандарт – 7 вагонов"
  int terminator = 0;   // "Выключен", "Авто"
  int volume = 0, volume_lzi = 0, mic = 0;
  bool interception = false, voice = false, auto_master = false, one_side = false, two_servers = false,
       dist_interception = false;
  bool operator==(const VtiSetupControls&) const = default;
};

VtiSetupControls ShowVtiSetup(const VtiSetupBlock& block);
// Stores the controls into `block`. An edit that holds no number or one
// outside its field is refused: the message names the text and the range,
// and the block is left as it was.
std::optional<std::string> TakeVtiSetup(const VtiSetupControls& controls, VtiSetupBlock& block);

// The block to write back: each field (the address pairs, the serial number
// with its check, the stamp, the record count, the train number with its
// check, each other byte) as the operator left it where it differs from the
// block last read (`base`), else as the unit holds it now (`present`, read
// again just before the write).
void MergeVtiSetup(const VtiSetupBlock& base, const VtiSetupBlock& edited, const VtiSetupBlock& present,
                   VtiSetupBlock& out);

// The slave address: that of the first of the four (address, complement)
// pairs that fits, 255 when none does.
int VtiSlaveAddress(const VtiSetupBlock& block);
// The call-acknowledge period byte (0.05 s steps) of typed seconds: below
// 1.0 raised to 1.0, truncated; nullopt for a text that is no number or
// one whose steps do not fit the byte (above 12.75 s).
std::optional<uint8_t> VtiAckPeriodByte(const std::string& text);
// The period shown: byte x 0.05 with one decimal (a half rounded up) and
// the user's separator.
std::string VtiAckPeriodText(uint8_t byte);

// The stamp: bits 0..5 seconds, 6..11 minutes, 12..16 hours, 17..21 day,
// 22..25 month, 26..31 year - 2015. All ones means "not set".
inline constexpr uint32_t kVtiStampNotSet = 0xFFFFFFFFu;
uint32_t PackVtiDateTime(const std::tm& local);
uint32_t PackVtiDateTime();  // now
// "hh:mm:ss  dd/mm/yyyy", or "Не задана..." for a stamp not set.
std::string VtiStampText(uint32_t stamp);
// The date of the date dialog at 00:00:00; nullopt for a day outside
// 1..31, a month outside 1..12 or a year outside 2015..2078.
std::optional<uint32_t> VtiStampOfDate(int day, int month, int year);
uint32_t VtiStampOf(const VtiSetupBlock& block);
void PutVtiStamp(VtiSetupBlock& block, uint32_t stamp);

// The microphone trackbar's hint at `position` (0..255).
std::string VtiMicHint(int position);

}  // namespace intercom
