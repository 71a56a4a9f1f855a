#pragma once
// An EZM-GSM data logger on its command protocol, with a scripted GSM
// modem and monitoring server behind it. Requests are a command letter,
// its fields and a checksum byte making the byte sum 0; the logger answers
// with fixed-length frames (the letter, the data, the checksum) or, for R,
// T and Q, with a total length in bytes 1-2. Written from the logger's
// protocol, independent of the program's frame code.
//
// The configuration is kept as the logger keeps it: a 240-byte main block
// (C/W), a 96-byte interface block (E/X) and sixteen 76-byte channel
// records (M/U); Z 253 with the save word stores it ("flash_writes").
//
// The modem takes AT commands through N and gives its answers through R
// (value 2: bit 0 powered, bit 2 ready, bit 3 an answer waits). Each
// command's answer is queued at once; a second, later line (the network
// registration, CONNECT OK / FAIL) is held until the program next asks
// value 2 after the first was read. Y carries bytes to the server, whose
// answers wait in the modem (AT+CIPRXGET=4 tells how many, T takes them).
//
// Faults: silent, late, wrong-checksum, wrong-address (V answers with
// another index), short (fixed answers one byte short), garbled (variable
// answers announce 1029 bytes). `fault_count` > 0 limits a fault to that
// many answers.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct KvfLogger {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };


  KvfLogger();

  // The stored configuration and what the program wrote.
  std::array<uint8_t, 240> main_block{};
  std::array<uint8_t, 96> interface_block{};
  std::array<std::array<uint8_t, 76>, 16> channels{};
  uint8_t ver_minor = 3, ver_major = 1, board_number = 7, board_kind = 0;
  uint32_t clock = 0;
  uint32_t sim_value = 0;
  std::array<std::array<uint8_t, 6>, 8> pins{};

  // Every request heard (whole frames), and the Z requests as (index, argument).
  std::vector<std::vector<uint8_t>> heard;
  std::vector<std::pair<uint8_t, uint32_t>> sets;
  int flash_writes = 0;
  // The firmware's save confirmation word.
  uint32_t save_word = 0x5AA5;

  // The modem.
  bool modem_powered = true;
  bool sim_ready = true;
  // The registration line that follows AT+CREG=2 (empty: the network never
  // answers).
  std::string creg_line = "\r\n+CREG: 1,\"1A2B\",\"3C4D\"\r\n";
  std::string imsi = "250011234567890";
  int connect_fails = 0;  // CONNECT FAIL answers before CONNECT OK
  // The server's login answer: identifier, version, refusal code.
  int32_t client_id = 1234;
  uint8_t server_major = 3, server_minor = 14;
  uint8_t refusal = 0;
  std::vector<std::string> modem_commands;
  std::vector<std::vector<uint8_t>> tcp_sent;
  int tcp_state = 0;
  // Bytes from the server waiting in the modem.
  std::string tcp_waiting;

  // The device on the logger's RS port: P hands it the bytes, its answer
  // waits for Q. L sends the bytes in loop mode: they come back as sent,
  // with `loop_byte` (index, value) put in place of one of them when set.
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> rs_device;
  std::vector<uint8_t> rs_waiting;
  std::pair<int, uint8_t> loop_byte{-1, 0};
  // The memory of H: byte n of a dump from address a is (a + n) & 0xFF.
  //
  // The firmware written: the A blocks (offset, 128 bytes) and the F
  // command's length and check value; after F the logger is silent to
  // `restart_silent` version reads (V 255) before it answers again.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> firmware_blocks;
  std::vector<std::pair<uint32_t, uint32_t>> finishes;
  int restart_silent = 0;
  bool restarting = false;  // set by F: the restart's silence applies from then
  // ADC codes and voltages of D and J.
  uint16_t adc1 = 528, adc2 = 800, supply_mv = 11904, battery_mv = 3700;

  Fault fault = Fault::kNone;
  int fault_count = 0;
  int late_ms = 1500;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> Fixed(std::vector<uint8_t> frame);
  std::vector<uint8_t> Variable(uint8_t letter, const std::string& data);
  void ModemCommand(const std::string& text);
  void ServerData(const std::vector<uint8_t>& bytes);
  bool FaultNow(Fault which);

  std::vector<uint8_t> pending_;
  std::deque<std::string> modem_out_;
  std::deque<std::string> modem_later_;
  bool release_later_ = false;
};

}  // namespace sim
