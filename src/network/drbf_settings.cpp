/*
 * Fills the settings form of an Ethernet block from its found record and turns the edited form
 * back into record bytes, with markers for what changed. MarkChanges stores the form into a copy
 * of the record, and ApplyOk then refuses bad input or makes the last adjustments to that same
 * copy, so it has to run second. Both learn what was edited by building the found record's form
 * again and comparing texts. The family number decides which control owns a shared byte or bit.
 * The loop and key functions below are plain lookups that keep nothing between calls.
 */
#include "network/drbf_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/typed_number.h"

namespace network {
namespace {

// The number fields of the window: a text the operator changed must hold
// one number of the field's range. A text still as the found record shows
// it is taken as the found value (the block's values are never refused).
struct NumberField {
  const char* caption;
  std::string DrbfFormValues::*text;
  double min, max;
  int decimals;
};

// By the formula in BaudItemOf, 96 gives 6250000 / 96 - 1 = 65103, while 95 would give 65788, more
// than the 65535 a divider can hold.
constexpr double kMinTypedBaud = 96;  // the lowest rate whose divider fits 16 bits

const NumberField kBaudField{"Cкорость (бит/c)", &DrbfFormValues::baud_text, kMinTypedBaud, 6250000, 0};
const NumberField kTcpActivityField{"Таймаут TCP соединения (мин)", &DrbfFormValues::tcp_activity, 0, 65535, 0};
const NumberField kSymbolGapField{"Межблочный интервал (символов)", &DrbfFormValues::symbol_gap, 0, 255, 0};
const NumberField kServerPortField{"Номер порта сервера", &DrbfFormValues::server_port, 0, 65535, 0};
// The time is kept as tenths in one byte, so 25.4 becomes 254. The value 255 is left out because
// FormFromRecord shows it, like 0, as "3.0".
const NumberField kOpenTimeField{"Время открывания (сек)", &DrbfFormValues::open_time, 0, 25.4, 1};
const NumberField kButtonTimeField{"Время кнопки ВЫХОД (сек)", &DrbfFormValues::need_open_time, 0, 255, 0};

// Compares texts, not numbers: "09600" typed over "9600" counts as an edit even though the value
// is the same.
bool Edited(const DrbfFormValues& f, const DrbfFormValues& shown, const NumberField& field) {
  return f.*field.text != shown.*field.text;
}

// The field's typed number; nothing when it is refused.
std::optional<double> Typed(const DrbfFormValues& f, const NumberField& field) {
  // The number of decimals picks the reader. Whole numbers go through the integer reader and come
  // back as double; the largest bound here, 6250000, is held exactly by a double.
  if (field.decimals > 0) return foundation::ReadFieldDecimal(f.*field.text, field.min, field.max);
  const std::optional<int64_t> whole = foundation::ReadFieldInteger(f.*field.text, static_cast<int64_t>(field.min),
                                                                   static_cast<int64_t>(field.max));
  if (!whole) return std::nullopt;
  return static_cast<double>(*whole);
}

// The message of the first changed field that is refused, empty when none.
std::string Refusal(const DrbfFormValues& f, const DrbfFormValues& shown, const NumberField& field) {
  // An unedited text passes even when it would not read. A stored TCP timeout of 65535 is shown as
  // "-1", outside 0..65535, and must not block OK.
  if (!Edited(f, shown, field) || Typed(f, field)) return std::string();
  return std::string(field.caption) + ": " +
         foundation::FieldRangeMessage(f.*field.text, field.min, field.max, field.decimals);
}

// Sets or clears, so running MarkChanges again after the operator undoes an edit also takes the
// marker away.
void Mark(DrbfMarks& marks, DrbfMark mark, bool changed) { marks.set(mark, changed); }

// An address field: its caption and text, checked whole (four numbers of
// 0..255 with dots, TryStrToIp) when it was changed; "10.0.0.300" once went
// into the block as 10.0.0.44.
struct AddressField {
  std::string caption;
  // Points into the two forms given to AddressFields, which must outlive the list; the caption is
  // the only text the entry owns.
  const std::string* typed;
  const std::string* shown;
};

std::vector<AddressField> AddressFields(const DrbfFormValues& f, const DrbfFormValues& shown) {
  std::vector<AddressField> fields = {{"IP адрес", &f.ip, &shown.ip},
                                      {"Маска подсети", &f.mask, &shown.mask},
                                      {"Шлюз", &f.gateway, &shown.gateway}};
  for (size_t k = 0; k < f.net_ip.size(); ++k) {
    // Captions count networks from 1, so index 0 is shown as "Сеть 1".
    const std::string net = "Сеть " + std::to_string(k + 1) + ": ";
    fields.push_back({net + "IP адрес сети", &f.net_ip[k], &shown.net_ip[k]});
    fields.push_back({net + "Маска подсети", &f.net_mask[k], &shown.net_mask[k]});
  }
  return fields;
}

// The typed address when it is one whole, else the found one; the marker
// tells a change, or an edit refused (which OK then names).
IpAddress TakeAddress(const std::string& typed, const std::string& shown, const IpAddress& found, DrbfMarks& marks,
                      DrbfMark mark) {
  IpAddress ip;
  // A text that reads is compared as an address, so another spelling of the found address sets no
  // marker.
  if (TryStrToIp(typed, ip)) {
    Mark(marks, mark, ip != found);
    return ip;
  }
  // Nothing readable was typed: the found address stays in the record, and the marker is set only
  // if the text was edited.
  Mark(marks, mark, typed != shown);
  return found;
}

// Builds the whole flag byte from the controls, starting at zero. Bit 7 has a meaning per family:
// RTS/CTS in family 1, the minus switch in family 2. For other families it comes out clear, and
// MarkChanges puts the found bit back for family 3.
uint8_t FlagsOf(const DrbfFormValues& f, int family) {
  // Parity takes bits 2..3, so parity 2 gives 0x08; the mask keeps a larger number out of the
  // neighbouring flags.
  uint8_t flags = static_cast<uint8_t>((f.parity & 3) << 2);
  if (f.two_stops) flags |= kFlagTwoStops;
  if (f.rs485) flags |= kFlagRs485;
  if (f.broadcast) flags |= kFlagBroadcast;
  if (f.telnet) flags |= kFlagTelnet;
  if (f.debug) flags |= kFlagDebug;
  if ((family == 1 && f.rts_cts) || (family == 2 && f.disable_minus)) flags |= kFlagBit7;
  return flags;
}

}  // namespace

const std::array<int, 12> kBaudRates = {100, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

int BaudItemOf(uint16_t divider) {
  // The division drops the fraction and the match must be exact: 9600 gives 651 - 1 = 650, so
  // divider 650 is item 7 and 649 is item 12, the free rate.
  for (size_t i = 0; i < kBaudRates.size(); ++i)
    if (6250000 / kBaudRates[i] - 1 == divider) return static_cast<int>(i);
  return 12;
}

DrbfFormValues FormFromRecord(const ZIB_FIND_INFO_DRBF& r, int family) {
  DrbfFormValues f;
  f.text = FieldText(r.Text, 16);
  f.login = FieldText(r.Login, 8);
  f.password = FieldText(r.Password, 8);
  f.ip = IpToStr(r.Ip);
  f.mask = IpToStr(r.SubNetMask);
  f.gateway = IpToStr(r.GateWay);
  f.mac = MacToStr(r.Mac);
  // There is no separate byte for the access mode: a zero first byte in network 1 means any
  // address. ApplyOk writes the mode back by the same rule.
  f.access_option = r.NetIp1.b[0] != 0 ? 2 : 1;
  for (int k = 0; k < 4; ++k) {
    f.net_ip[static_cast<size_t>(k)] = IpToStr(r.NetIp(k));
    f.net_mask[static_cast<size_t>(k)] = IpToStr(r.NetMask(k));
    if (k > 0) f.net_used[static_cast<size_t>(k)] = r.NetIp(k).b[0] != 0;
  }
  // Read as signed, so a stored value above 32767 is shown negative, 40000 as -25536. Left alone,
  // such a text keeps the found value.
  f.tcp_activity = std::to_string(static_cast<int16_t>(r.TcpActivity));
  f.baud_text = std::to_string(BaudFromDivider(r.BaudVal));
  f.baud_item = BaudItemOf(r.BaudVal);
  f.parity = (r.Flags >> 2) & 3;
  f.two_stops = r.Flags & kFlagTwoStops;
  f.rs485 = r.Flags & kFlagRs485;
  f.broadcast = r.Flags & kFlagBroadcast;
  f.telnet = r.Flags & kFlagTelnet;
  f.debug = r.Flags & kFlagDebug;
  // Filled for every family, though bit 7 is RTS/CTS only in family 1; FlagsOf reads it back only
  // there.
  f.rts_cts = r.Flags & kFlagBit7;
  if (family == 2) {
    f.use_dallas = r.NetFlag != 0;
    f.disable_minus = r.Flags & kFlagBit7;
    if (r.VersionH == 2 && r.VersionL >= 4) {
      f.use_dallas_shown = false;
      f.new_loop_scheme = true;
    }
    if (r.VersionL >= 6) {
      f.dhcp_shown = true;
      f.dhcp = r.Dhcp & 1;
    }
    if (r.VersionH == 1 && r.VersionL >= 50) {
      f.temperature_shown = true;
      // The clamp brings the stored bytes into the ranges 15..55 and 1..15 that ApplyOk enforces
      // again when it writes them.
      f.temp_hi = std::clamp<int>(r.TempPorogHi, 15, 55);
      f.temp_lo = std::clamp<int>(r.TempPorogLo, 1, 15);
    }
  } else if (family == 1) {
    f.symbol_gap_shown = r.VersionL >= 2;
    f.disable4001_shown = r.VersionL >= 4;
    if (r.VersionL >= 6) {
      f.enable_udp_shown = true;
      f.enable_udp = r.EnableUdp != 0;
    }
    if (r.VersionL >= 7) {
      f.dhcp_shown = true;
      // Family 1 keeps DHCP in bit 0 of NetFlag, the byte that tells use_dallas in family 2, which
      // has its own Dhcp byte.
      f.dhcp = r.NetFlag & 1;
    }
  } else {
    // Family 3 reuses two bytes: TempPorogHi holds the opening time in tenths of a second, so 35
    // is shown as "3.5", and SymbolGap holds the button time in whole seconds.
    const uint8_t v = r.TempPorogHi;
    f.open_time = v == 0 || v == 255 ? std::string("3.0") : std::to_string(v / 10) + "." + std::to_string(v % 10);
    f.need_open_time = std::to_string(r.SymbolGap);
    f.disable4001_shown = false;
    f.use_dallas_shown = false;
  }
  f.symbol_gap = std::to_string(r.SymbolGap);
  f.disable4001 = r.Disable4001 & 1;
  return f;
}

// Every group follows one pattern: store the control into the copy, then compare the result with
// the found record and set or clear the marker. Because the comparison is with the found record
// and not with the previous call, it can be run again after each edit. The temperature limits and
// family 3's times are not handled here but in ApplyOk.
void MarkChanges(const DrbfFormValues& f, const ZIB_FIND_INFO_DRBF& found, int family,
                 const std::string& given_server, uint16_t given_port, ZIB_FIND_INFO_DRBF& v, DrbfMarks& marks) {
  SetFieldText(v.Text, 16, f.text, 15);
  // The stored text is read back and compared, not the typed one, so a text the field could not
  // take in full is judged by what was kept.
  Mark(marks, mText, FieldText(v.Text, 16) != FieldText(found.Text, 16));
  SetFieldText(v.Login, 8, f.login, 7);
  Mark(marks, mLogin, FieldText(v.Login, 8) != FieldText(found.Login, 8));
  SetFieldText(v.Password, 8, f.password, 7);
  Mark(marks, mPassword, FieldText(v.Password, 8) != FieldText(found.Password, 8));
  // A number or address field that is changed but refused keeps the found
  // value and is marked; OK then names it.
  const DrbfFormValues shown = FormFromRecord(found, family);
  v.Ip = TakeAddress(f.ip, shown.ip, found.Ip, marks, mIp);
  v.SubNetMask = TakeAddress(f.mask, shown.mask, found.SubNetMask, marks, mSubNetMask);
  v.GateWay = TakeAddress(f.gateway, shown.gateway, found.GateWay, marks, mGateWay);
  v.Mac = StrToMac(f.mac);
  Mark(marks, mMac, v.Mac != found.Mac);
  for (int k = 0; k < 4; ++k) {
    const size_t i = static_cast<size_t>(k);
    // The markers alternate address and mask from mNetIp1 on, hence the step of two: k = 2 gives
    // mNetIp1 + 4, which is mNetIp3. Reordering the enum would break this.
    v.NetIp(k) = TakeAddress(f.net_ip[i], shown.net_ip[i], found.NetIp(k), marks, static_cast<DrbfMark>(mNetIp1 + 2 * k));
    v.NetMask(k) =
        TakeAddress(f.net_mask[i], shown.net_mask[i], found.NetMask(k), marks, static_cast<DrbfMark>(mNetMask1 + 2 * k));
  }
  // A listed rate wins over the rate text, which is looked at only for item 12.
  if (f.baud_item >= 0 && f.baud_item < 12) {
    v.BaudVal = DividerFromBaud(kBaudRates[static_cast<size_t>(f.baud_item)]);
    Mark(marks, mBaudVal, v.BaudVal != found.BaudVal);
  } else if (!Edited(f, shown, kBaudField)) {
    // The divider is kept, not worked out again from the text, because a whole rate cannot give
    // back every divider: 60000 stands for about 104.2 baud, while 104 gives 60095.
    v.BaudVal = found.BaudVal;
    Mark(marks, mBaudVal, false);
  } else {
    const std::optional<double> rate = Typed(f, kBaudField);
    v.BaudVal = rate ? DividerFromBaud(static_cast<int>(*rate)) : found.BaudVal;
    // A refused rate leaves the divider as found, so the comparison alone would show no change;
    // the first condition marks it.
    Mark(marks, mBaudVal, !rate || v.BaudVal != found.BaudVal);
  }
  // The edit test matters as much as the range: an untouched text must fall to the other branch,
  // where the found value is copied and the marker cleared.
  if (const std::optional<double> minutes = Typed(f, kTcpActivityField); minutes && Edited(f, shown, kTcpActivityField)) {
    v.TcpActivity = static_cast<uint16_t>(*minutes);
    Mark(marks, mTcpActivity, v.TcpActivity != found.TcpActivity);
  } else {
    v.TcpActivity = found.TcpActivity;
    Mark(marks, mTcpActivity, Edited(f, shown, kTcpActivityField));
  }
  v.Flags = FlagsOf(f, family);
  // A code-reader block shows bit 7 nowhere: it stays as found.
  if (family == 3) v.Flags = static_cast<uint8_t>((v.Flags & ~kFlagBit7) | (found.Flags & kFlagBit7));
  // Each set bit is a flag that differs. Both parity bits share one marker: going from parity 1 to
  // 2 changes 0x04 to 0x08, a difference of 0x0C, and sets mParity once.
  const uint8_t diff = v.Flags ^ found.Flags;
  Mark(marks, mRs485, diff & kFlagRs485);
  Mark(marks, mTwoStops, diff & kFlagTwoStops);
  Mark(marks, mParity, diff & kFlagParity);
  Mark(marks, mTelnet, diff & kFlagTelnet);
  Mark(marks, mBroadcast, diff & kFlagBroadcast);
  Mark(marks, mDebug, diff & kFlagDebug);
  Mark(marks, mBit7, diff & kFlagBit7);
  Mark(marks, mFlags, diff != 0);
  // A box left as shown keeps the found byte (it may hold more than the
  // box tells); a box changed writes 1 or 0.
  auto box = [](bool ticked, bool shown_ticked, uint8_t found_byte) -> uint8_t {
    // With a found byte of 5 the box is shown ticked: left alone it gives 5 again, unticked it
    // gives 0.
    return ticked == shown_ticked ? found_byte : (ticked ? 1 : 0);
  };
  if (family == 2) {
    v.NetFlag = box(f.use_dallas, shown.use_dallas, found.NetFlag);
    Mark(marks, mUseDallas, v.NetFlag != found.NetFlag);
  }
  if (const std::optional<double> gap = Typed(f, kSymbolGapField); gap && Edited(f, shown, kSymbolGapField)) {
    v.SymbolGap = static_cast<uint8_t>(*gap);
    Mark(marks, mSymbolGap, v.SymbolGap != found.SymbolGap);
  } else {
    // In family 3 this is not the last word on the byte: ApplyOk stores the button time there.
    v.SymbolGap = found.SymbolGap;
    Mark(marks, mSymbolGap, Edited(f, shown, kSymbolGapField));
  }
  v.Disable4001 = box(f.disable4001, shown.disable4001, found.Disable4001);
  Mark(marks, mDisable4001, v.Disable4001 != found.Disable4001);
  if (f.enable_udp_shown) {
    v.EnableUdp = box(f.enable_udp, shown.enable_udp, found.EnableUdp);
    Mark(marks, mEnableUdp, v.EnableUdp != found.EnableUdp);
  }
  if (f.dhcp_shown) {
    if (family == 1) {
      // DHCP is bit 0 of NetFlag; the other bits are no control's.
      v.NetFlag = static_cast<uint8_t>((found.NetFlag & ~1) | (f.dhcp ? 1 : 0));
      Mark(marks, mDhcp, v.NetFlag != found.NetFlag);
    } else if (family == 2) {
      v.Dhcp = box(f.dhcp, shown.dhcp, found.Dhcp);
      Mark(marks, mDhcp, v.Dhcp != found.Dhcp);
    }
  }
  // FormFromRecord never turns this group or the server group on, so they take part only when the
  // caller has filled and shown them.
  if (f.strategy_shown) {
    v.Strategy = static_cast<uint8_t>(f.strategy);
    Mark(marks, mStrategy, v.Strategy != found.Strategy);
    v.ArmDelay = static_cast<uint8_t>(f.arm_delay);
    Mark(marks, mArmDelay, v.ArmDelay != found.ArmDelay);
  }
  if (f.server_shown) {
    // The server address and port have no place in the record here; only their markers are set. A
    // port that does not read is marked too, so the edit is not lost from view.
    const std::optional<int64_t> port = foundation::ReadFieldInteger(f.server_port, 0, 65535);
    Mark(marks, mServerPort, !port || *port != given_port);
    Mark(marks, mServerAddress, f.server_address != given_server);
  }
}

// Checks in a fixed order and reports only the first refusal: addresses, speed, timeout, symbol
// gap, server port, then the two times of family 3. It changes nothing, so it can be called at any
// moment.
std::string NumberFieldRefusal(const DrbfFormValues& f, const ZIB_FIND_INFO_DRBF& found, int family,
                               uint16_t given_port) {
  const DrbfFormValues shown = FormFromRecord(found, family);
  std::string refusal;
  for (const AddressField& a : AddressFields(f, shown)) {
    IpAddress ip;
    if (*a.typed != *a.shown && !TryStrToIp(*a.typed, ip))
      return a.caption + ": Адрес «" + *a.typed + "» не принят: введите четыре числа от 0 до 255 через точку";
  }
  // With a listed rate chosen the rate text is not used, so a bad text left in it must not block
  // OK.
  if (f.baud_item < 0 || f.baud_item >= 12) refusal = Refusal(f, shown, kBaudField);
  if (refusal.empty()) refusal = Refusal(f, shown, kTcpActivityField);
  if (refusal.empty()) refusal = Refusal(f, shown, kSymbolGapField);
  // The port is edited only on its page (hidden, it holds the caller's).
  if (refusal.empty() && f.server_shown && !foundation::ReadFieldInteger(f.server_port, 0, 65535) &&
      f.server_port != std::to_string(given_port))
    refusal = std::string(kServerPortField.caption) + ": " +
              foundation::FieldRangeMessage(f.server_port, kServerPortField.min, kServerPortField.max);
  if (family == 3) {
    if (refusal.empty()) refusal = Refusal(f, shown, kOpenTimeField);
    if (refusal.empty()) refusal = Refusal(f, shown, kButtonTimeField);
  }
  return refusal;
}

// Works on the copy MarkChanges has filled. The refusal check comes before any write, but the
// demand for network 1 comes after some, so a false result does not mean the copy and markers are
// untouched.
bool ApplyOk(const DrbfFormValues& f, const ZIB_FIND_INFO_DRBF& found, int family, ZIB_FIND_INFO_DRBF& v,
             DrbfMarks& marks, std::string* message, uint16_t given_port) {
  // A changed number field that does not hold a number of its range keeps
  // the window open: nothing is wrapped into the block's bytes.
  if (const std::string refusal = NumberFieldRefusal(f, found, family, given_port); !refusal.empty()) {
    if (message) *message = refusal;
    return false;
  }
  if (f.temperature_shown) {
    v.TempPorogHi = static_cast<uint8_t>(std::clamp(f.temp_hi, 15, 55));
    Mark(marks, mTempPorogHi, v.TempPorogHi != found.TempPorogHi);
    v.TempPorogLo = static_cast<uint8_t>(std::clamp(f.temp_lo, 1, 15));
    Mark(marks, mTempPorogLo, v.TempPorogLo != found.TempPorogLo);
  }
  if (f.access_option == 2) {
    // Only the first unticked network is cleared (as the block expects the
    // list to end there).
    for (int k = 1; k < 4; ++k) {
      // With network 2 ticked and 3 and 4 not, only network 3 is cleared and network 4 keeps its
      // address.
      if (f.net_used[static_cast<size_t>(k)]) continue;
      // Zeroing the first byte is enough, since FormFromRecord looks at that byte alone; the other
      // three stay in the record.
      v.NetIp(k).b[0] = 0;
      Mark(marks, static_cast<DrbfMark>(mNetIp1 + 2 * k), v.NetIp(k) != found.NetIp(k));
      break;
    }
  }
  if (family == 3) {
    // Both were checked above; a text as found ("3.0" for an unset time)
    // that does not read keeps the found byte.
    if (const std::optional<double> seconds = Typed(f, kOpenTimeField)) {
      // The product is cut to a whole number of tenths, not rounded. For 2.3 the float product
      // lands on 23 exactly, and 23 is stored.
      v.TempPorogHi = static_cast<uint8_t>(static_cast<int>(static_cast<float>(*seconds) * 10.0f));
    } else {
      v.TempPorogHi = found.TempPorogHi;
    }
    Mark(marks, mOpenTime, v.TempPorogHi != found.TempPorogHi);
    const std::optional<double> button = Typed(f, kButtonTimeField);
    // Overwrites what MarkChanges put into SymbolGap from the symbol gap text, which family 3 does
    // not use.
    v.SymbolGap = button ? static_cast<uint8_t>(*button) : found.SymbolGap;
    Mark(marks, mButtonTime, v.SymbolGap != found.SymbolGap);
  }
  if (f.access_option == 2 && v.NetIp1.b[0] == 0) {
    if (message) *message = "Не задан IP адрес Сети 1...";
    return false;
  }
  if (f.access_option == 1 && v.NetIp1.b[0] != 0) {
    // The counterpart of the rule in FormFromRecord: without this zero the block would be read
    // back as limited to the list.
    v.NetIp1.b[0] = 0;
    marks.set(mNetIp1);
  }
  return true;
}

// The scale factor cancels out, leaving 1000 * code / (255 - code) ohms. Code 100 gives 645, shown
// as 640; code 128 gives 1007, shown as "1к0"; code 249 gives 41500, shown as a break.
std::string LoopThresholdText(uint8_t code) {
  const double voltage = code * 20.346 / 255;
  // Codes from 251 up reach 20 and take the fixed value, which also keeps code 255 from dividing
  // by zero.
  const long ohms = voltage >= 20 ? 65535 : static_cast<long>(voltage * 1000 / (20.346 - voltage));
  if (ohms > 40000) return "R=Обрыв";
  if (ohms >= 1000) return "R=" + std::to_string(ohms / 1000) + "к" + std::to_string((ohms % 1000) / 100);
  return "R=" + std::to_string((ohms / 10) * 10) + " ом";
}

namespace {

struct LoopNames {
  const char* name;
  const char* short_name;
};
// The row number is the stored loop type, so the order must not change. The off type is 4 here and
// 6 in the newer table.
constexpr LoopNames kOldLoops[] = {{"Сухой контакт", "Сух.конт."},
                                   {"Охранный", "Охр."},
                                   {"Пожарный", "Пож."},
                                   {"Дымовой", "Дым."},
                                   {"ВЫКЛЮЧЕН", "ВЫКЛ."}};
constexpr LoopNames kNewLoops[] = {{"Охранный нормальнозамкнутый", "Охр.НЗ"},
                                   {"Охранный нормальноразомкнутый", "Охр.НР"},
                                   {"Охранный пассивный", "Охр.пасс."},
                                   {"Охранный активный", "Охр.акт."},
                                   {"Пожарный пассивный", "Пож.пасс."},
                                   {"Пожарный активный (дымовой)", "Пож.акт."},
                                   {"ВЫКЛЮЧЕН", "ВЫКЛ"}};

// Out-of-range types are clamped into the table: 9 is named as switched off, and a negative type
// gets the first row. The reference stays valid, as both tables are constants.
const LoopNames& LoopEntry(int type, int minor_version) {
  if (minor_version >= 4) return kNewLoops[std::clamp(type, 0, 6)];
  return kOldLoops[std::clamp(type, 0, 4)];
}

}  // namespace

std::string LoopTypeName(int type, int minor_version) { return LoopEntry(type, minor_version).name; }
std::string LoopTypeShortName(int type, int minor_version) { return LoopEntry(type, minor_version).short_name; }
// The three functions together give 159/212/247 for type 4, 60/132/212 for type 5 and 159/196/212
// for the rest. They take no version, so a number gives the same thresholds in either vocabulary.
uint8_t StdLowerThreshold(int type) { return type == 5 ? 60 : 159; }
uint8_t StdMiddleThreshold(int type) { return type == 4 ? 212 : type == 5 ? 132 : 196; }
uint8_t StdUpperThreshold(int type) { return type == 4 ? 247 : 212; }

std::string LoopStateName(LoopState state) {
  switch (state) {
    case LoopState::kNorm: return "Норма";
    case LoopState::kAlarm: return "Срабатывание";
    case LoopState::kFault: return "Неисправность";
    case LoopState::kOff: break;
  }
  return "Выключен";
}

// The off colour also serves any value outside the enum, as the off name does in LoopStateName.
uint32_t LoopStateColour(LoopState state) {
  switch (state) {
    case LoopState::kNorm: return 0x00FF00;
    case LoopState::kAlarm: return 0xFF0000;
    case LoopState::kFault: return 0xFF8080;
    case LoopState::kOff: break;
  }
  return 0x808080;
}

// States run from the highest codes down. New type 4 with its standard thresholds is a fault above
// 247, an alarm between 212 and 247, normal between 159 and 212 and a fault below 159. Unknown
// types count as off.
std::array<LoopState, 4> LoopBandStates(bool new_scheme, int type) {
  using S = LoopState;
  if (!new_scheme) {
    switch (type) {
      case 0: return {S::kAlarm, S::kAlarm, S::kNorm, S::kNorm};
      case 1: return {S::kAlarm, S::kNorm, S::kNorm, S::kAlarm};
      case 2: return {S::kFault, S::kAlarm, S::kNorm, S::kFault};
      case 3: return {S::kFault, S::kNorm, S::kAlarm, S::kFault};
      default: return {S::kOff, S::kOff, S::kOff, S::kOff};
    }
  }
  switch (type) {
    case 0: return {S::kAlarm, S::kAlarm, S::kNorm, S::kNorm};
    case 1: return {S::kNorm, S::kNorm, S::kAlarm, S::kAlarm};
    case 2:
    case 3: return {S::kAlarm, S::kNorm, S::kNorm, S::kAlarm};
    case 4: return {S::kFault, S::kAlarm, S::kNorm, S::kFault};
    case 5: return {S::kFault, S::kNorm, S::kAlarm, S::kFault};
    default: return {S::kOff, S::kOff, S::kOff, S::kOff};
  }
}

bool IsStandardLoop(int type, uint8_t lower, uint8_t middle, uint8_t upper) {
  return lower == StdLowerThreshold(type) && middle == StdMiddleThreshold(type) && upper == StdUpperThreshold(type);
}

// Takes no type, unlike IsStandardLoop: a type 5 loop at its own standard 60/132/212 still shows
// the button.
bool StandardButtonVisible(uint8_t lower, uint8_t middle, uint8_t upper) {
  return !(lower == 159 && middle == 196 && upper == 212);
}

// The axis runs upwards: y = 1 gives 255 and y = 255 gives 1, while 0 and 256 both give 0. The
// second remainder is for pointers below the graph, where the first one is negative: y = 300 gives
// -44, then 212.
uint8_t LoopCodeAt(int y) { return static_cast<uint8_t>(((256 - y) % 256 + 256) % 256); }

// Loop 2 uses OhrMask[4] and [5] and SkMask[2]. The markers cover a whole array, not one loop, and
// are only ever set here, so clearing them is up to the caller.
void ChooseLoopType(LoopRecord& l, int loop, int type) {
  if (loop < 0 || loop > 7) return;
  // The type the loop has already keeps its thresholds, standard or not.
  if (l.ShType[loop] == type) return;
  l.ShType[loop] = static_cast<uint8_t>(type);
  l.type_changed = 1;
  auto set = [](uint8_t& at, uint8_t value, uint8_t& marker) {
    // From type 0 with standard thresholds to type 4, the lower one stays at 159 and is skipped;
    // the middle goes from 196 to 212 and the upper from 212 to 247.
    if (at == value) return;
    at = value;
    marker = 1;
  };
  set(l.OhrMask[2 * loop], StdLowerThreshold(type), l.ohr_changed);
  set(l.SkMask[loop], StdMiddleThreshold(type), l.sk_changed);
  set(l.OhrMask[2 * loop + 1], StdUpperThreshold(type), l.ohr_changed);
}

// Starts from the plain role, opening for a valid key and none for an empty row, and replaces it
// only for major version 2 when the row falls into a guard zone. Empty rows in a zone get the role
// as well, in a paler colour.
KeyRole KeyRoleOf(int a, bool valid, int version_high, bool eight_zones, int n) {
  KeyRole r;
  r.colour = valid ? 0xE8FFE8 : 0xFFFFFF;
  if (valid) r.role = "Открывание";
  if (version_high != 2) return r;
  if (eight_zones) {
    // Guards the division below; with no keys per zone there are no zones.
    if (n == 0) return r;
    // With 10 keys per zone, row 37 is in zone 3 and shown as "Охрана 4"; rows from 80 on are past
    // the eighth zone and keep the plain role.
    const int zone = a / n;
    if (zone > 7) return r;
    r.role = "Охрана " + std::to_string(zone + 1);
    if (valid) r.colour = zone % 2 ? 0x00FF00 : 0xC4FFFF;
    else r.colour = zone % 2 ? 0x91FF91 : 0xEAFFFF;
  } else if (a < n) {
    r.role = "Охрана";
    r.colour = valid ? 0x00FF00 : 0x91FF91;
  }
  return r;
}

}  // namespace network
