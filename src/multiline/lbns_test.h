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
  // One tick on `page`; the key page's tick is `key_tick`.
  void Tick(int page, const std::function<void()>& key_tick = {});

  void ReadSettings();
  void ShowLoopReadings();
  void ShowSupplyVoltage();
  void ShowTemperature();
  void ShowStatus();
  void ReadSerialNumber();
  void ShowTestLamps(bool shown);

  // Handlers (each runs now, or after the exchange that is waiting).
  void ModeLabelClick(int loop);
  void ModeListChange(int loop, int mode);
  void PowerModeClick(int index);
  void AlarmBoxClick(int tag, bool checked);
  void ResetSmokeAlarms();
  void SensorTypeChange(int index);
  void SerialLampClick();
  void MarkSettingsStale() { settings_stale_ = true; }

  bool ReadMemoryByte(uint8_t at, uint8_t* byte);
  bool WriteMemoryByte(uint8_t at, uint8_t byte);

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
  bool ReadLastKey();

  LbnsLink link_;
  uint8_t address_;
  uint8_t id_ = 0;
  uint16_t version_ = 0;
  std::string panel0_;
  uint8_t saved_prompt_ = 0;
  bool settings_stale_ = true;
  bool serial_read_ = false;
  bool lid_seen_open_ = false;
  std::array<LbnsLoop, 8> loops_{};
};

}  // namespace multiline
