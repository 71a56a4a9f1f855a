#pragma once
// The SPT941 and SPT943 windows' exchange with the heat calculator, without
// the window: the request-and-answer exchange of each window (the SPT941
// skips leading 0xFF bytes and drops extra bytes; the SPT943 takes an
// answer longer than asked as an error), the link opening (DTR, sixteen
// 0xFF bytes, the identification with its fall-back to 2400 baud, the
// speed change), the RAM reads with their retries, the FLASH page reads and
// the ten-second speed fall-back countdown. The window hands over the
// current connection, its exchange journal and a view.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "heat/meter_channel.h"
#include "heat/meter_view.h"
#include "heat/spt94x_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace heat {

class SptView : public MeterView {
 public:
  // A box of the meter's own error answer, with the warning icon.
  virtual void MeterMessage(const std::string& caption, const std::string& text) = 0;
};

struct SptModel {
  const char* meter_caption;  // "Теплосчетчик Логика-СПТ941"
  uint8_t model_high;
  uint8_t model_low;
  // The SPT941's exchange: leading 0xFF bytes skipped, extra bytes dropped,
  // the start bytes written one at a time, the speed lines in the journal.
  bool lenient_exchange;
  const char* message_caption;  // the meter's error box
};
extern const SptModel kSpt941Model;
extern const SptModel kSpt943Model;

// Speed codes of the meter (0..3) and the channel's speed indexes.
int SptSpeedIndex(int speed_code);

// The speed fall-back countdown, in one-second ticks.
inline constexpr int kSptCountdown = 10;

// The meter number of an opening text: one whole decimal number 0..255
// (blanks around it allowed), the byte the requests carry; nullopt for any
// other text (never its leading digits, never its low byte: 300 is not 44).
inline constexpr int kSptLastNumber = 255;
std::optional<uint8_t> SptNumberFromText(const std::string& text);
// Its refusal: "Номер: Значение «TEXT» не принято: введите число от 0 до 255".
std::string SptNumberRefusal(const std::string& text);

class SptSession {
 public:
  // `address_text` the meter number (SptNumberFromText); the windows refuse
  // a text that is none: no window is made with it.
  SptSession(TZVDConnection* connection, SERIAL_LOG* log, SptView* view, uint8_t port,
             const std::string& address_text, const SptModel& model);
  virtual ~SptSession() = default;

  // One request and its answer of answer.size() bytes; true for a complete
  // answer (the answer buffer zeroed first).
  bool Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer);
  // Opens the link and changes the speed to `wanted_code`.
  bool StartSession(int wanted_code);
  // A RAM group of `count` bytes at `address` with the retries; the answer
  // (5 + count bytes) in `answer`. The last failure is reported.
  bool ReadRam(uint16_t address, uint8_t count, std::vector<uint8_t>& answer, const char* start_line,
               const char* repeat_line);
  // The FLASH page holding `address` with the retries, into `page` (69
  // bytes).
  bool ReadFlashPage(uint16_t address, std::array<uint8_t, kSptPageLength>& page);
  // The channel before a poll: purged when open, else opened at 2400 (speed
  // code 0) with the caption. False after the report.
  bool PrepareChannel();
  // The end of a poll: DTR dropped and the countdown armed.
  void EndPoll();
  // Timer2's tick: at the end of the countdown the next poll falls back to
  // 2400.
  void CountdownTick();

  void Journal(const std::string& text) const;
  void Report(const std::string& text);

  uint8_t Number = 0;
  int SpeedCode = 0;
  uint8_t Version = 0;
  int UnitCode = 0;
  int Retries = 10;
  int Repeats = 0;
  int ReadCount = 0;
  bool DataFresh = false;
  bool ArchiveMode = false;
  bool SearchMode = false;
  bool UsePause = false;
  int ExchangeTimeOut = 2200;
  int Countdown = 0;
  MeterChannel Channel;
  const SptModel& Model;

 protected:
  SERIAL_LOG* log_;
  SptView* view_;

 private:
  bool SendStart();
  bool ChangeSpeed(int wanted_code);
  bool ReportFault(int fault);
  // While the identification is tried at a speed the meter may have left,
  // its silence is not reported.
  bool quiet_no_answer_ = false;
  int reports_ = 0;
};

// The parameter names with their units: a final "$" becomes the energy
// unit and a final "@" the pressure unit of the unit code (0, 1, 2); any
// other code only removes the character.
std::string SptUnitName(const std::string& name, int unit_code);

// The archive type letter of the dialog's type item (1 daily, 2 monthly,
// else hourly) and the hour of an hourly interval item (h + 1; the last
// interval and none give 0).
uint8_t SptArchiveLetter(int type_index);
int SptArchiveHour(int hour_index);

}  // namespace heat
