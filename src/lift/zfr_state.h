#pragma once
// The state of one lift dispatch block polled once a second without a
// window: the communication controller's (КС) inputs, calls, restarts,
// version and serial number, and through it the lift controller's (ЛК)
// alarms, signals, speeds, phase counters, state, version, serial number
// and relays; the control commands of the state window. What the window
// shows is kept by control name: lamp looks, label texts and which lamps
// and labels are shown, and the five status panels.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lift/zfr_link.h"

namespace lift {

enum class Lamp { kYellow, kLime, kRed, kSilver, kMagenta };

// Block IDs with a look of their own.
inline constexpr uint8_t kZfr2mId = 162;
inline constexpr uint8_t kZfrUkvId = 161;

// Pages of the state window, by index.
enum ZfrPage : int { kPageKs, kPageLk, kPageUkl, kPageTouch, kPageTest, kPageKve, kPageTalk };

// КС mode byte values.
inline constexpr uint8_t kKsModeUkl = 'Z';
inline constexpr uint8_t kKsModeModbus = 'U';

// The text of the ЛК state's low four bits.
const char* LkStateText(uint8_t state);
// "EF-CDAB89674523-01": a key's eight bytes k0..k7 read back to front.
std::string TouchKeyText(const std::array<uint8_t, 8>& k);
// Date and serial labels of an eight-byte serial number.
std::string ESerNumDateText(const std::array<uint8_t, 8>& code);
std::string ESerNumText(const std::array<uint8_t, 8>& code);

class StatZfrCore {
 public:
  StatZfrCore(uint8_t address, int32_t object_index);

  ZfrLink link;
  uint8_t block_id = 0;
  uint8_t ks_version = 0;
  bool ks_version_read = false;
  bool ks_serial_read = false;
  uint8_t lk_version = 0;
  bool lk_version_read = false;
  bool lk_serial_read = false;
  uint8_t ks_mode = 0;
  uint8_t lift_type = 0;
  uint8_t relay_state = 0;
  bool lk_present = false;
  uint8_t event_byte = 0;   // answer 1 of command 2
  uint32_t polls = 0, ks_good = 0, lk_polls = 0, lk_good = 0;

  std::map<std::string, Lamp> lamps;
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> shown;
  std::array<std::string, 5> panels;

  int32_t object_index() const { return object_index_; }
  bool IsZfr2m() const { return block_id == kZfr2mId; }

  // Opening: the block ID (0 when not read).
  void ReadId();
  // After opening: the lift type (0 when not read or not below LiftTypeCount).
  void ReadLiftType();

  // One poll with the page `page` shown: after command 2 the УКЛ lift, the
  // keys and the platform pages poll their own; pages 0, 1 and 6 the lift
  // controller.
  void Tick(int page);

  // Page 0 shown: the КС mode. Returns the item ("ЛК", "УКЛ", "MODBUS",
  // or "" when not read).
  std::string ReadKsMode();
  static const char* ModeItem(uint8_t mode);
  // "Записать" of the mode group: item 0 ЛК, 1 УКЛ, 2 MODBUS.
  bool WriteKsMode(int item);

  // A control button: one exchange and its message in panel 1.
  void Control(uint8_t data, uint8_t command, const char* ok, const char* failed);
  // A call lamp pressed (tag 0..3).
  void ResetCall(int tag);
  // A new serial number for the КС, read and shown again next tick.
  void NewKsSerial();
  // A relay lamp pressed (tag 0 or 1).
  void ToggleRelay(int tag);

  void ClearKsView();
  void ClearLkView();
  void ShowLkRelays(bool show);
  // ---- The service pages (zfr_service.cpp) ----
  // УКЛ lift page.
  int ukl_lift = 1;                 // 1..6
  std::string ukl_speed_text;
  uint32_t UklBase() const { return ks_version < 150 ? 256000u : 512000u; }
  void PollUkl();
  void ReadUklSpeed();
  // The speed text must be a whole number from base / 257 + 1 (the divisor
  // base / speed fits the command's byte) to base; anything else is refused
  // ("Недопустимая скорость..." with the range) and nothing is sent.
  void WriteUklSpeed();
  void StandardUklSpeed();
  // TOUCH MEMORY page: one line per key, the selected line, the door box,
  // the beep the last key asks for (Hz, 0: none).
  std::vector<std::string> key_lines;
  bool open_door = false;
  uint32_t beep_hz = 0;
  void PollKeys();
  void ReadKeyCode();
  // Test-control page.
  int intercom = 0;
  std::string test_result;
  bool SelectTestChannel();
  bool RunTestMeasure(int kind, int* level);
  void TestControl();
  void SilenceLevel();
  void ToneLevel();
  void Phrase();
  // Whether the OPEN box shows, and its state (page shown).
  bool open_box_visible = true;
  bool open_box_checked = false;
  void ShowTestPage();
  // КВЕ200 page.
  bool kve_thresholds_read = false;
  std::array<std::string, 3> kve_edits{"110", "100", "60"};  // break, diode, short circuit
  // The texts the page last put into the edits (design values, then each
  // read); an edit whose text differs is the operator's. The count goes up
  // each time a read gives the edits their texts again, so the window
  // repaints them then and never over what the operator is typing.
  std::array<std::string, 3> kve_shown{"110", "100", "60"};
  uint32_t kve_shown_count = 0;
  uint32_t kve_wdt = 0, kve_res = 0;
  void PollKve();
  // The codes as the platform holds them, read again just before the
  // write, with the edits the operator changed put over them; an edit left
  // as the page showed it keeps the platform's code. False with `error` set
  // when an edited text is not a whole number 0..255 (the message tells the
  // range), when that read fails or gives codes whose check byte does not
  // match (nothing is written), or when a write failed.
  bool WriteKveThresholds(std::string* error);
  // Local talk page.
  uint8_t talk_state = 0;
  int talk_link_y = -1;             // -1: hidden
  bool talk_mode_shown = false, talk_duration_shown = false, talk_update_label = false, x3_talk_shown = true;
  int talk_mode_item = 0;
  std::string talk_mode_text;
  bool talk_always = false;
  int talk_minutes = 1;
  void ShowLocalTalkPage();
  void StartLocalTalk(uint8_t pair);
  void ShowTalkLink(uint8_t state);
  void ShowLocalTalkMode(uint8_t mode);
  void ShowTalkDuration(uint8_t minutes);
  void ChooseTalkMode(int item);
  void SetTalkAlways(bool always);

  void SetLamp(const std::string& name, bool on, bool red = false) {
    lamps[name] = on ? (red ? Lamp::kRed : Lamp::kLime) : Lamp::kSilver;
  }

 private:
  void PollLk();
  bool ReadSerial(bool ks, std::array<uint8_t, 8>& code);
  void ShowStatus();

  int32_t object_index_;
};

}  // namespace lift
