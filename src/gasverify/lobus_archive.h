#pragma once
// The archive of one LOBUS radio gas meter, collected record by record
// while the counter frame asks the meter for it: the daily records ('H'
// answers) or the monthly entries (Modbus input registers, two replies per
// month), the grid rows shown for them and the archive JSON sent to the
// archive server. No window here: the archive window shows this model.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/block_id.h"

namespace gasverify {

// The view of an archive window.
enum class LobusView : uint8_t { Monthly = 0, Daily = 1 };

// The first 35 bytes of an 'H' answer packet.
inline constexpr size_t kLobusRecordSize = 35;
using LOBUS_ARCH_RECORD = std::array<uint8_t, kLobusRecordSize>;

struct LOBUS_ARCH_MONTH {
  double volume = 0;  // m3
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// A grid row: 9 cells and whether it is a good (light green) row or a
// missing record / error reply (light pink).
struct LobusGridRow {
  std::array<std::string, 9> cells;
  bool good = true;
};

inline constexpr uint32_t kLobusGoodColour = 15859692;     // light green
inline constexpr uint32_t kLobusMissingColour = 15790335;  // light pink

// The column titles of a view.
const std::array<const char*, 9>& LobusColumnTitles(LobusView view);

// pc: the relative deviation of the pressure (Pa) from one standard
// atmosphere in 1/1536 units, rounded to the nearest, halves to even.
int LobusPressureCode(uint32_t pascal);

// "%02d/%02d/%04d" of day, month, 2000 + year of a record; "%02d:00" of its hour.
std::string LobusRecordDateText(const LOBUS_ARCH_RECORD& record);
std::string LobusRecordHourText(const LOBUS_ARCH_RECORD& record);
// "%04d-%02d-%02d %02d:%02d:%02d".
std::string DateTimeToJsonText(int year, int month, int day, int hour, int minute, int second);

class LobusArchive {
 public:
  LobusArchive(LobusView view, uint32_t meter_id);

  LobusView View() const { return view_; }
  uint32_t MeterId() const { return id_.Value(); }

  // Daily view: the records 0..total are asked for (the opener sets 92).
  void SetRecordTotal(int total) { record_total_ = total; }
  // Daily view: the next record index to ask for, or -1 when the read is over.
  int NextRecord();
  // Monthly view: the next month 2..13 to ask for, or 0 when the read is over.
  int NextMonthRecord();
  // Takes one 'H' answer (daily view only); false when ignored (other view
  // or a packet shorter than a record).
  bool AddArchiveRecord(std::span<const uint8_t> packet);
  // Takes one register reply (monthly view only); false when ignored.
  bool AddRegisterReply(std::span<const uint8_t> packet);

  // The counter frame's side of the read. The first request: daily record
  // 0 (`NextRecord` after the opener), monthly registers 100, count 9.
  // A daily answer whose record number (byte 6) is the one asked for is
  // taken; the result is the next record to ask for, -1 when the read is
  // over, nothing when the answer is not the awaited one.
  std::optional<int> TakeDailyAnswer(std::span<const uint8_t> packet);
  struct RegisterRequest {
    uint16_t first = 0;
    uint8_t count = 0;
    bool operator==(const RegisterRequest&) const = default;
  };
  static constexpr RegisterRequest kFirstMonthRequest{100, 9};
  // A register reply with a first register in 100..294 is taken; the
  // result is the next read (function 4), nothing when the read is over or
  // the reply is not the archive's.
  std::optional<RegisterRequest> TakeMonthlyReply(std::span<const uint8_t> packet);

  // The comma-separated JSON objects of the records read (no brackets);
  // `counter_json` and `model_code` (-1: none) come from the counters
  // window when it knows the meter.
  std::string BuildArchiveJson(bool pretty, const std::string& counter_json = {}, int model_code = -1) const;

  // The identifier choice: item 0 "%02d%05d" of year and number, item 1
  // the 8-digit serial of the 24-bit id.
  std::array<std::string, 2> IdChoices() const;
  void SetIdItem(int item) { id_item_ = item == 1 ? 1 : 0; }
  int IdItem() const { return id_item_; }
  std::string IdText() const { return IdChoices()[id_item_]; }

  const std::vector<LobusGridRow>& Rows() const { return rows_; }
  int CurrentRow() const { return current_row_; }
  const std::array<std::string, 2>& Status() const { return status_; }
  bool UploadPanelShown() const { return upload_panel_; }
  const std::vector<LOBUS_ARCH_RECORD>& DailyList() const { return daily_; }
  const std::vector<LOBUS_ARCH_MONTH>& MonthList() const { return months_; }
  int RecordIndex() const { return record_index_; }
  int MonthIndex() const { return month_index_; }
  int Misses() const { return misses_; }
  int RecordsRead() const { return records_read_; }

  // The time text of "Принято: " ("hh:nn:ss"); tests set a fixed one.
  void SetClockForTests(std::function<std::string()> clock) { clock_ = std::move(clock); }

 private:
  LobusGridRow& AddRow();
  std::string Received() const;

  LobusView view_;
  BLOCK_ID id_;
  int month_index_ = 1;
  int record_index_ = -1;
  int record_total_ = 92;
  int misses_ = 0;
  int records_read_ = 0;
  int id_item_ = 0;
  int current_row_ = 1;
  bool upload_panel_ = false;
  std::vector<LOBUS_ARCH_RECORD> daily_;
  std::vector<LOBUS_ARCH_MONTH> months_;
  std::vector<LobusGridRow> rows_;  // data rows (grid row 1 on)
  std::array<std::string, 2> status_;
  std::function<std::string()> clock_;
};

}  // namespace gasverify
