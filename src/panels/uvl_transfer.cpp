/*
 * Turns a job into a list of rows and, for each, builds one request frame, exchanges it, checks
 * the answer and reports to the sink. A failed exchange, or a row out of tries, ends the whole
 * transfer; a failed check only sends the same frame again. The thread class runs that same
 * function on a worker and steers it through two atomic flags, one asking for the stop and one
 * telling whether the run goes on.
 */
#include "panels/uvl_transfer.h"

#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/text_file_functions.h"
#include "instruments/device_transceiver.h"

namespace panels {

namespace {

// Handed to retry() within a single exchange. kUvlTries is a separate, outer count: it covers
// answers that came whole but failed their check.
constexpr int kExchangeTries = 5;
constexpr int kExchangeTimeMs = 1000;

// "<verb> строки %d: ошибка: %s (попытка %d из %d)".
std::string TryFailed(const char* verb, int row, const std::string& check, int attempt) {
  char line[512];
  std::snprintf(line, sizeof line, "%s строки %d: ошибка: %s (попытка %d из %d)", verb, row, check.c_str(), attempt,
                kUvlTries);
  return line;
}

std::string RowDone(const char* verb, int row) {
  char line[128];
  std::snprintf(line, sizeof line, "%s строки %d: успешно", verb, row);
  return line;
}

// One exchange: true when the whole answer came.
bool Exchange(device_transceiver& t, const UvlFrame& frame, std::vector<uint8_t>* answer) {
  answer->assign(static_cast<size_t>(frame.answer_length), 0);
  const int32_t got = t.retry(kExchangeTries, frame.request.data(), static_cast<int32_t>(frame.request.size()),
                              answer->data(), frame.answer_length, nullptr, kExchangeTimeMs);
  // A short answer counts as a failed exchange, so the check functions get only answers of the
  // length the frame announced.
  return got == frame.answer_length;
}

}  // namespace

void RunUvlTransfer(const UvlTransferJob& job, const TransceiverMaker& make, UvlTransferSink& sink,
                    const std::atomic<bool>& stop) {
  std::vector<int> rows = job.rows;
  if (rows.empty()) {
    for (int i = 0; i < RowCount(job.page); ++i) rows.push_back(i);
  }
  const int total = static_cast<int>(rows.size());
  const int size = RowSize(job.page);
  if (!job.write) {
    char text[256];
    std::snprintf(text, sizeof text, "Чтение %d %s из %s", total,
                  SelectPluralForm(total, "строки", "строк", "строк").c_str(), job.genitive.c_str());
    sink.Status(text);
  }
  std::string reason;
  std::unique_ptr<device_transceiver> transceiver = make(&reason);
  if (!transceiver) {
    sink.Status(reason);
    return;
  }
  const char* verb = job.write ? "Запись" : "Чтение";
  int done = 0;
  bool stopped = false;
  int stopped_row = -1;
  for (int row : rows) {
    UvlFrame frame;
    if (job.write) {
      const size_t at = static_cast<size_t>(row) * static_cast<size_t>(size);
      const std::span<const uint8_t> store(job.store);
      // The offset is compared first because subspan() past the end is undefined; an offset equal
      // to the size gives an empty span.
      if (at > store.size() || !WriteFrame(job.variant, job.page, row, store.subspan(at), &frame)) return;
    } else {
      frame = ReadFrame(job.variant, job.page, row);
    }
    std::string check;
    bool good = false;
    for (int attempt = 1; attempt <= kUvlTries; ++attempt) {
      // The break leaves only the loop of tries; `stopped` carries the request on to the loop of
      // rows.
      if (stop.load()) {
        stopped = true;
        stopped_row = row;
        break;
      }
      std::vector<uint8_t> answer;
      if (!Exchange(*transceiver, frame, &answer)) {
        sink.Status(job.write ? transceiver->error_text : "Ошибка обмена с УВЛ: " + transceiver->error_text);
        return;
      }
      check = job.write ? CheckWriteAnswer(job.variant, frame.request, answer)
                        : CheckReadAnswer(job.variant, job.page, frame.request, answer);
      // An empty text means the answer passed. Otherwise `check` keeps the last reason for the
      // message after the final try.
      if (!check.empty()) {
        sink.Status(TryFailed(verb, row, check, attempt));
        continue;
      }
      sink.Status(RowDone(verb, row));
      if (job.write) {
        // The directions count differently: over three rows a write reports 1, 2, 3 and a read 0,
        // 1, 2.
        sink.Progress(done + 1);
      } else {
        // The row's fields start data_offset bytes into the answer; only these `size` bytes go to
        // the sink.
        wire::ByteReader reader(answer);
        reader.Skip(static_cast<size_t>(frame.data_offset));
        const std::span<const uint8_t> fields = reader.Take(static_cast<size_t>(size));
        sink.RowRead(row, std::vector<uint8_t>(fields.begin(), fields.end()));
        sink.Progress(done);
      }
      ++done;
      good = true;
      break;
    }
    if (stopped) break;
    if (!good) {
      sink.Status(job.write ? check : "Слишком много ошибок при чтении записи " + std::to_string(row) + ": " + check);
      return;
    }
  }
  transceiver.reset();
  // A read stopped at row 0 ends without a closing text; a stopped write still tells how many rows
  // were written.
  if (!job.write && stopped && stopped_row == 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "Успешно %s %d %s",
                job.write ? SelectPluralForm(done, "записана", "записаны", "записаны").c_str()
                          : SelectPluralForm(done, "считана", "считаны", "считано").c_str(),
                done, SelectPluralForm(done, "строка", "строки", "строк").c_str());
  sink.Status(text);
}

// The sink is only pointed at, so it must outlive the thread.
UvlTransferThread::UvlTransferThread(UvlTransferJob job, TransceiverMaker make, UvlTransferSink* sink,
                                     std::function<void()> finished)
    : job_(std::move(job)), make_(std::move(make)), sink_(sink), finished_(std::move(finished)) {}

// Destroying a joinable std::thread ends the program, hence the join. `finished` runs on that
// thread and so must not destroy this object: a thread cannot join itself.
UvlTransferThread::~UvlTransferThread() {
  RequestStop();
  Wait();
}

void UvlTransferThread::Start() {
  // Set before the thread exists, so a quick run cannot have its final `false` overwritten. A
  // second Start needs a Wait first, since assigning to a joinable std::thread ends the program.
  running_.store(true);
  thread_ = std::thread([this] {
    RunUvlTransfer(job_, make_, *sink_, stop_);
    // Cleared before the callback, which therefore already sees Running() as false.
    running_.store(false);
    if (finished_) finished_();
  });
}

void UvlTransferThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace panels
