/*
 * Turns the rows of an equipment table into channels, equipment rows, legends, bindings, a poller
 * file, a map and, when a row of device kind 6 is present, three panel files. Run walks the rows
 * in order: a device row sets the current device, and the sensor rows below it add their channels
 * and bits to that device. Each channel goes through one method, which first gets its address and
 * then uses it in the binding, the poller record and the map item. The files are written after the
 * last row, because the map needs the address of the site channel, which is made last.
 */
#include "channels/gen/channel_generator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "channels/channel_tree.h"
#include "channels/channel_utils.h"
#include "channels/gk_thread.h"
#include "channels/poller_map_records.h"
#include "platform/codepage.h"
#include "services/file_backup.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/panel_tables.h"

namespace {

// The format must take the text as %s first and the number as %d second, as in "%s [%d]". Its own
// words and the number share the 64 bytes beyond the text; snprintf cuts what goes past them.
std::string GenFormat(const char* format, const std::string& text, int n) {
  std::vector<char> out(text.size() + 64);
  std::snprintf(out.data(), out.size(), format, text.c_str(), n);
  return out.data();
}
std::string GenFormatNumber(const char* format, int n) {
  char out[96];
  std::snprintf(out, sizeof out, format, n);
  return out;
}

// The first `n` characters of a UTF-8 text.
std::string GenCut(const std::string& utf8, int n) {
  size_t i = 0;
  for (int k = 0; k < n && i < utf8.size(); ++k) {
    // Steps over the first byte of a character and then over its continuation bytes (10xxxxxx), so
    // a cut cannot split a letter. "ЛБН-8" cut to 3 characters keeps 6 bytes, "ЛБН".
    ++i;
    while (i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return utf8.substr(0, i);
}

bool GenHas(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// One channel line of the generator's rules.
struct GenChannel {
  // 1 to 5. It is the A3 of the channel's address and, less one, the index of the group's next
  // number in t_.numbers.
  int group = 0;
  int dtype = 0;
  int subsystem = 0;
  std::string name;
  // Even when true, a binding needs an equipment row: Channel skips it while row_ is -1.
  bool bound = true;
  int binding = 0;
  bool links = true;        // the row's link text goes with the binding
  bool poller = false;      // a poller channel record
  int pollerType = 0;
  int pollerIndex = 0;
  int pollerKind = 2;
  // Set where the poller file is to show another name than the channel tree.
  std::string pollerName;   // the channel's name when empty
  bool map = true;
  int mapType = -1;         // the DTYPE when -1
  int subKind = 0;
  std::string mapName;
  bool mapLinks = false;
};

// UVL line requests.
enum class GenUvl { kFire, kMark, kGuard };

// One pass over one table. It keeps references to the caller's table, options, lists and sink, so
// these must outlive it. The state of the current device carries over from row to row, which makes
// the order of the rows part of the input.
class GenRun {
 public:
  GenRun(TVirovList& table, const SGkGeneratorOptions& o, TStringList* messages, TZVDList& equipment,
         TLegendList& legends, TChannelList& bindings, const SGkTreeSink& sink)
      : t_(table), o_(o), messages_(messages), eq_(equipment), legends_(legends), bindings_(bindings), sink_(sink),
        map_(table.collectorName) {}

  bool Run();

 private:
  void Message(const std::string& text) {
    if (messages_) messages_->Add(text);
  }
  void Count(GkCounter c, int n = 1) { t_.counters[c] += n; }
  bool AddGkGroup(uint16_t A1, uint16_t A2, const std::string& name, uint16_t A3) {
    // An A1 of 0 means that there is no address to add under, so nothing is sent to the sink.
    if (A1 == 0 || !sink_.addGroup) return false;
    return sink_.addGroup(A1, A2, GenCut(name, kGroupNameMax), A3);
  }
  bool AddGkChannel(uint16_t A1, uint16_t A2, int group, uint16_t& A4, int dtype, const std::string& name,
                    int subsystem, int param_type) {
    if (A1 == 0) return false;
    bool ok = false;
    // A channel of groups 1 to 5 takes the group's next number as its A4, and the count moves on
    // whether or not the sink accepts it. With numbers[0] = 1 the first channel of group 1 gets 1
    // and the next one 2. A sink may change A4, as it is passed by reference.
    if (group >= 1 && group <= 5) {
      A4 = static_cast<uint16_t>(t_.numbers[group - 1]);
      if (sink_.addChannel) ok = sink_.addChannel(A1, A2, static_cast<uint16_t>(group), A4, dtype,
                                                  GenCut(name, kChannelNameMax), subsystem, param_type);
      ++t_.numbers[group - 1];
    } else if (sink_.addChannel) {
      ok = sink_.addChannel(A1, A2, static_cast<uint16_t>(group), A4, dtype, GenCut(name, kChannelNameMax), subsystem,
                            param_type);
    }
    return ok;
  }
  SData Channel(const GenChannel& c);
  void DeviceRecord(const std::string& name, int type, uint8_t b82, uint8_t b83, int kind = 1);
  void Legend(int channel, const std::string& text) {
    // A legend belongs to an equipment row; a device that got none has no legends.
    if (row_ < 0) return;
    legends_.Add(static_cast<uint8_t>(row_), static_cast<uint8_t>(channel), GenCut(text, 149));
  }
  // Null when the current device has no equipment row. OrLeft and OrRight then do nothing, so
  // callers need no check of their own.
  SZvdRow* EqRow() { return row_ >= 0 && row_ < eq_.count() ? &eq_.rows()[row_] : nullptr; }
  void OrLeft(uint8_t bits) {
    if (SZvdRow* r = EqRow()) r->LEFT |= bits;
  }
  void OrRight(uint8_t bits) {
    if (SZvdRow* r = EqRow()) r->RIGHT |= bits;
  }
  void Uvl(GenUvl what, int cls, const std::string& text, int sub, int fragment = -1);
  void Device(int index, int kind);
  void Sensor(int index, int kind);
  void Egz5Inputs(int index);
  std::string Sfx(const char* model) const { return o_.comments ? std::string(" (") + model + ")" : std::string(); }
  std::string Pfx() const { return o_.addDeviceName ? device_name_ + " " : std::string(); }
  std::string Temperature(const char* model) { return device_name_ + " температура" + Sfx(model); }
  int SensorKindAt(int i) const { return i < t_.count ? RowSensorKind(t_.rows[i]) : 255; }

  TVirovList& t_;
  const SGkGeneratorOptions& o_;
  TStringList* messages_;
  TZVDList& eq_;
  TLegendList& legends_;
  TChannelList& bindings_;
  const SGkTreeSink& sink_;
  channels::TMapFileBuilder map_;
  // The bytes of the poller file, record after record in the order of the calls; Run saves them at
  // the end.
  std::string poller_;
  TUVL01List fire_{256};
  TUVL02List guard_{256};
  TUVLMessList uvl_messages_{512};
  // Set before the rows are walked, when the table holds a device of kind 6. Otherwise Uvl returns
  // at once and the three panel files are not written.
  bool uvl_ = false;
  // The row being handled and the current device.
  const TVirovRow* r_ = nullptr;
  uint16_t A1_ = 0;
  uint16_t A2_ = 0;
  // Kind of the last device row. Sensor reads it as the parent, and it decides which bits, records
  // and panel lines a sensor row makes.
  int device_kind_ = 0;
  std::string device_name_;
  // Column 9 of the device row. When it isn't 0, it replaces the sensor row's own number in the
  // detector counts of sensor kinds 2 and 5.
  int device_r_ = 0;
  int row_ = -1;  // the current device's equipment row; -1 when the table was full
  // Device rows still to be treated as lying behind the last device of kind 8; Run takes one off
  // after each device row.
  int behind_ = 0;
};

SData GenRun::Channel(const GenChannel& c) {
  uint16_t A4 = 0;
  // Comes first because it fills in A4, and the binding, the poller record and the map item all
  // carry the full address. The result is not looked at: a channel the tree didn't take still gets
  // its other records.
  AddGkChannel(A1_, A2_, c.group, A4, c.dtype, c.name, c.subsystem, 1);
  const SData address(A1_, A2_, static_cast<uint16_t>(c.group), A4);
  // The link text comes from the row in r_, so r_ must point at a row on every call, also for
  // channels that belong to no table row.
  const std::string links = c.links ? cp::Cp1251ToUtf8(r_->Column(11)) : std::string();
  if (c.bound && row_ >= 0)
    bindings_.AddChannel(c.binding, address.A1, address.A2, address.A3, address.A4, static_cast<uint8_t>(c.dtype),
                         static_cast<uint8_t>(row_), c.name, links);
  if (c.poller) {
    STrRecord record;
    FillTrChannel(record, c.pollerName.empty() ? c.name : c.pollerName, c.pollerKind, c.pollerType, address,
                  c.pollerIndex);
    WriteTrRecord(record, poller_);
  }
  if (c.map) {
    SMapItem item;
    FillMapItem(item, address, static_cast<uint8_t>(c.mapType < 0 ? c.dtype : c.mapType),
                static_cast<uint8_t>(c.subKind), 0, 0, 0, 20, c.mapName);
    if (c.mapLinks) channels::ParseMapLinks(r_->Column(11), item.links);
    map_.Add(item);
  }
  return address;
}

void GenRun::DeviceRecord(const std::string& name, int type, uint8_t b82, uint8_t b83, int kind) {
  STrRecord record;
  FillTrDevice(record, name, kind, type, static_cast<uint8_t>(RowDeviceAddress(*r_)), b82, b83);
  WriteTrRecord(record, poller_);
}

void GenRun::Uvl(GenUvl what, int cls, const std::string& text, int sub, int fragment) {
  // Callers ask for panel lines without checking for a panel; the check is made here once for all
  // of them.
  if (!uvl_) return;
  // A fragment of -1, the default, means the number in column 7 of the row.
  const unsigned frag = static_cast<unsigned>(fragment >= 0 ? fragment : RowColumn7Number(*r_));
  const auto picket = static_cast<unsigned>(RowColumn3Number(*r_));
  const bool g = RowHasG(*r_) != 0;
  const auto device = static_cast<uint8_t>(row_ < 0 ? 0 : row_);
  std::string error;
  bool ok = false;
  switch (what) {
    case GenUvl::kFire:
      ok = ImportUvlFireSensor(&fire_, &uvl_messages_, static_cast<uint8_t>(cls), device, static_cast<uint8_t>(sub),
                               frag, picket, g, text, &error);
      break;
    // Works on the same list as kFire but merges the sensor into it instead of importing it;
    // Sensor asks for this on rows with the E mark. All three requests share one message list.
    case GenUvl::kMark:
      ok = MergeUvlFireSensor(&fire_, &uvl_messages_, static_cast<uint8_t>(cls), device, static_cast<uint8_t>(sub),
                              frag, picket, g, text, &error);
      break;
    case GenUvl::kGuard:
      ok = ImportUvlGuardSensor(&guard_, &uvl_messages_, static_cast<uint8_t>(cls), device, static_cast<uint8_t>(sub),
                                frag, picket, g, text, &error);
      break;
  }
  if (!ok && !error.empty()) Message(error);
}

void GenRun::Egz5Inputs(int index) {
  int k = 0;
  int i = index + 1;
  // The inputs are the rows after the device, up to the first one that has no sensor kind. k
  // counts all of them, also those whose channel is outside 1..16 and which are skipped below.
  for (; i < t_.count && RowSensorKind(t_.rows[i]) != 255; ++i) {
    ++k;
    const TVirovRow& input = t_.rows[i];
    const int x = RowChannelCode(input);
    // Channels 1..8 are the bits of LEFT and 9..16 those of RIGHT: channel 3 sets 4 in LEFT,
    // channel 9 sets 1 in RIGHT.
    if (x >= 1 && x <= 8) OrLeft(static_cast<uint8_t>(1 << (x - 1)));
    else if (x >= 9 && x <= 16) OrRight(static_cast<uint8_t>(1 << (x - 9)));
    else continue;
    const std::string name = RowName(input);
    Legend(x, name);
    const TVirovRow* saved = r_;
    // Channel takes the link text from r_, so r_ points at the input row for this call and is put
    // back afterwards. Without that, the device's own links would go to each input.
    r_ = &input;  // links of that row
    GenChannel c;
    c.group = 1;
    c.dtype = 12;
    c.subsystem = 6;
    c.name = name + " движение";
    c.binding = x;
    c.subKind = x;
    c.mapName = c.name;
    c.mapLinks = true;
    Channel(c);
    r_ = saved;
  }
  // Fills the numbers of group 1 up to 16 for this device, so that the next one starts at a fixed
  // distance: 5 inputs leave a gap of 11. Nothing is added after the table's last row or with
  // noGaps.
  if (i < t_.count && !o_.noGaps && k < 16) t_.numbers[0] += 16 - k;
  Uvl(GenUvl::kGuard, 1, device_name_, 0);
}

void GenRun::Device(int index, int kind) {
  const TVirovRow& row = *r_;
  const std::string& N = device_name_;
  const int n = RowDeviceAddress(row);
  const auto L = static_cast<uint8_t>(VirovInteger(row.Column(8)));
  const auto R = static_cast<uint8_t>(VirovInteger(row.Column(9)));
  uint8_t left = 0;
  uint8_t right = 0;
  // Only these kinds keep columns 8 and 9 as their starting LEFT and RIGHT. For the others both
  // start at 0 here, and for many of them the bits are added later by their channels.
  switch (kind) {
    case 1: case 2: case 13: case 18: case 7: case 14: case 9: case 17: case 21: case 23:
      left = L;
      right = R;
      break;
    case 8: left = L; break;
    default: break;
  }
  uint16_t z = 0;
  if (kind == 22) {
    const std::string c12 = cp::Cp1251ToUtf8(row.Column(12));
    const int m = (GenHas(c12, "S") || GenHas(c12, "s")) ? 1
                  : (GenHas(c12, "ткс") || GenHas(c12, "ТКС")) ? 2
                  : (GenHas(c12, "тос") || GenHas(c12, "ТОС")) ? 3
                                                                : 0;
    // The number keeps the low six bits and the letters choose the upper two: 5 with "S" gives 5 +
    // 64 = 69, 5 with "ткс" gives 5 + 128 = 133. The result goes into the equipment row and the
    // poller record alike.
    z = static_cast<uint16_t>((VirovInteger(row.Column(12)) & 63) + 64 * m);
    right = static_cast<uint8_t>(z);
  }
  int number = -1;
  // Must come before any legend, bit or binding, which all go to row_. When the device isn't
  // added, row_ is -1: those are dropped, while the tree channels, poller records and map items
  // are still made.
  row_ = eq_.AddDevice(static_cast<uint8_t>(kind), static_cast<uint8_t>(n), left, right, &number) ? number : -1;
  Legend(0, N);
  Count(kGkDevices);
  // The temperature channel shared by several kinds. It gets no map name, and kinds 29, 31 and 32
  // ask for it without a poller record.
  auto temperature = [&](const char* model, bool poller) {
    GenChannel c;
    c.group = 2;
    c.dtype = 10;
    c.subsystem = 7;
    c.name = Temperature(model);
    c.binding = 255;
    c.links = false;
    c.poller = poller;
    c.pollerType = 10;
    c.pollerIndex = 255;
    Channel(c);
  };
  switch (kind) {
    case 0: DeviceRecord(GenFormatNumber("нет [%d]", n), 24, 0, 0); break;
    case 1: case 2: case 13: case 18: {
      DeviceRecord(GenFormat("%s [%d]", N, n), kind == 1 ? 0 : kind == 13 ? 2 : 1, L, R);
      temperature("ЕГЗ", true);
      GenChannel motion;
      motion.group = 1;
      motion.dtype = 12;
      motion.subsystem = 6;
      motion.name = N + " датчик движения";
      motion.binding = 0;
      motion.poller = true;
      motion.pollerType = 12;
      motion.pollerIndex = 255;
      motion.subKind = RowChannelCode(row);
      motion.mapName = N;
      motion.mapLinks = true;
      Channel(motion);
      const int second = RowColumn7SecondNumber(row);
      // The fire line takes the second number of column 7 when there is one, otherwise the first;
      // the guard line below always takes the first.
      Uvl(GenUvl::kFire, 1, N, 0, second != 0 ? second : RowColumn7Number(row));
      Uvl(GenUvl::kGuard, 1, N, RowEgz4Mode(row), RowColumn7Number(row));
      // With the motion channel made above, each such device takes 16 numbers of group 1: if its
      // channel got 1, the next device starts at 17.
      if (!o_.noGaps) t_.numbers[0] += 15;
      Count(kind == 1 ? kGkEgz1 : kind == 13 ? kGkEgz3 : kGkEgz2);
      break;
    }
    case 3: {
      // The mask has to be complete before DeviceRecord, which writes the record at once, so the
      // sensor rows below are looked through ahead of their turn. The U mark with a sensor of kind
      // 4 on channel 2 gives 16 + 2 = 18.
      uint8_t mask = RowHasMarkU(row) ? 16 : 0;
      for (int i = index + 1; i < t_.count && RowSensorKind(t_.rows[i]) != 255; ++i)
        if (RowSensorKind(t_.rows[i]) == 4) {
          const int ch = RowChannelCode(t_.rows[i]);
          if (ch >= 1 && ch <= 8) mask |= static_cast<uint8_t>(1 << (ch - 1));
        }
      DeviceRecord(GenFormat("%s [%d]", N, n), 3, 0, mask);
      Uvl(GenUvl::kFire, 1, N, 0);
      temperature("ЛБН", true);
      if (RowHasMarkU(row)) {
        GenChannel aoz;
        aoz.group = 2;
        aoz.dtype = 11;
        aoz.subsystem = 7;
        aoz.name = "АОЗ " + N;
        aoz.binding = 5;
        aoz.links = false;
        aoz.poller = true;
        aoz.pollerType = 11;
        aoz.pollerIndex = 4;
        aoz.mapName = N;
        Channel(aoz);
        // 0x10 is the bit of channel 5, the same number as in the binding and the legend; the
        // poller counts from 0 and so has 4.
        OrLeft(0x10);
        OrRight(0x10);
        Legend(5, aoz.name);
        Uvl(GenUvl::kFire, 4, N + "-АОЗ-Р", 0);
        Count(kGkAoz);
      }
      // Sensor rows of kind 2 or 5 make this loop's channel, bits and counts themselves. The
      // device row does so only when there is none below it and column 9 gives a number of
      // detectors; otherwise the loop would be made twice.
      bool sensor_smoke = false;
      for (int i = index + 1; i < t_.count && RowSensorKind(t_.rows[i]) != 255; ++i)
        if (RowSensorKind(t_.rows[i]) == 2 || RowSensorKind(t_.rows[i]) == 5) sensor_smoke = true;
      if (!sensor_smoke && R >= 1) {
        GenChannel smoke;
        smoke.group = 2;
        smoke.dtype = 13;
        smoke.subsystem = 7;
        smoke.name = GenFormat("%s дымовой шлейф [%d]", N, R);
        smoke.poller = true;
        smoke.pollerType = 13;
        smoke.pollerIndex = 6;
        smoke.mapName = N;
        smoke.mapLinks = true;
        Channel(smoke);
        Count(kGkSmokeDetectors, R);
        Count(kGkSmokeLoops);
        OrLeft(0x60);
        Legend(7, N);
        Uvl(GenUvl::kFire, 2, N + "-ДЫМ.Д.", 0);
        if (o_.oldPanelFirmware) Uvl(GenUvl::kFire, 8, N + "-НАЛИЧИЕ ДЫМ.Д.", 5);
      }
      Count(kGkLbn);
      break;
    }
    case 4: {
      const std::string variant = cp::Cp1251ToUtf8(row.Column(6));
      struct TuoChannel {
        const char* name;
        int group, dtype, subsystem, binding, ptype, pindex;
        const char* poller_name;
      };
      // Stays empty for a plain ТУО: the device row then gives only a temperature channel, and the
      // phases and controls come from the sensor rows below. The ТУО-Н and ТУО-В variants have a
      // fixed set of five channels.
      std::vector<TuoChannel> list;
      std::string model = "ТУО";
      if (variant == "ТУО-Н") {
        model = "ТУО-Н";
        list = {{"Насос", 3, 16, 9, 0, 16, 0, "Насос"},
                {"Местное/дистанц. (ТУО-Н)", 3, 14, 9, 1, 14, 0, nullptr},
                {"Питание ТУО-Н", 3, 14, 9, 1, 14, 6, nullptr},
                {"Перекос ФАЗ насоса", 3, 14, 9, 1, 14, 7, nullptr},
                {"Управление насосом", 3, 18, 9, 0, 18, 0, "Упр. насосом"}};
      } else if (variant == "ТУО-В") {
        model = "ТУО-В";
        list = {{"Вентилятор", 3, 17, 9, 0, 17, 0, nullptr},
                {"Местное/дистанц. (ТУО-В)", 3, 14, 9, 0, 14, 0, nullptr},
                {"Питание ТУО-В", 3, 14, 9, 6, 14, 6, nullptr},
                {"Перекос ФАЗ вентилятора", 3, 14, 9, 7, 14, 7, nullptr},
                {"Управление вентилятором", 3, 18, 9, 0, 18, 0, "Упр. вентилятором"}};
      }
      // The model becomes part of the format string, so a model name must not hold a percent sign.
      DeviceRecord(GenFormat((model + " %s [%d]").c_str(), N, n), 4, 0, 0);
      GenChannel temp;
      temp.group = 2;
      temp.dtype = 10;
      temp.subsystem = 7;
      temp.binding = 255;
      temp.links = false;
      temp.poller = true;
      temp.pollerType = 10;
      temp.pollerIndex = 255;
      // A plain ТУО has the device's name in the tree and a shorter text in the poller file and on
      // the map. The two variants use one short text everywhere.
      if (list.empty()) {
        temp.name = Temperature("ТУО");
        temp.pollerName = "температура (ТУО)";
      } else {
        temp.name = "температура" + Sfx(model.c_str());
      }
      temp.mapName = temp.pollerName.empty() ? temp.name : temp.pollerName;
      Channel(temp);
      for (const TuoChannel& tc : list) {
        GenChannel c;
        c.group = tc.group;
        c.dtype = tc.dtype;
        c.subsystem = tc.subsystem;
        c.name = tc.name;
        c.binding = tc.binding;
        c.links = false;
        c.poller = true;
        c.pollerType = tc.ptype;
        c.pollerIndex = tc.pindex;
        // An empty pollerName makes Channel fall back on the channel's own name.
        c.pollerName = tc.poller_name ? tc.poller_name : "";
        c.mapName = tc.poller_name ? tc.poller_name : tc.name;
        Channel(c);
      }
      if (!list.empty()) {
        // Counts the fixed set by hand, because the loop above counts nothing: one pump or fan,
        // one control and three phases.
        Count(model == "ТУО-Н" ? kGkPumps : kGkFans);
        Count(kGkControl);
        Count(kGkControlledPhases, 3);
      }
      Count(kGkTuo);
      break;
    }
    case 6: {
      if (SZvdRow* r = EqRow()) r->STATE = 0;
      GenChannel c;
      c.group = 5;
      c.dtype = 5;
      c.subsystem = 10;
      c.name = N;
      c.links = false;
      // The panel has a channel in the tree but no symbol on the map; its poller entry is the
      // device record alone.
      c.map = false;
      Channel(c);
      DeviceRecord(GenFormat("%s [%d]", N, n), 8, 0, 0);
      Count(kGkPanels);
      break;
    }
    case 7: case 14: {
      const char* model = kind == 7 ? "НЗТ1" : "НЗТ2";
      DeviceRecord(GenFormat((std::string(model) + " %s [%d]").c_str(), N, n), kind == 7 ? 5 : 9, L, R);
      temperature(model, true);
      GenChannel gas;
      gas.group = 4;
      gas.dtype = 15;
      gas.subsystem = 8;
      gas.name = "Газ " + N + " (" + model + ")";
      gas.links = false;
      gas.poller = true;
      gas.pollerType = 15;
      gas.pollerIndex = 255;
      gas.mapName = N;
      gas.mapLinks = true;
      Channel(gas);
      Count(kind == 7 ? kGkNzt1 : kGkNzt2);
      break;
    }
    case 8:
      DeviceRecord(GenFormatNumber("ФНВ [%d]", n), 6, L, 0);
      // One more than the number of devices behind it, because Run takes one off after this very
      // row. With L = 2 it becomes 3, then 2 after this row, so exactly the next two device rows
      // see it above 0.
      behind_ = L + 1;
      Count(kGkFnv);
      break;
    case 9: {
      DeviceRecord(GenFormat("%s [%d]", N, n), 23, L, R);
      const std::string c14 = cp::Cp1251ToUtf8(row.Column(14));
      std::vector<std::string> words;
      size_t p = 0;
      // At most three words are taken, and an empty place is not kept: "A,,B" gives two words, A
      // for channel 1 and B for channel 3. Channel 2 is left out of the list because it gets its
      // fixed legend below.
      while (p < c14.size() && words.size() < 3) {
        while (p < c14.size() && c14[p] == ',') ++p;  // runs of commas count as one
        const size_t e = std::min(c14.find(',', p), c14.size());
        if (e > p) words.push_back(c14.substr(p, e - p));
        p = e;
      }
      const int legend_channels[3] = {1, 3, 4};
      for (size_t w = 0; w < words.size(); ++w)
        if (!words[w].empty()) Legend(legend_channels[w], words[w]);
      Legend(2, "123");
      Count(kGkOmvr);
      break;
    }
    case 11: DeviceRecord(GenFormatNumber("ЗМИ [%d]", n), 24, 0, 0); break;
    case 12: DeviceRecord(GenFormat("%s [%d]", N, n), 27, 0, 0); break;
    case 16:
      DeviceRecord(GenFormat("УО1 %s [%d]", N, n), 25, 0, 0);
      // The channel is made here when the next row is a device again, that is, when no rows follow
      // that belong to this one. Sensor rows of kind 8 make their own channels in Sensor.
      if (index + 1 < t_.count && RowDeviceKind(t_.rows[index + 1]) != 255) {
        GenChannel c;
        c.group = 3;
        c.dtype = 20;
        c.subsystem = 11;
        c.name = N;
        c.binding = 1;
        c.links = false;
        c.poller = true;
        c.pollerType = 20;
        c.pollerIndex = 0;
        c.mapName = N;
        Channel(c);
        Legend(1, N);
      }
      Count(kGkUo1);
      break;
    case 17:
      DeviceRecord(GenFormat("%s [%d]", N, n), 26, L, R);
      Count(kGkPanels);
      break;
    case 19: DeviceRecord(GenFormatNumber("РВК [%d]", n), 28, 0, 0); break;
    case 20:
      DeviceRecord(GenFormatNumber("ЛБН4 [%d]", n), 29, 0, 0);
      Count(kGkLbn);
      break;
    case 21: {
      DeviceRecord(GenFormat("%s [%d]", N, n), 32, 0, 0);
      if (o_.upsDetail) {
        const char* names[4] = {"Питание от батарей", "Батареи разряжены", "Необходима замена батарей", "Перегрузка"};
        // These four channels get no binding, so they are known by their poller index 0..3.
        // Without upsDetail a single bound channel stands for the whole device, without a poller
        // channel record.
        for (int i = 0; i < 4; ++i) {
          GenChannel c;
          c.group = 5;
          c.dtype = 14;
          c.subsystem = 10;
          c.name = names[i];
          c.bound = false;
          c.poller = true;
          c.pollerType = 14;
          c.pollerIndex = i;
          c.mapName = names[i];
          Channel(c);
        }
      } else {
        GenChannel c;
        c.group = 5;
        c.dtype = 5;
        c.subsystem = 10;
        c.name = "Питание " + N;
        c.links = false;
        c.mapName = c.name;
        Channel(c);
      }
      Count(kGkUps);
      break;
    }
    case 22: {
      const bool behind = behind_ > 0;
      // A device behind one of kind 8 lies one level deeper: its record has kind 2 instead of 1,
      // and its channel 3 instead of 2. Both have to change together.
      DeviceRecord(GenFormat("%s [%d]", N, n), 30, 0, static_cast<uint8_t>(z), behind ? 2 : 1);
      GenChannel c;
      c.group = 2;
      c.dtype = 26;
      c.subsystem = 7;
      c.name = N + " извещатель речевой";
      c.poller = true;
      c.pollerType = 31;
      c.pollerIndex = 255;
      c.pollerKind = behind ? 3 : 2;
      c.mapName = N;
      c.mapLinks = true;
      Channel(c);
      Uvl(GenUvl::kFire, 4, N + "-АОЗ-Р", 0);
      Count(kGkAozR);
      break;
    }
    case 23: {
      DeviceRecord(GenFormat("ОКВ %s [%d]", N, n), 33, 0, 0);
      GenChannel c;
      c.group = 5;
      c.dtype = 22;
      c.subsystem = 10;
      c.name = N;
      c.binding = 1;
      c.links = false;
      c.poller = true;
      c.pollerType = 22;
      c.pollerIndex = 0;
      c.mapName = N;
      Channel(c);
      Count(kGkOkv);
      break;
    }
    case 24:
      // Reads the following rows itself, since the gap in the numbers depends on how many inputs
      // there are. This kind writes no device record.
      Egz5Inputs(index);
      Count(kGkEgz5);
      break;
    case 29: case 31: case 32: {
      const char* model = kind == 29 ? "ЛБН-С" : kind == 31 ? "ЛБН-6" : "ТУО-Р";
      // Written with type 24, like kind 0, and the temperature channel below is made without a
      // poller record.
      DeviceRecord(GenFormatNumber((std::string("нет [") + model + " adr=%d]").c_str(), n), 24, 0, 0);
      Uvl(GenUvl::kFire, 1, N, 0);
      temperature(model, false);
      Count(kind == 29 ? kGkLbnS : kind == 31 ? kGkLbn6 : kGkTuo);
      break;
    }
    case 30:
      DeviceRecord(GenFormatNumber("нет [ЛБН-8 adr=%d]", n), 24, 0, 0);
      Count(kGkLbn8);
      break;
    default: break;
  }
}

void GenRun::Sensor(int /*index*/, int kind) {
  const TVirovRow& row = *r_;
  const std::string N = RowName(row);
  const int R = VirovInteger(row.Column(9));
  const int ch = RowChannelCode(row);
  // Stays 0 for a channel outside 1..8, so the OrLeft and OrRight calls below then change nothing.
  const auto bit = static_cast<uint8_t>(ch >= 1 && ch <= 8 ? 1 << (ch - 1) : 0);
  const int parent = device_kind_;
  const bool mark_e = RowHasMarkE(row) != 0;
  switch (kind) {
    case 2: {
      GenChannel c;
      c.group = 1;
      c.dtype = 11;
      c.subsystem = 6;
      c.name = Pfx() + "ЛФГ " + N + " [" + std::to_string(R) + "]";
      c.poller = true;
      c.pollerType = 11;
      c.pollerIndex = 6;
      c.subKind = 9;
      c.mapName = N;
      c.mapLinks = true;
      Channel(c);
      // A number on the device row stands for its detectors and goes before the one on the sensor
      // row, while the next count uses the sensor row's own.
      Count(kGkLfg, device_r_ != 0 ? device_r_ : R);
      Count(kGkKuv, R);
      // Under kinds 3 and 31 the loop has a fixed place, legend 7. Under 29 it sits on the channel
      // the row names.
      if (parent == 3 || parent == 31) {
        OrLeft(0x60);
        OrRight(0x80);
        Uvl(GenUvl::kGuard, 2, N, 0);
        Legend(7, c.name);
      } else if (parent == 29) {
        OrLeft(bit);
        Uvl(GenUvl::kGuard, 2, N, ch - 1);
        Legend(ch, c.name);
      }
      break;
    }
    case 3: {
      GenChannel c;
      c.group = 1;
      c.dtype = 11;
      c.subsystem = 6;
      c.name = Pfx() + N;
      c.binding = ch;
      c.subKind = GuessMapSubKind(N);
      c.mapName = N;
      c.mapLinks = true;
      // Only under these parents does the contact loop get a poller channel record. The poller
      // counts channels from 0, so channel 1 is index 0; the binding and legend keep 1.
      if (parent == 3 || parent == 31) {
        c.poller = true;
        c.pollerType = 11;
        c.pollerIndex = ch - 1;
      }
      Channel(c);
      Count(kGkContactLoops);
      if (parent == 3 || parent == 31 || parent == 29 || parent == 30 || parent == 32) OrLeft(bit);
      Legend(ch, N);
      Uvl(GenUvl::kGuard, 2, N, ch - 1);
      break;
    }
    case 4: case 10: {
      // Added only when the name doesn't hold "ТД" yet, so it isn't doubled. Rows of kind 10 keep
      // their name.
      const std::string T = (kind == 4 && !GenHas(N, "ТД")) ? " ТД" : "";
      GenChannel c;
      c.group = 2;
      c.dtype = 11;
      c.subsystem = 7;
      c.name = R < 1 ? Pfx() + N + T : Pfx() + N + T + " [" + std::to_string(R) + "]";
      c.binding = ch;
      c.subKind = 1;
      c.mapName = N;
      c.mapLinks = true;
      if (parent == 3 || parent == 31) {
        c.poller = true;
        c.pollerType = 11;
        c.pollerIndex = ch - 1;
      }
      Channel(c);
      Count(kGkThermalDetectors, R);
      Count(kGkFireLoops);
      // The parent decides which byte marks a thermal loop: both for 3, 31 and 30, RIGHT alone for
      // 29 and 32. A contact loop of kind 3 sets LEFT alone, so the two kinds of loop stay apart.
      if (parent == 3 || parent == 31 || parent == 30) {
        OrLeft(bit);
        OrRight(bit);
      } else if (parent == 29 || parent == 32) {
        OrRight(bit);
      }
      Legend(ch, Pfx() + N + T);
      Uvl(mark_e ? GenUvl::kMark : GenUvl::kFire, 8, N, ch - 1);
      break;
    }
    case 5: {
      GenChannel c;
      c.group = 2;
      c.dtype = 13;
      c.subsystem = 7;
      c.name = R < 1 ? Pfx() + N + " дымовой датчик" : Pfx() + N + " дымовой шлейф [" + std::to_string(R) + "]";
      // Only parent 29 has smoke loops on channels of their own; elsewhere the binding is 0.
      c.binding = parent == 29 ? ch : 0;
      c.mapName = N;
      c.mapLinks = true;
      if (parent == 3 || parent == 31) {
        c.poller = true;
        c.pollerType = 13;
        c.pollerIndex = 6;
      }
      Channel(c);
      Count(kGkSmokeDetectors, device_r_ != 0 ? device_r_ : R);
      Count(kGkSmokeLoops);
      const GenUvl op = mark_e ? GenUvl::kMark : GenUvl::kFire;
      // Each parent keeps the loop in another place: 3 has it at legend 7 with a line of class 2,
      // 29 on the channel of the row, and 31 at the fixed channel 8, whose bit is 0x80 and whose
      // panel index is 7.
      if (parent == 3) {
        OrLeft(0x60);
        Legend(7, N);
        Uvl(op, 2, N + "-ДЫМ.Д.", 0);
        if (o_.oldPanelFirmware) Uvl(op, 8, N + "-НАЛИЧИЕ ДЫМ.Д.", 5);
      } else if (parent == 29) {
        OrLeft(bit);
        OrRight(bit);
        Legend(ch, N);
        Uvl(op, 8, N + "-ДЫМ.Д.", ch - 1);
      } else if (parent == 31) {
        // For this parent, bit 8 has to be set in RIGHT and clear in LEFT, so a bit left there by
        // an earlier row is taken out.
        if (SZvdRow* r = EqRow()) r->LEFT &= static_cast<uint8_t>(~0x80);
        OrRight(0x80);
        Legend(8, N);
        Uvl(op, 8, N + "-ДЫМ.Д.", 7);
      }
      break;
    }
    case 6: {
      GenChannel c;
      c.group = 3;
      c.dtype = 14;
      c.subsystem = 9;
      c.name = N;
      c.binding = ch;
      c.links = false;
      c.poller = true;
      c.pollerType = 14;
      c.pollerIndex = ch - 1;
      c.subKind = GuessMapSubKind(N);
      c.mapName = N;
      Channel(c);
      Count(kGkControlledPhases);
      // The phase is marked in LEFT alone for parent 4 and in both bytes for parent 32; under
      // other parents only the channel and the legend are made.
      if (parent == 4) OrLeft(bit);
      if (parent == 32) {
        OrLeft(bit);
        OrRight(bit);
      }
      Legend(ch, N);
      break;
    }
    case 7: {
      GenChannel c;
      c.group = 3;
      c.dtype = 18;
      c.subsystem = 9;
      c.name = GenCut(N, 64);
      // Under a parent other than ТУО and ТУО-Р the output keeps its own number.
      c.binding = parent == 4 ? ch + 8 : parent == 32 ? ch + 4 : ch;
      c.links = false;
      c.poller = true;
      c.pollerType = 18;
      c.pollerIndex = ch - 1;
      c.subKind = GuessMapSubKind(N);
      c.mapName = N;
      Channel(c);
      Count(kGkControl);
      // Uses the shifted number, so that the legend matches the binding: output 1 is 9 under
      // parent 4 and 5 under parent 32. The poller index isn't shifted and stays 0.
      Legend(c.binding, c.name);
      break;
    }
    case 8: {
      // An actuator ("УО-1" with its channel): a flooding channel of the
      // control group.
      GenChannel c;
      c.group = 3;
      c.dtype = 20;
      c.subsystem = 11;
      c.name = N;
      c.binding = ch;
      c.links = false;
      c.poller = true;
      c.pollerType = 20;
      c.pollerIndex = ch - 1;
      c.mapName = N;
      Channel(c);
      Legend(ch, N);
      break;
    }
    default: break;  // 9 and the rest: nothing
  }
}

bool GenRun::Run() {
  struct stat info {};
  // An empty table or a folder that isn't there ends the run before the sink, the lists or the
  // files are touched, and without a message.
  if (t_.count == 0 || o_.folder.empty() || ::stat(o_.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  static const char* const kGroups[5] = {"ОС", "ПС", "ЗА", "СГЗ", "Сервис"};
  for (uint16_t g = 1; g <= 5; ++g) AddGkGroup(o_.A1, o_.A2, kGroups[g - 1], g);
  if (o_.secondA1 != 0 && o_.secondA2 != 0)
    for (uint16_t g = 1; g <= 5; ++g) AddGkGroup(o_.secondA1, o_.secondA2, kGroups[g - 1], g);
  // Each run numbers the channels of every group from 1 again, before the first channel is made.
  for (int& counter : t_.numbers) counter = 1;
  const std::string poller_path = services::JoinPath(o_.folder, "Zivodeve.tr");
  const std::string map_path = services::JoinPath(o_.folder, "GorKev.map");
  // The files are made at the end; a folder they cannot be written to stops
  // the run before anything else is made.
  for (const std::string& path : {poller_path, map_path}) {
    if (path == map_path && !o_.writeMap) continue;
    // A new file needs only a folder that can be written to; a file already there must be writable
    // itself as well.
    if (::access(o_.folder.c_str(), W_OK) != 0 || (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)) {
      Message("Ошибка записи файла: " + path);
      return false;
    }
  }
  // Added before the rows are walked, so this record stands first in the poller file.
  STrRecord controller;
  FillTrDevice(controller, "ФНВ \"" + t_.collectorName + "\"", 0, 6, 0, static_cast<uint8_t>(t_.threshold - 128), 96);
  WriteTrRecord(controller, poller_);
  // A separate pass, because a panel may stand below the rows whose lines it needs.
  for (int i = 0; i < t_.count; ++i)
    if (RowDeviceKind(t_.rows[i]) == 6) uvl_ = true;

  for (int i = 0; i < t_.count; ++i) {
    r_ = &t_.rows[i];
    const std::string N = RowName(*r_);
    // Chosen for each row by its own name, so a sensor can go to the second address while its
    // device stays at the main one. The check for an empty text matters: find would report an
    // empty string in every name.
    const bool second = o_.secondA1 != 0 && o_.secondA2 != 0 && !o_.secondText.empty() &&
                        N.find(o_.secondText) != std::string::npos;
    A1_ = second ? o_.secondA1 : o_.A1;
    A2_ = second ? o_.secondA2 : o_.A2;
    const int device = RowDeviceKind(*r_);
    const int sensor = RowSensorKind(*r_);
    if (device != 255) {
      device_kind_ = device;
      device_name_ = N;
      device_r_ = VirovInteger(r_->Column(9));
      Device(i, device);
      // After Device, so that the current row still sees the count from before; sensor rows don't
      // use it up.
      if (behind_ > 0) --behind_;
    } else if (sensor != 255) {
      Sensor(i, sensor);
    } else {
      // Rows are counted from 1 in the message. The run goes on, and the current device stays as
      // it was.
      Message("Неверно задан тип устройства в строке: " + std::to_string(i + 1) + " ! [" +
              cp::Cp1251ToUtf8(r_->Column(6)) + "]");
    }
  }

  // The link channels and the site channel, under the main A1.A2.
  A1_ = o_.A1;
  A2_ = o_.A2;
  // Channel reads the link column through r_ even for channels without a table row. This empty row
  // keeps the pointer valid, and row_ = -1 keeps the channels away from the last device's
  // equipment row.
  static const TVirovRow kNoRow;
  r_ = &kNoRow;
  row_ = -1;
  // Both addresses are stored in the table, where they are still available after the run.
  for (int k = 1; k <= 2; ++k) {
    GenChannel link;
    link.group = 5;
    link.dtype = 22;
    link.subsystem = 10;
    link.name = k == 1 ? "Связь с ФНВ" : "Связь в РУФ47";
    link.bound = false;
    link.poller = true;
    link.pollerType = 22;
    link.pollerIndex = k;
    link.mapName = link.name;
    (k == 1 ? t_.linkAddress1 : t_.linkAddress2) = Channel(link);
  }
  GenChannel site;
  site.group = 5;
  site.dtype = 254;
  site.subsystem = 10;
  site.name = GenCut(t_.collectorName, 64);
  site.bound = false;
  site.map = false;
  // Made before the map is saved, since Bytes needs this address. The site channel itself has no
  // map item, binding or poller record.
  const SData site_address = Channel(site);

  // A file that fails gives a message and a false result, but the other files are still tried.
  bool ok = true;
  if (!services::SaveUserFile(poller_path, poller_)) {
    Message("Ошибка записи файла: " + poller_path);
    ok = false;
  }
  if (o_.writeMap && !services::SaveUserFile(map_path, map_.Bytes(site_address))) {
    Message("Ошибка записи файла: " + map_path);
    ok = false;
  }
  if (uvl_) {
    const char* names[3] = {"object.01", "object.02", "object.msg"};
    for (int f = 0; f < 3; ++f) {
      const std::string path = services::JoinPath(o_.folder, names[f]);
      // The saver writes to the path it is given, p, not to the path captured outside. One
      // callback serves the three lists, chosen by f. A failure here is only reported and doesn't
      // change the result.
      const services::FileSave saved = services::SaveUserFile(path, [this, f](const std::string& p) {
        return f == 0 ? fire_.SaveToFile(p) : f == 1 ? guard_.SaveToFile(p) : uvl_messages_.SaveToFile(p);
      });
      if (!saved) Message("Ошибка сохранения файла пожарной панели УВЛ: " + path);
    }
  }
  return ok;
}

}  // namespace

SGkTreeSink ThreadTreeSink() {
  SGkTreeSink sink;
  sink.addGroup = [](uint16_t A1, uint16_t A2, const std::string& name, uint16_t A3) {
    // Checked at each call, not when the sink is made, so the sink may be created before the
    // thread exists; until then it refuses.
    if (!GKThread) return false;
    SConfigA3 group;
    group.A1 = A1;
    group.A2 = A2;
    group.A3 = A3;
    channels::SetRecordName(group, name);
    return GKThread->PutA3(group);
  };
  sink.addChannel = [](uint16_t A1, uint16_t A2, uint16_t A3, uint16_t& A4, int dtype, const std::string& name,
                       int subsystem, int param_type) {
    if (!GKThread) return false;
    SConfigA4 channel;
    channel.A1 = A1;
    channel.A2 = A2;
    channel.A3 = A3;
    channel.A4 = A4;
    channel.DTYPE = static_cast<uint8_t>(dtype);
    channel.subsystem = subsystem;
    channel.paramType = param_type;
    channels::SetRecordName(channel, name);
    const bool ok = GKThread->PutA4(channel);
    // The number that the record holds after PutA4 goes back to the caller, so the binding, poller
    // record and map item use the same address as the tree.
    A4 = channel.A4;
    return ok;
  };
  return sink;
}

bool MakeGkChannels(TVirovList& table, const SGkGeneratorOptions& options, TStringList* messages,
                    TZVDList& equipment, TLegendList& legends, TChannelList& bindings, const SGkTreeSink& sink) {
  // A new object for each call, so the current device, the panel lists and the collected bytes
  // start empty. The table is the caller's own: its numbers, counters and link addresses are
  // changed.
  GenRun run(table, options, messages, equipment, legends, bindings, sink);
  return run.Run();
}

std::string GkStatisticsText(const TVirovList& table) {
  // The labels pair with table.counters by position, so a counter added or moved needs the same
  // change here and in the loop's limit.
  static const char* const kNames[32] = {
      "ЕГЗ1", "ЕГЗ2", "ЕГЗ3", "ЕГЗ5", "ЛБН", "ЛБН-С", "ЛБН-8", "ЛБН-6", "ТУО", "НЗТ1", "НЗТ2",
      "ФНВ", "Пульты", "ОМВР", "АОЗ-Р", "ОКВ", "ИБП", "УО1", "Всего устройств", "Дымовых датчиков",
      "Дымовых шлейфов", "Тепловых датчиков", "Пожарных шлейфов", "Контактных шлейфов", "АОЗ", "КУВ", "ЛФГ",
      "Постановщиков на охрану", "Управление", "Контролируемых фаз", "Насосов", "Вентиляторов"};
  std::string text;
  for (int i = 0; i < 32; ++i) text += std::string(kNames[i]) + ": " + std::to_string(table.counters[i]) + "\n";
  return text;
}
