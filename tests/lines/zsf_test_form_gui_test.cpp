// The ЗСФ window on a simulated hub over a pseudo-terminal: opened by the
// search, the accounting data, mode boxes and threshold item, the inputs
// and a temperature after a tick, the settings write, and a screenshot.

#include "lines/ui/zsf_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "block_window_fixture.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kZsf = 51;

class ZsfWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(kZsf, 42, sim::ZsfBlock(kZsf)); }
};

TEST_F(ZsfWindow, ShowsTheHubAndWritesItsSettings) {
  // The lambda runs while the window is open. The global ZSFTestForm must point to this window
  // inside it and be null again once OpenFromSearch returns.
  OpenFromSearch([&](QDialog& dialog) {
    // Casting to a reference throws std::bad_cast if the search opened some other dialog, so the
    // checks below never run on the wrong type.
    auto& form = dynamic_cast<TZSFTestForm&>(dialog);
    EXPECT_EQ(ZSFTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЗСФ ID=42 VER=8 [")));
    EXPECT_EQ(form.Timer->interval(), 300);
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Window) << "a taskbar button of its own";
    EXPECT_EQ(form.LSerNum->text().toStdString(), "09-0016");
    EXPECT_EQ(form.LabelSerNum->text().toStdString(), " C8-1E140A0E037D-35");
    EXPECT_TRUE(form.FLTR->isChecked());
    EXPECT_EQ(form.CB[4]->text().toStdString(), "Режим входа T5");
    // The hub starts with mode byte 0x0F: bits 0 to 3 are set, so box 3 is checked and box 4 is
    // clear.
    EXPECT_TRUE(form.CB[3]->isChecked());
    EXPECT_FALSE(form.CB[4]->isChecked());
    EXPECT_TRUE(form.CB[0]->isEnabled());
    EXPECT_EQ(form.CB_POROG->currentText().toStdString(), "31-254 - 4.65 B");
    EXPECT_EQ(form.CB_POROG->toolTip().toStdString(), "Установка порга RUF47");
    // Each tick reads one temperature and the walk's position outlives a window, so eight ticks
    // cover inputs 0 to 7 from any starting point.
    for (int i = 0; i < 8; ++i) form.TimerTimer();  // every input once
    EXPECT_EQ(form.Vinp[0]->text().toStdString(), "Замкнут");
    EXPECT_EQ(lines::PictureName(form.S[1]), "Img_LED_KZ");
    EXPECT_EQ(form.V[1]->text().toStdString(), "Замыкание лини");
    EXPECT_EQ(form.L_UL->text().toStdString(), "Uипл== 25.4 В");
    EXPECT_EQ(form.CGauge1->value(), 100);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: \\d+, Ошибок: 0, Время опроса: \\d+ мс$"));
    form.resize(900, 420);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_zsf_test_form").empty());
    form.FLTR->setChecked(false);
    form.CB[7]->setChecked(true);
    form.CB[0]->setCheckState(Qt::PartiallyChecked);  // greyed counts as clear
    form.CB_POROG->setCurrentIndex(29);
    form.BTN_WR_MODE->click();
    EXPECT_EQ(block->Memory(9), 0);
    // 0x0F with bit 7 set and bit 0 cleared gives 0x8E.
    EXPECT_EQ(block->Memory(10), 0x8E);
    // The complement of the mode byte: 0xFF - 0x8E = 0x71.
    EXPECT_EQ(block->Memory(11), 0x71);
    // Item 29 stands for code 255, and the threshold command goes out after the memory writes.
    EXPECT_EQ(block->Taken().back(), (std::pair<uint8_t, uint8_t>{245, 255}));
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(ZSFTestForm, nullptr);
}

}  // namespace
