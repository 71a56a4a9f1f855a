// Registry sections in the program settings file: round trip, stale
// sections, missing and wrong keys.

#include "instruments/device_registry.h"

#include <gtest/gtest.h>

#include "foundation/my_ini_file.h"
#include "instruments/device_factory.h"
#include "instruments/meter_devices.h"
#include "support/temp_dir.h"

namespace {

std::unique_ptr<rs_device> MakeNamed(uint32_t type, const std::string& name, const std::string& conn,
                                     const std::string& addr) {
  std::unique_ptr<rs_device> d(CreateDevice(type));
  d->set_name(name);
  d->set_conn(conn);
  d->set_dir("/x/" + name);
  d->set_addr(addr);
  return d;
}

TEST(DeviceRegistry, SaveLoadRoundTripAndNoStaleSections) {
  testsupport::TempDir dir;
  const std::string path = dir.File("ormix.ini");
  {
    device_registry reg;
    reg.devices.push_back(MakeNamed(5, "Счетчик кв. 12", "com3,6:0:0", "145,abcdef"));
    reg.devices.push_back(MakeNamed(13, "LBN", "udp,10.0.0.5:1030,250", ""));
    reg.devices.push_back(MakeNamed(1, "ТЭМ", "drbf,Дом 5,12,7:0:0", "7"));
    reg.devices[0]->serial = "00123";
    reg.devices[0]->password = "secret";
    reg.devices[0]->status = kStatusAnswered;
    reg.devices[0]->set_param("k", "v=1");
    reg.devices[0]->set_lasterr("Нет ответа");
    TMYIniFile file(path);
    file.WriteString("SETUP", "Other", "kept");
    reg.save(file);
  }
  device_registry loaded;
  {
    TMYIniFile file(path);
    loaded.load(file);
  }
  ASSERT_EQ(loaded.devices.size(), 3u);
  const rs_device& m = *loaded.devices[0];
  EXPECT_EQ(m.type, 5u);
  EXPECT_EQ(m.get_name().value, "Счетчик кв. 12");
  EXPECT_EQ(m.get_conn().value, "com3,6:0:0");
  EXPECT_EQ(m.connection.settings[0], 6);
  EXPECT_EQ(m.get_addr().value, "145,abcdef");
  EXPECT_EQ(dynamic_cast<const device_MERC230&>(m).number, 145);
  EXPECT_EQ(m.serial, "00123");
  // A password is kept in the desktop's keyring only: none runs here, so the
  // file never held it and the record read back has none.
  EXPECT_EQ(m.password, "");
  EXPECT_EQ(testsupport::ReadFileBytes(path).find("secret"), std::string::npos);
  EXPECT_EQ(m.status, kStatusAnswered);
  EXPECT_EQ(m.params, (std::vector<std::string>{"k=v=1"}));
  EXPECT_EQ(m.get_lasterr().value, "Нет ответа");
  EXPECT_EQ(loaded.devices[1]->connection.timeout, 250);
  EXPECT_EQ(loaded.devices[1]->status, kStatusNotTested);
  EXPECT_EQ(loaded.devices[2]->connection.text, "Дом 5");

  // Removing the last of three leaves no third section; the other sections of
  // the file stay; an instrument moved into a place loses nothing of its own
  // and takes nothing of the one before (no password, no parameters).
  loaded.devices.erase(loaded.devices.begin());
  {
    TMYIniFile file(path);
    loaded.save(file);
  }
  TMYIniFile file(path);
  EXPECT_FALSE(file.SectionExists("DEVICE3"));
  EXPECT_EQ(file.ReadString("SETUP", "Other", ""), "kept");
  EXPECT_EQ(file.ReadString("DEVICE1", "password", "absent"), "absent");
  EXPECT_EQ(file.ReadString("DEVICE1", "0", "absent"), "absent");
  device_registry again;
  again.load(file);
  ASSERT_EQ(again.devices.size(), 2u);
  EXPECT_EQ(again.devices[0]->get_name().value, "LBN");
}

TEST(DeviceRegistry, LoadingStopsAtAGapANamelessSectionOrAnUnknownType) {
  const struct {
    const char* text;
    size_t loaded;
  } cases[] = {
      {"[DEVICE1]\r\ntype=1\r\nname=a\r\n[DEVICE2]\r\ntype=1\r\nname=b\r\n[DEVICE4]\r\ntype=1\r\nname=d\r\n", 2},
      {"[DEVICE1]\r\ntype=1\r\nname=a\r\n[DEVICE2]\r\ntype=1\r\nconn=com1\r\n[DEVICE3]\r\nname=c\r\n", 1},
      {"[DEVICE1]\r\ntype=1\r\nname=a\r\n[DEVICE2]\r\ntype=77\r\nname=b\r\n", 1},
      {"[DEVICE1]\r\ntype=-3\r\nname=a\r\n", 0},
      {"[DEVICE1]\r\nname=a\r\nconn=nonsense\r\naddr=zz\r\n", 1},
      // A status that is no status value is not read as 0 or as its leading
      // digits: the list ends there.
      {"[DEVICE1]\r\nname=a\r\nconn=nonsense\r\naddr=zz\r\nstatus=x\r\n", 0},
      {"[DEVICE1]\r\ntype=1\r\nname=a\r\nstatus=2x\r\n", 0},
      {"[DEVICE1]\r\ntype=1\r\nname=a\r\nstatus=4\r\n[DEVICE2]\r\ntype=1\r\nname=b\r\nstatus=5\r\n", 1},
      {"[DEVICE1]\r\ntype=1\r\nname=a\r\n0=p\r\n1=q\r\n3=s\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("ormix.ini"), c.text);
    TMYIniFile file(dir.File("ormix.ini"));
    device_registry reg;
    reg.load(file);
    EXPECT_EQ(reg.devices.size(), c.loaded);
  }
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("ormix.ini"),
                              "[DEVICE1]\r\nname=a\r\nconn=nonsense\r\naddr=zz\r\n0=p\r\n1=q\r\n3=s\r\n");
  TMYIniFile file(dir.File("ormix.ini"));
  device_registry reg;
  reg.load(file);
  ASSERT_EQ(reg.devices.size(), 1u);
  // Wrong keys load as texts that the checks mark invalid; nothing is lost.
  EXPECT_EQ(reg.devices[0]->type, 0u);
  EXPECT_FALSE(reg.devices[0]->get_conn().valid);
  EXPECT_EQ(reg.devices[0]->get_conn().value, "nonsense");
  EXPECT_EQ(reg.devices[0]->params, (std::vector<std::string>{"p", "q"}));
}

}  // namespace
