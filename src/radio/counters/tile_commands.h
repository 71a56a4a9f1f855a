#pragma once
// The commands of a meter tile's menu, without windows: each turns what the
// operator typed or chose into radio tasks of the workbench (its task
// queue), through the tile's chosen receiver and the route the operator
// gives. The prompts and dialogs are asked of a TileOperator, which the
// counters window answers with its dialogs and tests with a script.
//
// A command does nothing without the workbench; a cancelled prompt, an
// empty answer where the command needs one, or a number outside the
// command's range ends it without a word (the number is refused, never
// wrapped). Typed numbers go through the typed-number module.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "radio/packet_format.h"

namespace radio {
class RadioTaskQueue;
}

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio_counters {

class CounterWorkbench;
class MeterTile;

// The radio interface of a meter's transceiver (EPROM 6..13).
struct RadioSetupValues {
  uint8_t PowerDeviation = 0x50;
  uint8_t BandwidthLna = 0x87;
  uint16_t FrequencyDivider = 0x620;
  // The values that came from the meter (their labels are lime).
  bool PowerFromMeter = false, BandwidthFromMeter = false, FrequencyFromMeter = false;
};

// One row of a parameter-value window.
struct ParValRow {
  std::string name;
  std::string value;
  uint32_t colour = 0;  // 0x00BBGGRR; 0 shows white
};

inline constexpr uint32_t kParValWhite = 0xFFFFFF;
inline constexpr uint32_t kParValGreen = 0xE1FFE1;  // R 225, G 255, B 225
inline constexpr uint32_t kParValRed = 0xCECEFF;    // R 255, G 206, B 206

// The icon of a tile's message box.
enum class TileBoxIcon { kNone, kWarning };

class TileOperator {
 public:
  virtual ~TileOperator() = default;
  // The one-line prompt; nothing on Cancel.
  virtual std::optional<std::string> AskValue(const std::string& caption, const std::string& value, int max_length,
                                              bool digits_only, bool password) = 0;
  // The retransmitter route of the next command (an empty route: direct);
  // none when the operator cancelled the choice, and then the command sends
  // nothing.
  virtual std::optional<radio::RETRANS_ADDR> AskRoute() = 0;
  // A box with OK; a "ВНИМАНИЕ" box carries the warning icon.
  void Message(const std::string& title, const std::string& text) {
    Message(title, text, title == "ВНИМАНИЕ" ? TileBoxIcon::kWarning : TileBoxIcon::kNone);
  }
  virtual void Message(const std::string& title, const std::string& text, TileBoxIcon icon) = 0;
  // Yes/No; true on Yes.
  virtual bool Question(const std::string& title, const std::string& text) = 0;
  // The service access code; false ends the command.
  virtual bool CheckAccess() = 0;
  // The pressure-correction dialog: the correction in percent ((Kp - 1) x
  // 100); nothing on Cancel.
  virtual std::optional<double> AskPressureCorrection() = 0;
  // The interval dialog preset with `from` and `to` (local TDateTime);
  // nothing on Cancel.
  virtual std::optional<std::pair<double, double>> AskDateInterval(double from, double to) = 0;
  // The date-and-time dialog: second (0), minute, hour, day, month, year.
  virtual std::optional<std::array<uint16_t, 6>> AskDateTime() = 0;
  // The transceiver dialog preset with `preset`; the edited values.
  virtual std::optional<RadioSetupValues> EditRadioSetup(const RadioSetupValues& preset) = 0;
  // A new parameter-value window of the tile's meter.
  virtual void ShowParamValues(const MeterTile& tile, const std::string& title, const std::vector<ParValRow>& rows) = 0;
  // Rows added to the meter's open parameter-value window; false when none
  // is open.
  virtual bool AddParamValues(const MeterTile& tile, const std::vector<ParValRow>& rows) = 0;
  // The pressure-correction window of a meter.
  virtual void ShowPressureCorrection(const std::string& serial, const std::string& factor) = 0;
  // Yes (1), No (0) or Cancel (-1).
  virtual int AskYesNoCancel(const std::string& /*title*/, const std::string& /*text*/) { return -1; }
};

// The settings of a counter block or gas meter as its parameter dialog
// edits them: the service packet's bytes 10..15 and 17 (time-out,
// attempts, period in units of 2 s, inputs-used flags, service period,
// device code), and the radio password.
struct TdvkParamsEdit {
  std::array<uint8_t, 18> record{};
  std::string password;
};

// The LOBUS password, kept program-wide for all tiles (the counters window
// loads and saves it).
std::array<uint8_t, 4>& LobusPassword();
// The Lobus password the counters window keeps ("Cnts", "LobusPassword": the
// four bytes as one signed 32-bit number, the first the highest); none when
// the key is missing or -1, and none (the tiles keep their own) when the
// stored number is damaged ("7x", "abc", beyond 32 bits), refused in `check`.
std::optional<int32_t> StoredLobusPassword(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);
std::string LobusPasswordText();

// The seven-segment code of one character of the LOBUS indicator (the
// character as UTF-8); 0 for one it cannot show.
uint8_t LobusIndicatorCode(const std::string& character);
// Word 0 = 5, then the codes of the first eight characters, zeros after.
std::array<uint16_t, 9> LobusIndicatorWords(const std::string& text);
// The first character of `text` the indicator cannot show (a space shows
// as a blank), if any.
std::optional<std::string> LobusIndicatorUnshown(const std::string& text);

// The two bytes of a pressure correction in percent: the code
// (percent x 0.01 x 1536, truncated toward zero) and its complement.
std::array<uint8_t, 2> PressureCorrectionBytes(double percent);

// The days back of a monthly archive of `years` (clamped to 1..6): the
// first day of each month walking back from the current one, kept while
// within 2048 days; `today` a local date.
std::vector<uint16_t> MonthArchiveDays(int years, int today_year, int today_month, int today_day);

// The commands. `bench` null: the workbench does not exist.
class TileCommands {
 public:
  TileCommands(MeterTile& tile, CounterWorkbench* bench, TileOperator& op) : tile_(tile), bench_(bench), op_(op) {}

  // The radio interface.
  void ReadRadio();                      // mAskRadioClick
  void SetupRadio();                     // pmSetupRadioClick
  void UpdateFirmware();                 // mProgMicrochipClick
  // Free EPROM read.
  void ReadEprom();                      // pmEPROMClick
  // IRBAS-UV.
  void ReadSettings();                   // pmReadIrbasClick
  void ReadPressureCorrection();         // pmReadPKorrClick
  void WritePressureCorrection();        // pmWritePKorrClick
  void WriteWorkHours();                 // pmWriteHourCntClick
  void WriteSabotageHours();             // pmSabotageCntClick
  void WriteCorrectionVolume();          // pmWriteCorrCounterClick
  void FlowWindow();                     // mFormRashodClick
  void SetDisplayMode(int mode);         // pmMode0Click
  void ReadHourArchive();                // pmReadHourArchClick
  // `now` the local TDateTime.
  void ReadDayArchive(double now);       // pmReadDayArchClick
  void ReadMonthArchive(int today_year, int today_month, int today_day);  // pmMonthArchClick
  void WriteGasValue();                  // pmToMainCntClick
  void ScreenMessage();                  // pmScrnMessageClick
  void ReadRetransPause();               // pmRetransPauseReadClick
  void WriteRetransPause();              // pmRetransPauseClick
  void ReadServerAddress();              // pmReadIPClick
  void WriteServerAddress();             // pmIrbasIPClick
  void WriteIrbasSettings();             // pmWriteIrbasClick
  // Valve, or the relay of a Mercury meter (pmOpenClapClick, pmCloseClapClick).
  void Valve(bool close);
  // The identifier (pmChangeNumClick).
  void ChangeNumber();
  // TDV-K.
  void TdvkParams();                     // pmTdvkParamsClick
  void WriteCounter();                   // pmToCntClick
  void ReadClock();                      // pmReadTimeClick
  // pmSetTimeClick: `now` the PC's clock (TDateTime), read again as each
  // try leaves.
  void SetClock(std::function<double()> now);
  // Mercury.
  void ReadMercPassword();               // pmMerc230ReadPassClick
  void WriteMercPassword();              // pmMerc230SetPassClick
  void MercCommand(uint8_t command);     // pmMonthArchSumClick
  // LOBUS.
  void LobusReadTime();
  void LobusReadSettings();
  void LobusReadGasDay();
  void LobusReadLock();
  void LobusReadInput();
  void LobusReadHolding();
  void LobusOneDailyReport();
  void LobusOneArchiveRecord();
  // "Прочитать все ...": the daily and the monthly archive into the archive window.
  void LobusReadAllDaily();
  void LobusReadAllMonthly();
  void LobusPressure();
  void LobusCompressibility();
  void LobusSubstituteFlow();
  void LobusEnableIndicator();
  void LobusGasDay();
  void LobusSetTime();
  void LobusOpenLock();
  void LobusNewPassword();
  void LobusArchiveCount();
  void LobusIndicator();

 private:
  radio::RadioTaskQueue* Queue() const;
  // The route of the Mercury radio commands; none when the operator
  // cancelled the choice.
  std::optional<radio::RETRANS_ADDR> MercRoute();
  void Counted();
  bool LobusRegisters(uint8_t function, uint16_t first, uint8_t count, const std::vector<uint16_t>& words,
                      int mark_byte, uint8_t mark_bit);
  void LobusPasswordWrite(uint16_t first, int mark_byte, uint8_t mark_bit);
  uint8_t ServerBase(bool tell);
  // Queues the parameter record (and the password when it changed).
  void WriteParamsRecord(const TdvkParamsEdit& edited, bool known, const std::array<uint8_t, 18>& before, bool irbas);
  // A prompt whose answer is a whole number in min..max: nothing on
  // Cancel, refusal, or (when `empty_is_zero` is false) an empty answer; a
  // number outside min..max (or no number) is refused in a box that tells
  // the range.
  std::optional<int64_t> AskInteger(const std::string& caption, const std::string& value, int max_length,
                                    bool digits_only, int64_t min, int64_t max, bool empty_is_zero);
  // A decimal number (',' or '.') in [min, max]: nothing on Cancel or an
  // empty answer; a number outside the range is refused in a box that tells
  // it (with `decimals` decimals).
  std::optional<double> AskDecimal(const std::string& caption, const std::string& value, int max_length,
                                   bool digits_only, double min, double max, int decimals);
  // A prompt whose answer fills one byte of a request, 0..max (an empty
  // answer reads 0): nothing on Cancel, and a number outside 0..max is
  // refused in a box that tells the range.
  std::optional<int64_t> AskByte(const std::string& caption, const std::string& value, int64_t max);

  MeterTile& tile_;
  CounterWorkbench* bench_;
  TileOperator& op_;
};

// The 52-byte server address block: the text (at most 50 characters,
// NUL-filled), 0, and the complement of the 8-bit sum of the text.
std::array<uint8_t, 52> ServerAddressBlock(const std::string& text);
// The text of a block whose check byte holds; nothing otherwise.
std::optional<std::string> ServerAddressText(std::span<const uint8_t> block);
// The prefill when the meter holds no valid address: host and port.
inline constexpr const char* kDefaultServerAddress = "127.0.0.1:1338";

// A daily record of the LOBUS archive window, queued at once and repeated
// until answered (1500 ms answer time).
bool QueueLobusArchiveRecord(MeterTile& tile, CounterWorkbench* bench, TileOperator* op, int record);
// A LOBUS archive record's follow-up and the monthly archive: the Modbus
// read queued at once, repeated until answered (1000 ms answer time).
bool QueueLobusFollowUp(MeterTile& tile, CounterWorkbench* bench, TileOperator* op, uint16_t first, uint8_t count,
                        int mark_byte, uint8_t mark_bit);

}  // namespace radio_counters
