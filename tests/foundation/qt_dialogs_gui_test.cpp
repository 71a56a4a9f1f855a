// The Qt side of the dialog seam for the list choice and the open-file
// dialog: the operator's pick comes back as the answer's value.
#include "foundation/ui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QInputDialog>
#include <QTimer>

#include <functional>

#include "foundation/dialog_seam.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/temp_dir.h"

namespace {

using QtDialogsTest = testsupport::QtDialogFixture;
using testsupport::WhenShown;

// RunDialog comes back with the finished answer, so the handler that plays the operator is set
// with WhenShown before each call; set afterwards, it would find no dialog to act on.
TEST_F(QtDialogsTest, ChoiceGivesTheItemOrBrowse) {
  DialogRequest request;
  request.kind = "choice";
  request.caption = "Выбор файла прошивки";
  // One item per line: two lines give two items, and the newline at the end adds no empty one. The
  // third entry, "Обзор...", is not in the request; the Qt side appends it.
  request.text = "a_1_1.hex\nb_1_2.hex\n";
  WhenShown<QInputDialog>([](QInputDialog* d) {
    EXPECT_EQ(d->comboBoxItems(), (QStringList{"a_1_1.hex", "b_1_2.hex", QString::fromUtf8("Обзор...")}));
    d->setTextValue("b_1_2.hex");
    d->accept();
  });
  DialogAnswer answer = foundation::RunDialog(request);
  EXPECT_EQ(answer.button, IDOK);
  EXPECT_EQ(answer.value, "b_1_2.hex");

  // Browse shares IDOK with a real pick, and the empty value tells them apart; a caller that looks
  // at the button alone would take browsing for a file name.
  WhenShown<QInputDialog>([](QInputDialog* d) {
    d->setTextValue(QString::fromUtf8("Обзор..."));
    d->accept();
  });
  answer = foundation::RunDialog(request);
  EXPECT_EQ(answer.button, IDOK);
  EXPECT_EQ(answer.value, "");

  WhenShown<QInputDialog>([](QInputDialog* d) { d->reject(); });
  EXPECT_EQ(foundation::RunDialog(request).button, IDCANCEL);
}

TEST_F(QtDialogsTest, OpenFileGivesThePath) {
  testsupport::TempDir dir;
  // The file is written first so that the name selected below exists when the dialog is accepted.
  testsupport::WriteFileBytes(dir.File("x_5_1.hex"), ":00000001FF\r\n");
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Выбор файла прошивки";
  // Labels and patterns alternate, separated by '|', so four fields make two filters. The "*.*" in
  // the last label reaches Qt as "*", because Qt would match "*.*" literally and leave out names
  // without a dot.
  request.text = "Файлы прошивки (*.hex)|*.hex|Все файлы (*.*)|*.*";
  // Here value carries the folder on the way in; the answer's value carries the full path on the
  // way out.
  request.value = dir.path();
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->nameFilters(), (QStringList{QString::fromUtf8("Файлы прошивки (*.hex)"),
                                             QString::fromUtf8("Все файлы (*)")}));
    d->selectFile(QString::fromStdString(dir.File("x_5_1.hex")));
    // QFileDialog declares accept() protected, so it is called by name through the meta-object,
    // which still runs the file dialog's own override.
    QMetaObject::invokeMethod(d, "accept");
  });
  const DialogAnswer answer = foundation::RunDialog(request);
  EXPECT_EQ(answer.button, IDOK);
  EXPECT_EQ(answer.value, dir.File("x_5_1.hex"));
}

TEST_F(QtDialogsTest, SaveFileOffersTheNameAndEveryFilter) {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "Сохранить как текст...";
  request.text = "Текстовый файл (*.txt)|*.txt|Все файлы (*.*)|*.*";
  request.value = "Report.txt";
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->nameFilters(), (QStringList{QString::fromUtf8("Текстовый файл (*.txt)"),
                                             QString::fromUtf8("Все файлы (*)")}));
    EXPECT_EQ(d->defaultSuffix(), "txt");
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    // An ASSERT leaves just this lambda, which is enough to keep first() from being called on an
    // empty list.
    ASSERT_FALSE(d->selectedFiles().isEmpty());
    // The request names no folder, so the end of the path is all that can be fixed here.
    EXPECT_TRUE(d->selectedFiles().first().endsWith("/Report.txt")) << d->selectedFiles().first().toStdString();
    QMetaObject::invokeMethod(d, "accept");
  });
  const DialogAnswer answer = foundation::RunDialog(request);
  EXPECT_EQ(answer.button, IDOK);
  EXPECT_TRUE(QString::fromStdString(answer.value).endsWith("/Report.txt")) << answer.value;
}

// The filter chosen decides the extension of a name typed without one: the
// second filter's "*.dmx", and the request's default again for "*".
TEST_F(QtDialogsTest, SaveFileGivesATypedNameTheChosenFiltersExtension) {
  testsupport::TempDir dir;
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Формат INI (*.frm)|*.frm|Бинарный файл (*.dmx)|*.dmx|Все файлы (*.*)|*.*";
  // A value with no dot and no name part acts as the default extension, not as an offered file
  // name.
  request.value = "frm";
  // The filter number is zero-based in the order of request.text: 0 is "*.frm", 1 is "*.dmx", 2 is
  // all files.
  const auto save_with_filter = [&](int filter) {
    WhenShown<QFileDialog>([&, filter](QFileDialog* d) {
      // Qt's own file dialog gives its filter list this object name; a platform's native dialog
      // would have no such child, and the check below would fail.
      auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(combo, nullptr);
      // Setting the index does not emit activated, which Qt keeps for a user's choice, so the two
      // signals are sent by hand below.
      combo->setCurrentIndex(filter);
      // What the operator's choice in the list sends.
      Q_EMIT combo->activated(filter);
      Q_EMIT combo->textActivated(combo->itemText(filter));
      d->selectFile(QString::fromStdString(dir.File("scene")));
      QMetaObject::invokeMethod(d, "accept");
    });
    return foundation::RunDialog(request);
  };
  DialogAnswer answer = save_with_filter(1);
  EXPECT_EQ(answer.button, IDOK);
  EXPECT_EQ(answer.value, dir.File("scene.dmx"));
  // Running the "*" filter straight after "*.dmx" also shows that the extension of the previous
  // save does not carry over.
  answer = save_with_filter(2);
  EXPECT_EQ(answer.value, dir.File("scene.frm"));
  answer = save_with_filter(0);
  EXPECT_EQ(answer.value, dir.File("scene.frm"));
}

}  // namespace
