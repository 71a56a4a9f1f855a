#pragma once
// TFNV_TConnection (connection kind 4, "ФНВ-Т"): the computer's serial port on
// an FNV-T, a line master without an equipment table. It performs line
// commands on its line directly: three bytes (line address, data, command)
// in one write, two answer bytes back. Line address 0 is the FNV-T itself:
//   55 with data 77   answers 77, 55 (the link check)
//   255               ID in answer 2
//   248               version: answer 2 high byte, answer 1 low byte
//   4 / 3 / 5         read / write / scan threshold
//   100 d             select parameter d: answer 1 repeats d, answer 2 value
//   101 v             write v into the selected parameter
// The block operations of the serial connection are inherited unchanged,
// except the device command by table row, which fails with 55.
// The FNV-M and FNV-L-4 connections derive from it.

#include <cstdint>
#include <memory>
#include <string>

#include "link/serial_controller_connection.h"

class TFNV_TConnection : public TRS232Connection {
 public:
  explicit TFNV_TConnection(const std::string& port_text);
  TFNV_TConnection(const std::string& port_text, int32_t remote_kind, const std::string& host,
                   int32_t remote_port);
  // A port made by the caller (network kinds, tests); kept open like a
  // remote port.
  TFNV_TConnection(const std::string& port_text, std::unique_ptr<COM> port);
  ~TFNV_TConnection() override;

  // Not connected: false. 29 when the FNV-T is silent, 39 on line errors.
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;
  // Two pings; then the ID (111 when the FNV-T does not answer it) and the
  // version.
  bool Connect() override;
  // The link check (0, 77, 55), one attempt, without the retry question.
  bool Ping() override;
  bool ReadThreshold(uint8_t* threshold) override;
  bool WriteThreshold(uint8_t threshold) override;
  bool SetScanThreshold(uint8_t threshold) override;
  // The master command up to `attempts` times; value and tries unused.
  bool LineExchange(uint8_t address, uint8_t data, uint8_t command, uint8_t value, uint8_t* answer1,
                    uint8_t* answer2, int32_t attempts, int32_t tries) override;
  bool LineExchangeCrc(uint8_t address, uint8_t data, uint8_t command, uint8_t value, uint8_t* answer1,
                       uint8_t* answer2, int32_t attempts, int32_t tries) override;
  // A device command by its table row (block 65) has no way to a device
  // here: false with 55.
  bool SendDeviceCommand(uint8_t row, uint8_t code) override;
  bool HasEquipmentTable() const override { return false; }
  // "ID %u версия %u.%u" from version 256 on, "ID %u версия %u" below;
  // "нет подключения" when not connected.
  std::string GetVersionString(size_t size) override;
  // CRC search (and, unless the model ID is 1 or 3, the classic one). The
  // ФНВ-М kinds also read each found device's command 240: answer 2 and
  // answer 1 become its sub-variants 1 and 2 (0 when unanswered).
  int32_t SearchLineDevices(TRUFSearchList* list) override;

  // Writes parameter 5 (the line protocol; its complement into parameter 6)
  // and returns its old value (0 when it could not be read).
  int32_t SetLineProtocolParam(int32_t value);

  int32_t model_id() const { return model_id_; }
  int32_t version() const { return version_; }

  // Model ID of an FNV-T that does not answer the ID command.
  static constexpr int32_t kSilentModelId = 111;

 protected:
  // True for the ФНВ-М kinds, whose search reads the sub-variants.
  virtual bool ReadsSubVariants() const { return false; }

  int32_t model_id_ = 0;
  int32_t version_ = 0;
};
