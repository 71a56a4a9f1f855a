#pragma once
// The EZM-GSM logger's command exchange on the pass-through channel of the
// current connection (a raw serial port at 115200 8N1): one request, one
// answer. A fixed-length answer that comes short is asked for again, up
// to 11 times in all, 50 ms apart; a silent logger, a long answer or a
// wrong sum ends the exchange at once. A variable-length answer is taken
// in two steps (its three-byte head, then the rest) without repetition.
// Every result is true, or false with the error text set (the logger's
// own words); nothing is shown here.
//
// The window and its modem check thread share one link; each exchange
// holds the link's lock, so the two never interleave their bytes on the
// line or in the journal.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "logger/kvf_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace logger {

// A frame as the journal shows it: the passwords it carries (the server's
// and the device's in the configuration blocks, the server's in the login
// request) replaced by '*'. `letter` is the command the frame belongs to.
std::vector<uint8_t> KvfJournalCopy(std::span<const uint8_t> frame, uint8_t letter, bool answer);

class KvfLink {
 public:
  KvfLink(TZVDConnection* connection, SERIAL_LOG* log) : connection_(connection), log_(log) {}

  // The answer wait of one attempt and the pause before a repetition.
  int AnswerWait = 1050;
  int RepeatPause = 50;
  // Repetitions of the last fixed-length exchange.
  std::atomic<int> Repeats{0};

  // One command with a fixed-length answer of answer.size() bytes.
  bool Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, std::string& error,
                const std::atomic<bool>* cancel = nullptr);
  // One command with a variable-length answer (at most 1028 bytes).
  bool ExchangeVar(std::span<const uint8_t> request, std::vector<uint8_t>& answer, std::string& error,
                   const std::atomic<bool>* cancel = nullptr);

  bool ReadValue(uint8_t index, uint32_t& value, std::string& error, const std::atomic<bool>* cancel = nullptr);
  bool SetValue(uint8_t index, uint32_t argument, std::string& error, const std::atomic<bool>* cancel = nullptr);
  bool SetModemPower(bool on, std::string& error, const std::atomic<bool>* cancel = nullptr);
  bool ReadModemStatus(bool& ready, std::string& error);
  // N: a command text for the modem (at most 252 bytes).
  bool SendModemCommand(const std::string& text, std::string& error, const std::atomic<bool>* cancel = nullptr);
  // R: the modem's answer text.
  bool ReadModemAnswer(std::string& text, std::string& error, const std::atomic<bool>* cancel = nullptr);
  // Y and T: bytes for and from the modem's TCP link.
  bool SendTcpData(std::span<const uint8_t> bytes, std::string& error, const std::atomic<bool>* cancel = nullptr);
  bool ReadTcpData(std::vector<uint8_t>& data, std::string& error, const std::atomic<bool>* cancel = nullptr);

  // P and L: bytes sent out of the logger's RS port (L: in loop mode, so
  // that they come back on its own receiver); at most 252.
  bool SendRsData(std::span<const uint8_t> bytes, std::string& error);
  bool SendRsDataLoop(std::span<const uint8_t> bytes, std::string& error);
  // Q: the bytes received on the RS port since (possibly none); more than
  // `maximum` fail.
  bool ReadRsAnswer(std::vector<uint8_t>& data, size_t maximum, std::string& error);
  // D: the ADC codes of inputs 1 and 2 and the supply voltage in mV.
  bool ReadAdc(int32_t& code1, int32_t& code2, int32_t& supply_mv, std::string& error);
  // J: the battery voltage in mV.
  bool ReadUbat(int32_t& battery_mv, std::string& error);

  // After an exchange cut short by a stop: lets the logger's late answer
  // arrive and throws it away, so that the next exchange starts clean.
  void DiscardLateAnswer(int quiet_ms);
  // A line of the exchange journal (when it is on).
  void Log(const std::string& text);
  SERIAL_LOG* Journal() const { return log_; }
  TZVDConnection* Connection() const { return connection_; }

 private:
  bool ExchangeLocked(std::span<const uint8_t> request, std::span<uint8_t> answer, std::string& error,
                      const std::atomic<bool>* cancel);
  bool ReceiveBytes(std::span<uint8_t> into, std::string& error, const std::atomic<bool>* cancel);
  bool AckExchange(const std::vector<uint8_t>& request, std::string& error, const std::atomic<bool>* cancel);
  void LogRequest(std::span<const uint8_t> request, const std::string& head);
  void LogAnswer(std::span<const uint8_t> answer, uint8_t letter);

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::recursive_mutex mutex_;
};

}  // namespace logger
