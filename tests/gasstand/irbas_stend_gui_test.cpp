// The calibration stand window: caption, pages and status panels, the
// KAPRIUM page hidden without the stand picture, the diagram after the
// output word and by hand, the ramp starts (batch number, empty first
// place, the question when the other ramp runs), and radio packets from the
// program's fan-out filling the places and the heard-meters list.

#include "gasstand/ui/irbas_stend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "foundation/ui/frame_graph.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/kaprium_frames.h"
#include "gasstand/ui/stand_dialogs.h"
#include "radio/packet_fanout.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"
#include "support/layout_check.h"

namespace {

using namespace gasstand_ui;

// A COM number no port is mapped to: the link only retries its port.
constexpr int kNoStandCom = 241;

// Exercises TIrbasStend with no controller behind it, so what changes comes from direct calls,
// sent events, published radio packets and the window's own ticks. The fixture points ParamsIni,
// ProgramFolder and the data folder at a temporary folder; a test writes its settings to ini_
// before it opens the window that should use them. Most tests then place meters, start or stop a
// ramp and read the outcome from Run(), Link().OutputWord() and the widgets. Serial puts the year
// above the low 16 bits: Serial(10, 5) is 0x0A0005, shown as 10-00005.
uint32_t Serial(int year, int number) { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(number); }

class StandWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", kNoStandCom);
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    // File names are appended to ProgramFolder by plain concatenation, so it has to end in a
    // slash.
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    // The key state is program-wide; a Ctrl left over from another test would make StartRamp only
    // choose the key fob's target.
    ShiftState = 0;
  }
  void TearDown() override {
    // The window goes first, while ParamsIni and the folders it works with are still the test's
    // own; only then are the saved values put back.
    window_.reset();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  TIrbasStend& Open() {
    // The new window is built before the assignment destroys the old one, so a test that opens
    // twice resets window_ first unless two may overlap. A reference returned earlier is dead
    // after that.
    window_ = std::make_unique<TIrbasStend>(nullptr);
    // window_ owns the window. With delete-on-close left on, close() would free it and the pointer
    // would free it a second time.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    return *window_;
  }
  std::vector<std::string> TabTitles(const TIrbasStend& w) const {
    std::vector<std::string> titles;
    // A hidden page keeps its index in the tab widget, so each index is asked for its visibility
    // instead of trusting the count.
    for (int i = 0; i < w.PageControl1->count(); ++i)
      if (w.PageControl1->isTabVisible(i)) titles.push_back(w.PageControl1->tabText(i).toStdString());
    return titles;
  }

  // Declared first and so destroyed last, after the ini file and the window that use the folder.
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
};

TEST_F(StandWindow, CaptionPagesAndStatusPanels) {
  TIrbasStend& w = Open();
  EXPECT_EQ(w.windowTitle().toStdString(), "Технологическая калибровка счетчиков \"ИРБАС-УВ\"");
  // No "BMP/Kaprium.bmp" beside the program: no KAPRIUM page.
  EXPECT_EQ(TabTitles(w), (std::vector<std::string>{"Рампа A.1", "Рампа A.2", "Подробно"}));
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), "Рампы остановлены...");
  EXPECT_EQ(w.StatusPanels[1]->text().toStdString(), "Оператор: Оператор");
  EXPECT_TRUE(w.PanelRest->isHidden()) << "no remaining time while no ramp runs";
  // 5184 is 0x1440, the rest word: bits 6, 10 and 12 are set.
  EXPECT_EQ(w.Link().OutputWord(), 5184);
  EXPECT_EQ(w.ShapeCom->text().toStdString(), "COM");
  EXPECT_EQ(w.ShapeKaprium->text().toStdString(), "KAPRIUM");
  // The stand port does not exist: the COM indicator's hint says so.
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return w.ShapeCom->toolTip().toStdString() == "Не удаётся открыть COM..."; }))
      << w.ShapeCom->toolTip().toStdString();
  // Without the controller the ramp temperatures are taken as 20 °C, in yellow.
  const std::string twenty = FormatFloat1(20.0f) + " °C";
  for (QLabel* label : {w.LabelTemp1, w.LabelTemp2}) {
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return label->text().toStdString() == twenty; })) << label->text().toStdString();
    EXPECT_TRUE(label->styleSheet().contains("#ffff00")) << label->styleSheet().toStdString();
  }
  // No meter has been placed yet, so there is nothing to start.
  EXPECT_FALSE(w.ButtonStartRampa1->isEnabled());
  EXPECT_FALSE(testsupport::Screenshot(w, "gasstand_irbas_stend").empty());
}

// At its least width the window shows its ambient fields whole: the meter
// type was cut to "РБАС УВ G4".
TEST_F(StandWindow, AtItsLeastWidthNothingIsCut) {
  TIrbasStend& w = Open();
  const std::vector<std::string> faults = testsupport::LeastWidthFaults(&w);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  // Shows that the window really became that narrow; at a greater width an empty fault list would
  // prove nothing.
  EXPECT_LE(w.width(), w.minimumSizeHint().width());
  EXPECT_EQ(w.EditType->text().toStdString(), "ИРБАС УВ G4");
  EXPECT_FALSE(testsupport::Screenshot(w, "gasstand_irbas_stend_least_width").empty());
}

TEST_F(StandWindow, KapriumPageShownWithTheStandPicture) {
  // The picture is put in place before Open(), so the window finds it when it sets up its pages.
  std::filesystem::create_directories(ProgramFolder + "BMP");
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  ASSERT_TRUE(picture.save(QString::fromStdString(ProgramFolder + "BMP/Kaprium.bmp"), "BMP"));
  TIrbasStend& w = Open();
  EXPECT_EQ(TabTitles(w), (std::vector<std::string>{"Рампа A.1", "Рампа A.2", "Стенд KAPRIUM", "Подробно"}));
  w.PageControl1->setCurrentWidget(w.TabSheetKaprium);
  w.SetOutputWord(0x1391);
  testsupport::Screenshot(w, "gasstand_irbas_stend_diagram");
}

TEST_F(StandWindow, DiagramFollowsTheOutputWordAndTheOperatorsClicks) {
  TIrbasStend& w = Open();
  // 0x1440 has bits 6, 10 and 12 set, which are the three valves the loop below expects to see.
  w.SetOutputWord(0x1440);
  // isHidden() asks for the frame's own flag. isVisible() would be false for every valve here,
  // because the KAPRIUM page that carries the diagram is itself hidden without the picture.
  auto visible = [&](int bit) { return !w.Valves[static_cast<size_t>(bit)]->isHidden(); };
  for (int bit = 0; bit < 15; ++bit) EXPECT_EQ(visible(bit), bit == 6 || bit == 10 || bit == 12) << bit;
  EXPECT_TRUE(w.SegmentShown(5));
  EXPECT_FALSE(w.SegmentShown(26));
  EXPECT_FALSE(w.Images[1]->isHidden());
  EXPECT_FALSE(w.Images[2]->isHidden());
  EXPECT_TRUE(w.PlaceFrames[0]->isHidden());
  // 0x1391 has bits 0, 4, 7, 8, 9 and 12 set, so unlike the word before it EV1 (bit 0) is open and
  // EV2 (bit 1) is shut.
  w.SetOutputWord(0x1391);
  EXPECT_FALSE(w.PlaceFrames[0]->isHidden());
  EXPECT_TRUE(w.PlaceFrames[8]->isHidden());
  EXPECT_TRUE(w.SegmentShown(26));
  EXPECT_FALSE(w.SegmentShown(25));
  EXPECT_EQ(w.Link().OutputWord(), 0x1391);

  // Without manual control a click on a valve or the picture changes nothing.
  TFrameKlapan& ev1 = *w.Valves[0];
  w.CloseValveByFrame(ev1);
  EXPECT_EQ(w.Link().OutputWord(), 0x1391);
  // A shut valve's frame is hidden and cannot be clicked, so opening goes by a point on the
  // picture; this one lies 2 pixels inside EV2's frame.
  const QPoint ev2 = w.Valves[1]->pos() + QPoint(2, 2);
  w.OpenValvesAt(ev2.x(), ev2.y());
  EXPECT_EQ(w.Link().OutputWord(), 0x1391);
  // By hand: EV1 closes, EV2 opens.
  w.mManual->setChecked(true);
  w.CloseValveByFrame(ev1);
  // Closing EV1 clears bit 0 alone: 0x1391 becomes 0x1390.
  EXPECT_EQ(w.Link().OutputWord(), 0x1390);
  EXPECT_TRUE(ev1.isHidden());
  w.OpenValvesAt(ev2.x(), ev2.y());
  // Opening EV2 sets bit 1 alone: 0x1390 becomes 0x1392.
  EXPECT_EQ(w.Link().OutputWord(), 0x1392);
  EXPECT_TRUE(w.SegmentShown(7));
}

TEST_F(StandWindow, RampStarts) {
  TIrbasStend& w = Open();
  w.EditPartiya->setText("П-12");
  // Place 1 empty: nothing starts, though the batch advances.
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 5), 3));
  w.StartRamp(1);
  EXPECT_EQ(w.Run().state, 0);
  EXPECT_EQ(w.EditPartiya->text().toStdString(), "П-13");
  // The number advances only in a text with something before the dash: "П12" has no dash and "-12"
  // has nothing in front of it, so both stay as typed.
  for (const char* batch : {"П12", "-12"}) {
    w.EditPartiya->setText(QString::fromUtf8(batch));
    w.StartRamp(1);
    EXPECT_EQ(w.EditPartiya->text().toStdString(), batch);
  }
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 6), 0));
  ASSERT_TRUE(w.Places().AssignPlace(2, Serial(10, 7), 0));
  w.EditPartiya->setText("П-20");
  w.StartRamp(1);
  // The state can be compared with exactly 1 because no events have run since the start, so the
  // sequence has had no tick to move on.
  EXPECT_EQ(w.Run().state, 1);
  EXPECT_TRUE(w.Run().ramp1);
  EXPECT_EQ(w.Places().Run(0).Serial, Serial(10, 6));
  EXPECT_EQ(w.Cell(gasstand::StandGrid::Corr, 1, 0), "10-00006");
  EXPECT_FALSE(w.ButtonStartRampa1->isEnabled());
  EXPECT_TRUE(w.ButtonStopRampa1->isEnabled());
  EXPECT_EQ(w.KeyFobTarget, w.ButtonStopRampa1);
  // A word other than the rest word is set on purpose: it shows that answering No leaves the
  // outputs alone, and that answering Yes brings them back to 5184.
  w.Link().SetOutputWord(0x1391);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("начать калибровку рампы 2", IDNO);
    w.StartRamp(2);
    EXPECT_TRUE(w.Run().ramp1);
    EXPECT_EQ(w.Link().OutputWord(), 0x1391);
    dialogs.Expect("начать калибровку рампы 2", IDYES);
    w.StartRamp(2);
    // Shown() counts both questions, the one answered No and the one answered Yes.
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].caption, "Внимание");
  }
  EXPECT_EQ(w.Link().OutputWord(), 5184);
  EXPECT_EQ(w.Run().state, 1);
  EXPECT_FALSE(w.Run().ramp1);
  // Run(0) now holds the first meter of ramp 2, so the change of ramp replaced the run's places as
  // well.
  EXPECT_EQ(w.Places().Run(0).Serial, Serial(10, 7));
  EXPECT_TRUE(w.ButtonStartRampa1->isEnabled());
  w.StopRamp(2);
  EXPECT_EQ(w.Run().state, 0);
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), "Рампы остановлены...");
  // Stopping a ramp arms the Start of the other one for the key fob.
  EXPECT_EQ(w.KeyFobTarget, w.ButtonStartRampa1);
}

TEST_F(StandWindow, RefusedAmbientValueStartsNothing) {
  TIrbasStend& w = Open();
  // The first place is filled so that the refused value is the only thing left to stop the start.
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 6), 0));
  // Three ways to be refused: trailing text, an empty field, and a number that reads well but is
  // out of range.
  for (const char* typed : {"20,5x", "", "5000"}) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("не принято", IDOK);
    w.EditPressure->setText(QString::fromUtf8(typed));
    w.StartRamp(1);
    EXPECT_EQ(w.Run().state, 0) << typed;
    EXPECT_EQ(dialogs.Shown().size(), 1u) << typed;
  }
  // Both decimal signs are taken: the comma here and the point in the temperature below.
  w.EditPressure->setText("745,5");
  w.EditTemperature->setText("21.5");
  w.StartRamp(1);
  EXPECT_EQ(w.Run().state, 1);
  EXPECT_DOUBLE_EQ(w.Run().run.Pressure, 745.5);
  EXPECT_DOUBLE_EQ(w.Run().run.Temperature, 21.5);
}

// The ambient values kept with more decimals than their edits show, the
// values the arrows step to and the ramp temperatures: an exact half of the
// last shown decimal, as the number reads, rounds away from zero (21,05
// shows 21,1, not the 21,0 of its nearest float), and a run takes what the
// edits show.
TEST_F(StandWindow, AmbientValuesAndRampTemperaturesShowHalvesAwayFromZero) {
  // The expected texts are written with a comma and turned to the system's decimal sign, so the
  // test holds under either setting.
  const auto shown = [](std::string text) {
    for (char& c : text)
      if (c == ',') c = foundation::SystemDecimalSeparator();
    return text;
  };
  ini_->WriteString("IrbasStend", "Temperature", "21.05");
  ini_->WriteString("IrbasStend", "Pressure", "755.35");
  ini_->WriteString("IrbasStend", "PressureIzb", "-0.35");
  TIrbasStend& w = Open();
  EXPECT_EQ(w.EditTemperature->text().toStdString(), shown("21,1"));
  EXPECT_EQ(w.EditPressure->text().toStdString(), shown("755,4"));
  EXPECT_EQ(w.EditPressIzb->text().toStdString(), shown("-0,4"));

  // The result fits a step of 0,1: 20,95 goes to 21,05, which shows as 21,1. The pressure below
  // fits a step of 1: 754,35 goes to 755,35 and shows as 755,4.
  w.EditTemperature->setText("20,95");
  w.UpDownTokrClick(true);
  EXPECT_EQ(w.EditTemperature->text().toStdString(), shown("21,1"));
  w.EditPressure->setText("754,35");
  w.UpDownPokrClick(true);
  EXPECT_EQ(w.EditPressure->text().toStdString(), shown("755,4"));

  // The labels are read at once, before any events run, because without a controller the window
  // itself puts 20 °C there.
  w.ShowRampTemperatures(true, 22.65, -0.35);
  EXPECT_EQ(w.LabelTemp1->text().toStdString(), shown("22,7") + " °C");
  EXPECT_EQ(w.LabelTemp2->text().toStdString(), shown("-0,4") + " °C");

  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 6), 0));
  w.StartRamp(1);
  ASSERT_EQ(w.Run().state, 1);
  // The run holds the rounded 21.1 from the edit, not the 21.05 behind it; the pressure and the
  // excess of -0.4 follow the same rule.
  EXPECT_DOUBLE_EQ(w.Run().run.Temperature, 21.1);
  EXPECT_DOUBLE_EQ(w.Run().run.Pressure, 755.4);
  EXPECT_DOUBLE_EQ(w.Run().run.PressureIzb, -0.4);
}

TEST_F(StandWindow, TypedBatchIsKeptOnceAndCtrlOnlyTargets) {
  TIrbasStend& w = Open();
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 6), 0));
  w.EditPartiya->setText("П-12");
  w.EditPartiya->setFocus();
  w.EditPartiya->selectAll();
  // A real key event is sent because setText() alone does not count as typing; the key replaces
  // the selected text and marks the batch as typed.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QApplication::sendEvent(w.EditPartiya, &key);
  EXPECT_EQ(w.EditPartiya->text().toStdString(), "5");
  // Gives the batch a form that can advance again, so that the check below fails if the typed mark
  // is not honoured. The mark survives setText().
  w.EditPartiya->setText("П-5");
  ShiftState = kCtrlBit;
  w.StartRamp(1);
  EXPECT_EQ(w.Run().state, 0);
  EXPECT_EQ(w.KeyFobTarget, w.ButtonStartRampa1);
  EXPECT_EQ(w.EditPartiya->text().toStdString(), "П-5");  // typed: kept once
  // ShiftState is not cleared by the test, yet this call starts the ramp: Ctrl holds for one start
  // only. The typed mark is used up too, so П-5 now becomes П-6.
  w.StartRamp(1);
  EXPECT_EQ(w.EditPartiya->text().toStdString(), "П-6");
  EXPECT_EQ(w.Run().state, 1);
}

TEST_F(StandWindow, RadioPacketsFillPlacesAndTheHeardList) {
  TIrbasStend& w = Open();
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 5), 0));
  auto publish = [](uint32_t serial) {
    BUFFER_PACKET b;
    b.Packet[0] = 26;
    b.Packet[1] = 'g';
    // The serial travels low byte first in bytes 2 to 4: Serial(10, 5) is sent as 5, 0, 10.
    b.Packet[2] = static_cast<uint8_t>(serial);
    b.Packet[3] = static_cast<uint8_t>(serial >> 8);
    b.Packet[4] = static_cast<uint8_t>(serial >> 16);
    b.Packet[5] = 20;
    b.Packet[10] = 100;
    b.Packet[20] = 21;
    radio::ReceivedPacketFanOut().Publish(b);
  };
  publish(Serial(10, 5));
  publish(Serial(20, 1));  // outside 10-01 .. 13-00
  // The packets are not handled inside Publish() as far as the test relies on it; it runs events
  // until the place's cell fills.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !w.Cell(gasstand::StandGrid::Ramp1, 3, 0).empty(); }));
  // Two meters were published but the count is 1, since the second lies outside the range of
  // serials listed.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.LabelQCnt->text() == "1"; }));
  ASSERT_NE(w.StringGridCnt->item(0, 0), nullptr);
  EXPECT_EQ(w.StringGridCnt->item(0, 0)->text().toStdString(), "10-00005");
  EXPECT_EQ(w.Cell(gasstand::StandGrid::Ramp1, 1, 0), "10-00005");
}

TEST_F(StandWindow, CompensationClearedAtStartIsNoted) {
  // ClearComensationOnStart is not written here, so the clearing seen below is what happens by
  // default.
  ini_->WriteFloat("IrbasStend", "CompensationQMaxRamp1", 0.5);
  ini_->WriteFloat("IrbasStend", "CompensationQMinRamp2", -0.25);
  {
    TIrbasStend& w = Open();
    EXPECT_EQ(w.Store().settings.CompensationQMaxRamp1, 0.0);
    EXPECT_EQ(w.Store().settings.CompensationQMinRamp2, 0.0);
    window_.reset();
  }
  QFile file(QString::fromStdString(ProgramFolder + "Компенсация.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The note is stored in code page 1251, so it is converted before it is compared with the UTF-8
  // literals.
  const std::string text = cp::Cp1251ToUtf8(file.readAll().toStdString());
  // Only the start is compared, 46 dashes and the time's label, because the time itself differs
  // from run to run.
  EXPECT_EQ(text.rfind(std::string(46, '-') + "\r\nВремя: ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nЗапуск программы: Обнулены значения компенсации\r\n"), std::string::npos);
  // Switched off: the values stay and nothing more is written.
  const qint64 size = file.size();
  file.close();
  ini_->WriteInteger("IrbasStend", "ClearComensationOnStart", 0);
  // Written again so that the check does not rest on what the first window left in the ini file.
  ini_->WriteFloat("IrbasStend", "CompensationQMaxRamp1", 0.5);
  TIrbasStend& w = Open();
  EXPECT_EQ(w.Store().settings.CompensationQMaxRamp1, 0.5);
  // A new QFile asks the disk for the size afresh; an equal size means that nothing was appended.
  EXPECT_EQ(QFile(QString::fromStdString(ProgramFolder + "Компенсация.txt")).size(), size);
}

TEST_F(StandWindow, UnwritableCompensationFileIsSkipped) {
  std::filesystem::create_directories(ProgramFolder + "Компенсация.txt");  // a folder: no file can be written
  ini_->WriteFloat("IrbasStend", "CompensationQMaxRamp1", 0.5);
  TIrbasStend& w = Open();
  // The values are cleared even though the note about it could not be written, and the window
  // still opens.
  EXPECT_EQ(w.Store().settings.CompensationQMaxRamp1, 0.0);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(StandWindow, KeyFobFrameOnlyWithKeyFobsOn) {
  for (int use : {0, 1}) {
    ini_->WriteInteger("IrbasStend", "UseBrelok", use);
    TIrbasStend& w = Open();
    // Opened with key fobs on, a fob press starts ramp 1.
    EXPECT_EQ(w.KeyFobTarget, use == 1 ? w.ButtonStartRampa1 : nullptr);
    // The target can be set with key fobs off as well; only the frame drawn around the button
    // depends on the setting.
    w.SetKeyFobTarget(w.ButtonStartRampa2);
    EXPECT_EQ(w.KeyFobTarget, w.ButtonStartRampa2);
    EXPECT_EQ(w.KeyFobShape != nullptr, use == 1);
    if (use) {
      // The frame stands out by 8 pixels at the left and right of the armed button and by 4 above
      // and below.
      EXPECT_EQ(w.KeyFobShape->geometry(), w.ButtonStartRampa2->geometry().adjusted(-8, -4, 8, 4));
    }
    // Destroys this window before the next round opens its own with the other setting.
    window_.reset();
  }
}

TEST_F(StandWindow, OperatorChosenWhenOpenedWithoutAFile) {
  ini_->WriteInteger("IrbasStend", "SelOperatorOnStart", 1);
  ini_->WriteString("Kaprium", "Operator0", "Иванов");
  ini_->WriteString("Kaprium", "Operator1", "Петров");
  std::vector<std::string> asked;
  int answer = kModalOk;
  // Takes the place of running the dialog: it notes the name, picks row 1 ("Петров") and returns
  // the current answer. It refers to the test's locals, so the previous runner has to be put back
  // before they go out of scope.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    asked.push_back(dialog.objectName().toStdString());
    if (auto* choice = dynamic_cast<TSelOperator*>(&dialog)) choice->ListBox1->setCurrentRow(1);
    return answer;
  });
  TIrbasStend& w = Open();
  // The question comes once events run after the window is shown, so the test waits for it instead
  // of checking right after Open().
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, std::vector<std::string>{"SelOperator"});
  EXPECT_EQ(w.Store().settings.GetOperator(), "Петров");
  window_.reset();

  // Cancelled: the owner (the program started for the stand) closes too.
  asked.clear();
  answer = kModalCancel;
  QWidget owner;
  owner.show();
  // Here delete-on-close stays on and nothing else owns the window; QPointer turns null when it
  // has freed itself.
  QPointer<TIrbasStend> stand = new TIrbasStend(&owner);
  stand->show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !asked.empty(); }));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !owner.isVisible(); }));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return stand.isNull(); }));  // closed and freed

  // With a stand file the operator is not asked.
  asked.clear();
  TIrbasStend with_file(nullptr, ProgramFolder + "stand.rmp");
  // This window is a local object, so close() must not delete it.
  with_file.setAttribute(Qt::WA_DeleteOnClose, false);
  with_file.show();
  // The absence of a question cannot be waited for, so a fixed number of event rounds gives it the
  // chance to appear.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_TRUE(asked.empty());
  foundation::SetModalRunner(previous);
}

TEST_F(StandWindow, StageTextAndPageKeys) {
  TIrbasStend& w = Open();
  ASSERT_TRUE(w.Places().AssignPlace(2, Serial(10, 6), 0));
  // While no ramp runs the text is shown as given; after the start below the same text gets "Рампа
  // 2: " in front.
  w.ShowStageText("Тест Qmax");
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), "Тест Qmax");
  w.StartRamp(2);
  w.ShowStageText("Тест Qmax");
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), "Рампа 2: Тест Qmax");
  EXPECT_EQ(w.PanelInfo->text().toStdString(), "Рампа 2: Тест Qmax");
  // F2 comes first so that F1 has another page to leave; pressed on its own page F1 would prove
  // nothing.
  for (const auto& [key, page] : {std::pair{Qt::Key_F2, w.TabSheetRampa2}, std::pair{Qt::Key_F1, w.TabSheetRampa1}}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    EXPECT_EQ(w.PageControl1->currentWidget(), page);
  }
}

TEST_F(StandWindow, CorrectionGroupsSpanTheirFiveColumns) {
  TIrbasStend& w = Open();
  QHeaderView* header = w.StringGridCorr->horizontalHeader();
  EXPECT_EQ(w.StringGridCorr->columnCount(), 18);
  EXPECT_EQ(header->model()->headerData(17, Qt::Horizontal).toString().toStdString(), "Состояние");
  // Column 3 belongs to the first group, so widening it by 17 pixels has to widen that group's
  // title with it.
  header->resizeSection(3, header->sectionSize(3) + 17);
  const char* const titles[] = {"Расход Qmax,%", "Расход 0,2 Qmax,%", "Расход QMin,%"};
  for (int g = 0; g < 3; ++g) {
    int sum = 0;
    // Group g covers columns 2 + 5g to 6 + 5g: 2 to 6, 7 to 11 and 12 to 16, which leaves 17 for
    // the state.
    for (int c = 2 + 5 * g; c <= 6 + 5 * g; ++c) sum += header->sectionSize(c);
    EXPECT_EQ(w.CorrGroups[static_cast<size_t>(2 + g)]->text().toStdString(), titles[g]);
    EXPECT_EQ(w.CorrGroups[static_cast<size_t>(2 + g)]->width(), sum) << g;
  }
  // The next title starts where the widened one ends, so the later groups have moved along.
  EXPECT_EQ(w.CorrGroups[3]->x(), w.CorrGroups[2]->x() + w.CorrGroups[2]->width());
}

TEST_F(StandWindow, KeyFobPressesTheArmedStart) {
  ini_->WriteInteger("IrbasStend", "UseBrelok", 1);
  TIrbasStend& w = Open();
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 6), 0));
  w.SetKeyFobTarget(w.ButtonStartRampa1);
  // Sends a key fob packet; the two presses differ in byte 1 alone.
  auto press = [](uint8_t type) {
    BUFFER_PACKET b;
    b.Packet[0] = 10;
    b.Packet[1] = type;
    b.Packet[2] = 5;
    b.Packet[4] = 10;
    radio::ReceivedPacketFanOut().Publish(b);
  };
  // Sent before the '9' on purpose: if it clicked too, it would start the ramp and the '9' would
  // then press the armed Stop.
  press(':');  // button 2 clicks nothing
  press('9');
  // The start is seen by what it leaves behind: the sequence's own ticks
  // move on from state 1 at once (and, with no stand, end the run at the
  // leak test), so the test waits for the armed Stop of the running ramp 1.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.KeyFobTarget == w.ButtonStopRampa1; })) << "armed start not seen";
  EXPECT_TRUE(w.Run().ramp1);
  EXPECT_NE(w.Run().state, 0);
  EXPECT_TRUE(w.ButtonStopRampa1->isEnabled());
  EXPECT_FALSE(w.ButtonStartRampa1->isEnabled());
  // A second press clicks the armed Stop: the ramp stops and the other
  // ramp's Start is armed.
  press('9');
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.KeyFobTarget == w.ButtonStartRampa2; })) << "armed stop not seen";
  EXPECT_EQ(w.Run().state, 0);
  EXPECT_FALSE(w.ButtonStopRampa1->isEnabled());
  // The stop also brings the outputs back to the rest word.
  EXPECT_EQ(w.Link().OutputWord(), 5184);
}

TEST_F(StandWindow, TheOtherRampLoadedDuringARunCanBeStarted) {
  TIrbasStend& w = Open();
  ASSERT_TRUE(w.Places().AssignPlace(1, Serial(10, 6), 0));
  w.StartRamp(1);
  ASSERT_NE(w.Run().state, 0);
  // The meter is placed after ramp 1 has started, so the Start of ramp 2 has to be enabled by the
  // placing itself, not by a start or a stop.
  ASSERT_TRUE(w.Places().AssignPlace(2, Serial(10, 7), 0));
  EXPECT_TRUE(w.ButtonStartRampa2->isEnabled());
  EXPECT_FALSE(w.ButtonStartRampa1->isEnabled());
}

TEST_F(StandWindow, ProfilesOnlyUnderManualControl) {
  TIrbasStend& w = Open();
  const QList<QAction*> items = w.pmProfil->actions();
  // Entries 0..19 but 10 (the rest word again), each item tagged with its
  // entry: the first ramp-2 item sets ramp 2's "Начало", not the rest word.
  ASSERT_EQ(items.size(), gasstand::kStandProfileCount - 1);
  for (int i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->data().toInt(), i < 10 ? i : i + 1) << i;
  const uint16_t wanted = *gasstand::StandProfileWord(3);
  // The profile must differ from the rest word, or the refused and the accepted trigger below
  // would look the same.
  ASSERT_NE(wanted, 5184);
  // Without manual control the item does nothing and the rest word stays.
  items[3]->trigger();
  EXPECT_EQ(w.Link().OutputWord(), 5184);
  w.mManual->setChecked(true);
  items[3]->trigger();
  EXPECT_EQ(w.Link().OutputWord(), wanted);
  for (int bit = 0; bit < gasstand::kValveFrames; ++bit)
    EXPECT_EQ(!w.Valves[static_cast<size_t>(bit)]->isHidden(), ((wanted >> bit) & 1) != 0) << bit;
  // Item 10 carries entry 11 because entry 10 is left out of the menu; taking the position for the
  // entry would set the rest word.
  items[10]->trigger();
  EXPECT_EQ(w.Link().OutputWord(), *gasstand::StandProfileWord(11));
  EXPECT_EQ(items[10]->text(), QString::fromUtf8("Начало"));
}

TEST_F(StandWindow, PressureGraphKeepsItsSettings) {
  {
    TIrbasStend& w = Open();
    ASSERT_NE(w.FrameGraph, nullptr);
    EXPECT_EQ(w.FrameGraph->parentWidget(), w.PanelGraph);
    w.FrameGraph->UseGradient = false;
    // The first window is closed and destroyed before the ini is looked at and the second one
    // opens, so the setting can only have come through the file.
    w.close();
    window_.reset();
  }
  EXPECT_TRUE(ini_->SectionExists("GraphGazStend"));
  TIrbasStend& again = Open();
  EXPECT_FALSE(again.FrameGraph->UseGradient);
}

TEST_F(StandWindow, CloseEndsTheFileMenuAndClosesTheWindow) {
  // This window is not held by window_; it is reached through the global IrbasStend and frees
  // itself when closed.
  TIrbasStend* w = OpenIrbasStend(nullptr);
  ASSERT_EQ(IrbasStend, w);
  auto* bar = w->findChild<QMenuBar*>("MainMenu1");
  ASSERT_NE(bar, nullptr);
  QMenu* file = nullptr;
  for (QAction* a : bar->actions())
    if (a->menu() && a->text() == QString::fromUtf8("Файл")) file = a->menu();
  ASSERT_NE(file, nullptr);
  const QList<QAction*> items = file->actions();
  // back() on an empty list is undefined, so the test stops here if the menu has no items.
  ASSERT_FALSE(items.isEmpty());
  QAction* close_item = items.back();
  EXPECT_EQ(close_item->text().toStdString(), "Закрыть");
  EXPECT_EQ(close_item->objectName().toStdString(), "pClose");
  close_item->trigger();
  // The object is freed when events run, not inside trigger(), so the test waits for the global
  // pointer to turn null.
  EXPECT_TRUE(testsupport::PumpEventsUntil([] { return IrbasStend == nullptr; }));
}

TEST_F(StandWindow, OneWindowAtMost) {
  TIrbasStend* first = OpenIrbasStend(nullptr);
  ASSERT_EQ(IrbasStend, first);
  // A second call hands back the window already open instead of building another.
  EXPECT_EQ(OpenIrbasStend(nullptr), first);
  first->close();  // frees itself
  EXPECT_TRUE(testsupport::PumpEventsUntil([] { return IrbasStend == nullptr; }));
}

}  // namespace
