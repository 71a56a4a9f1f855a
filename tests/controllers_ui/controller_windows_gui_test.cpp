// The controller family's windows, offscreen: what the callers read back,
// the buttons' effects, and a screenshot of each as a build artifact.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "controllers/udp_connection.h"
#include "controllers/ui/firmware_raw_form.h"
#include "controllers/ui/fnv_params_form.h"
#include "controllers/ui/jur_view_form.h"
#include "controllers/ui/kza_sig_view.h"
#include "controllers/ui/line_controller_setup_forms.h"
#include "controllers/ui/trace_frame.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_commands.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/trace_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Drives the controller dialogs as a user would, setting fields and clicking buttons, then checks
// what the caller reads back. SaveShot shows a window before grabbing it and writes the PNG to
// ORMIX_BINARY_DIR, or to the current directory when that is unset; a failed save ends SaveShot
// but not the test that called it. The journal test reads its records over UDP from the simulator
// before showing them. The link frame and the signal window take their data from program globals,
// so those tests set the globals before the window needs them.
void SaveShot(QWidget& window, const char* name) {
  window.show();
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  const QString path = QString(binary_dir ? binary_dir : ".") + "/controllers_" + name + ".png";
  ASSERT_TRUE(window.grab().save(path, "PNG")) << name;
}

class ControllerWindowsTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is built, so this comes ahead of every
  // test body.
  void SetUp() override { testsupport::EnsureApp(); }
};

TEST_F(ControllerWindowsTest, FirmwareRawHandsBackItsFields) {
  TFormFirmwareRaw form(nullptr);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Прошивка RAW"));
  // The two start choices (the sound record's address is the first, the
  // one the upload starts with command 128), the mode and the length flag.
  EXPECT_EQ(form.RadioButton0->text(), QString::fromUtf8("Адрес звуковой записи"));
  EXPECT_EQ(form.RadioButton1->text(), QString::fromUtf8("Адрес перепрошивки (HEX)"));
  EXPECT_EQ(form.VerifyButton->text(), QString::fromUtf8("Верификация"));
  EXPECT_EQ(form.CheckBoxAddLen->text(), QString::fromUtf8("Добавить длину звуковой фразы (ИАЗ-ДН, ЛЗИ)"));
  EXPECT_TRUE(form.RadioButton0->isChecked());
  EXPECT_FALSE(form.UseAddress());
  EXPECT_EQ(form.Mode(), TFormFirmwareRaw::kModeWrite);
  form.FilenameBox->setText("/tmp/lzi_119_23.bin");
  form.RadioButton1->setChecked(true);
  // An address that is no hexadecimal number keeps the dialog open (it was
  // once flashed at address 0).
  {
    testsupport::ScriptedDialogs dialogs;
    form.AdrBox->setText("1G00");
    // Registered before the click, because the message comes up while the click is still being
    // handled.
    dialogs.Expect("Значение «1G00» не принято: введите шестнадцатеричное число от 0 до FFFFFFFF", IDOK);
    form.OkButton->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  form.AdrBox->setText("1F00");
  form.VerifyButton->setChecked(true);
  form.CheckBoxAddLen->setChecked(true);
  SaveShot(form, "firmware_raw");
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.FileName(), "/tmp/lzi_119_23.bin");
  EXPECT_TRUE(form.UseAddress());
  // The text is read as hexadecimal without a prefix: "1F00" is 7936.
  EXPECT_EQ(form.Address(), 0x1F00u);
  EXPECT_EQ(form.Mode(), 2);
  EXPECT_TRUE(form.AddLength());
  // Address() reports no error: text that is no number gives 0, the same as a real address 0. The
  // check on OK is what keeps such text from being accepted.
  form.AdrBox->setText("zz");
  EXPECT_EQ(form.Address(), 0u);
}

TEST_F(ControllerWindowsTest, SetupFormsScannerButtonSetsTheFlagAndCloses) {
  TFnvTMSetupForm tm(nullptr, 12);
  ASSERT_NE(tm.ScanerButton, nullptr);
  EXPECT_EQ(tm.ScanerButton->text(), QString::fromUtf8("     &Сканер порога"));
  EXPECT_TRUE(tm.windowTitle().contains("12"));
  // The shot also makes the form visible, which gives the later check that the click closed it its
  // meaning.
  SaveShot(tm, "fnv_tm_setup");
  EXPECT_FALSE(tm.ScannerRequested);
  tm.ScanerButton->click();
  EXPECT_TRUE(tm.ScannerRequested);
  EXPECT_FALSE(tm.isVisible());
  EXPECT_EQ(tm.result(), QDialog::Accepted);

  TFnvT2SetupForm t2(nullptr, 3);
  TFnvmSetupForm m(nullptr, 4);
  // Closing without the scanner button must leave the request flag down, as the caller reads it
  // after the dialog ends.
  t2.CloseButton->click();
  EXPECT_FALSE(t2.ScannerRequested);
  EXPECT_EQ(m.LineAddress(), 4u);
}

TEST_F(ControllerWindowsTest, ParamsDefaultsRestoreTheRecordsDefaults) {
  SFnvParams params;
  for (auto& b : params.bytes) b = 0x33;
  // The form writes into the caller's record when OK is clicked, so the record must outlive the
  // form. Until then edits stay in the spin boxes.
  TFnvParamsForm form(nullptr, params);
  EXPECT_EQ(form.Fields[0]->value(), 0x33);
  // An edit made before the defaults button is clicked must be undone by it too: byte 9 ends at
  // its default, not at 99.
  form.Fields[9]->setValue(99);
  form.DefaultButton->click();
  const SFnvParams defaults;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(form.Fields[i]->value(), defaults.bytes[i]) << i;
  EXPECT_EQ(params.bytes[0], 0x33) << "nothing written before OK";
  // An edit made after the defaults were restored is kept. OK stores the boxes as they stand, so
  // byte 2 becomes 140 while byte 13 has its default of 201.
  form.Fields[2]->setValue(140);
  SaveShot(form, "fnv_params");
  form.OkButton->click();
  EXPECT_EQ(params.bytes[2], 140);
  EXPECT_EQ(params.bytes[9], defaults.bytes[9]);
  EXPECT_EQ(params.bytes[13], 201);
}

TEST_F(ControllerWindowsTest, JournalShowsTheSimulatorsRecords) {
  testsupport::AskFlag quiet(0);
  sim::ControllerSim controller(250);
  controller.WithState([](sim::ControllerState& s) {
    // The type and address come first, and the last six numbers run from year to second: 25, 12,
    // 31, 23, 59, 58 is shown as 31.12.2025 23:59:58.
    s.journal = {sim::JournalEntry(4, 17, 0x80, 0x85, 25, 12, 31, 23, 59, 58),
                 sim::JournalEntry(252, 0, 0, 0, 26, 1, 1, 0, 0, 1)};
    return 0;
  });
  sim::SimNetServer server(controller, sim::SimNetServer::Protocol::kUdp, 0);
  ASSERT_TRUE(server.ok());
  TUDPConnection c("127.0.0.1," + std::to_string(server.Port()));
  ASSERT_TRUE(c.Open() && c.Connect()) << c.GetLastErrorText();
  c.SetVersionNumber(250);
  // Room for four records while the simulator holds two, so the count returned has to be the
  // number stored, not the number asked for.
  SJurRecord records[4];
  int32_t stored = 0;
  ASSERT_TRUE(c.ReadJournal(0, 4, records, &stored, false)) << c.GetLastErrorText();
  ASSERT_EQ(stored, 2);

  TJurViewForm form(nullptr);
  // Passes on the stored records alone; the unused end of the array would otherwise show up as
  // extra rows.
  form.ShowRecords({records, records + stored});
  ASSERT_EQ(form.JurList->topLevelItemCount(), 2);
  const QTreeWidgetItem* first = form.JurList->topLevelItem(0);
  EXPECT_EQ(first->text(0), "31.12.2025 23:59:58");
  EXPECT_EQ(first->text(1).toStdString(), GetJournalTypeName(4));
  EXPECT_EQ(first->text(2), "17");
  // The expected text comes from the same helper functions the program has, so these checks tie a
  // column to its record field and not to a wording.
  EXPECT_EQ(first->text(3).toStdString(), GetDeviceStateText(records[0]));
  EXPECT_EQ(first->text(4).toStdString(), FormatFlagLetters(0x80));
  EXPECT_EQ(form.JurList->topLevelItem(1)->text(1).toStdString(), GetJournalTypeName(252));

  // The link frame: the links of the current site's row at the selected
  // record's address (17); a controller event has none.
  TZVDList table(16);
  TLegendList legends(16);
  TTraceList links(16);
  ASSERT_TRUE(table.AddDevice(4, 17, 0, 0));
  ASSERT_TRUE(table.AddDevice(5, 20, 0, 0));
  // The legend belongs to the far end of the link, row 1 channel 2, since that is the end the
  // frame lists.
  ASSERT_TRUE(legends.Add(1, 2, "Дверь"));
  STrace link{};
  link.length = 15;
  // Links name devices by row number, not by line address: row 0 is the device at address 17, row
  // 1 the one at address 20.
  link.device1 = 0;
  link.channel1 = 0;
  link.device2 = 1;
  link.channel2 = 2;
  ASSERT_EQ(links.Add(link), 1);
  // The three globals must point at these lists before a record is selected, because the selection
  // is what fills the frame.
  testsupport::Setting<TZVDList*> current_table{CurrentZvdList, &table};
  testsupport::Setting<TLegendList*> current_legends{CurrentLegendList, &legends};
  testsupport::Setting<TTraceList*> current_links{CurrentTraceList, &links};
  ASSERT_NE(form.TraceFrame, nullptr);
  form.JurList->setCurrentItem(form.JurList->topLevelItem(0));
  ASSERT_EQ(form.TraceFrame->ListBox->count(), 1);
  SZvdRow second;
  ASSERT_TRUE(table.GetRow(1, &second));
  // The type name padded to five characters (UTF-8 letters count once).
  std::string type = GetEquipmentTypeName(second);
  // Bytes of the form 10xxxxxx continue a UTF-8 letter and are not counted: "Дверь" has 10 bytes
  // but counts as 5.
  const auto letters = std::count_if(type.begin(), type.end(), [](char c) { return (c & 0xC0) != 0x80; });
  if (letters < 5) type += std::string(static_cast<size_t>(5 - letters), ' ');
  // The line gives the far device's type, its channel in brackets and its legend; the near end,
  // row 0 channel 0, is in the group title.
  EXPECT_EQ(form.TraceFrame->ListBox->item(0)->text().toStdString(), "1. " + type + "[2] Дверь" + std::string(10, ' ') + "    О");
  EXPECT_EQ(form.TraceFrame->GroupBox->title(), QString::fromUtf8("Устройство №0 Канал №0"));
  SaveShot(form, "jur_view");
  // Moving to a record without a device must also clear the link left from the first one.
  form.JurList->setCurrentItem(form.JurList->topLevelItem(1));
  EXPECT_EQ(form.TraceFrame->ListBox->count(), 0);
}

TEST_F(ControllerWindowsTest, KzaSignalNamesFileInEitherLetterCase) {
  testsupport::TempDir dir;
  const int saved_count = SiteCount;
  // A copy of the whole record, as the test overwrites the folder in the program's global site
  // table.
  const SObjectRecord saved_site = SiteRecords[0];
  SiteCount = 1;
  SiteRecords[0].Folder = dir.path();
  for (const char* name : {"ZA7.TXT", "za7.txt"}) {
    // Both spellings go before each pass. Where file names are case-sensitive, the second pass
    // could otherwise find the file of the first and prove nothing.
    std::remove(dir.File("ZA7.TXT").c_str());
    std::remove(dir.File("za7.txt").c_str());
    // The file is in code page 1251 with CRLF line ends, while the names read back are UTF-8
    // without them.
    testsupport::WriteFileBytes(dir.File(name), cp::Utf8ToCp1251("Дверь\r\nОкно\r\n"));
    // Three signal states against two names in the file: the third signal still gets its row, with
    // its state "1". The address 7 selects the file ZA7.
    TKZASigView view(nullptr, SKzaSigViewParams{{1, 0, 1}}, 7, 0);
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Сигналы КЗА, адрес 7"));
    ASSERT_EQ(view.Names().size(), 2u) << name;
    EXPECT_EQ(view.Names()[1], "Окно");
    ASSERT_EQ(view.SignalList->topLevelItemCount(), 3);
    EXPECT_EQ(view.SignalList->topLevelItem(0)->text(1), QString::fromUtf8("Дверь"));
    EXPECT_EQ(view.SignalList->topLevelItem(2)->text(2), "1");
    if (std::string(name) == "za7.txt") SaveShot(view, "kza_sig_view");
  }
  // Put back after the loop, since tests that run later in this process share these globals.
  SiteRecords[0] = saved_site;
  SiteCount = saved_count;
}

}  // namespace
