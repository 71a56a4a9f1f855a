/*
 * Talks to one floor block at a fixed line address and prepares the files a bench session starts
 * with. Identify, WriteThreshold and ReadEpromByte go through TdveCommand, which stores the two
 * answer bytes and updates the running quality on each call. The answer bytes are shared state, so
 * a caller has to use them before it sends the next command. Construction and destruction bracket
 * the use of the connection with BeginUse and EndUse.
 */
#include "radio/bench/tdve_workbench.h"

#include <cstdio>
#include <thread>

#include "foundation/date_separator.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "site/controller_identity.h"
#include "site/found_device.h"

namespace radio {

// From 0 the first answer gives 5; from 100 one miss gives 95. The jump from 99 to 100 matters
// because the average only creeps towards 100 and QualityText cuts the fraction off.
float NextExchangeQuality(float quality, bool answered) {
  float q = quality * 0.95f + (answered ? 100.0f : 0.0f) * 0.05f;
  if (q >= 99) q = 100;
  return q;
}

TdveWorkbench::TdveWorkbench(TZVDConnection* connection, uint8_t line_address)
    : connection_(connection), line_address_(line_address) {
  if (connection_) connection_->BeginUse();
}

TdveWorkbench::~TdveWorkbench() {
  if (connection_) connection_->EndUse();
}

// A null connection counts as a missed exchange, so the quality falls then too.
bool TdveWorkbench::TdveCommand(uint8_t data, uint8_t command) {
  bool answered = false;
  if (connection_) {
    const int32_t attempts = link_layer::TestOprosAttempts();
    answered = connection_->LineExchange(line_address_, data, command, 0, &last_answer_[0], &last_answer_[1],
                                         attempts, attempts);
  }
  quality_ = NextExchangeQuality(quality_, answered);
  return answered;
}

std::string TdveWorkbench::QualityText() const {
  return "Качество РУФ обмена : " + std::to_string(static_cast<int>(quality_)) + " %";
}

bool TdveWorkbench::Identify() {
  variant_ = 0;
  if (!TdveCommand(0, kTdveCmdVariant)) {
    quality_ = 0;
    firmware_minor_ = firmware_major_ = 0;
    return false;
  }
  // Identification restarts the average at 100, so earlier misses no longer count. The version
  // command below then moves it: it stays 100 when answered and drops to 95 when not.
  quality_ = 100;
  variant_ = last_answer_[0];
  SRufDevice device;
  device.id = last_answer_[1];
  device.address = line_address_;
  device.version = 0;
  // The caption takes the identifier from last_answer_ here, before the version command reuses
  // those bytes.
  caption_suffix_ = " ID=" + std::to_string(last_answer_[1]) + " [" + GetDeviceModelName(device) + "]";
  if (TdveCommand(0, kTdveCmdVersion)) {
    firmware_minor_ = last_answer_[0];
    firmware_major_ = last_answer_[1];
    const std::string v = std::to_string(firmware_major_) + "." + std::to_string(firmware_minor_);
    version_text_ = "Версия ПО: " + v;
    caption_suffix_ += " ПО v" + v;
    if (firmware_major_ == 5) caption_suffix_ += " USB";
  }
  return true;
}

// An unanswered apply command starts the round again from the threshold command, so the worst case
// is 40 exchanges. The pause is spent only after an answered threshold command.
bool TdveWorkbench::WriteThreshold(uint8_t item) {
  for (int i = 0; i < 20; ++i) {
    if (!TdveCommand(item, kTdveCmdThreshold)) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (TdveCommand(0, kTdveCmdApply)) return true;
  }
  return false;
}

bool TdveWorkbench::ReadEpromByte(uint8_t address, uint8_t& value) {
  for (int i = 0; i < 20; ++i) {
    if (!TdveCommand(address, kTdveCmdEpromRead)) continue;
    value = last_answer_[1];
    return true;
  }
  return false;
}

int ThresholdPreselect(uint8_t item, uint8_t check) {
  // The cast is needed because ~item is an int. Item 5 with check 0xFA gives 5; item 0x20 with
  // check 0xDF is a valid pair but out of range, so it gives 15.
  if (check != static_cast<uint8_t>(~item) || item >= kTdveThresholdItems) return kTdveThresholdItems - 1;
  return item;
}

void RotatePacketStore(const std::string& data_folder) {
  // The folder is joined as plain text, so it must already end with its separator.
  const std::string current = data_folder + "Packets.dat";
  const std::string old = data_folder + "Packets.old";
  // The rename replaces an older "Packets.old" in one step. A store that
  // cannot be renamed stays where it is, and this run's packets are added to
  // it: the previous run's packets are never deleted.
  if (sys::FileExists(current)) std::rename(current.c_str(), old.c_str());
}

std::string TestResHeader(const QDate& date) {
  // The slashes of the date stand for the user's date separator.
  return "№пп;Дата " + foundation::FormatDateWithSeparator(date, "dd/MM/yy") +
         ";Блок;Примечание;Прием ср.;Перед ср.;U бат;Пакетов;Прием 1;2;3;4;5;6;7;8;9;10;Передача "
         "1;2;3;4;5;6;7;8;9;10;" +
         "Rx MeanLog;Tx MeanLog;\r\n";
}

bool WriteTestResHeader(const std::string& program_folder, const QDate& date) {
  return sys::WriteFileAtomically(program_folder + "TestRes.csv", cp::Utf8ToCp1251(TestResHeader(date)));
}

}  // namespace radio
