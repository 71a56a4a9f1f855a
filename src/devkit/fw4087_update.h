#pragma once
// The firmware update of the modules that take their new program through
// holding registers 4087..4096 (LRG-DIN, ZB-BUS, ZB-DO3-DIH6-DI6, R-DMX):
// the start key to 4095, the flash address of image byte 0x200 to 4087, each
// 64-byte block as 16 pairs of writes to 4088 and 4089 (image bytes n, n+1
// and n+2, n+3, low byte first; a failed pair is repeated only after 4087
// was set again, devkit/pointer_transfer.h), the finish key to 4095 and the launch key to
// 4093, then a wait for the module to come back. Only the drivers differ: the
// module windows run one step per 20 ms tick of their timer, the R-DMX window
// runs the steps on a worker thread; a profile holds what differs between the
// modules (where the second half starts, the limits, the error numbers, the
// register that answers after the restart, the texts).
//
// The image is the 65,536-byte image of the HEX loader (0xFF where the file
// has no data). Its header at 0x200: the 16-bit sum of the bytes 0x208..E
// (written here), E (written here), minor and major version, the hardware
// identifier (low byte first).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "devkit/pointer_transfer.h"

namespace devkit {

inline constexpr uint16_t kFw4087DataAddress = 4087;
inline constexpr uint16_t kFw4087Word1 = 4088;
inline constexpr uint16_t kFw4087Word2 = 4089;
inline constexpr uint16_t kFw4087Launch = 4093;
inline constexpr uint16_t kFw4087Command = 4095;
inline constexpr uint16_t kFw4087SecondHalf = 4096;
// The keys the module firmware expects (the same for every module of these
// families).
inline constexpr uint16_t kFw4087StartKey = 0x5AA5;
inline constexpr uint16_t kFw4087FinishKey = 0xA55A;
inline constexpr uint16_t kFw4087LaunchKey = 0xC33C;

inline constexpr int32_t kFw4087ImageSize = 65536;
inline constexpr int32_t kFw4087Header = 0x200;
inline constexpr int32_t kFw4087BlockBytes = 64;

using Fw4087Image = std::array<uint8_t, kFw4087ImageSize>;

// Version and hardware identifier from the image header.
struct Fw4087Header {
  uint8_t major = 0;
  uint8_t minor = 0;
  uint16_t hwid = 0;
};
Fw4087Header ReadFw4087Header(const Fw4087Image& image);

// E: the last data byte below `limit` with its six low bits set (the end of
// its 64-byte block); the number of blocks from 0x200 to E. Writes the sum of
// 0x208..E to 0x200 and E to 0x202, both low byte first.
struct Fw4087Plan {
  int32_t end = 0;
  int32_t blocks = 0;
  uint16_t checksum = 0;
};
int32_t Fw4087End(const Fw4087Image& image, int32_t limit);
Fw4087Plan PlanFw4087Image(Fw4087Image& image, int32_t end);

// What differs between the modules.
struct Fw4087Profile {
  // Texts: "Обновление ПО модуля " + progress_name + "... (Esc - прервать)" and
  // the like; "Модуль " + message_name + " перезапускается...." / " не отвечает....".
  const char* progress_name = "";
  const char* message_name = "";
  // Accepted image lengths (the file's loaded length).
  int32_t min_length = 4096;
  int32_t max_length = 32768;
  // 0: the second half's start S is read from register 4096 (S below 8192
  // refused) and S + 0x200 goes to 4087, E lies below S; otherwise this fixed
  // data address goes to 4087 and E lies below `fixed_limit`.
  uint16_t fixed_address = 0;
  int32_t fixed_limit = 0;
  // The register read to find the module after its restart.
  uint16_t found_register = 0;
  // Restart: wait this long, then probe every probe_interval_ms (0: every
  // step) until search_ms have passed or max_probes probes went unanswered.
  int32_t restart_wait_ms = 4000;
  int32_t search_ms = 4000;
  int32_t probe_interval_ms = 0;
  int32_t max_probes = 0;
  // Error numbers; 0 = that failure cannot happen with this profile.
  int e_second_half = 1;   // register 4096 not read
  int e_second_low = 2;    // S below 8192
  int e_end_low = 3;       // E below 4096
  int e_start_key = 4;
  int e_data_address = 5;
  int e_word1 = 7;
  int e_word2 = 8;
  int e_finish_key = 9;
  int e_launch_key = 10;
  int e_no_answer = 11;
  // The cancel is looked at after each 4-byte step (a worker's stop flag)
  // instead of once per block.
  bool cancel_per_step = false;
  // Messages of the R-DMX driver ("CS: 0x..", "Всего блоков: ", the found
  // version) instead of those of the module windows ("Начало 2 половины: ",
  // the two stages).
  bool worker_texts = false;
};

const Fw4087Profile& LrgDinFw4087Profile();
const Fw4087Profile& ZbBusFw4087Profile();
const Fw4087Profile& ZbDo3Fw4087Profile();
const Fw4087Profile& RdmxFw4087Profile();

// The checks made before anything is sent. Refusal texts in `text`.
enum class Fw4087Check { kOk, kBadLength, kNotRead, kWrongHwid, kAskOlder };
struct Fw4087Verdict {
  Fw4087Check check = Fw4087Check::kOk;
  std::string text;
};
// `hwid_phrase` is "модуля" or "датчика"; `length_text` the module's length
// refusal; the module's version word is high byte major, low byte minor.
// `module_read`: the window's last read of the module succeeded. Without it
// the identifier and version are none or another module's (an address
// changed since, a read that failed), and the image is refused.
Fw4087Verdict CheckFw4087Image(const Fw4087Profile& profile, const Fw4087Image& image, int32_t length,
                               bool module_read, uint16_t module_hwid, uint16_t module_version, const std::string& length_text,
                               const char* hwid_phrase);

// The register operations of a driver (with the driver's attempts), and
// the one-try write of the data words and the pointer, whose answer must be
// its echo: the blocks go through devkit::PointerTransfer, `tries` tries a
// 4-byte step.
struct Fw4087Port {
  std::function<bool(uint16_t reg, uint16_t value)> write;
  std::function<bool(uint16_t reg, uint16_t* value)> read;
  std::function<bool(uint16_t reg, uint16_t value)> write_once;
  // Lets the line fall quiet after a failed try (PointerPort::quiet).
  std::function<void()> quiet;
  int tries = 5;
};

// What the update shows. Any of them may be empty.
struct Fw4087Reports {
  std::function<void(const std::string&)> message;      // message list
  std::function<void(const std::string&)> status;       // the progress status panel
  std::function<void(int32_t maximum, const std::string& caption)> show_progress;
  // Sets the position; returns true when the operator asked to cancel.
  std::function<bool(int32_t position)> progress;
  std::function<void()> hide_progress;
};

// The operator's word on a checked image: a wrong length or a foreign
// hardware id is shown in an error box ("ВНИМАНИЕ") and refused, an older
// version is asked about (Yes goes on). True when the update may start.
bool AcceptFw4087Image(const Fw4087Verdict& verdict);

// The reports of an update run from a window: messages to `message`, the
// status text on panel 1 (an empty text clears panels 0 and 1 through
// `panel`), the progress through the program's progress window.
Fw4087Reports WindowFw4087Reports(std::function<void(const std::string&)> message,
                                  std::function<void(int panel, const std::string& text)> panel);

class Fw4087Update {
 public:
  enum class Outcome { kRunning, kDone, kCancelled, kFailed };

  Fw4087Update(const Fw4087Profile& profile, const Fw4087Image& image, int32_t length, Fw4087Port port,
               Fw4087Reports reports, std::function<int64_t()> now_ms);

  // One bounded step: the preparation, one block, one look at the restart
  // wait or one probe. kRunning while more steps are due.
  Outcome Step();
  // Steps until the end; `pause(ms)` is called between probes of a worker
  // (it returns false when the worker is asked to end, which ends the run
  // as cancelled).
  Outcome Run(const std::function<bool(int32_t ms)>& pause);

  Outcome outcome() const { return outcome_; }
  int error() const { return error_; }
  const Fw4087Plan& plan() const { return plan_; }
  uint16_t found_value() const { return found_value_; }
  const Fw4087Image& image() const { return image_; }
  // Asks the run to stop after the current 4-byte step (a worker's stop
  // button; read by the worker).
  void RequestStop() { stop_ = true; }

 private:
  enum class Stage { kPrepare, kBlocks, kRestart, kSearch, kOver };
  Outcome Fail(int error);
  Outcome Cancel();
  Outcome Finish(Outcome outcome);
  bool Cancelled(int32_t position);
  void Message(const std::string& text);
  void Status(const std::string& text);

  const Fw4087Profile& profile_;
  Fw4087Image image_;
  int32_t length_;
  Fw4087Port port_;
  Fw4087Reports reports_;
  std::function<int64_t()> now_ms_;
  Stage stage_ = Stage::kPrepare;
  Outcome outcome_ = Outcome::kRunning;
  int error_ = 0;
  Fw4087Plan plan_;
  uint16_t data_address_ = 0;
  std::optional<PointerTransfer> transfer_;
  int32_t position_ = kFw4087Header;
  int32_t sent_ = 0;
  int64_t mark_ = 0;
  int64_t last_probe_ = 0;
  int32_t probes_ = 0;
  uint16_t found_value_ = 0;
  std::atomic<bool> stop_{false};
};

// "Ошибка обновления ПО: " + the number.
std::string Fw4087ErrorText(int error);

}  // namespace devkit
