#pragma once
// TFindFNVPK ("Поиск ФНВ-ПК"): finds the maker's Linux controllers by one
// broadcast from the chosen interface and lists them with their network
// data, times and description; from the list a unit's configuration opens,
// the unit goes into the instrument list by IP or by MAC, a telnet session
// starts, or the list is exported. The search is network::FnvPkSearch.

#include <QDialog>
#include <string>

#include "network/fnvpk_search.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

class TFindFNVPK final : public QDialog {
 public:
  explicit TFindFNVPK(QWidget* owner);
  ~TFindFNVPK() override;

  network::FnvPkSearch& Search() { return search_; }

  void FormCreate();
  void Timer1Timer();
  void ComboBox1Change();
  void NewSearchClick();
  // Row n (1..found): the unit's configuration, or its identifier after
  // Ctrl+Shift+Alt.
  void OpenUnit(int row);
  void AddToInstruments(int row, bool by_mac);
  void TelnetClick(int row);
  void ExportText();
  // The unit of row n, null for an empty row.
  const network::FnvPkUnit* Unit(int row) const;

  QComboBox* ComboBox1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QPushButton *ButtonSettings = nullptr, *ButtonAddIp = nullptr, *ButtonAddMac = nullptr, *ButtonTelnet = nullptr;
  bool ShowIdentifier = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void ShowUnit(int index);
  int CurrentRow() const;

  network::FnvPkSearch search_;
  QTimer* timer_ = nullptr;
  bool filling_ = false;
};

namespace network {
// The main window's "ФНВ-ПК ...": the search window, modal.
void ShowFnvPkSearchWindow(QWidget* owner);
}  // namespace network
