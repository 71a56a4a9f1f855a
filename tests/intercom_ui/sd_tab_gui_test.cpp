// The talk-unit window's "SDHC карта" tab and file-system items against the
// simulated ВТИ with an SD card on a pseudo-terminal: the listing, a
// 30-sector record loaded into a WAV file (read by soxi) with its proposed
// name, saved through a safe save, played by the controller, and the
// file-system image refused when too small.

#include <gtest/gtest.h>

#include <QToolButton>

#include <QAbstractItemModel>
#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QSlider>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/shell_functions.h"
#include "intercom/ui/generator_command.h"
#include "audio/wav_file.h"
#include "intercom/ui/small_dialogs.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"
#include "sim/fake_pcm_device.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "foundation/ui/gradients.h"
#include "audio/mlaw_file.h"
#include "grid_export_check.h"
#include "vti_window_fixture.h"

namespace {

constexpr int kSdTabCom = 58;
constexpr uint32_t kSlot = 4688;

// The desktop's file manager as the freedesktop interface gives it: each
// "ShowItems" call is kept and answered.
class SdTabFileManager final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems") return false;
    calls.push_back(message.arguments());
    connection.send(message.createReply());
    return true;
  }
  std::vector<QList<QVariant>> calls;
};

class VtiSdTabTest : public testsupport::VtiWindowFixture<kSdTabCom> {
 protected:
  void SetUp() override {
    VtiWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    // Record 2: 30 sectors from 2024-03-15 10:20:30 (seconds since 2000).
    vti_.storage.sector_count = 5 * kSlot;
    vti_.storage.write_pointer = 3;
    std::vector<uint8_t> header(512, 0);
    std::memcpy(header.data(), "AUDIORECORD", 11);
    header[12] = 30;
    const uint32_t start = 763813230;  // 2024-03-15 10:20:30
    for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<uint8_t>(start >> (8 * i));
    std::memcpy(header.data() + 18, "Driver          ", 16);
    std::memcpy(header.data() + 34, "PU5             ", 16);
    vti_.storage.PutSector(2 * kSlot, header);
    for (uint32_t s = 1; s <= 30; ++s) vti_.storage.PutSector(2 * kSlot + s, std::vector<uint8_t>(512, 0x80));
  }
};

TEST_F(VtiSdTabTest, RecordIsListedLoadedIntoAWavSavedAndPlayedOnTheController) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  VtiSdTab& tab = *form->Sd;
  form->PageControl1->setCurrentWidget(tab.TabSheetSD);
  tab.ButtonShowAll->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    return tab.StringGridSD->item(0, 6) && tab.StringGridSD->item(0, 6)->text() == "2" &&
           form->Worker->state.load() == 2 && form->Worker->tasks.Count() == 0;
  }));
  EXPECT_EQ(tab.StringGridSD->rowCount(), 1);
  // A record that arrives while the time column is narrow widens it to its
  // time and two blanks.
  {
    tab.StringGridSD->horizontalHeader()->setMinimumSectionSize(1);
    tab.StringGridSD->setColumnWidth(4, 10);
    uint8_t header[512] = {};
    std::memcpy(header, "AUDIORECORD", 11);
    header[12] = 15;
    const uint32_t start = 763813230;  // 2024-03-15 10:20:30
    for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<uint8_t>(start >> (8 * i));
    tab.AddSdRecord(3, header);
    ASSERT_EQ(tab.StringGridSD->rowCount(), 2);
    EXPECT_EQ(tab.StringGridSD->item(1, 4)->text().toStdString(), "10:20:30");
    EXPECT_GE(tab.StringGridSD->columnWidth(4),
              QFontMetrics(tab.StringGridSD->font()).horizontalAdvance(QStringLiteral("10:20:30  ")));
    tab.StringGridSD->setRowCount(1);
  }
  EXPECT_EQ(tab.StringGridSD->item(0, 1)->text().toStdString(), "Driver");
  EXPECT_EQ(tab.StringGridSD->item(0, 3)->text().toStdString(), "15/03/2024");
  EXPECT_EQ(tab.StringGridSD->item(0, 4)->text().toStdString(), "10:20:30");
  EXPECT_EQ(tab.StringGridSD->item(0, 5)->text().toStdString(), FormatFloat1(2.0f));
  EXPECT_EQ(tab.LabelRecordIndex->text().toStdString(), "Записей: 2");

  tab.StringGridSD->setCurrentCell(0, 0);
  tab.GridSelected();
  ASSERT_TRUE(tab.ButtonLoadRecordFile->isEnabled());
  sim::FakeSoundCard card(1, 4096);
  tab.ButtonLoadRecordFile->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.BtnSaveSdRec->isEnabled(); }));
  // The loaded record plays at once, from its start.
  EXPECT_TRUE(tab.PosUpdateTimer->isActive());
  EXPECT_EQ(tab.TrackBarPos->maximum(), 1920);
  EXPECT_EQ(tab.FrameWave1->Position(), 0);
  tab.BtnStop->click();
  EXPECT_EQ(tab.LabelSdIndex->text().toStdString(), "Запись 2");
  EXPECT_EQ(tab.RecordFileName.rfind("2_PU5 10_20_30 15_", 0), 0u) << tab.RecordFileName;
  EXPECT_EQ(tab.RecordFileName.substr(tab.RecordFileName.size() - 9), "_2024.wav");
  // The worker read the record into the window's audio folder, where its WAV
  // is made; the data folder is left alone.
  EXPECT_EQ(form->AudioFolder, dir_.File("common/ormix/Audio/"));
  EXPECT_EQ(tab.RecordWavPath, form->AudioFolder + "sdrecord.wav");
  EXPECT_TRUE(std::filesystem::is_regular_file(tab.RecordWavPath));
  for (const char* name : {"sdrecord.raw", "sdaudio.raw", "sdrecord.wav"}) {
    EXPECT_FALSE(std::filesystem::exists(DataFolder + name)) << name;
    if (std::string(name) != "sdrecord.wav") EXPECT_FALSE(std::filesystem::exists(form->AudioFolder + name)) << name;
  }
  // The record's envelope: 15360 samples are 192 blocks of 10 ms, the
  // marker at the start, the hint naming the record.
  EXPECT_TRUE(tab.FrameWave1->isVisible());
  EXPECT_EQ(tab.FrameWave1->Envelope().size(), 192u);
  EXPECT_EQ(tab.FrameWave1->Position(), 0);
  EXPECT_EQ(tab.FrameWave1->toolTip().toStdString(),
            "Запись 2\n" + tab.StringGridSD->item(0, 2)->text().toStdString() + "\n15/03/2024 10:20:30\n" +
                FormatFloat1(2.0f));
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_sd_tab").empty());

  // Played on the computer's sound card: every sample of the WAV reaches the
  // card, the position runs through 00:01 of 00:01, and at the end the
  // display goes back to zero.
  {
    ASSERT_TRUE(tab.BtnPlay->isEnabled());
    EXPECT_EQ(tab.LabelPos->text().toStdString(), "00:00 / 00:00");
    const size_t before_play = card.PlayedByAll().size();
    tab.BtnPlay->click();
    ASSERT_TRUE(tab.PosUpdateTimer->isActive());
    int64_t furthest = 0;
    bool showed_one_second = false;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
      if (!tab.PosUpdateTimer->isActive()) return true;
      card.sink()->Play(800);
      furthest = std::max(furthest, tab.FrameWave1->Position());
      showed_one_second = showed_one_second || tab.LabelPos->text() == "00:01 / 00:01";
      return false;
    }));
    EXPECT_TRUE(showed_one_second);
    EXPECT_GE(furthest, 1000);
    EXPECT_LE(furthest, 1920);
    EXPECT_EQ(tab.LabelPos->text().toStdString(), "00:00 / 00:00");
    EXPECT_EQ(tab.FrameWave1->Position(), 0);
    std::string image;
    ASSERT_TRUE(sys::ReadWholeFile(tab.RecordWavPath, sys::kArchiveFileLimit, image));
    const auto wav = audio::ParseWav(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    ASSERT_TRUE(wav);
    const std::vector<uint8_t> played = card.PlayedByAll();
    ASSERT_GE(played.size(), before_play + wav->Frames.size());
    EXPECT_TRUE(std::equal(wav->Frames.begin(), wav->Frames.end(), played.begin() + static_cast<std::ptrdiff_t>(before_play),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    // Стоп halfway: nothing more reaches the card.
    tab.BtnPlay->click();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
      card.sink()->Play(800);
      return tab.FrameWave1->Position() >= 500;
    }));
    tab.BtnStop->click();
    EXPECT_FALSE(tab.PosUpdateTimer->isActive());
    EXPECT_EQ(tab.LabelPos->text().toStdString(), "00:00 / 00:00");
    const size_t after_stop = card.PlayedByAll().size();
    testsupport::PumpEvents(200);
    EXPECT_EQ(card.PlayedByAll().size(), after_stop);
    // A click on the waveform at about 1 s while stopped plays from there
    // (at a whole 50 ms).
    int x = 0;
    while (x < tab.FrameWave1->width() && tab.FrameWave1->PixelToMs(x) < 1000) ++x;
    const int64_t clicked_ms = tab.FrameWave1->PixelToMs(x);
    ASSERT_GE(clicked_ms, 1000);
    ASSERT_LT(clicked_ms, 1500);
    const QPointF at(x, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, tab.FrameWave1->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tab.FrameWave1, &press);
    ASSERT_TRUE(tab.PosUpdateTimer->isActive());
    EXPECT_EQ(tab.TrackBarPos->maximum(), 1920);
    EXPECT_GE(tab.TrackBarPos->value(), 1000);
    const std::vector<uint8_t> from_click = card.PlayedByAll();
    const size_t offset = static_cast<size_t>(clicked_ms) * 16 / 800 * 800;
    ASSERT_GT(from_click.size(), after_stop + 800);
    EXPECT_TRUE(std::equal(from_click.begin() + static_cast<std::ptrdiff_t>(after_stop),
                           from_click.begin() + static_cast<std::ptrdiff_t>(after_stop + 800),
                           wav->Frames.begin() + static_cast<std::ptrdiff_t>(offset),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    tab.BtnStop->click();
  }
  const std::string out = dir_.File("soxi.txt");
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/soxi", tab.RecordWavPath}, out));
  std::string text;
  ASSERT_TRUE(sys::ReadWholeFile(out, sys::kArchiveFileLimit, text));
  // 30 sectors of 512 mu-law bytes are 15360 samples at 8000 Hz.
  EXPECT_NE(text.find("Sample Rate    : 8000"), std::string::npos) << text;
  EXPECT_NE(text.find("15360 samples"), std::string::npos) << text;

  testsupport::ScriptedDialogs dialogs;
  const std::string saved = dir_.File("saved.wav");
  dialogs.Expect("", IDOK, saved);
  tab.BtnSaveSdRec->click();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].value, tab.RecordFileName);
  EXPECT_EQ(std::filesystem::file_size(saved), std::filesystem::file_size(tab.RecordWavPath));

  // The tab's own buttons: the controller plays the selected record, then stops.
  EXPECT_EQ(tab.SpeedButtonPlayOnVti->toolTip().toStdString(), "Прослушать разговор на ВТИ...");
  EXPECT_EQ(tab.SpeedButton3->toolTip().toStdString(), "Остановить прослушивание на ВТИ...");
  tab.SpeedButtonPlayOnVti->click();
  tab.SpeedButton3->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.sd_plays.size() == 2;
  }));
  std::lock_guard<std::mutex> lock(vti_.mutex);
  EXPECT_EQ(vti_.sd_plays[0], (std::pair<uint16_t, uint8_t>{2, 0x20}));
  EXPECT_EQ(vti_.sd_plays[1], (std::pair<uint16_t, uint8_t>{0, 0}));
}

TEST_F(VtiSdTabTest, RecordGridIsExportedWithItsHeaderAndPaintedInItsColumnColours) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  VtiSdTab& tab = *form->Sd;
  form->PageControl1->setCurrentWidget(tab.TabSheetSD);
  tab.ButtonShowAll->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    return tab.StringGridSD->item(0, 6) && tab.StringGridSD->item(0, 6)->text() == "2" &&
           form->Worker->state.load() == 2 && form->Worker->tasks.Count() == 0;
  }));
  const auto action = [&](const char* name) {
    QAction* found = tab.PopupMenuSD->findChild<QAction*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  QAction* text_export = action("pmSdExpText");
  QAction* csv_export = action("pmSdExpCvs");
  QAction* excel_export = action("pmSdExcel");
  ASSERT_TRUE(text_export && csv_export && excel_export);
  EXPECT_EQ(text_export->text().toStdString(), "Экспорт в текстовый файл");
  EXPECT_EQ(csv_export->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  EXPECT_EQ(excel_export->text().toStdString(), "Экспорт в Microsoft Ecxel");
  const std::string type = tab.StringGridSD->item(0, 2)->text().toStdString();
  // The header is the files' first row; the first '.' of a cell becomes ','.
  EXPECT_EQ(testsupport::ExportedFile(text_export, dir_.File("records.txt"), false),
            "№\tНазвание\tТип ПУ\tДата\tВремя\tДлит.,с\tИндекс\r\n"
            "1\tDriver\t" + type + "\t15/03/2024\t10:20:30\t2,0\t2\r\n");
  EXPECT_EQ(testsupport::ExportedFile(csv_export, dir_.File("records.csv"), true),
            "№;Название;Тип ПУ;Дата;Время;Длит.,с;Индекс\r\n"
            "1;Driver;" + type + ";15/03/2024;10:20:30;2,0;2\r\n");
  // The workbook's sheet is named after the window's caption.
  form->setWindowTitle(QString::fromUtf8("ВТИ 5.29"));
  EXPECT_EQ(testsupport::ExportedWorkbook(excel_export, dir_),
            "ВТИ 5.29\n"
            "A1 '№'\nB1 'Название'\nC1 'Тип ПУ'\nD1 'Дата'\nE1 'Время'\nF1 'Длит.,с'\nG1 'Индекс'\n"
            "A2 1\nB2 'Driver'\nC2 '" + type + "'\nD2 '15/03/2024'\nE2 '10:20:30'\nF2 2\nG2 2\n");

  // Painting: column 0 light grey, a filled cell in its column's colour,
  // an empty one white; the selected row blue (column 0 stays grey).
  tab.StringGridSD->setRowCount(2);
  tab.StringGridSD->clearSelection();
  tab.StringGridSD->setCurrentCell(-1, -1);
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_sd_grid_colours").empty());
  const QImage image = tab.StringGridSD->viewport()->grab().toImage();
  const auto top_left = [&](int row, int column) {
    const QRect cell = tab.StringGridSD->visualRect(tab.StringGridSD->model()->index(row, column));
    return image.pixelColor(cell.left() + 1, cell.top());
  };
  const uint32_t filled[7] = {15724527, 14155735, 14024703, 16771797, 13296895, 15786495, 14155735};
  for (int c = 0; c < 7; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(VtiSdCellColour(c, true), filled[c]);
    EXPECT_EQ(top_left(0, c), foundation::WinColor(filled[c]));
    EXPECT_EQ(top_left(1, c), foundation::WinColor(c == 0 ? 15724527u : 16777215u));
  }
  tab.StringGridSD->selectRow(0);
  const QImage selected = tab.StringGridSD->viewport()->grab().toImage();
  const QRect name = tab.StringGridSD->visualRect(tab.StringGridSD->model()->index(0, 1));
  EXPECT_EQ(selected.pixelColor(name.left() + 1, name.top()), foundation::WinColor(0xFF0000));
  const QRect number = tab.StringGridSD->visualRect(tab.StringGridSD->model()->index(0, 0));
  EXPECT_EQ(selected.pixelColor(number.left() + 1, number.top()), foundation::WinColor(15724527));
}

// "Открыть аудиозаписи..." opens the folder of the worker's last recorded
// talk (the window's audio folder while there is none); "Воспроизвести последнюю
// аузапись" plays it, and nothing while the file is missing.
TEST_F(VtiSdTabTest, LastRecordedTalkIsShownInItsFolderAndPlayed) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  VtiSdTab& tab = *form->Sd;
  std::vector<std::string> items;
  for (QAction* a : form->MainMenu1->actions().first()->menu()->actions()) items.push_back(a->objectName().toStdString());
  const std::vector<std::string> tail = {"mWriteVtiFs", "mReadFs", "pmOpenRec", "mPlayLast", "mExit"};
  ASSERT_GE(items.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(items.end() - static_cast<std::ptrdiff_t>(tail.size()), items.end()), tail);
  EXPECT_EQ(tab.pmOpenRec->text().toStdString(), "Открыть аудиозаписи...");
  EXPECT_EQ(tab.mPlayLast->text().toStdString(), "Воспроизвести последнюю аузапись");

  // No file manager on the bus: the folder is opened.
  const std::string session_bus = SetFileManagerBus("ormix-test-no-bus");
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  const auto opened = [&] {
    const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
    std::remove(dir_.File("args.txt").c_str());
    return args && args->size() == 1 ? std::filesystem::path(args->at(0)).lexically_normal().string() : std::string();
  };
  tab.pmOpenRec->trigger();
  EXPECT_EQ(opened(), std::filesystem::path(form->AudioFolder).lexically_normal().string());

  // A talk recorded into a folder of its own: 0.1 s of silence.
  const std::string folder = dir_.File("talks");
  std::filesystem::create_directories(folder);
  const std::string raw = dir_.File("talk.raw");
  ASSERT_TRUE(sys::WriteFileAtomically(raw, std::string(1600, '\0')));
  const std::string wav = folder + "/ПУ_1 15_03_2024 10_20_30.wav";
  ASSERT_TRUE(audio::WriteWavFile(audio::TalkRecordingFormat(), raw, wav));
  form->Worker->recording.SetLastWav(folder + "/missing.wav");
  tab.pmOpenRec->trigger();
  EXPECT_EQ(opened(), std::filesystem::path(form->AudioFolder).lexically_normal().string());
  // The sound the module of late sound plays (a QSoundEffect of the
  // application object), read through its property: the test includes no
  // Qt Multimedia header, as the program does not.
  const auto sound_source = [] {
    for (QObject* child : QCoreApplication::instance()->children())
      if (child->inherits("QSoundEffect")) return child->property("source").toUrl();
    return QUrl();
  };
  const QUrl before = sound_source();
  tab.mPlayLast->trigger();
  EXPECT_EQ(sound_source(), before);

  form->Worker->recording.SetLastWav(wav);
  tab.pmOpenRec->trigger();
  EXPECT_EQ(opened(), std::filesystem::path(folder).lexically_normal().string());
  tab.mPlayLast->trigger();
  EXPECT_EQ(sound_source(), QUrl::fromLocalFile(QString::fromStdString(wav)));
  SetFileManagerBus(session_bus);
}

// The worker polls the unit on its own between the operator's jobs: a click
// on "Открыть аудиозаписи..." while it is busy with one still opens the last
// recording's folder, not the window's audio folder. The click comes while
// the worker waits for the window to show a message of its clock job.
TEST_F(VtiSdTabTest, LastRecordingIsShownWhileTheWorkerIsBusy) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  VtiSdTab& tab = *form->Sd;
  const std::string session_bus = SetFileManagerBus("ormix-test-no-bus");
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  const std::string folder = dir_.File("talks");
  std::filesystem::create_directories(folder);
  const std::string raw = dir_.File("talk.raw");
  ASSERT_TRUE(sys::WriteFileAtomically(raw, std::string(1600, '\0')));
  const std::string wav = folder + "/ПУ_1 15_03_2024 10_20_30.wav";
  ASSERT_TRUE(audio::WriteWavFile(audio::TalkRecordingFormat(), raw, wav));
  form->Worker->recording.SetLastWav(wav);

  form->mMsg->setChecked(true);
  form->mMsgClick();
  int worker_state = -1;
  bool clicked = false;
  QObject::connect(form->ListBoxMsg->model(), &QAbstractItemModel::rowsInserted, form.get(), [&] {
    if (clicked) return;
    clicked = true;
    worker_state = form->Worker->state.load();
    tab.pmOpenRec->trigger();
  });
  form->Worker->tasks.AddTask(24);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return clicked; }));
  EXPECT_NE(worker_state, intercom::kVtiStateIdle) << "the click came while the worker was busy";
  const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  ASSERT_EQ(args->size(), 1u);
  EXPECT_EQ(std::filesystem::path(args->at(0)).lexically_normal().string(),
            std::filesystem::path(folder).lexically_normal().string());
  ASSERT_TRUE(WaitWorkerIdle(*form));
  SetFileManagerBus(session_bus);
}

// Where the desktop's file manager offers its D-Bus interface, "Открыть
// аудиозаписи..." has it show the last recording selected, and nothing else
// is opened; once the file manager is gone the folder opens again. The file
// manager is a stand-in on a message bus of the test's own.
TEST_F(VtiSdTabTest, TheFileManagerShowsTheLastRecordingSelected) {
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
  if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) cannot be started";
  QByteArray address;
  while (!address.contains('\n') && daemon.waitForReadyRead(10000)) address += daemon.readAllStandardOutput();
  ASSERT_TRUE(address.contains('\n')) << "dbus-daemon gave no address";
  const QString bus_address = QString::fromUtf8(address.left(address.indexOf('\n')).trimmed());
  {
    SdTabFileManager manager;
    QDBusConnection service = QDBusConnection::connectToBus(bus_address, "ormix-test-file-manager");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    QDBusConnection client = QDBusConnection::connectToBus(bus_address, "ormix-test-client");
    ASSERT_TRUE(client.isConnected());
    const std::string session_bus = SetFileManagerBus("ormix-test-client");

    auto form = ShowVti();
    ASSERT_TRUE(WaitUnitsListed(*form));
    ASSERT_TRUE(WaitWorkerIdle(*form));
    VtiSdTab& tab = *form->Sd;
    const std::string raw = dir_.File("talk.raw");
    ASSERT_TRUE(sys::WriteFileAtomically(raw, std::string(1600, '\0')));
    const std::string wav = dir_.File("ПУ_2 talk.wav");
    ASSERT_TRUE(audio::WriteWavFile(audio::TalkRecordingFormat(), raw, wav));
    form->Worker->recording.SetLastWav(wav);
    const std::string opener = dir_.File("opener.sh");
    testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
    testsupport::ScopedEnv env("ORMIX_OPENER", opener);

    tab.pmOpenRec->trigger();
    ASSERT_EQ(manager.calls.size(), 1u);
    ASSERT_EQ(manager.calls[0].size(), 2);
    // The file's URI goes encoded: no raw space or Cyrillic letter, and it
    // names the file.
    const QStringList uris = manager.calls[0][0].toStringList();
    ASSERT_EQ(uris.size(), 1);
    const QString uri = uris[0];
    EXPECT_TRUE(uri.startsWith("file:///")) << uri.toStdString();
    EXPECT_TRUE(uri.contains("/%D0%9F%D0%A3_2%20talk.wav")) << uri.toStdString();
    for (const QChar ch : uri) EXPECT_TRUE(ch.unicode() > 32 && ch.unicode() < 127) << uri.toStdString();
    EXPECT_EQ(QUrl::fromEncoded(uri.toLatin1(), QUrl::StrictMode).toLocalFile().toStdString(), wav);
    EXPECT_EQ(manager.calls[0][1].toString(), QString());
    EXPECT_FALSE(testsupport::ReadRecordedArguments(dir_.File("args.txt"), 300).has_value())
        << "the folder was opened as well";

    ASSERT_TRUE(service.unregisterService("org.freedesktop.FileManager1"));
    tab.pmOpenRec->trigger();
    EXPECT_EQ(manager.calls.size(), 1u);
    const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
    ASSERT_TRUE(args.has_value());
    ASSERT_EQ(args->size(), 1u);
    // The folder may come with or without a closing slash; both name the same place.
  std::error_code same_error;
  EXPECT_TRUE(std::filesystem::equivalent(args->at(0), std::filesystem::path(wav).parent_path(), same_error))
      << args->at(0);
    form.reset();
    SetFileManagerBus(session_bus);
    service.unregisterObject("/org/freedesktop/FileManager1");
  }
  QDBusConnection::disconnectFromBus("ormix-test-client");
  QDBusConnection::disconnectFromBus("ormix-test-file-manager");
  daemon.kill();
  daemon.waitForFinished(5000);
}

TEST_F(VtiSdTabTest, FileSystemImageTooSmallIsRefusedWithItsCode) {
  auto form = ShowVti();
  ASSERT_TRUE(WaitUnitsListed(*form));
  const std::string file = dir_.File("small.vfs");
  ASSERT_TRUE(sys::WriteFileAtomically(file, std::string(5119, 'x')));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, file);
  dialogs.Expect("Не удалось записать файловую систему...\nОшибка 252", IDOK);
  form->Sd->mWriteVtiFs->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 2; }));
  EXPECT_EQ(dialogs.Shown()[1].caption, "Ошибка записи");
  std::lock_guard<std::mutex> lock(vti_.mutex);
  EXPECT_TRUE(vti_.storage.written.empty());
}

}  // namespace

namespace {

TEST_F(VtiSdTabTest, HiddenGeneratorAppendsTablesAndRefusesASmallFactor) {
  auto form = ShowVti();
  EXPECT_FALSE(form->Mlaw->mMLaw->isVisible());
  const std::string file = dir_.File("tables.c");
  testsupport::ScriptedDialogs dialogs;
  for (const char* factor : {"4.0", "2,5"}) {
    dialogs.Expect("", IDOK, file);
    dialogs.Expect("", IDOK, factor);
    form->Mlaw->mMLaw->trigger();
  }
  dialogs.Expect("", IDOK, file);
  dialogs.Expect("", IDOK, "0.5");
  form->Mlaw->mMLaw->trigger();
  dialogs.Expect("", IDOK, file);
  dialogs.Expect("", IDOK, "abc");
  dialogs.Expect("abc", IDOK);
  form->Mlaw->mMLaw->trigger();
  std::string text;
  ASSERT_TRUE(sys::ReadWholeFile(file, sys::kArchiveFileLimit, text));
  const size_t first = text.find("MLawTable4[256]=");
  const size_t second = text.find("MLawTable2[256]=");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  size_t tables = 0;
  for (size_t at = text.find("#pragma code"); at != std::string::npos; at = text.find("#pragma code", at + 1)) ++tables;
  EXPECT_EQ(tables, 2u);
}

}  // namespace
