#pragma once
// device_GOUF2 and device_GOUF2TP: the ГОуФ-2 gas-protection control unit as
// a registry instrument (type 26 on an RS-485 line, type 27 on the two-wire
// ТП line) and as the unit's protocol object. Every operation takes the
// instrument's transceiver, returns true on success and leaves the reason
// of a failure in error_text. The operations run on the window's worker
// thread, one at a time; the counters, the link quality and the two
// addresses may be read from the main thread meanwhile.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "gas/gouf2_records.h"
#include "instruments/device.h"

class device_transceiver;

class device_GOUF2 : public rs_device {
 public:
  device_GOUF2();

  // Registry slots.
  void set_addr(const std::string& text) override;
  void show_window() override;
  void configure() override { show_window(); }
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return unit_address.load(); }
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;

  // Protocol operations.
  virtual bool transact(device_transceiver* t, uint8_t command, const uint8_t* data, int32_t length,
                        uint8_t* answer, int32_t* answer_length);
  virtual bool read_ident(device_transceiver* t);
  virtual bool write_ident(device_transceiver* t, const std::string& identifier);
  virtual bool read_outputs(device_transceiver* t, gas::Gouf2Controls* out);
  virtual bool exchange_state(device_transceiver* t, GOUF2_STATE* state);
  virtual bool change_addr(device_transceiver* t, int32_t address);
  virtual bool write_clock(device_transceiver* t, const QDateTime& time);
  virtual bool read_info(device_transceiver* t, GOUF2_INFO* info);

  bool send_command(device_transceiver* t, uint8_t command, const uint8_t* data, int32_t length) {
    return transact(t, command, data, length, nullptr, nullptr);
  }
  bool query(device_transceiver* t, uint8_t command, uint8_t* answer, int32_t* answer_length) {
    return transact(t, command, nullptr, 0, answer, answer_length);
  }

  bool is_tp() const { return type == kGouf2TpType; }
  // The share of answered exchanges among the last 32 (0.0 .. 1.0).
  double link_quality() const;
  // Counters, link quality and answering address as a new window finds them.
  void reset_link();
  // One exchange outcome into the counters and the link quality.
  void count_exchange(bool answered);
  // The RS-485 state exchange waits this long after an answer (the unit's
  // own pace); tests shorten it.
  int state_pause_ms = 400;
  // The wait for an RS-485 answer; tests of a whole search shorten it.
  int answer_ms = 250;

  static constexpr uint32_t kGouf2Type = 26;
  static constexpr uint32_t kGouf2TpType = 27;

  std::string error_text;
  std::atomic<uint32_t> answered{0};
  std::atomic<uint32_t> failed{0};
  std::atomic<int32_t> unit_address{0};
  std::atomic<int32_t> answering_address{-1};
  std::string version_text;
  std::string identifier_text;
  // The transceiver of the open window (borrowed; null while none is open).
  device_transceiver* window_transceiver = nullptr;

 private:
  mutable std::mutex quality_mutex_;
  LINK_QUALITY quality_;
};

class device_GOUF2TP : public device_GOUF2 {
 public:
  device_GOUF2TP() { type = kGouf2TpType; }

  bool transact(device_transceiver* t, uint8_t command, const uint8_t* data, int32_t length, uint8_t* answer,
                int32_t* answer_length) override;
  bool read_ident(device_transceiver* t) override;
  bool write_ident(device_transceiver* t, const std::string& identifier) override;
  bool read_outputs(device_transceiver* t, gas::Gouf2Controls* out) override;
  bool exchange_state(device_transceiver* t, GOUF2_STATE* state) override;
  bool write_clock(device_transceiver* t, const QDateTime& time) override;
  bool read_info(device_transceiver* t, GOUF2_INFO* info) override;

  // One ТП frame: `answer_total` bytes collected (the data and its sum, or
  // 1 for an acknowledgement); the data (without the sum) into `answer`.
  bool exchange_frame(device_transceiver* t, std::span<const uint8_t> request, int32_t answer_total,
                      uint8_t* answer);

  gas::Gouf2Controls last_controls{};
};

// The situation settings through transact, for both kinds.
bool gouf2_read_settings_stage(device_GOUF2* device, device_transceiver* t, int stage, GOUF2_SETTINGS* settings);
bool gouf2_write_settings_stage(device_GOUF2* device, device_transceiver* t, int stage,
                                const GOUF2_SETTINGS& settings);

namespace gas {

// The instrument classes of types 26 and 27 with the registry.
void RegisterGasDeviceClasses();

}  // namespace gas
