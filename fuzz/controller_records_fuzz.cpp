// Arbitrary bytes as the controller's records and equipment-table rows: the
// record copies, journal texts, BCD stamps, version and device names,
// serial numbers, legends and the table model with its checksums and
// duplicate report must take any input without a fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "site/controller_identity.h"
#include "site/controller_records.h"
#include "site/equipment_table.h"
#include "site/found_device.h"
#include "site/legend_record.h"

namespace {

// Reads the input into a record of type R twice: once at its full length, which may be too short
// or too long, and once cut to exactly sizeof(R) when there are enough bytes. The results are
// dropped, so only a fault inside RecordFromBytes shows.
template <typename R>
void TryRecord(const uint8_t* data, size_t size) {
  R record;
  site::RecordFromBytes(data, size, &record);
  if (size >= sizeof(R)) site::RecordFromBytes(data, sizeof(R), &record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TryRecord<SFnvChecksums>(data, size);
  TryRecord<SFnvStamp>(data, size);
  TryRecord<SLinkStatRecord>(data, size);
  TryRecord<SFnvTime>(data, size);
  TryRecord<SOmvrVersion>(data, size);

  // FromControllerBytes gets a bare pointer without a length, so this check is the only bound on
  // what it may read.
  if (size >= 10) {
    SJurRecord journal = SJurRecord::FromControllerBytes(data);
    (void)GetDeviceStateText(journal);
    (void)GetDeviceStateText(journal, 7);
    (void)GetJournalTypeName(journal.type);
    (void)FormatFlagLetters(journal.flags);
    (void)BcdToDateTime(journal.stamp);
    FixJournalTimeStamp(&journal, data[0] & 7);
  }
  if (size >= 8) {
    double value = 0;
    // Copied rather than cast because data need not be aligned for a double. Any bit pattern can
    // result, NaN and infinities included.
    std::memcpy(&value, data, sizeof value);
    uint8_t stamp[6];
    DateTimeToBcd(stamp, value);
    (void)BcdToDateTime(stamp);
  }
  if (size >= 16) {
    SFnvParams params;
    site::RecordFromBytes(data, 16, &params);
    (void)params.Crc();
  }
  if (size >= 12) {
    SFnvVersion version;
    site::RecordFromBytes(data, 12, &version);
    (void)FormatControllerVersion(version);
    (void)GetControllerModelName(version);
    SRufDevice device;
    site::RecordFromBytes(data, 12, &device);
    (void)GetDeviceModelName(device);
    (void)GetDeviceKindName(device);
    (void)GetSerialNumberAddress(device);
    (void)FormatSerialNumber(device.serial);
    (void)GetOmvrStateName(static_cast<int8_t>(data[11]));
  }

  // Program records: 5 bytes each.
  std::vector<SProgCommand> program(size / 5);
  // The integer division above drops an incomplete tail: 13 bytes give 2 records, and the last 3
  // bytes are not used.
  for (size_t i = 0; i < program.size(); ++i) std::memcpy(program[i].bytes, data + 5 * i, 5);
  (void)SumProgramCommands(program.data(), static_cast<int>(program.size()));
  (void)CrcProgramCommands(program.data(), static_cast<int>(program.size()));

  // Table rows: 8 bytes each, stored by their own row numbers.
  TZVDList table(256);
  // At most 300 rows are taken, more than the 256 the table is made with, and a tail shorter than
  // 8 bytes is left out.
  for (size_t i = 0; i + 8 <= size && i < 8 * 300; i += 8) {
    SZvdRow row;
    std::memcpy(row.Bytes(), data + i, 8);
    table.SetRow(row);
    for (int channel = -1; channel <= 17; ++channel) (void)row.ChannelKind(channel);
    (void)row.StateLetters();
    (void)GetEquipmentTypeName(row);
  }
  (void)table.SumAddrType();
  (void)table.SumStateLinks();
  (void)table.CrcAddrType();
  (void)table.CrcStateLinks();
  std::string report;
  table.ReportDuplicateAddresses(0, table.count(), &report, [](uint8_t, uint8_t) { return std::string("x"); });
  // Three bytes are needed because data[0] to data[2] choose the rows, so the edits may name any
  // row from 0 to 255. The report then runs again on the edited table, this time with an empty
  // callback.
  if (size > 2) {
    table.InsertRowBefore(data[0]);
    table.DeleteRow(data[1]);
    table.ReportDuplicateAddresses(data[2] % 8, table.count(), &report, {});
  }

  // Texts.
  std::string text(reinterpret_cast<const char*>(data), size);
  // Without a NUL, find gives npos and substr keeps the whole text.
  std::string c_text = text.substr(0, text.find('\0'));
  (void)TimeTextToSeconds(c_text.c_str());
  uint8_t serial[4];
  ParseSerialNumber(serial, c_text.c_str());
  (void)FormatSerialNumber(serial);
  uint8_t twelve[12] = {};
  HexToBytes12(twelve, text);
  HexToBytes6(twelve, text);
  HexToBytes10(twelve, text);
  // substr(2) throws on a text shorter than 2 bytes, hence the size test before it.
  SLegend legend(size > 0 ? data[0] : 0, size > 1 ? data[1] : 0, text.size() > 2 ? text.substr(2) : std::string());
  (void)legend.PackedSize(true);
  (void)legend.PackedSize(false);
  (void)EncodeLegendEscapes(legend);
  (void)DecodeLegendEscapes(legend);
  // Cutting comes last so that the calls above see the whole text.
  legend.Truncate(size > 0 ? data[size - 1] : 0);
  return 0;
}
