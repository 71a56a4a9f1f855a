// The talk-recordings window over a pseudo-terminal against the controller
// simulator with a memory card behind it: the card's figures, one record,
// the list up to the first empty slot, a talk fetched as record.wav, the
// stop button ending a talk that plays, and a connection that cannot reach
// the card.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controllers/fnv_m_connection.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/sound/wave_playback.h"
#include "intercom/ui/audio_records_form.h"
#include "link/serial_controller_connection.h"
#include "sim/card_records_sim.h"
#include "sim/controller_sim.h"
#include "support/data_folder.h"
#include "support/layout_check.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace audio_records_form_gui_test {

constexpr int kRecordsCom = 50;

class RecordsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    card_.Install(controller_);
    pty_.MapAsCom(kRecordsCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return card_.Feed(controller_, chunk); });
    connection_ = std::make_unique<TRS232Connection>(std::to_string(kRecordsCom));
    connection_->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
    ASSERT_TRUE(connection_->Open());
    ASSERT_TRUE(connection_->Connect());
    connection_->EndUse();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    pty_.StopPeer();
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  sim::ControllerSim controller_;
  sim::CardRecordsSim card_;
  testsupport::PtyPair pty_;
  std::unique_ptr<TRS232Connection> connection_;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
};

// The window with the list of records shown, as opened and made as narrow
// as the operator can: every column head in full (the list scrolls
// instead), the record's fields and the card's figures not cut.
TEST_F(RecordsWindowTest, IsDrawnUsable) {
  card_.SetCount(2);
  card_.PutRecord(0, 30, 126230400, "A", "PU 1");
  card_.PutRecord(1, 15, 5184000 + 3723, "Dispatcher", "PU 2");
  TFormAudioRecords form(nullptr, connection_.get());
  testsupport::ShowLaidOut(&form);
  form.ButtonShowAll->click();
  testsupport::ShowLaidOut(&form);
  EXPECT_GE(form.StringGrid1->rowCount(), 2);
  EXPECT_FALSE(testsupport::Screenshot(form, "intercom_audio_records_layout").empty());
  EXPECT_TRUE(testsupport::CheckLayout(&form));
  form.resize(1, 1);
  testsupport::ShowLaidOut(&form);
  EXPECT_FALSE(testsupport::Screenshot(form, "intercom_audio_records_narrow").empty());
  EXPECT_TRUE(testsupport::CheckLayout(&form));
  form.close();
  // Without a card the status line is short and lets the window narrower.
  card_.SetSize(0);
  TFormAudioRecords empty(nullptr, connection_.get());
  empty.resize(1, 1);
  testsupport::ShowLaidOut(&empty);
  EXPECT_FALSE(testsupport::Screenshot(empty, "intercom_audio_records_no_card").empty());
  EXPECT_TRUE(testsupport::CheckLayout(&empty));
  empty.close();
}

// The list's cells: the number column grey, each filled column in its own
// colour over the fading gradient (lighter at the top), a selected cell
// pure blue; rows 4 pixels taller than the titles.
TEST_F(RecordsWindowTest, ListCellsArePaintedInTheirColumnColours) {
  card_.SetCount(2);
  card_.PutRecord(0, 30, 126230400, "A", "PU 1");
  card_.PutRecord(1, 15, 5184000 + 3723, "Dispatcher", "PU 2");
  TFormAudioRecords form(nullptr, connection_.get());
  testsupport::ShowLaidOut(&form);
  form.ShowAll();
  ASSERT_EQ(form.StringGrid1->rowCount(), 2);
  EXPECT_EQ(form.StringGrid1->rowHeight(0), form.StringGrid1->horizontalHeader()->sizeHint().height() + 4);
  form.StringGrid1->clearSelection();
  form.StringGrid1->setCurrentCell(-1, -1);
  form.StringGrid1->setStyleSheet("QTableView { gridline-color: transparent; }");
  QImage image = form.StringGrid1->viewport()->grab().toImage();
  const QColor expected[6] = {QColor(239, 239, 239), QColor(215, 255, 215), QColor(255, 255, 213),
                              QColor(213, 234, 255), QColor(255, 228, 202), QColor(255, 225, 240)};
  for (int column = 0; column < 6; ++column) {
    SCOPED_TRACE(column);
    const QRect cell = form.StringGrid1->visualRect(form.StringGrid1->model()->index(1, column));
    EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top()), expected[column]) << "the top row of the gradient";
  }
  form.StringGrid1->setCurrentCell(1, 2);
  form.StringGrid1->viewport()->repaint();
  image = form.StringGrid1->viewport()->grab().toImage();
  const QRect selected = form.StringGrid1->visualRect(form.StringGrid1->model()->index(1, 2));
  EXPECT_EQ(image.pixelColor(selected.left() + 1, selected.top()), QColor(0, 0, 255));
}

TEST_F(RecordsWindowTest, ShowsTheCardListsTheRecordsAndFetchesATalk) {
  card_.SetCount(1);
  card_.PutRecord(0, 30, 126230400, "A", "PU 1");
  card_.PutRecord(1, 15, 5184000 + 3723, "Dispatcher", "PU 2");
  card_.PutRecord(3, 15, 0, "Later", "PU 3");
  TFormAudioRecords form(nullptr, connection_.get());
  form.show();
  EXPECT_EQ(form.StatusText(0), "Объём карты: 937500 секторов");
  EXPECT_EQ(form.StatusText(1), "Записей: 1");
  EXPECT_EQ(form.StatusText(2), "Максимальное количество записей: 100");
  EXPECT_EQ(form.UpDownRecordIndex->maximum(), 100);
  EXPECT_EQ(form.UpDownRecordIndex->value(), 2) << "the record count + 1";
  EXPECT_EQ(form.LabelName->text().toStdString(), "Dispatcher");
  EXPECT_EQ(form.LabelTime->text().toStdString(), "01:02:03");
  EXPECT_EQ(form.LabelLen->text().toStdString(), std::string("1") + foundation::SystemDecimalSeparator() + "0 c");
  form.UpDownRecordIndex->setValue(1);
  EXPECT_EQ(form.LabelName->text().toStdString(), "A");
  EXPECT_NE(form.LabelDate->text().toStdString().find("2004"), std::string::npos);
  EXPECT_EQ(form.LabelLen->text().toStdString(), std::string("2") + foundation::SystemDecimalSeparator() + "0 c");
  EXPECT_TRUE(form.ButtonLoadRecordFile->isVisibleTo(&form));
  form.UpDownRecordIndex->setValue(3);  // an empty slot
  EXPECT_TRUE(form.LabelName->text().isEmpty());
  EXPECT_FALSE(form.ButtonLoadRecordFile->isVisibleTo(&form));

  form.ShowAll();
  ASSERT_EQ(form.StringGrid1->rowCount(), 2) << "up to the first empty slot";
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "A");
  EXPECT_EQ(form.StringGrid1->item(1, 1)->text().toStdString(), "Dispatcher");
  EXPECT_EQ(form.StringGrid1->item(1, 0)->text().toStdString(), "2");
  EXPECT_FALSE(testsupport::Screenshot(form, "intercom_talk_records_window").empty());

  form.UpDownRecordIndex->setValue(2);
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Разговор сохранён в файл \"record.wav\"\nВоспроизвести?", IDNO);
  form.LoadRecordFile();
  EXPECT_EQ(form.WavName(), dir_.File("record.wav"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("record.wav")));
  EXPECT_EQ(std::filesystem::file_size(dir_.File("record.wav")), 44u + 2u + 15u * 512u * 2u);
  EXPECT_TRUE(form.BitBtnPlay->isVisibleTo(&form));
}

// The fetched talk plays when asked, and "Стоп" ends it; "Воспроизвести"
// plays it again and "Стоп" ends that too.
TEST_F(RecordsWindowTest, StopEndsTheTalkPlaying) {
  card_.SetCount(1);
  card_.PutRecord(0, 15, 126230400, "A", "PU 1");
  TFormAudioRecords form(nullptr, connection_.get());
  form.UpDownRecordIndex->setValue(1);
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Разговор сохранён в файл \"record.wav\"\nВоспроизвести?", IDYES);
  form.LoadRecordFile();
  ASSERT_EQ(form.WavName(), dir_.File("record.wav"));
  ASSERT_TRUE(form.BitBtnStop->isVisibleTo(&form));
  // The talk is read and starts (the 15 seconds do not run out meanwhile).
  const auto read = [] {
    QElapsedTimer clock;
    clock.start();
    while (foundation::WavePlaybackStatus() == WavePlaybackState::Loading && clock.elapsed() < testsupport::kHungTestMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  read();
  ASSERT_EQ(foundation::WavePlaybackStatus(), WavePlaybackState::Ready);
  ASSERT_TRUE(foundation::WavePlaying());
  form.BitBtnStop->click();
  EXPECT_FALSE(foundation::WavePlaying());

  form.BitBtnPlay->click();
  EXPECT_TRUE(foundation::WavePlaying());
  form.BitBtnStop->click();
  read();
  EXPECT_FALSE(foundation::WavePlaying());
}

// A header counting more than its slot holds is refused with its text;
// nothing is fetched.
TEST_F(RecordsWindowTest, ATalkLongerThanItsSlotIsRefusedWithItsText) {
  card_.SetCount(1);
  card_.PutRecord(0, 0xFFFF, 126230400, "A", "PU 1");
  TFormAudioRecords form(nullptr, connection_.get());
  form.UpDownRecordIndex->setValue(1);
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Запись 1: 65535 секторов - больше, чем вмещает запись карты (9374). Разговор не прочитан", IDOK);
  form.LoadRecordFile();
  EXPECT_TRUE(form.WavName().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("record.wav")));
  EXPECT_FALSE(form.BitBtnPlay->isVisibleTo(&form));
}

TEST_F(RecordsWindowTest, NoCardOrAnotherConnectionShowsNoCardFound) {
  card_.SetSize(0);
  {
    TFormAudioRecords form(nullptr, connection_.get());
    EXPECT_EQ(form.StatusText(0), "SDHC карта не найдена...");
    EXPECT_TRUE(form.StatusText(1).empty());
  }
  testsupport::PtyPair other;
  other.MapAsCom(kRecordsCom + 1);
  other.StartSilent();
  TFNV_MConnection fnvm(std::to_string(kRecordsCom + 1));
  TFormAudioRecords form(nullptr, &fnvm);
  EXPECT_EQ(form.StatusText(0), "SDHC карта не найдена...");
  EXPECT_TRUE(other.Received().empty());
}

}  // namespace audio_records_form_gui_test
