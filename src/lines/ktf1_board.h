#pragma once
// The KTF-1 lift control board behind a line adapter (or on a serial line
// of its own): its three-byte requests, the answers of a known length or
// ending in a known byte with their time limits and retries, the EPROM,
// status and fault layouts, the exchange journal "KTF1.log" and the board
// window's poll, without the window. The fault list and the settings window
// work through the one open board (Ktf1Board).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lines/block_colours.h"

class TZVDConnection;
class SERIAL_LOG;

namespace lines {

inline constexpr size_t kKtf1AnswerRoom = 128;
inline constexpr int kKtf1EpromCells = 100;
inline constexpr size_t kKtf1StatusRoom = 48;
inline constexpr uint8_t kKtf1FaultEnd = 99;
inline constexpr int kKtf1FaultRows = 32;
inline constexpr size_t kKtf1FaultAnswer = 33;
inline constexpr int kKtf1StopsCell = 37;
inline constexpr int kKtf1PasswordCell1 = 48;
inline constexpr int kKtf1PasswordCell2 = 49;
// The input display masks of status bytes 0..4.
inline constexpr std::array<uint8_t, 5> kKtf1InputMasks = {0x00, 0xF1, 0x17, 0x00, 0x07};

struct KtfRequest {
  uint8_t command = 0;
  uint8_t param1 = 0;
  uint8_t param2 = 0;
};

// The adapter's speed code of a speed in baud (2400's for any other).
int Ktf1SpeedCode(int baud);
// The time limit of one attempt awaiting `length` bytes.
int Ktf1TimeLimitMs(size_t length);
// The two password numbers of the opener's text "n1,n2" (the second 0
// without a comma), each 0..99. False, with the operator's message naming
// the part and the range in `refusal`, for any other text.
bool Ktf1ParsePasswords(const std::string& text, uint8_t* first, uint8_t* second, std::string* refusal = nullptr);
// The text of a fault code.
std::string Ktf1FaultText(uint8_t code);
// The fault codes of a fault answer, most recent first: up to the end byte
// 99, at most 32.
std::vector<uint8_t> Ktf1FaultCodes(std::span<const uint8_t> answer);
// Names of the inputs grid (5 rows) and of the outputs grid (3 rows), 8
// columns each.
const char* Ktf1InputName(int row, int column);
const char* Ktf1OutputName(int row, int column);
// The colours of an inputs cell and an outputs cell of a status (silver
// before the first valid status).
Colour Ktf1InputColour(std::span<const uint8_t> status, bool valid, int row, int column);
Colour Ktf1OutputColour(std::span<const uint8_t> status, bool valid, int row, int column);

class Ktf1Board {
 public:
  // The journal "KTF1.log" in `journal_folder` (with its separator).
  Ktf1Board(TZVDConnection* connection, uint8_t adapter_address, const std::string& journal_folder);
  ~Ktf1Board();
  Ktf1Board(const Ktf1Board&) = delete;
  Ktf1Board& operator=(const Ktf1Board&) = delete;

  // The error report's window half: the poll timer stopped, the text in
  // status panel 1 and in the box "ВНИМАНИЕ". The journal line is written
  // before.
  std::function<void(const std::string&)> on_error;
  // The caption "Плата KTF-1:   [...]" once the port is open.
  std::function<void(const std::string&)> on_caption;
  // The pauses between steps.
  std::function<void(int ms)> wait;
  // Stretches the answer time limits (a slow converter, or a loaded test
  // machine); 1 keeps the board's own.
  int time_limit_factor = 1;

  // ---- the exchange ----
  bool OpenPort();
  // One request awaiting `length` bytes, or fewer ending in `end`.
  bool Exchange(const KtfRequest& request, size_t length, std::optional<uint8_t> end = std::nullopt);
  bool SendOnly(const KtfRequest& request);
  void ReportError(const std::string& text);
  bool WakeUp();
  bool ReadEprom(uint8_t from, uint8_t to);
  bool BeginLink();
  bool ReloadEprom();
  bool WriteEpromCell(uint8_t cell, uint8_t value);
  bool ReadFaults();
  bool EraseFaults();
  bool Restart();
  bool RestartQuiet();

  // ---- the board window's poll ----
  enum class PollResult { kPortFailed, kLinkFailed, kPasswordMismatch, kLengthError, kStatusFailed, kStatus };
  PollResult Poll();
  // Whether the last good status changed the first 8 bytes.
  bool status_changed() const { return status_changed_; }

  // The speed setting; a new one closes the port, so the next poll opens it
  // again.
  int baud() const { return baud_; }
  void SetBaud(int baud);
  bool port_open() const { return port_open_; }
  uint8_t adapter_address() const { return adapter_; }
  void SetPasswords(uint8_t first, uint8_t second) {
    password1_ = first;
    password2_ = second;
  }
  uint8_t password1() const { return password1_; }
  uint8_t password2() const { return password2_; }
  bool setup_locked() const { return setup_locked_; }

  std::span<const uint8_t> answer() const { return {answer_.data(), received_}; }
  const std::array<uint8_t, kKtf1EpromCells>& eprom() const { return eprom_; }
  bool eprom_loaded() const { return eprom_loaded_; }
  std::span<const uint8_t> status() const { return {status_.data(), kKtf1StatusRoom}; }
  bool status_valid() const { return status_valid_; }
  uint32_t status_count() const { return status_count_; }
  SERIAL_LOG& journal() { return *journal_; }

 private:
  bool WriteForm(const KtfRequest& request);
  void DropFirstAnswer();
  bool Echoed(uint8_t command) const;
  void JournalRequest(const KtfRequest& request, int attempt);
  void Journal(const std::string& text);
  void Pause(int ms);

  TZVDConnection* connection_;
  uint8_t adapter_;
  int baud_ = 2400;
  bool port_open_ = false;
  uint8_t password1_ = 0;
  uint8_t password2_ = 0;
  bool setup_locked_ = false;
  std::array<uint8_t, kKtf1AnswerRoom> answer_{};
  size_t received_ = 0;
  std::array<uint8_t, kKtf1EpromCells> eprom_{};
  bool eprom_loaded_ = false;
  std::array<uint8_t, kKtf1StatusRoom> status_{};
  bool status_valid_ = false;
  bool status_changed_ = false;
  uint32_t status_count_ = 0;
  std::unique_ptr<SERIAL_LOG> journal_;
};

}  // namespace lines
