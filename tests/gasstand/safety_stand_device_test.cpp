// The electrical safety stand window on a classic controller served on a
// pseudo-terminal, the stand on its line: the caption from each showing's
// identification, "VOrorad ? " when the stand stays silent, and the retry
// question kept off while the window is open.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "gasstand/ui/safety_stand_form.h"
#include "link/controller_connection.h"
#include "sim/line_stands_sim.h"
#include "support/controller_line_test.h"
#include "support/line_answer_faults.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

class SafetyStandOnLine : public testsupport::ControllerLineTest<67> {
 protected:
  static constexpr uint8_t kAddress = 7;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerLineTest::SetUp());
    line_.SetDevice(kAddress, sim::SafetyStandDevice(stand_));
    ASSERT_NO_FATAL_FAILURE(OpenConnection());
  }

  std::shared_ptr<sim::SafetyStandModel> stand_ = std::make_shared<sim::SafetyStandModel>();
};

TEST_F(SafetyStandOnLine, EachShowingIdentifiesTheStand) {
  testsupport::ScriptedDialogs dialogs;
  AskOnRetryExhausted = 1;
  gasstand_ui::TFormVOrorad form(nullptr, kAddress);
  EXPECT_EQ(AskOnRetryExhausted, 0);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд электробезопасности VOrorad 2 A=7");
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_safety_stand_window").empty());
  form.hide();
  stand_->model = 203;
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(stand_->identifications, 2);
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд электробезопасности VOrorad A=7");
  form.close();
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST_F(SafetyStandOnLine, ASilentStandShowsAQuestionMark) {
  line_.SetDevice(kAddress, sim::NoReplyDevice());
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormVOrorad form(nullptr, kAddress);
  form.FormShow();
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд электробезопасности VOrorad ? A=7");
  form.close();
}

TEST_F(SafetyStandOnLine, TheLineSearchOpensItForItsKind) {
  devkit::ForgetFamily("gasstand_safety_test");
  devkit::RegisterFamily("gasstand_safety_test", &gasstand_ui::RegisterSafetyStand);
  EXPECT_NE(devkit::FindLineBlockWindow(49, devkit::LineBlockCommand::kTest), nullptr);
  devkit::ForgetFamily("gasstand_safety_test");
}

// The controller spoils the first answer of one kind of the identification
// (the stand's identification waits 50 ms after each spoilt answer for a
// late one, over its 1000 reads): the caption names the stand's own model,
// not the spoilt model byte's (the first model), and no model when the
// stand is silent and only its status was spoilt.
class SafetyStandSpoilt : public SafetyStandOnLine,
                          public ::testing::WithParamInterface<testsupport::LineAnswerKind> {};

TEST_P(SafetyStandSpoilt, AnswersAreNotTaken) {
  using testsupport::LineAnswerKind;
  const LineAnswerKind kind = GetParam();
  const bool silent = kind == LineAnswerKind::kError;
  if (silent) line_.SetDevice(kAddress, sim::NoReplyDevice());
  testsupport::SpoilLineAnswers(controller_, kind, 1);
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormVOrorad form(nullptr, kAddress);
  form.FormShow();
  EXPECT_EQ(form.windowTitle().toStdString(),
            silent ? "Стенд электробезопасности VOrorad ? A=7" : "Стенд электробезопасности VOrorad 2 A=7");
  form.close();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SafetyStandSpoilt, testsupport::kEveryLineAnswerKind,
                         testsupport::LineAnswerKindParamName);

}  // namespace
