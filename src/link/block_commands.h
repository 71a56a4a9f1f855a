#pragma once
// The block commands of a classic main controller: the command byte that
// opens a read block, a write block or a transact exchange (serial
// controller connection), with the number of data bytes each carries. Every
// transfer and command names its block here; no unit keeps a number of its
// own.

#include <cstdint>

namespace block {

// Tries of one block before the exchange gives up (and, when the operator
// is asked, of each further round).
inline constexpr int32_t kTries = 10;

// Clock and identification.
inline constexpr uint8_t kReadClock = 5;             // read 6: BCD yy mm dd hh mi ss (also the ping)
inline constexpr uint8_t kSetClock = 9;              // write 6
inline constexpr uint8_t kReadId = 130;              // read 12: SFnvVersion
inline constexpr uint8_t kReadVersionExtension = 160;  // read 2

// Equipment table.
inline constexpr uint8_t kWriteDeviceCount = 48;     // write 1
inline constexpr uint8_t kReadDeviceCount = 50;      // read 1
inline constexpr uint8_t kWriteRow = 51;             // write 8: the next row (rows in order)
inline constexpr uint8_t kReadRow = 52;              // read 8: the selected row
inline constexpr uint8_t kSaveToEeprom = 53;         // write 0

// Selections. A selection stays until the next one: 81 for records, legend
// blocks and channel values, 133 for rows, zones, legend rows and panels.
inline constexpr uint8_t kSelectRecord = 81;         // write 2: 16-bit index, low byte first
inline constexpr uint8_t kSelectRow = 133;           // write 1: 8-bit number

// Links, control program and legends.
inline constexpr uint8_t kWriteRecord = 80;          // write 7: 16-bit index and 5 record bytes
inline constexpr uint8_t kReadRecord = 82;           // read 7: the selected record with its index
inline constexpr uint8_t kWriteLegendBlock = 96;     // write 11: a 0 byte and 10 legend bytes
inline constexpr uint8_t kReadLegendBlock = 97;      // read 11: a byte (not used) and 10 legend bytes
inline constexpr uint8_t kReadLegendR = 236;         // transact 18 or 19: one legend of an R controller
inline constexpr uint8_t kWriteLegendR = 237;        // transact 18 or 19

// Checksums and zones.
inline constexpr uint8_t kReadChecksums = 146;       // read 12: six 16-bit checksums
inline constexpr uint8_t kReadFirstChecksumStamp = 147;  // read 6 each, 147..152: BCD change times
inline constexpr uint8_t kReadZoneStamp = 153;       // read 6
inline constexpr uint8_t kWriteZoneItem = 161;       // write 5: the next zone member
inline constexpr uint8_t kReadZoneItem = 162;        // read 5: the selected zone member
inline constexpr uint8_t kReadZoneState = 163;       // read 1: state of the selected zone
inline constexpr uint8_t kReadZoneChecksum = 164;    // read 2

// Journal and link statistics.
inline constexpr uint8_t kClearJournal = 68;         // write 0
inline constexpr uint8_t kReadStatistics = 134;      // read 4: row, quality, 16-bit failures
inline constexpr uint8_t kCloseStatistics = 135;     // write 0
// Transact exchanges of the journal (1 byte, then 11) and of the signal
// changes (6 bytes). The alternating forms ask for the same record again
// with the same byte and acknowledge it with the other.
inline constexpr int kFirstAlternatingJournalVersion = 222;  // within the class
inline constexpr uint8_t kJournalPlain = 0x45;       // below version 222
inline constexpr uint8_t kJournalToggle0 = 0x47;     // alternating, toggle 0
inline constexpr uint8_t kJournalToggle1 = 0x46;     // alternating, toggle 1
inline constexpr uint8_t kSignalsPlain = 0x40;       // classes 4 and 2
inline constexpr uint8_t kSignalsToggle0 = 0x48;     // 0x48 + toggle

// Line exchange through the controller.
inline constexpr uint8_t kLineRequest = 32;          // write 4: address, data, command, value
inline constexpr uint8_t kLineAnswer = 33;           // read 3: answer 1, answer 2, status flags
inline constexpr uint8_t kLineRequestCrc = 34;       // write 4: as 32, newer (CRC) line protocol

// Controller settings and commands.
inline constexpr uint8_t kPanelSignals = 18;         // read 32 (after kSelectRow with the panel)
inline constexpr uint8_t kWriteThreshold = 49;       // write 1
inline constexpr uint8_t kReadThreshold = 54;        // read 1
inline constexpr uint8_t kTMode = 55;                // write 1: always the byte 200
inline constexpr uint8_t kWritePollLow = 56;         // write 1
inline constexpr uint8_t kReadPollLow = 57;          // read 1
inline constexpr uint8_t kWritePollHigh = 58;        // write 1
inline constexpr uint8_t kReadPollHigh = 59;         // read 1
inline constexpr uint8_t kWritePollParams = 60;      // write 16: SFnvParams
inline constexpr uint8_t kReadPollParams = 61;       // read 16
inline constexpr uint8_t kDeviceCommand = 65;        // write 2: row, code
inline constexpr uint8_t kPanelState = 76;           // read 9 (after kSelectRow with the panel)
inline constexpr uint8_t kPanelControl = 77;         // write 3
inline constexpr uint8_t kChannelValue = 78;         // read 2 (after kSelectRecord with row, channel)
inline constexpr uint8_t kStartSelfTest = 128;       // write 1: the test's number
inline constexpr uint8_t kSelfTestState = 129;       // read 1

}  // namespace block
