// The stand's sensors window: opened from the stand window's menu behind the
// settings password, the table editor applied, exported and imported, the
// live codes and the key-fob indicator.

#include "gasstand/ui/kaprium_sensors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/kalib_param.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_dialogs.h"
#include "radio/packet_fanout.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using namespace gasstand_ui;

// Gives each test a stand window over a temporary settings file and data folder, and restores the
// process-wide globals afterwards. The sensors window is not opened here, as some tests need to
// act before it exists.
class Sensors : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", 241);  // no port: the link only retries
    ParamsIni = ini_.get();
    // ProgramFolder is set before the data folder and the stand window are made, since the first
    // is built from it and the second must not see the real one.
    ProgramFolder = dir_.File("");
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    window_ = std::make_unique<TIrbasStend>(nullptr);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
  }
  void TearDown() override {
    foundation::SetModalRunner(previous_);
    // Destroying the stand window is what closes a sensors window left open, as most tests here
    // leave it; the check after it guards the global pointer for the next test.
    window_.reset();
    EXPECT_EQ(KapriumSensors, nullptr) << "the stand window takes its sensors window with it";
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // Goes through the menu action, so the password question comes first when it is due; a test that
  // needs an answer installs its runner beforehand. The reference is good only until the window is
  // closed.
  TKapriumSensors& OpenSensors() {
    QAction* item = window_->findChild<QAction*>("mSensors");
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    EXPECT_NE(KapriumSensors, nullptr);
    return *KapriumSensors;
  }
  // Fills the editor as if typed, codes in column 0 and values in column 1, without applying
  // anything. Setting the row count first drops surplus rows of an earlier call; the table widget
  // owns the items and deletes those they replace.
  static void SetRows(QTableWidget* editor, const std::vector<std::pair<std::string, std::string>>& rows) {
    editor->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      editor->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(rows[i].first)));
      editor->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(rows[i].second)));
    }
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  ModalRunner previous_;
};

TEST_F(Sensors, ThePasswordIsAskedOnceBeforeTheWindowOpens) {
  window_->Store().window.SetupPassword = "4321";
  int asked = 0;
  bool confirm = false;
  std::string expected;
  // The flags are captured by reference, so setting confirm later changes the answer of the same
  // runner. The expected password is read from the dialog, which shows that the stand window
  // handed over its stored one.
  previous_ = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* pass = dynamic_cast<TFormPass*>(&dialog);
    if (!pass) return kModalCancel;
    ++asked;
    expected = pass->Password.toStdString();
    return confirm ? kModalOk : kModalCancel;
  });
  window_->mSensorsClick();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(KapriumSensors, nullptr) << "not confirmed: nothing opens";
  confirm = true;
  TKapriumSensors& s = OpenSensors();
  // Two questions so far: the cancelled one did not count as a confirmation.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(expected, "4321");
  EXPECT_EQ(s.windowTitle().toStdString(), "Состояние датчиков");
  s.close();
  // Lets the closing finish, so that the next OpenSensors makes a window again; s is not used
  // after this.
  QApplication::processEvents();
  OpenSensors();
  EXPECT_EQ(asked, 2) << "confirmed once: not asked again while the stand window is open";
}

TEST_F(Sensors, ApplyKeepsTheNumberedRowsSortedWithThreeDecimals) {
  TKapriumSensors& s = OpenSensors();
  // The rows cover four things at once: codes out of order, both decimal signs, a blank row, and
  // code 100 given twice. The result has 50 before 100, no blank row, and the later value 2 for
  // code 100 in place of 1,5.
  SetRows(s.Pages[TKapriumSensors::kPress].Editor, {{"100", "1,5"}, {"50", "0.5"}, {"", ""}, {"100", "2"}});
  s.ApplyClick(TKapriumSensors::kPress);
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(s.EditorRows(TKapriumSensors::kPress),
            (std::vector<std::string>{"50=0" + sep + "500", "100=2" + sep + "000"}));
  const auto& points = window_->Store().pressure_table.Points();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].Code, 100);
  EXPECT_FLOAT_EQ(points[1].Value, 2.0f);
  // The live value of a code halfway between the points is their mean.
  EXPECT_NEAR(window_->Store().pressure_table.Interpolate(75), 1.25, 1e-6);
  // Makes one refresh by hand. With no code received the page shows 0, which lies below the first
  // point, 50; the value is then 0 and not the line carried on downwards, which would give -1.
  s.Timer1Timer();
  EXPECT_EQ(s.Pages[TKapriumSensors::kPress].Adc->text().toStdString(), "0");
  EXPECT_EQ(s.Pages[TKapriumSensors::kPress].Value->text().toStdString(), "0" + sep + "000") << "below the table";
  EXPECT_FALSE(testsupport::Screenshot(s, "gasstand_kaprium_sensors").empty());
}

// A row that is no point is refused with its row named: the table the
// stand measures with (and saves) stays as it was, and the grid as typed.
TEST_F(Sensors, ApplyRefusesARowThatIsNoPointAndKeepsTheTable) {
  TKapriumSensors& s = OpenSensors();
  QTableWidget* editor = s.Pages[TKapriumSensors::kPress].Editor;
  SetRows(editor, {{"100", "1"}, {"200", "2"}});
  s.ApplyClick(TKapriumSensors::kPress);
  ASSERT_EQ(window_->Store().pressure_table.Count(), 2);
  // Each bad row is put between two good ones, and the message counts rows from 1, hence row 2. A
  // code with an empty value is refused, unlike a row blank in both columns, which the test above
  // sees dropped.
  const struct {
    const char* code;
    const char* value;
    const char* box;
  } refused[] = {
      {"150", "abc", "Строка 2, Значение: Значение «abc» не принято: введите число"},
      {"150", "", "Строка 2, Значение: Значение «» не принято: введите число"},
      {"garbage", "1", "Строка 2, Код: Значение «garbage» не принято: введите число от 0 до 65535"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.box);
    SetRows(editor, {{"100", "1"}, {c.code, c.value}, {"200", "2"}});
    testsupport::ScriptedDialogs boxes;
    boxes.Expect(c.box, IDOK);
    s.ApplyClick(TKapriumSensors::kPress);
    // One box for each apply: the refusal is reported once.
    EXPECT_EQ(boxes.Shown().size(), 1u);
    const auto& points = window_->Store().pressure_table.Points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].Code, 200);
    // Three rows against two points in the table: after a refusal editor and table differ until
    // the row is corrected and applied again.
    EXPECT_EQ(editor->rowCount(), 3) << "the grid keeps what was typed";
  }
}

TEST_F(Sensors, ExportAndImportOneTable) {
  TKapriumSensors& s = OpenSensors();
  const std::string file = dir_.File("temp1.ini");
  {
    // An older file is put in place so that its removal can be seen; without it the check after
    // the export would hold even if nothing happened.
    QFile old(QString::fromStdString(file));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[KALIBDATA]\r\nAdc0=1\r\n");
  }
  // An empty table exported: the file of that name goes.
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, file);
    s.ExportClick(TKapriumSensors::kTemp1);
  }
  EXPECT_FALSE(std::filesystem::exists(file));

  SetRows(s.Pages[TKapriumSensors::kTemp1].Editor, {{"1000", "10"}, {"2000", "30"}});
  s.ApplyClick(TKapriumSensors::kTemp1);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, file);
    s.ExportClick(TKapriumSensors::kTemp1);
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  gasstand::KALIBPARAM read;
  // Read back by the table class itself rather than by the window, so the file is checked apart
  // from the import tested below.
  read.LoadFromFile(file);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Points()[1].Code, 2000);

  // Imported into ramp 2's table; a cancelled dialog changes nothing.
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDCANCEL);
    s.ImportClick(TKapriumSensors::kTemp2);
  }
  EXPECT_EQ(window_->Store().temp2_table.Count(), 0);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, file);
    s.ImportClick(TKapriumSensors::kTemp2);
  }
  // The import fills the stand's table at once, with no ApplyClick, and the editor shows the same
  // two rows. The file came from another sensor's page, so a table file is not bound to the page
  // that wrote it.
  EXPECT_EQ(window_->Store().temp2_table.Count(), 2);
  EXPECT_EQ(s.Pages[TKapriumSensors::kTemp2].Editor->rowCount(), 2);
}

// A table picked from a file too large to be one, a pipe or a folder is
// refused with the file and the reason named; the table shown stays.
TEST_F(Sensors, ImportOfAFileTooLargeOrNoFileIsRefusedAndKeepsTheTable) {
  TKapriumSensors& s = OpenSensors();
  SetRows(s.Pages[TKapriumSensors::kTemp2].Editor, {{"1000", "10"}, {"2000", "30"}});
  s.ApplyClick(TKapriumSensors::kTemp2);
  ASSERT_EQ(window_->Store().temp2_table.Count(), 2);
  // A calibration table at its start, a sparse gigabyte after it.
  const std::string big = dir_.File("big.ini");
  // The start is a readable table of one point, so a reader that took only the beginning would
  // leave 1 point instead of 2.
  testsupport::WriteFileBytes(big, "[KALIBDATA]\r\nAdc0=1\r\nVal0=1.5\r\n");
  // 1 << 30 is 1073741824 bytes, far over the 4 MB of the message; growing the file this way
  // writes no data, so the test stays quick.
  std::filesystem::resize_file(big, uint64_t{1} << 30);
  const std::string pipe = dir_.File("pipe.ini");
  // Opening a pipe for reading waits until some program opens it for writing. The import has to
  // look at the kind of file first, or this test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"a file past the largest table", big, "файл больше 4 МБ"},
      {"a pipe no program writes", pipe, "это не файл, а канал или устройство"},
      {"a folder", dir_.path(), "это папка, а не файл"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      testsupport::ScriptedDialogs boxes;
      boxes.Expect("", IDOK, c.path);
      // The second box answers the refusal that follows the file dialog; the boxes are expected in
      // the order they appear.
      boxes.Expect("Не удалось прочитать файл " + c.path + ": " + c.reason, IDOK);
      s.ImportClick(TKapriumSensors::kTemp2);
    }
    EXPECT_EQ(window_->Store().temp2_table.Count(), 2);
    ASSERT_EQ(s.Pages[TKapriumSensors::kTemp2].Editor->rowCount(), 2);
    EXPECT_EQ(s.Pages[TKapriumSensors::kTemp2].Editor->item(1, 0)->text().toStdString(), "2000");
  }
}

// The ticks are direct calls and no events run between them, so the window's own timer cannot add
// one: lit after two, dark after three, while the text of the press stays.
TEST_F(Sensors, KeyFobIndicatorGoesDarkOnTheThirdTick) {
  TKapriumSensors& s = OpenSensors();
  s.ShowKeyFobPress("12:00:00 Брелок №5 нажата кнопка 1");
  EXPECT_NE(s.ShapeBrelok->styleSheet().indexOf("lime"), -1);
  s.Timer1Timer();
  s.Timer1Timer();
  EXPECT_NE(s.ShapeBrelok->styleSheet().indexOf("lime"), -1);
  s.Timer1Timer();
  EXPECT_EQ(s.ShapeBrelok->styleSheet().indexOf("lime"), -1);
  EXPECT_EQ(s.LabelBrelok->text().toStdString(), "12:00:00 Брелок №5 нажата кнопка 1");
}

// A key fob packet as the radio hears it: type, then the 24-bit serial.
BUFFER_PACKET FobPacket(uint8_t type, uint32_t serial) {
  BUFFER_PACKET b;
  b.Packet[0] = 10;
  b.Packet[1] = type;
  // The serial goes low byte first: 655365 is 0x0A0005 and becomes 05 00 0A.
  b.Packet[2] = static_cast<uint8_t>(serial);
  b.Packet[3] = static_cast<uint8_t>(serial >> 8);
  b.Packet[4] = static_cast<uint8_t>(serial >> 16);
  return b;
}

// Runs the event loop until the condition holds or the hung-test limit passes. Packets published
// to the fan-out show in the window only after events have run, so checks on them go through here.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < testsupport::kHungTestMs) QApplication::processEvents(QEventLoop::AllEvents, 50);
  // Asked once more, so a condition met in the very last round still counts as success.
  return done();
}

bool EndsWith(const QString& text, const char* tail) { return text.endsWith(QString::fromUtf8(tail)); }

TEST_F(Sensors, HeardKeyFobButtonsAreShownWithTheFobNumber) {
  TKapriumSensors& s = OpenSensors();
  // The window prints the whole serial as one decimal number: 10 * 65536 + 5 = 655365.
  const uint32_t fob = (10u << 16) | 5u;  // 10-00005
  const struct {
    uint8_t type;
    const char* tail;
  } presses[] = {{'9', " Брелок №655365 нажата кнопка 1"}, {':', " Брелок №655365 нажата кнопка 2"}};
  for (const auto& press : presses) {
    radio::ReceivedPacketFanOut().Publish(FobPacket(press.type, fob));
    EXPECT_TRUE(WaitFor([&] { return EndsWith(s.LabelBrelok->text(), press.tail); }))
        << s.LabelBrelok->text().toStdString();
    EXPECT_NE(s.ShapeBrelok->styleSheet().indexOf("lime"), -1);
    // The time of day leads the line.
    EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d ").match(s.LabelBrelok->text()).hasMatch())
        << s.LabelBrelok->text().toStdString();
  }
  // The other key fob types light nothing.
  s.LabelBrelok->setText("-");
  radio::ReceivedPacketFanOut().Publish(FobPacket('8', fob));
  // The neighbouring serial gives 655366, so the line awaited below cannot be left over from the
  // presses above.
  radio::ReceivedPacketFanOut().Publish(FobPacket(':', fob + 1));
  EXPECT_TRUE(WaitFor([&] { return EndsWith(s.LabelBrelok->text(), " Брелок №655366 нажата кнопка 2"); }));
}

TEST_F(Sensors, KeyFobClickOfTheTargetPlaysThePacketSound) {
  // The window of SetUp is dropped because this test needs one made with its own options, over a
  // settings file where the key fob and the sound are switched on.
  window_.reset();
  ini_->WriteInteger("IrbasStend", "UseBrelok", 1);
  ini_->WriteInteger("IrbasStend", "PlaySound", 1);
  std::vector<std::string> played;
  StandOptions options;
  // Collects the names of the sounds instead of playing them, so the test can compare the list.
  options.play = [&played](const std::string& name) { played.push_back(name); };
  window_ = std::make_unique<TIrbasStend>(nullptr, std::string(), std::move(options));
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->show();
  QPushButton* stop = window_->ButtonStopRampa1;
  // Enabled by hand, as no ramp runs here; a click disables it again, and that is the sign the
  // test waits for.
  stop->setEnabled(true);
  emit stop->customContextMenuRequested({});  // the right button makes it the key fob's target
  // Button 2 is sent first, so a sound of its own would stand in the list as well and the
  // comparison with a single name would fail.
  radio::ReceivedPacketFanOut().Publish(FobPacket(':', 1));
  radio::ReceivedPacketFanOut().Publish(FobPacket('9', 1));
  EXPECT_TRUE(WaitFor([&] { return !stop->isEnabled(); })) << "button 1 clicks the target";
  EXPECT_EQ(played, std::vector<std::string>{"Packet.wav"}) << "button 2 clicks and plays nothing";
}

}  // namespace
