#pragma once
// What the equipment-table editor's device actions decide without a window:
// which rows sit behind a subordinate controller, which types have a test
// window, the poll switch around a device's own window, the free address
// proposed for an address change, and the table and legends of a
// subordinate controller made a site of its own.

#include <cstdint>
#include <string>

#include "site/equipment_table.h"
#include "site/legend_list.h"

class TZVDConnection;

namespace editors {

// The controller's own poll commands for a device row.
inline constexpr uint8_t kPollOnCommand = 32;
inline constexpr uint8_t kPollOffCommand = 48;

// True when the row lies behind a subordinate controller: a TYPE 8 row r
// with r < row <= r + LEFT. Rows of such a range are skipped while looking.
bool IsBehindSubordinate(const TZVDList& table, int row_number);
// The types "Тестирование устройства..." has a window for: 2..7, 9..12,
// 16..19, 21, 22, 24 and 29..32.
bool TestableRowType(uint8_t type);

// The device's polling by the controller, switched off around the work
// with the device and on again afterwards; a device whose polling is off
// already (STATE & 0x20 of its row as the controller holds it, read just
// before) gets neither command, nor does a device behind a line master
// without a table (it polls no rows), and a row that cannot be read, or
// that the controller has given to another device (another TYPE or ADDR),
// starts nothing. The row's STATE in the table stays as it is. Each
// command takes the connection for itself: the caller does not hold it.
class DevicePollPause {
 public:
  DevicePollPause(TZVDConnection& connection, const SZvdRow& row) : connection_(connection), row_(row) {}
  ~DevicePollPause();
  DevicePollPause(const DevicePollPause&) = delete;
  DevicePollPause& operator=(const DevicePollPause&) = delete;
  // Sends the poll-off command when the polling is on; false when it failed
  // (the connection's last error says why) or was refused (Refusal()).
  bool Off();
  // Sends the poll-on command when Off switched the polling off (once).
  bool On();
  bool switched_off() const { return switched_off_; }
  // Why Off() sent nothing though the row was read (the controller has
  // given the row to another device), for the status line; empty otherwise.
  const std::string& Refusal() const { return refusal_; }

 private:
  TZVDConnection& connection_;
  SZvdRow row_;
  bool switched_off_ = false;
  std::string refusal_;
};

// The lowest line address from 1 up that no row uses; 0 when every address
// up to 255 is taken.
int ProposeFreeAddress(const TZVDList& table);

// The rows r + 1 .. r + LEFT behind the subordinate controller at row r and
// their legends, renumbered from 0 (each number less r + 1). False when the
// row is not a subordinate controller or has no devices.
bool CopySubordinateRows(const TZVDList& table, const TLegendList& legends, int row_number, TZVDList* out_table,
                         TLegendList* out_legends);

}  // namespace editors
