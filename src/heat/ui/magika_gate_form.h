#pragma once
// The MAGIKA heat meter window through the RS232-RS232 gateway (form
// "MagikaGateForm"): the MAGIKA window's layout, journal and exports, with
// the identity, settings and current values read from the gateway's cells
// at the press of "Текущие" and the daily archive by its template at the
// press of "Архив". The exchanges are the session's (heat/magika_gate.h).

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/magika_gate.h"

class QListWidget;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace Ui {
class TMagikaForm;
}

class TMagikaGateForm final : public QDialog, public heat::MagikaHost {
 public:
  TMagikaGateForm(QWidget* owner, uint8_t port);
  ~TMagikaGateForm() override;

  heat::MagikaGateSession& session() { return *session_; }

  void Log(const std::string& text) override;
  void ProcessMessages() override;
  void SetCurrentRow(int row, const std::string& name, const std::string& value) override;
  // Row 0 holds the template's titles.
  void SetArchiveRow(int n, const std::vector<std::string>& cells) override;
  void UpdateCaption();

  void CurrentToolButtonClick();
  void ArchToolButtonClick();
  QTableWidget* ExportGrid() const;

  QToolButton* CurrentToolButton = nullptr;
  QToolButton* ArchToolButton = nullptr;
  QToolButton* ExitToolButton = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* SG = nullptr;
  QTableWidget* SGA = nullptr;
  QListWidget* ProtoLB = nullptr;
  QStatusBar* StatusBar = nullptr;

 private:
  void SetCell(QTableWidget* grid, int row, int column, const std::string& text);

  std::unique_ptr<Ui::TMagikaForm> ui;
  std::unique_ptr<heat::MagikaGateSession> session_;
  uint8_t saved_ask_ = 0;
  TZVDConnection* connection_ = nullptr;
};

// The window while it is open (set by its opener).
extern TMagikaGateForm* MagikaGateForm;
