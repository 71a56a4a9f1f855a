#pragma once
// What the panel window's dialogs put into a row: the microwave sensor's
// orientation presets, the sort key of the sort dialog and the sorting of a
// block of fire or guard rows by it.

#include <cstdint>
#include <span>
#include <string>

#include "panels/uvl_exchange.h"

namespace panels {

// The orientation buttons of the guard dialog.
enum class UvlOrientation { kUp, kRight, kDown, kLeft, kCentre };
uint8_t OrientationPreset(UvlOrientation button);

// The sort lists' items: 0 the empty item, 1 "Фрагмент", 2 "Пикет",
// 3 "Датчик". The key: "-" descending or "+" ascending, then "f", "p" or
// "d" per list up to the first empty one.
std::string SortKey(bool descending, int first, int second, int third);

// Sorts rows first..last (inclusive) of a fire or guard page's store
// (RowSize bytes a row) by the key, stable; false for another page or a
// key without fields.
bool SortRows(UvlPage page, std::span<uint8_t> store, int first, int last, const std::string& key);

}  // namespace panels
