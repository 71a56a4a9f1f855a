#pragma once
// Controllers behind an MZR line adapter. The computer's serial port is
// connected to a line master (an FNV-T, or a classic controller switched into
// T mode); the target controller sits behind an MZR at a line address of that
// master's line. The controller's block protocol is carried byte by byte as
// line commands to the MZR.
//
//   TRUFConnection     kind 1 "ФНВ-Т,МЗР,ФНВ-RS/ТП": line text
//                      "<port>,<MZR address>", always 19200 baud.
//   TRUF2Connection    kind 6 "ФНВ-RS/ТП,МЗР,ФНВ-RS/ТП": line text
//                      "<port>,<MZR address>,<baud>" (115200, any other
//                      baud means 19200); the master is a classic
//                      controller that is switched into T mode at connect.
//   TUDPMZRConnection  kind 11 "ФНВ-E/ПК,МЗР": the same protocol over raw
//                      UDP; network text "<host>,<UDP port>,<MZR address>".
//
// Master protocol: three bytes (line address, data, command) to the master,
// two answer bytes back. An MZR passes a byte to its controller with line
// command 4 and answers with the controller's answer to the byte before.
// A noise-proof MZR (IDs 50, 55, 56, 57) is reset with command 19 at the
// start of every try and takes the bytes with commands 20 and 21 in turn;
// its answer 2 repeats answer 1's high nibble, bit 0 set for a good byte.

#include <cstdint>
#include <memory>
#include <string>

#include "link/serial_controller_connection.h"

class TRUFConnection : public TRS232Connection {
 public:
  // Local port.
  explicit TRUFConnection(const std::string& line_text);
  // Remote serial port of kind 1..4 (link/remote_com.h) on host:port.
  TRUFConnection(const std::string& line_text, int32_t remote_kind, const std::string& host,
                 int32_t remote_port);
  // A port made by the caller (the UDP kind, tests); kept open like a remote
  // port. A null port makes Open fail.
  TRUFConnection(const std::string& line_text, std::unique_ptr<COM> port);
  ~TRUFConnection() override;

  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) override;
  bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) override;
  bool Transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t answer_length,
                int32_t tries) override;
  // Three bytes in one write, two answers within 100 ms: 78 not connected,
  // 19 write failed, 29 the master is silent, 30 line errors on the port.
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;
  bool SetPortString(const std::string& text) override;
  bool Connect() override;
  // The base check with half the number of pings.
  int32_t CheckConnection(int32_t pings) override;
  // "МЗР <помехозащищенный|обычный> (ID=<id>)".
  std::string GetVersionString(size_t size) override;
  // One 12-byte transact per record, 5 tries each.
  bool ReadJournal(int32_t first_record, int32_t count, SJurRecord* records, int32_t* records_read,
                   bool progress) override;

  // One byte for the controller through the plain MZR at line address m,
  // up to `repeats` line commands 4; the answer is the controller's answer
  // to the byte before. 31 when every command failed or the MZR refused.
  bool ByteViaMzr(int32_t m, uint8_t byte, uint8_t* answer, int32_t repeats);
  // The same through a noise-proof MZR (commands 20/21 at the MZR address).
  bool ByteViaMzrNoiseProof(int32_t m, uint8_t byte, uint8_t* answer, int32_t repeats);
  // Command 19 up to `repeats` times until one succeeds; counter := 0.
  bool ResetMzr(int32_t repeats);

  // MZR IDs 50, 55, 56 and 57.
  static bool IsNoiseProofId(int32_t id);
  bool IsNoiseProof() const { return IsNoiseProofId(mzr_id_); }

  int32_t mzr_address() const { return mzr_address_; }
  int32_t mzr_id() const { return mzr_id_; }
  int32_t exchange_counter() const { return exchange_counter_; }

  // Line commands per byte before a byte is given up, and the pause after a
  // failed try.
  static constexpr int32_t kByteRepeats = 50;
  static constexpr uint32_t kFailedTryPauseMs = 600;

 protected:
  // The line text of kind 1 or 6 into port, baud and MZR address.
  void TakeLineText(const std::string& text);
  // The Connect steps after the port checks: master, MZR, ID, controller.
  bool ConnectThroughMzr();
  // Master protocol in one write (kinds 1 and 11).
  bool MasterCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1, uint16_t* answer2);

  int32_t mzr_address_ = 0;
  int32_t mzr_id_ = 0;
  int32_t exchange_counter_ = 0;
  // The line text names the baud third ("port,address,baud", kind 6);
  // otherwise the line runs at 19200.
  bool line_text_names_baud_ = false;

 private:
  // One byte of the block protocol by the MZR's kind, 50 repeats.
  bool SendByte(uint8_t byte, uint8_t* answer);
  // The tries of a block through the MZR (RunTries): the noise-proof reset
  // before each, 600 ms after a failure, the operator's question with the
  // reason when they are used up.
  void PrepareTry() override;
  void AfterFailedTry() override;
  bool AskToGoOn(int32_t tries) override;
  bool TryRead(uint8_t command, uint8_t* buffer, int32_t count);
  bool TryWrite(uint8_t command, const uint8_t* data, int32_t count);
  bool TryTransact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t answer_length);
};

class TRUF2Connection : public TRUFConnection {
 public:
  explicit TRUF2Connection(const std::string& line_text);
  TRUF2Connection(const std::string& line_text, int32_t remote_kind, const std::string& host,
                  int32_t remote_port);
  TRUF2Connection(const std::string& line_text, std::unique_ptr<COM> port);
  ~TRUF2Connection() override;

  // Switches the master into T mode (44 when it does not take it; the
  // connect goes on), waits 500 ms and connects through the MZR.
  bool Connect() override;
  // Leaves T mode and closes the port.
  bool Close() override;
  // Write block 55 (200) with 2 tries and without the operator's question.
  bool SwitchToTMode() override;
  bool LeaveTMode() override;
  // The serial connection's form (bytes one at a time), reported to the spy.
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;

  static constexpr uint32_t kTModeSettleMs = 500;

 protected:
  // A local port is opened and connected through the MZR for the outermost
  // use and closed after it; a use inside it changes nothing.
  bool TakeForUse() override;
  bool RenewForUse() override { return true; }
  bool GiveBackAfterUse() override;
};
