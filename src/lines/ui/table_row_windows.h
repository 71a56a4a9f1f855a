#pragma once
// The line blocks' windows that the equipment-table editor opens for a row
// of a site's table by its TYPE (the kit's table-row registry).

namespace lines {

void RegisterTableRowWindows();

}  // namespace lines
