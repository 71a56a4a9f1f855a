// The program's module of late widgets: QScintilla and Qt Print Support are
// loaded with the first program editor or print dialog, not at the start;
// the module's editor and the plain one used without the module keep the
// text, its lines, the caret and the changes alike; the print request of
// the dialog seam shows the module's print dialog.

#include "foundation/ui/late_widgets.h"

#include <gtest/gtest.h>


#include <QDialog>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "support/mapped_libraries.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"

namespace {

const foundation::ProgramWords kWords{{"MEM", "INP2"}, {"MOV", "END"}};

// Runs in a fresh process (the test program started again for this test
// only). Exit 2: QScintilla mapped before; 3: the editor is not the
// module's; 4: QScintilla not mapped after it.
[[noreturn]] void CheckQScintillaLoadedByTheFirstEditor() {
  testsupport::EnsureApp();
  if (testsupport::LibraryMapped("libqscintilla2")) std::exit(2);
  std::unique_ptr<QWidget> owner(new QWidget);
  foundation::ProgramTextEdit* edit = foundation::MakeProgramTextEdit(owner.get(), kWords);
  if (!edit->Widget()->inherits("QsciScintilla")) std::exit(3);
  if (!testsupport::LibraryMapped("libqscintilla2") || !testsupport::LibraryMapped("ormix_late_widgets.so")) std::exit(4);
  std::exit(0);
}

TEST(LateWidgets, QScintillaIsLoadedByTheFirstProgramEditor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckQScintillaLoadedByTheFirstEditor(), ::testing::ExitedWithCode(0), "");
}

struct EditorCase {
  const char* name;
  std::function<foundation::ProgramTextEdit*(QWidget*)> make;
};

const EditorCase kEditors[] = {
    {"module", [](QWidget* owner) { return foundation::MakeProgramTextEdit(owner, kWords); }},
    {"plain", [](QWidget* owner) { return foundation::MakePlainProgramTextEdit(owner); }},
};

TEST(LateWidgets, BothEditorsKeepTextLinesCaretAndChangesAlike) {
  testsupport::EnsureApp();
  ASSERT_TRUE(foundation::LateWidgetsAvailable()) << foundation::LateWidgetsLoadError();
  for (const EditorCase& c : kEditors) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> owner(new QWidget);
    foundation::ProgramTextEdit* edit = c.make(owner.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Widget()->parentWidget(), owner.get());
    int texts = 0;
    int modifications = 0;
    int carets = 0;
    edit->OnChanges([&] { ++texts; }, [&] { ++modifications; }, [&] { ++carets; });

    edit->SetText(QString::fromUtf8("MOV MEM(1), 0\r\nЕЩЁ\r\nEND\r\n"));
    EXPECT_GT(texts, 0);
    EXPECT_EQ(edit->Text(), QString::fromUtf8("MOV MEM(1), 0\r\nЕЩЁ\r\nEND\r\n"));
    EXPECT_EQ(edit->LineText(1), QString::fromUtf8("ЕЩЁ\r\n"));
    edit->SetModified(false);
    EXPECT_FALSE(edit->Modified());

    // QScintilla tells of the caret's move when it next updates its view.
    owner->show();
    const int carets_before = carets;
    edit->SetCaret(1, 2);
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return carets > carets_before; }));
    int line = -1;
    int column = -1;
    edit->Caret(&line, &column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 2);

    const int modifications_before = modifications;
    edit->Insert(QStringLiteral("x"));
    EXPECT_TRUE(edit->Modified());
    EXPECT_GT(modifications, modifications_before);
    EXPECT_EQ(edit->LineText(1), QString::fromUtf8("ЕЩxЁ\r\n"));
    edit->ReplaceSelection(QStringLiteral("y"));
    EXPECT_EQ(edit->LineText(1), QString::fromUtf8("ЕЩyxЁ\r\n"));
    edit->Caret(&line, &column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 3);
    EXPECT_FALSE(edit->OverwriteMode());

    edit->Clear();
    edit->Insert(QStringLiteral("END\r\n"));
    EXPECT_EQ(edit->Text(), QStringLiteral("END\r\n"));
  }
}

using LateWidgetsPrint = testsupport::QtDialogFixture;

TEST_F(LateWidgetsPrint, ThePrintRequestShowsTheModulesPrintDialog) {
  bool shown = false;
  testsupport::WhenShown<QDialog>([&](QDialog* d) {
    shown = d->inherits("QPrintDialog");
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Печать графика"));
    d->reject();
  });
  DialogRequest request;
  request.kind = "print";
  request.caption = "Печать графика";
  EXPECT_EQ(foundation::RunDialog(request).button, IDCANCEL);
  EXPECT_TRUE(shown);
}

// A test's modal runner answers the module's print dialog as it answers
// the program's own: the dialog never enters an event loop of its own.
TEST_F(LateWidgetsPrint, TheModulesPrintDialogGoesThroughTheModalSeam) {
  for (const int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    SCOPED_TRACE(answer);
    QString title;
    bool print_dialog = false;
    const ModalRunner before = foundation::SetModalRunner([&](QDialog& d) {
      print_dialog = d.inherits("QPrintDialog");
      title = d.windowTitle();
      return answer;
    });
    QString target;
    const bool chosen = foundation::AskPrintTarget(nullptr, QString::fromUtf8("Печать графика"), &target);
    foundation::SetModalRunner(before);
    EXPECT_TRUE(print_dialog);
    EXPECT_EQ(title, QString::fromUtf8("Печать графика"));
    EXPECT_EQ(chosen, answer == QDialog::Accepted);
    if (chosen) {
      EXPECT_TRUE(target.startsWith(QStringLiteral("pdf:")) || target.startsWith(QStringLiteral("printer:"))) << target.toStdString();
    } else {
      EXPECT_TRUE(target.isEmpty());
    }
  }
}

}  // namespace
