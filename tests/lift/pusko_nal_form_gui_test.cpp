// The commissioning window on a lift dispatch block of the simulator over a
// pseudo-terminal: opened by the line search's setup command, the read at
// showing with and without the lift controller, a group write from the
// controls, the parameter set file, and screenshots.

#include "lift/ui/pusko_nal_form.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "lift/ui/graph_ig_form.h"
#include "lift/ui/live_ig_frame.h"
#include "lift/ui/porog_frame.h"
#include "lift/ui/sig_mon_form.h"
#include "lift/ui/register_lift.h"
#include "lift/ui/update_form.h"
#include "support/key_chord.h"
#include "support/run_program.h"
#include "lift/sig_names.h"
#include "lift/zfr_link.h"
#include "lines/ui/search_form.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "sim/zfr_sim.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"
#include "foundation/number_text.h"

namespace {

constexpr uint8_t kAddress = 5;

// The window's controls by their object names.
struct Controls {
  explicit Controls(QWidget& form) {
    StatusMessage = form.findChild<QLabel*>("StatusMessage");
    EXPECT_NE(StatusMessage, nullptr) << "StatusMessage";
    StatusFile = form.findChild<QLabel*>("StatusFile");
    EXPECT_NE(StatusFile, nullptr) << "StatusFile";
    BitBtnSave = form.findChild<QPushButton*>("BitBtnSave");
    EXPECT_NE(BitBtnSave, nullptr) << "BitBtnSave";
    ButtonSaveAll = form.findChild<QPushButton*>("ButtonSaveAll");
    EXPECT_NE(ButtonSaveAll, nullptr) << "ButtonSaveAll";
    SpinPorogR0 = form.findChild<QSpinBox*>("SpinPorogR0");
    EXPECT_NE(SpinPorogR0, nullptr) << "SpinPorogR0";
    LabelVersionKs = form.findChild<QLabel*>("LabelVersionKs");
    EXPECT_NE(LabelVersionKs, nullptr) << "LabelVersionKs";
    TabIg = form.findChild<QWidget*>("TabIg");
    EXPECT_NE(TabIg, nullptr) << "TabIg";
    TabPorogLk = form.findChild<QWidget*>("TabPorogLk");
    EXPECT_NE(TabPorogLk, nullptr) << "TabPorogLk";
    TabMemory = form.findChild<QWidget*>("TabMemory");
    EXPECT_NE(TabMemory, nullptr) << "TabMemory";
    CheckBoxInv0 = form.findChild<QCheckBox*>("CheckBoxInv0");
    EXPECT_NE(CheckBoxInv0, nullptr) << "CheckBoxInv0";
    SpinPorogR4L = form.findChild<QSpinBox*>("SpinPorogR4L");
    EXPECT_NE(SpinPorogR4L, nullptr) << "SpinPorogR4L";
    SpinPorogR4H = form.findChild<QSpinBox*>("SpinPorogR4H");
    EXPECT_NE(SpinPorogR4H, nullptr) << "SpinPorogR4H";
    SpinIgTime = form.findChild<QSpinBox*>("SpinIgTime");
    EXPECT_NE(SpinIgTime, nullptr) << "SpinIgTime";
    ButtonWriteIg = form.findChild<QPushButton*>("ButtonWriteIg");
    EXPECT_NE(ButtonWriteIg, nullptr) << "ButtonWriteIg";
    SpinMaxBs = form.findChild<QSpinBox*>("SpinMaxBs");
    EXPECT_NE(SpinMaxBs, nullptr) << "SpinMaxBs";
    CheckBoxBtn7 = form.findChild<QCheckBox*>("CheckBoxBtn7");
    EXPECT_NE(CheckBoxBtn7, nullptr) << "CheckBoxBtn7";
    BitBtnRead = form.findChild<QPushButton*>("BitBtnRead");
    EXPECT_NE(BitBtnRead, nullptr) << "BitBtnRead";
    PageControl = form.findChild<QTabWidget*>("PageControl");
    EXPECT_NE(PageControl, nullptr) << "PageControl";
    SpinSize = form.findChild<QSpinBox*>("SpinSize");
    EXPECT_NE(SpinSize, nullptr) << "SpinSize";
    ButtonEpromLk = form.findChild<QPushButton*>("ButtonEpromLk");
    EXPECT_NE(ButtonEpromLk, nullptr) << "ButtonEpromLk";
    GridMemory = form.findChild<QTableWidget*>("GridMemory");
    EXPECT_NE(GridMemory, nullptr) << "GridMemory";
    ButtonUpdateLk = form.findChild<QPushButton*>("ButtonUpdateLk");
    EXPECT_NE(ButtonUpdateLk, nullptr) << "ButtonUpdateLk";
    TabSetup = form.findChild<QWidget*>("TabSetup");
    EXPECT_NE(TabSetup, nullptr) << "TabSetup";
    TabLink = form.findChild<QWidget*>("TabLink");
    EXPECT_NE(TabLink, nullptr) << "TabLink";
    TabPu = form.findChild<QWidget*>("TabPu");
    EXPECT_NE(TabPu, nullptr) << "TabPu";
    TabLiftType = form.findChild<QWidget*>("TabLiftType");
    EXPECT_NE(TabLiftType, nullptr) << "TabLiftType";
    TabDevices = form.findChild<QWidget*>("TabDevices");
    EXPECT_NE(TabDevices, nullptr) << "TabDevices";
    TabIfgz = form.findChild<QWidget*>("TabIfgz");
    EXPECT_NE(TabIfgz, nullptr) << "TabIfgz";
    TabSignals = form.findChild<QWidget*>("TabSignals");
    EXPECT_NE(TabSignals, nullptr) << "TabSignals";
    TabPorog = form.findChild<QWidget*>("TabPorog");
    EXPECT_NE(TabPorog, nullptr) << "TabPorog";
    LED_IG1 = form.findChild<QLabel*>("LED_IG1");
    EXPECT_NE(LED_IG1, nullptr) << "LED_IG1";
    SpinCmd = form.findChild<QSpinBox*>("SpinCmd");
    EXPECT_NE(SpinCmd, nullptr) << "SpinCmd";
    ButtonOnce = form.findChild<QPushButton*>("ButtonOnce");
    EXPECT_NE(ButtonOnce, nullptr) << "ButtonOnce";
    SpinAdr = form.findChild<QSpinBox*>("SpinAdr");
    EXPECT_NE(SpinAdr, nullptr) << "SpinAdr";
    LabelShare = form.findChild<QLabel*>("LabelShare");
    EXPECT_NE(LabelShare, nullptr) << "LabelShare";
    LabelMessage = form.findChild<QLabel*>("LabelMessage");
    EXPECT_NE(LabelMessage, nullptr) << "LabelMessage";
  }
  QLabel* StatusMessage = nullptr;
  QLabel* StatusFile = nullptr;
  QPushButton* BitBtnSave = nullptr;
  QPushButton* ButtonSaveAll = nullptr;
  QSpinBox* SpinPorogR0 = nullptr;
  QLabel* LabelVersionKs = nullptr;
  QWidget* TabIg = nullptr;
  QWidget* TabPorogLk = nullptr;
  QWidget* TabMemory = nullptr;
  QCheckBox* CheckBoxInv0 = nullptr;
  QSpinBox* SpinPorogR4L = nullptr;
  QSpinBox* SpinPorogR4H = nullptr;
  QSpinBox* SpinIgTime = nullptr;
  QPushButton* ButtonWriteIg = nullptr;
  QSpinBox* SpinMaxBs = nullptr;
  QCheckBox* CheckBoxBtn7 = nullptr;
  QPushButton* BitBtnRead = nullptr;
  QTabWidget* PageControl = nullptr;
  QSpinBox* SpinSize = nullptr;
  QPushButton* ButtonEpromLk = nullptr;
  QTableWidget* GridMemory = nullptr;
  QPushButton* ButtonUpdateLk = nullptr;
  QWidget* TabSetup = nullptr;
  QWidget* TabLink = nullptr;
  QWidget* TabPu = nullptr;
  QWidget* TabLiftType = nullptr;
  QWidget* TabDevices = nullptr;
  QWidget* TabIfgz = nullptr;
  QWidget* TabSignals = nullptr;
  QWidget* TabPorog = nullptr;
  QLabel* LED_IG1 = nullptr;
  QSpinBox* SpinCmd = nullptr;
  QPushButton* ButtonOnce = nullptr;
  QSpinBox* SpinAdr = nullptr;
  QLabel* LabelShare = nullptr;
  QLabel* LabelMessage = nullptr;
};


bool TabShown(TPuskoNal& form, QWidget* page) {
  auto* tabs = form.findChild<QTabWidget*>("PageControl");
  return tabs->isTabVisible(tabs->indexOf(page));
}

class CommissioningWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    block = sim::UsualZfr(kAddress);
    site.line.SetDevice(kAddress, sim::ZfrDevice(block));
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = dir.path();
    devkit::ForgetFamily("lift");
    devkit::RegisterFamily("lift", &lift_ui::RegisterLift);
  }
  void TearDown() override {
    devkit::ForgetFamily("lift");
    CurrentConnection = saved_;
  }
  // "Настройка..." of the search window on the block; `play` runs in place
  // of the modal loop.
  void OpenFromSearch(const std::function<void(TPuskoNal&)>& play) {
    testsupport::Setting<int> count{SiteCount, 1};
    CurrentRufSearchList->Clear();
    SRufDevice d;
    d.id = 24;
    d.address = kAddress;
    d.kind = 24;
    d.version = 110;
    CurrentRufSearchList->Add(d);
    auto* search = new TSearchForm(nullptr, false, 0);
    int shown = 0;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      ++shown;
      auto& form = dynamic_cast<TPuskoNal&>(dialog);
      EXPECT_EQ(PuskoNal, &form);
      form.show();
      QCoreApplication::processEvents();
      play(form);
      form.close();
      return 0;
    });
    search->ListView->setCurrentItem(search->ListView->topLevelItem(0));
    search->aSetup->trigger();
    foundation::SetModalRunner(previous);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PuskoNal, nullptr);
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

TEST_F(CommissioningWindow, ReadsEverythingWithTheLiftControllerAndWritesAGroup) {
  OpenFromSearch([&](TPuskoNal& form) {
    Controls ui(form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Пуско-наладочные работы: Адрес 5");
    EXPECT_EQ(ui.StatusMessage->text().toStdString(), "Прочитано 100% данных ...");
    EXPECT_EQ(ui.StatusFile->text().toStdString(), "Нет файла для проверки...");
    EXPECT_TRUE(ui.BitBtnSave->isEnabled());
    EXPECT_TRUE(ui.ButtonSaveAll->isEnabled());
    EXPECT_EQ(form.core().GroupLedMask(), 127);
    EXPECT_EQ(ui.SpinPorogR0->value(), 240);
    EXPECT_EQ(ui.LabelVersionKs->text().toStdString(), "Версия КС: 110");
    EXPECT_TRUE(TabShown(form, ui.TabIg));
    EXPECT_TRUE(TabShown(form, ui.TabPorogLk));
    EXPECT_FALSE(TabShown(form, ui.TabMemory));
    EXPECT_EQ(ui.CheckBoxInv0->text().toStdString(), "Вне зоны точной остановки (260)");
    testsupport::Screenshot(form, "lift_commissioning");

    // ИГ settings typed and written.
    ui.SpinPorogR0->setValue(240);
    ui.SpinPorogR4L->setValue(71);
    ui.SpinPorogR4H->setValue(54);
    ui.SpinIgTime->setValue(5);
    ui.ButtonWriteIg->click();
    EXPECT_EQ(ui.StatusMessage->text().toStdString(), "Настройки ИГ: Успешно записано...");
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      EXPECT_EQ(block->params[3], 15);
      EXPECT_EQ(block->params[4], 184);
      EXPECT_EQ(block->params[5], 201);
      EXPECT_EQ(block->params[10], 5);
      EXPECT_EQ(block->params[6], 149);
    }

    // The parameter set: saved, a box changed, read back.
    const std::string file = dir.File("set.lcf");
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, file);
      ui.BitBtnSave->click();
    }
    ui.SpinMaxBs->setValue(10);
    ui.CheckBoxBtn7->setChecked(true);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, file);
      ui.BitBtnRead->click();
    }
    EXPECT_EQ(ui.SpinMaxBs->value(), 250);
    EXPECT_FALSE(ui.CheckBoxBtn7->isChecked());
    EXPECT_EQ(form.windowTitle().toStdString(), "Пуско-наладочные работы  лифта: Адрес5");

    // Ctrl+M shows the memory page.
    testsupport::PressKeys(form, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(TabShown(form, ui.TabMemory));
    EXPECT_EQ(ui.PageControl->currentWidget(), ui.TabMemory);

    // A table dump of 100 bytes reads 6 rows.
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      block->params[0x51] = 0xAB;
    }
    ui.SpinSize->setValue(100);
    ui.ButtonEpromLk->click();
    EXPECT_EQ(ui.GridMemory->item(6, 2)->text().toStdString(), "AB");
    EXPECT_EQ(ui.GridMemory->item(7, 1), nullptr);
    EXPECT_EQ(ui.StatusMessage->text().toStdString(), "Чтение закончено...");

    // The firmware update window refuses an image under 1024 bytes.
    const std::string bin = dir.File("small.bin"), hex = dir.File("small.hex");
    testsupport::WriteFileBytes(bin, std::string(1000, '\x11'));
    ASSERT_TRUE(testsupport::RunProgram({"srec_cat", bin, "-binary", "-o", hex, "-intel", "-crlf"}));
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Проверять идентификаторы плат?", IDNO);
    dialogs.Expect("", IDOK, hex);
    dialogs.Expect("Не удается прочитать HEX данные из файла...", IDOK);
    const ModalRunner outer = foundation::SetModalRunner([&](QDialog& dialog) {
      auto& update = dynamic_cast<TFUpdate&>(dialog);
      EXPECT_EQ(UpdateWindow, &update);
      EXPECT_EQ(update.LabelKind->text().toStdString(), "Лифтовой контроллер");
      update.show();
      while (update.isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      EXPECT_EQ(update.result(), 1);
      testsupport::Screenshot(update, "lift_firmware_update");
      return 0;
    });
    ui.ButtonUpdateLk->click();
    foundation::SetModalRunner(outer);
    EXPECT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(UpdateWindow, nullptr);
  });
}

// The read at showing puts each step in the status line as it goes, and the
// window's bounds live in the program settings' section of the window.
TEST_F(CommissioningWindow, ReadingShowsItsStepsAndTheBoundsAreKeptInTheSettings) {
  TFastIniFile ini(dir.File("params.ini"));
  testsupport::Setting<TFastIniFile*> params{ParamsIni, &ini};
  ini.StoreBounds("TPuskoNal", 30, 40, 1010, 720);
  std::vector<std::string> seen;
  QSize closed_at;
  {
    TPuskoNal form(nullptr, 0, kAddress);
    EXPECT_EQ(form.width(), 1010);
    EXPECT_EQ(form.height(), 720);
    auto* status = form.findChild<QLabel*>("StatusMessage");
    const std::function<void()> repaint = form.core().repaint;
    form.core().repaint = [&] {
      repaint();
      seen.push_back(status->text().toStdString());
    };
    form.show();
    EXPECT_EQ(status->text().toStdString(), "Прочитано 100% данных ...");
    // A size of the operator's (the window keeps at least its layout's).
    form.resize(1060, 730);
    closed_at = form.size();
    form.close();
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "Выполняется чтение...");
  EXPECT_NE(std::find(seen.begin(), seen.end(), ": Успешно прочитано..."), seen.end());
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(ini.LoadBounds("TPuskoNal", left, top, width, height));
  EXPECT_EQ(width, closed_at.width());
  EXPECT_EQ(height, closed_at.height());
  EXPECT_NE(closed_at, QSize(1010, 720));
}

TEST_F(CommissioningWindow, LiftTypesPageMakesTheFileAndAddsAType) {
  testsupport::Setting<int32_t> types{LiftTypeCount, 6};
  testsupport::Setting<std::string> path{SigNamesFilePath, SigNamesFilePath};
  OpenFromSearch([&](TPuskoNal& form) {
    auto* tabs = form.findChild<QTabWidget*>("PageControl");
    auto* page = form.findChild<QWidget*>("TabSignals");
    auto* defaults = form.findChild<QPushButton*>("ButtonDefaultNames");
    auto* editor = form.findChild<QGroupBox*>("GroupTypeEditor");
    tabs->setCurrentWidget(page);
    EXPECT_TRUE(defaults->isVisibleTo(&form));
    EXPECT_FALSE(editor->isVisibleTo(&form));
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Файл SigNames.ini создан...", IDOK);
    defaults->click();
    EXPECT_EQ(SigNamesFilePath, dir.File("SigNames.ini"));
    EXPECT_FALSE(defaults->isVisibleTo(&form));
    EXPECT_TRUE(editor->isVisibleTo(&form));
    EXPECT_EQ(form.findChild<QLineEdit*>("EditSig8")->text().toStdString(), "Тип 0.65 и 0.71 м/c");
    for (int i = 0; i < 8; ++i)
      form.findChild<QCheckBox*>(QString("CheckBoxSigDelay%1").arg(i))->setChecked(i < 4);
    form.findChild<QPushButton*>("ButtonSigSave")->click();
    EXPECT_EQ(GetAlarmTimeMask(0), 240);

    dialogs.Expect("Создан новый тип лифта на основе текущего...", IDOK);
    form.findChild<QPushButton*>("ButtonNewType")->click();
    EXPECT_EQ(LiftTypeCount, 7);
    EXPECT_EQ(form.findChild<QListWidget*>("ListLiftType")->count(), 7);
    EXPECT_EQ(GetSignalName(6, 8), "Тип 0.65 и 0.71 м/c");
    EXPECT_EQ(GetAlarmTimeMask(6), 240);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    testsupport::Screenshot(form, "lift_types_page");
  });
}

// The floor strip marks a change of floor with a tick that narrows over the
// next five columns, and the cursor of the next sample stands on every
// strip while the view runs.
TEST(LiveViewStrips, FloorChangeTicksAndTheCursorOnEveryStrip) {
  testsupport::EnsureApp();
  QWidget parent;
  TFrameLiveIg frame(&parent, nullptr);
  frame.Timer()->stop();
  lift::LiveView& view = frame.core();
  for (int i = 0; i < lift::kLiveSamples; ++i) view.floors[static_cast<size_t>(i)] = i < 100 ? 1 : 2;
  view.position = 20;  // running: the next sample goes into column 21
  const QImage floor = frame.PaintFloor->grab().toImage();
  const QImage flag = frame.PaintFlag1->grab().toImage();
  const QImage graph = frame.PaintGraph->grab().toImage();
  view.position = lift::kLiveSamples;
  const QColor red(0xFF, 0, 0), magenta(0xFF, 0, 0xFF), floor2(0xC8, 0xD5, 0xD1);
  // Column 100 (pixel 101) is the change to floor 2; pixels 102..106 carry
  // ticks of half-height 5, 4, 3, 2, 1 around the middle row 9.
  EXPECT_EQ(floor.pixelColor(101, 2), red);
  for (int k = 0; k < 5; ++k) {
    const int x = 102 + k, half = 5 - k;
    SCOPED_TRACE(x);
    EXPECT_EQ(floor.pixelColor(x, 9 - half), red);
    EXPECT_EQ(floor.pixelColor(x, 9 + half), red);
    EXPECT_EQ(floor.pixelColor(x, 9 - half - 1), floor2);
    EXPECT_EQ(floor.pixelColor(x, 9 + half + 1), floor2);
  }
  EXPECT_EQ(floor.pixelColor(107, 9), floor2);
  // The cursor.
  EXPECT_EQ(floor.pixelColor(21, 9), magenta);
  EXPECT_EQ(flag.pixelColor(21, 2), magenta);
  EXPECT_EQ(graph.pixelColor(21, 100), magenta);
  EXPECT_NE(flag.pixelColor(22, 2), magenta);
}

TEST(ThresholdFrame, VoltsAndStoredBytes) {
  testsupport::EnsureApp();
  QWidget parent;
  TFramePorogLK frame(&parent);
  // A whole number of volts 1..95 is taken; anything else is refused with
  // the range and the threshold stays (200 is not cut to 95, "abc" is not
  // read as 1).
  struct Case {
    const char* typed;
    int volts;  // 0: refused
  };
  for (const Case c : {Case{"37", 37}, Case{" 12 ", 12}, Case{"95", 95}, Case{"1", 1}, Case{"200", 0}, Case{"0", 0},
                       Case{"-3", 0}, Case{"abc", 0}, Case{"37,5", 0}, Case{"12 В", 0}, Case{"", 0}}) {
    frame.SetVolts(20);
    testsupport::ScriptedDialogs dialogs;
    if (c.volts == 0)
      dialogs.Expect(std::string("Значение «") + c.typed + "» не принято: введите число от 1 до 95", IDOK);
    EXPECT_EQ(frame.SetVoltsText(c.typed), c.volts != 0) << c.typed;
    EXPECT_EQ(frame.Volts(), c.volts != 0 ? c.volts : 20) << c.typed;
  }
  // The label's input dialog is the way in.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Задайте пороговое напряжение в вольтах", IDOK, "300");
    dialogs.Expect("Значение «300» не принято: введите число от 1 до 95", IDOK);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(frame.LabelValue, &press);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(frame.Volts(), 20);
  }
  frame.SetByte(100);
  EXPECT_EQ(frame.Volts(), 37);
  EXPECT_EQ(frame.GetByte(), 99);
  EXPECT_EQ(frame.LabelValue->text().toStdString(), "37  В");
  frame.SetVolts(95);
  EXPECT_EQ(frame.GetByte(), 255);
  frame.SetVolts(1);
  EXPECT_EQ(frame.GetByte(), 2);
}

TEST_F(CommissioningWindow, WithoutTheLiftControllerOnlyItsOwnPagesShow) {
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->lk_present = false;
  }
  OpenFromSearch([&](TPuskoNal& form) {
    Controls ui(form);
    EXPECT_TRUE(TabShown(form, ui.TabSetup));
    EXPECT_TRUE(TabShown(form, ui.TabLink));
    EXPECT_TRUE(TabShown(form, ui.TabPu));
    for (QWidget* page : {ui.TabLiftType, ui.TabDevices, ui.TabIg, ui.TabIfgz, ui.TabSignals, ui.TabPorog,
                          ui.TabPorogLk, ui.TabMemory})
      EXPECT_FALSE(TabShown(form, page)) << page->objectName().toStdString();
    EXPECT_TRUE(ui.BitBtnSave->isEnabled());
    EXPECT_FALSE(ui.LED_IG1->isVisible());
    testsupport::Screenshot(form, "lift_commissioning_without_lk");

    // The link check page: three good answers and one from nobody.
    ui.PageControl->setCurrentWidget(ui.TabLink);
    ui.SpinCmd->setValue(255);
    for (int i = 0; i < 3; ++i) ui.ButtonOnce->click();
    ui.SpinAdr->setValue(77);
    ui.ButtonOnce->click();
    EXPECT_EQ(ui.LabelShare->text().toStdString(), "75 %");
    EXPECT_EQ(ui.LabelMessage->text().toStdString(), "Ошибка 1");
    EXPECT_EQ(form.core().address(), kAddress);
  });
}

TEST_F(CommissioningWindow, LiveViewSignalMonitorAndTripViewersOpenFromTheWindow) {
  OpenFromSearch([&](TPuskoNal& form) {
    // The live view records 350 samples and stops without run-on.
    TFrameLiveIg* live = form.LiveView();
    ASSERT_NE(live, nullptr);
    auto* tabs = form.findChild<QTabWidget*>("PageControl");
    tabs->setCurrentWidget(form.findChild<QWidget*>("TabIg"));
    live->CheckBoxRecord->setChecked(true);
    live->ButtonStart->click();
    EXPECT_FALSE(form.findChild<QPushButton*>("ButtonWriteIg")->isEnabled());
    EXPECT_EQ(live->Timer()->interval(), 100);
    // A tick whose answer is late on a loaded machine records nothing, so
    // the ticks go on until the view stops by itself (bounded).
    for (int i = 0; i < 3500 && live->core().Running(); ++i) live->TimerTick();
    EXPECT_FALSE(live->core().Running());
    EXPECT_TRUE(live->ButtonStart->isEnabled());
    EXPECT_TRUE(form.findChild<QPushButton*>("ButtonWriteIg")->isEnabled());
    EXPECT_EQ(live->Timer()->interval(), 1000);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("Адрес5.ig")).size(), 350u * 16);
    EXPECT_TRUE(live->ButtonBrowseEnd->isVisibleTo(&form));
    testsupport::Screenshot(form, "lift_live_view");

    // The signal monitor: one at a time, closed with the window.
    form.findChild<QPushButton*>("ButtonSigMonitor")->click();
    ASSERT_NE(SigMon, nullptr);
    TSigMon* monitor = SigMon;
    form.findChild<QPushButton*>("ButtonSigMonitor")->click();
    EXPECT_EQ(SigMon, monitor);
    EXPECT_EQ(monitor->windowTitle(), "Сигналы лифта: Адрес5");

    // The trip-log viewers of this block.
    form.findChild<QPushButton*>("ButtonIfgzTrips")->click();
    ASSERT_NE(GraphIG, nullptr);
    EXPECT_FALSE(GraphIG->IgMode());
    GraphIG->close();
    QCoreApplication::processEvents();
  });
  EXPECT_EQ(SigMon, nullptr);
  EXPECT_EQ(GraphIG, nullptr);
}

// The ИГ group read stops at byte 4: the fields it did not reach show
// nothing and "Записать" sends nothing; the voltage fields are read with
// either separator, and "Тарировка" right after "Измерить" keeps the
// coefficient.
TEST_F(CommissioningWindow, AHalfReadGroupIsNotWrittenAndCalibrationsReadTheComma) {
  OpenFromSearch([&](TPuskoNal& form) {
    Controls ui(form);
    ZfrLink& link = form.core().link;
    auto taken = [&] {
      std::lock_guard<std::mutex> lock(block->mutex);
      return block->taken;
    };
    // The line commands of one parameter read.
    uint8_t v = 0;
    ASSERT_TRUE(link.ReadLkByte(0, &v));
    const int before = taken();
    ASSERT_TRUE(link.ReadLkByte(0, &v));
    const int per_read = taken() - before;
    std::array<uint8_t, 256> params{};
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      params = block->params;
      block->answers_left = 3 * per_read;  // bytes 11, 10 and 3; 4 fails
    }
    form.findChild<QPushButton*>("ButtonReadIg")->click();
    EXPECT_EQ(ui.SpinPorogR0->text().toStdString(), "240");
    EXPECT_EQ(ui.SpinPorogR4L->text().toStdString(), "");
    EXPECT_EQ(ui.SpinPorogR4H->text().toStdString(), "");
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      block->answers_left = -1;
    }
    // The refusal stands once, whole, in its box: not again in the message
    // panel, and the window keeps its width.
    const int width_before_refusal = form.width();
    ui.ButtonWriteIg->click();
    EXPECT_EQ(form.RefusalText(), "Настройки ИГ: Низ 4-х: Значение «» не принято: введите число от 0 до 255");
    EXPECT_EQ(ui.StatusMessage->text().indexOf(QString::fromUtf8("не принято")), -1);
    testsupport::Screenshot(form, "lift_commissioning_refusal");
    EXPECT_EQ(form.width(), width_before_refusal);
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      for (int b : {3, 4, 5, 6, 10, 11}) EXPECT_EQ(block->params[b], params[b]) << "byte " << b;
    }

    // "Тарировка" of the line with a comma: 24.7 x 400 / 96 = 102.9.
    auto* line_voltage = form.findChild<QLineEdit*>("EditULine");
    auto* line_coefficient = form.findChild<QSpinBox*>("SpinULine");
    line_voltage->setText("24,7");
    form.findChild<QPushButton*>("ButtonCalibrateLine")->click();
    EXPECT_EQ(line_coefficient->value(), 102);
    // A text that is not one number is refused with the range.
    line_voltage->setText("24,7 В");
    form.findChild<QPushButton*>("ButtonCalibrateLine")->click();
    EXPECT_EQ(line_coefficient->value(), 102);
    const std::string separator(1, foundation::SystemDecimalSeparator());
    EXPECT_EQ(form.RefusalText(), "Напряжение линии (В): Значение «24,7 В» не принято: "
                                  "введите число от 0" + separator + "0 до 61" + separator + "2");
    testsupport::Screenshot(form, "lift_commissioning_line_refusal");
    EXPECT_EQ(form.width(), width_before_refusal);

    // +110 V: "Измерить" shows 141 x 200 / 256 = 110.16 with the user's
    // separator, and "Тарировка" reads it back as 141.
    auto* k110 = form.findChild<QSpinBox*>("SpinK110");
    auto* supply = form.findChild<QLineEdit*>("EditU110");
    k110->setValue(141);
    form.findChild<QPushButton*>("ButtonMeasure110")->click();
    EXPECT_EQ(supply->text().toStdString(), std::string("110") + foundation::SystemDecimalSeparator() + "2");
    form.findChild<QPushButton*>("ButtonCalibrate110")->click();
    EXPECT_EQ(k110->value(), 141);
    supply->setText("110,2");
    form.findChild<QPushButton*>("ButtonCalibrate110")->click();
    EXPECT_EQ(k110->value(), 141);
  });
}

// A file dialog of the parameter sets that changes the working folder does
// not leave it changed: the set is saved and read back, and the folder is
// the one before each button.
TEST_F(CommissioningWindow, ParameterSetDialogsPutTheWorkingFolderBack) {
  const std::string file = dir.File("kept.lcf");
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(elsewhere)));
  OpenFromSearch([&](TPuskoNal& form) {
    Controls ui(form);
    const QString before = QDir::currentPath();
    std::vector<std::string> kinds;
    const DialogHandler previous = foundation::SetDialogHandler([&](const DialogRequest& r) {
      kinds.push_back(r.kind);
      EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere)));
      return DialogAnswer{IDOK, file};
    });
    ui.BitBtnSave->click();
    EXPECT_EQ(QDir::currentPath(), before);
    ui.BitBtnRead->click();
    EXPECT_EQ(QDir::currentPath(), before);
    foundation::SetDialogHandler(previous);
    QDir::setCurrent(before);
    EXPECT_EQ(kinds, (std::vector<std::string>{"savefile", "openfile"}));
    EXPECT_EQ(form.windowTitle().toStdString(), "Пуско-наладочные работы  лифта: Адрес5");
  });
}

// While a firmware load runs on its thread, the link check's poll of the
// window waits: no exchange of the main thread goes beside the load's on
// the one connection, and the poll goes on after it.
TEST_F(CommissioningWindow, LinkCheckPollWaitsWhileFirmwareLoads) {
  // A communication controller of version 110 takes the byte stream: 1024
  // bytes from address 0.
  std::string image(1024, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  const std::string bin = dir.File("ks.bin"), hex = dir.File("ks.hex");
  testsupport::WriteFileBytes(bin, image);
  ASSERT_TRUE(testsupport::RunProgram({"srec_cat", bin, "-binary", "-o", hex, "-intel", "-crlf"}));
  OpenFromSearch([&](TPuskoNal& form) {
    Controls ui(form);
    auto* total = form.findChild<QLabel*>("LabelTotal");
    auto polls = [&] { return total->text().startsWith("Всего:") ? total->text().mid(6).toInt() : 0; };
    ui.PageControl->setCurrentWidget(ui.TabLink);
    form.findChild<QPushButton*>("ButtonStart")->click();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return polls() >= 2; }));

    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Проверять идентификаторы плат?", IDNO);
    dialogs.Expect("", IDOK, hex);
    dialogs.Expect("Успешно записано...", IDOK);
    int during = -1, after = -1;
    const ModalRunner outer = foundation::SetModalRunner([&](QDialog& dialog) {
      auto& update = dynamic_cast<TFUpdate&>(dialog);
      during = polls();
      update.show();
      while (update.isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      after = polls();
      EXPECT_EQ(update.result(), -1);
      return 0;
    });
    form.findChild<QPushButton*>("ButtonUpdateKs")->click();
    foundation::SetModalRunner(outer);
    EXPECT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_GE(during, 2);
    EXPECT_EQ(after, during);
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return polls() > after; }));
    form.findChild<QPushButton*>("ButtonStop")->click();
  });
}

// A parameter set file with a value no field holds is refused whole: a box
// names the key, nothing changes in the window and nothing is written.
TEST_F(CommissioningWindow, AParameterSetWithAValueNoByteHoldsIsRefused) {
  const std::string file = dir.File("wide.lcf");
  testsupport::WriteFileBytes(file, "[Point]\r\nName=x\r\n[Params]\r\nPorogR0=300\r\nUseOpen=1\r\n");
  OpenFromSearch([&](TPuskoNal& form) {
    Controls ui(form);
    const int registers13 = [&] {
      std::lock_guard<std::mutex> lock(block->mutex);
      return block->registers[13];
    }();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, file);
    dialogs.Expect("не загружен: неверное значение в строке 4: PorogR0=300", IDOK);
    ui.BitBtnRead->click();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(ui.SpinPorogR0->value(), 240);
    EXPECT_EQ(form.windowTitle().toStdString(), "Пуско-наладочные работы: Адрес 5");
    std::lock_guard<std::mutex> lock(block->mutex);
    EXPECT_EQ(block->registers[13], registers13);
  });
}

// "Создать имена по умолчанию " on a full disk: no empty names file takes
// the place of the one wanted, an existing one stays as it was, and the box
// says the file was not written (not "создан"). A refused delay on the
// types page writes nothing.
TEST_F(CommissioningWindow, DefaultNamesOnAFullDiskKeepTheFile) {
  testsupport::Setting<int32_t> types{LiftTypeCount, 6};
  testsupport::Setting<std::string> path{SigNamesFilePath, SigNamesFilePath};
  const std::string names = dir.File("SigNames.ini");
  OpenFromSearch([&](TPuskoNal& form) {
    auto* tabs = form.findChild<QTabWidget*>("PageControl");
    auto* defaults = form.findChild<QPushButton*>("ButtonDefaultNames");
    auto* editor = form.findChild<QGroupBox*>("GroupTypeEditor");
    tabs->setCurrentWidget(form.findChild<QWidget*>("TabSignals"));
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("\"" + names + "\" не записан, прежний файл сохранен", IDOK);
      testsupport::ScopedWriteFault fault(names, 10);
      defaults->click();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    EXPECT_FALSE(sys::FileExists(names));
    EXPECT_TRUE(defaults->isVisibleTo(&form));
    EXPECT_FALSE(editor->isVisibleTo(&form));

    // An existing file (the button is pressed while it is there).
    testsupport::WriteFileBytes(names, "[Type0]\r\nTO=Mine\r\nTimeDelay=300\r\n[Type6]\r\nLiftName=Six\r\n");
    const std::string before = testsupport::ReadFileBytes(names);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Файл SigNames.ini существует!...Вы уверены?", IDYES);
      dialogs.Expect("\"" + names + "\" не записан, прежний файл сохранен", IDOK);
      testsupport::ScopedWriteFault fault(names, 10);
      defaults->click();
      EXPECT_EQ(dialogs.Shown().size(), 2u);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(names), before);
    EXPECT_EQ(GetSignalName(0, 0), "Mine");
    EXPECT_TRUE(editor->isVisibleTo(&form));

    // The delay "abc" is refused with its range; the file stays.
    form.findChild<QLineEdit*>("EditSig0")->setText("Changed");
    form.findChild<QLineEdit*>("EditSigDelay")->setText("abc");
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Значение «abc» не принято: введите число от 0 до 1275", IDOK);
      form.findChild<QPushButton*>("ButtonSigSave")->click();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(names), before);

    // With room on the disk: the old file is kept as "SigNames.~in" and
    // the new one holds the built-in types alone.
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Файл SigNames.ini существует!...Вы уверены?", IDYES);
      dialogs.Expect("Файл SigNames.ini создан...", IDOK);
      defaults->click();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("SigNames.~in")), before);
    EXPECT_EQ(GetSignalName(0, 0), "Вне зоны точной остановки (303)");
    EXPECT_EQ(GetSignalName(6, 8), "Тип 0.65 и 0.71 м/c");
  });
}

// The signal monitor records on its own timer while the window holds the
// connection, and Escape ends the window as "Закрыть" does: the monitor is
// closed with its recording stopped and the link check's poll stops.
TEST_F(CommissioningWindow, EscapeEndsTheWindowAsCloseDoes) {
  OpenFromSearch([&](TPuskoNal& form) {
    form.findChild<QPushButton*>("ButtonSigMonitor")->click();
    ASSERT_NE(SigMon, nullptr);
    TSigMon* monitor = SigMon;
    monitor->SpeedButtonStart->click();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return monitor->core().column >= 2; }));

    auto* tabs = form.findChild<QTabWidget*>("PageControl");
    tabs->setCurrentWidget(form.findChild<QWidget*>("TabLink"));
    auto* start = form.findChild<QPushButton*>("ButtonStart");
    auto* total = form.findChild<QLabel*>("LabelTotal");
    start->click();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return total->text().startsWith("Всего:") && total->text().mid(6).toInt() >= 3; }));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SigMon, nullptr);
    EXPECT_FALSE(monitor->core().recording);
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_TRUE(start->isEnabled());
    const QString counted = total->text();
    testsupport::PumpEvents(100);
    EXPECT_EQ(total->text(), counted);
  });
}

}  // namespace
