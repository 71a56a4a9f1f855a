/*
 * Runs link tests or serial-number reads for a list of instruments by passing jobs between one
 * driving thread and the worker threads of the slots. The scheduler tick puts a job in an idle
 * slot's command, the slot's worker runs it on a copy and queues it in results, and the collector
 * tick copies the outcome back and either drops the job or leaves it queued for another try. A
 * slot's lock guards only command, results and worker_ended; jobs_, running and the try counts
 * belong to the driving thread. The batch ends in stop_batch once jobs_ is empty.
 */
#include "instruments/device_batch.h"

#include <chrono>

#include "foundation/text_file_functions.h"
#include "instruments/device_factory.h"
#include "instruments/device_types.h"

namespace {

constexpr size_t kResultEntries = 32;
constexpr int32_t kMaxTries = 4096;

std::string ChannelKey(const rs_device& d) {
  std::string key;
  d.connection.key_prefix(key);
  return key;
}

// The copy a worker runs a job on: the registered instrument is read here,
// on the GUI thread, and written only when the collector takes the result.
std::unique_ptr<rs_device> WorkCopy(const rs_device& d) {
  // Null when the factory has no class for the type; schedule_tick then drops the job without
  // running it.
  std::unique_ptr<rs_device> copy(CreateDevice(d.type));
  if (!copy) return nullptr;
  copy->assign(d);
  copy->status = d.status.load();
  copy->own_connection = d.own_connection;
  return copy;
}

// Without type information the limit is 0, so a job ends after its first run.
int32_t TypeTries(const rs_device& d) {
  const DEVICE_TYPE_INFO* info = d.type_info();
  return info ? static_cast<int32_t>(info->search_tries) : 0;
}

}  // namespace

device_batch::device_batch(Hooks hooks) : hooks_(std::move(hooks)) {}

device_batch::~device_batch() { kill(); }

void device_batch::show(const std::string& text) {
  if (hooks_.status) hooks_.status(text);
}

bool device_batch::start(const std::vector<rs_device*>& instruments, int32_t kind) {
  if (running_) return false;
  for (Slot& s : slots_) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.running = nullptr;
    s.command = nullptr;
    s.results.clear();
    s.worker_ended = false;
  }
  // The instruments are borrowed and must be non-null and outlive the batch. One listed twice gets
  // two jobs, which run one after the other because their channel keys are equal.
  for (rs_device* d : instruments) {
    auto job = std::make_unique<BatchJob>();
    job->instrument = d;
    job->kind = kind;
    jobs_.push_back(std::move(job));
  }
  running_ = true;
  peak_running_ = 0;
  return true;
}

void device_batch::worker(Slot& slot) {
  // The end flag is looked at only between jobs, so a job already taken runs to its end unless its
  // cancel flag stops it.
  while (!slot.end.load()) {
    BatchJob* job = nullptr;
    {
      std::lock_guard<std::mutex> hold(slot.lock);
      job = slot.command;
      slot.command = nullptr;
    }
    if (!job) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      continue;
    }
    // Used without the lock: from hand-out until the result is queued, the driving thread touches
    // nothing of this copy but its cancel flag.
    rs_device& work = *job->work;
    if (job->kind == kLinkTest) {
      work.check_link(nullptr);
    } else {
      work.fetch_serial(nullptr);
    }
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.results.size() >= kResultEntries) {
      slot.command = job;  // done again rather than losing its result
    } else {
      slot.results.push_back(job);
    }
  }
  std::lock_guard<std::mutex> hold(slot.lock);
  slot.worker_ended = true;
}

void device_batch::schedule_tick() {
  if (!running_) return;
  if (jobs_.empty()) {
    show("Завершена работа с приборами");
    stop_batch();
    return;
  }
  // Each pass hands out one job and recomputes the busy channels, so a single tick can fill
  // several slots.
  for (;;) {
    std::vector<std::string> busy_keys;
    for (const Slot& s : slots_) {
      if (s.running) busy_keys.push_back(ChannelKey(*s.running->instrument));
    }
    BatchJob* candidate = nullptr;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      BatchJob* job = it->get();
      bool busy = false;
      for (const Slot& s : slots_) busy = busy || s.running == job;
      const std::string key = ChannelKey(*job->instrument);
      for (const std::string& k : busy_keys) busy = busy || k == key;
      if (busy) {
        ++it;
        continue;
      }
      // Reached only for a job that is neither running nor on a busy channel, so erasing it leaves
      // no slot pointing at it.
      if (job->cancelled) {
        it = jobs_.erase(it);
        if (jobs_.empty()) {
          stop_batch();
          return;
        }
        continue;
      }
      // The fewest tries win, and the earlier job on a tie: with tries 2, 0, 0 the second job is
      // taken. A silent instrument therefore doesn't hold up those not yet tried.
      if (job->tries < kMaxTries && (!candidate || job->tries < candidate->tries)) candidate = job;
      ++it;
    }
    int running_count = 0;
    for (const Slot& s : slots_) running_count += s.running ? 1 : 0;
    if (!candidate) {
      show("Работа с приборами, " + SelectPluralForm(running_count, "выполняется", "выполняются", "выполняется") +
           " " + std::to_string(running_count) + " " + SelectPluralForm(running_count, "задача", "задачи", "задач"));
      return;
    }
    Slot* idle = nullptr;
    for (Slot& s : slots_) {
      if (!s.running) {
        idle = &s;
        break;
      }
    }
    if (!idle) return;
    ++candidate->tries;
    idle->running = candidate;
    if (running_count + 1 > peak_running_) peak_running_ = running_count + 1;
    // The reset comes before the copy is made, so the copy also starts as not tested.
    if (candidate->kind == kLinkTest) {
      candidate->instrument->status = kStatusNotTested;
      if (hooks_.row_changed) hooks_.row_changed(candidate->instrument);
    }
    candidate->work = WorkCopy(*candidate->instrument);
    if (!candidate->work) {
      // No class for the type: nothing to run, the job is over.
      idle->running = nullptr;
      // Deletes the job, so the slot had to let go of it first and candidate is invalid from here
      // on.
      finish(candidate);
      if (jobs_.empty()) {
        stop_batch();
        return;
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(idle->lock);
      idle->command = candidate;
    }
    // A slot's thread starts with its first job and then serves the slot until the batch ends. The
    // end flag is cleared first because a previous stop_batch leaves it set, and the worker would
    // quit at once.
    if (!idle->thread.joinable()) {
      idle->end = false;
      idle->thread = std::thread([this, idle] { worker(*idle); });
    }
  }
}

// Reads the registered instrument, so take_results must have run before. A link test is repeated
// while the instrument doesn't answer; with search_tries 3 the job ends after the fourth run, as 3
// < 4.
bool device_batch::decide_finished(const BatchJob& job) const {
  const rs_device& d = *job.instrument;
  if (job.kind == kLinkTest) {
    const int32_t status = d.status;
    if (status == kStatusAnswered || status == kStatusNoTransceiver) return true;
    if (TypeTries(d) < job.tries) return true;
    return status == kStatusInvalid;
  }
  if (job.kind == kSerialFetch) {
    return !d.serial.empty() || TypeTries(d) < job.tries;
  }
  // A job of another kind is over after one run.
  return true;
}

void device_batch::finish(BatchJob* job) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->get() == job) {
      jobs_.erase(it);
      break;
    }
  }
}

void device_batch::collect_tick() {
  if (!running_) return;
  // Results are gathered first and handled with no lock held, because stop_batch takes the same
  // locks and joins the workers, which need them to finish.
  std::vector<BatchJob*> done;
  for (Slot& s : slots_) {
    std::lock_guard<std::mutex> hold(s.lock);
    for (BatchJob* job : s.results) {
      done.push_back(job);
      s.running = nullptr;
    }
    s.results.clear();
  }
  for (BatchJob* job : done) {
    take_results(*job);
    if (hooks_.row_changed) hooks_.row_changed(job->instrument);
    // An unfinished job stays in jobs_ with no slot, so the next scheduler tick can hand it out
    // again.
    if (!decide_finished(*job)) continue;
    finish(job);
    if (jobs_.empty()) {
      stop_batch();
      return;
    }
  }
}

void device_batch::take_results(BatchJob& job) {
  // No copy means the results were already taken or the job was not handed out.
  if (!job.work) return;
  rs_device& d = *job.instrument;
  const rs_device& w = *job.work;
  d.status = w.status.load();
  d.set_access_time(w.get_access_time().value);
  d.set_lasterr(w.get_lasterr().value);
  d.serial = w.serial;
  job.work.reset();
}

size_t device_batch::waiting_results() {
  // The slots are locked one after another, so the sum is not a snapshot of a single moment.
  size_t count = 0;
  for (Slot& s : slots_) {
    std::lock_guard<std::mutex> hold(s.lock);
    count += s.results.size();
  }
  return count;
}

void device_batch::stop() {
  if (!running_) return;
  show("Останавливаем работу с приборами, вы должны подождать");
  // Only marks the jobs: the scheduler erases each one once its channel is free, so the ticks must
  // go on until the batch ends.
  for (auto& job : jobs_) job->cancelled = true;
}

void device_batch::kill() {
  for (Slot& s : slots_) s.end = true;
  // Every running exchange is cancelled at once; a job that was only
  // starting clears its cancel flag as it begins, so the flags are set
  // again until every worker is out of its job.
  for (;;) {
    bool all_out = true;
    for (Slot& s : slots_) {
      // No worker was started for this slot, so there is nothing to wait for.
      if (!s.thread.joinable()) continue;
      {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.worker_ended) continue;
      }
      all_out = false;
      if (s.running && s.running->work) s.running->work->request_cancel();
    }
    if (all_out) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop_batch();
}

void device_batch::stop_batch() {
  // All flags are set before the first join, so the workers wind down together rather than one by
  // one.
  for (Slot& s : slots_) s.end = true;
  for (Slot& s : slots_) {
    // After the join no worker can write to the copy, so its results can be read; jobs_ is cleared
    // only later because running points into it.
    if (s.thread.joinable()) s.thread.join();
    // What the stopped jobs got so far goes into their instruments, as the
    // collector would have done.
    if (s.running && s.running->work) {
      s.running->work->cancel.store(false);
      take_results(*s.running);
    }
    s.running = nullptr;
    std::lock_guard<std::mutex> hold(s.lock);
    s.command = nullptr;
    s.results.clear();
  }
  jobs_.clear();
  // Killing or destroying an idle batch ends here, without saving settings or showing a text.
  if (!running_) return;
  running_ = false;
  if (hooks_.save_settings) hooks_.save_settings();
  show("Завершена работа с приборами");
}

// The calling thread takes the role of the driving thread and blocks until stop_batch clears
// running_.
void device_batch::run(int tick_ms) {
  while (running_) {
    schedule_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(tick_ms));
    collect_tick();
  }
}
