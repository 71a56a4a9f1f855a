// The DIMEL and TURON windows on a classic controller served on a
// pseudo-terminal, the stands on its line: DIMEL's limit click reaches the
// tester's cells, TURON's search finds the sensors of both inputs with good
// CRCs and its save is read back from the stand.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <memory>
#include <string>

#include "foundation/ui/spline_graph.h"
#include "gasstand/ui/dimel_form.h"
#include "gasstand/ui/turon_form.h"
#include "sim/line_stands_sim.h"
#include "support/controller_line_test.h"
#include "support/scripted_dialogs.h"

namespace {

class StandsOnLine : public testsupport::ControllerLineTest<68> {
 protected:
  static constexpr uint8_t kDimel = 9;
  static constexpr uint8_t kTuron = 12;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerLineTest::SetUp());
    line_.SetDevice(kDimel, sim::DimelDevice(dimel_));
    line_.SetDevice(kTuron, sim::TuronDevice(turon_));
    ASSERT_NO_FATAL_FAILURE(OpenConnection());
  }

  std::shared_ptr<sim::DimelModel> dimel_ = std::make_shared<sim::DimelModel>();
  std::shared_ptr<sim::TuronModel> turon_ = std::make_shared<sim::TuronModel>();
};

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
