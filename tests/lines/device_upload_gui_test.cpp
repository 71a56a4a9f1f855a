// The line search's uploads: firmware made with srec_cat written into the
// selected devices over a pseudo-terminal (the command sequence, the restart
// wait, "procha.txt", a falling write counter, a device of another ID, the
// extra block's wake-ups, Esc, bad files), and the raw sound image written
// and verified on an in-memory line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controllers/line_device_firmware.h"
#include "controllers/ui/firmware_raw_form.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ui/search_form.h"
#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/firmware_folder.h"
#include "support/hex_records.h"
#include "support/progress_recorder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

using Runs = std::vector<std::array<int, 4>>;

// Reads in binary mode so that the "\r\n" and lone "\n" of the report reach the comparison
// unchanged, and converts to UTF-8 to match the literals in the tests. A file that cannot be
// opened contributes no bytes, so a missing report shows up as a failed comparison.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return cp::Cp1251ToUtf8(s.str());
}

// The line commands to `address` with repeats folded: (data, command, times)
// with the address in front.
Runs CommandRuns(sim::LineBusSim& line, int address) {
  Runs runs;
  for (const auto& r : line.Transcript()) {
    // Filtering comes before folding, so a command to another address between two equal ones does
    // not split their run.
    if (r.address != address) continue;
    if (!runs.empty() && runs.back()[1] == r.data && runs.back()[2] == r.command)
      ++runs.back()[3];
    else
      runs.push_back({r.address, r.data, r.command, 1});
  }
  return runs;
}

SRufDevice Record(uint8_t address, uint8_t id, uint16_t version, uint8_t kind = 0) {
  SRufDevice d;
  d.address = address;
  d.id = id;
  d.version = version;
  d.kind = kind;
  return d;
}

// The search window on a list the test gives, with rows selected.
struct SearchOn {
  // The globals are set before the form is created, because nothing here fills its rows
  // afterwards. `folder` and `count` are members, so they are already built when this body runs.
  SearchOn(TZVDConnection* connection, const std::vector<SRufDevice>& devices) {
    saved_connection = CurrentConnection;
    CurrentConnection = connection;
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = folder.path();
    CurrentRufSearchList->Clear();
    for (const auto& d : devices) CurrentRufSearchList->Add(d);
    form = new TSearchForm(nullptr, false, 0);
  }
  ~SearchOn() {
    // The form goes first, while CurrentConnection still points at the connection it worked with;
    // only then is the earlier one put back.
    delete form;
    CurrentConnection = saved_connection;
  }
  // Replaces the selection. Rows are positions in the list, not addresses, and must exist:
  // topLevelItem gives null past the end.
  void Select(const std::vector<int>& rows) {
    form->ListView->clearSelection();
    for (int row : rows) form->ListView->topLevelItem(row)->setSelected(true);
  }
  std::string Cell(int row, int column) { return form->ListView->topLevelItem(row)->text(column).toStdString(); }

  testsupport::TempDir folder;
  testsupport::Setting<int> count{SiteCount, 1};
  TZVDConnection* saved_connection = nullptr;
  TSearchForm* form = nullptr;
};

// Two devices of ID 12 (addresses 3 and 4) and one of ID 13 (address 6) behind a pseudo-terminal.
// The list order is 3, 6, 4, so row 1 is the device of the other ID and row 2 is address 4. Each
// test selects rows, calls Flash and then checks the devices' memories, the line transcript, the
// report and the cells.
class FirmwareUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    image_ = testsupport::PatternBytes(300, 7);
    // The engineer's firmware file: a binary image converted by srec_cat.
    const std::string binary = folder_.dir().File("image.bin");
    { std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char*>(image_.data()), image_.size()); }
    // The ofstream above is a temporary that closes at the end of its statement, so srec_cat finds
    // the whole image on disk. The output name carries the ID and version the upload goes by: 12
    // and 7.
    ASSERT_TRUE(testsupport::RunProgram({"srec_cat", binary, "-binary", "-o",
                                         folder_.dir().File("firmware/lbn_12_7.hex"), "-intel", "-crlf"}));
    // The list holds copies of the shared pointers, but they lead to the same FlashMemory objects
    // the devices get below. Version 3 becomes 7 only through a completed write, which is how the
    // tests tell old from new.
    for (auto& m : {memory3_, memory4_}) {
      m->version = 3;
      m->version_after = 7;
    }
    site.line.SetDevice(3, sim::FlashableDevice(12, memory3_));
    site.line.SetDevice(4, sim::FlashableDevice(12, memory4_));
    site.line.SetDevice(6, sim::PlainDevice(13, 0x0101));
    ASSERT_TRUE(site.Ready());
    // Asked before the window is made, because the kind goes into its records and into the
    // expected report texts. Address 4 is simulated with the same ID, so it reuses the answer.
    kind12_ = static_cast<uint8_t>(site.connection->DetectDeviceType(3));
    search_ = std::make_unique<SearchOn>(
        site.connection.get(),
        std::vector<SRufDevice>{Record(3, 12, 3, kind12_), Record(6, 13, 0x0101), Record(4, 12, 3, kind12_)});
    // Bit 0 is the one PollingOn checks. It is set beforehand so that finding it set after an
    // upload means polling was left on.
    site.controller.WithState([](sim::ControllerState& s) { s.poll_low = 0x81; });
    // Drops the exchanges of the set-up, so transcripts begin with the first command of the
    // upload.
    site.line.ClearTranscript();
  }
  // The answer is queued before the trigger because the action runs the dialog and the whole
  // upload before it returns; the tests look at the results right after this call.
  void Flash(const char* file = "lbn_12_7.hex") {
    dialogs_.Expect("lbn_12_7.hex", IDOK, folder_.dir().File(std::string("firmware/") + file));
    search_->form->aFirmware->trigger();
  }
  std::string Report() { return ReadText(folder_.dir().File("procha.txt")); }
  // The start of a device's entry in the report. It ends in two spaces with no line break, since
  // the outcome follows on the same line: an error text at once, or the "\n" that opens the "БЫЛО"
  // line. Numbers are padded to three places, so address 3 prints as "  3".
  std::string Header(uint8_t address) {
    SRufDevice d = Record(address, 12, 3, kind12_);
    char text[256];
    std::snprintf(text, sizeof text, "Прошивка %s ID  12 по адресу %3u версия   3 (%s)...  ",
                  GetDeviceKindName(d).c_str(), address, GetDeviceModelName(d).c_str());
    return text;
  }
  bool PollingOn() {
    return site.controller.WithState([](sim::ControllerState& s) { return (s.poll_low & 1) != 0; });
  }

  testsupport::FirmwareFolderScope folder_;
  testsupport::ScriptedDialogs dialogs_;
  testsupport::ProgressRecorder progress_;
  testsupport::AskFlag ask{0};
  testsupport::Setting<int32_t> tries{TestOpros, 2};
  linebus::PtySite site;
  std::vector<uint8_t> image_;
  std::shared_ptr<sim::FlashMemory> memory3_ = std::make_shared<sim::FlashMemory>();
  std::shared_ptr<sim::FlashMemory> memory4_ = std::make_shared<sim::FlashMemory>();
  // Declared after `site`, so it is destroyed before it and the window never outlives its
  // connection.
  std::unique_ptr<SearchOn> search_;
  uint8_t kind12_ = 0;
};

TEST_F(FirmwareUpload, WritesEverySelectedDeviceOfTheFilesIdAndReports) {
  search_->Select({0, 1, 2});
  Flash();
  // Start at the firmware address, the bytes with 130 and 131 in turn, the
  // end (20 attempts: a restarting device does not answer it), the restart
  // wait (silent for three identity commands: two tries of two attempts),
  // the new identity.
  Runs expected = {{3, 33, 129, 1}};
  // Byte 0 goes with 130, byte 1 with 131, and so on. As neighbours differ in command, CommandRuns
  // keeps even two equal bytes in a row as separate entries.
  for (size_t i = 0; i < image_.size(); ++i) expected.push_back({3, image_[i], i % 2 ? 131 : 130, 1});
  expected.push_back({3, 0, 247, 20});
  // Three asks go unanswered and the fourth is answered, which ends the wait; the fifth is the
  // identity read that comes with the version command 248.
  expected.push_back({3, 0, 255, 5});
  expected.push_back({3, 0, 248, 1});
  EXPECT_EQ(CommandRuns(site.line, 3), expected);
  EXPECT_EQ(memory3_->bytes, image_);
  EXPECT_EQ(memory4_->bytes, image_);
  EXPECT_TRUE(CommandRuns(site.line, 6).empty()) << "the ID-13 device gets nothing";
  EXPECT_TRUE(PollingOn()) << "the controller's poll is back on";
  EXPECT_FALSE(site.connection->busy());

  SRufDevice d6 = Record(6, 13, 0x0101);
  const std::string path = folder_.dir().File("firmware/lbn_12_7.hex");
  const std::string was = "\nБЫЛО: ID=12 VER=3 TYPE=" + std::to_string(kind12_) + "\r\n";
  const std::string now = "СТАЛО: ID=12 VER=7 TYPE=" + std::to_string(kind12_) + "\r\nОК версия   7\r\n";
  // The whole file is compared, so order counts: entries follow the rows (3, 6, 4). The headline
  // counts the 3 selected devices although one is then refused, and that refusal does not stop the
  // device after it.
  EXPECT_EQ(Report(), "Прошивка 3 устройств ID  12 версия   7 из файла \"" + path + "\"...\r\n\r\n" + Header(3) + was +
                          now + "Прошивка " + GetDeviceKindName(d6) +
                          " ID  13 по адресу   6\r\n"
                          "ВНИМАНИЕ: ID устройства (13) не совпадает с ID прошивки (12) ! Прошивка не выполняется.\r\n" +
                          Header(4) + was + now);
  EXPECT_EQ(search_->Cell(0, 4), "7");
  EXPECT_EQ(search_->Cell(2, 4), "7");
  // Fatal on purpose: front() on an empty vector is undefined.
  ASSERT_FALSE(progress_.shows.empty());
  EXPECT_EQ(progress_.shows.front(),
            std::make_pair(300, std::string("  Выполняется запись прошивки, адрес 3... (Esc - прервать)")));
  EXPECT_NE(std::find(progress_.shows.begin(), progress_.shows.end(),
                      std::make_pair(300, std::string("Ожидание завершения...ESC-прервать..."))),
            progress_.shows.end());
}

TEST_F(FirmwareUpload, FallingCounterStopsOnlyThatDevice) {
  memory3_->drop_counter_at = 10;
  search_->Select({0, 2});
  Flash();
  // Bytes 0 to 10 were taken, eleven in all, before the counter's fall at 10 stopped the write.
  // The end command is not carried out, so `ended` stays false.
  EXPECT_EQ(memory3_->bytes.size(), 11u);
  EXPECT_FALSE(memory3_->ended);
  EXPECT_EQ(memory4_->bytes, image_) << "the next device is written all the same";
  const std::string report = Report();
  // Finding the next header directly after the error shows that no "БЫЛО" or "СТАЛО" lines are
  // written for a device that failed.
  EXPECT_NE(report.find(Header(3) + "Ошибка: Критический сбой адреса при перепрошивке устройства !\r\n" + Header(4)),
            std::string::npos)
      << report;
  EXPECT_EQ(search_->Cell(0, 4), "3");
}

// A device that restarts slowly: the 300 asks of the restart wait (two
// attempts each) go unanswered, and the ID read after them (ten attempts)
// finds it back; the write is reported done.
TEST_F(FirmwareUpload, ADeviceSilentThroughTheRestartWaitIsReadAllTheSame) {
  // 300 asks of two attempts use up 600 silent commands. The last 3 fall into the identity read,
  // whose fourth attempt is answered: 604 in all, within its ten.
  memory3_->restart_silence = 603;
  search_->Select({0});
  Flash();
  const Runs runs = CommandRuns(site.line, 3);
  // The index below is unsigned, so with fewer than two runs the subtraction would wrap.
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[runs.size() - 2], (std::array<int, 4>{3, 0, 255, 604}));
  EXPECT_EQ(runs.back(), (std::array<int, 4>{3, 0, 248, 1}));
  EXPECT_NE(Report().find("ОК версия   7"), std::string::npos) << Report();
  EXPECT_EQ(search_->Cell(0, 4), "7");
}

// A device that both searches found (a controller with block 34) has a row
// for each pass: with both rows selected it is written once, and both rows
// show its new version.
TEST_F(FirmwareUpload, DeviceFoundByBothSearchesIsWrittenOnce) {
  // `classic` is copied before search_mode is set, so the two records differ in that field alone.
  SRufDevice crc = Record(3, 12, 3, kind12_), classic = crc;
  crc.search_mode = 1;
  // The old window must go first. Otherwise the new one would save the test's connection, and the
  // old one's destructor would then put the earlier CurrentConnection back under it.
  search_.reset();
  search_ = std::make_unique<SearchOn>(site.connection.get(), std::vector<SRufDevice>{crc, classic});
  search_->Select({0, 1});
  EXPECT_EQ(search_->form->SelectedAddresses(), std::vector<uint8_t>{3});
  Flash();
  int starts = 0;
  // Adds the repeat count rather than 1, so a start sent twice in a row would count as two.
  for (const auto& run : CommandRuns(site.line, 3)) starts += run[2] == 129 ? run[3] : 0;
  EXPECT_EQ(starts, 1) << "one write of the device";
  EXPECT_EQ(memory3_->bytes, image_);
  EXPECT_EQ(Report().find("Прошивка 2 устройств"), std::string::npos) << Report();
  EXPECT_EQ(search_->Cell(0, 4), "7");
  EXPECT_EQ(search_->Cell(1, 4), "7");
  EXPECT_EQ(search_->Cell(0, 2), "Да");
  EXPECT_EQ(search_->Cell(1, 2), "");
}

TEST_F(FirmwareUpload, WrongEchoesOfTheControllerAreTriedAgain) {
  // Thirty blocks with a wrong echo from the controller in the middle of
  // the write (status reads among them, so some bytes are sent again after
  // the device took them): the alternating write commands let the device
  // take each byte once, the image arrives whole, and the line sees only
  // the selected device.
  site.controller.SetFault(sim::Fault::kWrongEcho, 30, 700, 200);
  search_->Select({0});
  Flash();
  ASSERT_EQ(memory3_->bytes.size(), image_.size());
  for (size_t i = 0; i < image_.size(); ++i) ASSERT_EQ(memory3_->bytes[i], image_[i]) << i;
  EXPECT_NE(Report().find("ОК версия   7"), std::string::npos) << Report();
  for (const auto& r : site.line.Transcript()) EXPECT_EQ(r.address, 3);
}

TEST_F(FirmwareUpload, EscEndsTheUploadAfterTheDeviceUnderWay) {
  progress_.cancel_at = 20;
  search_->Select({0, 2});
  Flash();
  // Cancelling at 20 leaves bytes 0 to 20 written: Esc cuts short the device under way, and the
  // next one is not started, unlike after a falling counter.
  EXPECT_EQ(memory3_->bytes.size(), 21u);
  EXPECT_TRUE(memory4_->bytes.empty());
  const std::string report = Report();
  EXPECT_NE(report.find("Ошибка: " + ErrorText(zvderr::kUserAbort) + " !\r\nОперация прервана пользователем...\r\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(PollingOn());
}

TEST_F(FirmwareUpload, ExtraBlockIsWokenAfterEachFailedTry) {
  site.line.SetDevice(20, sim::PlainDevice(30, 0x0100));
  // The device misses its first two starts.
  int misses = 2;
  // The original handler is copied out before it is replaced, so the wrapper can pass on to it.
  // With `misses` at 2, the first two starts get an empty reply and the third reaches the device.
  site.line.WithDevice(3, [&misses](sim::LineDevice& d) {
    auto start = d.commands[129];
    d.commands[129] = [start, &misses](uint8_t data) { return misses-- > 0 ? sim::LineReply{} : start(data); };
  });
  dialogs_.Expect("Введите адрес", IDOK, "20");
  search_->form->pmFictiveAdr->trigger();
  search_->Select({0});
  // Cleared after the address is entered, so that the transcript begins with the first start.
  site.line.ClearTranscript();
  Flash();
  const auto transcript = site.line.Transcript();
  ASSERT_GE(transcript.size(), 5u);
  const std::vector<std::array<int, 3>> first = {
      {3, 33, 129}, {20, 0, 255}, {3, 33, 129}, {20, 0, 255}, {3, 33, 129}};
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ((std::array<int, 3>{transcript[i].address, transcript[i].data, transcript[i].command}), first[i]) << i;
  EXPECT_EQ(memory3_->bytes, image_);
}

TEST_F(FirmwareUpload, BadFilesAreRefusedBeforeAnythingIsSent) {
  search_->Select({0});
  folder_.Put("lbn.bin", std::string(10, 'x'));
  dialogs_.Expect("lbn_12_7.hex", IDOK, folder_.dir().File("firmware/lbn.bin"));
  dialogs_.Expect("Неверное имя файла прошивки !", IDOK);
  search_->form->aFirmware->trigger();
  // An image larger than the device's room, and a file that is not there.
  folder_.Put("big_12_7.bin", std::string(70000, '\x55'));
  // The name is well formed, so this file gets past the name check and is refused for its size of
  // 70000 bytes.
  dialogs_.Expect("lbn_12_7.hex", IDOK, folder_.dir().File("firmware/big_12_7.bin"));
  dialogs_.Expect("Слишком большой размер файла прошивки", IDOK);
  search_->form->aFirmware->trigger();
  dialogs_.Expect("lbn_12_7.hex", IDOK, folder_.dir().File("firmware/none_12_7.bin"));
  dialogs_.Expect("", IDOK);
  search_->form->aFirmware->trigger();
  EXPECT_TRUE(site.line.Transcript().empty());
  // No selection; the line's controllers are left to the controller update.
  search_->Select({});
  // No file dialog is queued here: the selection is checked before a file is asked for.
  dialogs_.Expect("Не выделено ни одного устройства для прошивки !", IDOK);
  search_->form->aFirmware->trigger();
  (*CurrentRufSearchList)[0].id = 8;
  (*CurrentRufSearchList)[2].id = 8;
  // The IDs were changed in the list itself and the window was not rebuilt, so the upload takes
  // them from the list at the moment of the action. Two such devices are refused together; one
  // alone gets the other message.
  search_->Select({0, 2});
  dialogs_.Expect("Для прошивки ФНВ выберите его отдельно !", IDOK);
  search_->form->aFirmware->trigger();
  search_->Select({0});
  dialogs_.Expect("Обновление прошивки контроллера не поддерживается: протокол загрузчика контроллера программе не известен.", IDOK);
  search_->form->aFirmware->trigger();
  EXPECT_TRUE(site.line.Transcript().empty());
}

// ---------------------------------------------------------------------------
// Raw images

class SoundUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    site.line.SetDevice(3, sim::FlashableDevice(40, memory3_));
    site.line.SetDevice(4, sim::FlashableDevice(40, memory4_));
    ASSERT_TRUE(site.Ready());
    // The second record says kind 44, while the simulated device behind address 4 is built just
    // like the one at 3. The size limit therefore follows the record, not an answer from the line.
    search_ = std::make_unique<SearchOn>(site.connection.get(),
                                         std::vector<SRufDevice>{Record(3, 40, 1), Record(4, 119, 1, 44)});
    // Stands in for the user in the raw firmware window. The members are read each time the window
    // opens, so a test changes file_, verify_ or add_length_ between uploads. A dialog of another
    // type makes the cast throw.
    previous_runner_ = foundation::SetModalRunner([this](QDialog& dialog) {
      auto& form = dynamic_cast<TFormFirmwareRaw&>(dialog);
      form.FilenameBox->setText(QString::fromStdString(file_));
      form.RadioButton0->setChecked(true);
      // The box is read as hexadecimal: 0x2000 has the high byte 0x20 that the first test finds in
      // the device, whereas decimal 2000 would give 0x07.
      form.AdrBox->setText("2000");
      (verify_ ? form.VerifyButton : form.WriteButton)->setChecked(true);
      form.CheckBoxAddLen->setChecked(add_length_);
      return static_cast<int>(QDialog::Accepted);
    });
  }
  // The runner captured `this`, so it must be gone before the fixture is destroyed.
  void TearDown() override { foundation::SetModalRunner(previous_runner_); }
  // Writes a new phrase over the previous file and runs the action to its end. Set the flags and
  // the selection first.
  void Sound(size_t size) {
    sound_ = testsupport::PatternBytes(size, 11);
    file_ = folder_.Put("phrase.raw", std::string(sound_.begin(), sound_.end()));
    search_->form->aSound->trigger();
  }
  std::string Report() { return ReadText(folder_.dir().File("procha.txt")); }

  testsupport::FirmwareFolderScope folder_;
  testsupport::ScriptedDialogs dialogs_;
  testsupport::ProgressRecorder progress_;
  testsupport::AskFlag ask{0};
  linebus::MemorySite site;
  std::shared_ptr<sim::FlashMemory> memory3_ = std::make_shared<sim::FlashMemory>();
  std::shared_ptr<sim::FlashMemory> memory4_ = std::make_shared<sim::FlashMemory>();
  std::unique_ptr<SearchOn> search_;
  ModalRunner previous_runner_;
  std::vector<uint8_t> sound_;
  std::string file_;
  bool verify_ = false;
  bool add_length_ = false;
};

TEST_F(SoundUpload, PhraseIsPaddedToTheLimitAndVerified) {
  search_->Select({0});
  Sound(10000);
  // Fatal, because the comparisons below walk up to byte 10000 and beyond.
  ASSERT_EQ(memory3_->bytes.size(), 16384u);
  EXPECT_TRUE(memory3_->sound_start);
  EXPECT_EQ(memory3_->start_address_high, 0x20);
  EXPECT_TRUE(std::equal(sound_.begin(), sound_.end(), memory3_->bytes.begin()));
  // The rest of the 16384 bytes is filled with 0xFF: 16384 - 10000 = 6384.
  EXPECT_EQ(std::count(memory3_->bytes.begin() + 10000, memory3_->bytes.end(), 0xFF), 6384);
  EXPECT_EQ(Report(), "Прошивка 1 устройств из файла \"" + file_ + "\"\r\n\r\nЗапись звукового файла, адрес 3 ... ОК\r\n");
  EXPECT_EQ(progress_.shows.front(),
            std::make_pair(16384, std::string("Выполняется запись прошивки, адрес 3    (Esc - прервать)")));

  verify_ = true;
  // Triggered directly, not through Sound, to check the same file against what the device already
  // holds. The report then contains the latest run alone.
  search_->form->aSound->trigger();
  EXPECT_EQ(Report(), "Верификация прошивки 1 устройств из файла \"" + file_ +
                          "\"\r\n\r\nВерификация прошивки, адрес 3 ... ОК\r\n");
  // One flipped bit in the device's memory is enough for the check to fail.
  memory3_->bytes[7] ^= 0x01;
  search_->form->aSound->trigger();
  EXPECT_EQ(Report(), "Верификация прошивки 1 устройств из файла \"" + file_ +
                          "\"\r\n\r\nФайл не соответствует прошивке.\r\n");
}

TEST_F(SoundUpload, LengthFlagLongDevicesAndTheSixteenKilobyteQuestion) {
  add_length_ = true;
  search_->Select({0});
  Sound(1001);
  ASSERT_EQ(memory3_->bytes.size(), 16384u);
  // The length overwrites the first two bytes of the phrase, low byte first, and nothing is
  // shifted: byte 2 is still sound_[2]. F0 03 is 0x03F0 = 1008, the multiple of 16 next above
  // 1001.
  EXPECT_EQ(memory3_->bytes[0], 0xF0);
  EXPECT_EQ(memory3_->bytes[1], 0x03);
  EXPECT_EQ(memory3_->bytes[2], sound_[2]);

  add_length_ = false;
  site.line.ClearTranscript();
  dialogs_.Expect("превышает 16 Кб. Продолжить?", IDNO);
  // 20000 bytes exceed 16384 and the only device selected is not of kind 44, so the question
  // appears; "no" ends the upload before the line is used.
  Sound(20000);
  EXPECT_EQ(dialogs_.Shown().back().caption, "Прошивка RAW");
  EXPECT_TRUE(site.line.Transcript().empty());

  // With a kind-44 device selected the phrase goes whole, padded to 32 KB.
  search_->Select({0, 1});
  Sound(20000);
  ASSERT_EQ(memory4_->bytes.size(), 32768u);
  EXPECT_TRUE(std::equal(sound_.begin(), sound_.end(), memory4_->bytes.begin()));
  EXPECT_EQ(memory4_->bytes[20000], 0xFF);
  // The limit holds for the whole selection: with a kind-44 device in it, address 3 also gets
  // 32768 bytes and no question is asked.
  EXPECT_EQ(memory3_->bytes.size(), 32768u);
}

TEST_F(SoundUpload, SilentDeviceAndEsc) {
  site.line.SetDevice(3, sim::NoReplyDevice());
  search_->Select({0, 1});
  // Address 3 fails without reaching this mark, so the cancel falls on address 4, which keeps
  // bytes 0 to 100.
  progress_.cancel_at = 100;
  Sound(500);
  EXPECT_EQ(Report(), "Прошивка 2 устройств из файла \"" + file_ +
                          "\"\r\n\r\nОшибка обмена с устройством.\r\nОперацая прервана пользователем.\r\n");
  EXPECT_EQ(memory4_->bytes.size(), 101u);
  dialogs_.Expect("Не получилось открыть файл прошивки!", IDOK);
  // Set after Sound, which would overwrite file_ with the path of a file that exists.
  file_ = folder_.dir().File("missing.raw");
  search_->form->aSound->trigger();
}

}  // namespace
