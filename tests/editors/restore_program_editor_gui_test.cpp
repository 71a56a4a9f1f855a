// The restore window and the control-program editor offscreen: enabled
// generations, roll-back of a chosen file, the view buttons; the program
// editor's caption, hints, check, save, clear, command help and
// highlighting; the contact-hub filter and the command-for-all dialogs.

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <string>
#include <vector>

#include "write_requests.h"
#include "editors/program_editor_text.h"
#include "editors/ui/contact_filter_form.h"
#include "editors/ui/editors_windows.h"
#include "editors/ui/legends_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "devkit/ui/family_kit.h"
#include "editors/ui/restore_form.h"
#include "foundation/ui/late_widgets.h"
#include "editors/ui/table_editor_form.h"
#include "editors_site_fixture.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "recorder/ui/recorder_editor.h"
#include "recorder/ui/register_recorder.h"
#include "services/file_backup.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/program_compiler.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using editorstest::WriteRequests;

using editorstest::SiteFolder;

// Windows that delete themselves with deleteLater stay alive until their DeferredDelete events are
// delivered, and no event loop runs between a test's steps. Checks that a QPointer became null
// have to come after this call.
void CloseRestoreEditorWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Writes `generations` versions of a site file, each older one kept in "OLD/".
void MakeGenerations(const SiteFolder& site, const std::string& name, int generations) {
  // The first pass has no earlier version to keep. With generations = 2 the result is "v2" as the
  // current file and "v1" as copy 1; with 1 there is no old copy at all. A failed ASSERT leaves
  // only this helper, not the test that called it.
  for (int v = 1; v <= generations; ++v) {
    ASSERT_TRUE(BackupFileToOld(site.File(name), false));
    testsupport::WriteFileBytes(site.File(name), name + " v" + std::to_string(v));
  }
}

class SiteWindows : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
  // Runs before the members are destroyed, so windows still waiting for deletion go while the site
  // folder and the scripted dialogs exist.
  void TearDown() override { CloseRestoreEditorWindows(); }
  SiteFolder site;
  // A test scripts the answer here before the step that raises the question.
  testsupport::ScriptedDialogs dialogs;
};

// ---------------------------------------------------------------------------
// Restore

TEST_F(SiteWindows, RestoreOffersExistingGenerationsAndRollsBackTheChosenOne) {
  MakeGenerations(site, "object.cfg", 2);  // current and one old copy
  MakeGenerations(site, "object.leg", 4);  // current and three old copies
  MakeGenerations(site, "object.msg", 1);
  // The window deletes itself when it closes; QPointer lets the test see that without touching a
  // freed object.
  QPointer<TCfgRestoreForm> form = new TCfgRestoreForm(nullptr, 0);
  form->show();
  EXPECT_EQ(form->windowTitle().toStdString(), "Восстановление конфигурации");
  EXPECT_EQ(form->Groups[0]->title().toStdString(), "Таблица оборудования ФНВ");
  EXPECT_EQ(form->Radios[0][1]->text().toStdString(), "Старая");
  EXPECT_EQ(form->Radios[1][2]->text().toStdString(), "Очень старые");
  EXPECT_EQ(form->OkButton->toolTip().toStdString(), "Восстановить выбранные файлы из папки .\\OLD\\");
  // Four cases in one loop: file 0 has two generations, file 1 has four, file 8 only the current
  // one, and file 3 does not exist, so even its current generation is disabled.
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(form->Radios[0][static_cast<size_t>(g)]->isEnabled(), g <= 1) << g;
    EXPECT_EQ(form->ViewButtons[0][static_cast<size_t>(g)]->isEnabled(), g <= 1) << g;
    EXPECT_TRUE(form->Radios[1][static_cast<size_t>(g)]->isEnabled()) << g;
    EXPECT_EQ(form->Radios[8][static_cast<size_t>(g)]->isEnabled(), g == 0) << g;
    EXPECT_FALSE(form->Radios[3][static_cast<size_t>(g)]->isEnabled()) << g;
    // This file's kind has no viewer, and its button pointers stay null instead of pointing to
    // disabled buttons.
    EXPECT_EQ(form->ViewButtons[3][static_cast<size_t>(g)], nullptr);
  }
  EXPECT_EQ(form->Radios[1][3]->toolTip().toStdString(), site.Old("object.leg", 3));
  testsupport::Screenshot(*form, "restore_window");

  // The oldest copy of the legends: three generations back.
  form->Radios[1][3]->click();
  form->OkButton->click();
  CloseRestoreEditorWindows();
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(site.Read("object.leg"), "object.leg v1");
  EXPECT_EQ(site.Read("object.cfg"), "object.cfg v2");
  EXPECT_EQ(site.Read("object.msg"), "object.msg v1");
}

// Esc, wherever the focus is in the window, leaves it as "Отменить" does:
// nothing is rolled back.
TEST_F(SiteWindows, RestoreEscLeavesWithoutRestoring) {
  MakeGenerations(site, "object.leg", 2);
  QPointer<TCfgRestoreForm> form = new TCfgRestoreForm(nullptr, 0);
  form->show();
  // An older generation is chosen first, so the unchanged file at the end shows that Esc dropped a
  // choice that OK would have carried out.
  form->Radios[1][1]->click();
  form->Radios[1][1]->setFocus();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the radio button and not to the window: a key that the focused widget leaves
  // unhandled passes up to its parents, and that path is what is tested.
  QApplication::sendEvent(form->Radios[1][1], &escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(site.Read("object.leg"), "object.leg v2");
}

TEST_F(SiteWindows, RestoreViewButtonsOpenTheEditorsOnAGeneration) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  // Keeps a copy as generation 1, which is the one that the legends' view button opens below.
  ASSERT_TRUE(BackupFileToOld(site.File("object.leg"), true));
  // Two generations of the house recorder's settings.
  testsupport::WriteFileBytes(site.File("device.ini"), "#FNV:1\r\n");
  ASSERT_TRUE(BackupFileToOld(site.File("device.ini"), true));
  testsupport::WriteFileBytes(site.File("device.ini"), "#FNV:2\r\n");
  // The window is never shown; click() works on an enabled button without that.
  auto* form = new TCfgRestoreForm(nullptr, 0);
  form->ViewButtons[1][1]->click();
  TLegEditForm* legends = nullptr;
  // The click returns no pointer to the editor it opens, so the editor is looked up among the
  // application's top-level windows.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* l = qobject_cast<TLegEditForm*>(w)) legends = l;
  }
  ASSERT_NE(legends, nullptr);
  EXPECT_EQ(legends->windowTitle().toStdString(), "Легенды старые: \"Дом на линии\"");
  // An editor opened to view a generation offers no OK button, so nothing can be saved from it.
  EXPECT_TRUE(legends->OkButton->isHidden());
  legends->close();

  // The house recorder's editor, registered by its family as the program
  // does, opens modally on a copy of the chosen generation ("DeviceTmp.ini"
  // beside it); the copy goes when the editor closes and no generation
  // changes.
  devkit::RegisterFamily("recorder-test", &recorder::RegisterRecorder);
  // ProgramFolder is a global shared with other tests, so its value is kept and put back after the
  // click. Until then it names the test's own site folder, where device.txt is written.
  const std::string saved_program_folder = ProgramFolder;
  ProgramFolder = site.File("");
  testsupport::WriteFileBytes(site.File("device.txt"),
                              cp::Utf8ToCp1251("[FNV]\r\nBLOCK=Блок контроля датчиков\r\nCOLOR=0x00FF00\r\n"
                                               "SHEETS=Общие\r\n<SPEED>\r\nTYPE=INT\r\n"));
  int opened = 0;
  // The runner takes the place of the modal loop, which would otherwise wait for a user. The
  // checks sit inside it because DeviceTmp.ini exists only while the editor is open.
  foundation::SetModalRunner([&](QDialog& dialog) {
    EXPECT_NE(dynamic_cast<recorder::TFDiEdit*>(&dialog), nullptr);
    // "#FNV:1" is the older generation; the current file holds "#FNV:2", so the copy was made from
    // the chosen one.
    EXPECT_EQ(testsupport::ReadFileBytes(site.File("DeviceTmp.ini")), "#FNV:1\r\n");
    ++opened;
    return static_cast<int>(QDialog::Rejected);
  });
  form->ViewButtons[9][1]->click();
  // The runner refers to local variables of this test and must not outlive them.
  foundation::SetModalRunner(nullptr);
  ProgramFolder = saved_program_folder;
  devkit::ForgetFamily("recorder-test");
  // Without this count the test would pass even if the runner, with its checks, had never been
  // called.
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(sys::FileExists(site.File("DeviceTmp.ini")));
  EXPECT_EQ(site.Read("device.ini"), "#FNV:2\r\n");
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("device.ini", 1)), "#FNV:1\r\n");

  // The table view opens the equipment-table editor on that file, only to
  // look at it.
  form->ViewButtons[0][0]->click();
  TCfgEditForm* table = nullptr;
  // Only a visible table editor counts, so one that is hidden or already closed is passed over.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = dynamic_cast<TCfgEditForm*>(w); t && t->isVisible()) table = t;
  }
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->OKButton->isHidden());
  table->close();
  form->CancelButton->click();
}

// ---------------------------------------------------------------------------
// Program editor

// Moves the caret the way the operator does and lets the editor report it.
// The program editor's text: QScintilla's editor from the program's module
// of late widgets (a plain one would mean the module was not found).
QsciScintilla* Editor(TProgEditForm* form) {
  auto* editor = qobject_cast<QsciScintilla*>(form->Memo);
  // The failure message carries the loader's error, which tells a missing module from a wrong
  // widget class.
  EXPECT_NE(editor, nullptr) << foundation::LateWidgetsLoadError();
  return editor;
}

// Line and index count from zero, while the status panel counts from one. Scintilla reports a
// caret move when it paints, so without the repaint the hint and the panels would still show the
// previous line.
void Caret(TProgEditForm* form, int line, int index) {
  Editor(form)->setCursorPosition(line, index);
  Editor(form)->repaint();
  QCoreApplication::processEvents();
}

class ProgramEditor : public SiteWindows {
 protected:
  // The base class starts the application first. The golden files supply the site name in the
  // captions and the devices and legends in the hints.
  void SetUp() override {
    SiteWindows::SetUp();
    site.CopyGolden("object.cfg");
    site.CopyGolden("object.leg");
  }
  // The text has to be on disk before the window is built, because the window loads it from there.
  // Level 0 writes the current object.src and opens it for editing; a higher level writes that
  // copy in OLD, whose folder must exist first.
  TProgEditForm* Open(const std::string& text, int level = 0) {
    sys::MakeFolders(site.File("OLD"));
    testsupport::WriteFileBytes(level == 0 ? site.File("object.src") : site.Old("object.src", level),
                                cp::Utf8ToCp1251(text));
    auto* form = new TProgEditForm(nullptr, level == 0, level, 0);
    form->show();
    return form;
  }
};

TEST_F(ProgramEditor, CaptionHintsAndPanels) {
  TProgEditForm* form = Open("; проверка\r\n:L1\r\nIF= INP2(5), 1\r\nJUMP L1\r\nJUMP+ 3\r\nEND\r\n");
  EXPECT_EQ(form->windowTitle().toStdString(), "Программа объекта \"Дом на линии\": object.src");
  EXPECT_FALSE(form->SaveButton->isHidden());
  EXPECT_EQ(form->SaveButton->toolTip().toStdString(), "Сохранить отредактированную программу");
  EXPECT_EQ(form->HintLabel->text().toStdString(), "Пустая строка или комментарий.");
  EXPECT_EQ(form->Panels[0]->text().toStdString(), "  1: 1");
  EXPECT_EQ(form->Panels[1]->text().toStdString(), "вставка");

  // The same golden files are loaded here, so the expected hint is computed from them and does not
  // repeat their device names.
  TZVDList table(256);
  TChannelList channels(300);
  TLegendList legends(300);
  ASSERT_TRUE(ReadObjectCfg(site.File("object.cfg"), &table, &channels));
  ASSERT_TRUE(legends.LoadFromFile(site.File("object.leg")));
  Caret(form, 2, 4);
  EXPECT_EQ(form->HintLabel->text().toStdString(),
            editors::DescribeProgramLine("IF= INP2(5), 1", table, legends).hint);
  EXPECT_EQ(form->Panels[0]->text().toStdString(), "  3: 5");
  EXPECT_EQ(form->Panels[2]->text().toStdString(), "IF= INP2(5), CONST(1)");
  Caret(form, 3, 0);
  EXPECT_EQ(form->HintLabel->text().toStdString(), "Переход на метку.");
  Caret(form, 4, 0);
  EXPECT_EQ(form->Panels[2]->text().toStdString(), "JUMP+ CONST(3)");
  Caret(form, 1, 0);
  EXPECT_EQ(form->HintLabel->text().toStdString(), "Метка.");
  // The mode is switched before the caret moves, so that the panel read afterwards already
  // reflects it.
  Editor(form)->setOverwriteMode(true);
  Caret(form, 5, 1);
  EXPECT_EQ(form->Panels[1]->text().toStdString(), "ЗАМЕНА");

  // Typing marks the caption; a check does not take the mark away.
  Caret(form, 6, 0);
  Editor(form)->insert("; ещё\r\n");
  EXPECT_EQ(form->windowTitle().toStdString(), "Программа объекта \"Дом на линии\": object.src *");
  EXPECT_TRUE(form->CheckClick());
  // Four commands: IF=, JUMP, JUMP+ and END. The comments and the label are not counted.
  EXPECT_EQ(form->Panels[2]->text().toStdString(), "Программа создана успешно: 4 команд ФНВ");
  EXPECT_TRUE(form->windowTitle().endsWith(" *"));
  testsupport::Screenshot(*form, "program_editor");
  // Answering no throws the edit away: the file keeps the text it was opened with, without the
  // added comment.
  dialogs.Expect("Программа изменилась, сохранить ее ?", IDNO);
  form->CancelClick();
  EXPECT_EQ(site.Read("object.src"), cp::Utf8ToCp1251("; проверка\r\n:L1\r\nIF= INP2(5), 1\r\nJUMP L1\r\nJUMP+ 3\r\nEND\r\n"));
}

TEST_F(ProgramEditor, CheckWithoutEndPutsTheCaretOnTheLastLine) {
  TProgEditForm* form = Open("MOV MEM(1), 0\r\nMOV MEM(2), 1\r\nADD MEM(1), 5");
  dialogs.Expect("Ошибка компиляции: программа должна заканчиваться командой END !", IDOK);
  EXPECT_FALSE(form->CheckClick());
  int line = -1;
  int column = -1;
  Editor(form)->getCursorPosition(&line, &column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 0);
  // The message counts lines from one and the caret from zero, hence 2 here and 1 below. The END
  // in the first line does not stop the compiler, which goes on to the bad line after it.
  dialogs.Expect("Ошибка компиляции программы в строке 2", IDOK);
  Editor(form)->setText("END\r\nНЕЧТО\r\nEND\r\n");
  EXPECT_FALSE(form->CheckClick());
  Editor(form)->getCursorPosition(&line, &column);
  EXPECT_EQ(line, 1);
  form->close();
}

TEST_F(ProgramEditor, SaveWritesTheCompiledProgramAndKeepsTheOldFiles) {
  testsupport::WriteFileBytes(site.File("object.prg"), "old!!");
  TProgEditForm* form = Open("MOV MEM(1), 0\r\nEND\r\n");
  // Created before the save, so that the request made by the save is counted.
  WriteRequests requests;
  Caret(form, 1, 0);
  Editor(form)->insert("MOV MEM(2), 7\r\n");
  QPointer<TProgEditForm> watch(form);
  form->SaveButton->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(requests.count, 1);
  CloseRestoreEditorWindows();
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(site.Read("object.prg").size(), 15u);  // 3 commands of 5 bytes
  std::vector<SProgCommand> commands(kProgramCapacity);
  int count = 0;
  SProgramCompileError error;
  // The expected bytes come from compiling the same three lines directly, not from the editor, so
  // the test does not depend on the format of a command.
  ASSERT_TRUE(CompileProgramLines({"MOV MEM(1), 0", "MOV MEM(2), 7", "END"}, commands.data(), kProgramCapacity,
                                  &count, &error));
  EXPECT_EQ(site.Read("object.prg"), site::FormatProgramFile(commands.data(), count));
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.prg", 1)), "old!!");
  EXPECT_EQ(testsupport::ReadFileBytes(site.Old("object.src", 1)), "MOV MEM(1), 0\r\nEND\r\n");
  EXPECT_EQ(site.Read("object.src"), "MOV MEM(1), 0\r\nMOV MEM(2), 7\r\nEND\r\n");
  EXPECT_NE(site.OperatorLog().find("Выход из редактора программ с изменениями: Дом на линии"), std::string::npos);
}

TEST_F(ProgramEditor, ClearSavesASingleEnd) {
  QPointer<TProgEditForm> form = Open("MOV MEM(1), 0\r\nEND\r\n");
  // Refusing leaves both the text and the window as they were, which is why the same form can be
  // asked again.
  dialogs.Expect("Текущая программа будет уничтожена, продолжить ?", IDNO);
  form->ClearButton->click();
  EXPECT_EQ(Editor(form)->text().toStdString(), "MOV MEM(1), 0\r\nEND\r\n");
  dialogs.Expect("Текущая программа будет уничтожена, продолжить ?", IDYES);
  // Agreeing does everything in one step: the text becomes a single END, the program is compiled
  // and saved, and the window closes. One command makes the 5 bytes checked below.
  form->ClearButton->click();
  CloseRestoreEditorWindows();
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(site.Read("object.src"), "END\r\n");
  EXPECT_EQ(site.Read("object.prg").size(), 5u);
}

TEST_F(ProgramEditor, RollBackCopyHasNoSaveAndCancelLeavesQuietly) {
  // Level 2 opens a copy from OLD, so Save is hidden. Leaving is still written to the operator
  // log, but no object.prg appears.
  TProgEditForm* form = Open("END\r\n", 2);
  EXPECT_EQ(form->windowTitle().toStdString(), "Программа очень старая объекта \"Дом на линии\": object.src");
  EXPECT_TRUE(form->SaveButton->isHidden());
  EXPECT_EQ(Editor(form)->text().toStdString(), "END\r\n");
  form->CancelClick();  // unchanged: no question
  CloseRestoreEditorWindows();
  EXPECT_NE(site.OperatorLog().find("Выход из редактора программ без изменений: Дом на линии"), std::string::npos);
  EXPECT_FALSE(sys::FileExists(site.File("object.prg")));
}

TEST_F(ProgramEditor, CommandHelpInsertsMnemonicAndTwoOperands) {
  TProgEditForm* form = Open("");
  // Each showing of the pick list takes the next answer: an item's text, or
  // empty to close it with Esc.
  std::vector<QString> answers{"MOV ", "MEM()", "CONST()"};
  int shown = 0;
  QTimer timer;
  timer.setInterval(5);
  // The button's click returns only when the whole sequence is over, so the answers have to come
  // from a timer that fires while the lists are open.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* list = form->findChild<THelpCmdForm*>();
    // Ticks between two lists find nothing visible and use up no answer.
    if (!list || !list->isVisible()) return;
    // Once the answers run out, a further list gets an empty one and is closed. An unexpected
    // fourth showing would then fail the count instead of hanging the test.
    const QString answer = shown < static_cast<int>(answers.size()) ? answers[static_cast<size_t>(shown)] : QString();
    ++shown;
    // The match is exact, so the trailing blank in "MOV " is needed. A text that is not in the
    // list closes it like an empty answer.
    const auto items = list->List->findItems(answer, Qt::MatchExactly);
    if (answer.isEmpty() || items.isEmpty()) {
      list->reject();
    } else {
      list->Pick(list->List->row(items.front()));
    }
  });
  timer.start();
  form->CommandsButton->click();
  // One list for the mnemonic and one for each of MOV's two operands; the comma between the
  // operands is put in by the editor.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(Editor(form)->text().toStdString(), "MOV MEM(), CONST()");

  // Closing the first list ends the help at once.
  answers = {QString()};
  shown = 0;
  Editor(form)->setText("");
  // Ctrl+Space in the text opens the same help as the button. A count of 1 shows that no operand
  // list followed the closed one.
  testsupport::PressKeys(*form->Memo, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Editor(form)->text().toStdString(), "");
  // The slot uses the form, so the timer stops before the form closes.
  timer.stop();
  form->close();
}

TEST_F(ProgramEditor, HighlightingFollowsTheTokenRules) {
  TProgEditForm* form = Open("MOV MEM(1), 0Fh ; копия\r\n:L1\r\nif= inp2(5), 10\r\n");
  // Scintilla styles text only as it needs to show it. Asking for the range from 0 to -1, the
  // whole document, makes every style readable at once.
  Editor(form)->SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
  auto style_at = [&](int line, int index) {
    // Scintilla counts positions in bytes, while the index counts characters. The Cyrillic comment
    // in the first line would throw off a plain sum for the lines after it.
    const long position = Editor(form)->positionFromLineIndex(line, index);
    return static_cast<int>(Editor(form)->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, position));
  };
  // Styles: 1 comment, 2 label, 3 number, 4 register, 5 reserved word.
  EXPECT_EQ(style_at(0, 0), 5);   // MOV
  EXPECT_EQ(style_at(0, 4), 4);   // MEM
  EXPECT_EQ(style_at(0, 8), 3);   // 1
  EXPECT_EQ(style_at(0, 12), 3);  // 0Fh
  EXPECT_EQ(style_at(0, 16), 1);  // ; копия
  EXPECT_EQ(style_at(1, 1), 2);   // :L1
  EXPECT_EQ(style_at(2, 0), 5);   // if= (case ignored)
  EXPECT_EQ(style_at(2, 4), 4);   // inp2
  form->close();
}

// ---------------------------------------------------------------------------
// Small dialogs

TEST(SmallDialogs, ContactHubFilterBits) {
  testsupport::EnsureApp();
  // Both filters are on: 0x60 is 0x20 for the contact box plus 0x40 for the smoke box. The form
  // gets a pointer to this byte and sets its boxes from it.
  uint8_t filters = 0x60;
  {
    TLbnParamForm form(nullptr, &filters);
    EXPECT_EQ(form.windowTitle().toStdString(), "Для всех ЛБН");
    EXPECT_TRUE(form.ContactBox->isChecked());
    EXPECT_TRUE(form.SmokeBox->isChecked());
    form.ContactBox->setChecked(false);
    form.SmokeBox->setChecked(false);
    form.OkButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(filters, 0);
  {
    // The next form reads the byte that the previous one stored, so both boxes now start clear.
    TLbnParamForm form(nullptr, &filters);
    EXPECT_FALSE(form.ContactBox->isChecked());
    form.SmokeBox->setChecked(true);
    testsupport::Screenshot(form, "contact_filter_dialog");
    form.OkButton->click();
  }
  // Only the smoke box was ticked, which leaves 0x40 alone.
  EXPECT_EQ(filters, 0x40);
  {
    TLbnParamForm form(nullptr, &filters);
    // With OK this would have made 0x60; Cancel leaves the byte at 0x40.
    form.ContactBox->setChecked(true);
    form.CancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(filters, 0x40);
}

TEST(SmallDialogs, CommandForAllDevicesStartsOnGuard) {
  testsupport::EnsureApp();
  TCommonCmdForm form(nullptr);
  // The index counts from zero, so 2 is the third choice, putting on guard. With OK as the default
  // button, Enter alone sends that choice.
  EXPECT_EQ(form.ItemIndex(), 2);
  EXPECT_EQ(form.Items[2]->text().toStdString(), "Поставить на охрану");
  EXPECT_EQ(form.Items[3]->text().toStdString(), "Снять с охраны");
  EXPECT_TRUE(form.OkButton->isDefault());
  form.Items[1]->click();
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The choice can still be read after the dialog has closed, as long as the form object exists.
  EXPECT_EQ(form.ItemIndex(), 1);
}

}  // namespace
