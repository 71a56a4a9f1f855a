#include "editors/table_device_actions.h"

#include "devkit/device_write.h"
#include "foundation/number_text.h"
#include "link/controller_connection.h"

namespace editors {

namespace {
// Both commands of the pause are one action of the operator: the poll-off
// before the device's window and its undo after it.
DEVKIT_WRITE_ACTION(kPollPause, "editors", "table_device_poll_pause", "Редактор конфигурации",
                    "Тестирование устройства..., Ручной тест..., Настройка устройства..., Прошить устройство... "
                    "(опрос устройства выключен на время работы с ним)");
}  // namespace

bool IsBehindSubordinate(const TZVDList& table, int row_number) {
  for (int i = 0; i < table.count(); ++i) {
    const SZvdRow& row = table.at(i);
    if (row.TYPE != kTypeController) continue;
    if (row.number < row_number && row_number <= row.number + row.LEFT) return true;
    // The controller's own devices are not controllers of this line.
    const int last = row.number + row.LEFT;
    while (i + 1 < table.count() && table.at(i + 1).number <= last) ++i;
  }
  return false;
}

bool TestableRowType(uint8_t type) {
  return (type >= 2 && type <= 7) || (type >= 9 && type <= 12) || (type >= 16 && type <= 19) || type == 21 ||
         type == 22 || type == 24 || (type >= 29 && type <= 32);
}

DevicePollPause::~DevicePollPause() { On(); }

bool DevicePollPause::Off() {
  // A line master without a table polls no rows and takes no command by
  // row: there is nothing to switch.
  if (!connection_.HasEquipmentTable()) return true;
  link_layer::ConnectionUse use(connection_);
  // The polling as the controller has it now: another operator may have
  // switched it off since the table was read, and switching it on after
  // the work would undo that. A row that cannot be read starts nothing.
  SZvdRow present;
  int32_t read = 0;
  if (!use.Begin() || !connection_.ReadTable(&present, row_.number, 1, &read, false) || read != 1) return false;
  // The controller's row may have been given to another device since the
  // table was read: that device's polling is not the operator's to switch.
  if (present.TYPE != row_.TYPE || present.ADDR != row_.ADDR) {
    refusal_ = foundation::CFormat("В строке №%u ФНВ теперь другое устройство (тип %u, адрес %u): опрос не выключен",
                                   static_cast<unsigned>(row_.number), static_cast<unsigned>(present.TYPE),
                                   static_cast<unsigned>(present.ADDR));
    return false;
  }
  row_.STATE = present.STATE;
  if (row_.STATE & kStateOff) return true;
  if (!devkit::SendWrite(kPollPause, [&] { return connection_.SendDeviceCommand(row_.number, kPollOffCommand); }))
    return false;
  switched_off_ = true;
  return true;
}

bool DevicePollPause::On() {
  if (!switched_off_) return true;
  switched_off_ = false;
  link_layer::ConnectionUse use(connection_);
  return use.Begin() &&
         devkit::SendWrite(kPollPause, [&] { return connection_.SendDeviceCommand(row_.number, kPollOnCommand); });
}

int ProposeFreeAddress(const TZVDList& table) {
  bool used[256] = {};
  for (int i = 0; i < table.count(); ++i) used[table.at(i).ADDR] = true;
  for (int a = 1; a < 256; ++a)
    if (!used[a]) return a;
  return 0;
}

bool CopySubordinateRows(const TZVDList& table, const TLegendList& legends, int row_number, TZVDList* out_table,
                         TLegendList* out_legends) {
  SZvdRow controller;
  if (!table.GetRow(row_number, &controller) || controller.TYPE != kTypeController || controller.LEFT == 0)
    return false;
  const int first = row_number + 1, last = row_number + controller.LEFT;
  out_table->Clear();
  out_legends->Clear();
  for (int i = 0; i < table.count(); ++i) {
    SZvdRow row = table.at(i);
    if (row.number < first || row.number > last) continue;
    row.number = static_cast<uint8_t>(row.number - first);
    out_table->SetRow(row);
  }
  for (int i = 0; i < legends.count(); ++i) {
    SLegend legend = legends.at(i);
    if (legend.row < first || legend.row > last) continue;
    legend.row = static_cast<uint8_t>(legend.row - first);
    out_legends->SetLegend(legend);
  }
  return true;
}

}  // namespace editors
