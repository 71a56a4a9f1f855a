#pragma once
// The CE303 meter's exchange: the text messages of IEC 62056-21 mode C on
// the byte channel of the current connection (8 data bits, no parity, one
// stop bit; the meter's 7-bit characters with even parity are made here:
// bit 7 of every sent character is its even parity, bit 7 of every
// received one is cleared). Sign-on, option select into programming mode,
// read, write, password and break, with the meter's block check character:
// the arithmetic sum of the characters after the first SOH or STX, bit 7
// cleared. Every answer's parity, and the BCC of every answer that carries
// one (the option select's, the reads' and the writes'), is checked: a
// damaged answer fails its exchange with the fault and leaves nothing to
// read (a real meter always sends them right). The speed never changes inside a dialogue: the channel runs at
// the window's speed and the option select asks for that speed.
//
// One session belongs to its window (or, during a search, to the search
// thread alone). Failures go to the journal and, unless Quiet is set, to
// the window's report.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

inline constexpr uint8_t kCe303Soh = 0x01;
inline constexpr uint8_t kCe303Stx = 0x02;
inline constexpr uint8_t kCe303Etx = 0x03;
inline constexpr uint8_t kCe303Ack = 0x06;
inline constexpr uint8_t kCe303Nak = 0x15;
inline constexpr uint8_t kCe303Lf = 0x0A;
inline constexpr uint8_t kCe303Cr = 0x0D;
inline constexpr int kCe303Bauds[6] = {300, 600, 1200, 2400, 4800, 9600};
// The longest texts the meter's exchange takes, in characters: the address
// of the window's opening text, an address typed later and the password.
// A longer text is refused, never cut.
inline constexpr size_t kCe303AddressChars = 64;
inline constexpr size_t kCe303TypedAddressChars = 63;
inline constexpr size_t kCe303PasswordChars = 33;

// The sum of the characters after the first SOH or STX, modulo 256, bit 7
// cleared; 0 for a text without either.
uint8_t Ce303Bcc(const std::string& text);
// The character with bit 7 set to the even parity of bits 0..6.
uint8_t Ce303EvenParity(uint8_t c);
// What is wrong with an answer as received (bit 7 still the parity), null
// when nothing: a character whose bit 7 is not its even parity, or, where
// `with_bcc` asks for the block check, an answer that does not begin with
// SOH or STX or whose character after ETX is not the BCC of what came
// before, and an answer without ETX that is not the one character ACK or
// NAK (which carry no BCC): a block cut short.
const char* Ce303AnswerFault(std::span<const uint8_t> answer, bool with_bcc);
// The text after the (n+1)-th "(" up to the next ")" or the end; empty when
// there are fewer brackets.
std::string Ce303Operand(std::span<const uint8_t> answer, int n);

class Ce303Session {
 public:
  Ce303Session(TZVDConnection* connection, uint8_t channel, SERIAL_LOG* log,
               std::function<void(const std::string&)> report);

  bool SetPortSpeed(int index);
  bool SignOn(const std::string& address);
  bool SelectProgrammingMode();
  bool ReadParam(const std::string& name);
  bool WriteParam(const std::string& text);
  bool SendPassword(const std::string& password);
  bool SendBreak();
  std::string GetOperand(int n) const;
  bool SendRequest();
  bool Exchange(uint8_t end, bool with_bcc);
  char BaudChar() const { return static_cast<char>('0' + BaudIndex); }
  void ReportError(const std::string& text);
  TZVDConnection* connection() const { return connection_; }

  uint8_t Channel = 0;
  std::string AddressText;
  std::string Password;
  int BaudIndex = 5;
  uint32_t TimeOut = 300;
  // The cap on one answer's whole wait: a meter that keeps talking ends
  // its answer here (every character restarts the silence time).
  uint32_t AnswerCap = 10000;
  int Retries = 4;
  bool SpeedApplied = false;
  bool SignedOn = false;
  std::string SignOnAddress;
  std::string VendorId;
  std::string DeviceId;
  std::string SecurityOperand;
  std::string Request;
  std::array<uint8_t, 1024> Answer{};
  size_t AnswerLength = 0;
  std::atomic<bool> Quiet{false};
  // Sent requests are journalled while this is set (the journal menu item).
  bool JournalRequests = true;

 private:
  void Journal(const std::string& text);
  bool DropWaiting();
  bool Command(uint8_t end, bool with_bcc, int attempts);

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void(const std::string&)> report_;
};

}  // namespace electricity
