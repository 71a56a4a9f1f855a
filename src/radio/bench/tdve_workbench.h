#pragma once
// One TDV-E floor radio block on the current controller's line, as the
// workbench holds it for its whole life: the connection marked in use and
// the retry question off, the block's identification (line commands 240 and
// 248), its line commands with the running exchange quality, the reception
// threshold, and the files the workbench starts with (the packet store
// rotated, the radio link test results begun).

#include <QDate>

#include <cstdint>
#include <string>

#include "link/controller_connection.h"

class TZVDConnection;

namespace radio {

// Line commands of the TDV-E the workbench gives itself.
inline constexpr uint8_t kTdveCmdVariant = 240;
inline constexpr uint8_t kTdveCmdThreshold = 245;
inline constexpr uint8_t kTdveCmdVersion = 248;
inline constexpr uint8_t kTdveCmdApply = 255;
inline constexpr uint8_t kTdveCmdEpromRead = 100;
// EPROM addresses of the reception threshold item and its complement.
inline constexpr uint8_t kTdveEpromThreshold = 18;
inline constexpr uint8_t kTdveEpromThresholdCheck = 19;
inline constexpr int kTdveThresholdItems = 16;

class TdveWorkbench {
 public:
  // Marks `connection` (may be null: every command then fails) in use and
  // clears the retry question until destruction.
  TdveWorkbench(TZVDConnection* connection, uint8_t line_address);
  ~TdveWorkbench();
  TdveWorkbench(const TdveWorkbench&) = delete;
  TdveWorkbench& operator=(const TdveWorkbench&) = delete;

  // One line command; true when the block answered. Keeps the answer bytes
  // and updates the exchange quality.
  bool TdveCommand(uint8_t data, uint8_t command);
  // Command 240 then 248; the caption suffix, the version text and the
  // variant. False (and nothing set) when 240 fails.
  bool Identify();
  // Up to 20 times command 245 with the item; after its answer, 50 ms later,
  // command 255. True at the first answer to 255.
  bool WriteThreshold(uint8_t item);
  // Up to 20 times command 100 with the address; the value is the second
  // answer byte. False when none was answered.
  bool ReadEpromByte(uint8_t address, uint8_t& value);

  uint8_t line_address() const { return line_address_; }
  uint8_t variant() const { return variant_; }
  bool fnv_pk_rf() const { return variant_ == 10; }
  uint8_t firmware_minor() const { return firmware_minor_; }
  uint8_t firmware_major() const { return firmware_major_; }
  // " ID=<n> [<model>] ПО v<major>.<minor>[ USB]", empty before Identify.
  const std::string& caption_suffix() const { return caption_suffix_; }
  // "Версия ПО: <major>.<minor>", empty when 248 did not answer.
  const std::string& version_text() const { return version_text_; }
  float quality() const { return quality_; }
  // "Качество РУФ обмена : <n> %".
  std::string QualityText() const;
  bool periodic_page_visible() const { return firmware_minor_ >= 5; }
  const uint8_t* last_answer() const { return last_answer_; }

  // The connection the workbench holds (the receivers' connection too).
  TZVDConnection* connection() const { return connection_; }

 private:
  TZVDConnection* connection_;
  uint8_t line_address_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  uint8_t variant_ = 0;
  uint8_t firmware_minor_ = 0;
  uint8_t firmware_major_ = 0;
  uint8_t last_answer_[2] = {0, 0};
  float quality_ = 0;
  std::string caption_suffix_;
  std::string version_text_;
};

// Running quality: q x 0.95 + (100 or 0) x 0.05, 99 and above made 100.
float NextExchangeQuality(float quality, bool answered);

// The threshold item the dialog starts on: the stored item when its check
// byte is its complement and it is one of the items, else the last item.
int ThresholdPreselect(uint8_t item, uint8_t check);

// Packets.dat of `data_folder` becomes Packets.old (the older one removed);
// Packets.dat is then gone in any case.
void RotatePacketStore(const std::string& data_folder);
// The header line of TestRes.csv (UTF-8; the file holds it in code page
// 1251) for `date`.
std::string TestResHeader(const QDate& date);
// Writes TestRes.csv of `program_folder` anew with the header; false when
// it cannot be written (the workbench goes on without it).
bool WriteTestResHeader(const std::string& program_folder, const QDate& date);

}  // namespace radio
