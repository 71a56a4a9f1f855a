// The settings window's logic without the window: a found record shown in
// the controls, the edited values with their change markers, the check on
// OK, the loop vocabulary and the key roles.

#include "network/drbf_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace network;

ZIB_FIND_INFO_DRBF Found(int major, int minor) {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.5");
  r.Mac = StrToMac("00-04-A3-01-00-05");
  r.SubNetMask = StrToIp("255.255.255.0");
  r.BaudVal = 650;
  r.Flags = kFlagBroadcast | kFlagTelnet;
  SetFieldText(r.Text, 16, "Щит", 16);
  r.VersionH = static_cast<uint8_t>(major);
  r.VersionL = static_cast<uint8_t>(minor);
  return r;
}

struct Edited {
  ZIB_FIND_INFO_DRBF values;
  DrbfMarks marks;
};

Edited Mark(const DrbfFormValues& form, const ZIB_FIND_INFO_DRBF& found, int family) {
  Edited e{found, {}};
  MarkChanges(form, found, family, "", 0, e.values, e.marks);
  return e;
}

TEST(DrbfSettings, UnchangedControlsMarkNothing) {
  for (int family = 1; family <= 3; ++family) {
    const ZIB_FIND_INFO_DRBF found = Found(2, 18);
    EXPECT_TRUE(Mark(FormFromRecord(found, family), found, family).marks.none()) << family;
  }
}

// Bytes a box shows only in part (bit 0 of NetFlag, a byte read as "not
// 0" or by its bit 0) and bits no control shows (bit 7 of a code-reader
// block's flags): a box left as shown marks nothing and keeps the byte as
// found, so OK writes nothing the operator did not change.
TEST(DrbfSettings, BoxesLeftAsShownKeepTheBytesTheyShowInPart) {
  struct Case {
    const char* what;
    int family, minor;
    void (*set)(ZIB_FIND_INFO_DRBF&);
  };
  const Case cases[] = {
      {"code reader, flags bit 7", 3, 18, [](ZIB_FIND_INFO_DRBF& r) { r.Flags |= kFlagBit7; }},
      {"line adapter, NetFlag bit 1", 1, 18, [](ZIB_FIND_INFO_DRBF& r) { r.NetFlag = 0x03; }},
      {"line adapter, EnableUdp 5", 1, 18, [](ZIB_FIND_INFO_DRBF& r) { r.EnableUdp = 5; }},
      {"line adapter, Disable4001 2", 1, 18, [](ZIB_FIND_INFO_DRBF& r) { r.Disable4001 = 2; }},
      {"I/O controller, Dhcp 3", 2, 18, [](ZIB_FIND_INFO_DRBF& r) { r.Dhcp = 3; }},
      {"I/O controller, NetFlag 4", 2, 18, [](ZIB_FIND_INFO_DRBF& r) { r.NetFlag = 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZIB_FIND_INFO_DRBF found = Found(2, c.minor);
    c.set(found);
    const Edited e = Mark(FormFromRecord(found, c.family), found, c.family);
    EXPECT_TRUE(e.marks.none()) << e.marks.to_string();
    EXPECT_EQ(std::memcmp(e.values.Bytes(), found.Bytes(), kDrbfRecordSize), 0);
  }
  // A box changed writes its own byte: 1 or 0, DHCP only into bit 0.
  ZIB_FIND_INFO_DRBF found = Found(2, 18);
  found.NetFlag = 0x02;
  found.EnableUdp = 5;
  DrbfFormValues form = FormFromRecord(found, 1);
  form.dhcp = true;
  form.enable_udp = false;
  const Edited e = Mark(form, found, 1);
  EXPECT_TRUE(e.marks[mDhcp] && e.marks[mEnableUdp]);
  EXPECT_EQ(+e.values.NetFlag, 0x03);
  EXPECT_EQ(+e.values.EnableUdp, 0);
}

TEST(DrbfSettings, SpeedItemsAndTypedRates) {
  const ZIB_FIND_INFO_DRBF found = Found(2, 18);
  DrbfFormValues form = FormFromRecord(found, 1);
  EXPECT_EQ(+form.baud_item, 7);  // "9600"
  EXPECT_EQ(form.baud_text, "9600");
  ZIB_FIND_INFO_DRBF odd = found;
  odd.BaudVal = 1000;
  EXPECT_EQ(FormFromRecord(odd, 1).baud_item, 12);  // "Другая"
  EXPECT_EQ(FormFromRecord(odd, 1).baud_text, "6243");
  struct Case {
    const char* typed;
    uint16_t divider;
  };
  // A rate whose divider does not fit 16 bits (below 96, where 33 once
  // gave the wrapped 58320) or no number keeps the block's divider, stays
  // marked, and OK refuses it.
  for (const Case& c : {Case{"100", 62499}, Case{"115200", 53}, Case{"10", 650}, Case{"95", 650}, Case{"abc", 650}}) {
    form.baud_item = 12;
    form.baud_text = c.typed;
    Edited e = Mark(form, found, 1);
    EXPECT_EQ(+e.values.BaudVal, c.divider) << c.typed;
    EXPECT_TRUE(e.marks[mBaudVal]);
    std::string message;
    EXPECT_EQ(ApplyOk(form, found, 1, e.values, e.marks, &message), c.divider != 650) << c.typed;
  }
}

TEST(DrbfSettings, TextKeepsFifteenCharactersSoSixteenAreAChange) {
  ZIB_FIND_INFO_DRBF found = Found(2, 18);
  std::memcpy(found.Text, "0123456789ABCDEF", 16);
  DrbfFormValues form = FormFromRecord(found, 1);
  EXPECT_EQ(form.text, "0123456789ABCDEF");
  const Edited e = Mark(form, found, 1);
  EXPECT_TRUE(e.marks[mText]);
  EXPECT_EQ(FieldText(e.values.Text, 16), "0123456789ABCDE");
  ZIB_FIND_INFO_DRBF empty = Found(2, 18);
  empty.Text[0] = static_cast<char>(0xFF);
  EXPECT_EQ(FormFromRecord(empty, 1).text, "");
  EXPECT_FALSE(Mark(FormFromRecord(empty, 1), empty, 1).marks[mText]);
}

TEST(DrbfSettings, FlagBitsHaveTheirOwnMarkersAndTheByteOne) {
  const ZIB_FIND_INFO_DRBF found = Found(2, 18);
  DrbfFormValues form = FormFromRecord(found, 1);
  form.telnet = false;
  form.rs485 = true;
  const Edited e = Mark(form, found, 1);
  EXPECT_EQ(+e.values.Flags, kFlagBroadcast | kFlagRs485);
  EXPECT_TRUE(e.marks[mFlags] && e.marks[mTelnet] && e.marks[mRs485]);
  EXPECT_FALSE(e.marks[mBroadcast]);
}

TEST(DrbfSettings, AccessListOnOk) {
  ZIB_FIND_INFO_DRBF found = Found(2, 18);
  found.NetIp1 = StrToIp("192.168.1.0");
  found.NetIp2 = StrToIp("192.168.2.0");
  DrbfFormValues form = FormFromRecord(found, 1);
  EXPECT_EQ(+form.access_option, 2);
  EXPECT_TRUE(form.net_used[1]);
  // Option 1 with network 1 set: its first byte is cleared and marked.
  form.access_option = 1;
  Edited e = Mark(form, found, 1);
  std::string message;
  ASSERT_TRUE(ApplyOk(form, found, 1, e.values, e.marks, &message));
  EXPECT_EQ(e.values.NetIp1.b[0], 0);
  EXPECT_TRUE(e.marks[mNetIp1]);
  // Unticking network 2 clears only its first byte.
  form = FormFromRecord(found, 1);
  form.net_used[1] = false;
  e = Mark(form, found, 1);
  ASSERT_TRUE(ApplyOk(form, found, 1, e.values, e.marks, &message));
  EXPECT_EQ(e.values.NetIp2.b[0], 0);
  EXPECT_EQ(e.values.NetIp2.b[1], 168);
  EXPECT_TRUE(e.marks[mNetIp2]);
  // The list without network 1 stays open with its message.
  form = FormFromRecord(found, 1);
  form.net_ip[0] = "0.0.0.0";
  e = Mark(form, found, 1);
  EXPECT_FALSE(ApplyOk(form, found, 1, e.values, e.marks, &message));
  EXPECT_EQ(message, "Не задан IP адрес Сети 1...");
}

TEST(DrbfSettings, VersionsDecideWhatIsShown) {
  const DrbfFormValues old2 = FormFromRecord(Found(2, 3), 2);
  EXPECT_TRUE(old2.use_dallas_shown);
  EXPECT_FALSE(old2.new_loop_scheme);
  const DrbfFormValues new2 = FormFromRecord(Found(2, 4), 2);
  EXPECT_FALSE(new2.use_dallas_shown);
  EXPECT_TRUE(new2.new_loop_scheme);
  const DrbfFormValues adapter6 = FormFromRecord(Found(1, 6), 1);
  EXPECT_TRUE(adapter6.enable_udp_shown);
  EXPECT_FALSE(adapter6.dhcp_shown);
  EXPECT_TRUE(FormFromRecord(Found(1, 7), 1).dhcp_shown);
  EXPECT_TRUE(FormFromRecord(Found(1, 50), 2).temperature_shown);
  ZIB_FIND_INFO_DRBF reader = Found(1, 4);
  reader.TempPorogHi = 255;
  EXPECT_EQ(FormFromRecord(reader, 3).open_time, "3.0");
  reader.TempPorogHi = 45;
  DrbfFormValues form = FormFromRecord(reader, 3);
  EXPECT_EQ(form.open_time, "4.5");
  form.open_time = "2.5";
  Edited e = Mark(form, reader, 3);
  ASSERT_TRUE(ApplyOk(form, reader, 3, e.values, e.marks, nullptr));
  EXPECT_EQ(+e.values.TempPorogHi, 25);
  EXPECT_TRUE(e.marks[mOpenTime]);
}

// Number fields: either decimal separator; a changed text with anything
// left over or outside its field is refused on OK with the field, the text
// and the range, and never wrapped into the block's byte or word. A text
// left as the block's value shows it ("-1" for a timeout of 65535) stands.
TEST(DrbfSettings, ChangedNumberFieldsAreReadWholeAndRefusedOutsideTheirRange) {
  ZIB_FIND_INFO_DRBF found = Found(1, 7);
  found.TcpActivity = 65535;
  found.SymbolGap = 4;
  found.TempPorogHi = 45;
  struct Case {
    int family;
    std::string DrbfFormValues::*field;
    const char* text;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {
      {3, &DrbfFormValues::open_time, "2,5", nullptr},
      {3, &DrbfFormValues::open_time, "2.5", nullptr},
      {3, &DrbfFormValues::open_time, "2,5x", "Время открывания (сек): Значение «2,5x» не принято"},
      {3, &DrbfFormValues::open_time, "30", "Время открывания (сек): Значение «30» не принято"},
      {3, &DrbfFormValues::need_open_time, "300", "Время кнопки ВЫХОД (сек): Значение «300» не принято"},
      {1, &DrbfFormValues::tcp_activity, "70000", "Таймаут TCP соединения (мин): Значение «70000» не принято"},
      {1, &DrbfFormValues::tcp_activity, "5,5", "Таймаут TCP соединения (мин): Значение «5,5» не принято"},
      {1, &DrbfFormValues::tcp_activity, "-1", nullptr},
      {1, &DrbfFormValues::symbol_gap, "300", "Межблочный интервал (символов): Значение «300» не принято"},
      {1, &DrbfFormValues::baud_text, "50", "Cкорость (бит/c): Значение «50» не принято"},
      {1, &DrbfFormValues::server_port, "70000", "Номер порта сервера: Значение «70000» не принято"},
  };
  for (const Case& c : cases) {
    DrbfFormValues form = FormFromRecord(found, c.family);
    form.baud_item = 12;
    form.server_shown = true;
    form.server_port = "2001";
    form.*c.field = c.text;
    Edited e{found, {}};
    MarkChanges(form, found, c.family, "", 2001, e.values, e.marks);
    std::string message;
    const bool ok = ApplyOk(form, found, c.family, e.values, e.marks, &message, 2001);
    EXPECT_EQ(ok, c.refusal == nullptr) << c.text << ": " << message;
    if (c.refusal) {
      EXPECT_EQ(message.rfind(c.refusal, 0), 0u) << message;
      EXPECT_NE(message.find("введите число от"), std::string::npos) << message;
    }
    // Whatever happened, no byte or word took a wrapped value.
    EXPECT_EQ(+e.values.TcpActivity, 65535) << c.text;
    EXPECT_EQ(+e.values.SymbolGap, 4) << c.text;
  }
  // The door time typed with a comma is the time with a point (2,5 once
  // read as 2, giving 20).
  DrbfFormValues form = FormFromRecord(found, 3);
  form.open_time = "2,5";
  Edited e = Mark(form, found, 3);
  ASSERT_TRUE(ApplyOk(form, found, 3, e.values, e.marks, nullptr));
  EXPECT_EQ(+e.values.TempPorogHi, 25);
  // A refused field keeps the found value while it is marked as edited.
  form = FormFromRecord(found, 1);
  form.symbol_gap = "300";
  e = Mark(form, found, 1);
  EXPECT_EQ(+e.values.SymbolGap, 4);
  EXPECT_TRUE(e.marks[mSymbolGap]);
}

// A changed address is taken only whole: "10.0.0.300" (once written as
// 10.0.0.44), "10.1" or "10.0.0.5x" keep the block's own address, are
// marked, and OK names the field.
TEST(DrbfSettings, ChangedAddressesAreTakenWholeOrRefused) {
  ZIB_FIND_INFO_DRBF found = Found(2, 18);
  found.GateWay = StrToIp("10.0.0.1");
  found.NetIp1 = StrToIp("192.168.1.0");
  found.NetMask1 = StrToIp("255.255.255.0");
  struct Case {
    std::string DrbfFormValues::*field;
    const char* caption;
    DrbfMark mark;
    IpAddress ZIB_FIND_INFO_DRBF::*kept;
  };
  const Case fields[] = {
      {&DrbfFormValues::ip, "IP адрес", mIp, &ZIB_FIND_INFO_DRBF::Ip},
      {&DrbfFormValues::mask, "Маска подсети", mSubNetMask, &ZIB_FIND_INFO_DRBF::SubNetMask},
      {&DrbfFormValues::gateway, "Шлюз", mGateWay, &ZIB_FIND_INFO_DRBF::GateWay},
  };
  for (const Case& c : fields) {
    for (const char* typed : {"10.0.0.300", "10.1", "10.0.0.5x", "abc", "", "1.2.3.4.5", "256.0.0.1"}) {
      SCOPED_TRACE(std::string(c.caption) + " " + typed);
      DrbfFormValues form = FormFromRecord(found, 1);
      form.*c.field = typed;
      Edited e = Mark(form, found, 1);
      EXPECT_EQ(e.values.*c.kept, found.*c.kept);
      EXPECT_TRUE(e.marks[c.mark]);
      std::string message;
      EXPECT_FALSE(ApplyOk(form, found, 1, e.values, e.marks, &message));
      EXPECT_EQ(message.rfind(std::string(c.caption) + ": Адрес «" + typed + "» не принят", 0), 0u) << message;
    }
    DrbfFormValues form = FormFromRecord(found, 1);
    form.*c.field = "10.0.0.77";
    Edited e = Mark(form, found, 1);
    EXPECT_EQ(IpToStr(e.values.*c.kept), "10.0.0.77");
    EXPECT_TRUE(e.marks[c.mark]);
  }
  // The access list's networks alike.
  DrbfFormValues form = FormFromRecord(found, 1);
  form.net_ip[0] = "192.168.1.300";
  Edited e = Mark(form, found, 1);
  EXPECT_EQ(IpToStr(e.values.NetIp1), "192.168.1.0");
  std::string message;
  EXPECT_FALSE(ApplyOk(form, found, 1, e.values, e.marks, &message));
  EXPECT_EQ(message.rfind("Сеть 1: IP адрес сети: Адрес «192.168.1.300» не принят", 0), 0u) << message;
  form = FormFromRecord(found, 1);
  form.net_mask[0] = "255.255.255.256";
  e = Mark(form, found, 1);
  EXPECT_EQ(IpToStr(e.values.NetMask1), "255.255.255.0");
  EXPECT_FALSE(ApplyOk(form, found, 1, e.values, e.marks, &message));
  EXPECT_EQ(message.rfind("Сеть 1: Маска подсети: Адрес «255.255.255.256» не принят", 0), 0u) << message;
}

TEST(DrbfSettings, LoopVocabulary) {
  EXPECT_EQ(LoopTypeName(9, 2), "ВЫКЛЮЧЕН");
  EXPECT_EQ(LoopTypeName(9, 5), "ВЫКЛЮЧЕН");
  EXPECT_EQ(LoopTypeName(5, 4), "Пожарный активный (дымовой)");
  EXPECT_EQ(LoopTypeShortName(0, 4), "Охр.НЗ");
  EXPECT_EQ(LoopTypeShortName(0, 3), "Сух.конт.");
  EXPECT_EQ(LoopThresholdText(255), "R=Обрыв");
  EXPECT_EQ(LoopThresholdText(0), "R=0 ом");
  EXPECT_EQ(LoopThresholdText(128), "R=1к0");  // 10.21 V: 1016 ohms
}

TEST(DrbfSettings, ChoosingALoopTypeSetsItsStandardThresholds) {
  LoopRecord loops;
  loops.OhrMask[2] = 159;
  loops.OhrMask[3] = 212;
  loops.SkMask[1] = 196;
  ChooseLoopType(loops, 1, 5);
  EXPECT_EQ(loops.OhrMask[2], 60);
  EXPECT_EQ(loops.SkMask[1], 132);
  EXPECT_EQ(loops.OhrMask[3], 212);
  EXPECT_EQ(loops.ShType[1], 5);
  EXPECT_TRUE(loops.type_changed && loops.ohr_changed && loops.sk_changed);
  LoopRecord same;
  same.OhrMask[0] = 159;
  same.OhrMask[1] = 212;
  same.SkMask[0] = 196;
  ChooseLoopType(same, 0, 0);
  EXPECT_FALSE(same.type_changed || same.ohr_changed || same.sk_changed);
  // The same type again on a loop set by hand keeps its thresholds.
  LoopRecord tuned;
  tuned.ShType[2] = 3;
  tuned.OhrMask[4] = 10;
  tuned.OhrMask[5] = 250;
  tuned.SkMask[2] = 99;
  ChooseLoopType(tuned, 2, 3);
  EXPECT_EQ(tuned.OhrMask[4], 10);
  EXPECT_EQ(tuned.OhrMask[5], 250);
  EXPECT_EQ(tuned.SkMask[2], 99);
  EXPECT_FALSE(tuned.type_changed || tuned.ohr_changed || tuned.sk_changed);
}

TEST(DrbfSettings, LoopBandsAndTheStandardButton) {
  using S = LoopState;
  EXPECT_EQ(LoopBandStates(false, 4), (std::array<S, 4>{S::kOff, S::kOff, S::kOff, S::kOff}));
  EXPECT_EQ(LoopBandStates(false, 1), (std::array<S, 4>{S::kAlarm, S::kNorm, S::kNorm, S::kAlarm}));
  EXPECT_EQ(LoopBandStates(true, 1), (std::array<S, 4>{S::kNorm, S::kNorm, S::kAlarm, S::kAlarm}));
  EXPECT_EQ(LoopBandStates(true, 9)[0], S::kOff);
  EXPECT_EQ(LoopStateName(S::kFault), "Неисправность");
  EXPECT_EQ(LoopStateColour(S::kFault), 0xFF8080u);
  EXPECT_TRUE(IsStandardLoop(5, 60, 132, 212));
  EXPECT_FALSE(IsStandardLoop(0, 60, 132, 212));
  EXPECT_TRUE(StandardButtonVisible(159, 212, 247));  // type 4 at its own standard
  EXPECT_FALSE(StandardButtonVisible(159, 196, 212));
  EXPECT_EQ(LoopCodeAt(0), 0);
  EXPECT_EQ(LoopCodeAt(1), 255);
  EXPECT_EQ(LoopCodeAt(100), 156);
}

TEST(DrbfSettings, KeyRolesByZone) {
  EXPECT_EQ(KeyRoleOf(0, true, 2, true, 3).role, "Охрана 1");
  EXPECT_EQ(KeyRoleOf(3, true, 2, true, 3).role, "Охрана 2");
  EXPECT_EQ(KeyRoleOf(3, true, 2, true, 3).colour, 0x00FF00u);
  EXPECT_EQ(KeyRoleOf(23, true, 2, true, 3).role, "Охрана 8");
  EXPECT_EQ(KeyRoleOf(24, true, 2, true, 3).role, "Открывание");
  EXPECT_EQ(KeyRoleOf(5, true, 2, true, 0).role, "Открывание");
  EXPECT_EQ(KeyRoleOf(1, false, 2, false, 2).role, "Охрана");
  EXPECT_EQ(KeyRoleOf(1, false, 2, false, 2).colour, 0x91FF91u);
  EXPECT_EQ(KeyRoleOf(1, false, 1, false, 2).role, "");
}

}  // namespace
