// The lift block state window on a simulated block over a pseudo-terminal:
// opened by the line search's test command through the function chooser,
// a tick painting both controllers, the ЗФР-2М look, the mode write with
// its notice, and screenshots.

#include "lift/ui/stat_zfrt_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "lift/ui/register_lift.h"
#include "lines/ui/search_form.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "sim/zfr_sim.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kStateAddress = 7;

// The window's controls by their object names.
struct StateControls {
  explicit StateControls(QWidget& form) : form_(form) {}
  // findChild matches the type as well as the object name, so the right name asked for with
  // another widget class also gives null. The failure message carries the name.
  template <typename T>
  T* Get(const char* name) {
    T* w = form_.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A reference, so a StateControls must not outlive the window; the tests create it inside the
  // callback that runs while the window is open.
  QWidget& form_;
};

class StateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    block = sim::UsualZfr(kStateAddress);
    site.line.SetDevice(kStateAddress, sim::ZfrDevice(block));
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = dir.path();
    // Forgetting first lets the registration start without a lift family left from elsewhere;
    // TearDown forgets it again so that nothing passes to later tests.
    devkit::ForgetFamily("lift");
    devkit::RegisterFamily("lift", &lift_ui::RegisterLift);
  }
  void TearDown() override {
    devkit::ForgetFamily("lift");
    CurrentConnection = saved_;
  }
  // "Тест..." of the search window on the block, then "Состояние" of the
  // chooser; `play` runs in place of the state window's modal loop.
  void OpenFromSearch(const std::function<void(TStatZfrt&)>& play) {
    testsupport::Setting<int> count{SiteCount, 1};
    // The found list is global. It is emptied and filled before the search window is built, so
    // that the window's first row is this device.
    CurrentRufSearchList->Clear();
    SRufDevice d;
    d.id = 24;
    d.address = kStateAddress;
    d.kind = 24;
    d.version = 110;
    CurrentRufSearchList->Add(d);
    auto* search = new TSearchForm(nullptr, false, 0);
    int states = 0, choosers = 0;
    // One runner serves both dialogs, the chooser and the state window, and tells them apart by
    // type. Each run is counted, since the checks inside `play` would be skipped without a sound
    // if the window never opened.
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      if (auto* chooser = dynamic_cast<TFSelZfr*>(&dialog)) {
        ++choosers;
        chooser->BitBtnState->click();
        // The click has set the dialog's result, which is handed back as a real modal loop would
        // do.
        return chooser->result();
      }
      ++states;
      // The cast is to a reference, so a dialog of any other type throws std::bad_cast and doesn't
      // pass for the state window.
      auto& form = dynamic_cast<TStatZfrt&>(dialog);
      EXPECT_EQ(StatZfrt, &form);
      // The window's own poll runs every second; the test ticks by hand.
      EXPECT_TRUE(form.Timer1()->isActive());
      EXPECT_EQ(form.Timer1()->interval(), 1000);
      // Stopped before events are processed; a tick of its own would upset the poll count that a
      // test compares with 1.
      form.Timer1()->stop();
      form.show();
      QCoreApplication::processEvents();
      play(form);
      form.close();
      return 2;
    });
    // The test command works on the current row, so the row is selected first.
    search->ListView->setCurrentItem(search->ListView->topLevelItem(0));
    // The trigger returns after both dialogs have been run, so the counts and the cleared StatZfrt
    // can be checked straight after it.
    search->aTest->trigger();
    foundation::SetModalRunner(previous);
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(states, 1);
    EXPECT_EQ(StatZfrt, nullptr);
    search->close();
    delete search;
  }

  linebus::PtySite site;
  std::shared_ptr<sim::ZfrState> block;
  testsupport::AskFlag ask{0};
  testsupport::TempDir dir;

 private:
  TZVDConnection* saved_ = nullptr;
};

TEST_F(StateWindow, TicksPaintBothControllersAndTheModeIsWritten) {
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    // This value comes back in the window as "ОШИБКА (14)", while the other count, left as the
    // usual block has it, reads "Норма (26)".
    block->lk_queries[42] = 14;
    block->lk_queries[83] = 0x23;
  }
  OpenFromSearch([&](TStatZfrt& form) {
    StateControls ui(form);
    EXPECT_EQ(form.windowTitle(), "Состояние блока ЗФР-Л");
    EXPECT_EQ(ui.Get<QComboBox>("ComboRegimKS")->currentText(), "ЛК");
    // Pages 1 and 2 take turns with the mode: in "ЛК" the first is offered, and after the mode
    // write below the second replaces it. Page 5 stays hidden until its key chord.
    EXPECT_TRUE(ui.Get<QTabWidget>("PageControl")->isTabVisible(1));
    EXPECT_FALSE(ui.Get<QTabWidget>("PageControl")->isTabVisible(2));
    EXPECT_FALSE(ui.Get<QTabWidget>("PageControl")->isTabVisible(5));
    // The search entry already carries version 110, yet the label shows a question mark until the
    // first tick, so the number shown comes from the poll.
    EXPECT_EQ(ui.Get<QLabel>("LabelVersionKs")->text(), "Версия:?");
    form.Timer1Timer();
    EXPECT_EQ(ui.Get<QLabel>("StatusPanel0")->text(), "Ответ получен...");
    EXPECT_EQ(ui.Get<QLabel>("StatusPanel1")->text(), "Опросов: 1 Успешно: 1");
    EXPECT_EQ(ui.Get<QLabel>("LabelVersionKs")->text(), "Версия: 110");
    EXPECT_EQ(ui.Get<QLabel>("LabelCountA")->text(), "ОШИБКА (14)");
    // isHidden looks at the widget's own flag. isVisible would also depend on its parents and on
    // which page is in front.
    EXPECT_FALSE(ui.Get<QLabel>("ShapeCountA")->isHidden());
    EXPECT_EQ(ui.Get<QLabel>("LabelCountB")->text(), "Норма (26)");
    EXPECT_TRUE(ui.Get<QLabel>("ShapeCountB")->isHidden());
    EXPECT_EQ(ui.Get<QLabel>("LabelState")->text(), "Устройство безопасности");
    // The lamp keeps its look in a dynamic property as a number, so the enum value is cast before
    // comparing.
    EXPECT_EQ(ui.Get<QLabel>("Led1")->property("lampLook").toInt(), static_cast<int>(lift::Lamp::kLime));
    testsupport::Screenshot(form, "lift_state_ks");
    ui.Get<QTabWidget>("PageControl")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    testsupport::Screenshot(form, "lift_state_lk");

    // Ctrl+Shift+P shows the platform page.
    testsupport::PressKeys(form, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ui.Get<QTabWidget>("PageControl")->isTabVisible(5));

    ui.Get<QTabWidget>("PageControl")->setCurrentIndex(0);
    ui.Get<QComboBox>("ComboRegimKS")->setCurrentIndex(1);
    testsupport::ScriptedDialogs dialogs;
    // The notice must be scripted before the click, because it appears while the click is still
    // being handled.
    dialogs.Expect("Для смены режима работы\nтребуется снятие питания с КС...", IDOK);
    ui.Get<QPushButton>("ButtonWriteRegimKS")->click();
    EXPECT_EQ(ui.Get<QGroupBox>("GroupLk")->title(), "Лифт УКЛ");
    EXPECT_TRUE(ui.Get<QTabWidget>("PageControl")->isTabVisible(2));
    EXPECT_FALSE(ui.Get<QTabWidget>("PageControl")->isTabVisible(1));
  });
  std::lock_guard<std::mutex> lock(block->mutex);
  // Register 12 holds the mode, and 'Z' is the value for the one just chosen.
  // ServicePagesPollAndCommand presets the same value to open with page 2 on offer.
  EXPECT_EQ(block->registers[12], 'Z');
}

TEST_F(StateWindow, Zfr2mHasItsOwnLook) {
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    // The search entry still says 24, so the look must follow the identification read from the
    // block and not the list.
    block->id = 162;
  }
  OpenFromSearch([&](TStatZfrt& form) {
    StateControls ui(form);
    EXPECT_EQ(form.windowTitle(), "Состояние блока ЗФР-2М");
    EXPECT_EQ(ui.Get<QTabWidget>("PageControl")->tabText(0), "Блок ЗФР-2М");
    EXPECT_FALSE(ui.Get<QTabWidget>("PageControl")->isTabVisible(1));
    EXPECT_FALSE(ui.Get<QTabWidget>("PageControl")->isTabVisible(2));
    EXPECT_TRUE(ui.Get<QGroupBox>("GroupRegim")->isHidden());
    EXPECT_TRUE(ui.Get<QGroupBox>("GroupLk")->isHidden());
    EXPECT_EQ(ui.Get<QLabel>("LabelLoop1")->text(), "Шлейф 1 (X2.1)");
    EXPECT_EQ(ui.Get<QLabel>("LabelLoop5")->text(), "Шлейф 5 (X2.5)");
    // Checked again after a tick, because a poll must not bring back the page that this block
    // doesn't have.
    form.Timer1Timer();
    EXPECT_FALSE(ui.Get<QTabWidget>("PageControl")->isTabVisible(1));
    testsupport::Screenshot(form, "lift_state_zfr2m");
  });
}

TEST_F(StateWindow, ServicePagesPollAndCommand) {
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->registers[12] = 'Z';
    block->ukl[0] = {0x65, 0};
    // The window shows the eight bytes last to first, with dashes after the first pair and before
    // the last: EF-CDAB89674523-01.
    block->touch_key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    block->touch_code = {1, 0, 0, 0, 0, 0, 0, 0};
    block->event = 0x40;
    // Ends as 170, so the final check can't pass on the value set here.
    block->registers[16] = 165;
    block->talk = 0x42;
  }
  OpenFromSearch([&](TStatZfrt& form) {
    StateControls ui(form);
    auto* pages = ui.Get<QTabWidget>("PageControl");
    EXPECT_TRUE(pages->isTabVisible(2));
    pages->setCurrentIndex(2);
    form.Timer1Timer();
    EXPECT_EQ(ui.Get<QLabel>("LabelUklFloor")->text(), "5");
    // The speed is entered as such but kept in the block as a divisor: 6918 is found as 36 in the
    // last checks, while the field goes on showing 6918.
    ui.Get<QLineEdit>("EditUklSpeed")->setText("6918");
    ui.Get<QPushButton>("ButtonWriteX")->click();
    EXPECT_EQ(ui.Get<QLabel>("StatusPanel0")->text(), "Скорость обмена записана...");
    EXPECT_EQ(ui.Get<QLineEdit>("EditUklSpeed")->text(), "6918");
    testsupport::Screenshot(form, "lift_state_ukl");

    pages->setCurrentIndex(3);
    form.Timer1Timer();
    auto* keys = ui.Get<QListWidget>("ListKeys");
    // ASSERT leaves only this callback, not the test: the runner still closes the window
    // afterwards. It guards item(0), which is null for an empty list.
    ASSERT_EQ(keys->count(), 1);
    EXPECT_EQ(keys->item(0)->text(), "Новый ключ:EF-CDAB89674523-01 Счит.№ 1");
    testsupport::Screenshot(form, "lift_state_touch");

    pages->setCurrentIndex(4);
    ui.Get<QPushButton>("ButtonTK")->click();
    EXPECT_EQ(ui.Get<QLabel>("LabelTkResult")->text(), "Результат: 100   (120-20)");
    testsupport::Screenshot(form, "lift_state_test");

    // Page 5 is revealed directly here; the key chord that normally shows it has its check in the
    // first test.
    pages->setTabVisible(5, true);
    pages->setCurrentIndex(5);
    form.Timer1Timer();
    // A code being typed stays through the poll's ticks.
    auto* brake = ui.Get<QLineEdit>("EditKveBreak");
    // Kept so that the field can be put back after the typed code has served its purpose.
    const QString shown = brake->text();
    brake->setText("120");
    form.Timer1Timer();
    EXPECT_EQ(brake->text(), "120") << "the poll typed over the operator's code";
    {
      // The platform silent at "Записать настройки": a box, nothing written.
      const auto bytes = [&] {
        // The helper takes the block's mutex itself, and std::mutex can't be locked twice by one
        // thread, so it must be called outside the scopes that hold the lock. It copies params 3
        // to 6, as the end of the range is excluded.
        std::lock_guard<std::mutex> lock(block->mutex);
        return std::vector<uint8_t>(block->params.begin() + 3, block->params.begin() + 7);
      };
      const std::vector<uint8_t> before = bytes();
      {
        std::lock_guard<std::mutex> lock(block->mutex);
        // Zero leaves the block with no answers to give, so reading the thresholds fails; -1
        // further down lets it answer again for the rest of the test.
        block->answers_left = 0;
      }
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Не удалось прочитать пороги из подъемника: запись не выполнена", IDOK);
      ui.Get<QPushButton>("Button2")->click();
      // Exactly one box: the failed read ends the command, with no second notice after it.
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      {
        std::lock_guard<std::mutex> lock(block->mutex);
        block->answers_left = -1;
      }
      // The write depends on a successful read, so the four bytes must be as before, and the typed
      // code must still be in the field for another try.
      EXPECT_EQ(bytes(), before);
      EXPECT_EQ(brake->text(), "120");
    }
    brake->setText(shown);
    testsupport::Screenshot(form, "lift_state_kve");

    pages->setCurrentIndex(6);
    EXPECT_TRUE(ui.Get<QRadioButton>("RadioTalk2")->isChecked());
    EXPECT_FALSE(ui.Get<QLabel>("ImageTalkLink")->isHidden());
    ui.Get<QRadioButton>("RadioTalk3")->click();
    testsupport::Screenshot(form, "lift_state_talk");
  });
  std::lock_guard<std::mutex> lock(block->mutex);
  EXPECT_EQ(block->ukl_divisor, 36);
  EXPECT_EQ(block->registers[16], 170);
}

}  // namespace
