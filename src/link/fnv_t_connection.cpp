/*
 * Drives a line master over the serial port: commands end in DirectLineCommand, which makes one
 * exchange, leaves its result in last_error_ and reports it to the spy. LineExchange repeats that
 * call, and the link check, threshold, parameter and search code build on it. Connect has to come
 * first, because DirectLineCommand refuses while connected_ is clear. The model ID stored there
 * later decides which passes a search makes, and the search switches the line protocol parameter
 * around them.
 */
#include "link/fnv_t_connection.h"

#include <cstdio>

#include "link/exchange_spy.h"
#include "link/line_exchange.h"
#include "link/link_settings.h"
#include "link/master_protocol.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"
#include "site/found_device_list.h"

namespace {

constexpr uint8_t kPingData = 77;      // 'M'
constexpr uint8_t kPingCommand = 55;   // '7'
constexpr uint8_t kCmdId = 255;
constexpr uint8_t kCmdVersion = 248;
constexpr uint8_t kCmdSubVariant = 240;
constexpr uint8_t kCmdProbe = 2;
constexpr uint8_t kCmdReadThreshold = 4;
constexpr uint8_t kCmdWriteThreshold = 3;
constexpr uint8_t kCmdScanThreshold = 5;
constexpr uint8_t kCmdSelectParam = 100;
constexpr uint8_t kCmdWriteParam = 101;
constexpr uint8_t kParamProtocol = 5;
constexpr uint8_t kParamProtocolCheck = 6;
constexpr uint32_t kParamSettleMs = 20;
constexpr uint32_t kSearchPumpMs = 300;


const char* const kCrcCaption = "Поиск CRC датчиков... (Esc - прервать)";
const char* const kCrcStatus = "Поиск CRC... Адрес: %d  Найдено: %d ";
const char* const kClassicCaption = "Поиск classic датчиков... (Esc - прервать)";
const char* const kClassicStatus = "Поиск classic... Адрес: %d  Найдено: %d ";

}  // namespace

TFNV_TConnection::TFNV_TConnection(const std::string& port_text) : TRS232Connection(port_text) { kind_ = 4; }

TFNV_TConnection::TFNV_TConnection(const std::string& port_text, int32_t remote_kind, const std::string& host,
                                   int32_t remote_port)
    : TRS232Connection(port_text, remote_kind, host, remote_port) {
  kind_ = 4;
}

TFNV_TConnection::TFNV_TConnection(const std::string& port_text, std::unique_ptr<COM> port)
    : TRS232Connection(port_text, std::move(port)) {
  kind_ = 4;
}

TFNV_TConnection::~TFNV_TConnection() = default;

bool TFNV_TConnection::DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                                         uint16_t* answer2) {
  // Both answers start as 0xFFFF, the spy's "no answer" value, so a command refused for lack of a
  // connection is still reported as unanswered.
  uint16_t a1 = 0xFFFF, a2 = 0xFFFF;
  if (!connected_ || !port())
    last_error_ = zvderr::kNotConnected;
  else
    last_error_ = master::Command(*port(), address, data, command, zvderr::kDeviceSilent, &a1, &a2);
  if (answer1) *answer1 = a1;
  if (answer2) *answer2 = a2;
  ReportToSpy(address, data, command, a1, a2);
  return last_error_ == zvderr::kOk;
}

bool TFNV_TConnection::LineExchange(uint8_t address, uint8_t data, uint8_t command, uint8_t, uint8_t* answer1,
                                    uint8_t* answer2, int32_t attempts, int32_t) {
  last_error_ = zvderr::kOk;
  // Any failure is retried, whatever its error code; last_error_ keeps the code of the last
  // attempt. The caller's answer bytes are written only on success, so after a failure they hold
  // what the caller put there.
  for (int32_t i = 0; i < attempts; ++i) {
    uint16_t a1 = 0, a2 = 0;
    if (DirectLineCommand(address, data, command, &a1, &a2)) {
      if (answer1) *answer1 = static_cast<uint8_t>(a1);
      if (answer2) *answer2 = static_cast<uint8_t>(a2);
      return true;
    }
  }
  return false;
}

bool TFNV_TConnection::LineExchangeCrc(uint8_t address, uint8_t data, uint8_t command, uint8_t value,
                                       uint8_t* answer1, uint8_t* answer2, int32_t attempts, int32_t tries) {
  // The class-qualified call bypasses virtual dispatch, so a derived class that overrides
  // LineExchange does not change this method.
  return TFNV_TConnection::LineExchange(address, data, command, static_cast<uint8_t>(value & 1), answer1, answer2,
                                        attempts, tries);
}

bool TFNV_TConnection::Ping() {
  if (!connected_) return false;
  // Has to stay in scope during the exchange below, since the retry question is suppressed only
  // while this object lives.
  RetryQuestionOff quiet;
  uint8_t a1 = 0, a2 = 0;
  // An answer alone is not enough: both bytes must come back as sent, 77 then 55. Link quality
  // becomes 100 or 0 on this single attempt.
  if (LineExchange(0, kPingData, kPingCommand, 0, &a1, &a2, 1, 1) && a1 == kPingData && a2 == kPingCommand) {
    UpdateLinkQuality(100);
    return true;
  }
  UpdateLinkQuality(0);
  return false;
}

bool TFNV_TConnection::Connect() {
  if (!port() || !port()->IsOpen()) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  last_error_ = zvderr::kOk;
  // Set before the link check, because Ping and DirectLineCommand both fail at once while it is 0;
  // cleared again if two pings fail.
  connected_ = 1;
  if (!Ping() && !Ping()) {
    connected_ = 0;
    link_quality_ = 0;
    // Answers that were not the link check's still mean a silent FNV-T.
    if (last_error_ == zvderr::kOk) last_error_ = zvderr::kMasterSilent;
    return false;
  }
  // Cleared first so that an unanswered version request leaves 0 and not the value of an earlier
  // connection.
  version_ = 0;
  uint16_t a1 = 0, a2 = 0;
  if (!DirectLineCommand(0, 0, kCmdId, &a1, &a2)) {
    // An FNV-T without the ID command.
    model_id_ = kSilentModelId;
    last_error_ = zvderr::kOk;
    return true;
  }
  model_id_ = a2;
  // Answer 2 is the high byte: answers 5 and 2 give 2 * 256 + 5 = 517, which GetVersionString
  // shows as 2.5.
  if (DirectLineCommand(0, 0, kCmdVersion, &a1, &a2)) version_ = a2 * 256 + a1;
  // An unanswered version request does not fail the connection, so its error code is dropped.
  last_error_ = zvderr::kOk;
  return true;
}

bool TFNV_TConnection::ReadThreshold(uint8_t* threshold) {
  if (threshold) *threshold = 0;
  uint8_t a1 = 0, a2 = 0;
  // Reading changes nothing on the device and is tried up to ten times; the two threshold writes
  // below go out once.
  if (!LineExchange(0, 0, kCmdReadThreshold, 0, &a1, &a2, 10, 1)) return false;
  if (threshold) *threshold = a2;
  return true;
}

bool TFNV_TConnection::WriteThreshold(uint8_t threshold) {
  uint8_t a1 = 0, a2 = 0;
  return LineExchange(0, threshold, kCmdWriteThreshold, 0, &a1, &a2, 1, 1);
}

bool TFNV_TConnection::SetScanThreshold(uint8_t threshold) {
  uint8_t a1 = 0, a2 = 0;
  return LineExchange(0, threshold, kCmdScanThreshold, 0, &a1, &a2, 1, 1);
}

bool TFNV_TConnection::SendDeviceCommand(uint8_t, uint8_t) {
  // The master has no equipment table and no block commands: nothing
  // reaches a device, so nothing may pass for done (a zone shown armed, a
  // row's polling shown off).
  last_error_ = zvderr::kNotSupported;
  return false;
}

std::string TFNV_TConnection::GetVersionString(size_t size) {
  if (!connected_) return foundation::CutToBufferSize("нет подключения", size);
  char text[96];
  const unsigned id = static_cast<unsigned>(model_id_);
  const unsigned v = static_cast<unsigned>(version_);
  // Below 256 the high byte is zero, so the number is printed whole: 200 gives "200", while 517
  // gives "2.5".
  if (version_ >= 256)
    std::snprintf(text, sizeof text, "ID %u версия %u.%u", id, (v >> 8) & 0xFF, v & 0xFF);
  else
    std::snprintf(text, sizeof text, "ID %u версия %u", id, v);
  return foundation::CutToBufferSize(text, size);
}

int32_t TFNV_TConnection::SetLineProtocolParam(int32_t value) {
  uint8_t a1 = 0, a2 = 0;
  // Selecting a parameter also returns its value, which is how the old setting is read. Answer 1
  // must repeat the parameter number, otherwise answer 2 is not taken as its value.
  if (!LineExchange(0, kParamProtocol, kCmdSelectParam, 0, &a1, &a2, 1, 1) || a1 != kParamProtocol) return 0;
  const int32_t old = a2;
  const uint8_t v = static_cast<uint8_t>(value);
  // Selected again right before the write, because command 101 carries no parameter number and
  // acts on whichever one is selected.
  if (!LineExchange(0, kParamProtocol, kCmdSelectParam, 0, &a1, &a2, 1, 1) || a1 != kParamProtocol) return old;
  if (!LineExchange(0, v, kCmdWriteParam, 0, &a1, &a2, 1, 1) || a1 != kParamProtocol) return old;
  sys::Sleep(kParamSettleMs);
  // The && chain sends the complement only once parameter 6 is confirmed as selected; otherwise it
  // would land in another parameter. For v = 1 the byte written is 254. The outcome affects only
  // the second pause, as old is returned either way.
  const bool checked = LineExchange(0, kParamProtocolCheck, kCmdSelectParam, 0, &a1, &a2, 1, 1) &&
                       a1 == kParamProtocolCheck &&
                       LineExchange(0, static_cast<uint8_t>(~v), kCmdWriteParam, 0, &a1, &a2, 1, 1) &&
                       a1 == kParamProtocolCheck;
  if (checked) sys::Sleep(kParamSettleMs);
  return old;
}

int32_t TFNV_TConnection::SearchLineDevices(TRUFSearchList* list) {
  if (!list) return 0;
  const int32_t attempts = link_layer::TestOprosAttempts();
  // The first pass needs protocol 1; the former value is kept to be put back at the end.
  const int32_t old = SetLineProtocolParam(1);
  int32_t found = 0;
  uint32_t last_pump = sys::GetTickCount();

  // One pass over the addresses; false when the operator pressed Esc.
  auto pass = [&](const char* caption, const char* status, int first, uint8_t protocol) {
    ShowProgress(255, caption);
    // The counter is an int because a uint8_t could never exceed 255 and the loop would not end.
    for (int a = first; a <= 255; ++a) {
      char text[128];
      std::snprintf(text, sizeof text, status, a, list->count());
      ShowStatus("%s", text);
      if (sys::GetTickCount() - last_pump > kSearchPumpMs) {
        ProcessMessagesThrottled();
        last_pump = sys::GetTickCount();
      }
      // A true result means the operator pressed Esc; devices already added stay in the list and
      // in the count.
      if (SetProgress(a)) {
        last_error_ = zvderr::kUserAbort;
        return false;
      }
      const uint8_t address = static_cast<uint8_t>(a);
      uint8_t a1 = 0, a2 = 0;
      SRufDevice d;
      // A device that does not answer the ID command still counts if it answers the probe; it is
      // then listed without ID, version or sub-variants. Only silence to both skips the address.
      if (LineExchange(address, 0, kCmdId, 0, &a1, &a2, attempts, 1)) {
        d.id = a2;
        if (LineExchange(address, 0, kCmdVersion, 0, &a1, &a2, attempts, 1))
          d.version = static_cast<uint16_t>(a2 * 256 + a1);
        if (ReadsSubVariants() && LineExchange(address, 0, kCmdSubVariant, 0, &a1, &a2, attempts, 1)) {
          d.sub_variant1 = a2;
          d.sub_variant2 = a1;
        }
      } else if (!LineExchange(address, 0, kCmdProbe, 0, &a1, &a2, attempts, 1)) {
        continue;
      }
      d.address = address;
      d.kind = static_cast<uint8_t>(DetectDeviceType(address));
      d.search_mode = protocol;
      list->Add(d);
      ++found;
    }
    return true;
  };

  // Address 0 is covered once either way: by the CRC pass when it is the only one, otherwise by
  // the classic pass, which starts at 0 while the CRC pass starts at 1.
  const bool crc_only = model_id_ == 1 || model_id_ == 3;
  // Esc during the CRC pass makes it return false, which skips the classic pass too.
  if (pass(kCrcCaption, kCrcStatus, crc_only ? 0 : 1, 1) && !crc_only) {
    SetLineProtocolParam(0);
    pass(kClassicCaption, kClassicStatus, 0, 0);
  }
  // Reached after an abort as well, so the device does not stay in the search's protocol.
  SetLineProtocolParam(old);
  ShowProgress(0, kIdleProgressCaption);
  // Replaces the codes left by silent addresses and by Esc, so the caller gets the count with kOk
  // even after an aborted search.
  last_error_ = zvderr::kOk;
  return found;
}
