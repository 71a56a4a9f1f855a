// The talk-unit window's menu "Выполнить" against the simulated ВТИ and the
// dispatch server simulator: the train configuration window with its
// templates, checks, deletion and files; the dispatch link with its window,
// the position sent after the login, the confirmations and the refused talk
// request; the packet statistics window (screenshots of all three).

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QSlider>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "intercom/ui/central_dispatch_form.h"
#include "intercom/ui/packet_stat_form.h"
#include "intercom/ui/playback_chart.h"
#include "intercom/ui/playback_forms.h"
#include "intercom/ui/remote_talk_form.h"
#include "intercom/ui/remote_talk_setup_form.h"
#include "sim/fake_pcm_device.h"
#include "intercom/ui/train_config_form.h"
#include "intercom/ui/unit_commands_menu.h"
#include "intercom/ui/vti_form.h"
#include "intercom/ui/vti_server_commands.h"
#include "audio/g711.h"
#include "audio/mlaw_file.h"
#include "link/raw_serial_connection.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "sim/cdp_server_sim.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"
#include "vti_window_fixture.h"

namespace {

// Drives the ВТИ window and the tool windows behind its menus as real Qt widgets, then checks both
// ends: what the widgets show and what reached the simulated controller or the dispatch server. A
// test opens the form through the fixture, triggers menu actions and pumps the event loop until
// the worker or a simulator has reacted, because those answers arrive asynchronously. Modal
// dialogs run inside a lambda assigned to RunModal, and message boxes take answers queued
// beforehand in ScriptedDialogs. Settings travel through the global ParamsIni, so a test writes
// them before the step that reads them. The simulator's fields are touched under vti_.mutex, and
// the lock is dropped before events are pumped again.
constexpr int kServerWindowsCom = 50;

// Delivers a synthetic mouse event straight to the widget. sendEvent handles it before returning,
// so the event can live on the stack and the caller can check the result on its next line. A press
// carries the left button; other types, such as the move that hides the chart's label, carry none.
void ChartMouse(QWidget& widget, QEvent::Type type, QPoint at) {
  const Qt::MouseButton button = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

// Adds the dispatch server simulator to the shared window fixture, which supplies the simulated
// controller, the serial pair and the temporary folder. GoogleTest builds a new fixture object for
// each test, so no test sees server lines left by another.
class VtiServerWindowsTest : public testsupport::VtiWindowFixture<kServerWindowsCom> {
 protected:
  void SetUp() override {
    VtiWindowFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // setup would carry on with a half-prepared fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.ok());
  }
  std::unique_ptr<TFormVti> Open() {
    auto form = ShowVti();
    // EXPECT is used because ASSERT needs a function returning void. The form is therefore
    // returned even when the units were not listed in time, and the test goes on with the failure
    // recorded.
    EXPECT_TRUE(WaitUnitsListed(*form));
    return form;
  }
  // Pumps events until one of the server's lines starts with the prefix, or the wait runs out and
  // the result is false. All lines are searched on every poll, not just the newest, so a prefix
  // that was already received matches at once.
  bool ServerGot(const std::string& prefix) {
    return testsupport::PumpEventsUntil(
        [&] {
          // rfind with position 0 can only match at the start of the line, so "201 OK" in the
          // middle of a longer line does not count.
          for (const auto& line : server_.Lines())
            if (line.rfind(prefix, 0) == 0) return true;
          return false;
        });
  }

  sim::CdpServerSim server_;
};

TEST_F(VtiServerWindowsTest, TrainConfigurationFromTheMenu) {
  auto form = Open();
  form->Server->mFromServer->trigger();
  ASSERT_NE(FormVtiFromServer, nullptr);
  TFormVtiFromServer& window = *FormVtiFromServer;
  EXPECT_EQ(window.windowTitle().toStdString(), "Настройка конфигурации \"От сервера\"");
  ASSERT_EQ(window.StringGrid1->rowCount(), 1);
  EXPECT_EQ(window.StringGrid1->item(0, 1)->text().toStdString(), "ВТИ");
  // A second click brings the same window forward.
  form->Server->mFromServer->trigger();
  EXPECT_EQ(FormVtiFromServer, &window);

  window.mAddStandart5->trigger();
  // The template ends with a ВТИ in row 13, placed in car 5. Row numbers count from 0 here, so 14
  // rows run from 0 to 13.
  ASSERT_EQ(window.StringGrid1->rowCount(), 14);
  EXPECT_EQ(window.StringGrid1->item(13, 1)->text().toStdString(), "ВТИ");
  EXPECT_EQ(window.StringGrid1->item(13, 2)->text().toStdString(), "5");
  EXPECT_EQ(window.StringGrid1->item(0, 3)->background().color(), QColor(255, 217, 217));
  EXPECT_FALSE(testsupport::Screenshot(window, "intercom_train_configuration").empty());

  // Each expected box is queued before the action that raises it, since the box is answered while
  // trigger() or setText() is still running.
  testsupport::ScriptedDialogs dialogs;
  // Row 4 counted from 0 is the unit the question names as № 5.
  window.StringGrid1->setCurrentCell(4, 2);
  dialogs.Expect("Удалить переговорное устройство № 5 ?", IDYES);
  window.pmDel->trigger();
  EXPECT_EQ(window.StringGrid1->rowCount(), 13);

  // A typed car position that is no number is refused with its range.
  dialogs.Expect("не принято", IDOK);
  window.StringGrid1->item(2, 2)->setText("x1");
  // Writing the cell text acts like typing: column 2 feeds WagonPP and column 3 feeds Train. The
  // refused "x1" leaves the list entry at 1, while "12" in the next column is taken without a box.
  EXPECT_EQ(window.List->Get(2)->WagonPP, 1);
  window.StringGrid1->item(2, 3)->setText("12");
  EXPECT_EQ(window.List->Get(2)->Train, 12);

  // Entries with gaps are not written to the controller. The box names the entry by its index from
  // 0, and the selection moves to it so that the user can fill it in.
  dialogs.Expect("В списке ПУ заполнены не все данные...\nНомер в списке: 0", IDOK);
  window.mSaveVTI->trigger();
  EXPECT_EQ(window.StringGrid1->currentRow(), 0);
  dialogs.Expect("Нет доступных Slave ВТИ...", IDOK);
  window.SlavemWrite->trigger();

  const std::string saved = dir_.File("train.srv");
  // The third argument is the file name the dialog hands back. The same path must then show in the
  // status bar and hold the list.
  dialogs.Expect("", IDOK, saved);
  window.mSave->trigger();
  EXPECT_EQ(window.StatusBar1[1]->text().toStdString(), saved);
  intercom::VTI_TRAIN_PU_LIST back;
  ASSERT_TRUE(back.LoadFromFile(saved));
  EXPECT_EQ(back.Count(), 13u);
  // The five are the deletion question, the refused car position, the incomplete list, the missing
  // slave and the file dialog. An extra or absent box would change this count.
  EXPECT_EQ(dialogs.Shown().size(), 5u);
  window.close();
  // Closing the window clears its global pointer, so the reference taken above must not be used
  // from here on.
  EXPECT_EQ(FormVtiFromServer, nullptr);
  form->close();
  // The same object is loaded a second time. A count of 13 and not 26 also shows that loading
  // replaces the content and does not append to it.
  ASSERT_TRUE(back.LoadFromFile(dir_.File("Default.srv")));
  EXPECT_EQ(back.Count(), 13u) << "the list is kept for the next run";
}

TEST_F(VtiServerWindowsTest, DispatchLinkWindowAndStatistics) {
  // The address and the port have to be in place before mCdpStart is triggered, because the
  // connection is opened from them. The port comes from the simulator, so the test needs no fixed
  // one.
  ParamsIni->WriteString("DistSpk", "IP", "127.0.0.1");
  auto form = Open();
  form->Server->CdpPort = server_.TcpPort();
  form->Server->mCdpStart->trigger();
  ASSERT_NE(FormVtiCdp, nullptr);
  TFormVtiCdp& window = *FormVtiCdp;
  ASSERT_TRUE(ServerGot("TRAIN "));
  // The window sends its position right after the login.
  ASSERT_TRUE(ServerGot("550 LOC 55.755800, 37.617300"));
  // Yellow means sent but not yet confirmed. The check cannot race with the answer, since the
  // simulator's "250 OK" leaves only when the next line sends it; the lamp then turns lime.
  EXPECT_EQ(LampColor(window.ShapeLatLon), "yellow");
  ASSERT_TRUE(server_.Send("250 OK\r\n"));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return LampColor(window.ShapeLatLon) == "lime"; }));
  // A G.726 request without its codec is refused.
  ASSERT_TRUE(server_.Send("102 PU  1\r\n"));
  ASSERT_TRUE(ServerGot("402 CDC"));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.LabelState->text() != "---"; }));
  EXPECT_EQ(window.LabelAudio->text().toStdString(), "Нет разговора...");
  EXPECT_GT(window.ListBox1->count(), 3);
  // A message of nothing but blanks and line breaks is not sent, so its lamp keeps the unlit state
  // instead of going yellow.
  window.MemoInf->setPlainText("  \n ");
  window.ButtonSendInfClick();
  EXPECT_EQ(LampColor(window.ShapeInf), "");
  // The typed comma is understood whatever the system separator is, and the result is written with
  // the system's own. One step up adds 0.005: 55.5 becomes 55.505.
  window.EditLat->setText("55,5");
  window.StepLat(true);
  EXPECT_EQ(window.EditLat->text().toStdString(), std::string("55") + foundation::SystemDecimalSeparator() + "505");
  EXPECT_FALSE(testsupport::Screenshot(window, "intercom_central_dispatch").empty());
  // The sound page: the strip, the gauges with the microphone and
  // loudspeaker pictures.
  window.PageControl1->setCurrentIndex(1);
  // isVisible() is true only when the ancestors are visible as well, so these checks depend on the
  // sound page having been made current first.
  EXPECT_TRUE(window.ImageMic->isVisible());
  EXPECT_TRUE(window.ImageSpk->isVisible());
  EXPECT_FALSE(testsupport::Screenshot(window, "intercom_central_dispatch_sound").empty());
  window.PageControl1->setCurrentIndex(0);

  form->Server->mStatRx->trigger();
  ASSERT_NE(form->Server->PackStat, nullptr);
  EXPECT_EQ(form->Server->PackStat->windowTitle().toStdString(), "Статика приёма пакетов");
  EXPECT_EQ(form->Server->PackStat->LabelCnt->text().toStdString(), "0");
  EXPECT_FALSE(testsupport::Screenshot(*form->Server->PackStat, "intercom_packet_statistics").empty());
  // One statistics window serves both directions and its title tells which. The test goes through
  // PackStat each time and keeps no reference, so it does not depend on the window object staying
  // the same.
  form->Server->mStatTx->trigger();
  EXPECT_EQ(form->Server->PackStat->windowTitle().toStdString(), "Статистика передачи пакетов");

  // Stopping the link has to clear three things: the dispatch window, the server commands' link
  // and the main form's own link. One left behind would point to a connection that has ended.
  form->Server->mCdpStop->trigger();
  EXPECT_EQ(FormVtiCdp, nullptr);
  EXPECT_EQ(form->Server->CdpLink, nullptr);
  EXPECT_FALSE(form->CdpLink);
  form->close();
}

TEST_F(VtiServerWindowsTest, RemoteTalkSettingsFromTheSettingsMenu) {
  // Delays are stored in samples at 8 kHz but shown in milliseconds, 8 samples to one. 5605 / 8 is
  // cut to 700, and 700 * 8 is written back as 5600, so opening and closing the dialog rounds an
  // uneven value down.
  ParamsIni->WriteInteger("DistSpk", "Delay", 5605);
  auto form = Open();
  ASSERT_NE(form->Server->mDistSpeakSetup, nullptr);
  EXPECT_EQ(form->Server->mDistSpeakSetup->text().toStdString(), "Дистанционный разговор...");
  // "Отмена" still stores what the dialog shows; the worker keeps its values.
  form->Server->RunModal = [](QDialog& dialog) {
    // The cast relies on this menu item opening no other dialog type; RunModal itself hands over a
    // plain QDialog.
    auto& setup = static_cast<TFormDistSpeakSetup&>(dialog);
    EXPECT_EQ(setup.TrackBarDispDelay->value(), 700) << "5605 shows as 700";
    EXPECT_EQ(setup.TrackBarJitter->value(), 250);
    // 100 ms becomes 100 * 8 = 800 in the settings file, while the worker still holds 2000, which
    // is 250 ms.
    setup.TrackBarJitter->setValue(100);
    EXPECT_EQ(setup.Labels[3]->text().toStdString(), "100");
    EXPECT_FALSE(testsupport::Screenshot(setup, "intercom_remote_talk_settings").empty());
    dialog.reject();
    return static_cast<int>(QDialog::Rejected);
  };
  form->Server->mDistSpeakSetup->trigger();
  EXPECT_EQ(ParamsIni->ReadInteger("DistSpk", "Jitter", 0), 800);
  EXPECT_EQ(ParamsIni->ReadInteger("DistSpk", "Delay", 0), 5600);
  EXPECT_EQ(form->Worker->talk.Settings().jitter, 2000);
  form->Server->RunModal = [](QDialog& dialog) {
    auto& setup = static_cast<TFormDistSpeakSetup&>(dialog);
    // The box is ticked before the defaults button is pressed, so the test also shows that the
    // button leaves the automatic switching as it was.
    setup.CheckBoxAuto->setChecked(true);
    setup.SpeedButtonDefClick();
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  };
  form->Server->mDistSpeakSetup->trigger();
  const auto settings = form->Worker->talk.Settings();
  EXPECT_TRUE(settings.auto_switch);
  // The defaults bring the jitter back to 250 ms, 250 * 8 = 2000 samples. Only the accepted dialog
  // reaches the worker; the 800 stored by the cancelled one does not survive it.
  EXPECT_EQ(settings.jitter, 2000);
  EXPECT_EQ(settings.delay, 5600);
  EXPECT_EQ(settings.return_level, 800);
  EXPECT_EQ(ParamsIni->ReadString("DistSpk", "Auto", ""), "1");
  form->close();
}

// The stored delay bounds the remote talk: within what the settings dialog
// lets through (0..24000 samples), a text that is no number alone the
// default; a -1 or a delay of minutes never reaches the talk.
TEST_F(VtiServerWindowsTest, RemoteTalkTakesTheStoredDelayWithinItsRange) {
  auto form = Open();
  // The rows cover both ends and the fallback: -1 is raised to 0, "7x" is taken as 500 and not as
  // 7, 999999 is cut to 24000, and 4000 lies inside the range and passes unchanged.
  const std::pair<const char*, int32_t> rows[] = {{"-1", 0}, {"7x", 500}, {"999999", 24000}, {"4000", 4000}};
  for (const auto& [stored, delay] : rows) {
    SCOPED_TRACE(stored);
    ParamsIni->WriteString("DistSpk", "Delay", stored);
    // No row expects -2, so the comparison fails if the talk window was never run and the lambda
    // never stored a value.
    int32_t taken = -2;
    form->Server->RunModal = [&](QDialog& dialog) {
      // The settings are read while the talk window is up, after the start has already handed them
      // to the worker.
      taken = form->Worker->talk.Settings().delay;
      dialog.close();
      return 0;
    };
    // The talk goes to the unit selected in the grid; row 1 is the unit with address 1, row 0 the
    // master.
    form->StringGrid1->setCurrentCell(1, 0);
    form->Server->mStartDistSpeak->trigger();
    EXPECT_EQ(taken, delay);
    // The worker must be back in state 2 before the next row starts another talk, otherwise that
    // start would meet one still running.
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }))
        << "closing the window ends the talk";
  }
  {
    // The braces release the mutex before the form closes, so nothing that needs the simulator
    // during the shutdown has to wait for this thread.
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  form->close();
}

TEST_F(VtiServerWindowsTest, SoundOnChosenUnitsWithThePlaybackWindow) {
  // An 8 kHz sound file of 4000 samples.
  std::string linear;
  for (int i = 0; i < 4000; ++i) {
    // The codes run from 0x30 to 0x6F and start over every 64 samples, which gives a varying but
    // repeatable sound. Expanded to 16 bits, each sample is stored low byte first, as WAV data
    // requires, so 4000 samples make 8000 bytes.
    const int16_t sample = audio::MulawToLinear(static_cast<uint8_t>(0x30 + i % 64));
    linear.push_back(static_cast<char>(sample & 0xFF));
    linear.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("tone.raw"), linear));
  const std::string wav = dir_.File("tone_8k.wav");
  ASSERT_TRUE(audio::WriteWavFile(audio::TalkRecordingFormat(), dir_.File("tone.raw"), wav));
  auto form = Open();
  form->Server->RunModal = [&](QDialog& dialog) {
    auto& select = static_cast<TFormPuSelect&>(dialog);
    EXPECT_EQ(select.windowTitle().toStdString(), "Выбор ПУ для воспроизведения");
    EXPECT_EQ(select.CheckListBox1->count(), 2);
    EXPECT_EQ(select.CheckListBox1->item(0)->text().toStdString(), "0 ВТИ Мастер");
    // The master is listed for completeness but cannot be ticked, so only row 1 remains to choose.
    EXPECT_FALSE(select.CheckListBox1->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(select.CheckListBox1->item(1)->text().toStdString(), "1 ЛЗИ");
    select.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    // Setting the name directly takes the place of picking a file by hand.
    select.FileName = wav;
    EXPECT_FALSE(testsupport::Screenshot(select, "intercom_unit_choice").empty());
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  };
  form->Server->mPlaySoundOnLzi->trigger();
  // The ticked unit is remembered under its address, so the key is "1" and so is the value.
  EXPECT_EQ(ParamsIni->ReadString("SelectPu", "1", ""), "1");
  // The playback window does not open within trigger(); it appears only while events are pumped,
  // hence the wait before it is used.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return FormLziPlay != nullptr; }));
  EXPECT_EQ(FormLziPlay->LabelOnPu->text().toStdString(), "На ПУ: 1");
  EXPECT_FALSE(testsupport::Screenshot(*FormLziPlay, "intercom_unit_playback").empty());
  FormLziPlay->ButtonAmpOn->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        std::lock_guard<std::mutex> lock(vti_.mutex);
        const auto& s = vti_.stream;
        // The size is tested first because size() - 2 is unsigned and would wrap to a huge index
        // on a stream of fewer than two bytes.
        return s.size() >= 2 && s[s.size() - 2] == 0x1B && s.back() == 0x5A;
      }));
  // A single 0xFF from the controller's side of the line ends the playback, and the window then
  // closes without a click.
  ASSERT_TRUE(pty_.SendFromPeer({0xFF}));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return FormLziPlay == nullptr; }));
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  form->close();
}

// The sound file played last is kept as "MLawFile": the chart's play button
// plays it straight away in the next session, without the file dialog.
TEST_F(VtiServerWindowsTest, TheLastSoundFileIsKeptAndPlayedByTheChartsButton) {
  std::string linear;
  for (int i = 0; i < 4000; ++i) {
    const int16_t sample = audio::MulawToLinear(static_cast<uint8_t>(0x30 + i % 64));
    linear.push_back(static_cast<char>(sample & 0xFF));
    linear.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("tone.raw"), linear));
  const std::string wav = dir_.File("kept_8k.wav");
  ASSERT_TRUE(audio::WriteWavFile(audio::TalkRecordingFormat(), dir_.File("tone.raw"), wav));
  // The name is stored before the form opens, which stands for a file left over from the session
  // before.
  ParamsIni->WriteString("FormVti", "MLawFile", wav);
  auto form = Open();
  VtiServerCommands& server = *form->Server;
  server.pmChart->trigger();
  {
    // Nothing is queued here on purpose: the button must reach playback without any dialog being
    // answered.
    testsupport::ScriptedDialogs no_dialog;
    server.PanelChart->SpeedButtonPlayChart->click();
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          std::lock_guard<std::mutex> lock(vti_.mutex);
          return vti_.stream_command == 0xDF;
        }));
  }
  EXPECT_EQ(server.PanelChart->PanelPlayFileName->text().toStdString(), "Файл: kept_8k.wav");
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }));
  // The stored name is wiped while the form still holds it. Finding it again after close() proves
  // that closing writes it, and not that the old text was simply left there.
  ParamsIni->WriteString("FormVti", "MLawFile", "");
  form->close();
  EXPECT_EQ(ParamsIni->ReadString("FormVti", "MLawFile", ""), wav);
}

TEST_F(VtiServerWindowsTest, SoundTestPanelPlaysFromTheCard) {
  auto form = Open();
  VtiServerCommands& server = *form->Server;
  EXPECT_FALSE(server.PanelSound->isVisibleTo(form.get()));
  server.mPanelSound->setChecked(true);
  EXPECT_TRUE(server.PanelSound->isVisibleTo(form.get()));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_sound_panel").empty());
  }
  // Each row gives the inputs and the pair the controller must receive. 0xE0 is 0x80 + 0x40 +
  // 0x20: 0x40 follows the RTR box, 0x20 the cabin box, and 0x80 is set on every play. Only the
  // first button uses the number field; the next two send 317 and 316 although the field holds 1.
  // Stop sends 0 and 0x00 even with both boxes ticked.
  struct Case {
    QPushButton* button;
    int number;
    bool rtr, cab;
    uint16_t sent;
    uint8_t flags;
  } cases[] = {
      {server.BitBtnPlaySdFile, 99, true, true, 99, 0xE0},
      {server.BitBtnPlay500, 1, true, false, 317, 0xC0},
      {server.BitBtnNoise, 1, false, true, 316, 0xA0},
      {server.BitBtnStopPlay, 1, true, true, 0, 0x00},
  };
  size_t plays = 0;
  for (const Case& c : cases) {
    server.EditFileNum->setValue(c.number);
    server.CheckBoxSoundToRTR->setChecked(c.rtr);
    server.CheckBoxSoundToKabina->setChecked(c.cab);
    c.button->click();
    ++plays;
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          std::lock_guard<std::mutex> lock(vti_.mutex);
          // Waiting for the exact count ties the record checked below to this click and not to the
          // one before. The lock taken after the wait ends with the loop body, so the next click
          // and its wait start with the mutex free.
          return vti_.sd_plays.size() == plays;
        }));
    std::lock_guard<std::mutex> lock(vti_.mutex);
    EXPECT_EQ(vti_.sd_plays.back(), (std::pair<uint16_t, uint8_t>{c.sent, c.flags})) << c.sent;
  }
  form->close();
  // The default is false, so true can only come from a value the form stored.
  EXPECT_TRUE(ParamsIni->ReadBool("FormVti", "PanelSound", false));
}

// The remote talk has begun once the controller took its start (0xDE) and the
// worker listens: before that the window's keys and pictures ask for nothing.
bool TalkBegun(TFormVti& form, sim::VtiSim& vti) {
  // The two waits run in order and the second is skipped if the first times out. State 37 alone is
  // not enough: the listening flag has to be set too.
  return testsupport::PumpEventsUntil(
      [&] {
        std::lock_guard<std::mutex> lock(vti.mutex);
        return vti.stream_command == 0xDE;
      }) &&
         testsupport::PumpEventsUntil(
             [&] { return form.Worker->state.load() == 37 && form.Worker->talk.listening.load(); });
}

TEST_F(VtiServerWindowsTest, RemoteTalkWindowSwitchesByTheSpaceBar) {
  // Declared before the form, the sound card is destroyed after it, so it outlasts whatever the
  // form's worker still does with it.
  sim::FakeSoundCard card(1, 1 << 20);
  auto form = Open();
  form->Server->RunModal = [&](QDialog& dialog) {
    auto& speak = static_cast<TFormVtiSpeak&>(dialog);
    EXPECT_EQ(speak.windowTitle().toStdString(), "Разговор с ПУ по адресу 1");
    // While the talk runs, row 0 of the unit list announces it in white on red. The checks after
    // trigger() below make sure that the row gets its own text and colour back.
    EXPECT_EQ(form->StringGrid1->item(0, 3)->text().toStdString(), "Дистанционный разговор");
    EXPECT_EQ(form->StringGrid1->item(0, 1)->background().color(), QColor(Qt::red));
    EXPECT_EQ(form->StringGrid1->item(0, 1)->foreground().color(), QColor(Qt::white));
    // Replacing RunModal also replaces the code that would show the dialog, so the lambda has to
    // show it.
    speak.show();
    if (!TalkBegun(*form, vti_)) {
      ADD_FAILURE() << "the remote talk did not begin";
      return 0;
    }
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return speak.LabelAudio->text().toStdString() == "Приём звука из переговорного устройства"; }));
    EXPECT_FALSE(testsupport::Screenshot(speak, "intercom_remote_talk_window").empty());
    // Holding the space bar talks: one request, the key repeat none. The
    // keys go where the keyboard sends them, the window's focus.
    speak.activateWindow();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return speak.isActiveWindow(); }));
    // Sending to the focused child exercises the real path of a key press, where a button could
    // otherwise swallow the space bar. The window itself is the fallback if nothing has the focus.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &speak;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(keys, &press);
    // The last argument marks the event as an automatic repeat, which is how a held key differs
    // from a second press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QCoreApplication::sendEvent(keys, &repeat);
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          std::lock_guard<std::mutex> lock(vti_.mutex);
          const auto& s = vti_.stream;
          return s.size() >= 2 && s[s.size() - 2] == 0x1B && s.back() == 0x00;
        }));
    {
      std::lock_guard<std::mutex> lock(vti_.mutex);
      // The wait above looks only at the last pair and would pass with two requests as well, so
      // the whole stream is searched for 0x1B 0x00. Writing the bound as i + 1 < size() keeps an
      // empty stream from wrapping around.
      size_t requests = 0;
      for (size_t i = 0; i + 1 < vti_.stream.size(); ++i)
        if (vti_.stream[i] == 0x1B && vti_.stream[i + 1] == 0x00) ++requests;
      EXPECT_EQ(requests, 1u);
    }
    // Released, the bar asks to listen; the talk and its window go on.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(keys, &release);
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->talk.listening.load(); }));
    EXPECT_TRUE(speak.isVisible()) << "the space bar does not end the talk";
    EXPECT_EQ(form->Worker->state.load(), 37);
    speak.close();
    return 0;
  };
  form->StringGrid1->setCurrentCell(1, 0);
  const QString stored = form->StringGrid1->item(0, 3)->text();
  // An empty text would make the later comparison with row 0 say nothing.
  ASSERT_FALSE(stored.isEmpty());
  form->Server->mStartDistSpeak->trigger();
  EXPECT_EQ(form->StringGrid1->item(0, 3)->text(), stored) << "row 0 shows its state again";
  EXPECT_NE(form->StringGrid1->item(0, 1)->background().color(), QColor(Qt::red));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }))
      << "closing the window ends the talk";
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  form->close();
}

TEST_F(VtiServerWindowsTest, RemoteTalkWindowSwitchesByAClickOnTheMicrophone) {
  sim::FakeSoundCard card(1, 1 << 20);
  auto form = Open();
  // Counts the requests to talk towards the panel. It takes the mutex itself, so it must not be
  // called with that mutex already held: std::mutex is not recursive.
  const auto to_panel_requests = [&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    size_t requests = 0;
    for (size_t i = 0; i + 1 < vti_.stream.size(); ++i)
      if (vti_.stream[i] == 0x1B && vti_.stream[i + 1] == 0x00) ++requests;
    return requests;
  };
  form->Server->RunModal = [&](QDialog& dialog) {
    auto& speak = static_cast<TFormVtiSpeak&>(dialog);
    speak.show();
    if (!TalkBegun(*form, vti_)) {
      ADD_FAILURE() << "the remote talk did not begin";
      return 0;
    }
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return speak.LabelAudio->text().toStdString() == "Приём звука из переговорного устройства"; }));
    // While listening the loudspeaker picture asks for nothing; the
    // microphone picture asks for the direction towards the panel.
    ChartMouse(*speak.ImageSpk, QEvent::MouseButtonPress, QPoint(4, 4));
    // The absence of a request gives nothing to wait for, so events are pumped for a fixed time
    // before the count is checked.
    testsupport::PumpEvents(100);
    EXPECT_EQ(to_panel_requests(), 0u);
    ChartMouse(*speak.ImageMic, QEvent::MouseButtonPress, QPoint(4, 4));
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return to_panel_requests() == 1; }));
    speak.close();
    return 0;
  };
  form->StringGrid1->setCurrentCell(1, 0);
  form->Server->mStartDistSpeak->trigger();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }));
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  form->close();
}

TEST_F(VtiServerWindowsTest, PlaybackChartTakesTheUnitsBufferFill) {
  auto form = Open();
  VtiServerCommands& server = *form->Server;
  EXPECT_FALSE(server.PanelChart->isVisibleTo(form.get()));
  server.pmChart->trigger();
  EXPECT_TRUE(server.PanelChart->isVisibleTo(form.get()));
  server.PanelChart->EditChartLen->setText("5");
  server.PanelChart->SpeedButtonCut->click();
  EXPECT_EQ(server.PanelChart->ChartLength, 500u) << "a length below 10 keeps 500 points";
  server.PanelChart->EditChartLen->setText("12");
  server.PanelChart->SpeedButtonCut->click();
  EXPECT_EQ(server.PanelChart->ChartLength, 12u);
  // The values run from 100 to 195 in steps of 5. With a length of 12 only the last twelve stay,
  // from 140 to 195. All twenty are pushed before events are pumped, so the first update must
  // already trim them.
  for (int i = 0; i < 20; ++i) form->Worker->chart.Push(static_cast<uint8_t>(100 + 5 * i));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !server.PanelChart->Chart1->points.empty(); }));
  EXPECT_EQ(server.PanelChart->Chart1->points.size(), 12u) << "the oldest points go";
  EXPECT_EQ(server.PanelChart->Chart1->points.back().value, 195);
  // A click on a point names its value and time above the mouse; a move hides it.
  VtiChartView& chart = *server.PanelChart->Chart1;
  // A fixed size makes the point positions below independent of the layout.
  chart.resize(400, 200);
  // Points one second apart (the worker's come faster than a millisecond here).
  const int64_t t0 = chart.points.front().time_ms;
  // Equal times would put the points on top of one another, and a click could not tell them apart.
  for (size_t i = 0; i < chart.points.size(); ++i) chart.points[i].time_ms = t0 + 1000 * static_cast<int64_t>(i);
  const QPoint last = chart.PointAt(chart.points.size() - 1).toPoint();
  const QString time = QDateTime::fromMSecsSinceEpoch(chart.points.back().time_ms).toString("hh:mm:ss");
  // The click is one pixel off in both directions, so a point must be found within a small
  // distance and not only by an exact hit.
  ChartMouse(chart, QEvent::MouseButtonPress, last + QPoint(1, 1));
  ASSERT_TRUE(chart.LabelChartInfo->isVisibleTo(&chart));
  EXPECT_EQ(chart.LabelChartInfo->text(), QString::fromUtf8("Значение: 195\n") + time);
  // Near the right edge the label is moved 64 pixels left of the mouse so that it stays inside the
  // chart; in the left half it sits 4 pixels to the right. In both places it stands 24 pixels
  // above the mouse.
  EXPECT_EQ(chart.LabelChartInfo->pos(), QPoint(last.x() + 1 - 64, last.y() + 1 - 24)) << "the last quarter";
  const QPoint first = chart.PointAt(0).toPoint();
  ChartMouse(chart, QEvent::MouseButtonPress, first);
  EXPECT_EQ(chart.LabelChartInfo->pos(), QPoint(first.x() + 4, first.y() - 24)) << "the left half";
  EXPECT_TRUE(chart.LabelChartInfo->text().startsWith(QString::fromUtf8("Значение: ")));
  EXPECT_FALSE(testsupport::Screenshot(*server.PanelChart, "intercom_playback_chart").empty());
  ChartMouse(chart, QEvent::MouseMove, first + QPoint(20, 20));
  EXPECT_FALSE(chart.LabelChartInfo->isVisibleTo(&chart));
  // A click away from the line names nothing.
  ChartMouse(chart, QEvent::MouseButtonPress, QPoint(first.x() + 2, 5));
  EXPECT_FALSE(chart.LabelChartInfo->isVisibleTo(&chart));
  server.PanelChart->SpeedButtonCloseChart->click();
  EXPECT_FALSE(server.PanelChart->isVisibleTo(form.get()));
  form->close();
}

TEST_F(VtiServerWindowsTest, DispatchMenusFollowTheFirmwareAndRemoteTalkIsInTheUnitMenu) {
  auto form = Open();
  VtiServerCommands& server = *form->Server;
  // The simulated controller runs 5.29; then it reports 5.24 and 5.25.
  struct Case {
    uint8_t minor;
    bool offered;
  } cases[] = {{29, true}, {24, false}, {25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minor);
    {
      std::lock_guard<std::mutex> lock(vti_.mutex);
      // Byte 12 of the controller's information block is the minor version; a renewal makes the
      // form read it again. The table puts 24 and 25 side by side because the menus are offered
      // from 5.25 on.
      vti_.info[12] = c.minor;
    }
    form->SpeedButtonRenewClick();
    const std::string version = "ПО: 5." + std::to_string(c.minor);
    // The menu state is checked only once the label shows the new version, otherwise the state
    // left by the previous row would be tested.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->LabelPO->text().toStdString() == version; }));
    EXPECT_EQ(server.mCdpServer->isEnabled(), c.offered);
    EXPECT_EQ(server.mStatPackets->isEnabled(), c.offered);
    EXPECT_EQ(server.mCdpServer->text().toStdString(), "Работа с сервером ЦДП");
    EXPECT_EQ(server.mStatPackets->text().toStdString(), "Статистика пакетов");
  }
  // The remote talk sits in the unit list's pop-up menu right after the
  // talk between the units, not in "Выполнить".
  const QList<QAction*> popup = form->Commands->PopupMenuList->actions();
  const qsizetype at = popup.indexOf(form->Commands->mStartSpeak);
  // indexOf gives -1 for an action that is not in the menu. This check and the next keep popup[at
  // + 1] inside the list.
  ASSERT_GE(at, 0);
  ASSERT_LT(at + 1, popup.size());
  EXPECT_EQ(popup[at + 1], server.mStartDistSpeak);
  EXPECT_EQ(server.mStartDistSpeak->text().toStdString(), "Начать дистанционный разговор");
  EXPECT_FALSE(server.mRun->actions().contains(server.mStartDistSpeak));
  form->close();
}

TEST_F(VtiServerWindowsTest, PanelListIsWrittenAndReadFromTheConfigurationWindow) {
  auto form = Open();
  // This is a reference to the list the configuration window edits, not a copy, so what is read
  // from the controller shows up here too.
  intercom::VTI_TRAIN_PU_LIST& panels = form->Server->TrainPanels;
  panels.Clear();
  const struct {
    bool vti;
    int car;
  } units[] = {{true, 1}, {false, 1}, {false, 2}, {true, 2}};
  int id = 1;
  for (const auto& u : units) {
    intercom::VTI_TRAIN_PU e;
    e.IsVti = u.vti ? 1 : 0;
    e.WagonPP = u.car;
    e.Train = 12;
    e.Wagon = 100 + u.car;
    // The counter is raised only in the line for Number, so the entries get IdPu 1 to 4 and Number
    // 1001 to 1004.
    e.IdPu = id;
    e.Year = 21;
    e.Number = static_cast<uint16_t>(1000 + id++);
    panels.Add(e);
  }
  form->Server->mFromServer->trigger();
  ASSERT_NE(FormVtiFromServer, nullptr);
  TFormVtiFromServer& window = *FormVtiFromServer;
  // The list was filled directly and not through the grid, so the window is told to draw it again.
  window.ShowList();

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Список ПУ успешно записан в ВТИ...\nМастер ВТИ", IDOK);
  window.mSaveVTI->trigger();
  // The write is carried out by the worker, and its box appears only while events are pumped. The
  // number of boxes shown so far serves as the sign that it has finished.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  EXPECT_EQ(window.StatusBar1[0]->text().toStdString(), "Мастер ВТИ");
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    // The list starts at byte 256 with 8 bytes per entry and the car position first. Four entries
    // begin at 256, 264, 272 and 280, and the end mark is at 288. Byte 1 of an entry holds the
    // train number: writing 77 at 256 + 24 + 1 = 281 changes the fourth entry from train 12 to 77.
    const uint8_t* memory = vti_.storage.eeprom.data() + 256;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(memory[8 * i], units[i].car) << i;
    EXPECT_EQ(memory[8 * 4], 0xFF) << "the end mark follows the last entry";
    // The controller's copy changes: the read shows it.
    vti_.storage.eeprom[256 + 8 * 3 + 1] = 77;
  }

  dialogs.Expect("Список ПУ успешно прочитан из ВТИ...\nМастер ВТИ", IDOK);
  window.mLoadVTI->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 2; }));
  ASSERT_EQ(panels.Count(), 4u);
  ASSERT_EQ(window.StringGrid1->rowCount(), 4);
  EXPECT_EQ(panels.Get(3)->Train, 77) << "the entry read from the controller replaces the edited one";

  // Address 1 holds a passenger unit: the read fails and says so.
  dialogs.Expect("Не удалось прочитать список ПУ...\nАдрес Slave ВТИ в списке: 1", IDOK);
  // The read is started directly with address 1, since the menu path used above speaks to the
  // master.
  form->Server->ReadPanelList(1);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 3; }));
  EXPECT_EQ(dialogs.Shown().back().flags & MB_ICONERROR, MB_ICONERROR);
  window.close();
  form->close();
}

TEST_F(VtiServerWindowsTest, TalkRecordingShowsItsLevelAndTime) {
  auto form = Open();
  VtiServerCommands& server = *form->Server;
  EXPECT_FALSE(server.PanelRec->isVisibleTo(form.get()));
  // 1.25 s of loud sound right behind the unit's answer, as a panel that
  // speaks at once: the bar shows its level, the label the seconds.
  std::vector<uint8_t> talk(10000);
  // In mu-law 0x80 and 0x00 are the largest positive and negative values, so alternating them
  // gives the loudest possible signal. At 8000 samples a second the 10000 bytes last 1.25 s, which
  // the label shows as whole seconds, "1 c".
  for (size_t i = 0; i < talk.size(); ++i) talk[i] = static_cast<uint8_t>(i % 2 ? 0x00 : 0x80);
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    // The sound has to be in place before the task is queued, because the simulator sends it right
    // after its answer.
    vti_.record_sound = talk;
  }
  // The recording is queued straight to the worker as task 18, without going through a menu.
  form->Worker->tasks.AddTask(18);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        std::lock_guard<std::mutex> lock(vti_.mutex);
        return vti_.stream_command != 0;
      }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return server.PanelRec->isVisibleTo(form.get()); }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return server.LabelRec->text().toStdString() == "1 c"; }));
  EXPECT_EQ(server.ProgressBarSound->value(), 255) << "a level above the bar stops at its top";
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_recording_level").empty());
  }
  // Half a second without sound ends the recording and hides the bar.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !server.PanelRec->isVisibleTo(form.get()); }));
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }));
  form->close();
}

TEST_F(VtiServerWindowsTest, AcceptedDispatchRequestStartsTheServerTalk) {
  ParamsIni->WriteString("DistSpk", "IP", "127.0.0.1");
  auto form = Open();
  // Both ports must be set before the link starts: commands go over TCP, the sound of the talk
  // over UDP.
  form->Server->CdpPort = server_.TcpPort();
  form->Server->TalkPort = server_.UdpPort();
  form->Server->mCdpStart->trigger();
  ASSERT_NE(FormVtiCdp, nullptr);
  ASSERT_TRUE(ServerGot("TRAIN "));
  // A mu-law talk with unit 1, packets of 512 bytes, 100 ms held back.
  ASSERT_TRUE(server_.Send("101 PU  1:512@100\r\n"));
  // A talk asked for by the server runs in state 38, while one started from the unit menu runs in
  // 37.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 38; }));
  const auto settings = form->Worker->talk.Settings();
  EXPECT_EQ(settings.codec, 0);
  EXPECT_EQ(settings.packet_size, 512);
  // The request gives the time in milliseconds and the worker keeps samples: 100 * 8 = 800.
  EXPECT_EQ(settings.jitter, 800);
  EXPECT_EQ(settings.server, "127.0.0.1");
  ASSERT_TRUE(ServerGot("201 OK")) << "the controller took the talk and the server hears of it";
  // Setting the flag makes the worker end the talk by itself, and the link then reports the end to
  // the server with "205 OK".
  form->Worker->talk.stop = true;
  ASSERT_TRUE(ServerGot("205 OK"));
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_command = 0;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Worker->state.load() == 2; }));
  form->Server->mCdpStop->trigger();
  form->close();
}

}  // namespace
