#pragma once
// TFormNetInterfaces ("Сетевые интерфейсы"): the computer's network adapters
// with their addresses, so that an engineer sees on which networks the
// searches run. At most one, modeless, freed when closed.

#include <QDialog>

#include "foundation/ui/ormix_dialog.h"

class QListWidget;

class TFormNetInterfaces final : public ormix_dialog {
 public:
  explicit TFormNetInterfaces(QWidget* owner);
  ~TFormNetInterfaces() override;

  void FormShow();
  void pmCopyClick();

  QListWidget* ListBox1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

namespace network {

// The one window (raised when open).
TFormNetInterfaces* ShowNetInterfacesWindow(QWidget* owner);

}  // namespace network
