/*
 * Moves bytes to and from an instrument behind a line adapter, one LineExchange per byte, and sets
 * or queries the adapter through further exchanges. AdapterOpen stores the address that the later
 * operations send to and clears the read and write toggles, so it has to come first; only
 * AdapterReadChecked takes its address and keeps its toggle by itself. A toggle is added to the
 * command number and flips once a byte has gone through, so a request repeated for the same byte
 * keeps its number. Results come back as bool, with the reason for many failures in last_error_.
 */
#include "link/line_adapter_passthrough.h"

#include <cstdio>
#include <string>

#include "foundation/checksums.h"
#include "foundation/serial_port.h"
#include "link/block_commands.h"
#include "link/controller_connection.h"
#include "link/line_exchange.h"
#include "platform/ticks.h"
#include "link/link_settings.h"
#include "site/controller_identity.h"
#include "site/found_device.h"

namespace adapter {

namespace {
// Speed codes by baud index 0..11; -1 where the adapter has none.
constexpr int kSpeedCodes[12] = {-1, 0, 1, 2, 3, 4, 5, 7, 12, -1, 13, 14};
}  // namespace

int SpeedCodeForBaudIndex(int32_t baud_index) {
  if (baud_index < 0 || baud_index > 11) return -1;
  return kSpeedCodes[baud_index];
}

// Searches the table backwards: code 12 is found at index 8, while code 6 stands nowhere and gives
// 0. Index 0 has no speed code itself, so a result of 0 cannot be mistaken for a match.
int32_t BaudIndexForSpeedCode(int code) {
  for (int32_t i = 0; i < 12; ++i)
    if (kSpeedCodes[i] >= 0 && kSpeedCodes[i] == code) return i;
  return 0;
}

int ParityBitsForCode(int32_t parity) {
  switch (parity) {
    case 0: return 0x00;
    case 1: return 0x40;
    case 2: return 0x80;
    case 3: return 0xC0;
    default: return -1;
  }
}

int32_t ParityCodeFromMode(uint8_t mode) {
  switch (mode & 0xC0) {
    case 0x40: return 1;
    case 0x80: return 2;
    case 0xC0: return 3;
    default: return 0;
  }
}

// Baud index 7 with parity 2 gives 7 | 0x80 = 0x87. On false nothing is written; with a null mode
// the call only tests whether the pair can be expressed.
bool MakeMode(int32_t baud_index, int32_t parity, uint8_t* mode) {
  const int speed = SpeedCodeForBaudIndex(baud_index);
  const int bits = ParityBitsForCode(parity);
  if (speed < 0 || bits < 0) return false;
  if (mode) *mode = static_cast<uint8_t>(speed | bits);
  return true;
}

}  // namespace adapter

namespace {

constexpr int32_t kAttempts = 10;
constexpr uint32_t kCheckedByteMs = 100;

}  // namespace

// Reads length bytes and, with checksum set, one more that must equal their sum. The toggle is
// local and starts at 0, so the adapter has to be reset just before, as DetectDeviceType does. On
// failure the buffer may already hold the first bytes.
bool TZVDConnection::AdapterReadChecked(uint8_t address, uint8_t value, uint8_t* buffer, int32_t length,
                                        int32_t attempts, int32_t tries, bool checksum) {
  last_error_ = zvderr::kOk;
  if (length > 0 && !buffer) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  uint8_t toggle = 0;
  // One byte: command 12 + toggle, asked again while the adapter has none
  // yet, for at most 100 ms.
  auto read_one = [&](uint8_t* out) {
    // The wait starts anew for each byte, unlike in AdapterRead: three bytes and a checksum may
    // use up to four such waits.
    const uint32_t start = line::LineNow();
    uint8_t a1 = 0, a2 = 0;
    for (;;) {
      if (!LineExchange(address, 0, static_cast<uint8_t>(adapter::kCmdReadByte + toggle), value, &a1, &a2, attempts,
                        tries)) {
        last_error_ = zvderr::kAdapterSilent;
        return false;
      }
      if (!line::DeviceHasNothingYet(a2)) break;
      // The unsigned difference stays right when the tick counter wraps. The time is looked at
      // only after an exchange that brought no byte, so a byte is asked for at least once.
      if (line::LineNow() - start >= kCheckedByteMs) {
        last_error_ = zvderr::kInstrumentSilent;
        return false;
      }
    }
    *out = a1;
    // Flipped only after a byte has arrived; flipping while the adapter still has none would
    // change the command number in the middle of one byte.
    toggle ^= 1;
    return true;
  };
  for (int32_t i = 0; i < length; ++i) {
    if (!read_one(&buffer[i])) return false;
  }
  if (checksum) {
    uint8_t s = 0;
    if (!read_one(&s)) return false;
    if (s != Sum8(buffer, static_cast<uint16_t>(length))) {
      last_error_ = zvderr::kAdapterChecksum;
      return false;
    }
  }
  return true;
}

bool TZVDConnection::AdapterOpen(int32_t address, int32_t baud_index, int32_t, int32_t parity, int32_t) {
  adapter_address_ = static_cast<uint8_t>(address);
  adapter_read_toggle_ = 0;
  adapter_write_toggle_ = 0;
  // No exchange takes place here, so true does not mean that an adapter answered.
  if (baud_index == adapter::kKeepModeBaudIndex) return true;
  uint8_t mode = 0;
  if (!adapter::MakeMode(baud_index, parity, &mode)) return false;
  uint8_t a1 = 0, a2 = 0;
  if (!LineExchange(adapter_address_, mode, adapter::kCmdSetMode, 0, &a1, &a2, kAttempts, block::kTries)) return false;
  // The mode is sent a second time with the check command, and the port counts as open only if
  // that answer repeats it.
  if (!LineExchange(adapter_address_, mode, adapter::kCmdCheckMode, 0, &a1, &a2, kAttempts, block::kTries))
    return false;
  // Baud index 1 without parity makes mode 0, so an answer of two zeros would pass a bare a2 !=
  // mode test. The first condition turns that answer down.
  if ((a1 == 0 && a2 == 0) || a2 != mode) {
    last_error_ = zvderr::kAdapterModeRejected;
    return false;
  }
  last_error_ = zvderr::kOk;
  return true;
}

// The address is the stored one and is filled in even when the exchange fails; the rest is decoded
// from the adapter's mode byte in a1. For example 0x87 gives baud index 7 and parity 2. The mode
// byte has no stop bits, so 0 is reported.
bool TZVDConnection::AdapterGetSettings(int32_t* address, int32_t* baud_index, int32_t* stop_bits, int32_t* parity) {
  if (address) *address = adapter_address_;
  uint8_t a1 = 0, a2 = 0;
  if (!LineExchange(adapter_address_, 0, adapter::kCmdReadMode, 0, &a1, &a2, kAttempts, block::kTries)) return false;
  if (baud_index) *baud_index = adapter::BaudIndexForSpeedCode(a1 & 0x0F);
  if (stop_bits) *stop_bits = 0;
  if (parity) *parity = adapter::ParityCodeFromMode(a1);
  return true;
}

bool TZVDConnection::AdapterPurge() {
  uint8_t a1 = 0, a2 = 0;
  if (!LineExchange(adapter_address_, 0, adapter::kCmdReset, 0, &a1, &a2, kAttempts, block::kTries)) return false;
  // The toggles return to 0 only after the adapter has answered the reset; after a failed reset
  // they keep their values.
  adapter_read_toggle_ = 0;
  adapter_write_toggle_ = 0;
  last_error_ = zvderr::kOk;
  return true;
}

bool TZVDConnection::AdapterPortLost() { return false; }

bool TZVDConnection::AdapterWaitInput(uint32_t ms) {
  // Sleeps 1 ms at most: 0 stays 0 and 500 becomes 1. Since the result is false in any case, a
  // caller learns of input only by asking the adapter.
  sys::Sleep(ms < 1 ? ms : 1);
  return false;
}

bool TZVDConnection::AdapterGetInQueue(int32_t* count) {
  uint8_t a1 = 0, a2 = 0;
  if (!LineExchange(adapter_address_, adapter::kQueueIn, adapter::kCmdQueues, 0, &a1, &a2, kAttempts, block::kTries))
    return false;
  // Low byte first: answers 44 and 1 mean 300 waiting bytes.
  if (count) *count = a1 + 256 * a2;
  last_error_ = zvderr::kOk;
  return true;
}

bool TZVDConnection::AdapterGetOutQueue(int32_t* count) {
  uint8_t a1 = 0, a2 = 0;
  if (!LineExchange(adapter_address_, adapter::kQueueOut, adapter::kCmdQueues, 0, &a1, &a2, kAttempts, block::kTries))
    return false;
  // Only the second answer byte holds this count, so it cannot exceed 255.
  if (count) *count = a2;
  last_error_ = zvderr::kOk;
  return true;
}

bool TZVDConnection::AdapterRead(uint8_t* buffer, int32_t count) {
  if (count > 0 && !buffer) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  // The time-out counts from the start of the whole read, not per byte.
  const uint32_t start = line::LineNow();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t a1 = 0, a2 = 0;
    for (;;) {
      if (!LineExchange(adapter_address_, 0, static_cast<uint8_t>(adapter::kCmdReadByte + adapter_read_toggle_), 0,
                        &a1, &a2, kAttempts, block::kTries)) {
        last_error_ = zvderr::kAdapterSilent;
        return false;
      }
      if (!line::DeviceHasNothingYet(a2)) break;
      // Checked only when the adapter has nothing, so bytes already waiting there are still read
      // after the time has run out.
      if (line::LineNow() - start >= timeout_) {
        last_error_ = zvderr::kInstrumentSilent;
        return false;
      }
    }
    buffer[i] = a1;
    // Kept in the object so that the next AdapterRead goes on with the right command number, also
    // after a read that failed halfway.
    adapter_read_toggle_ ^= 1;
  }
  last_error_ = zvderr::kOk;
  return true;
}

bool TZVDConnection::AdapterWrite(const uint8_t* data, int32_t count) {
  if (count > 0 && !data) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  // The frame marks only help the adapter send the bytes as one frame: an
  // adapter that does not answer them still takes the bytes, so neither
  // mark decides the write.
  if (count > 1) AdapterBeginFrame();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t a1 = 0, a2 = 0;
    if (!LineExchange(adapter_address_, data[i], static_cast<uint8_t>(adapter::kCmdWriteByte + adapter_write_toggle_),
                      0, &a1, &a2, kAttempts, block::kTries)) {
      last_error_ = zvderr::kAdapterSilent;
      return false;
    }
    // Anything but 1 means the byte was not taken. The toggle stays as it is, while the bytes
    // before this one have already been handed over.
    if (a1 != 1) {
      last_error_ = zvderr::kAdapterBufferFull;
      return false;
    }
    adapter_write_toggle_ ^= 1;
  }
  if (count > 1) AdapterEndFrame();
  // Needed after AdapterEndFrame, whose ignored failure would otherwise leave its code behind a
  // successful write.
  last_error_ = zvderr::kOk;
  return true;
}

bool TZVDConnection::AdapterReadByte(uint8_t* byte) { return AdapterRead(byte, 1); }

bool TZVDConnection::AdapterWriteByte(uint8_t byte) { return AdapterWrite(&byte, 1); }

std::string TZVDConnection::AdapterDescribe(size_t size) {
  std::string text;
  int32_t address = 0, baud = 0, stop = 0, parity = 0;
  if (AdapterGetSettings(&address, &baud, &stop, &parity)) {
    // The indexes come from the decoding tables, so they are in range.
    text = std::string("Скорость: ") + BaudRateNames[baud] + " Стоп бит: " + StopBitNames[stop] +
           " Четность: " + ParityNames[parity];
  }
  const int32_t n = link_layer::TestOprosAttempts();
  uint8_t a1 = 0, a2 = 0;
  if (LineExchange(adapter_address_, 0, line::kCmdId, 0, &a1, &a2, n, 1)) {
    SRufDevice device;
    // The ID comes in the second answer byte. If the version request then fails, the device is
    // still described, with the version it was created with.
    device.id = a2;
    device.address = adapter_address_;
    if (LineExchange(adapter_address_, 0, line::kCmdVersion, 0, &a1, &a2, n, 1))
      device.version = static_cast<uint16_t>(a2 * 256 + a1);
    char part[96];
    std::snprintf(part, sizeof part, " [ДРБФ ADDR=%d ID=%u VER=%u (", adapter_address_, unsigned{device.id},
                  unsigned{device.version});
    text += part;
    text += GetDeviceModelName(device);
    text += ")]";
  } else {
    text += " [Ошибка чтения ID датчика! (ком.255)]";
  }
  return foundation::CutToBufferSize(text, size);
}

bool TZVDConnection::AdapterEndFrame() {
  uint8_t a1 = 0, a2 = 0;
  return LineExchange(adapter_address_, 0, adapter::kCmdFrame, 0, &a1, &a2, kAttempts, block::kTries);
}

bool TZVDConnection::AdapterBeginFrame() {
  uint8_t a1 = 0, a2 = 0;
  return LineExchange(adapter_address_, 1, adapter::kCmdFrame, 0, &a1, &a2, kAttempts, block::kTries);
}

bool TZVDConnection::AdapterSetDTR(bool on) {
  uint8_t a1 = 0, a2 = 0;
  return LineExchange(adapter_address_, on ? 1 : 0, adapter::kCmdSetDtr, 0, &a1, &a2, kAttempts, block::kTries);
}
