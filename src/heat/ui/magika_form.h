#pragma once
// The MAGIKA heat meter window by protocol D2 (form "MagikaForm"): the
// identity, current values and integrators at the press of "Текущие", the
// whole archive at the press of "Архив", and the exchange journal. The
// exchanges are the session's (heat/magika_session.h).

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/magika_session.h"

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace Ui {
class TMagikaForm;
}

class TMagikaForm final : public QDialog, public heat::MagikaHost {
 public:
  TMagikaForm(QWidget* owner, uint8_t port);
  ~TMagikaForm() override;

  heat::MagikaSession& session() { return *session_; }

  void Log(const std::string& text) override;
  void ProcessMessages() override;
  void SetCurrentRow(int row, const std::string& name, const std::string& value) override;
  void SetArchiveRow(int n, const std::vector<std::string>& cells) override;
  void UpdateCaption();

  void CurrentToolButtonClick();
  void ArchToolButtonClick();
  // The grid the exports take: the focused one, else the current page's.
  QTableWidget* ExportGrid() const;

  QWidget* ToolBar1 = nullptr;
  QToolButton* CurrentToolButton = nullptr;
  QToolButton* ArchToolButton = nullptr;
  QToolButton* ExitToolButton = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* SG = nullptr;
  QTableWidget* SGA = nullptr;
  QListWidget* ProtoLB = nullptr;
  QStatusBar* StatusBar = nullptr;
  QMenu* ProtoPM = nullptr;
  QAction* N8 = nullptr;
  QAction* mClearProto = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;

 private:
  void SetCell(QTableWidget* grid, int row, int column, const std::string& text);

  std::unique_ptr<Ui::TMagikaForm> ui;
  std::unique_ptr<heat::MagikaSession> session_;
  uint8_t saved_ask_ = 0;
  TZVDConnection* connection_ = nullptr;
};

// The window while it is open (set by its opener).
extern TMagikaForm* MagikaForm;
