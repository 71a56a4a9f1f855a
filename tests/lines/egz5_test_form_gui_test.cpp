// The ЕГЗ5 window on a simulated detector over a pseudo-terminal: opened by
// the search, the settings read into the grid and edits, the lamps after a
// poll, a threshold typed and written, "По умолчанию", a write over a
// failed read or one the detector stops answering, and a screenshot.

#include "lines/ui/egz5_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <mutex>

#include "block_window_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kEgz5 = 33;

class Egz5Window : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(kEgz5, 32, sim::Egz5Block(kEgz5)); }
};

TEST_F(Egz5Window, ReadsPollsWritesAndShows) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TEgz5TestForm&>(dialog);
    EXPECT_EQ(Egz5TestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЕГЗ5 A=33 ID=32 VER=261 DSPVER=2.3 [")))
        << form.windowTitle().toStdString();
    EXPECT_EQ(form.Timer->interval(), 100);
    EXPECT_EQ(form.SG->item(0, 5)->text().toStdString(), "Порог %");
    EXPECT_EQ(form.SG->columnWidth(0), 30);
    EXPECT_FALSE(form.ErrorLabel->isVisible());
    form.TimerTimer();  // the settings
    EXPECT_EQ(form.SG->item(2, 3)->text().toStdString(), "277776.0");
    EXPECT_TRUE(form.RegimItems[0]->isChecked());
    EXPECT_EQ(form.ZoneLenghtEdit->text().toStdString(), "24000");
    form.CatchMaxCB->setChecked(true);
    form.TimerTimer();  // the poll
    EXPECT_EQ(lines::PaintedColour(form.Lamps[0]), lines::Colour::kRed);
    EXPECT_EQ(form.ULabel->text().toStdString(), "U= 24.7 В");
    EXPECT_EQ(form.SG->item(16, 2)->text().toStdString(), "436%");
    EXPECT_EQ(form.Label16->text().toStdString(), "Status=0001  Alarm=0000   Break=0000");
    EXPECT_EQ(lines::PaintedColour(form.Label4), lines::Colour::kYellow);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 2, Ошибок: 0, Время опроса: \\d+ мс$"));

    form.resize(1000, 470);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_egz5_test_form").empty());

    // "По умолчанию" touches only the window.
    block->ClearTaken();
    form.DefaultButton->click();
    EXPECT_TRUE(block->Taken().empty());
    // A threshold typed for zone 3 and written.
    form.SG->item(4, 3)->setText(QStringLiteral("1000"));
    form.WriteButton->click();
    EXPECT_EQ(block->Memory(44), 0x7D);
    EXPECT_EQ(block->Memory(45), 0x00);
    EXPECT_EQ(block->Memory(46), 0xFF);
    EXPECT_EQ(block->Memory(47), 0xFB);
    EXPECT_EQ(block->Taken().back(), (std::pair<uint8_t, uint8_t>{247, 0}));
    EXPECT_TRUE(form.ErrorLabel->isVisibleTo(&form));
    EXPECT_EQ(form.ErrorLabel->text().toStdString(), "Подождите.. перезагрузка ЕГЗ5 ");
    // A mode the window does not know: no item selected.
    block->SetMemory(192, 7);
    form.TimerTimer();
    for (QRadioButton* item : form.RegimItems) EXPECT_FALSE(item->isChecked());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(Egz5TestForm, nullptr);
}

// A threshold of 16 digits (2^52 in zone 15) is shown whole, and 2^1010 in
// zone 0 as "???": the picture is swept for a cut text.
TEST_F(Egz5Window, ThresholdsAreShownWholeOrAsNoReading) {
  const uint8_t two_to_52[4] = {0x00, 0x01, 0x00, 52};
  for (int i = 0; i < 4; ++i) block->SetMemory(static_cast<uint8_t>(92 + i), two_to_52[i]);
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TEgz5TestForm&>(dialog);
    form.Timer->stop();
    form.show();
    form.TimerTimer();  // the settings
    form.TimerTimer();  // the poll
    EXPECT_EQ(form.SG->item(16, 3)->text().toStdString(), "4503599627370496.0");
    EXPECT_EQ(form.SG->item(1, 3)->text().toStdString(), "???");
    EXPECT_EQ(form.SG->item(1, 5)->text().toStdString(), "100%");
    form.resize(1000, 470);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_egz5_long_threshold").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(Egz5TestForm, nullptr);
}

// A refused threshold ("12,5x") writes nothing, and the refusal stays in
// view through the polls that follow until the operator presses a key in
// the window.
TEST_F(Egz5Window, ARefusalStaysInViewUntilTheOperatorActs) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TEgz5TestForm&>(dialog);
    form.Timer->stop();
    form.show();
    form.TimerTimer();  // the settings
    form.TimerTimer();  // the poll
    EXPECT_EQ(form.RefusalText(), "");
    block->ClearTaken();
    form.SG->item(4, 3)->setText(QStringLiteral("12,5x"));
    form.WriteButton->click();
    EXPECT_TRUE(block->Taken().empty()) << "nothing written";
    const std::string refusal = form.RefusalText();
    EXPECT_NE(refusal.find("«12,5x» не принято"), std::string::npos) << refusal;
    for (int poll = 0; poll < 3; ++poll) {
      form.TimerTimer();
      EXPECT_EQ(form.RefusalText(), refusal) << "poll " << poll;
      auto* shown = form.StatusBar->findChild<QLabel*>("RefusalLabel");
      EXPECT_TRUE(shown && shown->isVisibleTo(&form));
      EXPECT_EQ(shown ? shown->text().toStdString() : std::string(), refusal);
    }
    // A key pressed in the window: the operator has acted.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(form.SG, &press);
    EXPECT_EQ(form.RefusalText(), "");
    form.TimerTimer();
    EXPECT_EQ(form.RefusalText(), "");
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(Egz5TestForm, nullptr);
}

// "Записать настройки" reads the settings again first: a read that fails
// is told in a box and writes nothing, a write the detector stops answering
// is told in a box and does not restart it; once the detector answers, the
// operator's threshold goes over the one another window set meanwhile.
TEST_F(Egz5Window, WriteOverAFailedReadOrAStoppedWriteIsToldInABox) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TEgz5TestForm&>(dialog);
    form.Timer->stop();
    form.TimerTimer();  // the settings
    form.TimerTimer();  // the poll
    sim::SetEgz5Threshold(*block, 7, 500);  // another window
    form.SG->item(4, 3)->setText(QStringLiteral("1000"));  // zone 3
    const auto silence = [&](uint8_t command, uint8_t data, bool on) {
      std::lock_guard<std::mutex> lock(block->mutex);
      if (on)
        block->unanswered_by_data.insert({command, data});
      else
        block->unanswered_by_data.erase({command, data});
    };
    silence(100, 60, true);
    block->ClearTaken();
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Не удалось прочитать настройки ЕГЗ5 перед записью.\nНичего не записано.", IDOK);
      form.WriteButton->click();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 101) << "a memory cell written";
    EXPECT_EQ(form.SG->item(4, 3)->text().toStdString(), "1000") << "the operator's threshold stays";
    silence(100, 60, false);
    silence(101, 0x7D, true);  // zone 3's first byte is not taken
    block->ClearTaken();
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Ошибка записи настроек ЕГЗ5.\nНастройки могли быть записаны не полностью.", IDOK);
      form.WriteButton->click();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 247) << "the detector restarted";
    EXPECT_EQ(form.SG->item(8, 3)->text().toStdString(), "500.0") << "zone 7 as the detector holds it";
    silence(101, 0x7D, false);
    form.WriteButton->click();  // no box
    EXPECT_EQ(sim::Egz5Threshold(*block, 3), 1000);
    EXPECT_EQ(sim::Egz5Threshold(*block, 7), 500);
    EXPECT_EQ(form.ErrorLabel->text().toStdString(), "Подождите.. перезагрузка ЕГЗ5 ");
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(Egz5TestForm, nullptr);
}

}  // namespace
