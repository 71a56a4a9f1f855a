// The write guard's rows of lighting control (write_guard.h): the R-DMX
// controller's session against the simulated controller line, and the
// lighting cabinet's window "Шкаф АХП" against the simulated cabinet, each
// on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "guard_rig.h"
#include "lighting/ahp_cabinet.h"
#include "lighting/dmx_frame.h"
#include "lighting/rdmx_session.h"
#include "lighting/ui/ahp_form.h"
#include "lighting/ui/dmx_chan_edit_form.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/frame_dmx.h"
#include "lighting/ui/register_lighting.h"
#include "sim/ahp_cabinet_sim.h"
#include "sim/controller_sim.h"
#include "sim/rdmx_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kLightingGuardCom = 144;
constexpr uint8_t kLightingGuardAddress = 5;

class LightingGuardRdmx : public writeguard::Rig<testsupport::MeterWindowTest<sim::RdmxLine, kLightingGuardCom>> {
 public:
  LightingGuardRdmx() {
    meter_.AddController(kLightingGuardAddress);
    session.connection = &connection_;
    session.port = kLightingGuardCom;
    session.address = kLightingGuardAddress;
    // The read that must come whole has the loaded machine's answer time;
    // only the silence that follows gives each request up sooner.
    session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
    session.attempts = 1;
  }
  // (b): the parameters read, then changed by another operator; (a) and
  // (b): the controller falls silent.
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      ASSERT_TRUE(session.ReadParameters());
      meter_.SetRegister(kLightingGuardAddress, 1030, 40);
      meter_.SetRegister(kLightingGuardAddress, 1033, 300);
    }
    session.timeout = 300;
    meter_.fault = sim::RdmxLine::Fault::kSilent;
    meter_.ClearRequests();
  }
  // The (register, value) pairs of every write the controller heard.
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& r : meter_.Requests()) {
      if (r.function == 6) out.emplace_back(r.start, r.count);
      if (r.function == 16)
        for (size_t i = 0; i < r.values.size(); ++i) out.emplace_back(static_cast<uint16_t>(r.start + i), r.values[i]);
    }
    return out;
  }

  lighting::RdmxSession session;
};

// "Параметры DMX": the boxes the operator changed, each as typed (the
// others as shown are not sent).
void LightingGuardRdmxTiming(Case c) {
  LightingGuardRdmx rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::array<long, 4> shown = rig.session.ShownTiming();
  std::array<std::string, 4> typed;
  for (size_t i = 0; i < 4; ++i) typed[i] = std::to_string(shown[i]);
  typed[2] = "500";  // the pause between channels, µs
  rig.session.WriteTiming(typed);
  for (const auto& [reg, value] : rig.Writes()) {
    EXPECT_EQ(reg, 1033) << "only the box the operator changed";
    EXPECT_EQ(value, 500);
  }
}

// "Адрес": the typed address into register 1024.
void LightingGuardRdmxAddress(Case c) {
  LightingGuardRdmx rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.session.ChangeAddress(9);
  for (const auto& [reg, value] : rig.Writes()) {
    EXPECT_EQ(reg, lighting::kRdmxParameterBase);
    EXPECT_EQ(value, 9);
  }
}

// "Записать кадр" / FADER: the frame the operator edited, channel by
// channel, and its length (and the fade time).
void LightingGuardRdmxFrame(Case c, bool fader) {
  LightingGuardRdmx rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  lighting::DMX512FRAME frame;
  frame.Len = 6;
  for (int ch = 0; ch < 6; ++ch) frame.SetValue(ch, static_cast<uint8_t>(10 * (ch + 1)));
  if (fader)
    rig.session.StartFader(frame, 1500);
  else
    rig.session.WriteFrame(frame);
  const uint16_t base = fader ? lighting::kRdmxFrameBuffer : 0;
  for (const auto& [reg, value] : rig.Writes()) {
    if (reg == lighting::kRdmxChannelCount) {
      EXPECT_EQ(value, 6);
    } else if (reg == 1042) {
      EXPECT_EQ(value, 1500);
    } else {
      ASSERT_GE(reg, base);
      ASSERT_LT(reg, base + 3) << "a channel the operator did not edit";
      const int k = reg - base;
      EXPECT_EQ(value, (10 * (2 * k + 1)) | (10 * (2 * k + 2)) << 8);
    }
  }
}


// ---- the lighting cabinet's window ------------------------------------

constexpr int kLightingGuardAhpCom = 148;
constexpr uint8_t kLightingGuardAhp = 3;

class LightingGuardAhp : public writeguard::Rig<testsupport::MeterWindowTest<sim::AhpCabinet, kLightingGuardAhpCom>> {
 public:
  LightingGuardAhp() {
    meter_.slave = kLightingGuardAhp;
    meter_.LoadDefault(2);
    ParamsIni->WriteInteger("FormAhp", "TimeOut", 1000);
    // Every box is answered "OK" and kept.
    previous_boxes_ = foundation::SetDialogHandler([this](const DialogRequest& request) {
      boxes.push_back(request.text);
      return DialogAnswer{};
    });
  }
  ~LightingGuardAhp() override {
    form.reset();
    foundation::SetModalRunner(nullptr);
    foundation::SetDialogHandler(previous_boxes_);
  }
  template <class Condition>
  static bool WaitFor(Condition done) {
    QDeadlineTimer limit(testsupport::kHungTestMs);
    while (!done() && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  // The window after its first poll: the cabinet never answered; or it
  // answered, then `change` changed it behind the window's back and the
  // next poll ("Обновить") got no answer.
  void Prepare(Case c, const std::function<void(sim::AhpCabinet&)>& change) {
    if (c == Case::kNeverAnswered) meter_.fault = sim::AhpCabinet::Fault::kSilent;
    form = std::make_unique<lighting_ui::TFormAhp>(nullptr, std::to_string(kLightingGuardAhp), kLightingGuardAhpCom);
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->session().polls >= 1 || !boxes.empty(); }));
    if (c == Case::kNeverAnswered) {
      ASSERT_FALSE(form->session().data_valid);
    } else {
      ASSERT_TRUE(WaitFor([&] { return form->session().data_valid; }));
      change(meter_);
      meter_.fault = sim::AhpCabinet::Fault::kSilent;
      form->SpeedButtonRenew->click();
      ASSERT_FALSE(form->session().data_valid);
    }
    meter_.ClearRequests();
  }
  // The registers each write carried, in order.
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& r : meter_.Requests()) {
      if (r.function == 6) out.emplace_back(r.address, r.count);
      if (r.function == 16)
        for (size_t k = 0; k < r.values.size(); ++k) out.emplace_back(static_cast<uint16_t>(r.address + k), r.values[k]);
    }
    return out;
  }
  sim::AhpCabinet& Cabinet() { return meter_; }

  std::vector<std::string> boxes;
  std::unique_ptr<lighting_ui::TFormAhp> form;

 private:
  DialogHandler previous_boxes_;
};

// "Установить время ...": registers 4..6 hold one value, the date and time
// the dialog shows when the operator presses OK (the computer's clock or
// the cabinet's as read, with the operator's changes); nothing else.
void LightingGuardAhpClock(Case c) {
  LightingGuardAhp rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, [](sim::AhpCabinet& cabinet) {
    cabinet.Set(4, 0x1503);
    cabinet.Set(5, 0x0A0A);
  });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  lighting::AhpDateTime shown;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& clock = dynamic_cast<lighting_ui::TFormAhpTime&>(dialog);
    clock.EditHour->setValue(8);
    shown = clock.Get();
    return int(QDialog::Accepted);
  });
  rig.form->mTime->trigger();
  const std::vector<std::pair<uint16_t, uint16_t>> expected{
      {4, lighting::AhpYearMonthWord(shown.year, shown.month)},
      {5, static_cast<uint16_t>(shown.day * 256 + shown.hour)},
      {6, static_cast<uint16_t>(shown.minute * 256 + shown.second)}};
  auto writes = rig.Writes();
  EXPECT_EQ(writes, expected) << "the clock as the dialog showed it, once";
}

// "Сценарий ...": registers 9003..9008 (the delayed scenario's number,
// its activation, date and time, the current scenario's number), after
// the unlock word in 9002. Never answered: the block is read before the
// write and, with no answer, nothing goes. Changed behind the window's
// back: the operator's change (the hour and minute) over the block as the
// cabinet holds it now, or nothing when that read fails.
void LightingGuardAhpScenario(Case c) {
  for (const bool answers_again : {false, true}) {
    if (c == Case::kNeverAnswered && answers_again) continue;
    SCOPED_TRACE(answers_again ? "the cabinet answers again at the write" : "the cabinet stays silent");
    LightingGuardAhp rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Prepare(c, [](sim::AhpCabinet& cabinet) {
      cabinet.Set(9003, 7);       // another operator delays scenario 7
      cabinet.Set(9004, 1);       // and activates it
      cabinet.Set(9005, 0x1A0C);  // on 24.12.2026 at 18:30
      cabinet.Set(9006, 0x1812);
      cabinet.Set(9007, 0x1E00);
      cabinet.Set(9008, 5);
    });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (answers_again) rig.Cabinet().fault = sim::AhpCabinet::Fault::kNone;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto& scen = dynamic_cast<lighting_ui::TFormAhpScen&>(dialog);
      scen.EditHour->setValue(7);
      scen.EditMin->setValue(5);
      return int(QDialog::Accepted);
    });
    rig.form->mScen->trigger();
    std::map<uint16_t, uint16_t> block;
    for (const auto& [reg, value] : rig.Writes())
      if (reg >= 9003 && reg <= 9008) block[reg] = value;
    if (!answers_again) {
      EXPECT_TRUE(block.empty()) << "the scenario written with no read of it";
      continue;
    }
    EXPECT_EQ(block, (std::map<uint16_t, uint16_t>{
                         {9003, 7}, {9004, 1}, {9005, 0x1A0C}, {9006, 0x1807}, {9007, 0x0500}, {9008, 5}}))
        << "only the hour and minute the operator changed";
    EXPECT_EQ(rig.Cabinet().Get(9003), 7);
    EXPECT_EQ(rig.Cabinet().Get(9008), 5);
  }
}

// "Контактор k": register 8000 + k, the mode the operator chose; the
// menu holds no contactor unless the last poll read them.
void LightingGuardAhpContactor(Case c) {
  LightingGuardAhp rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, [](sim::AhpCabinet& cabinet) { cabinet.Set(203, 1); });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  int opened = 0;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& kont = dynamic_cast<lighting_ui::TFormAhpKont&>(dialog);
    kont.Select(0);
    ++opened;
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(rig.form->mKont->actions().isEmpty());
  rig.form->ContactorItemClick(1);
  for (const auto& [reg, value] : rig.Writes()) {
    EXPECT_EQ(reg, 8002);
    EXPECT_EQ(value, 1);
  }
  EXPECT_EQ(opened, 0) << "a contactor the last poll did not read";
}


// ---- the DMX channel editor ------------------------------------------

constexpr int kLightingGuardEditorCom = 149;

class LightingGuardEditor : public writeguard::Rig<testsupport::MeterWindowTest<sim::RdmxLine, kLightingGuardEditorCom>> {
 public:
  LightingGuardEditor() {
    meter_.AddController(kLightingGuardAddress);
    previous_boxes_ = foundation::SetDialogHandler([this](const DialogRequest& request) {
      DialogAnswer answer;
      if (request.kind == "input" && !inputs.empty()) {
        answer.value = inputs.front();
        inputs.erase(inputs.begin());
      }
      return answer;
    });
  }
  ~LightingGuardEditor() override {
    editor.reset();
    window.reset();
    foundation::SetDialogHandler(previous_boxes_);
  }
  // The R-DMX window (the editor writes through its session) after its
  // first read: the controller never answered; or it answered, another
  // operator then changed its frame and parameters, and it fell silent.
  // The editor holds the operator's frame: six channels.
  void Prepare(Case c) {
    if (c == Case::kNeverAnswered) meter_.fault = sim::RdmxLine::Fault::kSilent;
    window = lighting_ui::MakeDmxWindow(nullptr, std::to_string(kLightingGuardAddress), kLightingGuardEditorCom);
    auto* form = dynamic_cast<lighting_ui::TDmxForm*>(window.get());
    ASSERT_NE(form, nullptr);
    // The first read has the loaded machine's answer time when the
    // controller answers it; the silence after it is given up sooner.
    form->session().timeout =
        c == Case::kNeverAnswered ? 300 : static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
    form->session().attempts = 1;
    form->PollTimer()->stop();
    EXPECT_EQ(form->ReadParameters(), c != Case::kNeverAnswered);
    form->session().timeout = 300;
    if (c == Case::kChangedThenSilent) {
      meter_.SetRegister(kLightingGuardAddress, 0, 0x7777);
      meter_.SetRegister(kLightingGuardAddress, 10, 0x5555);
      meter_.SetRegister(kLightingGuardAddress, 1030, 40);
      meter_.fault = sim::RdmxLine::Fault::kSilent;
    }
    frame.Len = 6;
    for (int ch = 0; ch < 6; ++ch) frame.SetValue(ch, static_cast<uint8_t>(10 * (ch + 1)));
    editor = std::make_unique<lighting_ui::TDmxChanEditForm>(nullptr, frame);
    editor->FormCreate();
    editor->Timer1->stop();
    editor->FrameDmx->MarkSent();
    meter_.ClearRequests();
  }
  // The (register, value) pairs of every write the controller heard.
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& r : meter_.Requests()) {
      if (r.function == 6) out.emplace_back(r.start, r.count);
      if (r.function == 16)
        for (size_t i = 0; i < r.values.size(); ++i) out.emplace_back(static_cast<uint16_t>(r.start + i), r.values[i]);
    }
    return out;
  }
  // The register a channel pair of the operator's frame goes to from `base`.
  static bool OperatorsChannels(uint16_t base, uint16_t reg, uint16_t value) {
    if (reg < base || reg >= base + 3) return false;
    const int k = reg - base;
    return value == ((10 * (2 * k + 1)) | (10 * (2 * k + 2)) << 8);
  }

  std::vector<std::string> inputs;
  lighting::DMX512FRAME frame;
  std::unique_ptr<QDialog> window;
  std::unique_ptr<lighting_ui::TDmxChanEditForm> editor;

 private:
  DialogHandler previous_boxes_;
};

// An editor action: every register it writes is the operator's frame, its
// length, or the number the operator typed.
void LightingGuardEditorAction(Case c, const std::function<void(LightingGuardEditor&)>& action,
                               const std::function<bool(uint16_t reg, uint16_t value)>& own) {
  LightingGuardEditor rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  action(rig);
  for (const auto& [reg, value] : rig.Writes()) EXPECT_TRUE(own(reg, value)) << "register " << reg << " = " << value;
}

}  // namespace

WRITE_GUARD_FAMILY(lighting) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"rdmx_timing", "R-DMX", "Параметры DMX (BREAK, MaB, паузы)", "function 6, registers 1030..1033", kBothCases,
          &LightingGuardRdmxTiming},
      Row{"rdmx_address", "R-DMX", "Изменить адрес", "function 6, register 1024", kBothCases,
          &LightingGuardRdmxAddress},
      Row{"rdmx_frame", "R-DMX", "Записать кадр в контроллер", "function 16, registers 0.., 1029", kBothCases,
          [](Case c) { LightingGuardRdmxFrame(c, false); }},
      Row{"rdmx_fader", "R-DMX", "FADER", "function 16, registers 256.., 1029, 1042", kBothCases,
          [](Case c) { LightingGuardRdmxFrame(c, true); }},
      Row{"ahp_clock", "Шкаф АХП", "Установить время ...", "function 16, registers 4..6", kBothCases,
          &LightingGuardAhpClock},
      Row{"ahp_scenario", "Шкаф АХП", "Сценарий ...", "function 6, register 9002; function 16, registers 9003..9008",
          kBothCases, &LightingGuardAhpScenario},
      Row{"editor_frame", "Редактор каналов DMX-512", "Записать", "function 16, registers 0.., 1029", kBothCases,
          [](Case c) {
            LightingGuardEditorAction(
                c, [](LightingGuardEditor& rig) { rig.editor->WriteFrameClick(); },
                [](uint16_t reg, uint16_t value) {
                  return LightingGuardEditor::OperatorsChannels(0, reg, value) ||
                         (reg == lighting::kRdmxChannelCount && value == 6);
                });
          }},
      Row{"editor_live", "Редактор каналов DMX-512", "Авто (запись при изменении канала)",
          "function 6 or 16: the registers of the channels changed", kBothCases,
          [](Case c) {
            LightingGuardEditorAction(
                c,
                [](LightingGuardEditor& rig) {
                  rig.editor->FrameDmx->SetValue(2, 99);
                  rig.editor->CheckBoxAuto->setChecked(true);
                  rig.editor->Timer1Timer();
                },
                [](uint16_t reg, uint16_t value) { return reg == 1 && value == (99 | 40 << 8); });
          }},
      Row{"editor_flash_store", "Редактор каналов DMX-512", "Сохранить кадр в памяти",
          "function 16, registers 256..; function 6, registers 1036, 1039", kBothCases,
          [](Case c) {
            LightingGuardEditorAction(
                c,
                [](LightingGuardEditor& rig) {
                  rig.inputs = {"5"};
                  rig.editor->FlashStoreClick();
                },
                [](uint16_t reg, uint16_t value) {
                  return LightingGuardEditor::OperatorsChannels(lighting::kRdmxFrameBuffer, reg, value) ||
                         (reg == lighting::kRdmxChannelCount && value == 6) ||
                         ((reg == 1036 || reg == 1039) && value == 4);
                });
          }},
      Row{"editor_flash_recall", "Редактор каналов DMX-512", "Вызвать кадр из памяти", "function 6, registers 1036, 1040",
          kBothCases,
          [](Case c) {
            LightingGuardEditorAction(
                c,
                [](LightingGuardEditor& rig) {
                  rig.inputs = {"5"};
                  rig.editor->FlashRecallClick();
                },
                [](uint16_t reg, uint16_t value) { return (reg == 1036 || reg == 1040) && value == 4; });
          }},
      Row{"editor_flash_clear", "Редактор каналов DMX-512", "Очистить кадр в памяти", "function 6, registers 1036, 1041",
          kBothCases,
          [](Case c) {
            LightingGuardEditorAction(
                c,
                [](LightingGuardEditor& rig) {
                  rig.inputs = {"5"};
                  rig.editor->FlashClearClick();
                },
                [](uint16_t reg, uint16_t value) { return (reg == 1036 || reg == 1041) && value == 4; });
          }},
      Row{"editor_fader", "Редактор каналов DMX-512", "FADER", "function 16, registers 256.., 1029, 1042", kBothCases,
          [](Case c) {
            LightingGuardEditorAction(
                c,
                [](LightingGuardEditor& rig) {
                  rig.inputs = {"1500"};
                  rig.editor->FaderClick();
                },
                [](uint16_t reg, uint16_t value) {
                  return LightingGuardEditor::OperatorsChannels(lighting::kRdmxFrameBuffer, reg, value) ||
                         (reg == lighting::kRdmxChannelCount && value == 6) || (reg == 1042 && value == 1500);
                });
          }},
      Row{"ahp_contactor", "Шкаф АХП", "Контактор k", "function 6, register 8000 + k", kBothCases,
          &LightingGuardAhpContactor},
  };
}
