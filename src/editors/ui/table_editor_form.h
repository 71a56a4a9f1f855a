#pragma once
// TCfgEditForm: the equipment-table editor of one site. The row list on the
// left, on the right the link-statistics date, the address edit, one device
// page per TYPE (table_editor_device_pages.cpp), the link frame, the
// auto-refresh boxes and the buttons. The controller exchanges are in
// table_editor_exchanges_ui.cpp, the report and bulk settings in
// table_editor_report_ui.cpp; the data and the work without a window are in
// editors/table_editor_*.h.

#include <QDialog>
#include <QIcon>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "controllers/ui/trace_frame.h"
#include "editors/table_editor_data.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TZVDConnection;

// "Для всех каналов ЛБН".
class TLbnChForm : public QDialog {
 public:
  explicit TLbnChForm(QWidget* owner);
  class QLineEdit* Edit = nullptr;
  QCheckBox* FireCheckBox = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

namespace editors_ui {

class DeviceLabel;

}  // namespace editors_ui

class TCfgEditForm : public QMainWindow {
 public:
  TCfgEditForm(QWidget* owner, bool editable, int level, int site_index);
  ~TCfgEditForm() override;

  editors::TableEditorData& data() { return *data_; }

  void UpdateCaption();
  // Fills an item from a row; with no item the item of the row's number.
  void ShowRow(QTreeWidgetItem* item, const SZvdRow& row);
  void ShowRowByNumber(int row_number);
  void ShowCurrentRow();
  void SetBusy(bool busy);
  bool Busy() const { return busy_; }
  void EnableControllerActions(bool connected);
  // The row number of the focused item, -1 when none.
  int FocusedRow() const;
  void FocusRow(int row_number);
  QTreeWidgetItem* ItemOfRow(int row_number) const;
  void RebuildList();

  // Handlers of the window.
  void ListViewChange();
  void ListViewColumnClick(int column);
  void AddrEditChange(int value);
  void AddStringButtonClick();
  void mInsStringClick();
  void mDelStringClick();
  void OKButtonClick();
  void CancelButtonClick();
  void BreakButtonClick();

  // Device pages.
  void ShowDevicePage(const SZvdRow& row);
  void PageControlChange(int index);
  void LegendEdit(int channel);
  void LbnChLabelClick(int channel);
  void OMVRLabelClick(const QString& text);

  // Controller exchanges.
  void aRegenExecute();
  void RegenAllButtonClick();
  void N_GetStatClick();
  void aReadStringExecute();
  void aWriteStringExecute();
  bool SendDeviceCommand(uint8_t command);
  void ChannelCommand(const char* question, uint8_t base);
  void aRunCmdExecute();
  void aCommonCmdExecute();
  void aAozOffExecute();
  void aAllAozOffExecute();
  void aAllAozZeroExecute();
  void aGetDevCountExecute();
  void aSetDevCountExecute();
  void TimerTimer();
  void StopRegenClick();

  // Device actions ("Спецфункции", "Диспетчеризация", the pop-up menu).
  void aTestExecute();
  void aTest1Execute();
  void aSetupDevExecute();
  void aChangeFWExecute();
  void aChangeAddrExecute();
  void aReadZAExecute();
  void mViewSigsClick();
  void aSigTextEditExecute();
  void aNewFnvObjectExecute();
  void ListViewDblClick();

  // Report, gatekeeper, bulk settings.
  void CreateExcelReport();
  void C1Click();
  void mAllLBNClick();
  void mAllLBNChClick();
  // The report text of the list's current order (what goes to the clipboard).
  std::string ReportText() const;

  // The tick source of the auto-refresh (tests inject a clock).
  void SetTickSource(uint32_t (*ticks)()) { ticks_ = ticks; }

  // Controls (object names as the members).
  QGroupBox* ListGroupBox = nullptr;
  QTreeWidget* ListView = nullptr;
  QLabel* StatDateLabel = nullptr;
  QSpinBox* AddrEdit = nullptr;
  QTabWidget* PageControl = nullptr;
  TTraceFrame* TraceFrame = nullptr;
  QCheckBox* AutoRegenAllBox = nullptr;
  QCheckBox* AutoRegenCurrentBox = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* BreakButton = nullptr;
  QStatusBar* StatusBar = nullptr;
  QTimer* Timer = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* CommandsMenu = nullptr;
  QMenu* SpecialMenu = nullptr;
  QMenu* DispatchMenu = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* aAddString = nullptr;
  QAction* aInsString = nullptr;
  QAction* aDelString = nullptr;
  QAction* aAllLBN = nullptr;
  QAction* aAllLBNCh = nullptr;
  QAction* aRegen = nullptr;
  QAction* aRegenAll = nullptr;
  QAction* aGetStat = nullptr;
  QAction* aReadString = nullptr;
  QAction* aWriteString = nullptr;
  QAction* aON = nullptr;
  QAction* aOFF = nullptr;
  QAction* aOhrOn = nullptr;
  QAction* aOhrOff = nullptr;
  QAction* aUprON = nullptr;
  QAction* aUprOFF = nullptr;
  QAction* aControlON = nullptr;
  QAction* aControlOFF = nullptr;
  QAction* aRunCmd = nullptr;
  QAction* aCommonCmd = nullptr;
  QAction* aAozOff = nullptr;
  QAction* aAllAozOff = nullptr;
  QAction* aAllAozZero = nullptr;
  QAction* aGetDevCount = nullptr;
  QAction* aSetDevCount = nullptr;
  QAction* aExcelReport = nullptr;
  QAction* aMorvexa = nullptr;
  QAction* aTest = nullptr;
  QAction* aTest1 = nullptr;
  QAction* aSetupDev = nullptr;
  QAction* aChangeFW = nullptr;
  QAction* aChangeAddr = nullptr;
  QAction* aReadZA = nullptr;
  QAction* mViewSigs = nullptr;
  QAction* aSigTextEdit = nullptr;
  QAction* aNewFnvObject = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  void BuildDeviceActions();
  // The row's window of the action through the kit's registry (the
  // legends of the row filled in); the window's modal result, or -2 when no
  // family registered one.
  int OpenRowWindow(const SZvdRow& row, int action);
  void BuildDevicePages();
  void UpdateGroupCaption();
  void ShowStatDate();
  void ShowLinksOfRow(const SZvdRow& row);
  // Runs an operation in the exchange frame; false when not connected or
  // busy (nothing runs).
  bool RunFramed(bool take_lock, const std::function<bool(TZVDConnection&)>& body);
  // Writes the focused row to the controller (Прошить строку); true when
  // it was written.
  bool WriteFocusedRow();
  bool Connected() const;
  // Stores a row edited on a device page and refreshes its item.
  void StoreEditedRow(const SZvdRow& row);
  template <typename Change>
  void EditFocusedRow(Change change);
  // The picture of an item of the armed mark and the state image, drawn
  // once per window.
  const QIcon& Picture(int icon, int state_image);

  std::unique_ptr<editors::TableEditorData> data_;
  bool busy_ = false;
  bool filling_page_ = false;
  bool closing_ok_ = false;
  std::vector<QAction*> editable_actions_;   // connected and editable
  std::vector<QAction*> connected_actions_;  // connected
  uint32_t (*ticks_)() = nullptr;
  // The list's item of each row number, kept by ShowRow and RebuildList
  // (the only places that give an item its row or take items away).
  std::unordered_map<int, QTreeWidgetItem*> item_of_row_;
  static constexpr size_t kStateImages = 7;
  std::array<QIcon, 2 * kStateImages> pictures_;
  struct PageRefs;
  struct PageRefsDeleter {
    void operator()(PageRefs* pages) const;
  };
  std::unique_ptr<PageRefs, PageRefsDeleter> pages_;
};

namespace editors_ui {

// Opens the editor non-modally for a site (the main window's commands).
TCfgEditForm* OpenTableEditor(QWidget* owner, bool editable, int level, int site_index);

}  // namespace editors_ui
