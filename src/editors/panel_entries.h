#pragma once
// The panel (УВЛ) tables as the controller and panel editor shows and edits
// them: which records a page lists for a selected device or channel, the
// texts of a record's list item, and the fields of the three record dialogs
// with their byte encodings.

#include <array>
#include <string>
#include <vector>

#include "site/panel_tables.h"

namespace editors {

// The device filter's row when nothing is selected.
inline constexpr int kAnyRow = 0xFFFF;

// A fire record is used when its type bits (byte 0 & 0x0F) and fragment are
// not 0; a guard record when byte 0 & 0x07 and its fragment are not 0.
bool FireRecordUsed(const SUvlFireRecord& record);
bool GuardRecordUsed(const SUvlGuardRecord& record);
// Whether a page lists a record for row `row` (kAnyRow: every record) and
// channel `channel`.
bool FireRecordListed(const SUvlFireRecord& record, int row, int channel);
bool GuardRecordListed(const SUvlGuardRecord& record, int row, int channel);

// The sub-item texts of a used record ("Тип" ... "dT/dt", or "Тип" ...
// "Контакты"); empty for an unused record.
std::vector<std::string> FireItemTexts(const SUvlFireRecord& record, const TUVLMessList& messages);
std::vector<std::string> GuardItemTexts(const SUvlGuardRecord& record, const TUVLMessList& messages);

// The fire record dialog's fields.
struct FireFields {
  int types = 0;          // bits 0..3: temperature, smoke, manual, heat
  int sensor = 0;
  int fragment = 0;
  int picket = 0;
  bool gallery = false;
  int message = 0;
  int t_max = 60;         // the field keeps 60 when the record has 0
  int dt = 4;
  int heat_mask = 0;
};
FireFields FireFieldsOf(const SUvlFireRecord& record);
// The record rebuilt from the fields (cleared first; numbers cut to their
// bits).
SUvlFireRecord FireRecordOf(const FireFields& fields);

struct GuardFields {
  int types = 0;          // bits 0..2: microwave, contact, reserve
  int sensor = 0;
  int fragment = 0;
  int picket = 0;
  bool gallery = false;
  int message = 0;
  int direction = 0;      // byte 2
  int contacts = 0;       // byte 3
};
GuardFields GuardFieldsOf(const SUvlGuardRecord& record);
SUvlGuardRecord GuardRecordOf(const GuardFields& fields);

}  // namespace editors
