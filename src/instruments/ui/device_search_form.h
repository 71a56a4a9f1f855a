#pragma once
// Tdevice_search: the address search window. It tries a prototype
// instrument at every address of a range (and every line-adapter address of a
// list for instruments behind line adapters) on a worker thread and lists the
// instruments that answered; "Добавить в список" keeps them for the caller.

#include <QDialog>

#include <memory>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "instruments/device_search.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

class Tdevice_search final : public ormix_dialog {
  Q_OBJECT

 public:
  // The prototype stays the caller's; the search changes its address and
  // serial settings.
  Tdevice_search(QWidget* owner, rs_device* prototype);
  // Stops a running search, frees the lists and keeps the column widths.
  ~Tdevice_search() override;

  // The instruments kept after "Добавить в список" (empty otherwise); the
  // caller owns them.
  std::vector<std::unique_ptr<rs_device>> TakeFound();
  bool Searching() const { return searching_; }
  // Blocks until a running search has ended and its reports are shown.
  void WaitForSearch();

  void StartSearch();
  void StopSearch();
  void ClearList();

  QWidget* address_panel = nullptr;
  QLabel* start_label = nullptr;
  QLineEdit* start_edit = nullptr;
  QLabel* end_label = nullptr;
  QLineEdit* end_edit = nullptr;
  QLineEdit* tries_edit = nullptr;
  QWidget* adapter_panel = nullptr;
  QLineEdit* adapter_edit = nullptr;
  QGroupBox* serial_panel = nullptr;
  QListWidget* serial_list = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* search_button = nullptr;
  QPushButton* clear_button = nullptr;
  QTreeWidget* result_list = nullptr;
  QLabel* status_panel = nullptr;
  QPushButton* ok_button = nullptr;
  QPushButton* cancel_button = nullptr;

 public slots:
  void done(int result) override;
  void reject() override;

 protected:
  // The close box during a search stops it, waits for it and closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetSearching(bool on);
  void ShowStatusText(const QString& text);

  rs_device* prototype_;
  device_search_results results_;
  std::unique_ptr<devsearch_thread> worker_;
  bool searching_ = false;
  bool applied_ = false;
};
