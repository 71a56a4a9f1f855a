#pragma once
// The ЛБН-С block's test and adjustment window without its widgets: the
// eight loops' states, modes and readings, supply, loop supply,
// temperature, lid and the last Touch Memory key, the adjustment test
// lamps of a newly made block, and its electronic serial number. Every
// exchange but the memory bytes goes through the worker thread (LbnsLink).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "multiline/lbns_keys.h"
#include "multiline/lbns_link.h"

namespace multiline {

// The five loop modes (parameters 1..8).
const char* LbnsModeName(int mode);
// " U= ..." texts and the like are built by the core; colours as 0xRRGGBB.
struct LbnsLoop {
  std::string state_text;     // page "Наладка" (K1..K8)
  std::string row_text;       // page "Состояние"
  uint32_t state_colour = 0;  // 0: not coloured yet
  std::string reading_text;   // TK1..TK8
  std::string spread_text;    // a0..a7
  std::string mode_text;      // m1..m8
  int mode = -1;              // the mode lists' selection (-1 none)
  bool lists_enabled = true;
  int pending_mode = -1;
  uint8_t maximum = 0;
  uint8_t minimum = 255;
  bool load_lamp = false;   // LedN_Sh lime
  bool short_lamp = false;  // LedN_Kz lime
};

// A row of the key list: its text and the slot it shows (-1: a row of no
// slot -- an error or closing text; kLbnsKeySlots: the row after a full
// table).
struct LbnsKeyRow {
  std::string text;
  int slot = -1;
};

class LbnsTest {
 public:
  static constexpr int kTimerMs = 1000;
  enum Page { kOverview = 0, kKeys = 1, kAdjust = 2 };

  // `wait` is the window's message processing while an exchange waits.
  LbnsTest(uint8_t address, std::function<void()> wait = {});
  ~LbnsTest();
  LbnsTest(const LbnsTest&) = delete;
  LbnsTest& operator=(const LbnsTest&) = delete;

  // The opening's exchanges; the caption.
  std::string Open();
  // One tick on `page`.
  void Tick(int page);

  void ReadSettings();
  void ShowLoopReadings();
  void ShowSupplyVoltage();
  void ShowTemperature();
  void ShowStatus();
  void ReadSerialNumber();
  void ShowTestLamps(bool shown);

  // Handlers (each runs now, or after the exchange that is waiting).
  // A mode label's click steps the loop's mode from the one the label
  // shows; while the loop's last read failed it sends nothing.
  void ModeLabelClick(int loop);
  void ModeListChange(int loop, int mode);
  void PowerModeClick(int index);
  void AlarmBoxClick(int tag, bool checked);
  void ResetSmokeAlarms();
  void SensorTypeChange(int index);
  void SerialLampClick();
  void MarkSettingsStale() { settings_stale_ = true; }

  // The key page ("Ключи ТМ"): its tick (pending writes, the table read
  // once per visit, LED 2 and the reader), and its commands on a list row.
  void KeyPageTick();
  // A flash slot is written with the seven others of its block as this
  // window holds them, so its write is queued only when each of them was
  // read from the block (or lies past the table's end) while the window is
  // open, or waits to be written itself; otherwise the slot's row reads
  // "<Ключи блока не прочитаны: запись отменена>" and nothing is queued.
  void QueueKeyWrite(int slot, const LbnsKey& key);
  void AddKey(int row);
  void DeleteKey(int row);
  // A key typed for `row` (already checked); false when the row holds no slot.
  bool SetKey(int row, const LbnsKey& key);
  // The key file's text of the list, and a loaded file's keys queued from
  // slot 0 on (the list emptied first).
  std::string KeyFileText() const;
  void LoadKeys(const std::vector<LbnsKey>& keys);
  // The same through a file (saved safely); false and the system's text of
  // the failure, the list unchanged, when the file cannot be had.
  bool SaveKeyFile(const std::string& path, std::string* error) const;
  bool LoadKeyFile(const std::string& path, std::string* error);
  // The row after the last slot (row 255 of a full table) takes no key: it
  // reads "ТАБЛЦИ ПОЛНА! добавление невозможно" and the result is true.
  bool RefusePastTable(int row);
  // The key-shaped text of a row (kLbnsEmptyKeyText when none).
  std::string KeyTextOfRow(int row) const;
  // 0, 1, 3, 2 for "Выключен", "Редко мигает", "Часто мигает", "Постоянно светит".
  void SetLed2Choice(int choice) { led2_choice_ = choice; }

  const std::vector<LbnsKeyRow>& key_rows() const { return key_rows_; }
  bool key_table_loaded() const { return key_table_loaded_; }
  const std::array<uint8_t, 9>& slot(int s) const { return slots_[static_cast<size_t>(s)]; }
  // Labels of the key page.
  std::string key_label, num_key;
  uint32_t key_colour = 0, num_key_colour = 0;  // 0: not coloured
  std::string progress_text;                    // L_PRG
  int progress = 0;                             // PRG_TAB
  bool progress_shown = false;
  // The row the reader's last key selects (-1 none); the window takes it.
  int select_row = -1;
  // Called whenever the key list or its progress change during a tick.
  std::function<void()> keys_changed;

  bool ReadMemoryByte(uint8_t at, uint8_t* byte);
  bool WriteMemoryByte(uint8_t at, uint8_t byte);

  // The loops' names in the mode and state rows ("K1".."K8" unless the
  // table's legends name them).
  std::array<std::string, 8> channel_names{"K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8"};

  LbnsLink& link() { return link_; }
  const std::array<LbnsLoop, 8>& loops() const { return loops_; }
  uint8_t id() const { return id_; }
  uint16_t version() const { return version_; }
  const std::string& panel0() const { return panel0_; }
  // Labels of the two status pages.
  std::string uline, label_voltage, tmpr, label_temp, tamp, label_lid, last_key, uref, res_caption;
  uint32_t uref_colour = 0, tmpr_colour = 0, last_key_colour = 0, tamp_colour = 0;
  int power_mode = -1;             // ModePower: 0 "Постоянный", 1 "Переменный", -1 none
  int temperature_alarm = -1;      // Atmpr: -1 disabled, 0/1
  int lid_alarm = -1;              // Atamper
  int tamper_kind = -1;            // Kind_Tamper: 0 "Оптика", 1 "Механика"
  bool sensor_type_shown = false;  // MODE_TM1
  int sensor_type = -1;
  std::string serial_text, date_text;
  bool serial_lamp = false;  // Led_SerNum lime
  // The five block lamps (Led_U, Led_T, Led_Open, Led_Key, Led_Uref).
  std::array<bool, 5> lamps{};
  bool lamps_shown = false;
  bool beeped = false;
  // Set by a tick that found all 21 lamps lime (the window beeps).
  bool beep_now = false;
  bool serial_read() const { return serial_read_; }
  std::array<uint8_t, 8> last_key_bytes{};

 private:
  bool Exchange(uint8_t data, uint8_t command);
  // Command 4 writes the parameter that command 3 selected: it goes only
  // after a selection the block confirmed, since without one the value
  // could land in whatever parameter was selected before.
  bool WriteParameter(uint8_t parameter, uint8_t value);
  bool ReadLastKey(std::string* label);
  void WritePendingKeys();
  // The keys of flash block `block` (slots 24 + 8 x block ..) that wait for
  // no write, read from the block into the slots; false when a read fails.
  bool ReadFlashBlockKeys(int block);
  void ReadKeyTable();
  void ReadKeyReader();
  int RowOfSlot(int slot) const;
  void SetRow(int slot, const std::string& text);
  void AddRow(const std::string& text, int slot);
  void KeysChanged();
  // QueueKeyWrite with the slots below `queued_below` about to be queued too
  // (a key file's).
  void QueueKeyWrite(int slot, const LbnsKey& key, int queued_below);
  // Whether every other slot of the flash block of `slot` is known or
  // waits to be written (slots below `queued_below` count as waiting).
  bool FlashBlockKnown(int slot, int queued_below) const;

  LbnsLink link_;
  uint8_t address_;
  uint8_t id_ = 0;
  uint16_t version_ = 0;
  std::string panel0_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool settings_stale_ = true;
  bool serial_read_ = false;
  bool lid_seen_open_ = false;
  std::array<LbnsLoop, 8> loops_{};
  bool key_table_loaded_ = false;
  int led2_choice_ = 0;
  // Pending-write flag and key of each slot.
  std::array<std::array<uint8_t, 9>, kLbnsKeySlots> slots_{};
  // The flash slots whose key in `slots_` is the block's: read, or past the
  // table's end (empty).
  std::array<bool, kLbnsKeySlots> flash_known_{};
  std::vector<LbnsKeyRow> key_rows_;
};

}  // namespace multiline
