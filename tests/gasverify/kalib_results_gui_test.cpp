// The verification window's model, modes and results: the model group and
// its Qmax kept at once, the middle-flow captions, the permitted errors of
// the present mode edited in their dialog, the condition up-down buttons,
// "Расчёт" of Qmin with its lamps, and the verdict in both modes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QDate>

#include <filesystem>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasstand/ui/stand_dialogs.h"
#include "gasstand/meter_table.h"
#include "gasverify/ui/kalib_form.h"
#include "gasverify/ui/frame_gr.h"
#include "gasverify/ui/verify_graphs_form.h"
#include "foundation/ui/late_charts.h"
#include "platform/safe_file.h"
#include <QClipboard>
#include <QMenu>
#include <QGuiApplication>
#include "radio/received_packet.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace gasverify_ui;
using gasverify::kMid;
using gasverify::kQmax;
using gasverify::kQmin;

std::string L(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

class KalibResults : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override {
    if (Kalib) delete Kalib;
    ParamsIni = saved_;
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
  }
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
};

TEST_F(KalibResults, ModelFlowCaptionsAndConditionSteps) {
  TKalib* window = OpenKalib(nullptr, false);
  EXPECT_TRUE(window->GType[2]->isChecked());  // G4 by default
  window->GType[1]->click();
  EXPECT_DOUBLE_EQ(window->QmaxValue(), 4.0);
  EXPECT_DOUBLE_EQ(window->MidFlowRate(), 0.8);
  EXPECT_DOUBLE_EQ(window->MinFlowRate(), 0.025);
  // Kept at once, not only at close.
  TFastIniFile on_disk(dir_.File("params.ini"), false);
  EXPECT_DOUBLE_EQ(on_disk.ReadFloat("Kalib", "QmaxValue", 0), 4.0);

  window->mUse01Qmax->trigger();
  EXPECT_EQ(window->RunPanel[kMid]->title().toStdString(), "0.1 Qmax");
  EXPECT_EQ(window->PageControl1->tabText(window->PageControl1->indexOf(window->TabSheetQmid)).toStdString(),
            "Подробно 0.1 Qmax");
  EXPECT_EQ(window->mTimeMid->text().toStdString(), "0.1 Qmax");
  EXPECT_FALSE(window->mUse02Qmax->isChecked());
  window->SetQmaxValue(6.0);  // as a loaded file does: G4 and 0.2 Qmax
  EXPECT_TRUE(window->GType[2]->isChecked());
  EXPECT_TRUE(window->mUse02Qmax->isChecked());
  EXPECT_EQ(window->RunPanel[kMid]->title().toStdString(), "0.2 Qmax");
  window->SetQmaxValue(2.5);
  EXPECT_TRUE(window->GType[0]->isChecked());

  window->EditTemp->setText("20,0");
  EXPECT_EQ(window->LabelQ[kQmax]->text().toStdString(), L("100.00"));
  EXPECT_EQ(window->LabelPriv[kQmin]->text().toStdString(), L("л, при 20.0 °C"));
  // The volume typed is the one at the test temperature, the reference
  // below it the one at 20 °C: each unit stands in its value's row.
  window->EditTemp->setText("25,0");
  QApplication::processEvents();
  for (const gasverify::FlowPoint f : {kQmax, kMid, kQmin}) {
    const QWidget* panel = window->EditQ[f]->parentWidget();
    auto row_text = [panel](const QWidget* field) {
      std::string text;
      const QRect band = field->geometry();
      for (const QLabel* label : panel->findChildren<QLabel*>()) {
        const int middle = label->geometry().center().y();
        if (label != field && label->isVisible() && middle >= band.top() && middle <= band.bottom())
          text += label->text().toStdString();
      }
      return text;
    };
    EXPECT_EQ(row_text(window->EditQ[f]), L("л, при 25.0 °C")) << f;
    EXPECT_EQ(row_text(window->LabelQ[f]), L("л, при 20.0 °C")) << f;
  }
  EXPECT_EQ(window->LabelQ[kQmax]->text().toStdString(), L("98.32"));
  window->EditTemp->setText("20");
  window->UpDownTemperatureClick(true);
  EXPECT_EQ(window->EditTemp->text().toStdString(), "20.1");
  window->EditHumidity->setText("100");
  window->UpDownHumClick(true);
  EXPECT_EQ(window->EditHumidity->text().toStdString(), "100");
  window->UpDownPressClick(false);
  EXPECT_EQ(window->EditPress->text().toStdString(), "739");
  testsupport::Screenshot(*window, "gasverify_kalib_model_and_conditions");
}

TEST_F(KalibResults, PermittedErrorsOfThePresentModeOnly) {
  TKalib* window = OpenKalib(nullptr, false);
  std::string shown;
  auto previous = foundation::SetModalRunner([&shown](QDialog& dialog) {
    auto* cor = dynamic_cast<TFGazCor*>(&dialog);
    if (!cor) return int(QDialog::Rejected);
    shown = cor->windowTitle().toStdString() + "|" + cor->GroupBoxQmin->title().toStdString() + "|" +
            cor->EditMax->text().toStdString();
    cor->EditMin->setText("2,5");
    cor->EditMid->setText("1.0");
    cor->EditMax->setText("1,25");
    return int(QDialog::Accepted);
  });
  window->mKalibrovka->trigger();
  ASSERT_FALSE(window->IsVerificationMode());
  window->mDopuskClick();
  EXPECT_EQ(shown, "Допустимые погрешности|На минимальном расходе|" + L("1.50"));
  EXPECT_DOUBLE_EQ(window->Tolerances().calibration.qmax, 1.25);
  EXPECT_DOUBLE_EQ(window->Tolerances().calibration.qmin, 2.5);
  EXPECT_DOUBLE_EQ(window->Tolerances().verification.qmax, 1.5);  // untouched
  foundation::SetModalRunner(previous);

  // The verdict of the same errors differs between the modes.
  auto& row = window->Bench().Row(2);
  row.result[kQmax][4] = L("-1.30");
  row.result[kMid][4] = L("0.50");
  row.result[kQmin][4] = L("2.00");
  EXPECT_FALSE(window->IsMeterPassed(2));  // calibration: 1.30 > 1.25
  window->mPoverka->trigger();
  EXPECT_TRUE(window->IsMeterPassed(2));
  row.result[kMid][4].clear();
  EXPECT_FALSE(window->IsMeterPassed(2));  // two errors of three

  // A permitted error that is no number is refused with its range.
  testsupport::ScriptedDialogs dialogs;
  previous = foundation::SetModalRunner([](QDialog& dialog) {
    auto* cor = dynamic_cast<TFGazCor*>(&dialog);
    cor->EditMax->setText("abc");
    return int(QDialog::Accepted);
  });
  dialogs.Expect("abc", IDOK);
  window->mDopuskClick();
  EXPECT_DOUBLE_EQ(window->Tolerances().verification.qmax, 1.5);
  foundation::SetModalRunner(previous);
  window->close();
  EXPECT_NEAR(ini_->ReadFloat("Kalib", "KalDopuskMax", 0), 1.25, 1e-9);
  EXPECT_TRUE(ini_->ReadBool("Kalib", "Poverka", false));
}

TEST_F(KalibResults, QminRecomputeSetsLampsByPlaceOne) {
  TKalib* window = OpenKalib(nullptr, false);
  window->EditTemp->setText("20,0");
  window->EditQ[kQmin]->setText("10");
  // Places 1 and 3 have Qmin readings; only place 3 has a Qmax error.
  for (int place : {1, 3}) {
    auto& row = window->Bench().Row(place);
    row.serial = 0xA0000 + place;
    row.serial_text = "10-0000" + std::to_string(place);
    row.result[kQmin][1] = L("0.10000");
    row.result[kQmin][3] = L("10.20");
  }
  window->Bench().Row(3).result[kQmax][4] = L("0.10");
  window->pmRashetMinAddClick();
  // Place 3's Qmin place error is -0.10 (subtracted): 2 % + 0.1.
  EXPECT_EQ(window->ResultGrid[kQmin]->item(1, 4)->text().toStdString(), L("2.00"));
  EXPECT_EQ(window->ResultGrid[kQmin]->item(3, 4)->text().toStdString(), L("2.10"));
  EXPECT_TRUE(window->ResultsModified());
  EXPECT_EQ(window->LampColour(kQmin), TKalib::kLampOn);
  EXPECT_EQ(window->LampColour(kQmax), TKalib::kLampOff);  // place 1 has no Qmax error
  window->SetResultsModified(false);
  EXPECT_EQ(window->LampColour(kQmin), TKalib::kLampOff);
  window->pmRashetMinAddClick();  // nothing changed: lamps and flag stay
  EXPECT_FALSE(window->ResultsModified());
  EXPECT_EQ(window->LampColour(kQmin), TKalib::kLampOff);
}

}  // namespace

namespace {

// Result files through the window: a filled window saved as .klb and .klf,
// cleared and loaded back; a file of an individual window refused by an
// ordinary one; numbered automatic saves per day.
TEST_F(KalibResults, ResultFilesSaveClearAndLoadBack) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = OpenKalib(nullptr, false);
  window->SiteFolder = [this] { return dir_.File("site"); };
  auto& row = window->Bench().Row(2);
  row.serial = 0x0A0000 | 345;
  row.serial_text = "10-00345";
  row.result[kQmax] = {"", L("100.00000"), L("100.01000"), L("10.00"), L("-0.10")};
  row.result[kQmin] = {"", L("0.10000"), L("0.10100"), L("1.00"), "a;b"};
  for (int i = 0; i < 40; ++i) row.packet_rows.push_back({{std::to_string(i + 1), "t", "c", "", "", "", ""}});
  window->EditNumber->setText("007/26");
  window->mKalibrovka->trigger();
  window->ShowRows();
  for (const char* name : {"r.klb", "r.klf"}) {
    const std::string path = dir_.File(name);
    dialogs.Expect("*.klb|*.klb|", IDOK, path);
    window->mSaveFastClick();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(window->StatusFile->text().toStdString(), path);
    window->ClearRowClick();
    window->EditNumber->setText("");
    window->mPoverka->trigger();
    dialogs.Expect("|*.kl*|", IDOK, path);
    window->mFastLoadClick();
    EXPECT_EQ(window->LastFile(), path);
    EXPECT_EQ(window->EditNumber->text().toStdString(), "007/26");
    EXPECT_FALSE(window->IsVerificationMode());
    EXPECT_EQ(window->StringGrid1->item(2, 1)->text().toStdString(), "10-00345");
    EXPECT_EQ(window->ResultGrid[kQmax]->item(2, 4)->text().toStdString(), L("-0.10"));
    EXPECT_EQ(window->StringGridPacketMin[2]->rowCount(), 40);
    EXPECT_EQ(window->ResultGrid[kQmin]->item(2, 4)->text().toStdString(),
              std::string(name) == "r.klb" ? "a;b" : "a");
  }
  // A file of an individual window.
  testsupport::WriteFileBytes(dir_.File("ind.klf"), "[StringGrid1]\r\n1=1;10-00001;\r\n[IETALON]\r\nMax1=10.000000\r\n");
  dialogs.Expect("|*.kl*|", IDOK, dir_.File("ind.klf"));
  dialogs.Expect("можно открыть только в режиме индивидуальной калибровки...", IDOK);
  window->mFastLoadClick();
  EXPECT_EQ(dialogs.Shown().back().text, "Файл " + dir_.File("ind.klf") +
                                             "\nможно открыть только в режиме индивидуальной калибровки...");
  EXPECT_EQ(dialogs.Shown().back().caption, "Ошибка");
  EXPECT_EQ(window->StringGrid1->item(1, 1)->text().toStdString(), "");  // stays cleared
  // Unknown extension.
  dialogs.Expect("|*.kl*|", IDOK, dir_.File("x.txt"));
  dialogs.Expect("Неизвестное расширение файла...", IDOK);
  window->mFastLoadClick();
  dialogs.Expect("*.klb|*.klb|", IDOK, dir_.File("x.txt"));
  dialogs.Expect("Не указан формат файла записи ...\n", IDOK);
  window->mSaveFastClick();

  // Two automatic saves, then the first number again once its file is gone.
  window->pmAutoClick();
  window->pmAutoClick();
  const std::string day = dir_.File("site") + "/DATA/" + TKalib::DayFolderName(QDate::currentDate());
  EXPECT_TRUE(std::filesystem::exists(day + "/1.klf"));
  EXPECT_TRUE(std::filesystem::exists(day + "/2.klf"));
  std::filesystem::remove(day + "/1.klf");
  window->pmAutoClick();
  EXPECT_TRUE(std::filesystem::exists(day + "/1.klf"));
  EXPECT_FALSE(std::filesystem::exists(day + "/3.klf"));
  EXPECT_EQ(TKalib::DayFolderName(QDate(2026, 12, 15)).find('/'), std::string::npos);
  testsupport::Screenshot(*window, "gasverify_kalib_loaded_results");
}

// "Сохранить" and the automatic save when complete follow the three lamps.
TEST_F(KalibResults, AutoSaveOnlyWithAllThreeLampsGreen) {
  TKalib* window = OpenKalib(nullptr, false);
  window->SiteFolder = [this] { return dir_.File("site"); };
  const std::string day = dir_.File("site") + "/DATA/" + TKalib::DayFolderName(QDate::currentDate());
  window->mAutoSave->setChecked(true);
  window->SetLamp(kQmax, TKalib::kLampOn);
  window->SetLamp(kMid, TKalib::kLampOn);
  window->SetResultsModified(true);
  window->AutoSaveWhenComplete();
  EXPECT_FALSE(window->ButtonSave->isVisibleTo(window));
  EXPECT_FALSE(std::filesystem::exists(day + "/1.klf"));
  window->SetLamp(kQmin, TKalib::kLampOn);
  EXPECT_TRUE(window->ButtonSave->isVisibleTo(window));
  window->AutoSaveWhenComplete();
  EXPECT_TRUE(std::filesystem::exists(day + "/1.klf"));
  EXPECT_FALSE(window->ResultsModified());
  EXPECT_EQ(window->LampColour(kQmax), TKalib::kLampOff);
  window->AutoSaveWhenComplete();  // lamps grey now: no second file
  EXPECT_FALSE(std::filesystem::exists(day + "/2.klf"));
}

// The window's own settings: automatic saving on unless turned off (never
// in an individual window), the poles of each place and the column widths
// of the Qmin detail table kept from one opening to the next.
// A stored number of the bench outside its field (a pole count out of 1..6,
// a file edited by hand) is neither taken nor passed over in silence: a box
// names the file's line, and the window keeps the poles and the model it
// shows, the good numbers of the same file included.
TEST_F(KalibResults, ADamagedBenchNumberIsRefusedNamingItsLine) {
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"Polus4", "9"}, {"Polus4", "3x"}, {"QmaxValue", "abc"}, {"TimeQmax", "70x"}}) {
    SCOPED_TRACE(key + "=" + text);
    ini_->WriteInteger("Kalib", "Polus3", 4);
    ini_->WriteFloat("Kalib", "QmaxValue", 2.5);
    ini_->WriteString("Kalib", key, text);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("не загружен: неверное значение в строке", IDOK);
    TKalib* window = OpenKalib(nullptr, false);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.find(key + "=" + text), std::string::npos) << dialogs.Shown()[0].text;
    EXPECT_EQ(window->Bench().Poles(3), window->Bench().Poles(1)) << "the good pole count of the file is not taken";
    EXPECT_EQ(window->QmaxValue(), 6.0);
    window->close();
    delete Kalib;
    ini_->EraseSection("Kalib");
  }
}

TEST_F(KalibResults, PolesAutoSaveAndQminColumnWidthsAreKeptInTheSettings) {
  ini_->WriteInteger("Kalib", "Polus3", 4);
  ini_->WriteInteger("Kalib", "AddColWidth2", 77);
  TKalib* window = OpenKalib(nullptr, false);
  EXPECT_TRUE(window->mAutoSave->isChecked());
  EXPECT_EQ(window->Bench().Poles(3), 4);
  EXPECT_EQ(window->StringGridAddQmin->columnWidth(2), 77);
  window->Bench().SetPoles(5, 2);
  window->StringGridAddQmin->setColumnWidth(17, 91);
  window->mAutoSave->setChecked(false);
  window->close();
  delete Kalib;
  EXPECT_EQ(ini_->ReadInteger("Kalib", "Polus5", 0), 2);
  EXPECT_EQ(ini_->ReadInteger("Kalib", "Polus3", 0), 4);
  EXPECT_EQ(ini_->ReadInteger("Kalib", "AddColWidth17", 0), 91);
  EXPECT_FALSE(ini_->ReadBool("Kalib", "AutoSave", true));
  window = OpenKalib(nullptr, false);
  EXPECT_FALSE(window->mAutoSave->isChecked());
  EXPECT_EQ(window->Bench().Poles(5), 2);
  EXPECT_EQ(window->StringGridAddQmin->columnWidth(17), 91);
  window->close();
  delete Kalib;
  // An individual window never saves by itself.
  ini_->WriteBool("Kalib", "AutoSave", true);
  window = OpenKalib(nullptr, true);
  EXPECT_FALSE(window->mAutoSave->isChecked());
  EXPECT_FALSE(window->mAutoSave->isEnabled());
  window->close();
  EXPECT_TRUE(ini_->ReadBool("Kalib", "AutoSave", false));  // the ordinary window's choice stays
}

}  // namespace

namespace {

// The two modes: calibration shows the corrections panel, the menu
// "Действие" and the caption "Калибровка счетчиков"; verification hides the
// detail tabs even with "Дополнительные вкладки" checked.
TEST_F(KalibResults, ModesShowTheirPanelsMenusAndCaptions) {
  TKalib* window = OpenKalib(nullptr, false);
  EXPECT_TRUE(window->IsVerificationMode());
  EXPECT_EQ(window->windowTitle().toStdString(), "Поверка счетчиков");
  EXPECT_FALSE(window->PanelCorr->isVisibleTo(window));
  EXPECT_FALSE(window->MenuAction->menuAction()->isVisible());
  window->mKalibrovka->trigger();
  EXPECT_EQ(window->windowTitle().toStdString(), "Калибровка счетчиков");
  EXPECT_EQ(window->PageControl1->tabText(0).toStdString(), "Выполнение калибровки");
  EXPECT_TRUE(window->PanelCorr->isVisibleTo(window));
  EXPECT_TRUE(window->MenuAction->menuAction()->isVisible());
  EXPECT_FALSE(window->PageControl1->isTabVisible(1));  // no extra tabs by default
  window->mAddTabs->trigger();
  EXPECT_TRUE(window->PageControl1->isTabVisible(1));
  EXPECT_TRUE(window->PageControl1->isTabVisible(3));
  EXPECT_TRUE(ini_->ReadBool("Kalib", "AddTabs", false));  // kept at once
  testsupport::Screenshot(*window, "gasverify_kalib_calibration_mode");
  window->mPoverka->trigger();
  EXPECT_FALSE(window->PageControl1->isTabVisible(1));
  EXPECT_EQ(window->PageControl1->tabText(0).toStdString(), "Выполнение поверки");
  window->mAddTabs->trigger();  // toggled twice: off
  window->mAddTabs->trigger();  // and on again: shown in either mode
  EXPECT_TRUE(window->PageControl1->isTabVisible(2));

  // Кнопки "Расчёт" follow the lamps.
  window->SetLamp(kQmin, TKalib::kLampOn);
  EXPECT_FALSE(window->ButtonRaschet[kQmin]->isVisibleTo(window));
  window->mBtnRaschet->trigger();
  EXPECT_TRUE(window->ButtonRaschet[kQmin]->isVisibleTo(window));
  EXPECT_FALSE(window->ButtonRaschet[kQmax]->isVisibleTo(window));
  window->mPanel->trigger();
  EXPECT_FALSE(window->PanelTop->isVisibleTo(window));
  window->ImageCntCollapseClick();
  EXPECT_EQ(window->PanelCnt->width(), 16);
  window->ImageCntRestoreClick();
  EXPECT_EQ(window->PanelCnt->width(), std::max(280, window->PanelCnt->minimumSizeHint().width()))
      << "restored to its width, or wider when its buttons need it";

  // Shortcuts through the radio block window's service.
  std::vector<std::string> made;
  KalibShortcutService = [&made](const std::string& title, const std::string& extra) {
    made.push_back(title + "|" + extra);
    return true;
  };
  window->mShortCutClick();
  window->mKalibShortCutClick();
  KalibShortcutService = nullptr;
  window->mShortCutClick();  // no radio block window: nothing
  EXPECT_EQ(made, (std::vector<std::string>{"Поверка| -irbaspov", "Калибровка| -kalib"}));
}

TEST_F(KalibResults, IndividualCaptionsAndClosingWithUnsavedResults) {
  TKalib* window = OpenKalib(nullptr, true);
  EXPECT_EQ(window->windowTitle().toStdString(), "Индивидуальная поверка счетчиков");
  window->mKalibrovka->trigger();
  EXPECT_EQ(window->windowTitle().toStdString(), "Индивидуальная калибровка счетчиков");
  std::vector<std::string> made;
  KalibShortcutService = [&made](const std::string& title, const std::string& extra) {
    made.push_back(title + "|" + extra);
    return true;
  };
  window->mShortCutClick();
  window->mKalibShortCutClick();
  KalibShortcutService = nullptr;
  EXPECT_EQ(made, (std::vector<std::string>{"Индивидуальная поверка| -iirbaspov", "Индивидуальная калибровка| -ikalib"}));
  // Without "Кнопки "Расчёт"" the individual window's buttons follow the lamps.
  window->SetLamp(kMid, TKalib::kLampOn);
  EXPECT_TRUE(window->ButtonRaschet[kMid]->isVisibleTo(window));
  // Unsaved results: "Отмена" keeps the window open.
  window->SetResultsModified(true);
  const auto previous = foundation::SetModalRunner([](QDialog&) { return int(gasstand_ui::kModalCancel); });
  EXPECT_FALSE(window->close());
  EXPECT_EQ(Kalib, window);
  EXPECT_TRUE(window->ResultsModified());
  foundation::SetModalRunner([](QDialog&) { return int(gasstand_ui::kModalNoSave); });
  window->close();
  foundation::SetModalRunner(previous);
}

}  // namespace

namespace {

void PublishMeter(uint32_t serial) {
  BUFFER_PACKET packet;
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = serial & 0xFF;
  p[3] = (serial >> 8) & 0xFF;
  p[4] = (serial >> 16) & 0xFF;
  p[5] = 20;
  p[20] = 21;
  packet.SetPacket(p);
  Kalib->HandOver(packet);
}

// The radio meter list: placing by double click (a placed meter only has
// its place selected), its blinking lifetime colours and the pending
// serial's clock; the packet tables' commands and the panels' collapse.
TEST_F(KalibResults, HeardListPacketTablesAndPanels) {
  TKalib* window = OpenKalib(nullptr, false);
  PublishMeter(0xA0001);
  PublishMeter(0xA0002);
  QApplication::processEvents();
  window->TakePackets();
  ASSERT_EQ(window->StringGridCnt->rowCount() >= 2, true);
  window->StringGridCnt->setCurrentCell(1, 0);
  window->AddSelectedClick();
  EXPECT_EQ(window->StringGrid1->item(1, 1)->text().toStdString(), "10-00002");
  window->StringGridCnt->setCurrentCell(0, 0);
  window->AddSelectedClick();
  EXPECT_EQ(window->StringGrid1->item(2, 1)->text().toStdString(), "10-00001");
  window->StringGridCnt->setCurrentCell(1, 0);
  window->AddSelectedClick();  // already in place 1: selected only
  EXPECT_EQ(window->StringGrid1->currentRow(), 1);
  EXPECT_EQ(window->StringGrid1->item(3, 1)->text().toStdString(), "");

  window->Table().Records[0].Lifetime = 59;
  window->Table().Records[1].ReplacementSerial = 0xA0777;
  window->PaintHeardMeters();
  QTableWidgetItem* silent = window->StringGridCnt->item(0, 0);
  EXPECT_EQ(silent->background().color(), QColor(255, 0, 0));
  EXPECT_EQ(silent->data(Qt::UserRole).toInt(), static_cast<int>(gasverify::CellPicture::kRadio));
  window->Table().Records[0].Lifetime = 58;
  window->PaintHeardMeters();
  EXPECT_EQ(silent->background().color(), QColor(255, 255, 0));
  QTableWidgetItem* pending = window->StringGridCnt->item(1, 0);
  EXPECT_EQ(pending->foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(pending->data(Qt::UserRole).toInt(), static_cast<int>(gasverify::CellPicture::kClock));
  testsupport::Screenshot(*window, "gasverify_kalib_heard_list");
  window->pmClearClick();
  EXPECT_EQ(gasstand::CountMeterRecords(window->Table()), 0);

  // Packet tables.
  auto& row = window->Bench().Row(3);
  row.serial_text = "10-00003";
  for (int i = 1; i <= 5; ++i) row.packet_rows.push_back({{std::to_string(i), "t", "c", "", "", "", i == 4 ? "Внимание!" : ""}});
  window->ShowRows();
  window->StringGridAddQminClick(3);
  EXPECT_EQ(window->PageControl2->currentIndex(), 2);
  window->pmToLastPacketClick();
  EXPECT_EQ(window->StringGridPacketMin[3]->currentRow(), 4);
  window->pmToStartClick();
  EXPECT_EQ(window->StringGridPacketMin[3]->currentRow(), 0);
  EXPECT_EQ(window->StringGridPacketMin[3]->item(3, 6)->background().color(), QColor(255, 0x9D, 0x9D));
  EXPECT_EQ(window->StringGridPacketMin[3]->item(0, 0)->background().color(), QColor(0xAE, 0xFF, 0xAE));
  // A table holding "Внимание!" marks its page with the attention picture
  // and keeps its caption.
  EXPECT_TRUE(window->PageControl2->tabIcon(2).isNull());
  row.packet_attention = true;
  window->ShowRows();
  EXPECT_EQ(window->PageControl2->tabText(2).toStdString(), "Счетчик 3");
  EXPECT_FALSE(window->PageControl2->tabIcon(2).isNull());
  EXPECT_TRUE(window->PageControl2->tabIcon(1).isNull());

  window->RunPanelCollapseClick(kMid, true);
  EXPECT_EQ(window->RunPanel[kMid]->width(), 16);
  EXPECT_TRUE(window->RunPanelRestore[kMid]->isVisibleTo(window));
  window->RunPanelCollapseClick(kMid, false);
  EXPECT_EQ(window->RunPanel[kMid]->width(), 280);
  EXPECT_FALSE(window->RunPanelRestore[kMid]->isVisibleTo(window));
}

// The detail tables, the packet tables and the list of meters heard paint
// each cell as the grid's own painter does: the cell's colour at its top
// pixel row, each row below 3 darker per component (never below 0), the
// selection blue; the heard list's lifetime colours override the
// selection. Painted by each grid's own delegate into a picture.
TEST_F(KalibResults, GridCellsPaintAFadingFillOfTheirLook) {
  TKalib* window = OpenKalib(nullptr, false);
  PublishMeter(0xA0001);
  QApplication::processEvents();
  window->TakePackets();
  ASSERT_GE(window->StringGridCnt->rowCount(), 1);
  window->Bench().Row(1).serial_text = "10-00001";
  window->Bench().Row(3).packet_rows.push_back({{"1", "t", "c", "", "", "", "Внимание!"}});
  window->ShowRows();
  window->Table().Records[0].Lifetime = 59;

  // The colour of pixel row `y` of a cell painted 60 x 30 by the grid's
  // delegate (Windows colour values 0x00BBGGRR).
  auto paint = [](QTableWidget* grid, int row, int column, bool selected, int y) {
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 30);
    option.font = grid->font();
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    grid->itemDelegate()->paint(&painter, option, grid->model()->index(row, column));
    painter.end();
    const QColor c = image.pixelColor(58, y);
    return static_cast<uint32_t>(c.red() | c.green() << 8 | c.blue() << 16);
  };
  struct Case {
    const char* what;
    QTableWidget* grid;
    int row, column;
    bool selected;
    int y;
    uint32_t colour;
  };
  const Case cases[] = {
      {"placed meter, result column", window->StringGridAdd[kQmax], 1, 7, false, 0, 0xBDFFFF},
      {"placed meter, 4 rows down", window->StringGridAdd[kQmax], 1, 7, false, 4, 0xB1F3F3},
      {"placed meter, start column", window->StringGridAdd[kMid], 1, 2, false, 0, 0xFFCAFF},
      {"free place", window->StringGridAdd[kQmax], 2, 7, false, 0, 0xFFFFFF},
      {"free place, 29 rows down", window->StringGridAdd[kQmax], 2, 7, false, 29, 0xA8A8A8},
      {"place numbers", window->StringGridAdd[kMid], 3, 0, false, 0, 0xEFEFEF},
      {"selected", window->StringGridAdd[kQmax], 1, 7, true, 0, 0xFF0000},
      {"selected, 2 rows down", window->StringGridAdd[kQmax], 1, 7, true, 2, 0xF90000},
      {"packet attention", window->StringGridPacketMin[3], 0, 6, false, 0, 0x9D9DFF},
      {"packet filled", window->StringGridPacketMin[3], 0, 0, false, 0, 0xAEFFAE},
      {"packet empty", window->StringGridPacketMin[3], 0, 3, false, 0, 0xFFFFFF},
      {"packet selected", window->StringGridPacketMin[3], 0, 0, true, 0, 0xFF0000},
      {"heard, 59 s left", window->StringGridCnt, 0, 0, false, 0, 0x0000FF},
      {"heard, 59 s left, selected", window->StringGridCnt, 0, 0, true, 0, 0x0000FF},
      {"heard, 59 s left, 30 rows down", window->StringGridCnt, 0, 0, false, 29, 0x0000A8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paint(c.grid, c.row, c.column, c.selected, c.y), c.colour) << c.what;
  window->Table().Records[0].Lifetime = 58;
  EXPECT_EQ(paint(window->StringGridCnt, 0, 0, false, 0), 0x00FFFFu) << "heard, 58 s left";
}

}  // namespace

namespace {

// "Добавить график": one page per new result set in the graphs window;
// only places with errors get their series; the chart's value marks follow
// the picked series, its picture goes to the clipboard or a file.
TEST_F(KalibResults, GraphsWindowPagesSeriesMarksAndMenu) {
  TKalib* window = OpenKalib(nullptr, false);
  window->AddGraphClick();  // no errors: no page, the empty window shown
  ASSERT_NE(KlbGraph, nullptr);
  EXPECT_EQ(KlbGraph->PageControl1->count(), 0);
  EXPECT_EQ(KlbGraph->windowTitle().toStdString(), "Графики поверки");
  window->Bench().Row(2).result[kQmax][4] = L("0.50");
  window->Bench().Row(2).result[kMid][4] = L("-0.50");
  window->Bench().Row(2).qmin_detail[17] = L("1.00");
  window->Bench().Row(5).result[kQmax][4] = L("1.50");
  window->AddGraphClick();
  window->AddGraphClick();  // nothing new: the same one page
  ASSERT_EQ(KlbGraph->PageControl1->count(), 1);
  auto* frame = KlbGraph->findChild<TFrameGr*>("FrameGr1");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->SeriesShown(1));
  EXPECT_TRUE(frame->SeriesShown(4));
  EXPECT_FALSE(frame->SeriesShown(0));
  EXPECT_TRUE(frame->SeriesShown(7));
  ASSERT_EQ(frame->Chart()->Points(1).size(), 3);
  EXPECT_NEAR(frame->Chart()->Points(1)[0].y(), 1.0, 1e-9);  // Qmin first, at 0.04
  ASSERT_EQ(frame->Chart()->Points(4).size(), 1);            // only Qmax, at 6.0
  EXPECT_NEAR(frame->Chart()->Points(7).back().y(), 1.0, 1e-9);  // (0.5 + 1.5) / 2
  // Value marks only for the series picked by its label.
  frame->LabelClick(1);
  EXPECT_EQ(frame->MarksSeries(), 1);
  ASSERT_EQ(frame->Marks().size(), 3u);
  EXPECT_EQ(frame->Marks()[0]->text().toStdString(), L("1.00"));
  frame->ImageClick(4);
  EXPECT_EQ(frame->MarksSeries(), -1);
  EXPECT_TRUE(frame->Marks().empty());
  testsupport::Screenshot(*KlbGraph, "gasverify_klb_graph_window");
  // The chart's picture: clipboard and a BMP file.
  frame->pmBMPClick();
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Картинка (*.bmp)|*.bmp", IDOK, dir_.File("chart.bmp"));
  ASSERT_TRUE(frame->pmSaveBMPClick());
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(dir_.File("chart.bmp"), sys::kArchiveFileLimit, bytes));
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  dialogs.Expect("", IDOK, std::to_string(0x0000FF));  // red, as 0x00BBGGRR
  frame->pmUpColorClick();
  EXPECT_EQ(frame->GradientTop(), QColor(255, 0, 0));
  // A stopped run clears the mark: new results give a new page; after the
  // window is closed the next one starts again at FrameGr1.
  KlbGraph->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(KlbGraph, nullptr);
  window->AddGraphClick();  // no new results: a new, empty window
  ASSERT_NE(KlbGraph, nullptr);
  EXPECT_EQ(KlbGraph->PageControl1->count(), 0);
}

}  // namespace
