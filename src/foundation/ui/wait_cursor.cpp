#include "foundation/ui/wait_cursor.h"

#include <QApplication>
#include <QCursor>

// The application's override-cursor stack remembers the cursor that was
// current: pushing the hourglass here and popping it in the destructor puts
// that cursor back, whatever it was (another guard's hourglass included).

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }
