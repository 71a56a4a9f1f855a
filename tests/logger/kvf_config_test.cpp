// The logger's configuration record and its ".uspd" settings file: the text
// fields cut to their size, the channel names, the sections written and
// read, and a save that fails half-way.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/fast_ini_file.h"
#include "logger/kvf_check.h"
#include "logger/kvf_config.h"
#include "logger/kvf_frames.h"
#include "logger/kvf_link.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

// Starts from an all-zero record, so every channel not listed has an empty name. Each address
// tells its channel: channel 1 gets 101, channel 5 gets 105.
logger::KVF_CONFIG KvfNamedChannels(std::initializer_list<size_t> named) {
  logger::KVF_CONFIG config{};
  for (size_t n : named) {
    config.Channels[n].SetName("ch" + std::to_string(n));
    config.Channels[n].Adr = static_cast<uint16_t>(100 + n);
    config.Channels[n].Mul = 2.5;
  }
  return config;
}

TEST(KvfConfig, TextFieldsEndInsideTheirField) {
  logger::KVF_CONFIG config{};
  // The setter leaves room for the closing zero, so 25 letters become 19.
  config.SetPassword(std::string(25, 'p'));
  EXPECT_EQ(config.GetPassword(), std::string(19, 'p'));
  config.SetLogin("Оператор");
  EXPECT_EQ(config.Login[0], '\xCE');  // Windows Cyrillic in the record
  EXPECT_EQ(config.GetLogin(), "Оператор");
  // The whole field is filled, leaving no closing zero. The getter must stop at the field's end by
  // itself and gives 15 characters instead of running into the next field.
  std::memset(config.Prefix, 'z', sizeof config.Prefix);
  EXPECT_EQ(config.GetPrefix(), std::string(15, 'z'));
  logger::KVF_CHANNEL& channel = config.Channels[0];
  channel.SetName("ABCDEFGHI");
  EXPECT_EQ(channel.GetName(), "ABCDEFGH");
  // A name of 0xFF bytes reads as empty. The getter also changes the record: after the call the
  // name's bytes are cleared, as the check of Name[7] shows.
  std::memset(channel.Name, 0xFF, sizeof channel.Name);
  EXPECT_EQ(channel.GetName(), "");
  EXPECT_EQ(channel.Name[7], 0);
  // The defaults replace only the low three bits of ChanSetup. 0xF8 | 5 is 0xFD and becomes 0xFA,
  // so the upper five bits are kept and the low ones turn from 5 into 2.
  channel.ChanSetup = 0xF8 | 5;
  channel.SetDefaults();
  EXPECT_EQ(channel.RegSetup, 3);
  EXPECT_EQ(channel.ChanSetup, 0xFA);
  EXPECT_DOUBLE_EQ(channel.Mul, 1.0);
  // The value needs nine bits. Its low byte 0xA0 lies in DeviceData[0], and reading back 0x1A0
  // proves that the ninth bit is stored as well.
  config.SetAkronFlags(0x1A0);
  EXPECT_EQ(config.DeviceData[0], 0xA0);
  EXPECT_EQ(config.GetAkronFlags(), 0x1A0);
}

TEST(KvfConfig, SavingStopsAtTheFirstUnnamedChannel) {
  testsupport::TempDir dir;
  // Channel 2 has no name, so the named channel 5 behind the gap is not written either.
  logger::KVF_CONFIG config = KvfNamedChannels({0, 1, 5});
  config.SetPassword("pw");
  config.DeviceData[3] = 9;
  const std::string path = dir.path() + "/a.uspd";
  ASSERT_TRUE(config.SaveToFile(path));
  // The file is opened with the plain ini reader and not with LoadFromFile, so a mistake made
  // alike in saving and loading cannot cancel itself out.
  TFastIniFile ini(path);
  EXPECT_TRUE(ini.SectionExists("MODBUS_0"));
  EXPECT_TRUE(ini.SectionExists("MODBUS_1"));
  EXPECT_FALSE(ini.SectionExists("MODBUS_2"));
  EXPECT_FALSE(ini.SectionExists("MODBUS_5"));
  EXPECT_EQ(ini.ReadInteger("MODBUS_1", "Adr", 0), 101);
  // Empty texts are left out of the file, and so are zero bytes of the device data: byte 3 holds 9
  // and has a key, byte 0 has none.
  EXPECT_FALSE(ini.ValueExists("MODBUS_1", "Unit"));
  EXPECT_EQ(ini.ReadInteger("DATA", "3", 0), 9);
  EXPECT_FALSE(ini.ValueExists("DATA", "0"));
  EXPECT_FALSE(ini.ValueExists("CFG", "DevicePassword"));
  EXPECT_FALSE(ini.ValueExists("CFG", "SerNum"));
}

TEST(KvfConfig, RoundTripKeepsWhatTheFileHoldsAndLeavesTheRest) {
  testsupport::TempDir dir;
  logger::KVF_CONFIG saved = KvfNamedChannels({0, 1});
  saved.Period = 900;
  saved.SrvPort = 3050;
  saved.SetSrvName("gks.example.org");
  // The top bit is set here, and DevicePeriod below has all its bits set. Both lie above the range
  // of a signed 32-bit number and must come back unchanged.
  saved.Flags = 0x80C00013u;
  // The comma joins two assignments in one loop body: the types run from 244 to 251 and the
  // attributes from 0 to 7, so two swapped entries would be noticed.
  for (int i = 0; i < 8; ++i) saved.Type[i] = static_cast<uint8_t>(244 + i), saved.Attrib[i] = static_cast<uint8_t>(i);
  saved.AnZero[1] = -17;
  saved.AnDiv[0] = 1241.5f;
  saved.THighLimit = -40;
  saved.DevicePeriod = 0xFFFFFFFFu;
  saved.SetDevicePassword("пароль");
  saved.Channels[1].SetUnit("кВт");
  saved.Channels[1].SetFormat("0.00");
  saved.Channels[1].SetComments("ввод 1");
  saved.Channels[1].Mul = 0.123456;
  const std::string path = dir.path() + "/b.uspd";
  ASSERT_TRUE(saved.SaveToFile(path));
  logger::KVF_CONFIG loaded{};
  // These two are set before loading because the file does not hold them. A load must leave them
  // alone and not reset them to zero or a default.
  loaded.SerNum = 777;
  loaded.OutType = 249;
  ASSERT_TRUE(loaded.LoadFromFile(path));
  EXPECT_EQ(loaded.SerNum, 777u);
  EXPECT_EQ(loaded.OutType, 249);
  EXPECT_EQ(loaded.Period, 900u);
  EXPECT_EQ(loaded.SrvPort, 3050u);
  EXPECT_EQ(loaded.GetSrvName(), "gks.example.org");
  EXPECT_EQ(loaded.Flags, 0x80C00013u);
  EXPECT_EQ(0, std::memcmp(loaded.Type, saved.Type, 8));
  EXPECT_EQ(0, std::memcmp(loaded.Attrib, saved.Attrib, 8));
  EXPECT_EQ(loaded.AnZero[1], -17);
  EXPECT_FLOAT_EQ(loaded.AnDiv[0], 1241.5f);
  EXPECT_EQ(loaded.THighLimit, -40);
  EXPECT_EQ(loaded.DevicePeriod, 0xFFFFFFFFu);
  EXPECT_EQ(loaded.GetDevicePassword(), "пароль");
  EXPECT_EQ(loaded.Channels[1].GetUnit(), "кВт");
  EXPECT_EQ(loaded.Channels[1].GetComments(), "ввод 1");
  EXPECT_DOUBLE_EQ(loaded.Channels[0].Mul, 2.5);
  // The channel multiplier is a double: the file's six decimals come back
  // as written, not narrowed to a float on the way to the logger.
  EXPECT_DOUBLE_EQ(loaded.Channels[1].Mul, 0.123456);
  // The file ends with channel 1, so the next channel has an empty name.
  EXPECT_EQ(loaded.Channels[2].Name[0], 0);
}

TEST(KvfConfig, LoadingGapsDefaultsAndMissingFiles) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/c.uspd";
  // Section MODBUS_1 is absent on purpose: loading stops at this gap and never takes the name
  // "third". The 25 letters of the password test the cut on the way in.
  const std::string text =
      "[CFG]\r\nPassword=" + std::string(25, 'q') +
      "\r\n[MODBUS_0]\r\nName=first\r\nAdr=5\r\n[MODBUS_2]\r\nName=third\r\n";
  ASSERT_TRUE(sys::WriteFileAtomically(path, text));
  // Channels 1 to 3 hold names before the load, which shows that channels the file does not supply
  // are cleared and not left over from the earlier record.
  logger::KVF_CONFIG config = KvfNamedChannels({0, 1, 2, 3});
  config.DeviceData[0] = 7;
  ASSERT_TRUE(config.LoadFromFile(path));
  EXPECT_EQ(config.GetPassword(), std::string(19, 'q'));
  EXPECT_EQ(config.Channels[0].GetName(), "first");
  EXPECT_EQ(config.Channels[0].Adr, 5);
  for (size_t n = 1; n < 16; ++n) EXPECT_EQ(config.Channels[n].Name[0], 0) << n;
  // Keys missing from the file take defaults here instead of keeping the record's zeros, unlike
  // the serial number, which a load leaves alone.
  EXPECT_EQ(config.Period, 3600u);
  EXPECT_EQ(config.SrvPort, 3000u);
  EXPECT_EQ(config.GetPrefix(), "Kvf");
  EXPECT_EQ(config.Type[3], 255);
  EXPECT_FLOAT_EQ(config.AnHighLimit[1], 200.0f);
  EXPECT_EQ(config.BaudRate, 19200u);
  EXPECT_EQ(config.DevicePeriod, 14400u);
  // The 7 set before the load is gone. Saving leaves out zero bytes, so a missing byte must be
  // read as zero for the two to agree.
  EXPECT_EQ(config.DeviceData[0], 0);
  // The copy is compared byte by byte afterwards, so a load that fails must not have begun to
  // clear or fill the record.
  logger::KVF_CONFIG untouched = config;
  EXPECT_FALSE(untouched.LoadFromFile(dir.path() + "/missing.uspd"));
  EXPECT_EQ(0, std::memcmp(&untouched, &config, sizeof config));
}

TEST(KvfConfig, AFailedSaveLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/d.uspd";
  logger::KVF_CONFIG config = KvfNamedChannels({0});
  ASSERT_TRUE(config.SaveToFile(path));
  std::string before;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, before));
  // The changed period would make a newly written file differ from the old one, so equal contents
  // prove that the old file is still there.
  config.Period = 1;
  {
    testsupport::ScopedWriteFault full(path, 20);
    const services::FileSave saved = config.SaveToFile(path);
    // The result of a save is false on failure and carries a text with the reason for the caller
    // to show.
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.reason.empty());
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, before);
}

}  // namespace

namespace {

// The passwords of the configuration blocks and of the server login never
// reach the exchange journal.
TEST(KvfJournal, PasswordsAreHiddenInTheJournalCopy) {
  logger::KVF_CONFIG config{};
  config.SetPassword("s3cret");
  config.SetLogin("logger7");
  config.SetDevicePassword("meterpw");
  // The answer is put together as it comes from the line: the command letter, the main block, and
  // one byte in the place of the checksum, whose value does not matter to the copy.
  std::vector<uint8_t> main_answer{'C'};
  main_answer.insert(main_answer.end(), config.MainBlock().begin(), config.MainBlock().end());
  main_answer.push_back(0);
  const std::vector<uint8_t> shown = logger::KvfJournalCopy(main_answer, 'C', true);
  const std::string text(shown.begin(), shown.end());
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("logger7"), std::string::npos);
  // The command letter takes one byte and the password lies 136 bytes into the block. All twenty
  // bytes of the field turn into stars, although "s3cret" has six letters, so its length is not
  // shown either.
  EXPECT_EQ(text.substr(1 + 136, 20), std::string(20, '*'));
  // The last argument tells an answer (true) from a request (false). The write request carries the
  // same block and needs the same hiding.
  const std::vector<uint8_t> write = logger::KvfBlockRequest('W', config.MainBlock());
  const std::vector<uint8_t> write_shown = logger::KvfJournalCopy(write, 'W', false);
  EXPECT_EQ(std::string(write_shown.begin(), write_shown.end()).find("s3cret"), std::string::npos);
  const std::vector<uint8_t> x = logger::KvfBlockRequest('X', config.InterfaceBlock());
  const std::vector<uint8_t> x_shown = logger::KvfJournalCopy(x, 'X', false);
  EXPECT_EQ(std::string(x_shown.begin(), x_shown.end()).find("meterpw"), std::string::npos);
  // Here the password lies inside a server login that is itself wrapped in a 'Y' frame. The login
  // name next to it stays readable in the journal.
  const auto login = logger::KvfFieldRequest('Y', logger::KvfLoginRequest("logger7", "s3cret"));
  ASSERT_TRUE(login);
  const std::vector<uint8_t> login_shown = logger::KvfJournalCopy(*login, 'Y', false);
  const std::string login_text(login_shown.begin(), login_shown.end());
  EXPECT_EQ(login_text.find("s3cret"), std::string::npos);
  EXPECT_NE(login_text.find("logger7"), std::string::npos);
  // The frame itself is left as it is.
  EXPECT_NE(std::string(login->begin(), login->end()).find("s3cret"), std::string::npos);
}

// Every byte of the record belongs to a field of the merge: a record edited
// everywhere goes as edited, one edited nowhere as the logger holds it, and
// a field (a flag) edited alone takes the edit into the logger's record.
TEST(KvfMerge, EditedFieldsOverTheLoggersPresentRecord) {
  logger::KVF_CONFIG base{}, edited{}, present{};
  // Three different fill bytes show where each byte of the result comes from. A field left out of
  // the merge would bring 0x33 into the first result, which must be 0x22 throughout.
  std::memset(&base, 0x11, sizeof base);
  std::memset(&edited, 0x22, sizeof edited);
  std::memset(&present, 0x33, sizeof present);
  const logger::KVF_CONFIG all = logger::KvfMergeRecord(base, edited, present);
  EXPECT_EQ(std::memcmp(&all, &edited, sizeof all), 0);
  // Passing the base as the edited record means nothing was changed, so the present record must
  // come through whole.
  const logger::KVF_CONFIG none = logger::KvfMergeRecord(base, base, present);
  EXPECT_EQ(std::memcmp(&none, &present, sizeof none), 0);
  logger::KVF_CONFIG one = base;
  one.SrvPort = 3001;
  // Flags are merged bit by bit: only bit 2 differs from the base, so 0x33333333 in the logger
  // becomes 0x33333337 and its other bits stay.
  one.Flags = base.Flags ^ 0x4u;
  one.Channels[3].Mul = 2.5;
  const logger::KVF_CONFIG merged = logger::KvfMergeRecord(base, one, present);
  EXPECT_EQ(merged.SrvPort, 3001u);
  EXPECT_EQ(merged.Flags, present.Flags ^ 0x4u);
  EXPECT_EQ(merged.Channels[3].Mul, 2.5);
  EXPECT_EQ(merged.SerNum, present.SerNum);
  // The multiplier of this channel was edited and its name was not, so one channel can mix fields
  // from both records.
  EXPECT_EQ(std::memcmp(merged.Channels[3].Name, present.Channels[3].Name, sizeof merged.Channels[3].Name), 0);
}

// The AKRON-01 flags are check boxes of their own: one the operator
// changed does not take back another the logger got since the read; with
// another meter type the meter's data stays one field.
TEST(KvfMerge, AkronFlagsGoOneByOne) {
  logger::KVF_CONFIG base{}, edited{}, present{};
  base.DeviceType = edited.DeviceType = present.DeviceType = logger::kKvfDeviceAkron;
  base.SetAkronFlags(0x00A1);
  present.SetAkronFlags(0x00A9);  // flag 3 ticked behind the window's back
  edited.SetAkronFlags(0x0081);   // flag 5 unticked here
  // From 0xA1 to 0x81 the operator cleared only 0x20. Taking that bit out of the logger's 0xA9
  // gives 0x89, and the 0x08 set meanwhile survives.
  EXPECT_EQ(logger::KvfMergeRecord(base, edited, present).GetAkronFlags(), 0x0089);
  EXPECT_EQ(logger::KvfMergeRecord(base, base, present).GetAkronFlags(), 0x00A9);
  // Once the edited record has another meter type, its data wins as a whole: the result is 0x81
  // and the 0x08 from the logger is gone.
  edited.DeviceType = 3;
  EXPECT_EQ(logger::KvfMergeRecord(base, edited, present).GetAkronFlags(), 0x0081);
}

}  // namespace
