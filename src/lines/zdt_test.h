#pragma once
// The ЗДТ key reader block's window without its widgets: the block's key
// cells (5, or 24 for ID 72) with their states and key codes, the state
// change of a cell by its "!" button (free -> active -> deleted -> waiting
// for a key -> free), key registration (a cell waiting for a key is read
// every poll until the block has taken a key), a key typed by hand written
// into a cell byte by byte, the LED mode sent with every poll (command 1)
// with the number of the key the reader sees, and the indicator that
// imitates the block's LED.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lines/block_colours.h"
#include "lines/line_block_frame.h"

namespace lines {

class ZdtTest {
 public:
  static constexpr int kTimerMs = 1000;
  static constexpr int kIndicatorMs = 80;
  static constexpr int kMaxCells = 24;
  static constexpr uint8_t kLongId = 72;
  static constexpr uint8_t kWaitingForKey = 4;

  struct Cell {
    uint8_t address = 0;
    uint8_t status = 0;
    std::array<uint8_t, 8> key{};  // family code first, CRC byte last
    std::string state_text;
    Colour state_colour = Colour::kWhite;
    std::string key_text;
    Colour key_colour = Colour::kWhite;
  };

  explicit ZdtTest(uint8_t address);

  // The opening's reads; the caption (empty when the ID did not come).
  std::string Open();
  // One poll round with the LED check boxes.
  void Tick(bool urp0, bool urp1);
  // One indicator step.
  void IndicatorTick(bool urp0, bool urp1);
  // "!" of cell `n` (1-based).
  void ChangeState(int n);
  // "<--" of cell `n` with the text of its key field; false: the text is
  // no key (KeyTextRefusal, nothing sent) or the write failed ("Ошибка
  // записи ключа №n!").
  bool WriteKey(int n, const std::string& text);
  // A typed key: 16 hexadecimal digits in display order (CRC byte first),
  // blanks between the pairs skipped; the key's bytes family code first.
  // Read whole: nullopt for a bad or lone digit, fewer digits, more than
  // 16 (never the first 16) or any other character.
  static std::optional<std::array<uint8_t, 8>> ParseKeyText(const std::string& text);
  // The box that refuses such a text for cell `n`: "Ошибка записи ключа
  // №n!", followed by the line "Ключ: не более 16 шестнадцатеричных цифр"
  // for a text with more digits; empty for a key.
  static std::string KeyTextRefusal(int n, const std::string& text);
  // "Очист.".
  void ClearReceived() { received_.clear(); }

  // The state text and colour of a status; the key field's text and colour.
  static std::string StateText(uint8_t status);
  static Colour StateColour(uint8_t status);
  static std::string KeyText(const std::array<uint8_t, 8>& key);
  static Colour KeyColour(const std::array<uint8_t, 8>& key);
  // The status that follows `status` at a "!" click.
  static uint8_t NextStatus(uint8_t status);
  // The mode label of the check boxes.
  static const char* ModeText(bool urp0, bool urp1);

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  int cell_count() const { return cell_count_; }
  bool urp1_visible() const { return cell_count_ == kMaxCells; }
  const Cell& cell(int n) const { return cells_[static_cast<size_t>(n - 1)]; }
  bool registering() const { return registering_; }
  int registered_cell() const { return registered_cell_; }
  // The current-key label ("нет" or the number).
  const std::string& current_key_text() const { return current_key_text_; }
  const std::vector<std::string>& received() const { return received_; }
  const std::string& mode_text() const { return mode_text_; }
  Colour indicator() const { return indicator_; }

 private:
  Cell& At(int n) { return cells_[static_cast<size_t>(n - 1)]; }
  // Reads cell n's state (command 102) or key (commands 100); failures show
  // in the cell's fields only.
  bool ReadState(int n);
  void ReadKey(int n);
  bool Exchange(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, int32_t attempts = 0);

  LineBlockFrame frame_;
  int cell_count_ = 0;
  std::array<Cell, kMaxCells> cells_{};
  bool registering_ = false;
  int registered_cell_ = 0;
  uint8_t previous_key_ = 0;
  uint8_t indicator_ticks_ = 0;
  std::string current_key_text_ = "нет";
  std::vector<std::string> received_;
  std::string mode_text_;
  Colour indicator_ = Colour::kRed;
};

}  // namespace lines
