// The ЗДТ key reader window on a simulated line over a pseudo-terminal:
// opened by the line search for its kind, its 24 rows and LED boxes, the
// "!" cycle of a cell, bad or too long typed keys refused with their box,
// the received keys list, the short model's five rows, and a screenshot.

#include "lines/ui/zdt_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "block_window_fixture.h"
#include "sim/zdt_block_sim.h"
#include "support/artifact_png.h"
#include "support/window_test.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr uint8_t kZdt = 31;

class ZdtWindow : public blocktest::BlockWindow {
 protected:
  void Open(uint8_t id) {
    // Over two hundred exchanges at opening: a second attempt keeps a
    // loaded machine's slow answer from failing a cell.
    TestOpros = 3;
    model = std::make_shared<sim::ZdtModel>();
    Place(kZdt, 12, sim::ZdtBlock(kZdt, model, id));
  }
  std::shared_ptr<sim::ZdtModel> model;
};

TEST_F(ZdtWindow, LongModelCyclesACellAndRefusesABadKey) {
  Open(72);
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TZdtTestForm&>(dialog);
    EXPECT_EQ(ZdtTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ADR=31 ЗДТ ID=72 VER=261 [")));
    EXPECT_EQ(form.Timer->interval(), 1000);
    EXPECT_EQ(form.IndicatorTimer->interval(), 80);
    EXPECT_TRUE(form.IndicatorTimer->isActive());
    EXPECT_TRUE(form.EditState[23]->isVisibleTo(&form));
    EXPECT_TRUE(form.CheckURP1->isVisibleTo(&form));
    EXPECT_EQ(form.EditState[0]->text().toStdString(), "Ячейка свободна");
    EXPECT_EQ(form.BtnState[4]->property("Tag").toInt(), 5);

    std::vector<std::string> states;
    for (int click = 0; click < 4; ++click) {
      form.BtnState[0]->click();
      states.push_back(form.EditState[0]->text().toStdString());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"Активный ключ", "Удаленный ключ", "Ожидается ключ...",
                                                 "Ячейка свободна"}));

    // A key text that is no key is refused with its box and sends nothing:
    // a bad digit, or more than 16 digits (once the first 16 were written).
    const struct {
      const char* text;
      const char* box;
    } refused[] = {
        {"0X 00000000000000 00", "Ошибка записи ключа №1!"},
        {"01 02030405060708 09", "Ошибка записи ключа №1!\nКлюч: не более 16 шестнадцатеричных цифр"},
        {"01 00000000000000 00 7", "Ошибка записи ключа №1!\nКлюч: не более 16 шестнадцатеричных цифр"},
        {"01 00000000000000 00z", "Ошибка записи ключа №1!"},
    };
    for (const auto& r : refused) {
      SCOPED_TRACE(r.text);
      form.EditKey[0]->setText(QString::fromUtf8(r.text));
      block->ClearTaken();
      {
        testsupport::ScriptedDialogs dialogs;
        dialogs.Expect("Ошибка записи ключа №1!", IDOK);
        form.BtnWrite[0]->click();
        EXPECT_EQ(dialogs.Shown().size(), 1u);
        if (!dialogs.Shown().empty()) EXPECT_EQ(dialogs.Shown()[0].text, r.box);
      }
      EXPECT_TRUE(block->Taken().empty());
      EXPECT_EQ(form.EditKey[0]->text().toStdString(), r.text);
    }

    {
      std::lock_guard<std::mutex> lock(block->mutex);
      model->on_reader = 7;
    }
    form.CheckURP0->setChecked(true);
    form.TimerTimer();
    EXPECT_EQ(form.LabelCurrentKey->text().toStdString(), "7");
    EXPECT_EQ(form.ListReceived->count(), 1);
    EXPECT_EQ(form.ListReceived->currentItem()->text().toStdString(), "Принят ключ №7");
    EXPECT_EQ(model->led, 1);
    form.BtnClear->click();
    EXPECT_EQ(form.ListReceived->count(), 0);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_zdt_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(ZdtTestForm, nullptr);
}

TEST_F(ZdtWindow, ShortModelShowsFiveRows) {
  Open(70);
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TZdtTestForm&>(dialog);
    EXPECT_TRUE(form.EditState[4]->isVisibleTo(&form));
    EXPECT_FALSE(form.EditState[5]->isVisibleTo(&form));
    EXPECT_FALSE(form.BtnWrite[23]->isVisibleTo(&form));
    EXPECT_FALSE(form.CheckURP1->isVisibleTo(&form));
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace
