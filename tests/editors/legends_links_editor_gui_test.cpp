// The legends and links editor windows offscreen: captions, grids, group
// captions, saving with roll-back copies, and the in-place writes into the
// controller simulator on a pseudo-terminal through the current connection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QValidator>

#include <memory>
#include <string>
#include <vector>

#include "editors/legends_editing.h"
#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors_site_fixture.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"
#include "services/file_backup.h"
#include "services/current_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "site/legend_list.h"
#include "site/trace_list.h"
#include "support/stub_program.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using editorstest::SiteFolder;

// Runs the real editor forms against a site folder made for each test. A test places the site
// files it needs, scripts the message boxes it expects, then builds a form and works through its
// grid cells and buttons. Box answers have to be queued before the action that raises them, and
// that includes the constructor, which loads the files. Results are read from the form's own list,
// from the saved file and its numbered old copies, from the operator log and, for direct writes,
// from the simulator's state. Tests that write call Connect before they open the form.
constexpr int kCom = 48;

// The column must have a header item: Qt returns null for one without it, and the result is used
// directly.
QString Header(const QTableWidget* grid, int column) { return grid->horizontalHeaderItem(column)->text(); }

// Forms are freed through deferred deletion, which Qt carries out from an event loop. No loop runs
// in these tests, so the pending deletions are flushed by hand; the null receiver means those of
// every object. A QPointer to a closed form turns null only after this call.
void CloseWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class EditorWindows : public ::testing::Test {
 protected:
  // Widgets cannot be built without a QApplication, so it must exist before a test makes its first
  // form.
  void SetUp() override { testsupport::EnsureApp(); }
  void TearDown() override {
    // CurrentConnection is a bare pointer to the object that connection owns, so it is cleared
    // before that object is destroyed. Forms still waiting for deletion go last and find null
    // there, not a dangling pointer.
    CurrentConnection = nullptr;
    connection.reset();
    CloseWindows();
  }
  // The simulator on a pseudo-terminal as the program's current connection.
  void Connect(uint16_t version_number) {
    ASSERT_TRUE(on_pty.ok());
    // Ties port number 48 to the pseudo-terminal. It has to come before Open, because the
    // connection is given nothing but that number.
    on_pty.MapAsCom(kCom);
    // The simulator and, further down, the connection get the same version number. It selects the
    // behaviour under test: with 250 a single legend may be written, with 65010 the form refuses.
    controller.WithState([&](sim::ControllerState& s) { s.version_number = version_number; });
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    ASSERT_TRUE(connection->Open() && connection->Connect()) << connection->GetLastErrorText();
    connection->SetVersionNumber(version_number);
    connection->EndUse();
    CurrentConnection = connection.get();
    // Cleared last, so that the exchange made by Open and Connect is not counted. The tests rely
    // on this when they expect an empty transcript or zero write commands.
    controller.ClearTranscript();
  }
  // Counts the transcript entries with this command since Connect cleared it; each comparison adds
  // 0 or 1. Calls do not reset the count, so a zero after a second refusal covers the first one
  // too.
  int Received(uint8_t command) {
    int n = 0;
    for (const auto& e : controller.Transcript()) n += e.received == command;
    return n;
  }

  SiteFolder site;
  testsupport::ScriptedDialogs dialogs;
  sim::ControllerOnPty on_pty{250};
  // A reference into on_pty, which therefore has to be declared above it.
  sim::ControllerSim& controller = on_pty.sim;
  std::unique_ptr<TRS232Connection> connection;
};

// ---------------------------------------------------------------------------
// Legends

TEST_F(EditorWindows, LegendsWithoutFilesShowOneEmptyLegend) {
  // Both loads happen inside the constructor, so both boxes are scripted before the form exists.
  dialogs.Expect("Ошибка загрузки конфигурации ! (" + site.File("object.cfg") + ")", IDOK);
  dialogs.Expect("Ошибка загрузки легенд ! (" + site.File("object.leg") + ")", IDOK);
  // The second argument decides whether the OK button is shown: false hides it here. The third
  // picks the file: 0 is the current one, 1 and 2 are the old and very old copies. The QPointer
  // lets the test see that the form is freed after closing.
  QPointer<TLegEditForm> form = new TLegEditForm(nullptr, false, 0, 0);
  EXPECT_EQ(form->windowTitle().toStdString(), "Легенды: \"Дом на линии\"");
  ASSERT_EQ(form->Grid->rowCount(), 1);
  EXPECT_EQ(form->Grid->item(0, 0)->text(), "0");
  EXPECT_EQ(form->Grid->item(0, 1)->text(), "0");
  EXPECT_EQ(form->Grid->item(0, 2)->text(), "");
  EXPECT_TRUE(form->OkButton->isHidden());
  EXPECT_FALSE(form->WriteButton->isEnabled());  // no connection
  // The placeholder counts as well: an empty legend is one row and 3 bytes.
  EXPECT_EQ(form->GroupBox->title().toStdString(), "Легенды: 1 строк 3 байт");
  form->CancelClick();
  CloseWindows();
  EXPECT_TRUE(form.isNull());
  // The placeholder row is not a change, so Cancel asks nothing and no file appears.
  EXPECT_FALSE(sys::FileExists(site.File("object.leg")));
  EXPECT_NE(site.OperatorLog().find("Выход из редактора легенд объекта \"Дом на линии\" без изменений."),
            std::string::npos);
}

TEST_F(EditorWindows, LegendsEditedAndSavedWithARollBackCopy) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  auto* form = new TLegEditForm(nullptr, true, 0, 0);
  form->show();
  EXPECT_EQ(Header(form->Grid, 0), "Устр.");
  EXPECT_EQ(Header(form->Grid, 1), "Канал");
  EXPECT_EQ(Header(form->Grid, 2), "Строка");
  ASSERT_EQ(form->Grid->rowCount(), 16);
  // The grid shows escapes as typed, four characters each, though each takes one byte in the
  // controller.
  EXPECT_EQ(form->Grid->item(4, 2)->text().toStdString(), "Насосная $196$196 щит");
  const std::string caption = form->GroupBox->title().toStdString();
  EXPECT_EQ(caption, editors::LegendsGroupCaption(form->legends()));
  // Comparing the last byte of the UTF-8 text is enough: '*' is ASCII and never occurs inside a
  // multibyte letter.
  EXPECT_NE(caption.back(), '*');  // not modified
  EXPECT_FALSE(form->OkButton->isHidden());

  // Row and channel cells take digits only.
  form->Grid->setCurrentCell(2, 0);
  // Starting an edit creates the cell's line edit as a descendant of the grid, which is how
  // findChild reaches it.
  form->Grid->editItem(form->Grid->item(2, 0));
  auto* editor = form->Grid->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->validator(), nullptr);
  // validate takes both arguments by non-const reference, so they must be variables.
  QString letters = "1a";
  int pos = 0;
  EXPECT_EQ(editor->validator()->validate(letters, pos), QValidator::Invalid);
  form->Grid->closePersistentEditor(form->Grid->item(2, 0));

  // setText on an item goes round the line edit and its validator. What follows therefore tests
  // how the form itself handles a changed cell.
  form->Grid->item(6, 2)->setText(QString::fromUtf8("Серверная этажа 2"));
  form->Grid->item(6, 1)->setText("x");  // a bad number reads as 0
  // A row number the legend cannot hold is refused with the range and the
  // cell shows the stored number again (256 was once stored as 0).
  const QString row_before = form->Grid->item(6, 0)->text();
  const int row_stored = form->legends().at(6).row;
  // 256 is one past the largest byte. "1,5" and "3x" begin with a digit, so a parser that stops at
  // the first bad character would take them as 1 and 3.
  for (const char* typed : {"256", "1,5", "3x"}) {
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 255", IDOK);
    form->Grid->item(6, 0)->setText(typed);
    EXPECT_EQ(form->Grid->item(6, 0)->text(), row_before) << typed;
    EXPECT_EQ(form->legends().at(6).row, row_stored) << typed;
  }
  // GetText searches by device and channel, not by grid row. Legend 6 is found at device 4 with
  // channel 0, which shows that "x" became 0 and that the refused numbers did not move it.
  EXPECT_EQ(form->legends().GetText(4, 0), "Серверная этажа 2");
  EXPECT_EQ(form->GroupBox->title().toStdString().back(), '*');
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form);
    testsupport::Screenshot(*form, "legends_editor");
  }
  // Taken before OkClick, since the form is deleted afterwards and the plain pointer must not be
  // used again.
  QPointer<TLegEditForm> watch(form);
  EXPECT_TRUE(form->OkClick());
  CloseWindows();
  EXPECT_TRUE(watch.isNull());
  // The copy must match the earlier file byte for byte.
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.leg", 1)), SiteFolder::Golden("object.leg"));
  TLegendList saved(300);
  ASSERT_TRUE(saved.LoadFromFile(site.File("object.leg")));
  EXPECT_EQ(saved.GetText(4, 0), "Серверная этажа 2");
  EXPECT_NE(site.OperatorLog().find("Изменение легенд объекта: Дом на линии"), std::string::npos);
}

TEST_F(EditorWindows, RollBackCopyEditedAndSavedAsTheCurrentFile) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  // Makes the golden file old copy 1, so that the current file can then be given different
  // contents.
  ASSERT_TRUE(BackupFileToOld(site.File("object.leg"), true));
  const std::string newer = "0,0,Новая\r\n";
  // Site files are in code page 1251 while the literals here are UTF-8, hence the conversion in
  // both directions.
  testsupport::WriteFileBytes(site.File("object.leg"), cp::Utf8ToCp1251(newer));
  auto* form = new TLegEditForm(nullptr, false, 1, 0);
  EXPECT_EQ(form->windowTitle().toStdString(), "Легенды старые: \"Дом на линии\"");
  EXPECT_EQ(form->FilePath(), site.Old("object.leg", 1));
  ASSERT_EQ(form->Grid->rowCount(), 16);
  form->Grid->item(0, 2)->setText(QString::fromUtf8("Подъезд 1"));
  // Cancel on a changed list asks first. Yes saves to the current object.leg, although the form
  // was opened on old copy 1.
  dialogs.Expect("Легенды объекта изменились, сохранить их ?", IDYES);
  form->CancelClick();
  CloseWindows();
  TLegendList saved(300);
  ASSERT_TRUE(saved.LoadFromFile(site.File("object.leg")));
  EXPECT_EQ(saved.count(), 16);
  EXPECT_EQ(saved.GetText(0, 0), "Подъезд 1");
  // The file it replaced is the newest roll-back copy now.
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(site.Old("object.leg", 1))), newer);
  // The copies move up by one at the save: the golden file goes from 1 to 2 and makes room for the
  // replaced file.
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.leg", 2)), SiteFolder::Golden("object.leg"));
}

TEST_F(EditorWindows, LegendWrittenInPlaceOnlyWhilePositionsHold) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  Connect(250);
  TLegendList golden(300);
  ASSERT_TRUE(golden.LoadFromFile(site.File("object.leg")));
  std::vector<uint8_t> image(65536);
  // SaveToBlock returns the number of bytes used, and the buffer is cut to it. The simulator then
  // holds exactly what the form loads, which is the starting point for a write in place.
  image.resize(static_cast<size_t>(golden.SaveToBlock(image.data(), 65536, true)));
  sim::SetLegendImage(controller, image);

  auto* form = new TLegEditForm(nullptr, true, 0, 0);
  EXPECT_TRUE(form->WriteButton->isEnabled());
  // Another length: refused with nothing sent.
  form->Grid->item(6, 2)->setText(QString::fromUtf8("Серверная 2"));
  // The write button acts on the current row, which stays at 6 through the next three clicks.
  form->Grid->setCurrentCell(6, 2);
  dialogs.Expect("Невозможно выполнить операцию!\nВоспользуйтесь функцией \"записать все легенды\".", IDOK);
  form->WriteButton->click();
  EXPECT_EQ(Received(96), 0);
  // The same number of characters, but an escape became four letters: the
  // legend takes three bytes more in the controller, so it is refused too.
  form->Grid->item(6, 2)->setText(QString::fromUtf8("Серверная"));
  // "$196" and "abcd" are both four characters, but pack into one byte and four. Row 6 is still
  // the one being written and has its old text back; the growth of legend 4 ahead of it shifts its
  // position by three bytes.
  form->Grid->item(4, 2)->setText(QString::fromUtf8("Насосная abcd$196 щит"));
  dialogs.Expect("записать все легенды", IDOK);
  form->WriteButton->click();
  EXPECT_EQ(Received(96), 0);
  // Restores legend 4, so the positions agree with the controller again before the write that must
  // succeed.
  form->Grid->item(4, 2)->setText(QString::fromUtf8("Насосная $196$196 щит"));
  // The old length again ("Серверная" has 9 letters): written.
  form->Grid->item(6, 2)->setText(QString::fromUtf8("Котельная"));
  dialogs.Expect("Легенда №6 успешно записана", IDOK);
  form->WriteButton->click();
  EXPECT_GT(Received(96), 0);
  EXPECT_TRUE(form->isEnabled());
  std::vector<uint8_t> expected(65536);
  expected.resize(static_cast<size_t>(form->legends().SaveToBlock(expected.data(), 65536, true)));
  const std::vector<uint8_t> after = sim::GetLegendImage(controller);
  ASSERT_GE(after.size(), expected.size());
  // The image read back may be longer than the packed list, so only its leading part is compared.
  // This also proves that the neighbouring legends kept their bytes.
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + static_cast<long>(expected.size())), expected);

  // After an added legend every write is refused until the window opens again.
  form->AddButton->click();
  // The new legend goes to the end as index 16 and is marked by channel 255.
  EXPECT_EQ(form->Grid->rowCount(), 17);
  EXPECT_EQ(form->Grid->currentRow(), 16);
  EXPECT_EQ(form->Grid->item(16, 1)->text(), "255");
  form->AddButton->click();
  EXPECT_EQ(form->Grid->rowCount(), 17);  // one placeholder only
  // Legend 6 itself has not changed since its successful write and the addition stands behind it,
  // yet the write is still refused.
  form->Grid->setCurrentCell(6, 2);
  dialogs.Expect("записать все легенды", IDOK);
  form->WriteButton->click();
  form->DeleteButton->click();
  EXPECT_EQ(form->Grid->rowCount(), 16);

  // Writing to the controller does not save the file: the list still counts as changed, and No
  // leaves object.leg as it was.
  dialogs.Expect("Легенды объекта изменились, сохранить их ?", IDNO);
  form->CancelClick();
  EXPECT_EQ(site.Read("object.leg"), SiteFolder::Golden("object.leg"));
}

TEST_F(EditorWindows, RadioControllerGetsNoSingleLegend) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  Connect(65010);
  auto* form = new TLegEditForm(nullptr, true, 0, 0);
  form->Grid->setCurrentCell(1, 2);
  dialogs.Expect("Для ФНВ-Р нельзя записать 1 легенду !\nЗапишите все легенды.", IDOK);
  form->WriteButton->click();
  // Stricter than counting command 96: the refusal comes before any exchange at all.
  EXPECT_TRUE(controller.Transcript().empty());
  form->close();
}

TEST_F(EditorWindows, AsTextSavesThenOpensTheFileInTheTextEditor) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  const std::string record = site.File("opened.txt");
  testsupport::WriteShellScript(site.File("opener"), testsupport::RecordArgumentsScript(record));
  testsupport::ScopedEnv opener("ORMIX_OPENER", site.File("opener"));
  auto* form = new TLegEditForm(nullptr, true, 0, 0);
  form->Grid->item(0, 2)->setText(QString::fromUtf8("Подъезд 1"));
  // The change is saved without a question before the launch, so the text editor gets the new
  // contents.
  form->TextButton->click();
  const auto arguments = testsupport::ReadRecordedArguments(record);
  ASSERT_TRUE(arguments.has_value());
  EXPECT_EQ(*arguments, std::vector<std::string>{site.File("object.leg")});
  TLegendList saved(300);
  ASSERT_TRUE(saved.LoadFromFile(site.File("object.leg")));
  EXPECT_EQ(saved.GetText(0, 0), "Подъезд 1");

  // An opener that fails.
  testsupport::WriteShellScript(site.File("opener"), "exit 3\n");
  dialogs.Expect("Ошибка загрузки связей !", IDOK);
  auto* links = new TTraceEditForm(nullptr, true, 0, 0);
  dialogs.Expect("Ошибка запуска Notepad !", IDOK);
  links->TextButton->click();
}

// ---------------------------------------------------------------------------
// Links

TEST_F(EditorWindows, LinksWithoutFileShowOneEmptyLinkAndSaveNothing) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  dialogs.Expect("Ошибка загрузки связей ! (" + site.File("object.trs") + ")", IDOK);
  auto* form = new TTraceEditForm(nullptr, true, 0, 0);
  EXPECT_EQ(form->windowTitle().toStdString(), "Связи: \"Дом на линии\"");
  ASSERT_EQ(form->Grid->rowCount(), 1);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(form->Grid->item(0, c)->text(), "0");
  EXPECT_EQ(Header(form->Grid, 4), "Длина (мин)");
  // The placeholder already is a link of zero length, and a second one is not allowed.
  dialogs.Expect("Связь с нулевой длиной уже есть !", IDOK);
  form->AddButton->click();
  EXPECT_EQ(form->Grid->rowCount(), 1);
  // OK on an unchanged list writes nothing, so object.trs is still absent afterwards.
  form->OkClick();
  CloseWindows();
  EXPECT_FALSE(sys::FileExists(site.File("object.trs")));
  EXPECT_NE(site.OperatorLog().find("Выход из редактора связей без изменений: Дом на линии"), std::string::npos);
}

TEST_F(EditorWindows, LinksSwitchedEditedAndSaved) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  site.CopyGolden("object.trs");
  auto* form = new TTraceEditForm(nullptr, true, 0, 0);
  form->show();
  ASSERT_EQ(form->Grid->rowCount(), 3);
  EXPECT_EQ(Header(form->Grid, 0), "Устр. 1");
  EXPECT_EQ(Header(form->Grid, 3), "Канал 2");
  EXPECT_EQ(form->GroupBox->title().toStdString(), "Связь: №1");
  TLegendList legends(300);
  ASSERT_TRUE(legends.LoadFromFile(site.File("object.leg")));
  // The label ends with the legend of the link's first end, device 1 and channel 2.
  EXPECT_TRUE(form->Label1->text().endsWith(QString::fromStdString(": " + legends.GetText(1, 2))));
  form->Grid->setCurrentCell(0, 1);
  // One click switches the channels at both ends of the current link.
  form->ToggleButton->click();
  EXPECT_EQ(form->Grid->item(0, 1)->text(), "102");
  EXPECT_EQ(form->Grid->item(0, 3)->text(), "104");
  // The group caption follows the current row and counts from 1, so row 1 is link 2.
  form->Grid->setCurrentCell(1, 0);
  EXPECT_EQ(form->GroupBox->title().toStdString(), "Связь: №2");
  form->Grid->item(1, 4)->setText("30");
  EXPECT_EQ(static_cast<int>(form->links().at(1).length), 30);
  // A number a link cannot hold is refused with the range and the row shows
  // the stored link again (300 was once stored as 44).
  for (const char* typed : {"300", "2,5", "30x"}) {
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 255", IDOK);
    form->Grid->item(1, 4)->setText(typed);
    EXPECT_EQ(form->Grid->item(1, 4)->text(), "30") << typed;
    EXPECT_EQ(static_cast<int>(form->links().at(1).length), 30) << typed;
  }
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::Screenshot(*form, "links_editor");
  }
  form->OkClick();
  CloseWindows();
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.trs", 1)), SiteFolder::Golden("object.trs"));
  // A line is five fields of three characters, four commas and CR LF: 15 + 4 + 2 = 21. The first
  // 42 characters are thus the two edited links.
  EXPECT_EQ(site.Read("object.trs").substr(0, 42), "  1,102,  3,104, 15\r\n 10,103, 11,  0, 30\r\n");
}

TEST_F(EditorWindows, LinkFourWrittenAfterTheProgram) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  testsupport::WriteFileBytes(site.File("object.trs"),
                              "  1,  1,  2,  1,  5\r\n  1,  2,  2,  2,  5\r\n  1,  3,  2,  3,  5\r\n"
                              "  4,  5,  6,  7, 20\r\n");
  SiteRecords[0].Version.program_length = 500;
  Connect(250);
  auto* form = new TTraceEditForm(nullptr, true, 0, 0);
  ASSERT_TRUE(form->WriteButton->isEnabled());
  // Row 3 is link 4, as links are numbered from 1.
  form->Grid->setCurrentCell(3, 0);
  dialogs.Expect("Связь №4 успешно записана", IDOK);
  form->WriteButton->click();
  // The lambda returns the records by value, so the checks work on a snapshot.
  const auto records = controller.WithState([](sim::ControllerState& s) { return s.records; });
  // Links follow the program's records 0 to 499, so link 4 is stored at 500 + 4 - 1 = 503.
  ASSERT_EQ(records.count(503), 1u);
  EXPECT_EQ(records.at(503), (sim::Record5{20, 5, 4, 7, 6}));
  EXPECT_NE(site.OperatorLog().find("Связь №4 успешно записана в ЗВД объекта: Дом на линии"), std::string::npos);
  form->close();
}

TEST_F(EditorWindows, LinksClearedSaveAnEmptyFile) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  site.CopyGolden("object.trs");
  QPointer<TTraceEditForm> form = new TTraceEditForm(nullptr, true, 0, 0);
  // No must leave all three links in place.
  dialogs.Expect("Текущие связи будут уничтожены, продолжить ?", IDNO);
  form->ClearButton->click();
  EXPECT_EQ(form->links().count(), 3);
  dialogs.Expect("Текущие связи будут уничтожены, продолжить ?", IDYES);
  // Yes does more than empty the grid: it saves and closes the form, so the form must not be used
  // after CloseWindows.
  form->ClearButton->click();
  CloseWindows();
  EXPECT_TRUE(form.isNull());
  // The file is kept with no contents, not removed, and the old links remain as copy 1.
  EXPECT_EQ(site.Read("object.trs"), "");
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.trs", 1)), SiteFolder::Golden("object.trs"));
  EXPECT_NE(site.OperatorLog().find("Изменение связей объекта: Дом на линии"), std::string::npos);

  // A very old copy that does not exist opens with the load error.
  dialogs.Expect("Ошибка загрузки связей !", IDOK);
  auto* old = new TTraceEditForm(nullptr, false, 2, 0);
  EXPECT_EQ(old->windowTitle().toStdString(), "Связи очень старые: \"Дом на линии\"");
  EXPECT_TRUE(old->OkButton->isHidden());
  old->close();
}

}  // namespace
