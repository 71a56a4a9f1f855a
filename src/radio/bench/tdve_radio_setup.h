#pragma once
// The radio settings the TDV-E keeps in its EPROM (addresses 32..49): the
// serial number with its check byte, power and deviation, the frequency
// divider, bandwidth and gain, data rate and automatic frequency adjustment.
// Every setting but the serial number, the data rate and the adjustment is
// stored as a byte and its complement; a pair that does not match counts as
// unset and takes its default. Reads and writes go through line commands
// 100 and 101 of the block, a write only when the byte differs.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace radio {

class TdveWorkbench;

inline constexpr uint8_t kTdveCmdEpromWrite = 101;
inline constexpr uint8_t kTdveCmdModeRead = 46;
inline constexpr uint8_t kTdveCmdModeSet = 47;
inline constexpr uint8_t kTdveCmdRadioInit = 39;
inline constexpr uint8_t kTdveSetupFirst = 32;
inline constexpr uint8_t kTdveSetupLast = 49;
inline constexpr uint16_t kTdveDividerMin = 97;
inline constexpr uint16_t kTdveDividerMax = 3902;
inline constexpr uint16_t kTdveDividerDefault = 1568;

// The window's image of EPROM 32..49.
struct TdveRadioImage {
  std::array<uint8_t, kTdveSetupLast - kTdveSetupFirst + 1> bytes{};
  uint8_t& at(uint8_t address) { return bytes[address - kTdveSetupFirst]; }
  uint8_t at(uint8_t address) const { return bytes[address - kTdveSetupFirst]; }
};

// What the page's controls hold.
struct TdveRadioControls {
  int serial1 = 0;      // EditSerNum1
  int serial2 = 0;      // EditSerNum2
  int power = 0;        // P 0..7
  int deviation = 0;    // D 0..15
  int divider = kTdveDividerDefault;
  int bandwidth = 1;    // B 1..6
  int gain = 0;         // G 0..3
  bool rate38400 = false;
  bool afa = false;
};

// The table's defaults into the image (serial number untouched).
void LoadTdveRadioDefaults(TdveRadioImage& image);
// Pairs whose second byte is not the complement of the first take their
// defaults: 37/38, 39..42 as one group, 43/44.
void FixTdveRadioPairs(TdveRadioImage& image);
TdveRadioControls TdveControlsFromImage(const TdveRadioImage& image);
// The writes of "Записать" in their order (36 last).
std::vector<std::pair<uint8_t, uint8_t>> TdveRadioWrites(const TdveRadioControls& c, const TdveRadioImage& image);
// The divider's four writes: 41, 39, 42, 40.
std::vector<std::pair<uint8_t, uint8_t>> TdveDividerWrites(uint16_t divider);
// [32..35] of a serial number.
std::array<uint8_t, 4> TdveSerialBytes(int serial1, int serial2);

std::string TdvePowerText(int step);       // "-21 дБ".."0 дБ"
std::string TdveDeviationText(int step);   // "15 кГц".."240 кГц"
std::string TdveBandwidthText(int step);   // 1..6: "67 кГц".."400 кГц"
std::string TdveGainText(int step);        // 0..3: "-20 дБ".."0 дБ"
double TdveDividerMhz(int divider);
// "433.920 МГц" (with the user's decimal separator).
std::string TdveFrequencyText(int divider);
// The divider of a frequency in MHz, 0 when outside 97..3902.
uint16_t TdveDividerOfMhz(double mhz);

// The page's profiles ("Профиль настройки").
inline constexpr int kTdveProfileCount = 4;
const char* TdveProfileName(int index);
// Puts the profile into the image and the controls (the serial number kept).
void ApplyTdveProfile(int index, TdveRadioImage& image, TdveRadioControls& controls);

// The page's exchanges with the block. The receiver gives the line up
// through `pause` (false: refused) and takes it back through `resume`.
class TdveRadioSetup {
 public:
  struct Line {
    std::function<bool()> pause;
    std::function<void()> resume;
  };
  TdveRadioSetup(TdveWorkbench& bench, Line line);

  // Up to 20 times command 100; the value goes into the image too. The
  // receiver is paused around it unless it already is.
  bool ReadEpromByte(uint8_t address, uint8_t& value);
  // Reads the byte first; an equal byte is not written. Up to 20 times
  // command 101.
  bool WriteEpromByte(uint8_t address, uint8_t value);
  // The same, a failure counted in error_count().
  bool WriteEpromByteCounted(uint8_t address, uint8_t value);

  // Showing the page: the image read (or the defaults); the status text
  // and whether the controls may be shown from the image.
  struct ReadResult {
    bool shown = false;
    std::string status;
    // -1 when command 46 did not answer, else 1 for "Все пакеты".
    int mode = -1;
  };
  ReadResult ReadAll();
  // "Записать": the settings are read again just before the write, and
  // only the fields the operator changed since the page was shown (by
  // ReadAll) go over what the block holds now; the others, and the bits of
  // 43 no field shows, stay as the block has them. `mode` is the reception
  // mode chosen on the page (1 "Все пакеты", 0, -1 none). When the read
  // fails nothing is written and write_refused() tells so.
  std::string WriteAll(const TdveRadioControls& controls, int mode);
  bool write_refused() const { return refused_; }
  // The settings the page shows as read or written, and their mode.
  const std::optional<TdveRadioControls>& shown() const { return shown_; }
  int shown_mode() const { return shown_mode_; }
  // The divider alone (the frequency scanner); true when every write went.
  bool SetFrequencyDivider(uint16_t divider, std::string& status);

  TdveRadioImage& image() { return image_; }
  int error_count() const { return errors_; }

 private:
  bool Pause();
  void Resume();
  bool CommandRetried(uint8_t data, uint8_t command, uint8_t& second);

  TdveWorkbench& bench_;
  Line line_;
  bool paused_ = false;
  int errors_ = 0;
  bool refused_ = false;
  TdveRadioImage image_;
  // What the page showed after its read (or the defaults it showed), and
  // the reception mode it showed (-1 none).
  std::optional<TdveRadioControls> shown_;
  int shown_mode_ = -1;
  std::string last_failure_;
};

// Shared small conversions (TemperatureCodeText: radio/value_texts.h).
std::string NormaAlarmText(uint8_t value);

}  // namespace radio
