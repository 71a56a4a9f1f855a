/*
 * Carries out drops and additions of meters on the eight places of each ramp, and updates the
 * silent marks in the meter table. The placing functions work through StandPlaces, which holds the
 * places. Serial 0 means an empty place or the end of the filled records.
 */
#include "gasstand/meter_placement.h"

namespace gasstand {

namespace {
int RampOf(DragSource source) {
  if (source == DragSource::Ramp1) return 1;
  if (source == DragSource::Ramp2) return 2;
  return 0;
}
}  // namespace

void DropOnRamp(StandPlaces& places, int ramp, DragSource source, uint32_t serial, int n) {
  if (n < 0 || n > 7 || (ramp != 1 && ramp != 2)) return;
  if (source == DragSource::MeterTable) {
    places.InsertIntoRamp(ramp, serial, n);
    return;
  }
  // A meter dragged from the other ramp is ignored; only a move within one ramp goes on.
  if (RampOf(source) != ramp) return;
  const int i = places.FindPlace(ramp, serial);
  if (i < 0 || i == n) return;
  // A ramp that may not change keeps every meter where it is.
  if (!places.Editable(ramp)) return;
  // Places after the old one shift down by one, gaps included: A B _ D without B becomes A _ D.
  // This leaves a place free before the meter is inserted at n.
  places.ClearPlace(ramp, i);
  for (int j = i; j < 7; ++j) {
    const uint32_t next = places.Place(ramp, j + 1).Serial;
    if (next != 0) {
      places.AssignPlace(ramp, next, j);
      places.ClearPlace(ramp, j + 1);
    } else {
      places.ClearPlace(ramp, j);
    }
  }
  places.ClearPlace(ramp, 7);
  places.InsertIntoRamp(ramp, serial, n);
}

void DropOffRamp(StandPlaces& places, DragSource source, uint32_t serial) {
  const int ramp = RampOf(source);
  if (ramp != 0 && places.Editable(ramp)) places.RemoveFromRamp(ramp, serial);
}

int AddMeterToRamp(StandPlaces& places, int ramp, uint32_t serial) {
  if (serial == 0 || places.FindPlace(ramp, serial) >= 0) return -1;
  const int n = places.FirstFreePlace(ramp);
  if (n < 0 || !places.AssignPlace(ramp, serial, n)) return -1;
  return n;
}

// Meters already on the ramp are passed over and not counted: three records with one already
// placed give 2.
int AddAllMetersToRamp(StandPlaces& places, const METER_TABLE& table, int ramp) {
  int placed = 0;
  for (const METER_RECORD& record : table.Records) {
    if (record.Serial == 0) break;
    if (places.FirstFreePlace(ramp) < 0) break;
    if (AddMeterToRamp(places, ramp, record.Serial) >= 0) ++placed;
  }
  return placed;
}

// Replaces the whole ramp: from = 1001 fills the places with 1001..1008.
void AddMetersInRow(StandPlaces& places, int ramp, uint32_t from) {
  if (from == 0 || !places.Editable(ramp)) return;
  for (int n = 0; n < 8; ++n) places.ClearPlace(ramp, n);
  for (int n = 0; n < 8; ++n) places.AssignPlace(ramp, from + static_cast<uint32_t>(n), n);
}

// Changes at most one record a call. The clearing pass runs only when no record matches the first;
// lifetimes 60..88 and 90..118 leave a mark as it is.
bool MarkSilentMeters(METER_TABLE& table) {
  for (METER_RECORD& record : table.Records) {
    if (record.Serial == 0) break;
    if (record.Lifetime < 60 || record.Lifetime == 89) {
      record.SilentMark = 1;
      return true;
    }
  }
  for (METER_RECORD& record : table.Records) {
    if (record.Serial == 0) break;
    if (record.Lifetime == 119 && record.SilentMark != 0) {
      record.SilentMark = 0;
      return true;
    }
  }
  return false;
}

}  // namespace gasstand
