#pragma once
// The UV700 lift controller board on a serial link (the raw serial
// connection, or a line adapter's pass-through): the Host Link text frames
// of its one read request (six input-register words from IR226), the
// answer's completion code and words, the exchange with its time-out and
// retries, the exchange journal "UV700.log", and the lift state picture
// with its hint and the alarm texts of IR229, without the window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TZVDConnection;
class SERIAL_LOG;

namespace lines {

inline constexpr int kUv700Words = 6;
inline constexpr size_t kUv700RequestSize = 17;
inline constexpr size_t kUv700AnswerLimit = 240;
inline constexpr int kUv700MaxNode = 99;

// XOR of the bytes.
uint8_t HostLinkFcs(std::span<const uint8_t> bytes);
// "@" node "RR" first count FCS "*" CR: 17 bytes for a node 0..99.
std::vector<uint8_t> BuildUv700ReadRequest(uint8_t node, const char* command, int first, int count);
// The 16-bit value of four hexadecimal characters (another character
// counts as 0).
uint16_t HexWordAt(std::span<const uint8_t> four);
// Whether an answer is complete: more than two bytes, the last two "*" CR.
bool Uv700AnswerComplete(std::span<const uint8_t> answer);
// The answer's six words when its completion code is "00" and it holds them
// (empty otherwise); `code_ok` tells the completion code alone.
std::optional<std::array<uint16_t, kUv700Words>> Uv700AnswerWords(std::span<const uint8_t> answer, bool* code_ok);
// Whether an answer is this board's: its node digits and command letters
// are those of the request; it is "@", node, command, completion code, the
// six words (four digits each; an answer with another completion code may
// carry none), then either "*" CR or a frame check of two characters and
// "*" CR, and nothing else; the frame check is the XOR of the bytes before
// it. An answer that lost or gained a byte is refused by its length, never
// read from shifted places. With `check_required` (the board answered with
// its frame check before) an answer without one is refused by its length
// too: a checked answer that lost two digits is as long as an unchecked
// one. `carries_check` (may be null) tells whether the answer had its check.
enum class Uv700AnswerCheck { kOk, kOtherNode, kOtherCommand, kBadLength, kBadCheck };
Uv700AnswerCheck CheckUv700Answer(std::span<const uint8_t> answer, std::span<const uint8_t> request,
                                  bool check_required = false, bool* carries_check = nullptr);

// The text of IR229's alarm bit.
const char* Uv700AlarmText(int bit);
// The speed code of a speed in baud (19200's for any other).
int Uv700SpeedCode(int baud);

// The lift state picture: index (0 opening, 1 standing, 2 doors open, 4
// moving down, 5 moving up, 6 fault, 7 no answer) and hint.
struct Uv700Picture {
  int index = 0;
  std::string hint;
};
Uv700Picture Uv700PictureOf(const std::array<uint16_t, kUv700Words>& words, bool data_received, bool skip_no_answer,
                            bool blink);

class Uv700Board {
 public:
  Uv700Board(TZVDConnection* connection, uint8_t port_address, const std::string& journal_folder);
  ~Uv700Board();
  Uv700Board(const Uv700Board&) = delete;
  Uv700Board& operator=(const Uv700Board&) = delete;

  // The failure's window half (read timer stopped, panel 2, the box); the
  // journal line is written before.
  std::function<void(const std::string&)> on_error;
  std::function<void(const std::string&)> on_caption;

  bool OpenBoardPort();
  bool Transact();
  void ReportFailure(const std::string& text);
  // One read: the port opened or reset, the request, the words taken.
  bool Read();

  uint8_t node = 0;
  int timeout_ms = 1000;
  int baud = 19200;
  std::array<uint16_t, kUv700Words> words{};

  bool port_open() const { return port_open_; }
  bool data_received() const { return data_received_; }
  uint32_t read_count() const { return read_count_; }
  std::span<const uint8_t> answer() const { return {answer_.data(), received_}; }
  const std::vector<uint8_t>& request() const { return request_; }
  SERIAL_LOG& journal() { return *journal_; }

 private:
  void Journal(const std::string& text);

  TZVDConnection* connection_;
  uint8_t port_address_;
  bool port_open_ = false;
  bool data_received_ = false;
  uint32_t read_count_ = 0;
  std::vector<uint8_t> request_;
  std::array<uint8_t, 260> answer_{};
  size_t received_ = 0;
  std::unique_ptr<SERIAL_LOG> journal_;
  // The node that answered with its frame check (-1: none yet): its
  // answers must go on carrying it.
  int checked_node_ = -1;
};

}  // namespace lines
