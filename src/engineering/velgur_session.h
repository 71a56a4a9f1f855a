#pragma once
// The VELGUR-020 heat regulator's own framed protocol, without the window:
// frames of start byte 0x01, length L, L bytes and two checksums (KS1 an
// 8-bit sum with end-around carry from 0x55, KS2 an XOR from 0xAA), the
// exchange on the current connection's pass-through port (a fixed answer
// pause, then the whole answer must be waiting), the read of the status
// bits and six temperatures into the window's rows, and the searches by
// address and over the network (addresses 0..31). Main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TZVDConnection;

namespace engineering {

uint8_t VelgurChecksum1(std::span<const uint8_t> bytes);
uint8_t VelgurChecksum2(std::span<const uint8_t> bytes);
// 0x01, n + 2, 0xA0 | (address & 0x1F), command, data, KS1, KS2.
std::vector<uint8_t> VelgurRequest(uint8_t address, uint8_t command, std::span<const uint8_t> data);

enum class VelgurAnswer { kOk, kWrongCommand, kLength, kChecksum1, kChecksum2 };
// The checks of an answer to `command` in the exchange's order (the command
// byte, the length L + 4, KS1, KS2).
VelgurAnswer CheckVelgurAnswer(std::span<const uint8_t> answer, uint8_t command);
// Status bit k of the 8 data bytes of a 0x24 answer (answer bytes 3..10).
bool VelgurStatusBit(std::span<const uint8_t> answer, int bit);
// The value of a 0x22 answer (bytes 4 low, 5 high), unsigned.
uint16_t VelgurParameterValue(std::span<const uint8_t> answer);
// "> %02x  " and the byte's bits, most significant first.
std::string FormatByteBits(uint8_t byte);

inline constexpr int kVelgurRows = 14;
inline constexpr int kVelgurMaxAnswer = 259;
inline constexpr int kVelgurSpeedIndexes[7] = {3, 4, 5, 6, 7, 10, 11};
inline constexpr const char* kVelgurSpeedTexts[7] = {"1200", "2400", "4800", "9600", "19200", "57600", "115200"};
const char* VelgurRowName(int row);

class VelgurSession {
 public:
  uint8_t port = 1;
  uint8_t address = 0;
  int speed_item = 5;
  int pause_ms = 500;
  bool echo = false;  // "Вывод тестовой информации"
  bool port_open = false;
  int reads = 0;
  bool data_valid = false;
  TZVDConnection* connection = nullptr;  // null: the current connection
  // The window's side: status panel texts, a line of the test list, a
  // found device, pending messages run once.
  std::function<void(int panel, const std::string&)> on_panel;
  std::function<void(const std::string&)> on_test_line;
  std::function<void(const std::string&)> on_found;
  std::function<void()> process_events;

  std::array<std::array<std::string, 2>, kVelgurRows> values;  // columns 1 and 2
  std::vector<uint8_t> answer;

  TZVDConnection* link() const;

  // Panel 1 and the test list.
  void ShowMessageLine(const std::string& text);
  void ShowStatusLine();
  // Opens the port when it is not open; true when it is.
  bool OpenPort(bool* opened_now = nullptr);
  bool Exchange(uint8_t command, std::span<const uint8_t> data);
  // The read; the caption's port text when it opened the port.
  bool ReadParameters(std::string* port_text);
  void SearchAddress();
  void SearchNetwork();
  // A new speed item: the port opened again at once.
  void ChooseSpeed(int item);
  // "Адрес устройства": 32 and above become 31.
  void SetTypedAddress(const std::string& text);

 private:
  void Echo(const std::string& text);
};

}  // namespace engineering
