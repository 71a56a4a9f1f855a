/*
 * Steps a radio block and the TDV-E through a band and averages the signal levels heard at each
 * step. Begin prepares the grid and waits, StartNow releases the machine, and from then on Tick
 * and OnPacket share state_ and step_index_: ticks send and retry, packets confirm and deliver
 * samples. Each step runs from frequency write to acknowledgement, TDV-E change, collection and
 * FinishStep, which moves to the next step or ends the scan. A step_index_ of -1 means no scan is
 * running, yet the restore state still waits for one more acknowledgement.
 */
#include "radionet/scanner/scan_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "platform/record_file.h"
#include "radio/frames/frequency_divider.h"
#include "radio/levels.h"
#include "radio/packet_format.h"

namespace radionet_scanner {

namespace {

std::string ScanWithSeparator(std::string text, char separator) {
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

}  // namespace

const ScanRow& ScanTitles() {
  static const ScanRow titles{"Шаг",    "Частота ТДВ-Э",      "Частота блока", "Пакетов",
                              "Прием",  "Прием без мин/макс", "Передача",      "Перед. без мин/макс"};
  return titles;
}

// Linear from byte to dB: 34 gives -97.000 and 113 gives -52.000. Zero is handled apart, because
// the formula would turn it into an ordinary finite level.
std::string ScanLevelText(uint8_t level, char separator) {
  if (level == 0) return "-беск.";
  const double db = (level - 34.0) * 45.0 / 79.0 - 97.0;
  return ScanWithSeparator(foundation::FormatFixedPoint(db, 3), separator);
}

uint8_t ScanReportedLevel(uint8_t level, float voltage) {
  // Written as a negated range so that a NaN voltage also falls back to 3.6 V.
  if (!(voltage >= 2.0f && voltage <= 6.0f)) voltage = 3.6f;
  // The voltage is single precision, the product is not: 100 at 3.6 V
  // gives 143.99999..., so 143.
  const double x = std::trunc(static_cast<double>(level) * 2 * static_cast<double>(voltage) * 0.2);
  // A level above a byte's range is the strongest there is.
  return static_cast<uint8_t>(std::clamp(x, 0.0, 255.0));
}

std::string ScanReportedLevelText(uint8_t level, float voltage, char separator) {
  return ScanLevelText(ScanReportedLevel(level, voltage), separator);
}

// The defaults 97, 3902 and 25 give 3805 / 25 = 152 steps, the last at divider 97 + 151 * 25 =
// 3872. A band of 97 to 147 gives just 97 and 122. Every step therefore lies below the end
// divider, and StepDivider's cast to 16 bits loses nothing.
int ScanStepCount(uint16_t start, uint16_t end, uint16_t step) {
  if (step == 0 || end <= start) return 0;
  return (end - start) / step;
}

// The step number written here counts from 0, whereas the grid and the status text count from 1.
std::string ScanLogLines(double mhz, int step_index, const BLOCK_ID& block, std::span<const uint8_t> rx,
                         std::span<const uint8_t> tx, float battery, char separator) {
  std::string text = "Частота (МГц);" + radio_frames::MHzText(mhz, separator) + ";Шаг;" + std::to_string(step_index) +
                     ";ID;" + radio::BlockIdToText(block) + ";\r\n";
  text += "Прием;";
  for (uint8_t level : rx) text += ScanWithSeparator(radio::RssiValueToText(level, true, true), separator) + ";";
  text += "\r\nПередача;";
  for (uint8_t level : tx)
    text += ScanWithSeparator(radio::ReportedRssiToText(battery, level, true, true), separator) + ";";
  text += "\r\n";
  return text;
}

bool AppendScanLog(const std::string& path, const std::string& text) {
  // The protocol grows by three lines a step: appended, never rewritten.
  return sys::AppendToLog(path, text);
}

FrequencyScan::FrequencyScan(ScanHooks hooks) : hooks_(std::move(hooks)) { grid_.push_back(ScanTitles()); }

uint16_t FrequencyScan::StepDivider(int step) const {
  return static_cast<uint16_t>(setup_.start + step * setup_.step);
}

bool FrequencyScan::Begin(const ScanSetup& setup) {
  setup_ = setup;
  // Packets are clamped first because the discard limit depends on them. With 20 packets at most 9
  // may be dropped at each end, leaving 2; a larger discard turns trimming off instead of being
  // reduced.
  setup_.packets = std::clamp(setup_.packets, 1, kMaxPacketsPerStep);
  if (setup_.discard < 0 || setup_.discard >= setup_.packets / 2) setup_.discard = 0;
  step_count_ = ScanStepCount(setup_.start, setup_.end, setup_.step);
  if (step_count_ == 0) return false;
  rx_.assign(static_cast<size_t>(setup_.packets), 0);
  tx_.assign(static_cast<size_t>(setup_.packets), 0);
  step_index_ = 0;
  grid_.assign(static_cast<size_t>(step_count_) + 1, ScanRow{});
  grid_[0] = ScanTitles();
  for (size_t r = 1; r < grid_.size(); ++r) grid_[r][0] = std::to_string(r);
  // The index is already 0, so Running() is true during the delay, but Tick does nothing in this
  // state until StartNow. block_frequency_changed_ is not reset here, so a block moved by an
  // earlier stopped scan is still due its restore.
  state_ = kDelayed;
  Changed();
  return true;
}

void FrequencyScan::StartNow() {
  if (state_ != kDelayed) return;
  state_ = kSendFrequency;
  start_time = NowDays();
}

// Without the hook the block counts as idle, so the machine does not wait for a write that nobody
// tracks.
bool FrequencyScan::BlockIdle() const {
  return !(hooks_.EpromWritePending && hooks_.EpromWritePending(setup_.block));
}

void FrequencyScan::SetStatus(int panel, const std::string& text) { status_[static_cast<size_t>(panel)] = text; }

void FrequencyScan::Changed() {
  if (hooks_.Changed) hooks_.Changed();
}

double FrequencyScan::NowDays() const { return hooks_.Now ? hooks_.Now() : 0; }

std::string FrequencyScan::StepFrequencyText() const {
  return radio_frames::FrequencyText(StepDivider(step_index_), separator);
}

// Also used for retries, so it resets the samples and sums each time. The new state makes OnPacket
// take the next '+' as the answer to this write rather than as a level sample.
void FrequencyScan::SendBlockFrequency() {
  if (hooks_.QueueBlockFrequency)
    hooks_.QueueBlockFrequency(setup_.block, StepDivider(step_index_), setup_.fast ? kFastOption : 0, false);
  state_ = kAwaitFrequency;
  samples_ = 0;
  rx_sum_ = tx_sum_ = 0;
  SetStatus(1, "Шаг " + std::to_string(step_index_ + 1) + " (из " + std::to_string(step_count_) + " )");
  SetStatus(2, "Послан пакет записи частоты в радиоблок...");
  Changed();
}

void FrequencyScan::RequestAnswer() {
  // A request is held back while an EPROM write is pending; in the collecting state the next tick
  // tries again.
  if (!BlockIdle()) return;
  if (hooks_.RequestAnswer) hooks_.RequestAnswer(setup_.block);
}

// Returns the grid row of the current step, index plus one. grid() hands the rows out for
// modification, so the row is recreated if it is no longer there.
int FrequencyScan::StepRow() {
  const size_t row = static_cast<size_t>(step_index_) + 1;
  if (grid_.size() <= row) grid_.resize(row + 1);
  grid_[row][0] = std::to_string(row);
  return static_cast<int>(row);
}

// Ends a scan after a failure: no end time is taken and no auto-save runs. The changed-frequency
// flag is left alone, so Close can still send the block back to the standard divider.
void FrequencyScan::Stop(const std::string& text) {
  SetStatus(2, text);
  step_index_ = -1;
  if (hooks_.PlayEnd) hooks_.PlayEnd();
  Changed();
}

// Performs at most one state's work per call, so a step without a block write spends one tick just
// passing to the TDV-E state.
void FrequencyScan::Tick() {
  if (step_index_ < 0) return;
  switch (state_) {
    case kSendFrequency:
      if (!setup_.set_block) {
        state_ = kStepTdve;
      } else if (BlockIdle()) {
        SendBlockFrequency();
      }
      break;
    case kAwaitFrequency:
      // The write ended without its acknowledgement reaching us: again.
      if (BlockIdle()) SendBlockFrequency();
      break;
    case kStepTdve: {
      // The block moves first and the TDV-E follows, since they can only talk on a shared
      // frequency. The TDV-E therefore stays put until the block's write is no longer pending.
      if (!BlockIdle()) break;
      if (setup_.set_tdve && hooks_.SetTdveDivider) {
        if (!hooks_.SetTdveDivider(StepDivider(step_index_))) {
          Stop("Не удалось установить частоту в ТДВ-Э");
          return;
        }
        grid_[static_cast<size_t>(StepRow())][1] = StepFrequencyText();
      }
      SetStatus(2, "Прием пакетов...");
      samples_ = 0;
      rx_sum_ = tx_sum_ = 0;
      // Set before the request goes out, because OnPacket records answers in this state only.
      state_ = kCollect;
      Changed();
      RequestAnswer();
      break;
    }
    case kCollect:
      if (BlockIdle() && samples_ < setup_.packets) RequestAnswer();
      break;
    default: break;
  }
}

void FrequencyScan::OnPacket(std::span<const uint8_t> packet, uint8_t rx_level, bool via_retrans,
                             const BLOCK_ID& retrans) {
  // Checked before everything else, so a relayed '+' neither confirms a frequency nor counts as a
  // sample; its level would describe the retransmitter's link, not the block's.
  if (via_retrans) {
    SetStatus(0, "Пакет от ретранслятора " + radio::BlockIdToText(retrans) + " игнорируем...");
    Changed();
    return;
  }
  if (packet.size() < 2) return;
  const bool ack = packet[1] == '+';
  // Has to come before the index test below: FinishStep has already set the index to -1 when the
  // restore acknowledgement arrives.
  if (state_ == kRestore) {
    if (!ack) return;
    state_ = kSendFrequency;
    if (hooks_.SetTdveDivider && !hooks_.SetTdveDivider(radio_frames::kStandardDivider))
      Stop("Не удалось установить частоту в ТДВ-Э");
    return;
  }
  if (step_index_ < 0) return;
  if (state_ == kAwaitFrequency) {
    if (!ack) return;
    block_frequency_changed_ = true;
    grid_[static_cast<size_t>(StepRow())][2] = setup_.set_block ? StepFrequencyText() : "-";
    state_ = kStepTdve;
    Changed();
    return;
  }
  if (state_ != kCollect) return;
  // Any other packet of the block during collection is not a sample, but it prompts a fresh
  // request.
  if (!ack) {
    RequestAnswer();
    return;
  }
  Record(packet, rx_level);
}

void FrequencyScan::Record(std::span<const uint8_t> packet, uint8_t rx_level) {
  if (samples_ >= setup_.packets) return;
  // A packet of fewer than eight bytes carries no reported level; it counts as 0 and still enters
  // the average.
  const uint8_t tx_level = packet.size() > 7 ? packet[7] : 0;
  rx_[static_cast<size_t>(samples_)] = rx_level;
  tx_[static_cast<size_t>(samples_)] = tx_level;
  rx_sum_ += rx_level;
  tx_sum_ += tx_level;
  ++samples_;
  ScanRow& row = grid_[static_cast<size_t>(StepRow())];
  row[1] = setup_.set_tdve ? StepFrequencyText() : "-";
  row[2] = setup_.set_block ? StepFrequencyText() : "-";
  row[3] = std::to_string(samples_);
  // Means are taken over raw level bytes and truncated, then converted to dB: 100 and 101 average
  // to 100. A mean of bytes fits a byte, and 4096 samples of 255 are far from overflowing the
  // 32-bit sums.
  row[4] = ScanLevelText(static_cast<uint8_t>(rx_sum_ / static_cast<uint32_t>(samples_)), separator);
  row[5] = "-";
  row[6] = ScanReportedLevelText(static_cast<uint8_t>(tx_sum_ / static_cast<uint32_t>(samples_)), setup_.battery,
                                 separator);
  row[7] = "-";
  Changed();
  if (samples_ >= setup_.packets) {
    FinishStep();
  } else {
    RequestAnswer();
  }
}

void FrequencyScan::FinishStep() {
  const std::span<const uint8_t> rx(rx_.data(), static_cast<size_t>(samples_));
  const std::span<const uint8_t> tx(tx_.data(), static_cast<size_t>(samples_));
  // Logged before the index advances and before any sorting, so the lines carry this step's
  // divider and the levels in order of arrival.
  if (setup_.extend_log && hooks_.AppendLog)
    hooks_.AppendLog(ScanLogLines(radio_frames::DividerToMHz(StepDivider(step_index_)), step_index_, setup_.block,
                                  rx, tx, setup_.battery, separator));
  const int discard = setup_.discard;
  // Needs at least one level left after trimming. With 20 samples and a discard of 2, sorted
  // positions 2 to 17 remain, 16 levels. Each direction is sorted on its own, so the levels
  // dropped need not come from the same packets.
  if (discard != 0 && samples_ > 2 * discard) {
    ScanRow& row = grid_[static_cast<size_t>(StepRow())];
    std::vector<uint8_t> rx_sorted(rx.begin(), rx.end());
    std::vector<uint8_t> tx_sorted(tx.begin(), tx.end());
    std::sort(rx_sorted.begin(), rx_sorted.end());
    std::sort(tx_sorted.begin(), tx_sorted.end());
    uint32_t rx_kept = 0, tx_kept = 0, kept = 0;
    for (int k = discard; k <= samples_ - discard - 1; ++k) {
      rx_kept += rx_sorted[static_cast<size_t>(k)];
      tx_kept += tx_sorted[static_cast<size_t>(k)];
      ++kept;
    }
    row[5] = kept ? ScanLevelText(static_cast<uint8_t>(rx_kept / kept), separator) : "-";
    row[7] = kept ? ScanReportedLevelText(static_cast<uint8_t>(tx_kept / kept), setup_.battery, separator) : "-";
  }
  ++step_index_;
  state_ = kSendFrequency;
  if (step_index_ < step_count_) {
    Changed();
    return;
  }
  step_index_ = -1;
  SetStatus(2, "Сканирование завершено...");
  if (hooks_.PlayEnd) hooks_.PlayEnd();
  // Taken before the auto-save hook runs, so the saved results can include the end time.
  end_time = NowDays();
  if (setup_.auto_save && hooks_.AutoSave) hooks_.AutoSave();
  if (block_frequency_changed_) {
    QueueRestore();
    state_ = kRestore;
  }
  Changed();
}

// Pending writes are deleted first, so that an older step's frequency cannot be applied after the
// standard one. Clearing the flag keeps a later Close from queueing the restore twice.
void FrequencyScan::QueueRestore() {
  if (hooks_.DeleteEpromWrites) hooks_.DeleteEpromWrites(setup_.block);
  if (hooks_.QueueBlockFrequency)
    hooks_.QueueBlockFrequency(setup_.block, radio_frames::kStandardDivider, setup_.fast ? kFastOption : 0, true);
  block_frequency_changed_ = false;
}

// False means nothing was queued: either no block frequency is outstanding or there is no hook to
// send it.
bool FrequencyScan::Close() {
  if (!block_frequency_changed_ || !hooks_.QueueBlockFrequency) return false;
  QueueRestore();
  step_index_ = -1;
  return true;
}

}  // namespace radionet_scanner
