/*
 * Turns a site's device table, legends and guard zones into tree nodes and texts, and carries the
 * edits made on them back into the tables. A node's data packs the row number and a channel, which
 * the rename, toggle and zone functions unpack again; channel 0 stands for the device itself and
 * 255 for its temperature. SpecialEditorData holds the tables: Load fills them and clears the
 * modified flags, edits set flags again, and Save uses the flags to choose which of the flagged
 * files to write. The free functions at the end exchange states and guard commands with a
 * controller and store the results in the same tables.
 */
#include "editors/special_editor.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "devkit/device_write.h"
#include "editors/editor_site_access.h"
#include "editors/legends_editing.h"
#include "editors/table_editor_exchanges.h"
#include "editors/table_editor_pages.h"
#include "foundation/channel_address.h"
#include "foundation/message_log.h"
#include "foundation/text_file_functions.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/controller_identity.h"
#include "site/site_list.h"

namespace editors {

namespace {

// Channels count from 1, so channel 1 is 0x01 and channel 8 is 0x80. The argument must be 1 to 32:
// for 0 the shift count would be negative, which is undefined, so callers check their range first.
constexpr uint32_t Bit(int n) { return 1u << (n - 1); }

// Declares the write action that SendGuardCommand hands to devkit::SendWrite; both arming and
// disarming go out under it.
DEVKIT_WRITE_ACTION(kGuardCommand, "editors", "special_guard", "Редактор ФНВ",
                    "На охрану / Снять (устройство ФНВ или зона)");

// Makes the child nodes of one row. It keeps references to the legends and the row, so it must not
// outlive them; AddChildren uses it as a local.
class NodeMaker {
 public:
  NodeMaker(const TLegendList& legends, const SZvdRow& row) : legends_(legends), row_(row) {}
  // A channel node with the legend, or the default text.
  TreeNode Channel(int n, const std::string& default_text, int icon, int state_icon = -1) const {
    // The node is complete with its default text first, so a channel without a legend needs no
    // further step. A legend replaces the text, cut to 199 characters, and sets has_legend.
    TreeNode node = Fixed(n, default_text, icon, state_icon);
    if (legends_.Exists(row_.number, static_cast<uint8_t>(n))) {
      node.text = FirstChars(legends_.GetText(row_.number, static_cast<uint8_t>(n)), 199);
      node.has_legend = true;
    }
    return node;
  }
  // Makes a node whose text no legend can replace, for lines with a set meaning.
  TreeNode Fixed(int n, const std::string& text, int icon, int state_icon = -1) const {
    TreeNode node;
    node.text = text;
    node.icon = icon;
    node.state_icon = state_icon;
    node.data = NodeData(row_.number, n);
    return node;
  }

 private:
  const TLegendList& legends_;
  const SZvdRow& row_;
};

int UseIcon(bool used) { return used ? kIconChannelUsed : kIconChannelUnused; }

// LEFT tells whether a contact is in use and RIGHT whether it is a fire or a guard contact. With 5
// contacts, LEFT 0x05, RIGHT 0x04 and show_all off, contacts 1 and 3 appear, 1 with the guard icon
// and 3 with the fire icon.
void AddContacts(const NodeMaker& make, const SZvdRow& row, int contacts, bool show_all, TreeNode* device) {
  for (int n = 1; n <= contacts; ++n) {
    if (!show_all && !(row.LEFT & Bit(n))) continue;
    device->children.push_back(make.Channel(n, FormatText("Контакт №%d", n), UseIcon(row.LEFT & Bit(n)),
                                            (row.RIGHT & Bit(n)) ? kStateIconFire : kStateIconGuard));
  }
}

// v = (1 when LEFT has the bit) + (2 when RIGHT has it).
int ChannelMode(const SZvdRow& row, int n) { return ((row.LEFT & Bit(n)) ? 1 : 0) + ((row.RIGHT & Bit(n)) ? 2 : 0); }

// The meaning of LEFT and RIGHT depends on the type: mostly one bit per channel, for type 17 a
// count in LEFT, and for type 24 two halves of one mask. A type without a case gets no children.
void AddChildren(const TLegendList& legends, int site_index, const SZvdRow& row, bool show_all, TreeNode* device) {
  const NodeMaker make(legends, row);
  auto& children = device->children;
  const uint8_t L = row.LEFT, R = row.RIGHT;
  switch (row.TYPE) {
    case 3:
      AddContacts(make, row, 5, show_all, device);
      // Masks 0x20 and 0x40 are the bits of channels 6 and 7. Channel 6 is a fixed node, so a
      // legend stored for it is not shown here, while channel 7 takes its legend.
      if (show_all || (L & 0x20)) children.push_back(make.Fixed(6, "Обрыв щлейфа (К6)", UseIcon(L & 0x20)));
      if (show_all || (L & 0x40)) children.push_back(make.Channel(7, "Сработка дыма (К7)", UseIcon(L & 0x40)));
      break;
    case 4:
      for (int n = 1; n <= 6; ++n) {
        if (show_all || (L & Bit(n))) children.push_back(make.Channel(n, FormatText("Канал №%d", n), UseIcon(L & Bit(n))));
      }
      // The two control nodes carry the data of channels 1 and 2 and are shown whatever LEFT
      // holds. They are fixed, so the legends of those channels appear on the channel nodes above
      // and not here.
      children.push_back(make.Fixed(1, "Управление 1", kIconChannelUnused));
      children.push_back(make.Fixed(2, "Управление 2", kIconChannelUnused));
      break;
    case 9:
      // The default text is empty, so a channel without a legend is a node with no text.
      for (int n = 1; n <= 4; ++n) children.push_back(make.Channel(n, std::string(), kIconChannelUnused));
      break;
    case 11:
      if (show_all) {
        for (int n = 1; n <= 7; ++n) children.push_back(make.Channel(n, FormatText("Кнопка №%d", n), kIconChannelUnused));
      }
      break;
    case 16:
      for (int n = 1; n <= 4; ++n) children.push_back(make.Channel(n, FormatText("Канал №%d", n), kIconChannelUsed));
      break;
    case 17: {
      children.push_back(make.Fixed(255, "СТАТУС ЗА: изменение в сигналах", kIconChannelUnused));
      children.push_back(make.Fixed(251, "СТАТУС ЗА: газ в коллекторе", kIconChannelUnused));
      children.push_back(make.Fixed(250, "СТАТУС ЗА: включена блокировка газа", kIconChannelUnused));
      children.push_back(make.Fixed(249, "СТАТУС ЗА: нет связи с ГОуФ", kIconChannelUnused));
      // LEFT is the number of signals here, not a mask: 3 gives signals 1 to 3. A signal whose
      // name cannot be read still gets a node with a general text.
      for (int n = 1; n <= L; ++n) {
        std::string name;
        const std::string text =
            SignalName(site_index, row.ADDR, n, &name) ? FormatText("%d. %s", n, name.c_str()) : FormatText("%d. <канал контроля>", n);
        children.push_back(make.Fixed(n, text, kIconChannelUnused));
      }
      break;
    }
    case 24: {
      // RIGHT holds zones 9 to 16 and LEFT zones 1 to 8. RIGHT 0x01 and LEFT 0x02 give 0x0102,
      // that is zones 2 and 9.
      const uint32_t mask = R * 256u + L;
      for (int n = 1; n <= 16; ++n) {
        // A legend is enough to keep an unused zone visible even with show_all off; it then has
        // the unused icon.
        if (show_all || (mask & Bit(n)) || legends.Exists(row.number, static_cast<uint8_t>(n)))
          children.push_back(make.Channel(n, FormatText("Зона %d", n), UseIcon(mask & Bit(n))));
      }
      break;
    }
    case 29:
    case 32: {
      const int channels = row.TYPE == 29 ? 8 : 4;
      // The text for mode 3, both bits set, is the one wording that differs between the two types.
      const char* last = row.TYPE == 29 ? "<Канал дым. %d>" : "<Канал согл. %d>";
      for (int n = 1; n <= channels; ++n) {
        // Only mode 0 counts as not connected, so a channel with just its RIGHT bit set is shown
        // even with show_all off.
        switch (ChannelMode(row, n)) {
          case 0:
            if (show_all) children.push_back(make.Channel(n, FormatText("<Канал не подключен %d>", n), kIconChannelUnused));
            break;
          case 1: children.push_back(make.Channel(n, FormatText("<Канал охраны %d>", n), kIconChannelUsed)); break;
          case 2:
            children.push_back(make.Channel(n, FormatText("<Канал пож. %d>", n), kIconChannelUsed, kStateIconFire));
            break;
          default: children.push_back(make.Channel(n, FormatText(last, n), kIconChannelUsed, kStateIconFire)); break;
        }
      }
      break;
    }
    case 30:
      AddContacts(make, row, 8, show_all, device);
      break;
    case 31:
      for (int n = 1; n <= 7; ++n) {
        if (!show_all && !(L & Bit(n))) continue;
        // For channels 1 to 7 the RIGHT bit only chooses between fire and guard. A channel with a
        // clear LEFT bit has already been skipped above unless show_all is on.
        const bool fire = R & Bit(n);
        children.push_back(make.Channel(n, FormatText(fire ? "<Канал пож. №%d>" : "<Канал охраны №%d>", n),
                                        UseIcon(L & Bit(n)), fire ? kStateIconFire : kStateIconGuard));
      }
      // Channel 8 stands outside the loop because its two bits are read together as a mode. With
      // LEFT clear and RIGHT 0x80 it is mode 2 and is shown, where channels 1 to 7 would be
      // hidden.
      switch (ChannelMode(row, 8)) {
        case 0:
          if (show_all) children.push_back(make.Channel(8, "<Канал не подключен №8>", kIconChannelUnused));
          break;
        case 1: children.push_back(make.Channel(8, "<Канал охраны (КУВ) №8>", kIconChannelUnused)); break;
        case 2: children.push_back(make.Channel(8, "<Канал дыма №8>", kIconChannelUsed, kStateIconFire)); break;
        default:
          children.push_back(make.Channel(8, "<Канал дыма без сброса №8>", kIconChannelUsed, kStateIconFire));
          break;
      }
      break;
    default: break;
  }
}

}  // namespace

// Finds the name of signal n as line n of the text file named after the device address, "za5.txt"
// for address 5. The file is read anew on each call. False for n below 1, an unreadable file or
// one with fewer than n lines; *name is then left as it was.
bool SignalName(int site_index, uint8_t addr, int n, std::string* name) {
  std::string bytes;
  if (n < 1 ||
      !sys::ReadWholeFile(GetObjectFilePath(site_index, FormatText("za%u.txt", static_cast<unsigned>(addr)), 0),
                          sys::kSiteTableLimit, bytes))
    return false;
  std::istringstream in(bytes);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    // Each pass overwrites the line, so after the loop it holds line n. A last line without a line
    // end still counts.
    if (!std::getline(in, line)) return false;
  }
  // getline splits at LF only, so the CR of a CR LF file would otherwise stay at the end of the
  // name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *name = cp::Cp1251ToUtf8(line);
  return true;
}

// Makes one top node per row, in table order, with its channels as children. The device's own
// legend is the one stored under channel 0; without it the name of the type is shown.
std::vector<TreeNode> BuildEquipmentNodes(const TZVDList& table, const TLegendList& legends, int site_index,
                                          bool show_all) {
  std::vector<TreeNode> nodes;
  for (int i = 0; i < table.count(); ++i) {
    const SZvdRow& row = table.at(i);
    TreeNode device;
    device.has_legend = legends.Exists(row.number, 0);
    device.text = device.has_legend ? FirstChars(legends.GetText(row.number, 0), 199) : GetEquipmentTypeName(row);
    // The type number itself is the icon index, so the icon list must be laid out by device type.
    device.icon = row.TYPE;
    device.data = NodeData(row.number, 0);
    AddChildren(legends, site_index, row, show_all, &device);
    nodes.push_back(std::move(device));
  }
  return nodes;
}

// Describes the selected node from its current row. When nothing is selected, or the row of the
// data no longer exists, a fixed text is returned.
std::string NodeStatusText(const TZVDList& table, bool selected, uint32_t data) {
  SZvdRow row;
  if (!selected || !table.GetRow(NodeRow(data), &row)) return "Датчик не выбран.";
  const int channel = NodeChannel(data);
  // Each flag keeps its own place, with a space where it is clear, so the letters do not shift:
  // STATE 0xA0 gives "С В ".
  std::string letters;
  letters += (row.STATE & 0x80) ? "С" : " ";
  letters += (row.STATE & 0x40) ? "Н" : " ";
  letters += (row.STATE & 0x20) ? "В" : " ";
  letters += (row.STATE & 0x10) ? "О" : " ";
  const char* remark = "";
  if (row.TYPE == 3 && channel == 6) remark = "Обрыв шлейфа";
  if (row.TYPE == 3 && channel == 7) remark = "Сработка дыма";
  static const char* const kOmvr[] = {"Объект", "Пароль", "Телефон №1", "Телефон №2"};
  if (row.TYPE == kTypeOmvr && channel >= 1 && channel <= 4) remark = kOmvr[channel - 1];
  return FormatText("номер: %u   канал: %u   адрес: %u   тип: %s   состояние: %s   примечание: %s",
                static_cast<unsigned>(row.number), static_cast<unsigned>(channel), static_cast<unsigned>(row.ADDR),
                GetEquipmentTypeName(row).c_str(), letters.c_str(), remark);
}

// The cleaned name is returned whether or not something was replaced, so the caller must store the
// result and not its own input.
std::string StorableZoneName(const std::string& utf8_name) {
  bool replaced = false;
  std::string name = ReplaceSeparators(utf8_name, ",;\"", &replaced);
  if (replaced) {
    ShowErrorMessage("%s", "Запятая, точка с запятой и кавычки в названии зоны недопустимы: ими в файле зон "
                           "разделяются поля.\nОни заменены пробелами.");
  }
  return name;
}

// With channel 0 in the data this renames the device itself, as that is where BuildEquipmentNodes
// looks for its legend.
void RenameNode(TLegendList& legends, uint32_t data, const std::string& utf8_text) {
  const auto row = static_cast<uint8_t>(NodeRow(data));
  const auto channel = static_cast<uint8_t>(NodeChannel(data));
  RenameLegend(legends, row, channel, utf8_text);
}

// Flips the channel's bit in LEFT and writes the changed copy of the row back. With LEFT 0x05,
// channel 3 has bit 0x04, so LEFT becomes 0x01 and the icon the unused one. A device node, a
// channel above 8, a missing row or another type returns false with the table and *icon untouched.
bool ToggleChannelUse(TZVDList& table, uint32_t data, int* icon) {
  SZvdRow row;
  const int n = NodeChannel(data);
  if (n < 1 || n > 8 || !table.GetRow(NodeRow(data), &row)) return false;
  if (row.TYPE != 3 && row.TYPE != 4 && row.TYPE != 27) return false;
  row.LEFT ^= static_cast<uint8_t>(Bit(n));
  table.UpdateRow(row.number, row);
  if (icon) *icon = UseIcon(row.LEFT & Bit(n));
  return true;
}

// Works like ToggleChannelUse but on RIGHT, and reports the state icon. Type 4 is not accepted
// here, although its use can be toggled.
bool ToggleChannelFire(TZVDList& table, uint32_t data, int* state_icon) {
  SZvdRow row;
  const int n = NodeChannel(data);
  if (n < 1 || n > 8 || !table.GetRow(NodeRow(data), &row)) return false;
  if (row.TYPE != 3 && row.TYPE != 27) return false;
  row.RIGHT ^= static_cast<uint8_t>(Bit(n));
  table.UpdateRow(row.number, row);
  if (state_icon) *state_icon = (row.RIGHT & Bit(n)) ? kStateIconFire : kStateIconGuard;
  return true;
}

// Returns one index for the whole zone, so the order of the tests is the priority: 0x08 before
// 0x02 before 0x04. State 0x06 gives 3 and state 0x0C gives 5.
int ZoneStateIndex(uint8_t state) {
  if (state & 0x08) return 5;
  if (state & 0x02) return 3;
  if (state & 0x04) return 6;
  return 2;
}

// Being off, then being faulty, hides whatever the channel itself reports, so both are tested
// before it.
int MemberStateIndex(const SZvdRow& row, int channel) {
  if (row.STATE & kStateOff) return 4;
  if (row.STATE & kStateFaulty) return 5;
  // Must come before the switch: there 255 would be out of the channel range and count as normal.
  // A TEMP of 50 or more gives 3.
  if (channel == 255) return row.TEMP >= 50 ? 3 : 2;
  switch (row.TYPE) {
    case 3:
    case 4:
    case 29:
    case 30:
    case 32:
      // These types report per channel in ADD: with ADD 0x04, channel 3 gives 3 and channel 2
      // gives 2. A channel outside 1 to 8, such as the device itself, has no bit there and must
      // not reach Bit.
      if (channel < 1 || channel > 8) return 2;
      return (row.ADD & Bit(channel)) ? 3 : 2;
    default: return (row.STATE & kStateAlarm) ? 3 : 2;
  }
}

// Returns three lines in a fixed order, each with a flag telling whether its condition is present.
// Unlike ZoneStateIndex it applies no priority: state 0x06 marks both the first and the second
// line.
std::vector<ZoneStateText> ZoneStateTexts(uint8_t state) {
  return {{(state & 0x02) ? "СРАБОТКА !" : "нет сработки", (state & 0x02) != 0},
          {(state & 0x04) ? "ТРЕВОГА !" : "нет тревоги", (state & 0x04) != 0},
          {(state & 0x08) ? "НЕИСПРАВНОСТЬ !" : "нет неисправности", (state & 0x08) != 0}};
}

// Returns the lowest number not in the list: with zones 0, 1 and 3 it is 2. When 0 to 255 are all
// taken it returns 256, which does not fit a zone's number and must be checked by the caller.
int FreeZoneNumber(const TOhrZoneList& zones) {
  for (int number = 0; number < 256; ++number) {
    bool used = false;
    for (int i = 0; i < zones.count() && !used; ++i) used = zones.at(i).number == number;
    if (!used) return number;
  }
  return 256;
}

SpecialEditorData::SpecialEditorData(int site_index) : site_index_(site_index) {}

std::string SpecialEditorData::SiteName() const { return editors::SiteName(site_index_); }

std::string SpecialEditorData::Path(const std::string& name) const { return GetObjectFilePath(site_index_, name, 0); }

// Reads the site's files one after another; a failure in one does not stop the rest. Failures of
// the configuration and legends files are shown, and so is a refusal of the zones file.
void SpecialEditorData::Load() {
  const std::string cfg = Path("object.cfg");
  // A file with a damaged number is refused: its text names the file and the line.
  std::string cfg_refusal;
  if (!ReadObjectCfg(cfg, &Table, &Channels, nullptr, &cfg_refusal))
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)%s", cfg.c_str(),
                     cfg_refusal.empty() ? "" : ("\n" + cfg_refusal).c_str());
  const std::string leg = Path("object.leg");
  std::string legends_refusal;
  if (!Legends.LoadFromFile(leg, &legends_refusal))
    ShowErrorMessage("Ошибка загрузки легенд ! (%s)%s", leg.c_str(),
                     legends_refusal.empty() ? "" : ("\n" + legends_refusal).c_str());
  Links.LoadFromFile(Path("object.trs"));
  FireTable.LoadFromFile(Path("object.01"));
  GuardTable.LoadFromFile(Path("object.02"));
  Messages.LoadFromFile(Path("object.msg"));
  const std::string ohr = Path("object.ohr");
  std::string zones_refusal;
  // The zones count as refused only when the read failed and also gave a reason. Save relies on
  // this flag to leave the existing zones file alone.
  ZonesRefused = !ReadObjectOhr(ohr, &Zones, &ZoneMembers, nullptr, &zones_refusal) && !zones_refusal.empty();
  if (ZonesRefused)
    ShowErrorMessage("Ошибка чтения файла охранных зон ! (%s)\n%s", ohr.c_str(), zones_refusal.c_str());
  // Cleared last, after every read, so that Modified and Save react to later edits and not to the
  // loading itself.
  Table.SetModified(false);
  Channels.SetModified(false);
  Legends.SetModified(false);
  Links.SetModified(false);
  Zones.SetModified(false);
  ZoneMembers.SetModified(false);
}

// Returns the number of the first row of this type, or -1 when the table has none.
int SpecialEditorData::OmvrRow() const {
  for (int i = 0; i < Table.count(); ++i) {
    if (Table.at(i).TYPE == kTypeOmvr) return Table.at(i).number;
  }
  return -1;
}

std::string SpecialEditorData::Caption() const {
  return FormatText("Редактор ФНВ \"%s\" [%d]", SiteName().c_str(), Table.count());
}

std::string SpecialEditorData::ZoneGroupCaption() const {
  return FormatText("Зоны (всего %d элементов во всех зонах)", ZoneMembers.count());
}

// Builds a member's text from the device legend and the channel part: "A" and "B" give "A.B", and
// without a device legend just "B". When neither exists it falls back to a signal name or to the
// plain numbers.
std::string SpecialEditorData::MemberText(int r, int c) const {
  SZvdRow row;
  // A missing row is treated as an empty type, so a member whose device is gone still gets a text.
  if (!Table.GetRow(r, &row)) row.TYPE = kTypeEmpty;
  const auto row8 = static_cast<uint8_t>(r);
  std::string text;
  const bool device_legend = Legends.Exists(row8, 0);
  if (device_legend) text = FirstChars(Legends.GetText(row8, 0), 99);
  auto append = [&text, device_legend](const std::string& part) {
    // The dot belongs between two parts, so it is added only when a device legend stands before
    // it.
    if (device_legend) text += ".";
    text += part;
  };
  if (c != 0) {
    if (Legends.Exists(row8, static_cast<uint8_t>(c))) {
      append(FirstChars(Legends.GetText(row8, static_cast<uint8_t>(c)), 49));
    } else if (c == 255) {
      append("Температура");
    }
  } else if (row.TYPE == 3) {
    append("Дымовой");
  } else if (row.TYPE == 1 || row.TYPE == 2 || row.TYPE == 13 || row.TYPE == 18) {
    append("Движение");
  }
  // Reached only when no legend gave a text. For c = 0 SignalName returns false and the general
  // text is used.
  if (text.empty() && row.TYPE == 17) {
    std::string name;
    return SignalName(site_index_, row.ADDR, c, &name) ? FormatText("%d. %s", c, name.c_str())
                                                       : FormatText("%d. <канал контроля>", c);
  }
  if (text.empty()) return FormatText("номер: %u  канал: %u", static_cast<unsigned>(r), static_cast<unsigned>(c));
  return text;
}

// Adds a zone under the lowest free number and returns that number, or -1 after a message. Both
// limits are tested before adding: the numbers 0 to 255 and the capacity of the list.
int SpecialEditorData::NewZone() {
  const int number = FreeZoneNumber(Zones);
  if (number >= 256 || Zones.count() >= Zones.capacity()) {
    ShowErrorMessage("Охранных зон не может быть больше 255 !");
    return -1;
  }
  SOhrZone zone;
  zone.number = static_cast<uint8_t>(number);
  zone.SetName("Новая зона");
  Zones.Add(zone, false);
  return number;
}

// Returns 0 when added, 1 when the device and channel are already in a zone, this one included,
// and 2 when the list does not take the item. Callers treat 1 and 2 differently, so the codes must
// stay distinct.
int SpecialEditorData::AddZoneMember(int zone, int row, int channel) {
  if (ZoneMembers.GetZone(static_cast<uint8_t>(row), static_cast<uint8_t>(channel)) >= 0) return 1;
  SOhrZoneItem item;
  item.device = static_cast<uint8_t>(row);
  item.channel = static_cast<uint8_t>(channel);
  item.zone = static_cast<uint8_t>(zone);
  if (!ZoneMembers.Add(item, false)) return 2;
  ZoneMembers.SetModified(true);
  return 0;
}

// Puts a dragged node into a zone. The channel may be changed first, and the search for another
// zone uses the changed one, since that is the form in which members are stored.
MemberResult SpecialEditorData::DropOnZone(int zone, uint32_t data, int* added_channel) {
  const int r = NodeRow(data);
  int c = NodeChannel(data);
  SZvdRow row;
  if (!Table.GetRow(r, &row)) row.TYPE = kTypeEmpty;
  SOhrZone record;
  Zones.Get(static_cast<uint8_t>(zone), &record);
  // Dropping the device itself on a zone with a nonzero flag means its temperature, if it has one.
  if (row.HasTemperature() && c == 0 && record.flag != 0) c = 255;
  // For type 3 the smoke channel 7 is stored as channel 0 while RIGHT bit 0x80 is clear, and as 7
  // when it is set. FillFireZone and FillGuardZone use the same two forms; if they differed, one
  // channel could enter two zones.
  if (row.TYPE == 3 && c == 7 && !(row.RIGHT & 0x80)) c = 0;
  const int other = ZoneMembers.GetZone(static_cast<uint8_t>(r), static_cast<uint8_t>(c));
  if (other >= 0) {
    ShowErrorMessage("Датчик \"%s\" уже помещен в зону №%d\nДатчик может входить только один раз в одну зону !",
                     MemberText(r, c).c_str(), other);
    return MemberResult::kInOtherZone;
  }
  // Membership was ruled out just above, so a nonzero result here means the list did not take the
  // item.
  if (AddZoneMember(zone, r, c) != 0) {
    ShowErrorMessage("Не могу добавить датчик в зону !\nНаверное превышен лимит.");
    return MemberResult::kListFull;
  }
  // Gives the caller the channel really stored, which may differ from the one in the node's data.
  if (added_channel) *added_channel = c;
  return MemberResult::kAdded;
}

// Walks the whole table and adds the channels that `members` picks for each row. Channels already
// in a zone are passed over silently; a full list ends the walk with false, and what was added
// before stays in. The text must hold one %d for the zone number.
template <class Members>
bool SpecialEditorData::FillZone(int zone, const char* text, Members members) {
  ShowInfoMessage(text, zone);
  for (int i = 0; i < Table.count(); ++i) {
    const SZvdRow& row = Table.at(i);
    std::vector<int> channels;
    members(row, &channels);
    for (int c : channels) {
      if (AddZoneMember(zone, row.number, c) == 2) {
        ShowErrorMessage("Не могу добавить датчик в зону !\nСлишком много датчиков.");
        return false;
      }
    }
  }
  return true;
}

bool SpecialEditorData::FillGuardZone(int zone) {
  return FillZone(zone,
                  "В зону №%d будут добавлены все ЕГЗ и все охранные контакты ЛБН,\nотсутствующие в других зонах. "
                  "Будьте внимательны...",
                  [](const SZvdRow& row, std::vector<int>* out) {
                    const uint8_t L = row.LEFT, R = row.RIGHT;
                    // Tests channels 1 to `last` by their bit and takes those that pass, in rising
                    // order.
                    auto each = [out](int last, auto take) {
                      for (int n = 1; n <= last; ++n)
                        if (take(Bit(n))) out->push_back(n);
                    };
                    switch (row.TYPE) {
                      case 1:
                      case 2:
                      case 13:
                      case 18: out->push_back(0); break;
                      case 3:
                        // A guard contact is in use and has no fire bit. With LEFT 0x47 and RIGHT
                        // 0x84, contacts 1 and 2 are taken, contact 3 is left out as a fire
                        // contact, and the next line adds channel 7.
                        each(5, [&](uint32_t b) { return (L & b) && !(R & b); });
                        if ((L & 0x40) && (R & 0x80)) out->push_back(7);
                        break;
                      case 24: each(16, [&](uint32_t b) { return ((R * 256u + L) & b) != 0; }); break;
                      case 29: each(8, [&](uint32_t b) { return (L & b) && !(R & b); }); break;
                      case 30: each(8, [&](uint32_t b) { return (L & b) != 0; }); break;
                      case 31:
                        each(7, [&](uint32_t b) { return (L & b) && !(R & b); });
                        // Matches mode 1 of channel 8 in AddChildren, the one mode in which it is
                        // a guard channel.
                        if ((L & 0x80) && !(R & 0x80)) out->push_back(8);
                        break;
                      case 32: each(4, [&](uint32_t b) { return (L & b) && !(R & b); }); break;
                      default: break;
                    }
                  });
}

// Fills by the fire side of the same bits. A zone number not in the list returns true at once,
// with no message and nothing added.
bool SpecialEditorData::FillFireZone(int zone) {
  SOhrZone record;
  if (!Zones.Get(static_cast<uint8_t>(zone), &record)) return true;
  return FillZone(zone,
                  "В зону №%d будут добавлены все температурные датчики,\nвсе пожарные контакты ЛБН,\nвсе дымовые "
                  "шлейфы ЛБН,\nвсе ручки АОЗов,\nотсутствующие в других зонах.\nБудьте внимательны...",
                  [](const SZvdRow& row, std::vector<int>* out) {
                    const uint8_t L = row.LEFT, R = row.RIGHT;
                    auto each = [out](int last, auto take) {
                      for (int n = 1; n <= last; ++n)
                        if (take(Bit(n))) out->push_back(n);
                    };
                    // Stands outside the switch because temperature does not depend on the type: a
                    // row can give channel 255 and its fire contacts as well.
                    if (row.HasTemperature()) out->push_back(255);
                    switch (row.TYPE) {
                      case 3:
                        each(5, [&](uint32_t b) { return (L & b) && (R & b); });
                        // The smoke channel goes in as channel 0, the form DropOnZone also stores.
                        // With LEFT 0x47 and RIGHT 0x04 this row gives contact 3 and channel 0.
                        if ((L & 0x40) && !(R & 0x80)) out->push_back(0);
                        break;
                      case 22: out->push_back(0); break;
                      // The RIGHT bit alone decides, since modes 2 and 3 of this type are fire and
                      // smoke channels.
                      case 29: each(8, [&](uint32_t b) { return (R & b) != 0; }); break;
                      case 30: each(8, [&](uint32_t b) { return (L & b) != 0; }); break;
                      case 31:
                        each(7, [&](uint32_t b) { return (L & b) && (R & b); });
                        if (R & 0x80) out->push_back(8);
                        break;
                      // Only mode 2 is a fire channel here. Mode 3, both bits set, is taken
                      // neither by this function nor by FillGuardZone.
                      case 32: each(4, [&](uint32_t b) { return (R & b) && !(L & b); }); break;
                      default: break;
                    }
                  });
}

bool SpecialEditorData::DeleteMember(int zone, int row, int channel) {
  ZoneMembers.DeleteMembers(static_cast<uint8_t>(zone), row, channel);
  ZoneMembers.SetModified(true);
  return true;
}

// Asks first and returns false on a refusal. The members must go with the zone: any left behind
// would still be found by GetZone, and AddZoneMember would then refuse them for other zones.
bool SpecialEditorData::DeleteZone(int zone) {
  if (!AskYesNo("Удалить охранную зону №%u ?", static_cast<unsigned>(zone))) return false;
  Zones.Delete(static_cast<uint8_t>(zone));
  Zones.SetModified(true);
  ZoneMembers.DeleteMembers(static_cast<uint8_t>(zone), -1, -1);
  ZoneMembers.SetModified(true);
  return true;
}

void SpecialEditorData::CheckZoneAddresses() const {
  auto address = [](const SOhrZone& z) { return SData(z.A1, z.A2, z.A3, z.A4); };
  auto all_set = [](const SOhrZone& z) { return z.A1 && z.A2 && z.A3 && z.A4; };
  auto none_set = [](const SOhrZone& z) { return !z.A1 && !z.A2 && !z.A3 && !z.A4; };
  for (int i = 0; i < Zones.count(); ++i) {
    const SOhrZone& z = Zones.at(i);
    if (!all_set(z) && !none_set(z)) {
      ShowErrorMessage("Неверный адрес канала %s назначен зоне \"%s\"\nЭто не допускается!",
                       address(z).ToText().c_str(), z.Name().c_str());
      break;
    }
  }
  for (int i = 0; i < Zones.count(); ++i) {
    const SOhrZone& a = Zones.at(i);
    // Zones without a full address are skipped, or all those left at zero would be reported as
    // equal.
    if (!all_set(a)) continue;
    for (int j = i + 1; j < Zones.count(); ++j) {
      const SOhrZone& b = Zones.at(j);
      if (address(a) == address(b)) {
        ShowErrorMessage("Двум зонам \"%s\" и \"%s\" назначен одинаковый адрес канала %s\nЭто не допускается!",
                         a.Name().c_str(), b.Name().c_str(), address(a).ToText().c_str());
        // Leaves only the inner loop, so each zone is reported against the next one with its
        // address: three zones sharing one address give two messages.
        break;
      }
    }
  }
}

bool SpecialEditorData::Modified() const {
  return Table.IsModified() || Legends.IsModified() || Links.IsModified() || Zones.IsModified() ||
         ZoneMembers.IsModified();
}

// Writes the files independently: after a failure the remaining ones are still tried, and the
// result is false if any attempted write failed. A modified flag is cleared only after its own
// file was written, so a later Save tries a failed one again.
bool SpecialEditorData::Save() {
  const std::string site = SiteName();
  bool all_written = true;
  // A failed save keeps the file as it was; the box gives the reason.
  auto step = [&site, &all_written](const std::string& path, const services::FileSave& saved, const char* done, const char* failed) {
    if (saved.ok) {
      LogOperator(done, site.c_str());
    } else {
      std::string text = failed;
      // The path is put in by hand, so every `failed` text must contain "%s"; without it find
      // returns npos and replace throws std::out_of_range.
      text.replace(text.find("%s"), 2, path);
      ShowErrorMessage("%s\n%s", text.c_str(), saved.reason.c_str());
    }
    all_written = all_written && saved.ok;
    return saved.ok;
  };
  // Returns the path along with the result, because step needs the path for its message.
  auto write = [this](const char* name, const std::function<bool(const std::string&)>& writer) {
    const std::string path = Path(name);
    return std::make_pair(path, services::SaveUserFile(path, writer));
  };
  if (Table.IsModified()) {
    // The configuration file holds both the table and the channels, so one successful write clears
    // both flags.
    auto [path, ok] = write("object.cfg", [this](const std::string& p) { return WriteObjectCfg(p, Table, Channels, &Legends); });
    if (step(path, ok, "Изменение таблицы оборудования объекта: %s", "Ошибка записи конфигурации в файл: %s !")) {
      Table.SetModified(false);
      Channels.SetModified(false);
    }
  }
  if (Legends.IsModified()) {
    auto [path, ok] = write("object.leg", [this](const std::string& p) { return Legends.SaveToFile(p); });
    if (step(path, ok, "Изменение легенд объекта: %s", "Ошибка записи легенд в %s !")) Legends.SetModified(false);
  }
  if (Links.IsModified()) {
    auto [path, ok] = write("object.trs", [this](const std::string& p) { return Links.SaveToFile(p); });
    if (step(path, ok, "Изменение связей объекта: %s", "Ошибка записи связей в %s !")) Links.SetModified(false);
  }
  {
    // This table and the next two are written on every save, without a test of a modified flag.
    auto [path, ok] = write("object.01", [this](const std::string& p) { return FireTable.SaveToFile(p); });
    step(path, ok, "Изменение таблицы УВЛ 01 объекта: %s", "Ошибка записи таблицы УВЛ 01 в %s !");
  }
  {
    auto [path, ok] = write("object.02", [this](const std::string& p) { return GuardTable.SaveToFile(p); });
    step(path, ok, "Изменение таблицы УВЛ 02 объекта: %s", "Ошибка записи таблицы УВЛ 02 в %s !");
  }
  {
    auto [path, ok] = write("object.msg", [this](const std::string& p) { return Messages.SaveToFile(p); });
    step(path, ok, "Изменение таблицы сообщений УВЛ объекта: %s", "Ошибка записи таблицы сообщений УВЛ %s !");
  }
  CheckZoneAddresses();
  if (ZonesRefused && (Zones.IsModified() || ZoneMembers.IsModified())) {
    // The file was refused: the zones shown are not its zones, and writing
    // them would lose the file's own.
    ShowErrorMessage("Ошибка записи охранных зон в файл: %s !\nФайл не был загружен: неверное значение в нем.",
                     Path("object.ohr").c_str());
  } else if (Zones.IsModified() || ZoneMembers.IsModified()) {
    auto [path, ok] =
        write("object.ohr", [this](const std::string& p) { return WriteObjectOhr(p, &Zones, &ZoneMembers, &Legends); });
    if (step(path, ok, "Изменение охранных зон объекта: %s", "Ошибка записи охранных зон в файл: %s !")) {
      Zones.SetModified(false);
      ZoneMembers.SetModified(false);
    }
  }
  return all_written;
}

// Returns true when the editor may close. Declining to save also returns true and leaves the files
// as they are; false comes only from a failed Save, so the edits are not lost by closing.
bool SpecialEditorData::Leave() {
  if (!Modified()) {
    LogOperator("Выход из редактора ФНВ + УВЛ объекта \"%s\" без изменений", SiteName().c_str());
    return true;
  }
  if (AskYesNo("Конфигурация объекта изменилась, сохранить ее ?")) return Save();
  return true;
}

// Fetches the states of numbers 0 to the highest in one read and picks out those in the list:
// zones 0, 1 and 7 need 8 bytes. Numbers are at most 255, so the 256 bytes suffice. A short read
// returns false before any state is changed.
bool ReadZoneStatesInto(SpecialEditorData& data, TZVDConnection& connection) {
  int highest = 0;
  for (int i = 0; i < data.Zones.count(); ++i) highest = std::max<int>(highest, data.Zones.at(i).number);
  uint8_t states[256] = {};
  int32_t read = 0;
  if (!connection.ReadZoneStates(states, 0, highest + 1, &read, false) || read < highest + 1) return false;
  for (int i = 0; i < data.Zones.count(); ++i) {
    const uint8_t number = data.Zones.at(i).number;
    data.Zones.SetState(number, states[number]);
  }
  // The new states count as a change, so Leave will ask about saving and Save will take up the
  // zones file.
  data.Zones.SetModified(true);
  return true;
}

// Reads three bytes per row and returns true only when all `count` rows arrived. A negative count
// is taken as 0 for the buffer, since casting it to size_t would ask for a huge size.
bool ReadRowStates(TZVDConnection& connection, int first, int count, std::vector<uint8_t>* states) {
  states->assign(static_cast<size_t>(std::max(count, 0)) * 3, 0);
  int32_t read = 0;
  return connection.ReadDeviceStates(states->data(), first, count, &read, false) && read == count;
}

bool ReadSensorStatesInto(SpecialEditorData& data, TZVDConnection& connection) {
  const int n = data.Table.count();
  std::vector<uint8_t> states;
  if (!ReadRowStates(connection, 0, n, &states)) return false;
  for (int i = 0; i < n; ++i) {
    SZvdRow row;
    if (!data.Table.GetRow(i, &row)) continue;
    // Row i has bytes 3i to 3i + 2 in the order STATE, TEMP, ADD, so row 2 uses bytes 6 to 8. TEMP
    // is signed: 0xF6 becomes -10.
    row.STATE = states[3 * i];
    row.TEMP = static_cast<int8_t>(states[3 * i + 1]);
    row.ADD = states[3 * i + 2];
    data.Table.UpdateRow(i, row);
  }
  return true;
}

bool SendGuardCommand(TZVDConnection& connection, uint8_t object, uint8_t code) {
  // The ФНВ-Т family's connection sends nothing and reports success.
  return devkit::SendWrite(kGuardCommand, [&] { return connection.SendDeviceCommand(object, code); });
}

// A row of 0 or more addresses that single device, a negative row the whole zone. False means that
// the device check or the sending failed, and the zone's shown state is then unchanged.
bool ArmOrDisarm(SpecialEditorData& data, TZVDConnection& connection, int zone, int row, bool arm) {
  if (row >= 0 && connection.HasEquipmentTable()) {
    // The member's row as the site's file has it may have been given to
    // another device in the controller since: the command goes only to the
    // device the zone shows.
    SZvdRow device;
    if (!data.Table.GetRow(row, &device) || !ControllerRowIsDevice(connection, device)) return false;
  }
  const bool ok = row >= 0 ? SendGuardCommand(connection, static_cast<uint8_t>(row), arm ? kArmDevice : kDisarmDevice)
                           : SendGuardCommand(connection, static_cast<uint8_t>(zone), arm ? kArmZone : kDisarmZone);
  if (!ok) return false;
  // The state is set here without reading it back. Neither 1 nor 0 has the bits 0x02, 0x04 or
  // 0x08, so ZoneStateIndex gives 2 until the next ReadZoneStatesInto brings the controller's
  // state.
  data.Zones.SetState(static_cast<uint8_t>(zone), arm ? 1 : 0);
  data.Zones.SetModified(true);
  return true;
}

// Takes the state name from `temp` and everything else from the bits of `add`. Each colour changes
// only when its bit is set: 0xC0 sets rs_colour and block_colour and leaves line_colour at its
// default.
OmvrPanel MakeOmvrPanel(int8_t temp, uint8_t add) {
  OmvrPanel panel;
  panel.state_name = GetOmvrStateName(temp);
  panel.status = OmvrStatusText(add);
  if (add & 0x80) panel.rs_colour = 0x0000FF;
  if (add & 0x40) panel.block_colour = 0x00FF00;
  if (add & 0x20) panel.line_colour = 0x00FF00;
  return panel;
}

}  // namespace editors
