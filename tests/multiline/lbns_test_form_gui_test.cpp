// The ЛБН-С window on a simulated block over a pseudo-terminal: opened by
// the line search for a block of its kind, a tick's texts and lamps, a mode
// label click made while an exchange waits (it runs after it), the key
// page with a key typed, refused and saved, and screenshots.

#include "multiline/ui/lbns_test_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "multiline/ui/register_multiline.h"
#include "sim/lbns_sim.h"
#include "devkit/eser_num.h"
#include "multiline/lbns_keys.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kLbns = 42;

class LbnsWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    sim_ = sim::MakeLbnsBlock(kLbns);
    Place(kLbns, 40, sim_.state);
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
  sim::LbnsBlock sim_;
};

TEST_F(LbnsWindow, ShowsTheBlockAndTakesModeClicksOneExchangeAtATime) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLbns&>(dialog);
    EXPECT_EQ(TestLbns, &form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Тест блока ЛБН-С, Адрес 42");
    EXPECT_EQ(form.PollTimer()->objectName(), "Timer1");
    EXPECT_EQ(form.PollTimer()->interval(), 1000);
    EXPECT_EQ(form.PageControl1->currentIndex(), 2);
    EXPECT_EQ(form.PageControl1->tabText(1).toStdString(), "Ключи ТМ");
    EXPECT_TRUE(form.PanelText(0).rfind("ID=191 [", 0) == 0) << form.PanelText(0);
    form.Timer1Timer();
    EXPECT_EQ(form.ULINE->text().toStdString(), "Напряжение питания U= 23.9 В");
    EXPECT_EQ(form.m[2]->text().toStdString(), "K3 - Пожарный Активный");
    EXPECT_EQ(form.ComboChMode2[2]->currentIndex(), 1);
    EXPECT_EQ(form.PanelText(2), "Качество: 100 %");
    EXPECT_TRUE(form.MODE_TM1->isVisibleTo(&form));

    // A click on loop 4's mode label from inside a waiting exchange (the
    // window's message processing): it runs after that exchange.
    bool clicked = false;
    QTimer::singleShot(0, &form, [&] {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(form.m[3], &press);
      clicked = true;
    });
    form.Timer1Timer();
    EXPECT_TRUE(clicked);
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      EXPECT_EQ(sim_.live->parameter[4], 2);
    }
    form.Timer1Timer();
    EXPECT_EQ(form.m[3]->text().toStdString(), "K4 - Пожарный Пассивный");

    form.resize(760, 620);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbns_adjust").empty());
    form.PageControl1->setCurrentIndex(0);
    form.Timer1Timer();
    EXPECT_EQ(form.LabelChState[0]->text().toStdString(), "X6:UIN1 - Норма");
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbns_overview").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(TestLbns, nullptr);
}

// The adjustment checks: a click on the serial-number lamp shows the 21
// test lamps red; each turns lime on its condition and stays so; when all
// are lime the window sounds 1000, 2000 and 3000 Hz, once until the lamps
// are reset. The hidden loop-supply mode group follows the block.
TEST_F(LbnsWindow, AllTestLampsLimeSoundTheThreeTonesOnce) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLbns&>(dialog);
    std::vector<std::pair<int, int>> tones;
    form.Beep = [&](int hz, int ms) { tones.emplace_back(hz, ms); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form.Led_SerNum, &press);
    EXPECT_TRUE(form.Leds[0]->isVisibleTo(&form));
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      for (int i = 0; i < 8; ++i) sim_.live->reading[i] = {190, 130};  // nominal load
      sim_.live->reading[8] = {193, 0};                                 // supply
      sim_.live->reading[9] = {195, 0};                                 // loop supply
      sim_.live->temperature = 23;
      sim_.live->status_bits = 0x80 | 0x40;  // lid open, a key read
      sim_.live->parameter[9] = 1;
    }
    form.Timer1Timer();
    EXPECT_TRUE(tones.empty());
    EXPECT_TRUE(form.ModePower->button(1)->isChecked());
    EXPECT_FALSE(form.ModePower->button(0)->isChecked());
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      for (int i = 0; i < 8; ++i) sim_.live->reading[i] = {5, 0};  // shorted outputs
      sim_.live->status_bits = 0;                                   // lid closed again
    }
    form.Timer1Timer();  // the last lamps turn lime
    EXPECT_TRUE(tones.empty());
    // A tick that comes while the verdict's exchange takes events is
    // skipped, not run inside it: the verdict sounds once.
    QTimer::singleShot(0, &form, [&form] { form.Timer1Timer(); });
    form.Timer1Timer();  // the verdict
    EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{1000, 100}, {2000, 100}, {3000, 100}}));
    form.Timer1Timer();
    EXPECT_EQ(tones.size(), 3u);
    return static_cast<int>(QDialog::Rejected);
  });
}

// The equipment-table editor's test of a TYPE 29 row opens the same window
// through the kit's table-row registry, its loops named after the row's
// channel legends (loops without one keep "Kn").
TEST_F(LbnsWindow, TheTableEditorsRowOpensItWithTheLoopsNamedByTheLegends) {
  const devkit::TableRowOpener* open = devkit::FindTableRowWindow(29, devkit::TableRowAction::kTest);
  ASSERT_NE(open, nullptr);
  devkit::TableRowDevice row;
  row.address = kLbns;
  row.type = 29;
  row.legends[1] = "Подвал";
  row.legends[3] = "Чердак";
  int shown = 0;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    ++shown;
    auto& form = dynamic_cast<TTestLbns&>(dialog);
    EXPECT_EQ(TestLbns, &form);
    form.Timer1Timer();
    EXPECT_EQ(form.m[2]->text().toStdString(), "Чердак - Пожарный Активный");
    EXPECT_EQ(form.m[1]->text().toStdString().rfind("K2 - ", 0), 0u) << form.m[1]->text().toStdString();
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ((*open)(nullptr, row), QDialog::Rejected);
  foundation::SetModalRunner(previous);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(TestLbns, nullptr);
}

TEST_F(LbnsWindow, TheKeyPageTakesATypedKeyOnlyWithItsCheckByte) {
  multiline::LbnsKey key{0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0};
  key[7] = Crc8Dallas(key);
  const std::string good = multiline::LbnsKeyText(key);
  std::string wrong = good;
  wrong[1] = wrong[1] == '0' ? '1' : '0';
  const std::string path = dir.path() + "/keys.txt";
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLbns&>(dialog);
    form.PageControl1->setCurrentIndex(1);
    form.Timer1Timer();
    EXPECT_EQ(form.ListKey->count(), 25);
    EXPECT_EQ(form.ListKey->item(24)->text().toStdString(), "-строка для добавления ключей-");
    EXPECT_FALSE(form.L_PRG->isVisibleTo(&form));

    form.ListKey->setCurrentRow(3);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, wrong);
      dialogs.Expect("Неправильная контрольная сумма", IDOK);
      dialogs.Expect("", IDOK, "01-0000000000000-00");
      dialogs.Expect("Неправильный формат ключа", IDOK);
      dialogs.Expect("", IDOK, good);
      form.ListKeyDblClick();
      EXPECT_EQ(dialogs.Shown().size(), 5u);
      if (!dialogs.Shown().empty()) {
        EXPECT_EQ(dialogs.Shown()[0].caption, "Ключ");
        EXPECT_EQ(dialogs.Shown()[0].value, "FF-FFFFFFFFFFFF-FF");
      }
    }
    EXPECT_EQ(form.ListKey->item(3)->text().toStdString(), " 4 <Идет запись...>");
    form.Timer1Timer();
    EXPECT_EQ(form.ListKey->item(3)->text().toStdString(), " 4 " + good);
    EXPECT_EQ(block->Memory(64 + 24), 0x01);
    EXPECT_EQ(block->Memory(64 + 31), key[7]);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, path);
      form.ButtonSaveClick();
    }
    std::ifstream saved(path, std::ios::binary);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find(" 4. " + good + "\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("25. FF-FFFFFFFFFFFF-FF\n"), std::string::npos);

    form.resize(760, 620);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbns_keys").empty());
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace
