#pragma once
// The controller and panel editor without its window: the site's lists it
// loads and saves, the device and channel tree it shows, the zones with
// their membership rule and automatic fillings, and the controller
// exchanges of the zone page (zone and sensor states, arming and
// disarming). The window (editors/ui) shows these and calls these
// operations; tests call them directly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/panel_tables.h"
#include "site/trace_list.h"

class TZVDConnection;

namespace editors {

// Node data of both trees: (channel << 8) | row; zone nodes carry the zone
// number.
inline uint32_t NodeData(int row, int channel) {
  return (static_cast<uint32_t>(channel & 0xFF) << 8) | static_cast<uint32_t>(row & 0xFF);
}
inline int NodeRow(uint32_t data) { return static_cast<int>(data & 0xFF); }
inline int NodeChannel(uint32_t data) { return static_cast<int>((data >> 8) & 0xFF); }

// Icons of channel nodes: in use and not in use; state icons: fire or smoke
// channel, guard channel; -1 no state icon.
inline constexpr int kIconChannelUsed = 33;
inline constexpr int kIconChannelUnused = 32;
inline constexpr int kStateIconFire = 2;
inline constexpr int kStateIconGuard = 1;

struct TreeNode {
  std::string text;  // UTF-8
  int icon = 0;
  int state_icon = -1;
  uint32_t data = 0;
  bool has_legend = false;
  std::vector<TreeNode> children;
};

// Line n (from 1) of the remote panel's signal-name file "za<addr>.txt" in
// the site's folder, UTF-8; false when the file has fewer lines or cannot
// be read.
bool SignalName(int site_index, uint8_t addr, int n, std::string* name);

// The equipment tree: one node per row in table order, with its channels
// by TYPE; `show_all` also lists the unused channels.
std::vector<TreeNode> BuildEquipmentNodes(const TZVDList& table, const TLegendList& legends, int site_index,
                                          bool show_all);

// The status line of a selected node; "Датчик не выбран." when there is
// none (`selected` false) or its row is not in the table.
std::string NodeStatusText(const TZVDList& table, bool selected, uint32_t data);

// The new text of a node becomes the legend (row, channel) in its place
// (RenameLegend).
// A zone name as "object.ohr" can hold it: the zone line is split at ','
// and ';' and loses its quotes, so each of these typed becomes a blank and a
// box says so.
std::string StorableZoneName(const std::string& utf8_name);

void RenameNode(TLegendList& legends, uint32_t data, const std::string& utf8_text);

// A double click on a channel node's icon (in-use bit of LEFT, TYPE 3, 4,
// 27) or state icon (fire bit of RIGHT, TYPE 3, 27). The new icon in `icon`;
// false when the node is no such channel.
bool ToggleChannelUse(TZVDList& table, uint32_t data, int* icon);
bool ToggleChannelFire(TZVDList& table, uint32_t data, int* state_icon);

// ---- Zones ----

// State icons of the zone tree.
int ZoneStateIndex(uint8_t state);
int MemberStateIndex(const SZvdRow& row, int channel);

// The three state texts of a zone (triggered, alarm, fault) and whether
// each is the red one.
struct ZoneStateText {
  std::string text;
  bool red = false;
};
std::vector<ZoneStateText> ZoneStateTexts(uint8_t state);

// The smallest unused zone number; 256 when every number is taken.
int FreeZoneNumber(const TOhrZoneList& zones);

// The outcome of adding a member by drag or by a filling.
enum class MemberResult { kAdded, kInOtherZone, kListFull };

// ---- The editor's lists ----

class SpecialEditorData {
 public:
  explicit SpecialEditorData(int site_index);

  // Reads the site's files. The two boxes of construction for an unreadable
  // table or legend file; the rest fail silently.
  void Load();

  int site_index() const { return site_index_; }
  std::string SiteName() const;
  std::string Path(const std::string& name) const;
  // Row number of the first TYPE 9 row; -1 without one.
  int OmvrRow() const;
  // "Редактор ФНВ \"%s\" [%d]".
  std::string Caption() const;
  // "Зоны (всего %d элементов во всех зонах)".
  std::string ZoneGroupCaption() const;

  // The display text of a member (row, channel).
  std::string MemberText(int row, int channel) const;

  // New zone: its number, or -1 after the box "Охранных зон не может быть
  // больше 255 !".
  int NewZone();
  // Member rules: `add` without messages (0 added, 1 already in a zone, 2
  // list full).
  int AddZoneMember(int zone, int row, int channel);
  // Dropping the node `data` of the equipment tree on zone `zone`: the
  // channel may change as the rules say; the boxes of a refusal are shown.
  // The member's channel in `added_channel` when added.
  MemberResult DropOnZone(int zone, uint32_t data, int* added_channel);
  // The two automatic fillings of a zone: the information box, then the
  // members of every row; false when the member list filled up (after the
  // box "Слишком много датчиков.").
  bool FillGuardZone(int zone);
  bool FillFireZone(int zone);
  // Deleting a member, or a zone with its members after its question; true
  // when something was deleted.
  bool DeleteMember(int zone, int row, int channel);
  bool DeleteZone(int zone);

  // The address checks made before the zone file is written (boxes only).
  void CheckZoneAddresses() const;

  // Saving as "О&К" does; the boxes and log lines are its own. False when
  // a file could not be written (the others are still written).
  bool Save();
  // Any of the table, legends, links and zone lists modified.
  bool Modified() const;
  // The leave check: the log line when nothing changed, else the question
  // and on Yes the saving steps. False when a file of those steps could not
  // be written (the window then stays open).
  bool Leave();

  TZVDList Table{256};
  TChannelList Channels{300};
  TLegendList Legends{300};
  TTraceList Links{300};
  TUVL01List FireTable{256};
  TUVL02List GuardTable{256};
  TUVLMessList Messages{512};
  TOhrZoneList Zones{256};
  TOhrZoneItemList ZoneMembers{1024};
  // "object.ohr" was refused (a damaged number): its box was shown, and the
  // zones are not written over it.
  bool ZonesRefused = false;

 private:
  template <class Members>
  bool FillZone(int zone, const char* text, Members members);
  int site_index_;
};

// ---- Controller exchanges of the zone page ----

// Zone states: m + 1 states from zone 0 (m the highest zone number); on a
// complete read each zone gets its state and the zone list is modified.
bool ReadZoneStatesInto(SpecialEditorData& data, TZVDConnection& connection);
// STATE, TEMP and ADD of `count` rows from `first` (3 bytes a row).
bool ReadRowStates(TZVDConnection& connection, int first, int count, std::vector<uint8_t>* states);
// Sensor states of every row stored into the table.
bool ReadSensorStatesInto(SpecialEditorData& data, TZVDConnection& connection);
// Guard codes.
inline constexpr uint8_t kArmDevice = 0x90;
inline constexpr uint8_t kArmZone = 0xB0;
inline constexpr uint8_t kDisarmDevice = 0xA0;
inline constexpr uint8_t kDisarmZone = 0xC0;
// Command 65 with (object, code) (the ФНВ-Т family's connection sends
// nothing and reports success).
bool SendGuardCommand(TZVDConnection& connection, uint8_t object, uint8_t code);
// Arming or disarming a zone (row < 0) or a member row of zone `zone`; on
// success the zone's state becomes 1 or 0. A member row is armed only when
// the controller's row holds the same device (ControllerRowIsDevice).
bool ArmOrDisarm(SpecialEditorData& data, TZVDConnection& connection, int zone, int row, bool arm);

// The line interface unit's panel from its TEMP and ADD bytes.
struct OmvrPanel {
  std::string state_name;
  std::string status;
  uint32_t rs_colour = 0x808080;     // red 0x0000FF when ADD & 0x80
  uint32_t block_colour = 0x808080;  // lime 0x00FF00 when ADD & 0x40
  uint32_t line_colour = 0x808080;   // lime when ADD & 0x20
};
OmvrPanel MakeOmvrPanel(int8_t temp, uint8_t add);

}  // namespace editors
