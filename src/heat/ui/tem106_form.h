#pragma once
// The TEM-106 heat meter window (form "Tem106Form"): reads the meter's
// configuration and current values, its error bytes, dumps its three
// memories into files and reads the same data back from them, and reads
// and searches its daily archive. Every operation is started from the
// menu; nothing is polled. The work itself is the session's
// (heat/tem106_session.h); the window shows what it reads.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "heat/tem106_session.h"
#include "link/controller_connection.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace Ui {
class TTem106Form;
}

class TTem106Form final : public ormix_dialog, public heat::Tem106Host {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TTem106Form(QWidget* owner, int speed_index, const std::string& folder, const std::string& address_text,
              uint8_t channel);
  ~TTem106Form() override;

  heat::Tem106Session& session() { return *session_; }

  // Tem106Host: the status bar and the protocol list (at most 1000 lines).
  void Report(const std::string& text) override;
  void ProcessMessages() override;

  // The menu handlers.
  void SetSpeedClick(QAction* item);
  void mCurClick();
  void mReadCurrentClick();
  void mShowTimer128Click();
  void mReadTimer128Click() { Dump(heat::Tem106Dump::kMem128); }
  void mReadTimer2KClick() { Dump(heat::Tem106Dump::kMem2K); }
  void mReadArchivesClick() { Dump(heat::Tem106Dump::kFlash); }
  void mArchiveClick();
  void mReadArchiveClick();
  void mArchDateClick();
  void Button1Click();
  void Button2Click();
  // Fills the current-values grid from the data mirror.
  void ShowCurrent();
  void ShowArchiveRecord(QTableWidget* grid, int n, const heat::TEM106_ARCH_RECORD& record);

  QMenuBar* MainMenu1 = nullptr;
  QMenu* N11 = nullptr;
  QAction* mClose = nullptr;
  QMenu* N2 = nullptr;
  QAction* m9600 = nullptr;
  QAction* m19200 = nullptr;
  QAction* m38400 = nullptr;
  QAction* m57600 = nullptr;
  QMenu* N4 = nullptr;
  QAction* mCur = nullptr;
  QAction* mArchive = nullptr;
  QAction* mArchDate = nullptr;
  QMenu* N1 = nullptr;
  QAction* mReadTimer128 = nullptr;
  QAction* mReadTimer2K = nullptr;
  QAction* mReadArchives = nullptr;
  QMenu* N3 = nullptr;
  QAction* mShowTimer128 = nullptr;
  QAction* mReadCurrent = nullptr;
  QAction* mReadArchive = nullptr;
  QMenu* mLogMenu = nullptr;
  QAction* mLog = nullptr;
  QAction* mLogView = nullptr;
  QAction* mLogClear = nullptr;
  QMenu* ProtoPM = nullptr;
  QAction* N8 = nullptr;
  QAction* mClearProto = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;
  QMenu* PopupMenuA = nullptr;
  QAction* pmATest = nullptr;
  QAction* pmExpAEx = nullptr;
  QAction* pmExpA = nullptr;

  QStatusBar* StatusBar = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QSpinBox* TimeOutUD = nullptr;
  QLabel* LabelFlash = nullptr;
  QPushButton* CancelButton = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* SG = nullptr;
  QTableWidget* SGT = nullptr;
  QTableWidget* SGA = nullptr;
  QListWidget* ProtoLB = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* E1 = nullptr;
  QLineEdit* E2 = nullptr;
  QLineEdit* E3 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QTimer* Timer = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus();
  void FormCreate();
  void FormClose();
  void Dump(heat::Tem106Dump dump);
  void ShowErrors(const std::optional<std::array<uint8_t, 6>>& errors);
  void SetCell(QTableWidget* grid, int row, int column, const std::string& text);
  // The date of E1, E2, E3; false (with the box) when it names none.
  bool SoughtDate(int* date);

  std::unique_ptr<Ui::TTem106Form> ui;
  std::unique_ptr<heat::Tem106Session> session_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  TZVDConnection* connection_ = nullptr;
  bool closed_ = false;
};

// The window while it is open (set by its opener).
extern TTem106Form* Tem106Form;
