// The talk window on an FNV-M connection over a pseudo-terminal, against the
// controller's stream simulator and a fake sound card: it opens from the
// line search's talk entry, stops a talk left running, talks, measures the
// unit's tone against its thresholds and leaves the recording as a WAV file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QMenu>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/g711.h"
#include "controllers/fnv_m_connection.h"
#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "intercom/ui/register_intercom.h"
#include "intercom/ui/speak_form.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "instruments/device_windows.h"
#include "instruments/ui/device_list_form.h"
#include "lines/device_zodv.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/fake_pcm_device.h"
#include "sim/fnvm_stream_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace speak_form_gui_test {

// Drives the talk window through a real connection object, with a pseudo-terminal in place of the
// serial port, a simulated unit at its far end and a fake sound card. What the window sends
// reaches unit_ through the responder, and the unit's audio comes back over the same terminal.
// Because this takes time, the tests pump events until an effect shows before they go on. Results
// are checked on both sides: in the window's labels, thresholds and stored settings, and in the
// frames and mode the simulator has noted. The fixture swaps the globals CurrentConnection and
// ParamsIni for its own objects and restores them afterwards.
constexpr int kSpeakCom = 49;

class SpeakWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    // The connection finds its port by this number, so the mapping has to exist before Open(). The
    // responder is also in place by then, so the simulator sees the traffic from the first byte.
    pty_.MapAsCom(kSpeakCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return unit_.Feed(chunk); });
    connection_ = std::make_unique<TFNV_MConnection>(std::to_string(kSpeakCom));
    ASSERT_TRUE(connection_->Open());
    // The old pointer is kept because the global outlives this fixture, while connection_ does
    // not.
    saved_connection_ = CurrentConnection;
    CurrentConnection = connection_.get();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
    // The responder reaches unit_ through this, and unit_ is declared after pty_ and so destroyed
    // before it. The peer therefore has to be stopped here, while all members are still alive.
    pty_.StopPeer();
  }
  // Opens the window for address 5. The work folder is set before anything can be recorded, so
  // recordings land under dir_ in "Audio". The caller owns the window, which as a local of the
  // test is gone before TearDown restores the globals.
  std::unique_ptr<TFormSpeak> Open() {
    auto form = std::make_unique<TFormSpeak>(nullptr, 5, TalkConnection());
    form->SetWorkFolder(dir_.path());
    form->show();
    return form;
  }
  // Plays mu-law sound to the window as if the unit had spoken. It goes out in frames of up to 256
  // bytes, with events pumped after each so that the window takes the sound in as a stream: 10000
  // bytes make 39 full pieces and a last one of 16.
  void SendUnitAudio(const std::vector<uint8_t>& mulaw) {
    for (size_t at = 0; at < mulaw.size(); at += 256) {
      const std::vector<uint8_t> piece(mulaw.begin() + at, mulaw.begin() + std::min(mulaw.size(), at + 256));
      pty_.SendFromPeer(sim::FnvmStreamSim::UnitAudio(piece));
      testsupport::PumpEvents(8);
    }
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  sim::FakeSoundCard card_{1, 1 << 20};
  testsupport::PtyPair pty_;
  sim::FnvmStreamSim unit_;
  std::unique_ptr<TFNV_MConnection> connection_;
  TZVDConnection* saved_connection_ = nullptr;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
};

// Sends only the key press, straight to the widget and handled before the call returns, so no
// focus is needed.
void Key(QWidget& w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

TEST_F(SpeakWindowTest, TheLineSearchsTalkEntryIsTheTalkWindow) {
  // Registering afresh keeps the test independent of what earlier tests in the same process have
  // left registered.
  devkit::ForgetFamily("intercom");
  devkit::RegisterFamily("intercom", &intercom_ui::RegisterIntercom);
  EXPECT_NE(devkit::FindLineToolWindow(devkit::LineTool::kTalk), nullptr);
  EXPECT_EQ(TalkConnection(), connection_.get());
  // The guided test of a passenger unit drives it as a view: its talk
  // measures the unit's tone against the thresholds.
  const devkit::LineToolViewMaker* make = devkit::FindLineToolView(devkit::LineTool::kTalk);
  ASSERT_NE(make, nullptr);
  std::unique_ptr<devkit::LineToolView> view = (*make)(nullptr, -1, 5);
  ASSERT_TRUE(view && view->Window()->isVisible());
  int level = 0, lower = 0, upper = 0;
  // Before a talk there is no measurement, and the view says so by returning false.
  EXPECT_FALSE(view->ToneLevel(&level, &lower, &upper));
  view->StartTalk();
  // The tone is sent only once the unit is in its listening mode, when the talk is really under
  // way.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return unit_.CurrentMode() == sim::FnvmStreamSim::Mode::kListening; }));
  // One sine period takes 8 samples, which at 8000 samples a second is 1 kHz; 10000 samples last
  // 1.25 seconds.
  std::vector<uint8_t> tone(10000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = audio::LinearToMulaw(static_cast<int16_t>(std::lrint(10000 * std::sin(2 * M_PI * i / 8.0))));
  SendUnitAudio(tone);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return view->ToneLevel(&level, &lower, &upper); }));
  // The exact level is left open; it has to lie within the two thresholds the view reports, 140
  // and 280.
  EXPECT_GE(level, 140);
  EXPECT_LE(level, 280);
  EXPECT_EQ(lower, 140);
  EXPECT_EQ(upper, 280);
  view.reset();
  // There is no waiting here: the stop must have reached the unit by the time reset() returns.
  EXPECT_EQ(unit_.CurrentMode(), sim::FnvmStreamSim::Mode::kStopped) << "closing the view ends the talk";
}

TEST_F(SpeakWindowTest, TalksMeasuresTheToneAndLeavesTheRecording) {
  auto form = Open();
  // Opening stops a talk the unit may still be in.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !unit_.Frames().empty(); }));
  // FF 00 is the stop command, and it must be the very first frame the unit gets.
  EXPECT_EQ(unit_.Frames()[0].bytes, (std::vector<uint8_t>{0xFF, 0x00}));
  EXPECT_EQ(form->StatusPanels[0]->text().toStdString(), "Адрес: 5 ПУ: 0");
  EXPECT_FALSE(form->Panel1kHz->isVisibleTo(form.get()));
  form->Toggle1kHz();
  EXPECT_TRUE(form->Panel1kHz->isVisibleTo(form.get()));
  // The choice is stored at the toggle, not when the window closes; the default false makes a
  // missing key fail the check.
  EXPECT_TRUE(ParamsIni->ReadBool("FormSpeak", "Show1khz", false));

  form->ComboBoxPu->setCurrentIndex(2);
  Key(*form, Qt::Key_Space);  // Space with no talk starts one
  ASSERT_TRUE(form->Talking());
  EXPECT_FALSE(form->BitBtnStart->isEnabled());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->LabelInfo->text() == QString::fromUtf8("Слушайте..."); }));
  // The start command FE follows the stop as the second frame, and its fourth byte carries the
  // index chosen in the panel box.
  EXPECT_EQ(unit_.Frames()[1].bytes[0], 0xFE);
  EXPECT_EQ(unit_.Frames()[1].bytes[3], 2) << "panel 2";
  form->StartRecording();
  // Recording begins some time after the request, so the tone waits until it is running.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Talk()->Recording(); }));
  std::vector<uint8_t> tone(12000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = audio::LinearToMulaw(static_cast<int16_t>(std::lrint(10000 * std::sin(2 * M_PI * i / 8.0))));
  SendUnitAudio(tone);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Shown1kHzValue != 0; }));
  EXPECT_GE(form->Shown1kHzValue, 140);
  EXPECT_LE(form->Shown1kHzValue, 280);
  // Green means that the value lies between the thresholds; outside them the shape is red.
  EXPECT_EQ(form->Shape1->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_talk_window").empty());

  // The space bar at a focused "Стоп" is still the window's: it switches
  // the direction and the talk goes on.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(form->BitBtnStop, &press);
  // A Qt button takes Space as a click, which it fires on the release. The window therefore has to
  // catch both events before "Стоп" sees them, or the talk would end here.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(form->BitBtnStop, &release);
  EXPECT_TRUE(form->Talking()) << "the space bar does not stop the talk";
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->LabelInfo->text() == QString::fromUtf8("Говорите..."); }));

  // Esc has two steps: during a talk it only ends the talk, and the window stays open until the
  // next Esc.
  Key(*form, Qt::Key_Escape);  // Esc during a talk stops it
  EXPECT_FALSE(form->Talking());
  EXPECT_TRUE(form->BitBtnStart->isEnabled());
  EXPECT_EQ(form->Label1khz->text(), "-");
  const auto audio_dir = std::filesystem::path(dir_.path()) / "Audio";
  ASSERT_TRUE(std::filesystem::exists(audio_dir));
  int wavs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(audio_dir)) {
    const std::string name = entry.path().filename().string();
    // The name holds the time of recording, so only its length is compared with the pattern.
    EXPECT_EQ(name.size(), std::string("dd_mm_yyyy hh_nn_ss.wav").size()) << name;
    ++wavs;
  }
  // Exactly one file may remain, so a leftover working file in this folder would fail the test
  // too.
  EXPECT_EQ(wavs, 1);
  EXPECT_EQ(ParamsIni->ReadInteger("FormSpeak", "Level", 0), 2000);
  EXPECT_EQ(unit_.CurrentMode(), sim::FnvmStreamSim::Mode::kStopped);
  Key(*form, Qt::Key_Escape);  // Esc with no talk closes the window
  EXPECT_FALSE(form->isVisible());
}

TEST_F(SpeakWindowTest, AClickOnTheAutomaticSwitchingMarkEndsTheRecording) {
  auto form = Open();
  form->StartTalk();
  ASSERT_TRUE(form->Talking());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return unit_.CurrentMode() == sim::FnvmStreamSim::Mode::kListening; }));
  form->StartRecording();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Talk()->Recording(); }));
  // 4096 bytes go out as 16 frames of 256, giving the running recording something to save.
  SendUnitAudio(std::vector<uint8_t>(4096, 0x55));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->ImageAuto->isVisible(); }));
  // The press is aimed at a point inside the mark, in both local and screen coordinates, as a real
  // click would be.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), form->ImageAuto->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->ImageAuto, &click);
  // The talk goes on; the recording is closed and saved as a WAV file.
  const auto audio_dir = std::filesystem::path(dir_.path()) / "Audio";
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        // The folder may not exist yet while this is polled; the error_code overloads report that
        // as a value where the plain ones could throw.
        std::error_code ec;
        return !form->Talk()->Recording() && std::filesystem::exists(audio_dir, ec) &&
               !std::filesystem::is_empty(audio_dir, ec);
      }));
  EXPECT_TRUE(form->Talking());
  EXPECT_EQ(unit_.CurrentMode(), sim::FnvmStreamSim::Mode::kListening);
  form->StopTalk();
}

TEST_F(SpeakWindowTest, ThresholdsColoursAndTheWarningsWithoutATalk) {
  auto form = Open();
  // A click in the middle of the bar gives 250, half of a scale of 500, and the new lower
  // threshold is stored at once.
  form->ThresholdBarClick(false, form->ProgressBarMin->width() / 2);
  EXPECT_EQ(form->MinThreshold, 250);
  EXPECT_EQ(ParamsIni->ReadInteger("FormSpeak", "Min", 0), 250);
  form->StandardThresholds();
  EXPECT_EQ(form->MinThreshold, 140);
  EXPECT_EQ(form->MaxThreshold, 280);
  // The window scales the raw power by 37 / 58982400 and drops the fraction, so this input shows
  // as 300. The extra .5 keeps floating-point rounding from tipping the result to a neighbouring
  // number.
  form->Show1kHz(300.5 * 58982400.0 / 37);
  EXPECT_EQ(form->Shown1kHzValue, 300);
  EXPECT_EQ(form->StatusPanels[3]->text().toStdString(), "1 кГц: 300");
  EXPECT_EQ(form->Shape1->palette().color(QPalette::Window), QColor(Qt::red));
  // 100 is below the lower threshold of 140 and is red, just as 300 above the upper one of 280
  // was.
  form->Show1kHz(100.5 * 58982400.0 / 37);
  EXPECT_EQ(form->Shape1->palette().color(QPalette::Window), QColor(Qt::red));
  form->Show1kHz(200.5 * 58982400.0 / 37);
  EXPECT_EQ(form->Shape1->palette().color(QPalette::Window), QColor(0, 255, 0));

  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Не запущен поток работы с аудооборудованием...", IDOK);
  form->PlayFileClick();
  EXPECT_EQ(boxes.Shown().back().caption, "ВНИМАНИЕ");
  // Typed thresholds are refused outside 0..499.
  boxes.Expect("Введите значение 0..499", IDOK, "600");
  boxes.Expect("600", IDOK);
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->LabelMax, &click);
  EXPECT_EQ(form->MaxThreshold, 280);
  boxes.Expect("Введите значение 0..499", IDOK, "300");
  QApplication::sendEvent(form->LabelMax, &click);
  EXPECT_EQ(form->MaxThreshold, 300);
  // Test control without a talk goes as a direct line command; the
  // simulator does not answer those.
  form->TestControl(false);
  EXPECT_EQ(form->StatusPanels[3]->text().toStdString(), "CMD8: Нет ответа");
}

// "Разговор..." (F12) of the instrument list on a "Панель ЗОД-Видео": the
// talk window on the panel's connection at the line it gave; any other
// instrument type opens nothing, and a connection that cannot be made is
// told in a box.
TEST_F(SpeakWindowTest, InstrumentListTalksWithAnIntercomPanel) {
  devkit::ForgetFamily("intercom");
  devkit::RegisterFamily("intercom", &intercom_ui::RegisterIntercom);
  lines::RegisterZodvDeviceClass();
  const devkit::InstrumentToolOpener* talk = nullptr;
  // Key 33 is the device type of the panel. The pointer kept here leads into the tool list itself,
  // so that list must stay in place while the opener below is in use.
  for (const devkit::InstrumentToolEntry& entry : devkit::InstrumentTools())
    if (entry.tool == devkit::InstrumentTool::kTalk && entry.key == 33) talk = &entry.open;
  ASSERT_NE(talk, nullptr);
  instruments::SetDeviceToolOpener(instruments::DeviceTool::kTalk, 33,
                                   [talk](rs_device& device, int32_t line) { return (*talk)(nullptr, device, line); });
  testsupport::TempDir folder;
  DataFolder = folder.path();
  PositionFileName = folder.File("position.ini");
  DeviceRegistry.devices.clear();
  std::unique_ptr<rs_device> panel(CreateDevice(33));
  ASSERT_NE(panel, nullptr);
  panel->set_name("Панель");
  panel->set_conn("fnvme,127.0.0.1:2001");
  // This panel already has a live connection. The third device has the same type and settings but
  // none attached, so its connection has to be made and fails.
  panel->attach_connection(connection_.get());
  DeviceRegistry.devices.push_back(std::move(panel));
  std::unique_ptr<rs_device> meter(CreateDevice(1));
  meter->set_name("Счетчик");
  meter->set_conn("com3");
  DeviceRegistry.devices.push_back(std::move(meter));
  std::unique_ptr<rs_device> lost(CreateDevice(33));
  lost->set_name("Без связи");
  lost->set_conn("fnvme,127.0.0.1:2001");
  DeviceRegistry.devices.push_back(std::move(lost));
  Tform_devices list;
  list.RefillList();
  std::vector<int> addresses;
  // Stands in for the modal loop: it notes which window was about to open and returns at once, so
  // the test never blocks. A window for any line but 1 is noted as -1 and fails the comparison
  // below.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TFormSpeak*>(&dialog);
    EXPECT_NE(form, nullptr) << dialog.metaObject()->className();
    if (form) addresses.push_back(form->StatusPanels[0]->text() == QString::fromUtf8("Адрес: 1 ПУ: 0") ? 1 : -1);
    return int(QDialog::Rejected);
  });
  testsupport::ScriptedDialogs dialogs;
  for (const char* name : {"Панель", "Счетчик", "Без связи"}) {
    SCOPED_TRACE(name);
    list.list_devices->clearSelection();
    // Rows are looked up by name, so the order in which the list shows the devices does not
    // matter.
    for (int row = 0; row < list.list_devices->topLevelItemCount(); ++row)
      if (list.list_devices->topLevelItem(row)->text(0) == QString::fromUtf8(name))
        list.list_devices->setCurrentItem(list.list_devices->topLevelItem(row));
    if (std::string(name) == "Без связи") dialogs.Expect("", IDOK);
    list.act_talk->trigger();
  }
  // The runner holds a reference to the local addresses, so it must not stay installed after the
  // test.
  foundation::SetModalRunner(previous);
  // Three triggers open a single window: the meter has no opener, and the panel without a
  // connection ends in the error box.
  EXPECT_EQ(addresses, std::vector<int>{1});
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_NE(dialogs.Shown()[0].flags & MB_ICONERROR, 0u);
  EXPECT_EQ(CurrentConnection, connection_.get());
  EXPECT_EQ(list.act_talk->shortcut(), QKeySequence(Qt::Key_F12));
  EXPECT_TRUE(list.list_popup->actions().contains(list.act_talk));
  instruments::SetDeviceToolOpener(instruments::DeviceTool::kTalk, 33, {});
  // The registry is global and its panel was given connection_, so it is emptied before the
  // fixture destroys that connection.
  DeviceRegistry.devices.clear();
}

}  // namespace speak_form_gui_test
