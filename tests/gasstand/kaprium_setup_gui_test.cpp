// The stand's settings dialog opened from the stand window's menu: OK takes
// the record (volume minimums), the connection, the operators and the view
// switches back; a field that is no number keeps the dialog open; the
// typical values; the compensation steps; the export through the safe save;
// the import refusing a file without DATA or with a damaged value whole,
// and replacing the sensor tables on Yes even when the dialog is cancelled;
// the association of ".rmp" files; the stand calibration button.

#include "gasstand/ui/kaprium_setup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/file_association.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/kaprium_poverka.h"
#include "platform/folders.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"

namespace {

using namespace gasstand_ui;

// Reads bytes unchanged, line ends included, so two results can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts the system's decimal sign in place of the comma, for fields that show numbers with it.
QString Sep(const char* text) {
  std::string t = text;
  for (char& c : t)
    if (c == ',') c = foundation::SystemDecimalSeparator();
  return QString::fromStdString(t);
}

// Gives each test a stand window with a settings file of its own and a list of operators. The
// window is never shown, which is why the tests ask isHidden, the widget's own flag, and not
// whether it is visible.
class StandSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", 241);  // no port: the link only retries
    ini_->WriteString("Kaprium", "Operator0", "Иванов");
    ini_->WriteString("Kaprium", "Pass0", "1");
    ini_->WriteString("Kaprium", "Operator1", "Петров");
    // An empty name ends the list, so the dialog starts with two operators.
    ini_->WriteString("Kaprium", "Operator2", "");
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    StandOptions options;
    // Records the request as "name|extra" and reports success, so no shortcut is made on the
    // machine running the tests.
    options.shortcut = [this](const std::string& name, const std::string& extra) {
      shortcuts_.push_back(name + "|" + extra);
      return true;
    };
    window_ = std::make_unique<TIrbasStend>(nullptr, std::string(), options);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  void TearDown() override {
    foundation::SetModalRunner(previous_);
    // The calibration test leaves this window open; it is closed and its events run while the
    // stand window still exists.
    if (KapriumPoverka) KapriumPoverka->close();
    QApplication::processEvents();
    window_.reset();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // Opens the settings from the menu; `edit` works the dialog and gives its
  // modal result.
  void OpenSettings(std::function<int(TKapriumSetup&)> edit) {
    // The function is copied into the runner, which stays installed after this method returns.
    // Each call overwrites previous_, so one test may call this only once, or TearDown would put
    // back the test's own runner.
    previous_ = foundation::SetModalRunner([edit](QDialog& dialog) {
      auto* setup = dynamic_cast<TKapriumSetup*>(&dialog);
      // 2 is the result of a cancelled dialog; whatever is not the settings dialog is cancelled.
      if (!setup) return 2;
      return edit(*setup);
    });
    QAction* item = window_->findChild<QAction*>("mSetup");
    // A failed ASSERT leaves only this method, not the test. Tests therefore note in a flag that
    // the dialog was really shown.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "&Настройки программы...");
    item->trigger();
  }
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  ModalRunner previous_;
  std::vector<std::string> shortcuts_;
};

TEST_F(StandSetup, OkTakesTheRecordConnectionOperatorsAndViewBack) {
  TIrbasStend& w = *window_;
  // Set in the store alone, with no field in the dialog, to see that OK changes the record rather
  // than building a new one.
  w.Store().settings.Temperature = 23.5;
  w.EditType->setText("ИРБАС УВ G6");  // typed, the edit not left
  // The excess pressure is off at first: its caption is hidden with it.
  EXPECT_TRUE(w.EditPressIzb->isHidden());
  EXPECT_TRUE(w.LabelPressIzb->isHidden());
  bool shown = false;
  OpenSettings([&](TKapriumSetup& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "Настройки стенда \"KAPRIUM\"");
    EXPECT_EQ(d.PageControl1->tabText(d.PageControl1->currentIndex()).toStdString(), "Калибровка");
    EXPECT_EQ(d.EditQmax->text(), Sep("6,00000")) << "shown in the field's pattern";
    EXPECT_EQ(d.ValueListEditor1->rowCount(), 2) << "the operators of the settings file";
    EXPECT_FALSE(testsupport::Screenshot(d, "gasstand_kaprium_setup").empty());
    // Below the minimum of 10, as the 0 typed next is below the minimum of 1; OK raises both to
    // the minimum without refusing them.
    d.EditVolumeQmax->setText("9,99");
    d.EditVolumeQmin->setText("0");
    // The fields run 24 to a ramp and 8 to a flow: 24 + 16 + 3 = 43 is the fourth place of the
    // last flow on ramp 2, checked below as PogMin2[3]. The value has a dot and the volume above a
    // comma; both are accepted.
    d.EditPog[24 + 16 + 3]->setText("0.25");  // ramp 2, Qmin, place 4
    // The page index is not the stored type: page 1 is saved as ConnectionType 2.
    d.PageControlConnection->setCurrentIndex(1);  // UDP
    d.EditUdpAdr->setText("10.0.0.7");
    d.EditUdpPort->setText("5005");
    d.CheckBoxShowPressureIzb->setChecked(true);
    d.EditPassword->setText("adm");
    // Rows: one renamed, one without name or password, one ending "=".
    d.ValueListEditor1->item(1, 0)->setText("Сидоров");
    // Two rows are added, with indexes 2 and 3, and only row 3 gets a name. OK skips the empty row
    // 2, so the new name is saved as Operator2 and the numbers stay without a gap.
    d.ButtonAddOperatorClick();
    d.ButtonAddOperatorClick();
    d.ValueListEditor1->item(3, 0)->setText("Новый");
    d.ButtonOK->click();
    // The modal result is the one the click left in the dialog, so the stand window sees the same
    // end as with a real user.
    return d.result();
  });
  ASSERT_TRUE(shown);
  const gasstand::STAND_SETTINGS& s = w.Store().settings;
  EXPECT_EQ(s.VolumeQmax, 10) << "below the minimum";
  EXPECT_EQ(s.VolumeQmin, 1);
  EXPECT_NEAR(s.PogMin2[3], 0.25, 1e-9);
  EXPECT_NEAR(s.Temperature, 23.5, 1e-9) << "fields the dialog does not edit pass through";
  EXPECT_EQ(s.GetMeterType(), "ИРБАС УВ G6");
  EXPECT_EQ(w.Store().link.ConnectionType, 2);
  EXPECT_EQ(w.Store().link.GetRemoteAdr(), "10.0.0.7");
  EXPECT_EQ(w.Store().link.RemotePort, 5005);
  // The store and the live link hold separate copies of the connection; both have to change.
  EXPECT_EQ(w.Link().Settings().RemotePort, 5005) << "the link reconnects with them";
  EXPECT_EQ(w.Store().window.SetupPassword, "adm");
  EXPECT_TRUE(w.Store().window.ShowPressureIzb);
  EXPECT_FALSE(w.EditPressIzb->isHidden());
  EXPECT_FALSE(w.LabelPressIzb->isHidden());
  EXPECT_EQ(ini_->ReadString("Kaprium", "Operator1", ""), "Сидоров");
  EXPECT_EQ(ini_->ReadString("Kaprium", "Operator2", "?"), "Новый");
  // The default "?" tells a missing key from a key kept with an empty value.
  EXPECT_EQ(ini_->ReadString("Kaprium", "Pass2", "?"), "") << "a row ending with '=' keeps an empty password";
  EXPECT_TRUE(ini_->ValueExists("Kaprium", "Operator3"));
  EXPECT_EQ(ini_->ReadString("Kaprium", "Operator3", "?"), "") << "the empty row is dropped, the list ended";
}

TEST_F(StandSetup, OkWithoutChangesKeepsAPortThatIsNotListedNow) {
  TIrbasStend& w = *window_;
  ASSERT_EQ(w.Store().link.ComPort, 241);
  OpenSettings([&](TKapriumSetup& d) {
    EXPECT_EQ(d.GetComPort(), -1) << "COM241 is not among the computer's ports";
    d.ButtonOK->click();
    return d.result();
  });
  // With no port selected the dialog gives -1, and OK must not write that over the saved 241;
  // otherwise an adapter unplugged for a moment would lose its setting.
  EXPECT_EQ(w.Store().link.ComPort, 241);
  EXPECT_EQ(w.Store().link.ConnectionType, 0);
}

// A listed port beyond the adapter's COM1..COM255 (a port map may name
// one) is refused when chosen, the dialog kept open, never cut to its low
// byte; an exported file naming one is refused whole.
TEST_F(StandSetup, APortBeyondCom255IsRefusedNotCut) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(300);
  TIrbasStend& w = *window_;
  bool shown = false;
  OpenSettings([&](TKapriumSetup& d) {
    shown = true;
    // Finds the row by the port number kept in the item's data, not by its text.
    for (int i = 0; i < d.ListView->topLevelItemCount(); ++i)
      if (d.ListView->topLevelItem(i)->data(0, Qt::UserRole).toInt() == 300)
        d.ListView->setCurrentItem(d.ListView->topLevelItem(i));
    EXPECT_EQ(d.GetComPort(), 300) << "the mapped port is listed";
    testsupport::ScriptedDialogs boxes;
    // Cut to one byte, 300 would become 300 - 256 = 44 and silently name another port.
    boxes.Expect("COM300", IDOK);
    d.ButtonOK->click();
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(d.result(), 0) << "still open";
    // The refused OK leaves the result at 0, so the dialog is ended here as cancelled; any other
    // result is passed on, so that a wrongly accepted port shows in the checks below.
    return d.result() == 0 ? 2 : d.result();
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(w.Store().link.ComPort, 241);
  EXPECT_EQ(w.Link().Settings().ComPort, 241);

  const std::string path = dir_.File("port.ini");
  {
    TFastIniFile f(path);
    // A good value beside the bad port: had the file been taken in part, Qmax would change to 9.
    f.WriteFloat("DATA", "Qmax", 9);
    f.WriteInteger("DATA", "ComPort", 300);
  }
  TKapriumSetup d(&w, &w);
  // Made directly and not through the menu, the dialog has to be given the settings before its
  // fields are compared.
  d.SetSettings(w.Store().settings);
  const QString qmax = d.EditQmax->text();
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Файл настроек", IDOK, path);
  boxes.Expect("DATA/ComPort", IDOK);
  EXPECT_FALSE(d.SpeedButtonImportClick());
  EXPECT_EQ(d.EditQmax->text(), qmax) << "nothing of the file is taken";
}

TEST_F(StandSetup, AFieldThatIsNoNumberKeepsTheDialogOpenAndChangesNothing) {
  TIrbasStend& w = *window_;
  const double qmax = w.Store().settings.Qmax;
  OpenSettings([&](TKapriumSetup& d) {
    d.EditQmax->setText("шесть");
    testsupport::ScriptedDialogs boxes;
    // The box has to quote the refused text, so the user can tell which entry is meant.
    boxes.Expect("шесть", IDOK);
    d.ButtonOK->click();
    EXPECT_EQ(d.result(), 0) << "still open";
    EXPECT_EQ(d.PageControl1->currentIndex(), 0) << "the field's page shown";
    // Ends the dialog as cancelled, since the refused OK did not end it.
    return 2;
  });
  EXPECT_EQ(w.Store().settings.Qmax, qmax);
}

TEST_F(StandSetup, TypicalValuesAndCompensationSteps) {
  TKapriumSetup d(window_.get(), window_.get());
  gasstand::STAND_SETTINGS s;
  // The values differ from the typical ones on purpose, so the button has to change each field
  // checked in the table below.
  s.Qmax = 3;
  s.VolumeQmin = 7;
  s.EnableHerm = 0;
  s.EnableRampaUp = 1;
  s.OpenClapans = 0;
  s.PogMax[0] = 0.5;
  s.CompensationQMaxRamp1 = 0.123;
  s.CompensationQMaxRamp2 = 0.3;
  d.SetSettings(s);
  d.ButtonDefaultClick();
  // These texts are compared as they stand, with a comma on every system and fewer decimals than
  // the fields' own pattern: "6,000" here against "6,00000" when the dialog shows a stored Qmax.
  const struct {
    QLineEdit* edit;
    const char* text;
  } typical[] = {{d.EditQmax, "6,000"},       {d.EditQmid, "1,200"},        {d.EditQmin, "0,040"},
                 {d.EditVolumeQmax, "50,0"},  {d.EditVolume02Qmax, "20,0"}, {d.EditVolumeQmin, "3,5"}};
  for (const auto& t : typical) EXPECT_EQ(t.edit->text().toStdString(), t.text);
  EXPECT_TRUE(d.CheckBoxEnableHerm->isChecked());
  EXPECT_FALSE(d.CheckBoxEnableRampaUp->isChecked());
  EXPECT_FALSE(d.CheckBoxOpenClapans->isChecked()) << "the valves option stays";
  EXPECT_EQ(d.EditPog[0]->text(), Sep("0,50")) << "place errors stay";
  d.EditCompensation[0]->setText("0,123");
  // The steps act on the first compensation field: 0,123 goes up to 0,13 and back down to 0,12, so
  // the third decimal typed is lost.
  d.StepEditValue(0.01);
  d.StepEditValue(-0.01);
  EXPECT_EQ(d.EditCompensation[0]->text(), Sep("0,12"));
  // The argument is the ramp. The compensation fields run three to a ramp, so index 3 is the first
  // one of ramp 2 and keeps its 0,30.
  d.ButtonZeroClick(1);
  EXPECT_EQ(d.EditCompensation[0]->text().toStdString(), "0,00");
  EXPECT_EQ(d.EditCompensation[3]->text(), Sep("0,30")) << "ramp 2 untouched";
}

TEST_F(StandSetup, ExportWritesTheWholeFileOrLeavesTheOldOne) {
  TIrbasStend& w = *window_;
  // One point in the first temperature table, so that the export has a section to write for it.
  w.Store().temp1_table.SetPoint({100, 20.5f});
  const std::string path = dir_.File("stand.ini");
  TKapriumSetup d(&w, &w);
  d.SetSettings(w.Store().settings);
  d.EditVolumeQmax->setText("9.99");
  d.SetPassword("pw");
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Файл настроек (*.ini)|*.ini", IDOK, path);
    ASSERT_TRUE(d.SpeedButtonExportClick());
  }
  {
    const TFastIniFile file(path);
    // The export applies the same minimum as OK: 9.99 is written as 10.
    EXPECT_NEAR(file.ReadFloat("DATA", "VolumeQmax", 0), 10, 1e-9);
    EXPECT_EQ(file.ReadString("DATA", "Password", ""), "pw");
    EXPECT_EQ(file.ReadInteger("DATA", "ComPort", 0), -1) << "no local port chosen";
    EXPECT_TRUE(file.SectionExists("KALIBDATA_T1"));
    EXPECT_EQ(file.ReadString("DATA", "Operator0", ""), "Иванов");
  }
  const std::string before = ReadAll(path);
  // Another password makes the second export differ from the first, so a file that was replaced
  // even in part would not match the copy taken before.
  d.SetPassword("other");
  {
    testsupport::ScopedWriteFault full(path, 20);
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Файл настроек", IDOK, path);
    boxes.Expect("Не удалось записать файл", IDOK);
    // A failed write has to be reported in a box and by the return value.
    EXPECT_FALSE(d.SpeedButtonExportClick());
  }
  EXPECT_EQ(ReadAll(path), before) << "the old file is whole";
}

TEST_F(StandSetup, ImportRefusesFilesWithoutDataOrWithADamagedValueWhole) {
  TIrbasStend& w = *window_;
  TKapriumSetup d(&w, &w);
  d.SetSettings(w.Store().settings);
  const QString qmax = d.EditQmax->text();
  const std::string other = dir_.File("other.ini");
  {
    TFastIniFile f(other);
    // The key is a known one but stands in another section; without DATA the file is not taken for
    // a settings file.
    f.WriteString("OTHER", "Qmax", "1");
  }
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Файл настроек", IDOK, other);
    boxes.Expect("Выбранный файл не содержит настроечных данных...", IDOK);
    EXPECT_FALSE(d.SpeedButtonImportClick());
    EXPECT_EQ(boxes.Shown().back().caption, "ВНИМАНИЕ");
  }
  const std::string damaged = dir_.File("damaged.ini");
  {
    TFastIniFile f(damaged);
    f.WriteFloat("DATA", "Qmax", 9);
    f.WriteString("DATA", "Operator0", "Чужой");
    // One trailing letter is enough to make the value damaged. The good values around it, Qmax, an
    // operator and a sensor point, are there to see that none of them is taken.
    f.WriteString("DATA", "VolumeQmin", "3,5x");
    f.WriteInteger("KALIBDATA_T1", "Adc0", 5);
    f.WriteFloat("KALIBDATA_T1", "Val0", 5);
  }
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Файл настроек", IDOK, damaged);
    // The message names section and key. No question about the sensor tables is expected after it:
    // the refusal comes before that.
    boxes.Expect("DATA/VolumeQmin", IDOK);
    EXPECT_FALSE(d.SpeedButtonImportClick());
  }
  EXPECT_EQ(d.EditQmax->text(), qmax) << "nothing of the damaged file is taken";
  EXPECT_EQ(d.ValueListEditor1->item(0, 0)->text().toStdString(), "Иванов");
  // The three checks cover the three places an import changes: the dialog's fields, the list of
  // operators and the stand's own sensor table.
  EXPECT_EQ(w.Store().temp1_table.Count(), 0);
}

TEST_F(StandSetup, ImportShowsTheFileAndCancelKeepsOnlyTheSensorTables) {
  TIrbasStend& w = *window_;
  const std::string path = dir_.File("good.ini");
  {
    TFastIniFile f(path);
    f.WriteFloat("DATA", "Qmax", 7.5);
    f.WriteFloat("DATA", "VolumeQmax", 9.99);
    f.WriteInteger("DATA", "Type", 9);
    f.WriteString("DATA", "RemoteAdr", "10.1.1.1");
    f.WriteString("DATA", "Operator0", "Кузнецов");
    f.WriteString("DATA", "Pass0", "7");
    // The empty name ends the list after one operator, so the import replaces the dialog's two
    // rows with one.
    f.WriteString("DATA", "Operator1", "");
    f.WriteInteger("KALIBDATA_T1", "Adc0", 300);
    f.WriteFloat("KALIBDATA_T1", "Val0", 21.5);
  }
  const double qmax = w.Store().settings.Qmax;
  OpenSettings([&](TKapriumSetup& d) {
    // The boxes are scripted inside the callback because the import runs while the settings dialog
    // is open.
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Файл настроек", IDOK, path);
    boxes.Expect("Загружать калибровочные данные датчиков?...", IDYES);
    EXPECT_TRUE(d.SpeedButtonImportClick());
    EXPECT_EQ(d.EditQmax->text(), Sep("7,50000"));
    EXPECT_EQ(d.EditVolumeQmax->text(), Sep("10,00")) << "the minimum applies";
    EXPECT_EQ(d.GetConnectionType(), 0) << "an unknown type shows the local port page";
    // The file holds a single remote address, and the import puts it in the fields of both network
    // pages.
    EXPECT_EQ(d.EditTcpAdr->text().toStdString(), "10.1.1.1");
    EXPECT_EQ(d.EditUdpAdr->text().toStdString(), "10.1.1.1");
    EXPECT_EQ(d.ValueListEditor1->rowCount(), 1);
    return 2;  // cancelled
  });
  EXPECT_EQ(w.Store().settings.Qmax, qmax) << "cancel keeps the settings";
  // The answer Yes writes the tables into the stand's store during the import, so cancelling the
  // dialog does not undo them, unlike the fields and the operators.
  ASSERT_EQ(w.Store().temp1_table.Count(), 1) << "the tables were replaced at once";
  EXPECT_EQ(w.Store().temp1_table.Points()[0].Code, 300);
  EXPECT_EQ(ini_->ReadString("Kaprium", "Operator0", ""), "Иванов") << "operators are kept by OK only";
}

TEST_F(StandSetup, AssociationShortcutAndStandCalibration) {
  const std::string data_home = dir_.File("xdg-data"), config_home = dir_.File("xdg-config");
  // The folder has to exist before the stream opens a file in it. The data folder is not made
  // here, so the association has to create its own.
  sys::MakeFolders(config_home);
  {
    std::ofstream apps(config_home + "/mimeapps.list", std::ios::binary);
    // The prepared list already has another program as default for this type, between lines that
    // have nothing to do with it.
    apps << "[Default Applications]\ntext/plain=editor.desktop\n" << gasstand::AssociationMimeType("RMP_file")
         << "=old.desktop\n\n[Added Associations]\nimage/png=viewer.desktop\n";
  }
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // Copied into strings, because setenv may make the pointers from getenv invalid; later the
  // pointers serve only to tell whether the variables were set.
  const std::string saved_data = old_data ? old_data : "", saved_config = old_config ? old_config : "";
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  TIrbasStend& w = *window_;
  {
    TKapriumSetup d(&w, &w);
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Файлы RMP теперь можно открывать двойным щелчком мышки...", IDOK);
    d.ButtonAssociateRMP->click();
    EXPECT_EQ(boxes.Shown().back().caption, "Сообщение");
  }
  // Restored before any check of the results, so a failed one cannot leave the variables
  // redirected. A variable that was not set is removed again, as an empty one is not the same.
  old_data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  old_config ? setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  const std::string mime = "application/x-ormix-rmp-file";
  const std::string package = ReadAll(data_home + "/mime/packages/ormix-rmp-file.xml");
  EXPECT_NE(package.find("<glob pattern=\"*.rmp\"/>"), std::string::npos) << package;
  EXPECT_NE(package.find("Файл калибровки на стенде KAPRIUM"), std::string::npos);
  const std::string entry = ReadAll(data_home + "/applications/ormix-rmp-file.desktop");
  EXPECT_NE(entry.find("MimeType=" + mime + ";"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=" + gasstand::AssociationExec(GetExeFileName())), std::string::npos);
  // Compares the whole file, so an added, lost or reordered line fails too.
  EXPECT_EQ(ReadAll(config_home + "/mimeapps.list"),
            "[Default Applications]\ntext/plain=editor.desktop\n" + mime +
                "=ormix-rmp-file.desktop\n\n[Added Associations]\nimage/png=viewer.desktop\n")
      << "the old default replaced, every other line kept";

  // The shortcut through the radio block window that opened the stand.
  TKapriumSetup d(&w, &w);
  // The request reaches the hook given to the stand window in SetUp.
  d.ButtonShortCut->click();
  ASSERT_EQ(shortcuts_.size(), 1u);
  EXPECT_EQ(shortcuts_[0], "Калибровка KAPRIUM| -irbaskap");
  // "Калибровка стенда": the compensation window for the place errors; the
  // dialog ends as cancelled.
  d.BitBtnKapKalib->click();
  EXPECT_EQ(d.result(), 2);
  // The compensation window belongs to the stand window and stays open after the dialog has ended;
  // TearDown closes it.
  ASSERT_NE(KapriumPoverka, nullptr);
  EXPECT_TRUE(KapriumPoverka->Model().PlaceErrors());
}

TEST(StandFileAssociation, ExecQuotesTheProgramByTheDesktopEntryRules) {
  // The path is put in quotes and followed by %f. A percent sign is doubled. Two levels of
  // escaping apply, the quoting and the string value itself, so in the file a quote or dollar sign
  // gets two backslashes before it and one backslash becomes four; the literals here double each
  // of them once more.
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {{"/opt/ormix/ormix", "\"/opt/ormix/ormix\" %f"},
               {"/opt/my ormix/100%/ormix", "\"/opt/my ormix/100%%/ormix\" %f"},
               {"/opt/a\"b$c/ormix", "\"/opt/a\\\\\"b\\\\$c/ormix\" %f"},
               {"/opt/a\\b", "\"/opt/a\\\\\\\\b\" %f"}};
  for (const auto& c : cases) EXPECT_EQ(gasstand::AssociationExec(c.program), c.exec) << c.program;
}

}  // namespace
