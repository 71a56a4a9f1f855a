/*
 * Prepares a firmware image and writes it to a block over UDP from a worker thread.
 * PrepareBlockFirmware lays out the first part; Run sends it block by block, gives the start
 * command, waits, and then sends the part from FlashAdrH x 256 on, if the image reaches that far.
 * Each written block must be acknowledged before the next goes out. The worker shares its result
 * text and progress under one lock, and cancelling and termination are flags that it looks at
 * between steps.
 */
#include "network/eth_firmware_update.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "foundation/byte_reader.h"
#include "foundation/udp_socket.h"
#include "network/eth_block_exchange.h"

namespace network {

// Returns the number of bytes to send. Data beyond one block is cut off, and `data` may be null
// when n is 0. `numbered` gives family 1 the command layout of the other families, with data from
// byte 11.
size_t BuildFirmwareFrame(uint8_t* frame, const ZIB_FIND_INFO_DRBF& record, int family, uint8_t command,
                          uint16_t address, const uint8_t* data, size_t n, bool numbered) {
  n = std::min(n, kFwBlockSize);
  if (family != 1 || numbered) {
    MakeEthCmdArg(frame, command, record.Mac, address, static_cast<uint8_t>(n));
    if (n) std::memcpy(frame + 11, data, n);
    return EthCmdPrepare(frame);
  }
  BuildDrbfFrame(frame, record, command, address, data, n);
  // The adapter's frames are cut after the data: 5 or 11 header bytes.
  return (IsOldDrbf(record) ? 5 : 11) + n;
}

size_t FirmwareAckSize(int family) { return family == 1 ? 3 : 6; }

// The sizes here must agree with FirmwareAckSize, which decides how many bytes are awaited.
bool IsFirmwareAck(std::span<const uint8_t> answer, int family, uint8_t command) {
  if (family != 1) return IsEthCmdAck(answer, command);
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> a = reader.Take(3);
  return reader.ok() && answer.size() == 3 && a[0] == command && a[1] == 'O' && a[2] == 'K';
}

bool IsLoaderSignature(std::span<const uint8_t> answer) {
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> a = reader.Take(kFwSignatureAnswerSize);
  return reader.ok() && answer.size() == kFwSignatureAnswerSize && a[3] == 0xA5 && a[4] == 0x5A;
}

// Sums bytes P + 64 to `last` inclusive, modulo 65536, and stores sum and end low byte first. The
// block that holds the header stays out of the sum.
void WriteSecondHalfHeader(uint8_t* image, uint16_t p, uint16_t last) {
  uint16_t sum = 0;
  // The index is wider than 16 bits: with `last` at 65535 a 16-bit one would wrap and the loop
  // would never end.
  for (size_t i = size_t{p} + 64; i <= last; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  const uint8_t header[8] = {0xA5, 0x5A, 0, 0, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                             static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)};
  // The header may only cross the end of the image when P is within its
  // last 8 bytes; what lies beyond 64 KB is not written.
  std::memcpy(image + p, header, std::min<size_t>(8, kFwImageSize - p));
}

// Puts sum and end address in front of the first part and moves it down by 512 bytes. For length
// 40000 and flash_high 97, end is 39999 and first is 24832 - 257 = 24575, which gives (24575 -
// 511) / 64 = 376 blocks. On a refusal ok is not set and the image is untouched.
PreparedFirmware PrepareBlockFirmware(std::span<uint8_t> image, uint32_t length, uint8_t flash_high) {
  constexpr uint32_t kMoved = 512, kSumFrom = kMoved + 4;
  PreparedFirmware out;
  if (image.size() < kFwImageSize || length < kSumFrom || length > kFwImageSize) return out;
  // A last byte alone in its 64-byte block still belongs to the image.
  const uint32_t end = (length + kFwBlockSize - 1) / kFwBlockSize * kFwBlockSize - 1;
  uint32_t first = end;
  const uint32_t loader = uint32_t{flash_high} * 256;
  if (loader < first) first = loader - 257;  // wraps below 0 when flash_high is 0 or 1
  // Catches the wrapped value as well, and asks for at least one full block: first = 575 gives
  // exactly one.
  if (first >= kFwImageSize || first < kMoved + kFwBlockSize - 1) return out;
  uint16_t sum = 0;
  for (uint32_t i = kSumFrom; i <= first; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  image[kMoved] = static_cast<uint8_t>(sum);
  image[kMoved + 1] = static_cast<uint8_t>(sum >> 8);
  image[kMoved + 2] = static_cast<uint8_t>(first);
  image[kMoved + 3] = static_cast<uint8_t>(first >> 8);
  // Source and target overlap, hence memmove. The four header bytes are written before it so that
  // they land at the start. first_end still counts from the unmoved image.
  std::memmove(image.data(), image.data() + kMoved, first - kMoved + 1);
  out.ok = true;
  out.image_end = static_cast<uint16_t>(end);
  out.first_end = static_cast<uint16_t>(first);
  out.blocks = static_cast<int>((first - (kMoved - 1)) / kFwBlockSize);
  return out;
}

// Works on its own 64 KB copy, so the caller's image may go away; what a shorter image does not
// cover stays 0xFF. The thread takes over the socket.
TUpdateUDPThread::TUpdateUDPThread(uint16_t last_index, std::span<const uint8_t> image, std::unique_ptr<TUDP> socket)
    : last_(last_index), image_(kFwImageSize, 0xFF), socket_(std::move(socket)) {
  std::memcpy(image_.data(), image.data(), std::min(image.size(), kFwImageSize));
}

// The worker uses this object's members, so it must be joined before they are destroyed.
TUpdateUDPThread::~TUpdateUDPThread() {
  Terminate();
  WaitFor();
}

// Starts the worker once; a finished one is not started again. Set FindRecord, Family and the
// other inputs before this call, as the worker reads them without the lock.
void TUpdateUDPThread::Resume() {
  if (!worker_.joinable() && !finished_) worker_ = std::thread([this] { Execute(); });
}

void TUpdateUDPThread::Terminate() { terminated_ = true; }

void TUpdateUDPThread::WaitFor() {
  if (worker_.joinable()) worker_.join();
}

std::string TUpdateUDPThread::Result() const {
  std::lock_guard<std::mutex> guard(lock_);
  return result_;
}

FirmwareProgress TUpdateUDPThread::Progress() const {
  std::lock_guard<std::mutex> guard(lock_);
  return progress_;
}

// Hands over the stages begun since the last call and empties the list, so a stage too short to be
// seen through Progress is still reported once.
std::vector<FirmwareProgress> TUpdateUDPThread::TakeShown() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::exchange(shown_, {});
}

void TUpdateUDPThread::SetResult(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  result_ = text;
}

void TUpdateUDPThread::ShowProgress(int maximum, const std::string& caption) {
  std::lock_guard<std::mutex> guard(lock_);
  progress_ = FirmwareProgress{maximum, caption, 0};
  shown_.push_back(progress_);
  // A cancel request left from the previous stage does not carry over into the new one.
  Cancel = false;
}

// False tells the caller to stop. Termination always counts, the user's cancel only where `cancel`
// is true.
bool TUpdateUDPThread::SetPosition(int position, bool cancel) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    progress_.position = position;
  }
  if (Terminated()) return false;
  return !(cancel && Cancel.load());
}

// Sleeps at most 10 ms at a time, so that termination is noticed soon even in a long pause.
bool TUpdateUDPThread::Pause(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Terminated()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
  }
  return false;
}

bool TUpdateUDPThread::Send(uint8_t command, uint16_t address, const uint8_t* data, size_t n, bool numbered) {
  if (!socket_ || !socket_->IsOpen()) return false;
  uint8_t frame[kEthCmdBufferSize];
  const size_t size = BuildFirmwareFrame(frame, FindRecord, Family, command, address, data, n, numbered);
  return SendBlockBytes(*socket_, frame, size);
}

// False for a missing answer and for a wrong one alike; WriteBlocks repeats the block in both
// cases.
bool TUpdateUDPThread::WaitAck(uint8_t command) {
  uint8_t answer[6];
  const size_t size = FirmwareAckSize(Family);
  return EthCmdWaitAnswer(*socket_, answer, size, &terminated_) &&
         IsFirmwareAck(std::span<const uint8_t>(answer, size), Family, command);
}

// first_index is a place in the image, not in the flash: with FlashAdrH 97, block 3 goes to 24832
// + 192 = 25024 in either phase.
bool TUpdateUDPThread::WriteBlocks(int count, int first_index) {
  // Both halves go to the flash from FlashAdrH x 256 on.
  const int flash_base = FindRecord.FlashAdrH * 256;
  for (int i = 0; i < count; ++i) {
    const size_t index = static_cast<size_t>(first_index) + kFwBlockSize * static_cast<size_t>(i);
    if (index + kFwBlockSize > image_.size()) break;
    const auto address = static_cast<uint16_t>(flash_base + 64 * i);
    for (int attempt = 0;;) {
      if (Terminated()) {
        SetResult(kFwCancelledText);
        return false;
      }
      // A failed send ends the update at once; only a missing acknowledgement is tried again, up
      // to kFwMaxAttempts.
      if (!Send(kFwWriteBlock, address, image_.data() + index, kFwBlockSize)) {
        SetResult(kFwBlockSendFailedText);
        return false;
      }
      ++sent_;
      Pause(1);
      if (WaitAck(kFwWriteBlock)) {
        if (!SetPosition(i, true)) {
          SetResult(kFwCancelledText);
          return false;
        }
        break;
      }
      // Set before it is known whether a try is left; if a later one succeeds, Run replaces the
      // text at its end.
      SetResult("Не удалось выполнить перепрошивку " + Name + "...Не получен UDP ответ...");
      if (++attempt >= kFwMaxAttempts) return false;
      Pause(1);
      if (!SetPosition(i, true)) {
        SetResult(kFwCancelledText);
        return false;
      }
    }
  }
  return true;
}

bool TUpdateUDPThread::Run() {
  const auto p = static_cast<uint16_t>(FindRecord.FlashAdrH * 256);
  if (Family == 2) {
    // An I/O controller still in its loader program is restarted into the
    // loader first, and given two seconds to come back.
    ShowProgress(14, "Проверка типа прошивки " + Name + " (UDP)...");
    if (!Send(kFwSignature, p, nullptr, 0, true)) {
      SetResult(kFwSendFailedText);
      return false;
    }
    if (!SetPosition(1, false)) return false;
    uint8_t answer[kFwSignatureAnswerSize];
    if (!EthCmdWaitAnswer(*socket_, answer, sizeof answer, &terminated_)) {
      if (!Terminated()) SetResult(kFwNoAnswerText);
      return false;
    }
    if (IsLoaderSignature(answer)) {
      if (!SetPosition(2, false)) return false;
      if (!Send(kFwLoader, 0xAA55, nullptr, 0, true)) {
        SetResult(kFwSendFailedText);
        return false;
      }
      if (!SetPosition(3, false)) return false;
      if (!WaitAck(kFwLoader)) {
        if (!Terminated()) SetResult(kFwNoAnswerText);
        return false;
      }
      if (!SetPosition(4, false)) return false;
      // Positions 5 to 14 fill the bar up to the maximum of 14 given above.
      for (int k = 1; k <= 10; ++k) {
        if (!SetPosition(4 + k, false) || !Pause(LoaderStepMs)) return false;
      }
    }
  }

  const int first_blocks = std::clamp(FirstPhaseBlocks, 0, static_cast<int>(kFwImageSize / kFwBlockSize));
  ShowProgress(first_blocks, "Выполняется смена прошивки " + Name + " (ESC-отмена)...");
  if (!WriteBlocks(first_blocks, 0)) return false;

  if (!Send(kFwStart, 0, nullptr, 0) || !WaitAck(kFwStart)) {
    SetResult("Не удалось выполнить команду запуска перепрошивки " + Name + "...");
    return false;
  }

  ShowProgress(100, "Ожидание завершения перепрошивки " + Name + " (ESC-отмена)...");
  // A fixed wait that asks the block nothing. The start command is already acknowledged, so a
  // cancel here only ends the waiting and skips the second half.
  for (int k = 0; k < 100; ++k) {
    if (!Pause(StartStepMs) || !SetPosition(k, true)) {
      SetResult(kFwCancelledText);
      return false;
    }
  }

  // The image ends below P, so the first phase has carried all of it.
  if (p > last_) {
    SetResult("Перепрошивка " + Name + " выполнена успешно...");
    return true;
  }

  WriteSecondHalfHeader(image_.data(), p, last_);
  // With P = 24832 and last_ = 39999 this is 15168 / 64 = 237 blocks.
  const int second_blocks = (last_ - p + 1) / 64;
  ShowProgress(second_blocks, "Выполняется запись второй половины прошивки " + Name + " (ESC-отмена)...");
  if (!WriteBlocks(second_blocks, p)) return false;

  if (!Send(kFwFinish, 0, nullptr, 0, true)) {
    SetResult(kFwSendFailedText);
    return false;
  }
  SetResult(WaitAck(kFwFinish) ? kFwWrittenText : kFwNoAnswerText);
  return true;
}

// The outcome is read through Result, as Run's return value is not used. finished_ is set last, so
// whoever sees it finds the final text and a closed socket.
void TUpdateUDPThread::Execute() {
  Run();
  if (socket_) socket_->Close();
  ShowProgress(0, {});
  finished_ = true;
}

}  // namespace network
