// The stored lists of extra TDV-E receivers and radio packet servers.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "foundation/fast_ini_file.h"
#include "radio/receiver_lists.h"

namespace {

// Writes small ini texts to a temporary folder and checks which receivers and servers the planning
// functions start from them. The plan for receivers splits into address flags for the own site and
// a list of extra sites; the plan for servers is a plain list. Both lists are stored as a Count
// and sections numbered from 0. In the helper the unnamed stream closes at the end of its
// statement, so the text is written out before a TFastIniFile opens the path.
std::string WriteListsIni(const QTemporaryDir& dir, const std::string& text) {
  const std::string path = dir.filePath("params.ini").toStdString();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

TEST(RadioReceiverLists, ReadingStopsAtTheFirstMissingSection) {
  QTemporaryDir dir;
  TFastIniFile ini(WriteListsIni(dir,
                                 "[TDVE]\r\nCount=3\r\n[TDVE_0]\r\nConn=Дом 2\r\nAdr=3,4\r\nAuto=1\r\n"
                                 "[TDVE_2]\r\nConn=Дом 3\r\nAdr=7\r\n"));
  const auto plan = radio::PlanTdveReceivers(ini, "Дом 1", 5, {"Дом 1", "Дом 2", "Дом 3"});
  // Count says 3, but section TDVE_1 is absent, so TDVE_2 is not reached and Дом 3 gets no
  // receiver.
  ASSERT_EQ(plan.extra.size(), 1u);
  EXPECT_EQ(plan.extra[0].site_index, 1);
  // The array is indexed by address. Adr lists only 3 and 4; element 0 is set by Auto=1.
  EXPECT_EQ(plan.extra[0].addresses[3], 1);
  EXPECT_EQ(plan.extra[0].addresses[4], 1);
  EXPECT_EQ(plan.extra[0].addresses[0], 1);
  EXPECT_EQ(plan.main_addresses[5], 1);
}

// A damaged count or search flag is never read as 0, as its leading digits
// or as off: the start polls only the own receiver and no server, and says
// which line of the file is damaged.
TEST(RadioReceiverLists, DamagedListsStartNothingAndNameTheLine) {
  const std::string receiver = "[TDVE_0]\r\nConn=Дом 2\r\nAdr=3\r\n";
  const std::string server = "[RADIOCLIENT]\r\nCount=1\r\n[RADIOCLIENT_0]\r\nName=A\r\nAdr=h1:3700\r\n";
  // The damaged value is on line 4 of each file.
  for (const std::string& text :
       {"[SETUP]\r\nX=1\r\n[TDVE]\r\nCount=2x\r\n" + receiver + server,
        "[SETUP]\r\nX=1\r\n[TDVE_0]\r\nAuto=yes\r\nConn=Дом 2\r\n[TDVE]\r\nCount=1\r\n" + server,
        "[TDVE]\r\nCount=1\r\n[RADIOCLIENT]\r\nCount=abc\r\n" + receiver}) {
    SCOPED_TRACE(text);
    QTemporaryDir dir;
    const std::string path = WriteListsIni(dir, text);
    TFastIniFile ini(path);
    std::string refusal;
    const auto plan = radio::PlanTdveReceivers(ini, "Дом 1", 5, {"Дом 1", "Дом 2"}, &refusal);
    EXPECT_TRUE(plan.extra.empty());
    EXPECT_EQ(plan.main_addresses[5], 1);
    EXPECT_EQ(refusal.rfind("Файл " + path + " не загружен: неверное значение в строке 4: ", 0), 0u) << refusal;
    std::string error;
    EXPECT_TRUE(radio::PlanRadioClients(ini, &error).empty());
    EXPECT_EQ(error, refusal);
  }
}

TEST(RadioReceiverLists, OwnSiteEntryAddsToTheMainReceiver) {
  QTemporaryDir dir;
  TFastIniFile ini(WriteListsIni(dir,
                                 "[TDVE]\r\nCount=2\r\n[TDVE_0]\r\nConn=Дом 1\r\nAdr=8,9\r\nAuto=1\r\n"
                                 "[TDVE_1]\r\nConn=Нет такого\r\nAdr=7\r\n"));
  // The entry named like the own site adds 8 and 9 to address 5 and, through Auto=1, element 0.
  // The other entry names a site that isn't in the list and is passed over.
  const auto plan = radio::PlanTdveReceivers(ini, "Дом 1", 5, {"Дом 1"});
  EXPECT_TRUE(plan.extra.empty());
  EXPECT_EQ(plan.main_addresses[5], 1);
  EXPECT_EQ(plan.main_addresses[8], 1);
  EXPECT_EQ(plan.main_addresses[9], 1);
  EXPECT_EQ(plan.main_addresses[0], 1);
}

TEST(RadioReceiverLists, ServerEntryPortsAndNames) {
  struct Case {
    const char* adr;
    const char* host;
    uint16_t port;
  };
  // An empty port leaves the colon in the host, while port 0 takes it off; both fall back to 3600.
  for (const Case& c : {Case{"host:3700", "host", 3700}, Case{"host:", "host:", 3600},
                        Case{"10.0.0.1", "10.0.0.1", 3600}, Case{"host:0", "host", 3600},
                        Case{"host:65535", "host", 65535}}) {
    const auto e = radio::MakeRadioServerEntry("n", c.adr, "l", "p");
    ASSERT_TRUE(e.has_value()) << c.adr;
    EXPECT_EQ(radio::RadioServerEntryHost(*e), c.host) << c.adr;
    EXPECT_EQ(e->Port, c.port) << c.adr;
  }
  // A port that is no whole number 0..65535 is no port: never its leading
  // digits, 0 (the default) or cut to 16 bits.
  for (const char* adr : {"host:abc", "host:7x", "host:-1", "host:65536", "host:70000", "host:1 2"})
    EXPECT_FALSE(radio::MakeRadioServerEntry("n", adr, "l", "p").has_value()) << adr;
  radio::RADIOCLIENT_ENTRY e;
  radio::SetRadioServerEntryLogin(e, std::string(40, 'x'));
  // 31 of the 40 characters read back, so the text is cut and still ends with a zero inside the
  // field.
  EXPECT_EQ(std::string(e.Login).size(), 31u);
}

TEST(RadioReceiverLists, TwoEntriesOfOneNameStartOneClient) {
  QTemporaryDir dir;
  TFastIniFile ini(WriteListsIni(dir,
                                 "[RADIOCLIENT]\r\nCount=4\r\n"
                                 "[RADIOCLIENT_0]\r\nName=A\r\nAdr=h1:3700\r\n"
                                 "[RADIOCLIENT_1]\r\nName=A\r\nAdr=h2\r\n"
                                 "[RADIOCLIENT_2]\r\nName=B\r\nAdr=\r\n"
                                 "[RADIOCLIENT_3]\r\nName=C\r\nAdr=h3\r\n"));
  const auto clients = radio::PlanRadioClients(ini);
  // The second A is a repeat and B has an empty address, so A with h1 and C remain. Unlike a
  // missing receiver section, a skipped entry doesn't end the reading.
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(radio::RadioServerEntryHost(clients[0]), "h1");
  EXPECT_EQ(radio::RadioServerEntryName(clients[1]), "C");
  radio::RADIOCLIENT_ENTRY missing;
  EXPECT_EQ(radio::LoadRadioServerEntry(ini, 9, missing), radio::RadioServerLoad::kMissing);
}

TEST(RadioReceiverLists, WrittenListsReadBack) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("params.ini").toStdString();
  {
    // The inner block ends the writer's life before the path is opened again, so the checks read
    // the file and not the writer's memory.
    TFastIniFile ini(path, true);
    radio::SetTdveListCount(ini, 1);
    radio::SetTdveEntryConn(ini, 0, "Объект");
    radio::SetTdveEntryAdr(ini, 0, "1,2");
    radio::SetTdveEntryAuto(ini, 0, true);
    radio::SetRadioClientCount(ini, 1);
    radio::SetRadioClientAdr(ini, 0, "srv:3601");
  }
  TFastIniFile ini(path);
  EXPECT_EQ(radio::TdveListCount(ini), 1);
  EXPECT_EQ(radio::TdveEntryConn(ini, 0), "Объект");
  EXPECT_TRUE(radio::TdveEntryAuto(ini, 0));
  radio::RADIOCLIENT_ENTRY e;
  // No name was written for this entry and it still loads: the address is enough for kLoaded.
  ASSERT_EQ(radio::LoadRadioServerEntry(ini, 0, e), radio::RadioServerLoad::kLoaded);
  EXPECT_EQ(e.Port, 3601);
}
