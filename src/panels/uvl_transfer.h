#pragma once
// One transfer of one page of the panel (УВЛ): reading rows from it or
// writing rows into it, row by row with up to 8 tries of each, on a worker
// thread. The thread touches no window: it hands its status texts, progress
// steps and rows read to a sink, which the window connects to its own
// thread. Stopping is cooperative: the request is looked at before every
// try, so a transfer ends after the try in progress.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panels/uvl_exchange.h"

class device_transceiver;

namespace panels {

// What a transfer reports. Called on the worker thread.
class UvlTransferSink {
 public:
  virtual ~UvlTransferSink() = default;
  virtual void Status(const std::string& text) = 0;
  // The position of the progress bar (0 .. rows - 1).
  virtual void Progress(int position) = 0;
  // Row `row` was read: its RowSize bytes.
  virtual void RowRead(int row, const std::vector<uint8_t>& bytes) = 0;
};

// Makes the transceiver of the job; null with the reason in `text`.
using TransceiverMaker = std::function<std::unique_ptr<device_transceiver>(std::string* text)>;

struct UvlTransferJob {
  bool write = false;
  UvlPage page = UvlPage::kFire;
  UvlVariant variant = UvlVariant::kDirect;
  // The rows chosen; empty: every row of the page.
  std::vector<int> rows;
  // The page's rows (RowCount x RowSize bytes) for a write; a read leaves it
  // alone.
  std::vector<uint8_t> store;
  // The page's genitive name for the start text ("списка пожарных датчиков").
  std::string genitive;
};

inline constexpr int kUvlTries = 8;

// Runs a transfer on the calling thread; `stop` is looked at before every
// try.
void RunUvlTransfer(const UvlTransferJob& job, const TransceiverMaker& make, UvlTransferSink& sink,
                    const std::atomic<bool>& stop);

// A transfer on its own thread; `finished` runs on that thread at its end.
class UvlTransferThread {
 public:
  UvlTransferThread(UvlTransferJob job, TransceiverMaker make, UvlTransferSink* sink, std::function<void()> finished);
  // Asks to stop and waits for the thread.
  ~UvlTransferThread();
  UvlTransferThread(const UvlTransferThread&) = delete;
  UvlTransferThread& operator=(const UvlTransferThread&) = delete;

  void Start();
  void RequestStop() { stop_.store(true); }
  void Wait();
  bool Running() const { return running_.load(); }

 private:
  UvlTransferJob job_;
  TransceiverMaker make_;
  UvlTransferSink* sink_;
  std::function<void()> finished_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace panels
