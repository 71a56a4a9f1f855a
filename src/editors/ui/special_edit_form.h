#pragma once
// TSpecialEditForm: the controller and panel editor of one site. On the
// left the device and channel tree with the legends edited in place; on the
// right five pages: the device parameters, the panel's fire and guard
// tables and its messages (special_edit_panel_pages.cpp), and the zones with
// their states, arming and disarming (special_edit_zones.cpp). The lists and
// the work without a window are editors/special_editor.h.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "editors/special_editor.h"
#include "foundation/channel_address.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace editors_ui {
class ZoneTree;
}

class TSpecialEditForm : public QWidget {
 public:
  // Node data and the icon indexes are kept in these roles of column 0.
  static constexpr int kDataRole = Qt::UserRole;        // editors_ui::kNodeDataRole
  static constexpr int kIconRole = Qt::UserRole + 1;    // editors_ui::kNodeIconRole
  static constexpr int kStateIconRole = Qt::UserRole + 2;

  TSpecialEditForm(QWidget* owner, bool zones_only, int site_index);
  ~TSpecialEditForm() override;

  editors::SpecialEditorData& data() { return *data_; }

  // ---- Equipment tree and device page ----
  void BuildEquipmentTree(bool show_all);
  void TreeViewChange();
  void PageControlChange();
  void ShowDeviceParams(int row);
  // The tree's in-place edit of a node's text.
  void NodeRenamed(QTreeWidgetItem* item);
  // Double click on a node's icon (state = false) or state icon (true).
  void ToggleNode(QTreeWidgetItem* item, bool state_icon);
  // Selected node's data; false when none.
  bool SelectedNode(uint32_t* data) const;
  QTreeWidgetItem* FindNode(uint32_t data) const;

  // ---- Zone page ----
  void BuildZoneTree();
  void UpdateZoneCount();
  void aNewZoneExecute();
  void aDelZoneExecute();
  void aExpandZoneTreeExecute();
  void aAddAllOhrExecute();
  void aAddAllFireExecute();
  // Dropping the equipment tree's selected node on a zone-tree node.
  void DropOnZoneTree(QTreeWidgetItem* target);
  void ZoneSelectionChanged();
  // "Адрес канала GorKev"'s label and hint: the channel's name in the
  // channel tree (empty without a zone).
  void ShowZoneChannelName(const std::optional<SData>& address);
  void aGetZoneStateExecute();
  void aGetDevStateExecute();
  void aSetOhrExecute();
  void aClearOhrExecute();
  void TimerTimer();
  void ZoneTreeDoubleClick(QTreeWidgetItem* item, bool on_icon);
  void SetBusy(bool busy);
  QTreeWidgetItem* FindZoneNode(int zone) const;

  // ---- Panel pages ----
  void FillFireList(int row, int channel);
  void FillGuardList(int row, int channel);
  void FillMessageList();
  void InsertPanelRow();
  void DeletePanelRow();
  void EditPanelRow();

  void OKButtonClick(bool by_button);
  void CancelButtonClick(bool by_button);

  // Tick source of the automatic requests (tests give their own).
  void SetTicks(uint32_t (*ticks)()) { ticks_ = ticks; }

  // Controls.
  QGroupBox* GroupBox3 = nullptr;
  QTreeWidget* TreeView = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QWidget* TabSheet28 = nullptr;
  QStatusBar* StatusBar = nullptr;
  QCheckBox* ViewCB = nullptr;
  QCheckBox* PanelCB = nullptr;
  QPushButton* ExpandAllButton = nullptr;
  QPushButton* ExpandBrushButton = nullptr;
  QPushButton* CollapseAllButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QTimer* Timer = nullptr;

  // Device page.
  QLineEdit* AddrEdit = nullptr;
  QTabWidget* CFGPages = nullptr;
  std::map<QString, QLineEdit*> ParamEdits;  // by object name
  std::map<QString, QLabel*> ParamTexts;
  std::map<QString, QCheckBox*> ParamBoxes;
  QButtonGroup* AozPlaceGroup = nullptr;

  // Zone page.
  QToolBar* ZoneToolBar = nullptr;
  QGroupBox* ZonesGB = nullptr;
  editors_ui::ZoneTree* TreeViewOZ = nullptr;
  QAction* aNewZone = nullptr;
  QAction* aDelZone = nullptr;
  QAction* aExpandZoneTree = nullptr;
  QAction* aAddAllOhr = nullptr;
  QAction* aAddAllFire = nullptr;
  QAction* aGetZoneState = nullptr;
  QAction* aGetDevState = nullptr;
  QAction* aSetOhr = nullptr;
  QAction* aClearOhr = nullptr;
  QGroupBox* ZoneSettingsGB = nullptr;
  QLineEdit* A1234Edit = nullptr;
  QLabel* ADDRLabel = nullptr;
  QPushButton* SelChannelButton = nullptr;
  QPushButton* ClearChannelButton = nullptr;
  QCheckBox* FireZoneCB = nullptr;
  QGroupBox* InfoGB = nullptr;
  QLabel* InfoLabels[3] = {};
  QLabel* Label25 = nullptr;
  QGroupBox* OMVRGB = nullptr;
  QLabel* OmvrLegend_0 = nullptr;
  QLabel* OMVRStatusLabel = nullptr;
  QLabel* OMVRLed1 = nullptr;
  QLabel* OMVRLed2 = nullptr;
  QLabel* OMVRLed3 = nullptr;
  QCheckBox* AvtoZoneCB = nullptr;
  QCheckBox* AvtoDevCB = nullptr;

  // Panel pages.
  class QTreeWidget* ListView01 = nullptr;
  class QTreeWidget* ListView02 = nullptr;
  class QTreeWidget* ListViewMess = nullptr;
  QCheckBox* LowerCaseCB = nullptr;

  uint32_t ZoneRequestStart = 0, ZoneRequestEnd = 0, DevRequestStart = 0, DevRequestEnd = 0;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDevicePage();
  void BuildZonePage();
  void BuildPanelPages();
  void ParamChanged(QObject* control);
  void CfgPageChosen(int index);
  void ShowOmvrPanel(int8_t temp, uint8_t add);
  bool GetSelectedZone(SOhrZone* zone) const;
  void StoreZone(const SOhrZone& zone);
  void RefreshZoneNode(QTreeWidgetItem* item);
  QTreeWidgetItem* AddMemberNode(QTreeWidgetItem* zone_node, int row, int channel);
  void RunZoneOperation(const char* progress, bool state_request, const std::function<bool(TZVDConnection&)>& body);
  void ShowFireItem(QTreeWidgetItem* item, int index);
  void ShowGuardItem(QTreeWidgetItem* item, int index);
  void ShowMessageItem(QTreeWidgetItem* item, int index);

  std::unique_ptr<editors::SpecialEditorData> data_;
  bool filling_ = false;
  bool zone_tree_expanded_ = false;
  bool closing_ = false;
  int omvr_row_ = -1;
  uint32_t (*ticks_)() = nullptr;
};
