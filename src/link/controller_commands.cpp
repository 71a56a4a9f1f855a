// The single commands of a classic main controller: clock, identification
// extension, poll parameters, line threshold, T mode, self-test, commands to
// devices, remote panels and channel values. Each is one or two block
// exchanges with 10 tries; the reason of a failure stays in the last error.

#include <cstring>

#include "foundation/byte_reader.h"
#include "link/block_commands.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "site/controller_records.h"

namespace {

// The byte that command 55 always carries.
constexpr uint8_t kTModeKey = 200;

// Self-test states of command 129.
constexpr uint8_t kTestStarting = 0;
constexpr uint8_t kTestRunning = 1;
constexpr uint8_t kTestNotSupported = 2;
constexpr uint8_t kTestBusy = 3;
constexpr uint8_t kTestPassed = 4;
constexpr uint32_t kSelfTestPollMs = 100;
constexpr uint32_t kSelfTestLimitMs = 49999;
constexpr int32_t kSelfTestNotSupported = 21;  // "Указанный тест ФНВ не поддерживается"

// After polling has been switched off the controller finishes the poll cycle
// it is in; line tests must not start before that.
constexpr uint32_t kPollStopSettleMs = 1100;

// Version limits (number within the class) of the line-bus controllers.
constexpr int kPanelSignalsAbove = 251;
constexpr int kPanelStateAbove = 354;
constexpr int kChannelValueAbove = 389;

}  // namespace

bool TZVDConnection::IsClassicFnv() const { return IsClassicFnvType(kind_); }

// ---------------------------------------------------------------------------
// Threshold, T mode, device commands, polling

bool TZVDConnection::ReadThreshold(uint8_t* threshold) {
  uint8_t value = 0;
  if (!ReadBlock(block::kReadThreshold, &value, 1, block::kTries)) return false;
  if (threshold) *threshold = value;
  return true;
}

bool TZVDConnection::WriteThreshold(uint8_t threshold) {
  return WriteBlock(block::kWriteThreshold, &threshold, 1, block::kTries);
}

bool TZVDConnection::SetScanThreshold(uint8_t threshold) {
  return WriteBlock(block::kWriteThreshold, &threshold, 1, block::kTries);
}

bool TZVDConnection::SwitchToTMode() {
  const uint8_t key = kTModeKey;
  return WriteBlock(block::kTMode, &key, 1, block::kTries);
}

bool TZVDConnection::SendDeviceCommand(uint8_t row, uint8_t code) {
  const uint8_t data[2] = {row, code};
  return WriteBlock(block::kDeviceCommand, data, 2, block::kTries);
}

bool TZVDConnection::SendDeviceCommands(const uint8_t* rows, int32_t row_count, uint8_t code) {
  last_error_ = zvderr::kOk;
  if (row_count > 0 && !rows) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  bool all = true;
  int32_t failure = zvderr::kOk;
  for (int32_t i = 0; i < row_count; ++i) {
    if (!SendDeviceCommand(rows[i], code)) {
      all = false;
      failure = last_error_;
    }
  }
  // A later success must not leave "OK" behind a failed row.
  if (!all) last_error_ = failure;
  return all;
}

int32_t TZVDConnection::SetPolling(bool) { return 0; }

int32_t TRS232Connection::SetPolling(bool on) {
  if (!IsClassicFnv()) return 0;
  uint8_t low = 0;
  if (!ReadPollParamLow(&low)) return 0;
  const bool was_on = (low & 1) != 0;
  if (on && !was_on) {
    WritePollParamLow(static_cast<uint8_t>(low | 1));
  } else if (!on && was_on) {
    WritePollParamLow(static_cast<uint8_t>(low & 0xFE));
    sys::Sleep(kPollStopSettleMs);
  }
  return was_on ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Clock, identification extension, poll parameters

bool TZVDConnection::ReadClock(double* date_time) {
  uint8_t stamp[6];
  if (!ReadBlock(block::kReadClock, stamp, 6, block::kTries)) return false;
  if (date_time) *date_time = BcdToDateTime(stamp);
  return true;
}

bool TZVDConnection::SetClock(double date_time) {
  uint8_t stamp[6];
  DateTimeToBcd(stamp, date_time);
  return WriteBlock(block::kSetClock, stamp, 6, block::kTries);
}

bool TZVDConnection::ReadVersionExtension(uint16_t* extension) {
  uint8_t value[2];
  if (!ReadBlock(block::kReadVersionExtension, value, 2, block::kTries)) return false;
  if (extension) *extension = wire::ByteReader(value).U16Le();
  return true;
}

bool TZVDConnection::ReadPollParamLow(uint8_t* value) {
  uint8_t b = 0;
  if (!ReadBlock(block::kReadPollLow, &b, 1, block::kTries)) return false;
  if (value) *value = b;
  return true;
}

bool TZVDConnection::WritePollParamLow(uint8_t value) {
  return WriteBlock(block::kWritePollLow, &value, 1, block::kTries);
}

bool TZVDConnection::ReadPollParamHigh(uint8_t* value) {
  uint8_t b = 0;
  if (!ReadBlock(block::kReadPollHigh, &b, 1, block::kTries)) return false;
  if (value) *value = b;
  return true;
}

bool TZVDConnection::WritePollParamHigh(uint8_t value) {
  return WriteBlock(block::kWritePollHigh, &value, 1, block::kTries);
}

bool TZVDConnection::ReadPollParams(SFnvParams* params) {
  uint8_t frame[sizeof(SFnvParams)];
  if (!ReadBlock(block::kReadPollParams, frame, sizeof frame, block::kTries)) return false;
  // Copied out only when the whole block came with the right sum.
  if (params) std::memcpy(params->bytes, frame, sizeof frame);
  return true;
}

bool TZVDConnection::WritePollParams(const SFnvParams& params) {
  return WriteBlock(block::kWritePollParams, params.bytes, sizeof params.bytes, block::kTries);
}

// ---------------------------------------------------------------------------
// Self-test

bool TZVDConnection::RunSelfTest(uint8_t test) {
  if (!WriteBlock(block::kStartSelfTest, &test, 1, block::kTries)) return false;
  const uint32_t start = sys::GetTickCount();
  uint8_t state = kTestStarting;
  for (;;) {
    sys::Sleep(kSelfTestPollMs);
    if (!ReadBlock(block::kSelfTestState, &state, 1, block::kTries)) return false;
    const bool running = state == kTestStarting || state == kTestRunning || state == kTestBusy;
    if (!running || sys::GetTickCount() - start > kSelfTestLimitMs) break;
  }
  if (state == kTestPassed) {
    last_error_ = zvderr::kOk;
    return true;
  }
  // A failed or unfinished test is a failure of the operation, not a
  // success with a code beside it: the callers check the result first.
  last_error_ = state == kTestNotSupported ? kSelfTestNotSupported : static_cast<int32_t>(test) + 21;
  return false;
}

// ---------------------------------------------------------------------------
// Remote panels and channel values

bool TZVDConnection::ReadPanelSignals(uint8_t panel, uint8_t* signals32) {
  last_error_ = zvderr::kOk;
  if (!(IsLineBusModel() && GetVersionNumber() > kPanelSignalsAbove)) {
    last_error_ = zvderr::kVersionUnsupported;
    return false;
  }
  if (!signals32) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  if (!WriteBlock(block::kSelectRow, &panel, 1, block::kTries)) return false;
  uint8_t frame[32];
  if (!ReadBlock(block::kPanelSignals, frame, sizeof frame, block::kTries)) return false;
  std::memcpy(signals32, frame, sizeof frame);
  return true;
}

bool TZVDConnection::ReadPanelState(uint8_t panel, uint8_t* outputs8, uint8_t* state) {
  last_error_ = zvderr::kOk;
  if (!(IsLineBusModel() && GetVersionNumber() > kPanelStateAbove)) {
    last_error_ = zvderr::kVersionUnsupported;
    return false;
  }
  if (!WriteBlock(block::kSelectRow, &panel, 1, block::kTries)) return false;
  uint8_t frame[9];
  if (!ReadBlock(block::kPanelState, frame, sizeof frame, block::kTries)) return false;
  if (state) *state = frame[0];
  if (outputs8) std::memcpy(outputs8, frame + 1, 8);
  return true;
}

bool TZVDConnection::WritePanelControl(uint8_t a, uint8_t b, uint8_t c) {
  last_error_ = zvderr::kOk;
  if (!(IsLineBusModel() && GetVersionNumber() > kPanelStateAbove)) {
    last_error_ = zvderr::kVersionUnsupported;
    return false;
  }
  const uint8_t data[3] = {a, b, c};
  return WriteBlock(block::kPanelControl, data, 3, block::kTries);
}

bool TZVDConnection::ReadChannelValue(uint8_t row, uint8_t channel, uint8_t* low, uint8_t* high) {
  if (!(IsLineBusModel() && GetVersionNumber() > kChannelValueAbove)) {
    last_error_ = zvderr::kNotSupported;
    return false;
  }
  const uint8_t select[2] = {row, channel};
  if (!WriteBlock(block::kSelectRecord, select, 2, block::kTries)) return false;
  uint8_t value[2];
  if (!ReadBlock(block::kChannelValue, value, 2, block::kTries)) return false;
  if (low) *low = value[0];
  if (high) *high = value[1];
  return true;
}
