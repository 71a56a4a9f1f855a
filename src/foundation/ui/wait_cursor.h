#pragma once
// TWaitCursor: while a long operation runs on the main thread, shows the
// hourglass (busy) cursor over the whole application and puts back the cursor
// that was current when the guard was made at the end of its scope. Guards
// nest: an inner guard made while the hourglass shows leaves the hourglass.
// Main thread only, with a QApplication.

class TWaitCursor final {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};
