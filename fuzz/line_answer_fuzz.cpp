// Arbitrary line-device answers through the line exchange: the fuzz input is
// what the controller reports for each line command (the status block's
// answer 1, answer 2 and flags; one byte per request block says whether the
// controller took it) and decides which detection or pass-through operation
// runs. No input may crash, write outside a buffer or loop for ever: the
// waits and time limits run on a virtual clock that moves with every look.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/controller_connection.h"
#include "link/line_adapter_passthrough.h"
#include "link/line_exchange.h"
#include "link/link_settings.h"
#include "site/found_device_list.h"

namespace {

uint64_t g_now = 0;
uint32_t VirtualNow() { return static_cast<uint32_t>(++g_now); }
void VirtualSleep(uint32_t ms) { g_now += ms; }

// A controller whose answers come from the fuzz input and which falls silent
// when the input has run out.
class LineFuzzConnection final : public TZVDConnection {
 public:
  LineFuzzConnection(const uint8_t* data, size_t size) : data_(data), size_(size) { connected_ = 1; }

  bool ReadBlock(uint8_t, uint8_t* buffer, int32_t count, int32_t) override {
    if (count < 0 || position_ + static_cast<size_t>(count) > size_) {
      position_ = size_;
      SetLastError(zvderr::kNoAnswer);
      return false;
    }
    for (int32_t i = 0; i < count; ++i) buffer[i] = data_[position_++];
    return true;
  }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override {
    if (position_ >= size_ || data_[position_++] == 0xFF) {
      SetLastError(zvderr::kNoAnswer);
      return false;
    }
    return true;
  }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override {
    SetLastError(zvderr::kNotSupported);
    return false;
  }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t* a1, uint16_t* a2) override {
    if (a1) *a1 = 0xFFFF;
    if (a2) *a2 = 0xFFFF;
    SetLastError(zvderr::kNotSupported);
    return false;
  }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override { return true; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The pure steps on the raw bytes.
void PureSteps(const uint8_t* data, size_t size) {
  line::AdapterTextCollector text;
  for (size_t i = 0; i < size; ++i) {
    (void)line::ParseLineStatus(data[i]);
    (void)line::ModelCodeForId(data[i]);
    (void)adapter::BaudIndexForSpeedCode(data[i] & 0x0F);
    (void)adapter::ParityCodeFromMode(data[i]);
    text.Add(data[i]);
  }
  (void)line::ModelCodeForAdapterText(text.text());
  if (size >= 4) {
    (void)line::IsBlockProbe6Answer(data);
    (void)line::IsBlockProbe8Answer(data);
    (void)line::IsBlockProbe9Answer(data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  PureSteps(data, size);

  static const bool clock_installed = [] {
    line::SetLineClock({VirtualNow, VirtualSleep});
    AskOnRetryExhausted = 0;
    return true;
  }();
  (void)clock_installed;

  const uint16_t version = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const uint8_t op = data[2];
  const uint8_t address = data[3];
  DetectDRBF = data[4] & 1;
  TestOpros = (data[4] >> 1) & 3;
  const uint8_t arg = data[5];

  LineFuzzConnection c(data + 6, size - 6);
  c.SetVersionNumber(version);
  uint8_t buffer[32] = {};
  switch (op % 8) {
    case 0:
      (void)c.DetectDeviceType(address);
      break;
    case 1: {
      (void)c.AdapterOpen(address, arg % 13, 0, (arg >> 4) % 5, 0);
      (void)c.AdapterWrite(buffer, arg % 8);
      (void)c.AdapterRead(buffer, arg % 32);
      break;
    }
    case 2:
      (void)c.AdapterReadChecked(address, arg, buffer, arg % 32, 2, 1, (arg & 0x80) != 0);
      break;
    case 3: {
      int32_t a = 0, b = 0, s = 0, p = 0;
      (void)c.AdapterOpen(address, adapter::kKeepModeBaudIndex, 0, 0, 0);
      (void)c.AdapterGetSettings(&a, &b, &s, &p);
      (void)c.AdapterGetInQueue(&a);
      (void)c.AdapterGetOutQueue(&a);
      (void)c.AdapterDescribe(1 + arg);
      break;
    }
    case 4: {
      const uint8_t request[8] = {arg, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      (void)c.LineTransact(address, request, 1 + arg % 8, buffer, 0, 2);
      break;
    }
    case 5: {
      const uint8_t triples[9] = {address, 0, 255, arg, 0, 248, 1, 0, 2};
      int32_t done = 0;
      (void)c.PollDevices(triples, 3, buffer, &done, false);
      (void)c.LineExchangeList(address, arg, triples, 3, buffer, 2, 1);
      uint8_t a1 = 0, a2 = 0;
      (void)c.LineExchangeCrc(address, 0, 255, 196, &a1, &a2, 2, 1);
      break;
    }
    case 6: {
      TRUFSearchList list(16);
      (void)c.SearchLineDevices(&list);
      break;
    }
    case 7: {
      uint8_t moved = 0;
      (void)c.SeparateSharedAddress(address, &moved);
      break;
    }
  }
  return 0;
}
