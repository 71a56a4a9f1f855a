#pragma once

class QTableWidget;
class QWidget;

namespace foundation {

// Keeps the grid's columns wide enough for their heads and for the longest
// text they hold: after each change of the grid's texts a column grows to
// its contents; it never shrinks below the width it was given.
void KeepColumnsFitted(QTableWidget* grid);

// The same for every grid the window holds now.
void KeepGridColumnsFitted(QWidget* window);

}  // namespace foundation
