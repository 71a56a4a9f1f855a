#pragma once
// Firmware update of the Ethernet blocks over UDP port 1030: the image goes
// into the block's flash in 64-byte pieces ('F'), the block is told to run
// it ('U') and, when the image reaches into the loader area at FlashAdrH x
// 256, the second half follows behind a small header and 'R' ends it. An
// I/O controller still running its loader program is first restarted into
// the loader ('2'). Line adapters take their short (version 1.0) or long
// frame, I/O controllers and code-reader blocks the numbered command frame.
//
// TUpdateUDPThread runs one update on its own thread. It never touches a
// window: the search window's timer reads the progress it publishes, feeds
// the operator's Esc back through Cancel, and takes the result text once
// Finished() is true.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "network/eth_block_frames.h"

class TUDP;

namespace network {

inline constexpr uint8_t kFwWriteBlock = 'F';
inline constexpr uint8_t kFwStart = 'U';
inline constexpr uint8_t kFwFinish = 'R';
inline constexpr uint8_t kFwSignature = 'M';
inline constexpr uint8_t kFwLoader = '2';
inline constexpr size_t kFwImageSize = 65536;
inline constexpr size_t kFwBlockSize = 64;
inline constexpr int kFwMaxAttempts = 200;
inline constexpr size_t kFwSignatureAnswerSize = 68;

// The frame of `command` in the family's form into `frame` (at least
// kEthCmdBufferSize bytes): family 1 the short frame for version 1.0 (5 + n
// bytes) or the long frame (11 + n); families 2 and 3 (and `numbered` for
// any family) the numbered frame (12 + n), which takes the next program-wide
// sequence number. n is at most 64. Returns the size to send.
size_t BuildFirmwareFrame(uint8_t* frame, const ZIB_FIND_INFO_DRBF& record, int family, uint8_t command,
                          uint16_t address, const uint8_t* data, size_t n, bool numbered = false);
// Family 1: exactly command, 'O', 'K'. Others: the 6-byte acknowledgement of
// the numbered frame sent last.
bool IsFirmwareAck(std::span<const uint8_t> answer, int family, uint8_t command);
size_t FirmwareAckSize(int family);
// The loader program answers 'M' with A5 5A at bytes 3..4.
bool IsLoaderSignature(std::span<const uint8_t> answer);
// The second-half header at P: A5 5A 00 00, the 16-bit sum of the bytes P +
// 64 .. last, the last index (both low byte first). `image` holds 64 KB.
void WriteSecondHalfHeader(uint8_t* image, uint16_t p, uint16_t last);

// A loaded image made ready for a block whose program lives from
// FlashAdrH x 256 on. The end E is the loaded length rounded up to whole
// 64-byte blocks, minus 1 (the thread's image end). When the image reaches
// the loader area, the first phase stops at FlashAdrH x 256 - 257; the 16-bit
// sum of bytes 516..that end and the end itself go into bytes 512..515 (low
// byte first) and bytes 512..end move to the front. What lies beyond the
// first phase stays at its own address for the second half.
struct PreparedFirmware {
  bool ok = false;
  uint16_t image_end = 0;  // E before the split
  uint16_t first_end = 0;  // E of the first phase, stored in the header
  int blocks = 0;          // (first_end - 511) / 64
};
// `image` holds kFwImageSize bytes. Refuses (ok false, image untouched) a
// length under 516 bytes, beyond the image, or a first phase that would be
// empty.
PreparedFirmware PrepareBlockFirmware(std::span<uint8_t> image, uint32_t length, uint8_t flash_high);

// What the search window shows: the progress window's maximum (0: hidden),
// caption and position.
struct FirmwareProgress {
  int maximum = 0;
  std::string caption;
  int position = 0;
};

class TUpdateUDPThread {
 public:
  // Suspended. `image` holds the prepared image (up to 64 KB, the rest is
  // taken as 0xFF); the thread owns the open socket and closes it at its end.
  TUpdateUDPThread(uint16_t last_index, std::span<const uint8_t> image, std::unique_ptr<TUDP> socket);
  ~TUpdateUDPThread();
  TUpdateUDPThread(const TUpdateUDPThread&) = delete;
  TUpdateUDPThread& operator=(const TUpdateUDPThread&) = delete;

  // Set before Resume.
  ZIB_FIND_INFO_DRBF FindRecord;
  int FirstPhaseBlocks = 0;
  int Family = 1;
  std::string Name;
  // The block's own pauses: after the restart into the loader (10 steps)
  // and while it copies the new program (100 steps).
  std::atomic<int> LoaderStepMs{200};
  std::atomic<int> StartStepMs{100};

  void Resume();
  // Asks the thread to stop at its next check.
  void Terminate();
  void WaitFor();

  // The operator's Esc, copied from the progress window.
  std::atomic<bool> Cancel{false};

  bool Finished() const { return finished_.load(); }
  std::string Result() const;
  FirmwareProgress Progress() const;
  // The progress windows shown (maximum 0: hidden) since the last call, in
  // order, so that a short one is not missed between two timer ticks.
  std::vector<FirmwareProgress> TakeShown();
  // Blocks sent ('F'), for the window's status.
  int BlocksSent() const { return sent_.load(); }

 private:
  void Execute();
  bool Run();
  bool Send(uint8_t command, uint16_t address, const uint8_t* data, size_t n, bool numbered = false);
  bool WaitAck(uint8_t command);
  // `count` blocks from image index `first_index`, with the attempts and
  // texts of the update; false when the update ends.
  bool WriteBlocks(int count, int first_index);
  void ShowProgress(int maximum, const std::string& caption);
  // False when the thread must end (terminated, or cancelled when `cancel`).
  bool SetPosition(int position, bool cancel);
  bool Pause(int ms);
  void SetResult(const std::string& text);
  bool Terminated() const { return terminated_.load(); }

  uint16_t last_;
  std::vector<uint8_t> image_;
  std::unique_ptr<TUDP> socket_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> sent_{0};
  mutable std::mutex lock_;
  std::string result_;
  FirmwareProgress progress_;
  std::vector<FirmwareProgress> shown_;
  std::thread worker_;
};

// The result texts.
inline constexpr const char* kFwSendFailedText = "Не удалось послать данные...";
inline constexpr const char* kFwNoAnswerText = "Нет UDP ответа...";
inline constexpr const char* kFwCancelledText = "Перепрошивка прервана пользователем ...";
inline constexpr const char* kFwBlockSendFailedText = "Не удалось выполнить перепрошивку блока ...";
inline constexpr const char* kFwWrittenText = "Прошивка записана....";

}  // namespace network
