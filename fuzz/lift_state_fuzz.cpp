// The lift dispatch block's state window and its service pages on arbitrary
// answers: the first byte picks the pages polled and the operator's
// commands, the second the length of the text typed into the page's edits
// (the УКЛ speed and the КВЕ200 thresholds) that follows it; the rest are
// the block's answers (fuzz/line_answers.h). Every page's texts are made
// from the answers alone; the speed written is the one the page shows (its
// divisor fits the command's byte), a КВЕ200 threshold is written only when
// every edit is a byte; the success rates stay percentages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/typed_number.h"
#include "lift/zfr_link.h"
#include "lift/zfr_state.h"
#include "line_answers.h"

namespace {

// "КС:NN%" and "ЛК:NN%" give at most 100.
void CheckRate(const std::string& panel) {
  const size_t colon = panel.find(':');
  if (colon == std::string::npos) return;
  if (std::stoul(panel.substr(colon + 1)) > 100) std::abort();
}

void CheckSpeedWrite(lift::StatZfrCore& core, fuzzline::LineAnswers& line, const std::string& typed) {
  line.ForgetSent();
  core.ukl_speed_text = typed;
  core.WriteUklSpeed();
  const int data = line.LastDataOf(18);
  if (data < 0) {
    if (core.ukl_speed_text != typed) std::abort();  // refused: the text stays as typed
    return;
  }
  // The divisor sent gives the speed the page shows.
  if (std::to_string(core.UklBase() / (data + 1u)) != core.ukl_speed_text) std::abort();
}

// A threshold goes to the controller only when all three edits are bytes.
void CheckKveWrite(lift::StatZfrCore& core, fuzzline::LineAnswers& line, const std::string& typed) {
  bool bytes = true;
  for (size_t i = 0; i < 3; ++i) {
    core.kve_edits[i] = typed.substr(typed.size() * i / 3, typed.size() / 3 + 1);
    bytes = bytes && foundation::ReadFieldInteger(core.kve_edits[i], 0, 255).has_value();
  }
  const size_t before = line.exchanges();
  std::string error;
  const bool written = core.WriteKveThresholds(&error);
  if (!written && error.empty()) std::abort();
  if (!bytes && (written || line.exchanges() != before)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  lift::SetLinkSleep([](uint32_t) {});
  const uint8_t pick = data[0];
  const size_t text_length = std::min<size_t>(data[1] % 24, size - 2);
  const std::string typed(reinterpret_cast<const char*>(data + 2), text_length);
  fuzzline::LineAnswers line(data + 2 + text_length, size - 2 - text_length);

  lift::StatZfrCore core(5, 0);
  core.link.Connection = &line;
  core.ReadId();
  core.ReadLiftType();
  if (pick & 0x80) (void)core.ReadKsMode();
  for (int tick = 0; tick < 24 && !line.used_up(); ++tick) {
    const int page = (pick + tick) % 7;
    core.Tick(page);
    switch (page) {
      case lift::kPageUkl:
        core.ukl_lift = 1 + tick % 6;
        core.ReadUklSpeed();
        break;
      case lift::kPageTouch: core.ReadKeyCode(); break;
      case lift::kPageTest:
        core.ShowTestPage();
        if (pick & 1) core.TestControl();
        if (pick & 2) core.SilenceLevel();
        if (pick & 4) core.Phrase();
        break;
      case lift::kPageTalk:
        core.ShowLocalTalkPage();
        if (core.talk_minutes < 1 || core.talk_minutes > 255) std::abort();
        break;
      default: break;
    }
    if (pick & 8) core.ResetCall(tick & 3);
    for (int p = 2; p <= 3; ++p) CheckRate(core.panels[static_cast<size_t>(p)]);
  }
  CheckSpeedWrite(core, line, typed);
  if (pick & 0x40) CheckSpeedWrite(core, line, "6918");
  CheckKveWrite(core, line, typed);
  return 0;
}
