#pragma once
// The splash window of the start: the program's title and version on a plain
// picture. It stays above the main window while it shows (the main window
// appears under it) and closes once it has shown for kSplashMinimumMs.

#include <QtGlobal>

#include <memory>

class QSplashScreen;

namespace shell {

// The splash window, not yet shown; it keeps on top of the program's windows.
std::unique_ptr<QSplashScreen> MakeSplash();

// Call after the main window was shown, `elapsed_ms` after the start: puts
// the splash above the main window again and closes it when kSplashMinimumMs
// have passed since the start (at once when they have).
void ShowSplashOverMainWindow(QSplashScreen& splash, qint64 elapsed_ms);

}  // namespace shell
