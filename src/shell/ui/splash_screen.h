#pragma once
// The splash window of the start: the program's title and version on a plain
// picture. It stays above the main window while it shows (the main window
// appears under it) and closes once it has shown for kSplashMinimumMs.

#include <QtGlobal>

#include <memory>

class QElapsedTimer;
class QSplashScreen;

namespace shell {

// The splash window, not yet shown; it keeps on top of the program's windows.
std::unique_ptr<QSplashScreen> MakeSplash();

// Call after the main window was shown, `elapsed_ms` after the start: puts
// the splash above the main window again and closes it when kSplashMinimumMs
// have passed since the start (at once when they have).
void ShowSplashOverMainWindow(QSplashScreen& splash, qint64 elapsed_ms);

// Call before the first window is shown: ends the application's event loop
// once a window other than the splash has been drawn for the first time (its
// first paint, with its text and fonts, not only its showing), for the
// start-up benchmark (QuitAfterStartWanted). Writes "first paint after N ms"
// (N counted by `since_start`, which outlives the loop) to the error output.
// Should no window be drawn within kFirstPaintWaitMs, the loop ends with
// exit code 3 and says so.
inline constexpr int kFirstPaintWaitMs = 60000;
void QuitAfterFirstPaint(const QElapsedTimer& since_start);

}  // namespace shell
