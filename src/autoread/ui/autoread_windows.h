#pragma once
// The entries the main window's menus call for the auto-read windows, and
// what the windows need of the main window.

#include <vector>

class QWidget;
class TAvtoReadForm;

namespace autoread {

// The site indices of the main window's list, in its order
// (services::MainWindow; without a main window every site of the site list).
std::vector<int> ListedSites();

// "Автосчитывание ...": the one runner window, made when there is none and
// brought to the front.
TAvtoReadForm* OpenAutoReadWindow(QWidget* owner);
// The runner window while it exists.
TAvtoReadForm* AutoReadWindow();
// "Задания на автосчитывание ...": the job list, modal.
void ShowJobListWindow(QWidget* owner);

}  // namespace autoread
