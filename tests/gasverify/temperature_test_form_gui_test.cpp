// The temperature test window: opened from the radio block window, fed by
// its 'g' packets, the adds and their boxes, the automatic save when it
// closes, and the protocol workbook read back with openpyxl.

#include "gasverify/ui/temperature_test_form.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QTabWidget>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include <fstream>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasverify/tpr_file.h"
#include "gasverify/ui/fan_drive_form.h"
#include "gasverify/ui/temperature_protocol.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/received_packet.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// One value addresses the simulated block, its slot on the line and the bench window; were they to
// differ, the window would look for a device that is not there.
constexpr uint8_t kTempBenchTdve = 6;

// Builds the packet by hand: its own length comes first, then the letter, then the meter id with
// the number low byte first and the year above it. TempGasPacket(12, 9, 19) has 9, 0, 12 in bytes
// 2 to 4, the same id as 12 * 65536 + 9. The bytes not set stay zero.
BUFFER_PACKET TempGasPacket(int year, int number, int8_t whole) {
  uint8_t p[26] = {};
  p[0] = 26;
  p[1] = 'g';
  p[2] = number & 0xFF;
  p[3] = (number >> 8) & 0xFF;
  p[4] = static_cast<uint8_t>(year);
  // The cast keeps the bit pattern of a negative reading: -3 goes out as 0xFD.
  p[20] = static_cast<uint8_t>(whole);
  BUFFER_PACKET packet;
  packet.SetPacket(p);
  return packet;
}

TEST(TemperatureTestFormGui, OpensFromTheRadioBlockWindowAndTakesItsPackets) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kTempBenchTdve, model);
  site.line.SetDevice(kTempBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  // ParamsIni and DataFolder are globals of the whole program. They are pointed at the temporary
  // folder for the run and put back at the end, since ini is a local object and a pointer to it
  // must not outlive the test.
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  const std::string saved_data = DataFolder;
  DataFolder = dir.path();
  {
    // Held by a unique_ptr so that the bench can be destroyed in the middle of the test; the
    // checks after the inner block depend on its windows being gone by then.
    auto bench = std::make_unique<TGpnE>(nullptr, kTempBenchTdve, 0, site.connection.get(), &ini, dir.path(),
                                         dir.path());
    // The menu item is found by its object name, so a rename in the form shows up here as a null
    // pointer.
    QAction* item = bench->findChild<QAction*>("mRadioTemp");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Окно температурных испытаний");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F8));
    // The window lives on the packets heard: the packet page comes forward.
    for (int i = 0; i < bench->PageControl1->count(); ++i)
      if (bench->PageControl1->widget(i) != bench->TabSheetPackets) bench->PageControl1->setCurrentIndex(i);
    // Without this precondition the check after the trigger would prove nothing, because the
    // packet page might have been in front already.
    ASSERT_NE(bench->PageControl1->currentWidget(), bench->TabSheetPackets);
    item->trigger();
    EXPECT_EQ(bench->PageControl1->currentWidget(), bench->TabSheetPackets);
    ASSERT_NE(gasverify_ui::RadioTemperature, nullptr);
    gasverify_ui::TRadioTemperature* form = gasverify_ui::RadioTemperature;
    // The window is a child of the bench, which is why destroying the bench further down closes it
    // too.
    EXPECT_EQ(form->parentWidget(), bench.get());
    item->trigger();
    EXPECT_EQ(gasverify_ui::RadioTemperature, form) << "one window";
    form->EditTemperature->setText("20,0");
    // The id holds the year above the low 16 bits: 10 * 65536 + 5 is shown as 10-5. With this
    // meter in the table, the first packet fills its row instead of offering it in the list.
    form->Test().FindOrAddTestMeter(10 * 65536 + 5);
    bench->receive_path().DispatchPacket(TempGasPacket(10, 5, 20), true, {});
    // Meter 10-9 is not in the table but lies in the range, so it is offered. The next packet has
    // the same number with year 12 and falls outside. Both still count, which gives three packets
    // in the status line.
    bench->receive_path().DispatchPacket(TempGasPacket(10, 9, 19), true, {});
    bench->receive_path().DispatchPacket(TempGasPacket(12, 9, 19), true, {});
    EXPECT_EQ(form->StatusBar1[0]->text().toStdString(), "Принято пакетов: 3");
    EXPECT_EQ(form->StringGrid1->item(0, 1)->text().toStdString(), "10-5");
    EXPECT_FALSE(form->StringGrid1->item(0, 3)->text().isEmpty());
    ASSERT_EQ(form->ListBox1->count(), 1) << "only 10-9 lies in the range";
    EXPECT_EQ(form->ListBox1->item(0)->text().toStdString(), "10-9");
    EXPECT_EQ(form->StatusBar2[0]->text().toStdString(), "В списке: 1");
    testsupport::Screenshot(*form, "gasverify_temperature_test");
    // The fan window, once, from the same menu; its port is not there,
    // which its status line tells without a box.
    ini.WriteInteger("FPomp", "Com", 250);
    QAction* fan = bench->findChild<QAction*>("mPomp");
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(fan->text().toStdString(), "Управления вентилятором");
    fan->trigger();
    ASSERT_NE(gasverify_ui::FPomp, nullptr);
    EXPECT_EQ(gasverify_ui::FPomp->parentWidget(), bench.get());
    EXPECT_TRUE(gasverify_ui::FPomp->isVisible());
    EXPECT_EQ(gasverify_ui::FPomp->StatusBar1[0]->text().toStdString(), "COM250 Ошибка");
    bench.reset();  // the windows close with their owner; the test is saved
  }
  // The pointers must be cleared when the windows die. The menu item reuses the window it finds
  // there, so a stale pointer would lead to a dead object.
  EXPECT_EQ(gasverify_ui::RadioTemperature, nullptr);
  EXPECT_EQ(gasverify_ui::FPomp, nullptr);
  gasverify::TemperatureTest back;
  ASSERT_TRUE(gasverify::LoadTemperatureFile(back, dir.File("AutoSave.tpr")));
  // One meter is saved: 10-5 from the table. The offered 10-9 was never added to the test, so it
  // is not in the file.
  ASSERT_EQ(back.tests.size(), 1u);
  EXPECT_TRUE(back.tests[0].has_temperature);
  EXPECT_EQ(back.temperature_text, "20,0");
  DataFolder = saved_data;
  ParamsIni = saved;
}

TEST(TemperatureTestFormGui, ManualAddsAndTheirBoxes) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  // The boxes are answered from this script, so each Expect has to be in place before the click
  // that raises its box.
  testsupport::ScriptedDialogs dialogs;
  gasverify_ui::TRadioTemperature form(nullptr);
  form.data_folder = dir.path();
  // Takes the save on closing out of the test; only the adds and deletes matter here.
  form.mAutoSave->setChecked(false);
  dialogs.Expect("Введите новый номер", IDOK, "10-7");
  form.BitBtnAddClick();
  ASSERT_EQ(form.Test().tests.size(), 1u);
  dialogs.Expect("Введите новый номер", IDOK, "10-7");
  dialogs.Expect("Такой счетчик уже в таблице!", IDOK);
  form.BitBtnAddClick();
  EXPECT_EQ(dialogs.Shown().back().caption, "10-7");
  // The year has one byte in the id. If 300 were cut to a byte it would become 44, and meter 44-7
  // would be added without a word.
  dialogs.Expect("Введите новый номер", IDOK, "300-7");
  dialogs.Expect("год 0..255", IDOK);
  form.BitBtnAddClick();
  EXPECT_EQ(form.Test().tests.size(), 1u) << "a year out of range is refused, not wrapped";
  // Meter 10-7 is already in the table and is not added twice, and the fill stops at 150 rows.
  form.pmAddAllEnabledClick();
  EXPECT_EQ(form.Test().tests.size(), 150u);
  // A full table is refused before a number is asked for: the limit box is the one box scripted
  // for this click.
  dialogs.Expect("Допускается только 150 счетчиков!", IDOK);
  form.BitBtnAddClick();
  EXPECT_EQ(dialogs.Shown().back().caption, "Добавление");
  EXPECT_EQ(form.StatusBar2[0]->text().toStdString(), "В списке: 150");
  form.StringGrid1->setCurrentCell(0, 0);
  dialogs.Expect("Действительно удалить?", IDNO);
  form.mDelClick();
  EXPECT_EQ(form.Test().tests.size(), 150u);
  // The key goes to the grid itself and acts on the current row, set above to row 0. No box is
  // scripted, so a question would find no answer.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(form.StringGrid1, &del);
  ASSERT_EQ(form.Test().tests.size(), 149u) << "the Delete key removes the row without a question";
  // Meter 10-7 was added first, yet 10-2 leads once row 0 is gone. Row 0 was therefore 10-1: the
  // table is ordered by id, not by the time of adding.
  EXPECT_EQ(form.Test().tests[0].id.Value(), 10u * 65536 + 2);
  dialogs.Expect("Действительно удалить всё?", IDYES);
  form.pmDelAllClick();
  EXPECT_TRUE(form.Test().tests.empty());
  form.close();
}

TEST(TemperatureTestFormGui, AFileThatCannotBeOpenedIsToldAndTheTestStays) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScriptedDialogs dialogs;
  gasverify_ui::TRadioTemperature form(nullptr);
  form.data_folder = dir.path();
  form.mAutoSave->setChecked(false);
  // The table is filled first, so that a form which emptied it before the file was open would be
  // caught.
  form.pmAddAllEnabledClick();
  ASSERT_EQ(form.Test().tests.size(), 150u);
  const std::string missing = dir.File("нет.tpr");
  dialogs.Expect("Файл температур", IDOK, missing);
  dialogs.Expect("Ошибка открытия файла: " + missing, IDOK);
  form.mOpenClick();
  EXPECT_EQ(dialogs.Shown().size(), 2u) << "the failure is told";
  EXPECT_EQ(form.Test().tests.size(), 150u) << "the open test stays as it was";
  form.close();
}

// The cells of rows 1..9 and the last row of each block, read back.
std::string ReadProtocol(const testsupport::TempDir& dir, const std::string& workbook) {
  // Runs a small script over the workbook and returns what it prints, one line per filled cell.
  // The cells come row by row, left to right, so neighbours such as B8 and C8 stand on following
  // lines unless a filled cell lies between. The sheet line printed first gives even the first
  // cell a line break before it, which the searches rely on.
  const std::string script = dir.File("read.py");
  // The stream is a temporary that closes at the end of the statement, so the script is complete
  // on disk before python starts.
  std::ofstream(script) << R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print('sheet', ws.title)
for row in ws.iter_rows(min_row=1, max_row=62, max_col=24):
    for c in row:
        if c.value is not None:
            print(c.coordinate, repr(c.value))
)";
  const std::string out = dir.File("out.txt");
  // A failed run gives a text that holds none of the expected cells, so the searches for them
  // fail.
  if (!testsupport::RunProgram({"/usr/bin/python3", script, workbook}, out)) return "python3 failed";
  return testsupport::ReadFileBytes(out);
}

TEST(TemperatureTestFormGui, ProtocolWithoutTemplateHoldsTheFirst150Meters) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  gasverify::TemperatureTest test;
  // FindOrAddTestMeter has no limit of its own, which lets the table go one past the 150 rows of
  // the protocol.
  for (int n = 1; n <= 151; ++n) test.FindOrAddTestMeter(10 * 65536 + n);
  test.tests[0].has_temperature = true;
  test.tests[0].temperature = 19.5f;
  test.tests[0].has_time = true;
  // Half a day is noon, shown as 12:00 in C8. The reading of 19.5 against 20,0 gives the 0.5 in
  // E8.
  test.tests[0].time = 0.5;
  test.SetTemperatureText("20,0");
  test.date_text = "01.02.26 г.";
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не найден файл шаблона отчета:" + dir.path() + "Протокол температурных испытаний.xls", IDOK);
  const std::string book = dir.File("protocol.xlsx");
  ASSERT_TRUE(gasverify_ui::MakeTemperatureProtocol(test, dir.path(), book));
  EXPECT_EQ(dialogs.Shown().front().caption, "Сообщение");
  const std::string text = ReadProtocol(dir, book);
  // The script prints values with repr, which writes a line break as a backslash and an n; hence
  // the doubled backslash here.
  const char* heads[] = {"A7 '№/№'", "B7 'Номер счетчика'", "C7 'Время\\nизмер.'", "D7 'Тизм\\n°C'",
                         "E7 'Абс.Погр\\n°C'", "F7 '№/№'", "K7 '№/№'", "O7 'Абс.Погр\\n°C'"};
  for (const char* head : heads) EXPECT_NE(text.find(std::string("\n") + head + "\n"), std::string::npos) << head;
  EXPECT_NE(text.find("\nB8 '10-00001'\nC8 '12:00'\nD8 19.5\nE8 0.5\n"), std::string::npos) << text;
  // Without a template there are three blocks, starting at columns A, F and K, with 50 meters each
  // in rows 8 to 57. Meter 150 is thus the last row of the third block.
  EXPECT_NE(text.find("\nL57 '10-00150'\n"), std::string::npos);
  EXPECT_EQ(text.find("10-00151"), std::string::npos) << "the 151st meter is not written";
  EXPECT_NE(text.find("\nE4 '01.02.26 г.'\n"), std::string::npos);
  EXPECT_NE(text.find("\nJ5 '20,0 °C'\n"), std::string::npos);
  EXPECT_NE(text.find("\nK57 150\n"), std::string::npos);

  // With the template: the listed cells, the 151st meter absent again.
  std::ofstream(dir.File("Протокол температурных испытаний.xls")) << "template";
  const std::string filled = dir.File("filled.xlsx");
  // The template file holds no workbook, just one word, and no box is scripted for this call: its
  // presence alone picks the other layout. The date moves from E4 to I4, and the temperature is
  // the number 20 in T5 instead of a text with its unit in J5.
  ASSERT_TRUE(gasverify_ui::MakeTemperatureProtocol(test, dir.path(), filled));
  const std::string t2 = ReadProtocol(dir, filled);
  EXPECT_NE(t2.find("\nI4 '01.02.26 г.'\n"), std::string::npos) << t2;
  EXPECT_NE(t2.find("\nT5 20\n"), std::string::npos) << t2;
  EXPECT_NE(t2.find("\nB8 '10-00001'\n"), std::string::npos);
  EXPECT_NE(t2.find("\nR57 '10-00150'\n"), std::string::npos);
  EXPECT_EQ(t2.find("10-00151"), std::string::npos);
}

}  // namespace
