// Arbitrary bytes as the panel's (УВЛ) answers during a transfer of rows:
// the first byte picks reading or writing, the page, the frame variant and
// the rows (at most 6); each exchange then takes one byte that says how
// many answer bytes came (fewer than the frame's: a failed exchange, as the
// transceivers report it) and those bytes. A row is handed over only with RowSize bytes and only for a
// row of the job, each at most once, and the transfer ends (8 tries of a
// row at most) with a status text.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instruments/device_transceiver.h"
#include "panels/uvl_exchange.h"
#include "panels/uvl_pages.h"
#include "panels/uvl_transfer.h"

namespace {

class FuzzTransceiver final : public device_transceiver {
 public:
  FuzzTransceiver(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // As the controller's transceivers do: the whole answer, or 0 with the
  // reason.
  int32_t retry(int32_t, const uint8_t*, int32_t, uint8_t* answer, int32_t expected, answer_check,
                int32_t) override {
    if (at_ >= size_ || expected < 0) {
      error_text = "не было ответа на посланную команду";
      return 0;
    }
    const size_t announced = data_[at_++];
    const size_t count = std::min({announced, static_cast<size_t>(expected), size_ - at_});
    std::copy_n(data_ + at_, count, answer);
    at_ += count;
    if (count < static_cast<size_t>(expected)) {
      error_text = "получено недостаточно байтов в ответе";
      return 0;
    }
    error_text.clear();
    return expected;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct CheckingSink final : panels::UvlTransferSink {
  void Status(const std::string& text) override { last_status = text; }
  void Progress(int) override {}
  void RowRead(int row, const std::vector<uint8_t>& bytes) override {
    if (static_cast<int>(bytes.size()) != row_size) std::abort();
    if (!chosen.count(row) || !read.insert(row).second) std::abort();
  }
  int row_size = 0;
  std::set<int> chosen;
  std::set<int> read;
  std::string last_status;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t pick = data[0];
  const uint8_t rows_pick = data[1];
  panels::UvlTransferJob job;
  job.page = static_cast<panels::UvlPage>((pick >> 1) % 4);
  // The journal is read only: the window offers no write of it.
  job.write = (pick & 1) && panels::PageInfo(job.page).writable;
  job.variant = pick & 8 ? panels::UvlVariant::kFramed : panels::UvlVariant::kDirect;
  job.genitive = panels::PageInfo(job.page).genitive;
  const int count = panels::RowCount(job.page);
  for (int k = 0; k <= rows_pick % 6; ++k) job.rows.push_back((rows_pick * (k + 1) + (pick >> 4)) % count);
  std::sort(job.rows.begin(), job.rows.end());
  job.rows.erase(std::unique(job.rows.begin(), job.rows.end()), job.rows.end());
  const int row_size = panels::RowSize(job.page);
  job.store.resize(static_cast<size_t>(count) * static_cast<size_t>(row_size));
  for (size_t i = 0; i < job.store.size(); ++i) job.store[i] = static_cast<uint8_t>(i * 7 + pick);

  CheckingSink sink;
  sink.row_size = row_size;
  sink.chosen.insert(job.rows.begin(), job.rows.end());
  const std::atomic<bool> stop{false};
  panels::RunUvlTransfer(
      job,
      [data, size](std::string*) -> std::unique_ptr<device_transceiver> {
        return std::make_unique<FuzzTransceiver>(data + 2, size - 2);
      },
      sink, stop);
  if (sink.last_status.empty()) std::abort();
  if (job.write && !sink.read.empty()) std::abort();
  return 0;
}
