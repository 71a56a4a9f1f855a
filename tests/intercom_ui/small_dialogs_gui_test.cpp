// The slave-controller choice and the line threshold dialog of the
// talk-unit windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "audio/g711.h"
#include "intercom/ui/small_dialogs.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

// Drives the small intercom dialogs and the wave frame directly: each test builds the widgets on
// the stack, sets their state through public members and reads back a result, a caption or a
// grabbed pixel. The dialogs are not run modally; clicks and setters act on them at once.
// EnsureApp comes first in each test because Qt widgets cannot be created without an application
// object. The only input from disk is the sound file that the wave frame test writes for itself.
TEST(SmallDialogsTest, ThresholdItemsAndBytes) {
  testsupport::EnsureApp();
  TFormPorogLzi dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Выбор порога УЛЗ ЛЗИ");
  EXPECT_EQ(dialog.SelectedIndex(), 3) << "0.5* at first";
  dialog.Items[0]->setChecked(true);
  EXPECT_EQ(dialog.GetThreshold(), 24) << "0.0 gives 24";
  dialog.Items[31]->setChecked(true);
  EXPECT_EQ(dialog.Items[31]->text().toStdString(), "4.8");
  // The bytes go in steps of 8 per item: 31 * 8 = 248, and 200 / 8 = 25 on the way back. Item 0 is
  // the exception, giving 24 instead of 0.
  EXPECT_EQ(dialog.GetThreshold(), 248);
  dialog.SetThreshold(200);
  EXPECT_EQ(dialog.SelectedIndex(), 25);
  EXPECT_EQ(dialog.Items[25]->text().toStdString(), "3.8");
  // 255 is not a multiple of 8; 255 / 8 drops to 31, the last item, so the top byte stays within
  // the list.
  dialog.SetThreshold(255);
  EXPECT_EQ(dialog.SelectedIndex(), 31);
  EXPECT_FALSE(testsupport::Screenshot(dialog, "intercom_threshold_dialog").empty());
}

TEST(SmallDialogsTest, SlaveChoiceFallsBackToTheFirstLine) {
  testsupport::EnsureApp();
  TFormSelVti dialog(nullptr);
  // Address 7 is not among the lines offered, so the first one, 3, is selected instead.
  dialog.Fill({3, 5}, 7);
  ASSERT_EQ(dialog.ListBox1->count(), 2);
  EXPECT_EQ(dialog.ListBox1->item(1)->text().toStdString(), "Адрес 5");
  EXPECT_EQ(dialog.SelectedAddress(), 3);
  dialog.Fill({3, 5}, 5);
  EXPECT_EQ(dialog.SelectedAddress(), 5);
  dialog.ListBox1->clearSelection();
  // With nothing selected the answer is 0, so callers can tell it from a chosen line.
  EXPECT_EQ(dialog.SelectedAddress(), 0);
}

// The captions and hint texts under each field of the three input dialogs;
// OK and Отмена give their results.
TEST(SmallDialogsTest, DateSerialAndTrainNumberDialogs) {
  testsupport::EnsureApp();
  TFormVtiDate date(nullptr);
  intercom_ui::TFormVtiSerNum serial(nullptr);
  TFormTrainNum train(nullptr, " (Состав 1)");
  struct Case {
    QDialog* dialog;
    const char* title;
    std::vector<const char*> texts;
    QPushButton* ok;
    QPushButton* cancel;
    const char* ok_text;
    const char* shot;
  } cases[] = {
      {&date, "Дата производства ВТИ", {"Дата", "(1...31)", "Месяц", "(1...12)", "Год", "(2015...)"}, date.ButtonOk,
       date.ButtonCancel, "ОК", "intercom_vti_date_dialog"},
      {&serial, "Новый формат серийного номера ВТИ", {"Год", "(0...99)", "- 45", "Месяц", "-", "Номер", "(1...4095)"},
       serial.ButtonOk, serial.ButtonCancel, "ОК", "intercom_vti_serial_dialog"},
      {&train, "Настройка ПУ (Состав 1)", {"Номер поезда:"}, train.ButtonOk, train.ButtonCancel, "OK",
       "intercom_train_number_dialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.dialog->windowTitle().toStdString(), c.title);
    std::vector<std::string> labels;
    for (const QLabel* label : c.dialog->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    // The label search is recursive and unordered, so a text only has to be present somewhere in
    // the dialog.
    for (const char* text : c.texts) EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    EXPECT_EQ(c.ok->text().toStdString(), c.ok_text);
    EXPECT_TRUE(c.ok->isDefault());
    EXPECT_EQ(c.cancel->text().toStdString(), "Отмена");
    EXPECT_FALSE(testsupport::Screenshot(*c.dialog, c.shot).empty());
    // A click sets the result even without a modal loop, so one dialog can be accepted and then
    // rejected in turn.
    c.ok->click();
    EXPECT_EQ(c.dialog->result(), QDialog::Accepted);
    c.cancel->click();
    EXPECT_EQ(c.dialog->result(), QDialog::Rejected);
  }
  date.EditYear->setText("2021");
  EXPECT_EQ(date.EditYear->text().toStdString(), "2021");
  train.EditTrainNum->setText("123");
  EXPECT_EQ(train.EditTrainNum->text().toStdString(), "123");
}

// 8079 bytes make 100 blocks; in a 500-pixel frame the columns are the
// blocks, black up to column 100 and silver beyond, with the red marker at
// the position / 10; a missing file leaves the frame empty.
TEST(SmallDialogsTest, WaveFrameDrawsTheEnvelopeAndTheMarker) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  std::string loud;
  // In G.711 mu-law 0x80 and 0x00 are the positive and negative extremes, so each block swings
  // over the full range and its envelope value is 255.
  for (int i = 0; i < 8079; ++i) loud.push_back(static_cast<char>(i % 2 ? 0x00 : 0x80));
  const std::string file = dir.File("loud_8k.raw");
  ASSERT_TRUE(sys::WriteFileAtomically(file, loud));
  TFrameWave frame(nullptr);
  frame.resize(500, 100);
  ASSERT_TRUE(frame.LoadFile(file));
  // A block is 80 bytes, 10 ms at 8 kHz: 8079 / 80 gives 100, and the 79 bytes left over make no
  // block.
  ASSERT_EQ(frame.Envelope().size(), 100u);
  EXPECT_EQ(frame.Envelope().front(), 255);
  frame.SetPosition(500);
  EXPECT_EQ(frame.PixelToMs(50), 500);
  const QImage picture = frame.grab().toImage();
  EXPECT_EQ(picture.pixelColor(50, 10), QColor(Qt::red)) << "the marker";
  // Row 10 is near the top of the 100-pixel frame, so only a tall column reaches it.
  EXPECT_EQ(picture.pixelColor(20, 10), QColor(Qt::yellow)) << "a loud column fills the height";
  EXPECT_EQ(picture.pixelColor(300, 10), QColor(192, 192, 192));
  EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white)) << "the outline";
  EXPECT_FALSE(testsupport::Screenshot(frame, "intercom_wave_frame").empty());
  // A frame narrower than the blocks averages them and scales the positions.
  frame.resize(50, 100);
  // Now 100 blocks share 50 pixels, two to a pixel: pixel 25 is block 50, which starts at 500 ms.
  EXPECT_EQ(frame.PixelToMs(25), 500);
  // A failed load must also drop the envelope and position of the file shown before.
  EXPECT_FALSE(frame.LoadFile(dir.File("missing.raw")));
  EXPECT_TRUE(frame.Envelope().empty());
  EXPECT_EQ(frame.Position(), 0);
}

}  // namespace
