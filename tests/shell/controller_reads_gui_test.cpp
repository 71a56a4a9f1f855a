// The main window's controller menu beside "Чтение таблицы оборудования":
// the reads of links, control program, legends and link statistics from
// the controller simulator into the site's files, the checksum view (with
// its screenshot) and the import of a monitoring poller's channel file.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editors/ui/source_table_dialogs.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "services/current_connection.h"
#include "shell/ui/checksum_view_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/progress_form.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "sim/sim_program.h"
#include "site/config_checksums.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/link_stats_file.h"
#include "site/site_list.h"
#include "site/trace_list.h"
#include "support/artifact_png.h"
#include "support/layout_check.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace controller_reads_gui_test {

using testsupport::ReadFileBytes;
using testsupport::ScriptedDialogs;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Triggers the main window's controller menu actions against a simulated controller on a
// pseudo-terminal and checks the site files, the status line and the windows that result. The
// fixture fills the simulator and the program folder first and starts the window last. Each test
// opens the link itself through Connect, so it can change the simulator or try the unconnected
// case beforehand. Modal windows go to a runner that the test installs, while message boxes,
// questions and the file chooser are answered in order by ScriptedDialogs.
constexpr int kRows = 6;

class ControllerReadsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(controller_.pty.ok());
    controller_.sim.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    controller_.sim.WithState([](sim::ControllerState& s) {
      sim::FillSampleRows(s, kRows);
      return 0;
    });
    held_ = sim::SampleHeldContents(kRows);
    sim::SetHeldContents(controller_.sim, held_);
    // The marker of a service copy; it has to be in place before the window is built on this
    // folder.
    WriteFileBytes(prog_.File("ormix.iss"), "");
    sys::MakeFolders(prog_.path() + "site1");
    // The 56 in RS232 and the COM56 key must agree: together they lead from the site to the
    // pseudo-terminal. The text is converted to CP1251 because the site name is Cyrillic.
    WriteFileBytes(prog_.File("ormix.ini"),
                   cp::Utf8ToCp1251("[SETUP]\r\n[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом\r\nCONNECTION=0\r\n"
                                    "RS232=56\r\n[PORTS]\r\nCOM56=" +
                                    controller_.pty.SlavePath() + "\r\n"));
    form_ = std::make_unique<TMainForm>(prog_.path());
    progress_ = std::make_unique<TProgressForm>(form_.get());
    form_->Startup();
    form_->show();
    form_->SelectSite(0);
  }
  void TearDown() override {
    // A test's runner captures that test's locals by reference, and they are gone by now, so it is
    // removed before anything else happens.
    shell::SetModalRunner(nullptr);
    // progress_ was built on form_, so it goes first: a Qt parent deletes its children, and the
    // unique_ptr would then delete the same object again.
    progress_.reset();
    form_.reset();
    // The site count is a global and would otherwise carry over into the next test.
    SiteCount = 0;
  }
  void Connect() {
    form_->aConnectExecute();
    ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
    // The byte wait belongs to the serial class, hence the cast. It can be set only once the
    // connection object exists, so connecting itself still runs with the wait that was there
    // before.
    if (auto* serial = dynamic_cast<TRS232Connection*>(CurrentConnection))
      serial->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
  }
  QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }
  std::string Site(const std::string& name) const { return prog_.File("site1/" + name); }

  TempDir prog_;
  sim::ControllerOnPty controller_{250};
  sim::HeldContents held_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TProgressForm> progress_;
};

// The entries follow the table read in the controller menu and each reads
// into its site file.
TEST_F(ControllerReadsWindow, EachReadOfTheControllerMenuFillsItsSiteFile) {
  struct Entry {
    const char* action;
    const char* file;
    const char* status;
  };
  // The order here is the menu order checked below. The counts follow from the simulator's
  // contents; the 6 devices, for example, are the kRows rows filled in SetUp.
  const Entry entries[] = {{"aReadTrace", "object.trs", "ОК (4 связей)"},
                           {"aReadProgram", "object.prg", "ОК (4 команд)"},
                           {"aReadLegends", "object.leg", "ОК (3 легенд)"},
                           {"aReadStat", "zvd.dat", "ОК (статистика 6 устройств)"}};
  const QList<QAction*> menu = form_->FnvMenu->actions();
  const int table_read = static_cast<int>(menu.indexOf(form_->aReadTable));
  ASSERT_GE(table_read, 0);
  for (size_t i = 0; i < std::size(entries); ++i) {
    QAction* action = Action(entries[i].action);
    ASSERT_NE(action, nullptr) << entries[i].action;
    // With the table read at index n, the four entries must stand at n + 1 to n + 4, so an action
    // inserted between them fails here.
    EXPECT_EQ(menu.indexOf(action), table_read + 1 + static_cast<int>(i)) << entries[i].action;
  }
  EXPECT_TRUE(menu.contains(Action("aViewKS")));
  EXPECT_TRUE(form_->TopMenu(TMainForm::kConfigMenu)->actions().contains(Action("aImportTR")));

  // Without a connection the status line says so and nothing is written.
  for (const Entry& e : entries) {
    Action(e.action)->trigger();
    EXPECT_EQ(form_->StatusText().toStdString(), ErrorText(zvderr::kNotConnected));
    // SetUp leaves the site folder empty, and this check keeps it so; a file found in the second
    // loop was therefore made by the connected read.
    EXPECT_FALSE(sys::FileExists(Site(e.file))) << e.file;
  }
  Connect();
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.action);
    Action(e.action)->trigger();
    EXPECT_EQ(form_->StatusText().toStdString(), e.status);
    EXPECT_TRUE(sys::FileExists(Site(e.file)));
    // Each read must give back the connection, hide the progress window and enable the main
    // window, since the next pass uses the same ones.
    EXPECT_FALSE(CurrentConnection->busy());
    EXPECT_FALSE(progress_->isVisible());
    EXPECT_TRUE(form_->isEnabled());
  }
  // The program read writes two files, and the table above names only the binary one.
  EXPECT_TRUE(sys::FileExists(Site("object.src")));
  std::string program;
  // The binary file is the plain run of 5-byte commands, so 4 commands make 20 bytes.
  for (const sim::Record5& r : held_.program) program.append(reinterpret_cast<const char*>(r.data()), 5);
  EXPECT_EQ(ReadFileBytes(Site("object.prg")), program);
}

// A read that fails shows the reason in a box and on the status line.
TEST_F(ControllerReadsWindow, AFailedReadSaysWhyInABox) {
  Connect();
  // Set after Connect, so the wrong index meets the read and not the connecting.
  sim::SetWrongRecordIndex(controller_.sim, 1);
  ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка при чтении связей: ", IDOK);
  Action("aReadTrace")->trigger();
  // rfind with position 0 matches only at the start, which leaves the reason after the colon open.
  EXPECT_EQ(form_->StatusText().toStdString().rfind("Ошибка при чтении связей: ", 0), 0u);
  EXPECT_FALSE(sys::FileExists(Site("object.trs")));
}

// The checksum view: the site's files against the controller's checksums
// read now; the line that differs is marked. Its screenshot is kept.
TEST_F(ControllerReadsWindow, ChecksumViewSetsTheSiteBesideTheController) {
  // The site's links and legends are those of the controller.
  Connect();
  Action("aReadTrace")->trigger();
  Action("aReadLegends")->trigger();
  // The sums are taken from the files the reads wrote, the same ones the view works from.
  TTraceList links(10);
  ASSERT_TRUE(links.LoadFromFile(Site("object.trs")));
  TLegendList legends(10);
  ASSERT_TRUE(legends.LoadFromFile(Site("object.leg")));
  // Version 250: additive forms, zones taking part. The controller's links
  // checksum is its own; its legends checksum differs.
  controller_.sim.WithState([&](sim::ControllerState& s) {
    s.checksums = {};
    // The slot numbers are also the row numbers in the view: slot 4 is the links row, slot 2 the
    // legends row.
    s.checksums[4] = links.Sum();
    // The cast keeps the sum within 16 bits: 0xFFFF + 1 becomes 0, which still differs from the
    // file's sum.
    s.checksums[2] = static_cast<uint16_t>(legends.Sum() + 1);
    return 0;
  });
  std::vector<std::vector<std::string>> cells;
  std::string form_text;
  shell::SetModalRunner([&](QDialog& dialog) {
    auto* view = dynamic_cast<TChecksumViewForm*>(&dialog);
    // ASSERT_NE would not compile here, because it returns nothing from a lambda that returns int;
    // the check below leaves by hand instead.
    EXPECT_NE(view, nullptr);
    if (!view) return int(QDialog::Rejected);
    testsupport::ShowLaidOut(view);
    EXPECT_TRUE(testsupport::CheckLayout(view));
    testsupport::SaveArtifactPng(view->grab().toImage(), "checksum_view");
    // Texts are copied out while the dialog is open, as the checks run after the action has
    // returned and the dialog may be gone.
    form_text = view->FormLabel->text().toStdString();
    for (int row = 0; row < view->Grid->rowCount(); ++row) {
      cells.emplace_back();
      for (int column = 0; column < view->Grid->columnCount(); ++column)
        cells.back().push_back(view->Grid->item(row, column)->text().toStdString());
    }
    return int(QDialog::Accepted);
  });
  Action("aViewKS")->trigger();
  // Fatal, because the rows are indexed below; it also stops the test if the view never opened and
  // cells is empty.
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_NE(form_text.find("сумма байтов"), std::string::npos);
  EXPECT_NE(form_text.find("прочитано сейчас"), std::string::npos);
  char hex[8];
  // Four digits with leading zeros, so a sum of 0xFF reads 00FF.
  std::snprintf(hex, sizeof hex, "%04X", links.Sum());
  // The fourth column is compared with itself and so left open; the name, both sums and the
  // verdict are fixed.
  EXPECT_EQ(cells[4], (std::vector<std::string>{"Связи", hex, hex, cells[4][3], "совпадает"}));
  EXPECT_EQ(cells[2][0], "Легенды");
  EXPECT_EQ(cells[2][4], "не совпадает");
  EXPECT_EQ(cells[6][0], "Зоны");
  // The checksums read are kept in the site record.
  uint16_t stored = 0;
  // Slot 4 of the 16-bit sums begins 8 bytes into Checksums; memcpy reads it whatever the field's
  // declared type is.
  std::memcpy(&stored, reinterpret_cast<const uint8_t*>(&SiteRecords[0].Checksums) + 4 * sizeof stored, sizeof stored);
  EXPECT_EQ(stored, links.Sum());
}

TEST_F(ControllerReadsWindow, ChecksumViewIsRefusedBelowVersion240) {
  // 239 is the last version below the limit, so the boundary itself is tested. It is set before
  // Connect, so the connection meets it from the start.
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.version_number = 239;
    return 0;
  });
  Connect();
  ScriptedDialogs dialogs;
  dialogs.Expect(kChecksumsRefusedText, IDOK);
  // The refusal comes as a message box through ScriptedDialogs, so any window that reaches this
  // runner is a failure.
  shell::SetModalRunner([](QDialog&) {
    ADD_FAILURE() << "no view below 240";
    return int(QDialog::Rejected);
  });
  Action("aViewKS")->trigger();
  EXPECT_EQ(form_->StatusText().toStdString(), kChecksumsRefusedText);
}

// A poller channel file whose first record is the controller "ФНВ 1" at
// address 5.
std::string ChannelFile() {
  std::string record(93, '\0');
  const std::string name = cp::Utf8ToCp1251("ФНВ 1");
  // The name is stored with its length in front: in CP1251 it takes 5 bytes, so byte 0 holds 5 and
  // the text fills bytes 1 to 5.
  record[0] = static_cast<char>(name.size());
  std::memcpy(&record[1], name.data(), name.size());
  record[69] = 1;
  record[77] = 6;
  record[81] = 5;
  // A second record of the same size but without a name. The import test cuts it out with
  // substr(93) to build a file that does not begin with a controller.
  std::string device(93, '\0');
  device[65] = 1;
  return record + device;
}

TEST_F(ControllerReadsWindow, ChannelFileImportAsksThenSaysTheTableFormatIsNotKnown) {
  // Known contents, so that the comparison after the import can show the table was not touched.
  WriteFileBytes(Site("object.cfg"), "old table");
  WriteFileBytes(Site("Zivodeve.tr"), ChannelFile());
  std::vector<std::string> windows;
  shell::SetModalRunner([&](QDialog& dialog) {
    windows.push_back(dialog.windowTitle().toStdString());
    EXPECT_NE(dynamic_cast<TImportTRForm*>(&dialog), nullptr);
    return int(QDialog::Accepted);
  });
  {
    ScriptedDialogs dialogs;
    // The file chooser takes the first answer, and its third argument is the path it returns; the
    // expectations after it are used up in order.
    dialogs.Expect("", IDOK, Site("Zivodeve.tr"));
    dialogs.Expect("Найден ФНВ ФНВ 1 по адресу 5.\nИмпортировать его таблицу оборудования ?", IDYES);
    dialogs.Expect("Конфигурация текущего объекта будет перезаписана !\nПродолжить ?", IDYES);
    dialogs.Expect("в object.cfg не поддерживается: формат таблицы оборудования", IDOK);
    Action("aImportTR")->trigger();
    // The parameters window is not among these four: it goes through the modal runner and is
    // counted in windows.
    ASSERT_EQ(dialogs.Shown().size(), 4u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "openfile");
    EXPECT_EQ(dialogs.Shown()[0].value, Site("Zivodeve.tr"));
  }
  EXPECT_EQ(windows, std::vector<std::string>{"Параметры импорта"});
  // Every question was answered with yes, yet the old table stays, because the import ends at the
  // unsupported format.
  EXPECT_EQ(ReadFileBytes(Site("object.cfg")), "old table");
  // "No" to the first question: no dialog, nothing else asked.
  windows.clear();
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, Site("Zivodeve.tr"));
    dialogs.Expect("Импортировать его таблицу оборудования ?", IDNO);
    Action("aImportTR")->trigger();
  }
  EXPECT_TRUE(windows.empty());
  // A file that does not begin with a controller record.
  WriteFileBytes(Site("other.tr"), ChannelFile().substr(93) + ChannelFile().substr(93));
  {
    ScriptedDialogs dialogs;
    // Only the chooser and the error box are scripted: the first record is checked before any
    // question is asked.
    dialogs.Expect("", IDOK, Site("other.tr"));
    dialogs.Expect("Ошибка при чтении файла \"" + Site("other.tr") + "\"\n[в файле нет записи контроллера]", IDOK);
    Action("aImportTR")->trigger();
  }
}

}  // namespace controller_reads_gui_test
