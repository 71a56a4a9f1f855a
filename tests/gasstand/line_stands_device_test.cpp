// The DIMEL and TURON windows on a classic controller served on a
// pseudo-terminal, the stands on its line: DIMEL's limit click reaches the
// tester's cells, TURON's search finds the sensors of both inputs with good
// CRCs and its save is read back from the stand. Each of the four stand
// windows keeps the connection (its marker and its port) from opening to
// closing, whatever uses the commands it runs take and give back, and the
// line search opens each through the modal seam.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/spline_graph.h"
#include "gasstand/ui/dimel_form.h"
#include "gasstand/ui/filore_form.h"
#include "gasstand/ui/safety_stand_form.h"
#include "gasstand/ui/turon_form.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "sim/line_stands_sim.h"
#include "support/controller_line_test.h"
#include "support/scripted_dialogs.h"

namespace {

class StandsOnLine : public testsupport::ControllerLineTest<68> {
 protected:
  static constexpr uint8_t kDimel = 9;
  static constexpr uint8_t kTuron = 12;
  static constexpr uint8_t kSafety = 14;
  static constexpr uint8_t kFilore = 15;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerLineTest::SetUp());
    line_.SetDevice(kDimel, sim::DimelDevice(dimel_));
    line_.SetDevice(kTuron, sim::TuronDevice(turon_));
    line_.SetDevice(kSafety, sim::SafetyStandDevice(safety_));
    line_.SetDevice(kFilore, sim::PlainDevice(45, 0x0102));
    ASSERT_NO_FATAL_FAILURE(OpenConnection());
  }

  std::shared_ptr<sim::DimelModel> dimel_ = std::make_shared<sim::DimelModel>();
  std::shared_ptr<sim::TuronModel> turon_ = std::make_shared<sim::TuronModel>();
  std::shared_ptr<sim::SafetyStandModel> safety_ = std::make_shared<sim::SafetyStandModel>();
};

// The shell leaves a local port closed between uses; a stand window opens
// it and keeps it, with the busy marker, until it closes, although each
// command it runs meanwhile takes the connection and gives it back.
TEST_F(StandsOnLine, EachStandWindowHoldsTheLineUntilItCloses) {
  struct Case {
    const char* window;
    std::function<std::unique_ptr<devkit::TPollWindow>()> open;
    // One exchange of the window's own; true when the stand answered.
    std::function<bool(devkit::TPollWindow&)> exchange;
  } cases[] = {
      {"DIMEL", [] { return std::make_unique<gasstand_ui::TFormDimel>(nullptr, kDimel); },
       [](devkit::TPollWindow& w) { return static_cast<gasstand_ui::TFormDimel&>(w).LineCommand(0, 248); }},
      {"TURON", [] { return std::make_unique<gasstand_ui::TFormTuron>(nullptr, kTuron); },
       [](devkit::TPollWindow& w) { return static_cast<gasstand_ui::TFormTuron&>(w).LineCommand(24, 100, 10); }},
      {"VOrorad", [] { return std::make_unique<gasstand_ui::TFormVOrorad>(nullptr, kSafety); },
       [this](devkit::TPollWindow& w) {
         const int before = safety_->identifications;
         static_cast<gasstand_ui::TFormVOrorad&>(w).FormShow();
         return safety_->identifications > before;
       }},
      {"Filore", [] { return std::make_unique<gasstand_ui::TFormFilore>(nullptr, kFilore); },
       // The window identifies once; the command is the same identification.
       [](devkit::TPollWindow&) {
         uint8_t first = 0, second = 0;
         return CurrentConnection->LineExchange(kFilore, 0, 255, 0, &first, &second, 1, 10);
       }},
  };
  testsupport::ScriptedDialogs dialogs;
  ASSERT_TRUE(connection_->EndUse());
  ASSERT_FALSE(connection_->port()->IsOpen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    std::unique_ptr<devkit::TPollWindow> window = c.open();
    if (auto* filore = dynamic_cast<gasstand_ui::TFormFilore*>(window.get()))
      EXPECT_TRUE(filore->Model().has_value());
    EXPECT_TRUE(connection_->busy());
    EXPECT_TRUE(connection_->port()->IsOpen());
    for (int command = 0; command < 2; ++command) {
      link_layer::ConnectionUse use(*connection_);
      ASSERT_TRUE(use.Begin());
      EXPECT_TRUE(c.exchange(*window)) << command;
    }
    EXPECT_TRUE(connection_->busy());
    EXPECT_TRUE(connection_->port()->IsOpen());
    EXPECT_TRUE(c.exchange(*window)) << "after the commands";
    window->close();
    EXPECT_FALSE(connection_->busy());
    EXPECT_FALSE(connection_->port()->IsOpen());
    EXPECT_EQ(connection_->use_count(), 0);
  }
}

// Closes a dialog that shows itself, so that a window run past the modal
// seam (its own exec()) ends instead of waiting for a person.
class ShownDialogCloser final : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QDialog*>(object)) {
        shown.push_back(dialog->objectName().toStdString());
        QMetaObject::invokeMethod(dialog, &QDialog::close, Qt::QueuedConnection);
      }
    return false;
  }
  std::vector<std::string> shown;
};

// The line search opens each stand window through the modal seam, where a
// test plays the engineer's part; the window holds the line while it runs.
TEST_F(StandsOnLine, TheLineSearchOpensEachStandWindowThroughTheModalSeam) {
  const struct {
    const char* family;
    void (*join)();
    uint8_t kind;
    uint8_t address;
    const char* window;
  } cases[] = {
      {"stand_dimel", &gasstand_ui::RegisterDimel, 43, kDimel, "FormDimel"},
      {"stand_turon", &gasstand_ui::RegisterTuron, 46, kTuron, "FormTuron"},
      {"stand_safety", &gasstand_ui::RegisterSafetyStand, 49, kSafety, "FormVOrorad"},
      {"stand_filore", &gasstand_ui::RegisterFilore, 45, kFilore, "FormFilore"},
  };
  testsupport::ScriptedDialogs dialogs;
  ShownDialogCloser closer;
  qApp->installEventFilter(&closer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    devkit::ForgetFamily(c.family);
    devkit::RegisterFamily(c.family, c.join);
    const devkit::LineBlockOpener* open = devkit::FindLineBlockWindow(c.kind, devkit::LineBlockCommand::kTest);
    ASSERT_NE(open, nullptr);
    std::vector<std::string> run;
    bool held = false;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      run.push_back(dialog.objectName().toStdString());
      held = connection_->busy();
      dialog.close();
      return int(QDialog::Rejected);
    });
    const int result = (*open)(nullptr, 0, c.address);
    foundation::SetModalRunner(previous);
    devkit::ForgetFamily(c.family);
    EXPECT_EQ(run, std::vector<std::string>{c.window});
    EXPECT_TRUE(closer.shown.empty()) << "shown past the seam";
    closer.shown.clear();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(held);
    EXPECT_FALSE(connection_->busy());
  }
  qApp->removeEventFilter(&closer);
}

TEST_F(StandsOnLine, DimelLimitClickReachesTheCells) {
  dimel_->version = 3;
  dimel_->cells[32 + 32 + 2 * 5] = 0x34;  // Pmax of stage 5, firmware 3
  dimel_->cells[32 + 33 + 2 * 5] = 0x12;
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormDimel form(nullptr, kDimel);
  EXPECT_EQ(form.Table(gasstand::DimelTable::Pmax)[5], 0x1234);
  dialogs.Expect("пароль", IDOK, "kelmor");
  form.GraphClick(Qt::LeftButton, {}, 40.0, 5.0, form.GraphP->GetLine(1));
  form.GraphClick(Qt::LeftButton, {}, 40.0, 5.0, form.GraphP->GetLine(1));
  EXPECT_EQ(dimel_->cells[32 + 32 + 2 * 5], 4000 & 0xFF);
  EXPECT_EQ(dimel_->cells[32 + 33 + 2 * 5], 4000 >> 8);
  form.close();
}

// A limit cell the tester leaves unanswered shows no limit for its stage:
// not the byte that the command before it brought.
TEST_F(StandsOnLine, DimelLimitWithAnUnansweredCellShowsNoValue) {
  // Firmware 4: stage 5's Pmax lies in cells 42 (low) and 43 (high); the
  // cells read just before them are Pmin's of the stage (10 and 11).
  for (const uint8_t silent : {uint8_t{42}, uint8_t{43}}) {
    SCOPED_TRACE(int(silent));
    dimel_->version = 4;
    dimel_->cells.fill(0);
    dimel_->cells[10] = 0x78;
    dimel_->cells[11] = 0x05;
    dimel_->cells[42] = 0x34;
    dimel_->cells[43] = 0x12;
    dimel_->cells[64 + 10] = 0x20;  // Qmin of stage 5, read right after
    dimel_->silent_cells = {silent};
    testsupport::ScriptedDialogs dialogs;
    gasstand_ui::TFormDimel form(nullptr, kDimel);
    EXPECT_FALSE(form.LimitRead(gasstand::DimelTable::Pmax, 5));
    EXPECT_EQ(form.Table(gasstand::DimelTable::Pmax)[5], 0) << "a value the tester did not give";
    EXPECT_TRUE(form.LimitRead(gasstand::DimelTable::Pmin, 5));
    EXPECT_EQ(form.Table(gasstand::DimelTable::Pmin)[5], 0x0578);
    EXPECT_EQ(form.Table(gasstand::DimelTable::Qmin)[5], 0x20);
    // The Pmax line has a point for every stage but the unread one.
    const SLINE* pmax = form.GraphP->GetLine(1);
    ASSERT_EQ(pmax->Points.size(), 15u);
    for (const auto& point : pmax->Points) EXPECT_NE(point->X, 5) << "a point for the unread stage";
    // Once the cell answers, a new read shows the stage's limit.
    line_.WithDevice(kDimel, [this](sim::LineDevice&) { dimel_->silent_cells.clear(); });
    form.ReadLimits();
    EXPECT_TRUE(form.LimitRead(gasstand::DimelTable::Pmax, 5));
    EXPECT_EQ(form.Table(gasstand::DimelTable::Pmax)[5], 0x1234);
    EXPECT_EQ(form.GraphP->GetLine(1)->Points.size(), 16u);
    form.close();
  }
}

TEST_F(StandsOnLine, TuronSearchAndSaveReadBack) {
  const auto a = sim::Ds1820Code({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  const auto b = sim::Ds1820Code({0x10, 0x11, 0x22, 0x33, 0x44, 0x55});
  const auto c = sim::Ds1820Code({1, 2, 3, 4, 5, 6});
  turon_->inputs = {std::vector<sim::OneWireCode>{a, b}, std::vector<sim::OneWireCode>{c}};
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormTuron form(nullptr, kTuron);
  form.ReadSlots();
  form.BTN_Search_ROMClick();
  int good = 0;
  for (int i = 0; i < form.ListTD->count(); ++i) {
    const std::string line = form.ListTD->item(i)->text().toStdString();
    if (line.find(" CRC=") != std::string::npos) {
      EXPECT_NE(line.find(" CRC=00"), std::string::npos) << line;
      ++good;
    }
  }
  EXPECT_EQ(good, 3);
  form.BTN_CompareClick();
  form.BTN_PalseClick();
  form.SaveROMClick();
  auto& places = form.Places();
  EXPECT_EQ(places.codes[0], a);
  EXPECT_EQ(places.codes[1], b);
  EXPECT_EQ(places.codes[4], c);
  for (int p : {0, 1, 4}) EXPECT_EQ(places.states[p], 3) << "read back from the stand";
  for (int j = 0; j < 6; ++j) EXPECT_EQ(turon_->cells[24 + 6 + j], b[j + 1]);
  form.close();
}

}  // namespace
