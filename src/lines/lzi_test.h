#pragma once
// The ЛЗИ talk unit ("ИАЗ-ДН (ЛЗИ)") on its production test's manual page,
// without widgets: the unit's stored data (volume, phrase timing, serial
// number, production date) read at opening and written back, the poll round
// (requested threshold and volume changes, line voltage, lamps, the
// controller's own measurements of the unit's line), the acoustic test, the
// microphone level, the spoken phrase and the call reset.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "lines/block_colours.h"
#include "lines/line_block_frame.h"
#include "lines/memory_cells.h"

namespace lines {

inline constexpr int kLziThresholdItems = 32;
inline constexpr uint32_t kLziDateNotSet = 0xFFFFFFFFu;

// The check byte of a serial number: the four bytes add up to 0.
uint8_t LziCheckByte(uint8_t year, uint16_t number);
// The production date word: bits 0..5 seconds, 6..11 minutes, 12..16
// hours, 17..21 day, 22..25 month, 26..31 year - 2015.
uint32_t LziPackDate(int year, int month, int day, int hour, int minute, int second);
// The computer's local time now as a date word.
uint32_t LziPackDateNow();
// "%02d:%02d:%02d  %02d/%02d/%04d", or "Не задана..." for a word of all ones.
std::string LziDateText(uint32_t word);
// The new serial number format: month in bits 12..15, number in 0..11.
uint16_t LziNewFormatNumber(int month, int number);
// A typed message length (10..100) or phrase interval (2..10), seconds: the
// whole decimal number typed, blanks around it allowed; nullopt for any
// other text (never a default put in its place, never its low 8 bits).
inline constexpr int kLziMessageLengthMin = 10, kLziMessageLengthMax = 100;
inline constexpr int kLziPhraseIntervalMin = 2, kLziPhraseIntervalMax = 10;
std::optional<uint8_t> LziMessageLength(const std::string& typed);
std::optional<uint8_t> LziPhraseInterval(const std::string& typed);

// A measured value with its label colour; empty text: the label keeps "---".
struct LziReading {
  std::string text;
  Colour colour = Colour::kGrey;
};
// The unit's line voltage from its code (command 10, data 1).
LziReading LziUnitVoltage(uint8_t code);
// The controller's measurements of the unit's line by its model and variant.
LziReading LziControllerVoltage(uint8_t model, uint8_t variant, uint8_t low, uint8_t high);
LziReading LziControllerCurrent(uint8_t model, uint8_t low, uint8_t high);

class LziTest {
 public:
  static constexpr int kTimerMs = 600;
  // Lamps: "Ждите ответа", "Говорите", "Слушайте", the call button.
  static constexpr int kLamps = 4;

  explicit LziTest(uint8_t address);

  // The identity and the stored data; the caption.
  std::string Open();
  // One poll round.
  void Tick();

  // Requests sent by the next round.
  void RequestThreshold(int item);
  void RequestVolume(int item);
  bool threshold_requested() const { return threshold_requested_; }
  bool volume_requested() const { return volume_requested_; }

  // "Выполнить": the acoustic test.
  void AcousticTest();
  // "Уровень Мик. 43-53": ten noise readings against a sound source.
  void MicrophoneLevel();
  // "Проговорить".
  bool SayPhrase();
  // "Сброс вызова": the tag goes 1, 2, 3, 0; commands 52 with 1, 2, 255.
  void ResetCall();
  int reset_tag() const { return reset_tag_; }
  // Leaving the two edits: the typed text. A text out of range writes
  // nothing, reads the settings again (the edit shows the block's value)
  // and is returned refused: "Значение «…» не принято: введите число от
  // MIN до MAX"; empty when taken.
  std::string MessageLengthEdited(const std::string& typed);
  std::string PhraseIntervalEdited(const std::string& typed);
  // "Записать": false when a byte failed (nothing happens for year 0, true).
  // The serial number (32..35) and the date word (36..39) go in whole or
  // not at all (WriteNumber); cells_write() tells how a failed one ended.
  bool WriteSerial(int year, int number);
  bool WriteDate(uint32_t word);
  // `bytes` into the cells from `first` on by WriteCellsWhole over
  // WriteByte; true when all went in.
  bool WriteNumber(uint8_t first, std::span<const uint8_t> bytes);
  CellsWrite cells_write() const { return cells_write_; }

  // Reads at opening (and again after changes).
  void ReadThreshold();
  void ReadVolume();
  void ReadConnectorAddress();
  void ReadSerial();
  void ReadDate();
  void ReadMessageSettings();

  // Up to 100 tries of command 100 (done when the byte is there) then 101.
  bool WriteByte(uint8_t memory_address, uint8_t byte);
  // One exchange: one attempt, 10 tries per block exchange.
  bool Exchange(uint8_t line_address, uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2);

  // Waits (the window pumps its events meanwhile; tests may skip them).
  std::function<void(int ms)> wait;

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }

  // What the page shows.
  bool threshold_enabled = false;
  int threshold_item = 3;
  bool volume_enabled = false;
  int volume_item = -1;
  bool volume_marked = false;  // item 2 shows "Высокая *"
  std::string connector_address = "----";
  bool serial_read = false;
  int serial_year = 0;
  int serial_number = 0;
  std::string date_text;
  std::string message_length_text, phrase_interval_text;
  bool message_length_enabled = false, phrase_interval_enabled = false;
  int message_length_ref = -1, phrase_interval_ref = -1;
  LziReading unit_voltage;
  std::array<Colour, kLamps> lamps{Colour::kSilver, Colour::kSilver, Colour::kSilver, Colour::kSilver};
  LziReading controller_voltage{"---", Colour::kGrey}, controller_current{"---", Colour::kGrey};
  // "Сигнал" and "Шум": text, bar value and colour (kButtonFace: normal).
  LziReading signal{"", Colour::kButtonFace}, noise{"", Colour::kButtonFace};
  int signal_bar = 0, noise_bar = 0;

 private:
  CellsWrite cells_write_ = CellsWrite::kWritten;
  void ReadStoredSetting(uint8_t memory_address, uint8_t unset_shows, std::string* text, bool* enabled, int* ref);
  void WriteStoredSetting(uint8_t memory_address, uint8_t value, int ref);
  void Wait(int ms) {
    if (wait) wait(ms);
  }

  LineBlockFrame frame_;
  bool threshold_requested_ = false;
  bool volume_requested_ = false;
  int reset_tag_ = 0;
};

}  // namespace lines
