#pragma once
// The equipment-table editor's exchanges with the site's main controller:
// live states of one or all rows, link quality, reading and writing one
// row, device commands and the controller's device count. Each operation
// runs inside one frame (RunEditorExchange): optionally under ExchangeLock,
// busy on, the connection in use, the exchanges (the first failure ends
// them), busy off, the connection released, and the connection's last error
// text in the status line ("ОК" after success). The window calls these
// functions and refreshes its items for the rows they report changed.

#include <cstdint>
#include <functional>

#include "editors/table_editor_data.h"

class TZVDConnection;

namespace editors {

// Called with true at the start and false at the end of an operation.
using BusyHook = std::function<void(bool busy)>;
// Called for every row whose bytes were stored, by row number.
using RowHook = std::function<void(int row_number)>;

// The frame around one operation. Returns the body's result.
bool RunEditorExchange(TZVDConnection& connection, bool take_lock, const BusyHook& set_busy,
                       const std::function<bool()>& body);

// Exchanges running now and the most that ever ran at once since the last
// reset (a test hook: the editor's exchanges must never nest).
int ExchangesInFlight();
int MostExchangesInFlight();
void ResetExchangeCounters();

// Loop details of a contact hub's row (the entries of its loops are
// replaced; a failed read leaves the loop without one).
void ReadLoopDetails(TableEditorData& data, TZVDConnection& connection, int row_number, uint8_t type, uint8_t add);

// The bodies (without the frame):
// State of one row: STATE, TEMP, ADD and its loop details.
bool ReadRowState(TableEditorData& data, TZVDConnection& connection, int row_number);
// States of all rows; `row_changed` for each row stored. Then, unless the
// connection goes through the telephone line unit, the link quality.
bool ReadAllStates(TableEditorData& data, TZVDConnection& connection, const RowHook& row_changed,
                   uint32_t (*ticks)() = nullptr);
// Link statistics of all rows: read from the controller and appended to
// "zvd.dat" (its failures are not reported), then the last block reloaded.
void ReadLinkQuality(TableEditorData& data, TZVDConnection& connection);
// One row from the controller.
bool ReadRowFromController(TableEditorData& data, TZVDConnection& connection, int row_number);

// The row that goes to the controller: what the editor edits (row number,
// ADDR, TYPE, LEFT, RIGHT) from the editor's row, the live state that the
// controller keeps (STATE with its poll-off and guard bits, TEMP, ADD) as
// the controller has it now; a contact hub's call unit silenced (ADD bit
// 0x10 cleared).
SZvdRow RowForController(const SZvdRow& edited, const SZvdRow& present);
// One row to the controller: the row is read from the controller first and
// written as RowForController makes it, then stored in the table. A row
// that cannot be read is not written: the state in the editor may be old
// (an earlier poll, or the site's file) and would undo what the controller
// or another operator changed since.
enum class RowWrite { kWritten, kNotRead, kFailed };
RowWrite WriteRowToController(TableEditorData& data, TZVDConnection& connection, int row_number);
// The write of one row inside its own frame; a row that could not be read
// is reported in a box once the frame has ended. True when written.
bool WriteRowFramed(TableEditorData& data, TZVDConnection& connection, int row_number, const BusyHook& set_busy);
// A device command for one row, the row's STATE and the log adjusted for
// the poll and guard commands; false when refused or failed. The command
// goes to the device the editor shows at the row: the controller's row is
// read just before, and a row that cannot be read, or that holds another
// device (TYPE or address) than the editor's, gets no command.
bool SendRowCommand(TableEditorData& data, TZVDConnection& connection, int row_number, uint8_t command);
// True when the controller's row of `row`'s number holds that device (the
// same TYPE and address), read just now; false when it cannot be read or
// holds another device. Every command the editors send to a device by its
// row number asks this first.
bool ControllerRowIsDevice(TZVDConnection& connection, const SZvdRow& row);
// "Установить количество устройств в ФНВ": the count the operator typed
// (block 50); true when the controller took it.
bool WriteDeviceCount(TZVDConnection& connection, uint8_t count);
// Clears the call-unit bit 0x10 of ADD of every contact hub; `row_changed`
// for each. No exchange.
void ZeroAllHandles(TableEditorData& data, const RowHook& row_changed);

// The auto-refresh pause: with d = end - start, 2000 ms when d <= 2000, else
// d; true when more than that passed since the end.
bool AutoRefreshDue(uint32_t start_tick, uint32_t end_tick, uint32_t now);

// The command byte of a channel command: n is the channel number as typed.
uint8_t ChannelCommand(uint8_t base, int n);

}  // namespace editors

namespace editors {

// The program-wide break request of "П&рервать", polled by long-running
// automatic work; cleared by the one who polls it.
void RequestBreak();
bool TakeBreakRequest();

}  // namespace editors
