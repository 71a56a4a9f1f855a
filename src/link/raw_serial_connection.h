#pragma once
// TRawRS232Connection (connection kind 100): a bare serial line for the
// instrument tools, on a local port or a network serial converter, instead of
// a line adapter behind a controller. It carries the pass-through operations
// (AdapterOpen, AdapterRead, AdapterWrite, ...) on a real port, so the
// instrument windows work the same in both set-ups. It does not talk to a
// controller: block exchanges, line commands and table transfers fail with
// 55 "Данная функция не поддерживается".
//
// The port is opened by AdapterOpen with the instrument's line settings and
// stays open across Close, BeginUse and EndUse until the connection is
// deleted, or until the device hangs up (a pulled adapter): the port then
// shuts itself at the first call that meets the hang-up, which fails at
// once, and the next AdapterOpen opens it again by its name, whatever the
// settings. The busy marker is never set by this class.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/serial_port.h"
#include "link/controller_connection.h"

class TRawRS232Connection final : public TZVDConnection {
 public:
  static constexpr int32_t kKind = 100;

  // A local COM, port kind 0.
  TRawRS232Connection();
  // The port of the given kind (0 local, 1 RS2UDP, 2 raw UDP, 3 raw TCP with
  // no extra read allowance, 4 the line adapter's UDP port) on host:port;
  // any other kind gives a local COM and port kind 0.
  TRawRS232Connection(int32_t port_kind, const std::string& host, int32_t port_number);
  // A port object made elsewhere, of the given kind (taken over; a null port
  // gives a local COM and port kind 0).
  TRawRS232Connection(int32_t port_kind, std::unique_ptr<COM> port);
  ~TRawRS232Connection() override;

  // The port's IsOpen.
  bool IsOpen();

  bool SetPortString(const std::string& text) override;
  bool Open() override;
  bool Close() override;
  bool Connect() override;
  bool Ping() override;

  // Controller operations: 55, false, out counts 0 (the table, link,
  // legend, journal and statistics transfers are the base class's same
  // answer).
  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) override;
  bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) override;
  bool Transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t answer_length,
                int32_t tries) override;
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;
  bool LineExchangeList(uint8_t address, uint8_t value, const uint8_t* pairs, int32_t pair_count,
                        uint8_t* answers, int32_t attempts, int32_t tries) override;
  bool PollDevices(const uint8_t* triples, int32_t triple_count, uint8_t* answers, int32_t* done,
                   bool progress) override;
  bool AdapterReadChecked(uint8_t address, uint8_t value, uint8_t* buffer, int32_t length, int32_t attempts,
                          int32_t tries, bool checksum) override;

  // No line bus: last error 0, both answers 0, true, without an exchange.
  bool LineExchange(uint8_t address, uint8_t data, uint8_t command, uint8_t value, uint8_t* answer1,
                    uint8_t* answer2, int32_t attempts, int32_t tries) override;

  // Pass-through on the port.
  bool AdapterOpen(int32_t port_number, int32_t baud_index, int32_t stop_bits, int32_t parity,
                   int32_t flow_control) override;
  bool AdapterGetSettings(int32_t* port_number, int32_t* baud_index, int32_t* stop_bits, int32_t* parity) override;
  bool AdapterPurge() override;
  bool AdapterGetInQueue(int32_t* count) override;
  // The port's own wait for input.
  bool AdapterWaitInput(uint32_t ms) override;
  bool AdapterGetOutQueue(int32_t* count) override;
  // The port that AdapterOpen opened is no longer open: a local port whose
  // device hung up (it has shut itself), a network port whose peer closed
  // or reset the stream.
  bool AdapterPortLost() override;
  bool AdapterRead(uint8_t* buffer, int32_t count) override;
  bool AdapterWrite(const uint8_t* data, int32_t count) override;
  std::string AdapterDescribe(size_t size) override;
  bool AdapterEndFrame() override;
  bool AdapterBeginFrame() override;
  bool AdapterSetDTR(bool on) override;
  bool AdapterSetRTS(bool on) override;

  void SetTimeout(uint32_t ms) override;
  // The port's last system error and its text.
  int32_t GetLastError() override;
  std::string GetErrorDescription() override;
  // The port's name, cut to a buffer of `size`.
  std::string GetVersionString(size_t size) override;
  // A local port: "COM3: /dev/ttyUSB0" (the COM number the adapter opened
  // and its device, or "устройство не найдено"); a network port: its name.
  std::string PortForMessages() override;

  int32_t port_kind() const { return port_kind_; }
  COM* port() const { return port_.get(); }

 protected:
  // The port stays as AdapterOpen left it: a use changes nothing.
  bool TakeForUse() override;
  bool GiveBackAfterUse() override;

 private:
  bool Unsupported();
  // The port shut itself on a hang-up: "Нет обмена по RS-232", false.
  bool PortLost();
  // A call on a port that is not open: false, and PortLost's error when it
  // shut itself on a hang-up.
  bool NotOpen();

  std::unique_ptr<COM> port_;
  int32_t port_kind_ = 0;
  bool adapter_opened_ = false;   // AdapterOpen has opened the port
  bool adapter_asked_ = false;    // AdapterOpen has asked for a port by its number
};
