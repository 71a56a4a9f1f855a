#pragma once
// "Поиск электросчетчиков": the progress window of a meter address search.
// The searching window drives the search from its own timer, writes the
// address it tries and the addresses found into the dialog's fields and
// reads back whether the operator asked to stop; the dialog shows them
// every 200 ms. One search at a time in the whole program: the open dialog
// is MercFind.

#include <QDialog>

#include "foundation/ui/ormix_dialog.h"
#include "electricity/merc230_session.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class TMercFind final : public ormix_dialog, public electricity::MercFindState {
 public:
  explicit TMercFind(QWidget* owner);

  // The timer's refresh: gauge, current address, found addresses.
  void Timer1Timer();

  QLabel* Label1 = nullptr;
  QProgressBar* CGauge1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelBaud = nullptr;
  QLabel* LabelFound = nullptr;
  QLineEdit* EditFound = nullptr;
  QWidget* BottomPanel = nullptr;
  QPushButton* BitBtnBreak = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override {}
};

// The open search dialog, null when no search runs.
extern TMercFind* MercFind;

namespace electricity {

// Closes and deletes the open search dialog; MercFind becomes null.
void DeleteMercFind();

}  // namespace electricity
