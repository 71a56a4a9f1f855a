#pragma once
// Putting meters onto the stand's ramps from the list of meters heard by
// radio and by dragging between the list and the ramp grids, and the silent
// marks of the heard list. The place operations of StandPlaces refuse every
// change of a ramp that is not editable, so none of these moves a running
// ramp's meters. Window thread only.

#include <cstdint>

#include "gasstand/meter_table.h"
#include "gasstand/ramp_places.h"

namespace gasstand {

// Where a drag started.
enum class DragSource : int { None = 0, MeterTable = 1, Ramp1 = 2, Ramp2 = 3 };

// A drop onto row n (0..7) of the ramp's grid. From the heard list the
// meter is inserted at n (the meters from n on move down, the one on place
// 8 leaves). From the same ramp the meter leaves its place, every place
// after it moves up by one, and it is inserted at n; a meter of the other
// ramp changes nothing.
void DropOnRamp(StandPlaces& places, int ramp, DragSource source, uint32_t serial, int n);

// A drop onto the heard list or onto a ramp's page outside its grid: a
// meter dragged from a ramp leaves that ramp.
void DropOffRamp(StandPlaces& places, DragSource source, uint32_t serial);

// The meter onto the ramp's first free place unless the ramp already holds
// it; the place taken, -1 when none.
int AddMeterToRamp(StandPlaces& places, int ramp, uint32_t serial);

// Every used entry of the table, in its order, onto the free places of the
// ramp until none is free; how many were placed.
int AddAllMetersToRamp(StandPlaces& places, const METER_TABLE& table, int ramp);

// Empties the ramp, then puts the serials from, from + 1 .. from + 7 onto
// places 1..8 (nothing while the ramp may not change).
void AddMetersInRow(StandPlaces& places, int ramp, uint32_t from);

// One second of the heard list's marks: the first entry whose lifetime is
// below 60 or exactly 89 is marked silent; otherwise the first marked one
// heard again (lifetime 119) loses its mark. True when the list is to be
// painted again.
bool MarkSilentMeters(METER_TABLE& table);

}  // namespace gasstand
