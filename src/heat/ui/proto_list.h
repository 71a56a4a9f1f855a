#pragma once
// The protocol list of the heat meter windows that keep one (a list box
// with the exchange's lines): a new line goes to the status bar, empties
// the list first when it already holds more than 1000 lines, and is
// selected so the list follows it; its popup menu copies or clears it.

#include <string>

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QWidget;

namespace heat {

void AppendProtoLine(QListWidget* list, QStatusBar* status, const std::string& text);

struct ProtoMenu {
  QMenu* menu = nullptr;   // "ProtoPM"
  QAction* copy = nullptr;  // "N8" "Копировать в буфер обмена"
  QAction* clear = nullptr;  // "mClearProto" "Очистить"
};
// Makes the list's popup menu (owned by `owner`) and shows it on a right
// click.
ProtoMenu AddProtoMenu(QWidget* owner, QListWidget* list);

}  // namespace heat
