// The controller and panel editor without its window: the files a site
// without panel and zone files gets on OK, the device and channel tree with
// its legends, the zone rules (drops, fillings, member texts, states), the
// address checks made before the zone file is written, and arming over a
// line master without a table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editors/panel_entries.h"
#include "editors/special_editor.h"
#include "editors/table_device_actions.h"
#include "editors_site_fixture.h"
#include "link/fnv_t_connection.h"
#include "support/fake_com.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"

namespace {

using editors::NodeData;
using editors::SpecialEditorData;
using editors::TreeNode;
using editorstest::SiteFolder;

// Each argument is narrowed to one byte, so callers keep to 0..255. STATE starts at 0, and TEMP
// and ADD are not set here; the state test fills them in itself.
SZvdRow ZvdRow(int number, int type, int left = 0, int right = 0, int addr = 0) {
  SZvdRow row;
  row.number = static_cast<uint8_t>(number);
  row.TYPE = static_cast<uint8_t>(type);
  row.LEFT = static_cast<uint8_t>(left);
  row.RIGHT = static_cast<uint8_t>(right);
  row.ADDR = static_cast<uint8_t>(addr);
  row.STATE = 0;
  return row;
}

// Collects the captions of the direct children only, in tree order. The node's own caption is left
// out, so tests of a device's legend look at node.text separately.
std::vector<std::string> Texts(const TreeNode& node) {
  std::vector<std::string> texts;
  for (const TreeNode& child : node.children) texts.push_back(child.text);
  return texts;
}

// Gives (device, channel) pairs in the order the member list holds them, without sorting.
// Comparing with a literal list therefore checks the order in which a filling added its members as
// well as which ones it added.
std::vector<std::pair<int, int>> Members(const SpecialEditorData& data, int zone) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < data.ZoneMembers.count(); ++i) {
    const SOhrZoneItem& m = data.ZoneMembers.at(i);
    if (m.zone == zone) out.emplace_back(m.device, m.channel);
  }
  return out;
}

class SpecialEditor : public ::testing::Test {
 protected:
  // A table of `rows` in row order.
  void SetRows(const std::vector<SZvdRow>& rows) {
    for (const SZvdRow& row : rows) data.Table.SetRow(row);
  }
  // Puts the zone straight into the list under the given number, passing by the number search of
  // NewZone. The flag is 1 for a fire zone and 0 for a guard zone, and drops and fillings choose
  // channels by it. The number is returned so that a test can name the zone in one line.
  int AddZone(int number, bool fire) {
    SOhrZone zone;
    zone.number = static_cast<uint8_t>(number);
    zone.flag = fire ? 1 : 0;
    zone.SetName(fire ? "Пожарная" : "Охранная");
    data.Zones.Add(zone, false);
    return number;
  }

  // Members are built in this order and destroyed in reverse, so the site folder is there before
  // the editor data is constructed and outlives it. Keep it above data.
  SiteFolder site;
  SpecialEditorData data{0};
};

// Only the table and the legends are copied in. Load must take the absent panel and zone files as
// empty without a box, and Save must still write the panel files although Modified() is false at
// that point.
TEST_F(SpecialEditor, SiteWithoutPanelAndZoneFilesOpensQuietlyAndOkCreatesThePanelFiles) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  testsupport::ScriptedDialogs dialogs;
  data.Load();
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(data.Zones.count(), 0);
  EXPECT_EQ(data.ZoneMembers.count(), 0);
  EXPECT_FALSE(data.Modified());
  data.Save();
  // An empty panel table is written at full size: 256 records of 8 bytes make 2048 zero bytes.
  EXPECT_EQ(site.Read("object.01"), std::string(2048, '\0'));
  EXPECT_EQ(site.Read("object.02"), std::string(2048, '\0'));
  std::string messages;
  // The message file has one line for each of the 512 messages. An empty message is just the bar
  // and the line end.
  for (int i = 0; i < 512; ++i) messages += "|\r\n";
  EXPECT_EQ(site.Read("object.msg"), messages);
  // Nothing else was written.
  EXPECT_TRUE(site.Read("object.ohr").empty());
  EXPECT_TRUE(site.Read("object.trs").empty());
  EXPECT_EQ(site.Read("object.cfg"), SiteFolder::Golden("object.cfg"));
  EXPECT_NE(site.OperatorLog().find("Изменение таблицы УВЛ 01 объекта: Дом на линии"), std::string::npos);
  EXPECT_NE(site.OperatorLog().find("Изменение таблицы сообщений УВЛ объекта: Дом на линии"), std::string::npos);
  // Leaving now logs the line without changes and asks nothing.
  data.Leave();
  EXPECT_NE(site.OperatorLog().find("Выход из редактора ФНВ + УВЛ объекта \"Дом на линии\" без изменений"),
            std::string::npos);
}

// Short panel files open quietly; a zone file with a line that does not
// read is refused naming it, and the zones are not written over it.
TEST_F(SpecialEditor, ShortPanelFilesOpenQuietlyAndADamagedZoneFileIsRefused) {
  site.CopyGolden("object.cfg");
  site.CopyGolden("object.leg");
  // 1000 bytes hold 125 whole records of 8 bytes, so the rest of the 256 rows are absent from the
  // file.
  std::string fire(1000, '\0');
  // Row n starts at byte 8 * n, so this is byte 24, the first byte of row 3.
  fire[8 * 3] = 1;  // row 3 used
  testsupport::WriteFileBytes(site.File("object.01"), fire);
  // Five bytes are less than a single record, the shortest useful case of a file cut inside a row.
  testsupport::WriteFileBytes(site.File("object.02"), std::string(5, '\x7f'));
  const std::string zones = "#  1,  0,\"A\",0,0,0,0,0\r\n  3,  1\r\n#xyz\r\n  4,  2\r\n";
  testsupport::WriteFileBytes(site.File("object.ohr"), zones);
  testsupport::ScriptedDialogs dialogs;
  // The answer has to be queued before Load, because the box comes up inside that call.
  dialogs.Expect("Ошибка чтения файла охранных зон ! (" + site.File("object.ohr") + ")\nФайл " + site.File("object.ohr") +
                     " не загружен: неверное значение в строке 3: #xyz",
                 IDOK);
  data.Load();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(data.FireTable.at(3).bytes[0], 1);
  // Loading the zone file is all or nothing: zone 1 and its member 3, 1 stood before the bad line,
  // yet neither is kept.
  EXPECT_EQ(data.Zones.count(), 0);
  EXPECT_EQ(data.ZoneMembers.GetZone(3, 1), -1);
  // OK writes the whole tables; a zone added is not written over the file.
  EXPECT_GE(data.NewZone(), 0);
  dialogs.Expect("Ошибка записи охранных зон в файл: " + site.File("object.ohr") + " !", IDOK);
  data.Save();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  // The damaged file must stay byte for byte, so that the operator can still repair it by hand.
  EXPECT_EQ(site.Read("object.ohr"), zones);
  EXPECT_EQ(site.Read("object.01").size(), 2048u);
  // The rows that were in the short file survive the padding to 2048 bytes; only the absent ones
  // are filled.
  EXPECT_EQ(site.Read("object.01")[8 * 3], 1);
  EXPECT_EQ(site.Read("object.02").size(), 2048u);
}

// With neither file present each one gets a box of its own, so a failed table does not keep the
// legends from being tried.
TEST_F(SpecialEditor, UnreadableTableAndLegendsGiveTheirBoxes) {
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка загрузки конфигурации ! (" + site.File("object.cfg") + ")", IDOK);
  dialogs.Expect("Ошибка загрузки легенд ! (" + site.File("object.leg") + ")", IDOK);
  data.Load();
  // The caption is still complete, so the object's name does not depend on the table having
  // loaded.
  EXPECT_EQ(data.Caption(), "Редактор ФНВ \"Дом на линии\" [0]");
  // -1 means that no row of the table is a line interface unit; the renaming test has one in row 0
  // and gets 0.
  EXPECT_EQ(data.OmvrRow(), -1);
}

TEST_F(SpecialEditor, EquipmentTreeFollowsTheShowAllFlagAndTheLegends) {
  // LEFT and RIGHT are bit masks with channel n at bit n - 1. Row 0 with LEFT 0x03 uses contacts 1
  // and 2. Row 3, TYPE 24, runs on from LEFT into RIGHT: 0x01 is zone 1 and 0x80 in RIGHT is zone
  // 8 + 8 = 16.
  SetRows({ZvdRow(0, 3, 0x03), ZvdRow(1, 29, 0x05, 0x06), ZvdRow(2, 31, 0x81, 0x81), ZvdRow(3, 24, 0x01, 0x80),
           ZvdRow(4, 4, 0x01), ZvdRow(5, 32, 0x00, 0x01)});
  data.Legends.Add(1, 3, "Дым на складе");
  // Channel 0 stands for the device as a whole, so this legend replaces the caption of the row's
  // node and not that of a child.
  data.Legends.Add(3, 0, "Периметр");
  // The last argument is the show-all flag. With false, channels not in use get no node, so a
  // child's index is not its channel number; NodeData carries the channel.
  auto nodes = editors::BuildEquipmentNodes(data.Table, data.Legends, 0, false);
  ASSERT_EQ(nodes.size(), 6u);
  // TYPE 29 takes v from a LEFT bit plus twice the RIGHT bit. With 0x05 and 0x06, channel 1 gives
  // 1, channel 2 gives 2, channel 3 gives 3 and channel 4 gives 0, which is hidden.
  EXPECT_EQ(Texts(nodes[0]), (std::vector<std::string>{"Контакт №1", "Контакт №2"}));
  EXPECT_EQ(nodes[0].children[0].icon, editors::kIconChannelUsed);
  EXPECT_EQ(nodes[0].children[0].state_icon, editors::kStateIconGuard);
  EXPECT_EQ(nodes[0].children[1].data, NodeData(0, 2));
  // TYPE 29: v = 1 guard, 2 fire, 3 smoke; unconnected channels hidden.
  EXPECT_EQ(Texts(nodes[1]), (std::vector<std::string>{"<Канал охраны 1>", "<Канал пож. 2>", "Дым на складе"}));
  EXPECT_TRUE(nodes[1].children[2].has_legend);
  EXPECT_EQ(nodes[1].children[2].state_icon, editors::kStateIconFire);
  EXPECT_EQ(Texts(nodes[2]), (std::vector<std::string>{"<Канал пож. №1>", "<Канал дыма без сброса №8>"}));
  EXPECT_EQ(nodes[3].text, "Периметр");
  // A device's icon here equals its TYPE, 24.
  EXPECT_EQ(nodes[3].icon, 24);
  EXPECT_EQ(Texts(nodes[3]), (std::vector<std::string>{"Зона 1", "Зона 16"}));
  EXPECT_EQ(Texts(nodes[4]), (std::vector<std::string>{"Канал №1", "Управление 1", "Управление 2"}));
  EXPECT_EQ(Texts(nodes[5]), (std::vector<std::string>{"<Канал пож. 1>"}));

  // With the flag on, the same hub shows all seven inputs and the TYPE 29 device all eight
  // channels. Unused ones differ by icon or caption.
  nodes = editors::BuildEquipmentNodes(data.Table, data.Legends, 0, true);
  EXPECT_EQ(Texts(nodes[0]), (std::vector<std::string>{"Контакт №1", "Контакт №2", "Контакт №3", "Контакт №4",
                                                       "Контакт №5", "Обрыв щлейфа (К6)", "Сработка дыма (К7)"}));
  EXPECT_EQ(nodes[0].children[2].icon, editors::kIconChannelUnused);
  EXPECT_EQ(nodes[1].children.size(), 8u);
  EXPECT_EQ(nodes[1].children[3].text, "<Канал не подключен 4>");
}

TEST_F(SpecialEditor, RemoteAutomationPanelSignalsComeFromItsNameFile) {
  // LEFT is 3, the number of control channels listed, and the address 7 selects the name file
  // za7.txt.
  SetRows({ZvdRow(0, 17, 3, 0, 7)});
  // The file names the first channel only, so channels 2 and 3 must fall back to the placeholder.
  testsupport::WriteFileBytes(site.File("za7.txt"), "\xC3\xE0\xE7\r\n");  // "Газ" in 1251
  auto nodes = editors::BuildEquipmentNodes(data.Table, data.Legends, 0, false);
  EXPECT_EQ(Texts(nodes[0]),
            (std::vector<std::string>{"СТАТУС ЗА: изменение в сигналах", "СТАТУС ЗА: газ в коллекторе",
                                      "СТАТУС ЗА: включена блокировка газа", "СТАТУС ЗА: нет связи с ГОуФ",
                                      "1. Газ", "2. <канал контроля>", "3. <канал контроля>"}));
  // The four status signals come before the numbered channels but take channel numbers from the
  // top of the byte; the first is 255. A child's position must not be used as its channel.
  EXPECT_EQ(nodes[0].children[0].data, NodeData(0, 255));
  EXPECT_EQ(data.MemberText(0, 2), "2. <канал контроля>");
  EXPECT_EQ(data.MemberText(0, 1), "1. Газ");
}

TEST_F(SpecialEditor, RenamingTogglingAndTheStatusLine) {
  SetRows({ZvdRow(0, 9), ZvdRow(1, 1), ZvdRow(2, 1), ZvdRow(3, 1), ZvdRow(4, 1), ZvdRow(5, 3, 0x07)});
  // Clears the flag after the rows are set up, so that the check further down proves that the
  // toggle itself marked the table as changed.
  data.Table.SetModified(false);
  data.Legends.Add(5, 2, "Окно");
  // An empty name deletes the legend instead of storing an empty one, and the tree goes back to
  // the default caption.
  editors::RenameNode(data.Legends, NodeData(5, 2), "");
  EXPECT_FALSE(data.Legends.Exists(5, 2));
  auto nodes = editors::BuildEquipmentNodes(data.Table, data.Legends, 0, false);
  EXPECT_EQ(nodes[5].children[1].text, "Контакт №2");
  // Names are cut to 149 characters; a longer one is shortened, not refused.
  editors::RenameNode(data.Legends, NodeData(5, 0), std::string(200, 'x'));
  EXPECT_EQ(data.Legends.GetText(5, 0).size(), 149u);

  int icon = 0;
  // Channel 3 is bit 2, so LEFT goes from 0x07 to 0x03. The icon for the new state comes back
  // through the pointer.
  ASSERT_TRUE(editors::ToggleChannelUse(data.Table, NodeData(5, 3), &icon));
  EXPECT_EQ(data.Table.at(5).LEFT, 0x03);
  EXPECT_EQ(icon, editors::kIconChannelUnused);
  EXPECT_TRUE(data.Table.IsModified());
  int state_icon = 0;
  // The fire mark lives in RIGHT: channel 1 is bit 0, so RIGHT goes from 0 to 0x01 while LEFT
  // keeps the channel in use.
  ASSERT_TRUE(editors::ToggleChannelFire(data.Table, NodeData(5, 1), &state_icon));
  EXPECT_EQ(data.Table.at(5).RIGHT, 0x01);
  EXPECT_EQ(state_icon, editors::kStateIconFire);
  EXPECT_FALSE(editors::ToggleChannelUse(data.Table, NodeData(1, 1), &icon));  // ЕГЗ1 has no such bits

  SZvdRow row = data.Table.at(5);
  // 0x90 has bits 7 and 4 set, and the status line shows a letter for each of them.
  row.STATE = 0x90;
  row.ADDR = 12;
  data.Table.UpdateRow(5, row);
  EXPECT_EQ(editors::NodeStatusText(data.Table, true, NodeData(5, 7)),
            "номер: 5   канал: 7   адрес: 12   тип: " + GetEquipmentTypeName(row) +
                "   состояние: С  О   примечание: Сработка дыма");
  EXPECT_NE(editors::NodeStatusText(data.Table, true, NodeData(0, 3)).find("примечание: Телефон №1"),
            std::string::npos);
  // The flag, not the node value, says that nothing is selected. A row outside the filled table,
  // such as 40 below, gives the same text.
  EXPECT_EQ(editors::NodeStatusText(data.Table, false, 0), "Датчик не выбран.");
  EXPECT_EQ(editors::NodeStatusText(data.Table, true, NodeData(40, 0)), "Датчик не выбран.");
  EXPECT_EQ(data.OmvrRow(), 0);
}

TEST_F(SpecialEditor, NewZoneTakesTheSmallestFreeNumber) {
  AddZone(0, false);
  AddZone(1, false);
  AddZone(3, false);
  EXPECT_EQ(data.NewZone(), 2);
  SOhrZone zone;
  ASSERT_TRUE(data.Zones.Get(2, &zone));
  EXPECT_EQ(zone.Name(), "Новая зона");
  // Together with 0 to 3 this takes every number a byte can hold, 256 zones in all, so NewZone has
  // none left and returns -1 without adding.
  for (int n = 4; n < 256; ++n) AddZone(n, false);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Охранных зон не может быть больше 255 !", IDOK);
  EXPECT_EQ(data.NewZone(), -1);
  EXPECT_EQ(data.Zones.count(), 256);
}

TEST_F(SpecialEditor, DropsFollowTheChannelRulesAndTheOneZoneRule) {
  // Both hubs have the smoke input in use (LEFT 0x40, bit 6, channel 7). They differ only in bit 7
  // of RIGHT, which decides the channel that a dropped smoke input is stored under.
  SetRows({ZvdRow(0, 1), ZvdRow(1, 3, 0x40, 0x00), ZvdRow(2, 3, 0x40, 0x80)});
  const int fire = AddZone(4, true);
  const int guard = AddZone(5, false);
  int channel = -1;
  // A sensor dropped as a whole is turned into the input that suits the zone: channel 255, its
  // temperature, for a fire zone and channel 0, its motion, for a guard zone.
  EXPECT_EQ(data.DropOnZone(fire, NodeData(0, 0), &channel), editors::MemberResult::kAdded);
  EXPECT_EQ(channel, 255);
  EXPECT_EQ(data.MemberText(0, 255), "Температура");
  data.Legends.Add(0, 0, "Склад");
  EXPECT_EQ(data.MemberText(0, 255), "Склад.Температура");
  // The same device may sit in two zones here because the one-zone rule looks at the device and
  // channel together, and 0 is not 255.
  EXPECT_EQ(data.DropOnZone(guard, NodeData(0, 0), &channel), editors::MemberResult::kAdded);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(data.MemberText(0, 0), "Склад.Движение");
  data.Legends.Delete(0, 0);
  EXPECT_EQ(data.MemberText(0, 0), "Движение");
  // With RIGHT bit 7 clear, channel 7 is stored as channel 0. The next row has that bit set and
  // keeps 7, so code looking up a member must use the returned channel.
  EXPECT_EQ(data.DropOnZone(guard, NodeData(1, 7), &channel), editors::MemberResult::kAdded);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(data.MemberText(1, 0), "Дымовой");
  EXPECT_EQ(data.DropOnZone(guard, NodeData(2, 7), &channel), editors::MemberResult::kAdded);
  EXPECT_EQ(channel, 7);
  EXPECT_EQ(data.MemberText(2, 7), "номер: 2  канал: 7");
  EXPECT_TRUE(data.ZoneMembers.IsModified());
  EXPECT_EQ(data.ZoneGroupCaption(), "Зоны (всего 4 элементов во всех зонах)");

  // The temperature input is already in zone 4.
  const int other = AddZone(6, true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Датчик \"Температура\" уже помещен в зону №4\nДатчик может входить только один раз в одну зону !",
                 IDOK);
  // The zone is a fire zone, so the drop again means channel 255, which zone 4 already holds. The
  // member stays where it was and nothing is added here.
  EXPECT_EQ(data.DropOnZone(other, NodeData(0, 0), &channel), editors::MemberResult::kInOtherZone);
  EXPECT_TRUE(Members(data, other).empty());
}

TEST_F(SpecialEditor, AutomaticFillingsAddThePartsChannelsInOrder) {
  // ЛБН: contacts 1..5 in use with 1 and 2 fire, the smoke loop in use.
  SetRows({ZvdRow(0, 3, 0x5F, 0x03), ZvdRow(1, 30, 0x81), ZvdRow(2, 24, 0x01, 0x01), ZvdRow(3, 22)});
  const int guard = AddZone(0, false);
  const int fire = AddZone(1, true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("В зону №0 будут добавлены все ЕГЗ и все охранные контакты ЛБН", IDOK);
  // Row 0 gives contacts 3 to 5, as 1 and 2 are marked fire; row 1 with 0x81 gives 1 and 8; row 2
  // gives 1 from LEFT and 8 + 1 = 9 from RIGHT.
  EXPECT_TRUE(data.FillGuardZone(guard));
  EXPECT_EQ(Members(data, guard),
            (std::vector<std::pair<int, int>>{{0, 3}, {0, 4}, {0, 5}, {1, 1}, {1, 8}, {2, 1}, {2, 9}}));
  dialogs.Expect("В зону №1 будут добавлены все температурные датчики", IDOK);
  // For the hub the order is temperature (255), the fire contacts 1 and 2, then the smoke loop,
  // stored as 0 because RIGHT bit 7 is clear. Row 3 follows with channel 0.
  EXPECT_TRUE(data.FillFireZone(fire));
  // The ЛБН-8's contacts were taken by the first filling.
  EXPECT_EQ(Members(data, fire), (std::vector<std::pair<int, int>>{{0, 255}, {0, 1}, {0, 2}, {0, 0}, {3, 0}}));
}

TEST_F(SpecialEditor, FillingStopsWhenTheMemberListIsFull) {
  SetRows({ZvdRow(0, 30, 0xFF)});
  const int guard = AddZone(0, false);
  SOhrZoneItem item;
  item.zone = 9;
  // Leaves room for just two more members, 1022 + 2 = 1024. Dividing by 200 spreads the fillers
  // over devices 100 to 105, so no pair repeats and none belongs to row 0.
  for (int i = 0; i < 1022; ++i) {
    item.device = static_cast<uint8_t>(100 + i / 200);
    item.channel = static_cast<uint8_t>(i % 200);
    data.ZoneMembers.Add(item, false);
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("В зону №0", IDOK);
  dialogs.Expect("Не могу добавить датчик в зону !\nСлишком много датчиков.", IDOK);
  // The filling stops at the first member that does not fit and returns false, but it does not
  // take back the two already added.
  EXPECT_FALSE(data.FillGuardZone(guard));
  EXPECT_EQ(Members(data, guard), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}));
}

TEST_F(SpecialEditor, StateIndexesAndTexts) {
  // The state byte is a set of bits reduced to one icon index, so combinations matter: 0x04 alone
  // gives 6, while 0x06 gives 3.
  EXPECT_EQ(editors::ZoneStateIndex(0x0A), 5);
  EXPECT_EQ(editors::ZoneStateIndex(0x06), 3);
  EXPECT_EQ(editors::ZoneStateIndex(0x04), 6);
  EXPECT_EQ(editors::ZoneStateIndex(0x01), 2);
  // The texts report three conditions side by side, each with its own colour, where the index can
  // show only one result.
  const auto texts = editors::ZoneStateTexts(0x0A);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "СРАБОТКА !");
  EXPECT_TRUE(texts[0].red);
  EXPECT_EQ(texts[1].text, "нет тревоги");
  EXPECT_FALSE(texts[1].red);
  EXPECT_EQ(texts[2].text, "НЕИСПРАВНОСТЬ !");

  struct Case {
    int type, state, temp, add, channel, index;
  };
  // The pairs sit on the borders. Temperature 50 gives 3 and 49 gives 2; ADD 0x04 is bit 2 and so
  // touches channel 3 but not channel 2; adding 0x20 to STATE 0x40 changes the result from 5 to 4.
  const Case cases[] = {
      {3, 0x60, 0, 0, 1, 4},   {3, 0x40, 0, 0, 1, 5},  {1, 0, 50, 0, 255, 3}, {1, 0, 49, 0, 255, 2},
      {3, 0, 0, 0x04, 3, 3},   {3, 0, 0, 0x04, 2, 2},  {30, 0, 0, 0xFF, 0, 2}, {1, 0x80, 0, 0, 0, 3},
      {22, 0x00, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SZvdRow row = ZvdRow(0, c.type);
    row.STATE = static_cast<uint8_t>(c.state);
    row.TEMP = static_cast<int8_t>(c.temp);
    row.ADD = static_cast<uint8_t>(c.add);
    EXPECT_EQ(editors::MemberStateIndex(row, c.channel), c.index) << c.type << " " << c.channel;
  }
  const editors::OmvrPanel panel = editors::MakeOmvrPanel(0, 0xE3);
  EXPECT_EQ(panel.status, "Блок данных не передан");
  EXPECT_EQ(panel.rs_colour, 0x0000FFu);
  EXPECT_EQ(panel.block_colour, 0x00FF00u);
  EXPECT_EQ(panel.line_colour, 0x00FF00u);
  // With no bits set in the second argument the indicator is grey, neither of the two colours
  // above.
  EXPECT_EQ(editors::MakeOmvrPanel(0, 0x00).rs_colour, 0x808080u);
}

TEST_F(SpecialEditor, AddressChecksWarnAndTheZoneFileIsStillWritten) {
  auto zone = [this](int number, const char* name, uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) {
    SOhrZone z;
    z.number = static_cast<uint8_t>(number);
    z.SetName(name);
    z.A1 = a1, z.A2 = a2, z.A3 = a3, z.A4 = a4;
    data.Zones.Add(z, false);
  };
  zone(0, "Первая", 1, 2, 3, 4);
  zone(1, "Вторая", 1, 2, 3, 4);
  // The last two parts are zero, which makes the address incomplete; the first two zones are
  // complete but equal, which is the other check.
  zone(2, "Третья", 1, 2, 0, 0);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Неверный адрес канала 1.2.0.0 назначен зоне \"Третья\"\nЭто не допускается!", IDOK);
  dialogs.Expect("Двум зонам \"Первая\" и \"Вторая\" назначен одинаковый адрес канала 1.2.3.4\nЭто не допускается!",
                 IDOK);
  // Both boxes only warn. Save goes on afterwards, and all three zones reach the file, the two
  // with the same address included.
  data.Save();
  // Reads the file into fresh lists, so the count below comes from what was written and not from
  // the editor's memory.
  TOhrZoneList zones(256);
  TOhrZoneItemList members(1024);
  ASSERT_TRUE(ReadObjectOhr(site.File("object.ohr"), &zones, &members));
  EXPECT_EQ(zones.count(), 3);
  EXPECT_FALSE(data.Modified());
  EXPECT_NE(site.OperatorLog().find("Изменение охранных зон объекта: Дом на линии"), std::string::npos);
}

TEST_F(SpecialEditor, DeletingAZoneAsksAndTakesItsMembers) {
  SetRows({ZvdRow(0, 1), ZvdRow(1, 1)});
  const int zone = AddZone(3, false);
  data.AddZoneMember(zone, 0, 0);
  data.AddZoneMember(zone, 1, 0);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Удалить охранную зону №3 ?", IDNO);
  // No leaves the zone and both members in place, which the next two lines rely on.
  EXPECT_FALSE(data.DeleteZone(zone));
  EXPECT_TRUE(data.DeleteMember(zone, 0, 0));
  EXPECT_EQ(Members(data, zone), (std::vector<std::pair<int, int>>{{1, 0}}));
  dialogs.Expect("Удалить охранную зону №3 ?", IDYES);
  // The remaining member must go with its zone; otherwise it would keep pointing at a zone number
  // that a later NewZone could hand out again.
  EXPECT_TRUE(data.DeleteZone(zone));
  EXPECT_EQ(data.Zones.count(), 0);
  EXPECT_EQ(data.ZoneMembers.count(), 0);
  // Leaving with changes asks; No writes nothing.
  dialogs.Expect("Конфигурация объекта изменилась, сохранить ее ?", IDNO);
  data.Leave();
  EXPECT_TRUE(site.Read("object.ohr").empty());
}

// The fire page's filter for a selected channel: channel 7 of a hub (its
// smoke input) lists the records of the smoke type and, as every channel,
// those with its bit (6) in the heat mask.
// A ФНВ-Т (a line master without an equipment table) takes no device
// command by row: arming a zone or a member fails and the zone is not shown
// armed, while a device's poll pause around a test needs no command there.
TEST_F(SpecialEditor, ArmingThroughALineMasterWithoutATableIsNotDone) {
  auto port = std::make_unique<testsupport::FakeCom>();
  // The connection takes ownership of the port on construction. This plain pointer is kept for
  // looking at the traffic and is valid only while the connection lives.
  testsupport::FakeCom* fake = port.get();
  // The master answers every line command with its data and command bytes
  // (the link check 77, 55 among them).
  fake->SetResponder([](const testsupport::FakeCom::Bytes& block) {
    // A three-byte block is answered with its second and third bytes; a block of another length
    // gets no answer.
    return block.size() == 3 ? testsupport::FakeCom::Bytes{block[1], block[2]} : testsupport::FakeCom::Bytes{};
  });
  TFNV_TConnection connection("1", std::move(port));
  ASSERT_TRUE(connection.Open() && connection.Connect()) << connection.GetLastErrorText();
  SetRows({ZvdRow(0, 3, 0, 0, 10), ZvdRow(1, 3, 0, 0, 11)});
  AddZone(4, false);
  // Counted after the link is up, since connecting writes blocks of its own. The last check
  // compares with this number.
  const size_t written = fake->WrittenBlocks().size();
  // Row -1 addresses the zone as a whole and row 1 a single member.
  for (const int row : {-1, 1}) {
    for (const bool arm : {true, false}) {
      // The zone is first put into the state opposite to the one asked for, so a state changed in
      // spite of the failure would show.
      data.Zones.SetState(4, arm ? 0 : 1);
      EXPECT_FALSE(editors::ArmOrDisarm(data, connection, 4, row, arm)) << row << arm;
      EXPECT_EQ(data.Zones.GetState(4), arm ? 0 : 1) << row << arm;
      EXPECT_EQ(connection.GetLastError(), 55);
    }
  }
  editors::DevicePollPause pause(connection, ZvdRow(1, 3, 0, 0, 11));
  // Off succeeds although nothing was switched off, and switched_off() stays false, so a caller
  // must not read success as a sent command.
  EXPECT_TRUE(pause.Off());
  EXPECT_FALSE(pause.switched_off());
  EXPECT_EQ(fake->WrittenBlocks().size(), written);
}

TEST(PanelPageFilter, FireRecordsOfAChannel) {
  auto record = [](uint8_t type, uint8_t heat_mask) {
    SUvlFireRecord r;
    r.bytes[0] = type;
    r.bytes[1] = 12;  // the sensor's row
    r.bytes[2] = heat_mask;
    r.bytes[3] = 1;  // fragment 1: used
    return r;
  };
  // Channel n matches bit n - 1 of the heat mask: 0x40 is channel 7 and 0x04 is channel 3. Type
  // 0x02 matches channel 7 even with an empty mask, and channel 0 lists a record of the device
  // whatever its mask.
  const struct {
    const char* name;
    SUvlFireRecord record;
    int channel;
    bool listed;
  } cases[] = {
      {"smoke type, channel 7", record(0x02, 0x00), 7, true},
      {"heat mask bit 6, channel 7", record(0x08, 0x40), 7, true},
      {"heat mask bit 2 only, channel 7", record(0x08, 0x04), 7, false},
      {"heat mask bit 2, channel 3", record(0x08, 0x04), 3, true},
      {"smoke type without bit 2, channel 3", record(0x02, 0x00), 3, false},
      {"the device as a whole", record(0x08, 0x00), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(editors::FireRecordListed(c.record, 12, c.channel), c.listed);
    // The sensor's row is checked as well: no record of row 12 may appear for row 13, whichever
    // channel is selected.
    EXPECT_FALSE(editors::FireRecordListed(c.record, 13, c.channel));
  }
}

}  // namespace
