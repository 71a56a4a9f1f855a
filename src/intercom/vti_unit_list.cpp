/*
 * Turns the row reports of a talk-unit controller into grid rows and into effects the window
 * carries out. ShowPanelRow does most of the work: it grows the grid, stores the report, fills the
 * cells, chooses marker and colour, and moves the single call mark held in CallActive and
 * CallAddress. UnitStatus carries state from one report to the next: the old record of row 0
 * decides about a refresh, and the stored extra bytes decide the markers, so the order in which
 * rows arrive matters.
 */
#include "intercom/vti_unit_list.h"

#include <algorithm>
#include <cstring>

#include "intercom/vti_texts.h"

namespace intercom {

void VtiUnitList::ResetGrid() {
  rows.assign(static_cast<size_t>(std::max(UnitCount, 1)), VtiUnitRow{});
}

void VtiUnitList::GrowTo(int count) {
  while (static_cast<int>(rows.size()) < count) rows.emplace_back();
}

bool VtiUnitList::TakeInformation(const uint8_t info[16]) {
  std::memcpy(Info, info, sizeof Info);
  // Info is already replaced when this returns false. UnitCount is not taken from it here;
  // ShowPanelRow raises it as rows arrive.
  if (Info[0] == UnitCount) return false;
  std::memset(UnitStatus, 0, sizeof UnitStatus);
  return true;
}

void VtiUnitList::MarkerRows(int minor, int& a, int& b, int& c) {
  if (minor < 24) {
    a = 13, b = 14, c = 27;
  } else {
    a = 17, b = 18, c = 35;
  }
}

VtiRowEffects VtiUnitList::ShowPanelRow(uint8_t row, const uint8_t state[4], uint8_t extra, uint8_t& row0_state,
                                        bool link_running, const std::string& time_text) {
  VtiRowEffects effects;
  const uint8_t flags = state[0];
  if (row == 0) {
    row0_state = flags;
    // State 1 of row 0 cuts the list to that row; the others return as their own reports grow the
    // grid.
    if ((flags & 7) == 1) {
      UnitCount = 1;
      rows.resize(1);
    }
    // Must be read before the memcpy below overwrites the record. The early return skips that
    // store, so UnitStatus keeps state 4.
    const int before = UnitStatus[0][0] & 7;
    const int now = flags & 7;
    if (before == 4 && (now == 5 || now == 6 || now == 7)) {
      effects.refresh = true;
      return effects;
    }
  }
  UnitCount = std::max(UnitCount, row + 1);
  GrowTo(UnitCount);
  // Rows from 64 up get a grid row but no stored record.
  if (row < kVtiStoredUnits) {
    std::memcpy(UnitStatus[row], state, 4);
    UnitStatus[row][4] = extra;
  }
  const bool is_vti = flags & 0x80;
  const bool present = (flags & 0x20) || row == 0;
  VtiUnitRow& r = rows[row];
  r.state_value = static_cast<uint32_t>(state[0] | state[1] << 8 | state[2] << 16 | static_cast<uint32_t>(state[3]) << 24);
  r.cells[0] = std::to_string(row);
  r.cells[1] = is_vti ? "ВТИ" : "ЛЗИ";
  r.cells[2] = (state[1] | state[2] | state[3]) ? VtiSerialText(VtiSerialOf({state + 1, 3})) : "-";
  r.cells[3] = VtiPanelStateText(flags, row, Minor());
  r.cells[4] = VtiPanelExtraText(flags, extra);
  r.cells[7] = time_text;
  r.is_vti = is_vti;

  // The marker of the second controller of each consist.
  r.marker = false;
  int a = 0, b = 0, c = 0;
  MarkerRows(Minor(), a, b, c);
  const auto bit1 = [](uint8_t byte) { return (byte >> 1) & 1; };
  // Row a is compared with row 0 and row c with row b: at minor 23, row 27 is matched against row
  // 14.
  if (row == a && (flags & 0x20) && bit1(extra) == bit1(UnitStatus[0][4])) r.marker = true;
  if (row == c && (flags & 0x20) && b < kVtiStoredUnits && (UnitStatus[b][0] & 0x20) &&
      bit1(extra) == bit1(UnitStatus[b][4]))
    r.marker = true;

  uint32_t colour;
  if (flags & 0x10) {
    r.cells[6] = "1";
    colour = kVtiPaleGreen;
  } else {
    r.cells[6].clear();
    colour = kVtiLightGreen;
  }
  const uint32_t base_colour = colour;
  bool calling = false;
  if (row != 0 && !(flags & 0x20)) {
    colour = (!is_vti && (flags & 0x04)) ? kVtiWhite : kVtiPink;
  } else if (is_vti) {
    switch (flags & 7) {
      case 0: colour = kVtiWhite; break;
      case 2: colour = kVtiLilac; break;
      case 3:
        colour = kVtiYellow;
        effects.want_recording = true;
        break;
      case 4: colour = kVtiPaleBlue; break;
      case 6:
        colour = kVtiLightYellow;
        if (Minor() >= 25 && link_running) effects.dispatch_lines.push_back("553 CAL 0");
        break;
      case 7: colour = kVtiYellow; break;
      default:  // 1 and 5
        colour = (row == 0 && (flags & 0x20) && Minor() >= 20) ? kVtiYellow : base_colour;
        break;
    }
  } else if (present) {
    switch (flags & 3) {
      case 3: colour = kVtiLilac; break;
      case 1:
        colour = kVtiLightYellow;
        calling = true;
        // A second calling row is coloured but does not replace the address already marked.
        if (!CallActive) {
          CallActive = 1;
          CallAddress = row;
          if (link_running) effects.dispatch_lines.push_back("553 CAL " + std::to_string(row));
        }
        break;
      case 2:
        colour = kVtiYellow;
        effects.want_recording = true;
        break;
      default: colour = base_colour; break;
    }
  }
  r.colour = colour;

  if (!calling && CallActive) {
    CallActive = 0;
    if (link_running) effects.dispatch_lines.push_back("554 END " + std::to_string(CallAddress));
  }
  // This can end a mark raised just above, so one report may yield both the CAL and the END line.
  if (CallActive && link_running && (row0_state & 7) == 7) {
    CallActive = 0;
    effects.dispatch_lines.push_back("554 END " + std::to_string(CallAddress));
  }
  return effects;
}

void VtiUnitList::ShowTrainNumber(uint8_t row, uint16_t number) {
  // A number for a row the grid does not hold yet is dropped.
  if (row >= rows.size()) return;
  rows[row].cells[5] = std::to_string(number);
  if (row == 0) TrainNumber = number;
}

}  // namespace intercom
