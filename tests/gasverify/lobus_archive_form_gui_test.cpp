// The LOBUS archive window: rows shown as the answers arrive, the upload
// panel after the read, the JSON file and the search for an open window.

#include "gasverify/ui/lobus_archive_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/window_placement.h"
#include "platform/safe_file.h"
#include "radio/counters/counter_json.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radio/packet_format.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace gasverify_ui {
namespace {

// The low 16 bits hold the meter's number and the third byte its year, so 345 + 12 * 65536 =
// 786777. The tests below expect this one id in three spellings: 12-345, 1200345 (the number
// padded to five digits) and the serial 00786777.
constexpr uint32_t kMeter = 345 + 12 * 65536;

// Builds a daily answer with its multi-byte fields low byte first. It reads back as day `day` of
// March 2024, 10:00, 102000 Pa, 21.5 degrees (215 tenths) and a volume of 123.4567, with the whole
// part at byte 24 and the ten-thousandths at byte 22. A `day` of 0 makes the record a missing one.
std::vector<uint8_t> DailyAnswer(uint8_t record, uint8_t day) {
  std::vector<uint8_t> p(40, 0);
  p[1] = 'H';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  p[6] = record;
  p[10] = 1;
  p[11] = 24;
  p[12] = 3;
  p[13] = day;
  p[14] = 10;
  // 102000 is 0x018E70 and does not fit 16 bits, so it goes out as the three bytes 0x70, 0x8E and
  // 0x01.
  p[15] = 102000 & 0xFF;
  p[16] = (102000 >> 8) & 0xFF;
  p[17] = 102000 >> 16;
  p[18] = 215;
  p[22] = 4567 & 0xFF;
  p[23] = 4567 >> 8;
  p[24] = 123;
  return p;
}

// Builds the reply to one register request: the first register and the count are echoed in bytes
// 11 to 13, and the registers follow from byte 14. With `error` the function byte 0x04 gets bit 7
// and becomes 0x84, but the registers are still appended.
std::vector<uint8_t> MonthReply(uint16_t first, uint8_t count, bool error) {
  std::vector<uint8_t> p(14, 0);
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  p[10] = error ? 0x84 : 0x04;
  p[11] = first & 0xFF;
  p[12] = first >> 8;
  p[13] = count;
  // Nine registers carry a month's date and volume: 2024, 2, 1, the time, two words of fraction,
  // then 77 as a low and a high word. Any other count gets the six time registers, whose first
  // pair, 3600 seconds, is shown as "0 дней 01:00:00".
  const std::vector<uint16_t> words = count == 9 ? std::vector<uint16_t>{2024, 2, 1, 0, 0, 0, 0, 77, 0}
                                                 : std::vector<uint16_t>{3600, 0, 0, 0, 7200, 0};
  for (uint16_t w : words) {
    p.push_back(w & 0xFF);
    p.push_back(w >> 8);
  }
  return p;
}

// The test plays the radio side by hand: each value returned by TakeDailyAnswer is the next record
// to answer, until a negative one ends the read. The form is created with new and watched through
// a QPointer because closing it deletes it.
TEST(LobusArchiveFormGuiTest, DailyReadFillsGridShowsUploadPanelAndSavesJson) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  QPointer<TFormLobusArchive> form = new TFormLobusArchive(nullptr, gasverify::LobusView::Daily, kMeter);
  EXPECT_EQ(form->windowTitle().toStdString(), "Посуточные отчёты счётчика ЛОБУС №00786777 (RADIO_ID: 12-345)");
  // The total is the last record index, so 3 means records 0 to 3, four answers.
  form->Archive().SetRecordTotal(3);
  form->show();
  // The search compares the 24-bit id, so a filled top byte still finds the window. The view has
  // to match as well.
  EXPECT_EQ(FindLobusArchiveForm(kMeter | 0xFF000000u, gasverify::LobusView::Daily), form.data());
  EXPECT_EQ(FindLobusArchiveForm(kMeter, gasverify::LobusView::Monthly), nullptr);
  int next = form->NextRecord();
  EXPECT_EQ(form->StatusPanels[0]->text().toStdString(), "Чтение записи: 0");
  EXPECT_TRUE(form->PanelFumeVault->isHidden());
  while (next >= 0) next = *form->TakeDailyAnswer(DailyAnswer(static_cast<uint8_t>(next), next == 1 ? 0 : 5));
  EXPECT_EQ(form->StatusPanels[0]->text().toStdString(), "Записи прочитаны");
  // Record 1 was answered with day 0, so three of the four records count.
  EXPECT_EQ(form->StatusPanels[1]->text().toStdString(), "Всего: 3");
  // One header row and four record rows. The missing record keeps its place, in row 2, and reads
  // "НЕТ".
  ASSERT_EQ(form->StringGrid1->rowCount(), 5);
  EXPECT_EQ(form->StringGrid1->item(0, 3)->text().toStdString(), "Pабс,кПа");
  EXPECT_EQ(form->StringGrid1->item(2, 1)->text().toStdString(), "НЕТ");
  EXPECT_FALSE(form->PanelFumeVault->isHidden());
  EXPECT_EQ(form->RadioGroupId->findChildren<QAbstractButton*>().size(), 2);
  testsupport::Screenshot(*form, "lobus_archive_daily");

  testsupport::TempDir dir;
  const std::string path = dir.File("archive.txt");
  // A disk that refuses the file: told, nothing left behind.
  sys::SetWriteFaultHookForTests([](const std::string&) { return 3L; });
  dialogs.Expect("", IDOK, path);
  dialogs.Expect("Не удалось записать файл", IDOK);
  EXPECT_FALSE(form->mSaveJSONClick());
  // The hook has to be cleared before the second attempt, or that save would be refused too.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  dialogs.Expect("", IDOK, path);
  dialogs.Expect("Открыть сохраненный файл ?", IDNO);
  ASSERT_TRUE(form->mSaveJSONClick());
  // The refused save showed two dialogs, the file choice and the error message, so the second file
  // choice is entry 2.
  EXPECT_EQ(dialogs.Shown()[2].kind, "savefile");
  EXPECT_EQ(dialogs.Shown()[2].value.rfind("Json_12-345  ", 0), 0u);
  EXPECT_EQ(testsupport::ReadFileBytes(path), form->BuildArchiveJson(true));
  EXPECT_NE(testsupport::ReadFileBytes(path).find("\"vl\":123.4567"), std::string::npos);
  form->close();
  QApplication::processEvents();
  // close() only schedules the deletion. No event loop runs here, so the deferred delete is
  // delivered by hand before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(FindLobusArchiveForm(kMeter, gasverify::LobusView::Daily), nullptr);
}

TEST(LobusArchiveFormGuiTest, MonthlyReadShowsMonthsAndErrorRows) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  // The text passed last takes the place of the serial and RADIO_ID that the title shows when it
  // is left out.
  TFormLobusArchive form(nullptr, gasverify::LobusView::Monthly, kMeter, "12-345");
  EXPECT_EQ(form.windowTitle().toStdString(), "Месячные архивы счётчика ЛОБУС №12-345");
  form.show();
  gasverify::LobusArchive::RegisterRequest r = gasverify::LobusArchive::kFirstMonthRequest;
  // Thirteen months take two requests each, 26 in all, so 30 passes let the read finish and still
  // stop a read that never ends.
  for (int guard = 0; guard < 30; ++guard) {
    // Month 3 starts at register 130 (100 + 2 * 15), so its date request gets the error reply and
    // row 3 reads "НЕТ".
    const auto next = form.TakeMonthlyReply(MonthReply(r.first, r.count, r.first == 130));
    if (!next) break;
    r = *next;
  }
  ASSERT_EQ(form.StringGrid1->rowCount(), 14);
  EXPECT_EQ(form.StringGrid1->item(0, 4)->text().toStdString(), "T работы");
  EXPECT_EQ(form.StringGrid1->item(1, 1)->text().toStdString(), "01/02/2024");
  EXPECT_EQ(form.StringGrid1->item(1, 4)->text().toStdString(), "0 дней 01:00:00");
  EXPECT_EQ(form.StringGrid1->item(3, 1)->text().toStdString(), "НЕТ");
  EXPECT_FALSE(form.PanelFumeVault->isHidden());
  testsupport::Screenshot(form, "lobus_archive_monthly");
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// The counter frame's "Прочитать все ...": one window per meter and view; a
// second request only brings it forward.
TEST(LobusArchiveFormGuiTest, OpenerMakesOneWindowPerMeterAndView) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  // A new daily window returns 0 and a new monthly one 1. An empty result means that the window
  // was already open.
  EXPECT_EQ(OpenLobusArchive(nullptr, kMeter, true, "00786777"), 0);
  EXPECT_EQ(OpenLobusArchive(nullptr, kMeter, false, "00786777"), 1);
  EXPECT_EQ(OpenLobusArchive(nullptr, kMeter, true, "00786777"), std::nullopt);
  EXPECT_EQ(OpenLobusArchive(nullptr, kMeter + 1, true, "00786778"), 0);
  QPointer<TFormLobusArchive> daily = FindLobusArchiveForm(kMeter, gasverify::LobusView::Daily);
  ASSERT_TRUE(daily);
  EXPECT_TRUE(daily->isVisible());
  // The opener has already asked for the first record, so the index stands at 0 and the status
  // line says so before any answer arrives.
  EXPECT_EQ(daily->Archive().RecordIndex(), 0);
  EXPECT_EQ(daily->StatusPanels[0]->text().toStdString(), "Чтение записи: 0");
  for (auto view : {gasverify::LobusView::Daily, gasverify::LobusView::Monthly}) {
    for (uint32_t id : {kMeter, kMeter + 1}) {
      // The second meter has no monthly window, so the search returns null for that pair.
      if (TFormLobusArchive* w = FindLobusArchiveForm(id, view)) w->close();
    }
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(daily.isNull());
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// The counters window as the archive window meets it: a stand-in workbench
// that queues nothing.
class LobusCountersBench final : public radio_counters::CounterWorkbench {
 public:
  explicit LobusCountersBench(std::string store) : store_(std::move(store)) {}
  bool QueueRamRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return false; }
  bool QueueFlashRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return false; }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t) override {}
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override {}
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return store_; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return false; }

 private:
  std::string store_;
};

// A 'G' packet of meter 12-345 (model 4) that gives its tile a volume.
BUFFER_PACKET LobusMeterGasPacket() {
  std::vector<uint8_t> bytes(30, 0);
  bytes[0] = 30;
  bytes[1] = 'G';
  bytes[2] = 345 & 0xFF;
  bytes[3] = 345 >> 8;
  bytes[4] = 12;
  bytes[5] = 30;
  bytes[10] = 0x39;
  bytes[11] = 0x30;
  bytes[14] = 6;
  bytes[15] = 21;
  bytes[16] = 36;
  // Model 4 appears in the counter's JSON as "mf":9, five more than the code.
  bytes[17] = 4;
  bytes[25] = 0xE8;
  bytes[26] = 0x03;
  // The checksum covers the finished bytes, so any field has to be set above this line.
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET p;
  p.SetPacket(bytes);
  p.Info.Address = 5;
  p.Info.Level = 100;
  return p;
}

// BuildArchiveJson returns objects joined by commas without brackets, so they are added here
// before parsing. An empty string becomes "[]" and passes too.
bool IsJsonArray(const std::string& objects) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + objects + "]"), &error);
  return error.error == QJsonParseError::NoError && doc.isArray();
}

// When the counters window knows the meter, its own object leads the
// archive JSON (in the chosen identifier form) and the monthly records take
// their "mf" from its model; the file saved and the upload get the same.
TEST(LobusArchiveFormGuiTest, CounterKnownToTheCountersWindowLeadsTheJson) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  testsupport::TempDir dir;
  LobusCountersBench bench(dir.File("Packets.dat"));
  TFastIniFile ini(dir.File("params.ini"));
  // The window is given the bench and the ini file without owning them, so both are declared
  // before it and outlive it. Cnts points to it from construction until it is destroyed.
  auto counters = std::make_unique<TCnts>(nullptr, bench, &ini);
  ASSERT_EQ(Cnts, counters.get());
  counters->ProcessPacket(LobusMeterGasPacket());
  const TFrameCnt* frame = Cnts->FindCounter(kMeter);
  ASSERT_NE(frame, nullptr);
  const std::string counter_short = radio_counters::CounterToJson(frame->data(), false, false);
  const std::string counter_serial = radio_counters::CounterToJson(frame->data(), false, true);
  ASSERT_EQ(counter_short.rfind("{\"id\":\"1200345\",\"mf\":9,", 0), 0u) << counter_short;
  ASSERT_EQ(counter_serial.rfind("{\"id\":\"00786777\",", 0), 0u) << counter_serial;

  TFormLobusArchive daily(nullptr, gasverify::LobusView::Daily, kMeter);
  // A total of 0 leaves record 0 as the whole read.
  daily.Archive().SetRecordTotal(0);
  int next = daily.NextRecord();
  while (next >= 0) next = *daily.TakeDailyAnswer(DailyAnswer(static_cast<uint8_t>(next), 5));
  const std::string record =
      R"({"id":"1200345","mf":6,"vl":123.4567,"tm":21.5,"pc":10,"fl":0,"ad":"2024-03-05 10:00:00"})";
  // The daily record keeps "mf":6 from its own model code 1, although the counter's object in
  // front of it says 9.
  EXPECT_EQ(daily.BuildArchiveJson(false), counter_short + "," + record);
  // Item 1 changes the id in the counter's object and in the records alike. The choice belongs to
  // this window: the monthly one made below still writes 1200345.
  daily.RadioGroupIdClick(1);
  EXPECT_EQ(daily.BuildArchiveJson(false).rfind(counter_serial + ",{\"id\":\"00786777\",\"mf\":6,", 0), 0u);
  EXPECT_EQ(daily.BuildArchiveJson(true).rfind(radio_counters::CounterToJson(frame->data(), true, true), 0), 0u);
  EXPECT_TRUE(IsJsonArray(daily.BuildArchiveJson(false)));
  EXPECT_TRUE(IsJsonArray(daily.BuildArchiveJson(true)));
  const std::string path = dir.File("archive.txt");
  dialogs.Expect("", IDOK, path);
  dialogs.Expect("Открыть сохраненный файл ?", IDNO);
  ASSERT_TRUE(daily.mSaveJSONClick());
  EXPECT_EQ(testsupport::ReadFileBytes(path).rfind(radio_counters::CounterToJson(frame->data(), true, true), 0), 0u);

  TFormLobusArchive monthly(nullptr, gasverify::LobusView::Monthly, kMeter, "12-345");
  gasverify::LobusArchive::RegisterRequest r = gasverify::LobusArchive::kFirstMonthRequest;
  for (int guard = 0; guard < 30; ++guard) {
    const auto step = monthly.TakeMonthlyReply(MonthReply(r.first, r.count, false));
    if (!step) break;
    r = *step;
  }
  const std::string months = monthly.BuildArchiveJson(false);
  EXPECT_EQ(months.rfind(counter_short + ",{\"id\":\"1200345\",\"mf\":9,\"vl\":77.0000,\"tm\":20.0,\"fl\":0,", 0), 0u)
      << months;
  // 5 is what monthly records get when no counter is known, so finding it here would mean that
  // some record missed the counter's model.
  EXPECT_EQ(months.find("\"mf\":5"), std::string::npos);
  EXPECT_TRUE(IsJsonArray(months));

  // The window gone, the archive stands alone again.
  counters.reset();
  EXPECT_EQ(Cnts, nullptr);
  // The counter is looked up at each build, so the same windows now start with their own records.
  // The daily window keeps its chosen serial, and the monthly records fall back to "mf":5.
  EXPECT_EQ(daily.BuildArchiveJson(false).rfind("{\"id\":\"00786777\",\"mf\":6,", 0), 0u);
  EXPECT_EQ(monthly.BuildArchiveJson(false).rfind("{\"id\":\"1200345\",\"mf\":5,", 0), 0u);
}

// The window's placement is kept in the placement file under its form name:
// restored when it is made, saved when it closes.
TEST(LobusArchiveFormGuiTest, PlacementComesFromAndGoesToThePlacementFile) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder folders;
  // The file name has to be set before a form is made, because the form reads its placement during
  // construction.
  PositionFileName = dir.File("position.ini");
  {
    TMYIniFile file(PositionFileName);
    foundation::WriteWindowPlacement(file, "FormLobusArchive", TWindowBounds{40, 50, 700, 400});
  }
  // Both views use the same section, so one stored placement serves them both.
  for (auto view : {gasverify::LobusView::Daily, gasverify::LobusView::Monthly}) {
    TFormLobusArchive form(nullptr, view, kMeter, "12-345");
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_EQ(form.size(), QSize(700, 400));
  }
  QPointer<TFormLobusArchive> form = new TFormLobusArchive(nullptr, gasverify::LobusView::Daily, kMeter);
  form->show();
  form->move(70, 80);
  // This size differs from the stored 700 x 400, so the values read back below must come from the
  // save on close.
  form->resize(1010, 430);
  form->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  {
    TMYIniFile file(PositionFileName);
    EXPECT_EQ(file.ReadInteger("FormLobusArchive", "Width", 0), 1010);
    EXPECT_EQ(file.ReadInteger("FormLobusArchive", "Height", 0), 430);
  }
}

}  // namespace
}  // namespace gasverify_ui
