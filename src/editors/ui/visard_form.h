#pragma once
// TVisardForm: the control-program generator of one site. The device tree
// on the left, the macro list in the middle, the selected macro's
// parameters on the right (its three device channels dropped from the
// tree), the macro program below; "Создать" writes the site's "object.src"
// (editors/program_generator.h).

#include <QLabel>
#include <QWidget>

#include <memory>

#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/program_templates.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeWidget;

namespace editors_ui {

// A device label of a macro: takes drops from the device tree only.
class DeviceDropLabel : public QLabel {
 public:
  DeviceDropLabel(QWidget* parent, int tag);
  QWidget* source = nullptr;
  std::function<void(int tag)> on_drop;
  int tag() const { return tag_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int tag_;
};

}  // namespace editors_ui

class TVisardForm : public QWidget {
 public:
  TVisardForm(QWidget* owner, int site_index);
  ~TVisardForm() override;

  TProgTemplateList& macros() { return macros_; }
  int GetSelectedTemplate() const;
  void SetSelectedTemplate(const TProgTemplate& macro);
  void ShowTemplate(const TProgTemplate& macro, bool load);
  // Dropping the tree's selected node on device label 1, 2 or 3.
  void DropOnDevice(int tag);
  void AddMacro(const char* name, const char* file);
  void DeleteMacro();
  void MoveMacro(int step);
  void ChooseMacroFile();
  void CreateClick();
  void OKButtonClick();
  void CancelButtonClick();

  QGroupBox* DevicesGB = nullptr;
  QTreeWidget* TreeView = nullptr;
  QGroupBox* MacrosGB = nullptr;
  QListWidget* ListBox = nullptr;
  QGroupBox* EditGB = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* AddAozButton = nullptr;
  QPushButton* AddUserButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* UpButton = nullptr;
  QPushButton* DownButton = nullptr;
  QGroupBox* ParamsGB = nullptr;
  QLineEdit* NameEdit = nullptr;
  QComboBox* ZoneBox = nullptr;
  QLineEdit* FileEdit = nullptr;
  QPushButton* FileButton = nullptr;
  QPushButton* EditFileButton = nullptr;
  editors_ui::DeviceDropLabel* DeviceLabels[3] = {};
  QLineEdit* TimerEdit = nullptr;
  QLineEdit* Usr1Edit = nullptr;
  QLineEdit* Usr2Edit = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QPushButton* CreateButton = nullptr;
  QCheckBox* AppendCB = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QStatusBar* StatusBar = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RenumberItems();
  void StoreControls();
  void Select(int index);

  int site_index_;
  TZVDList table_{256};
  TChannelList channels_{300};
  TLegendList legends_{300};
  TOhrZoneList zones_{256};
  TOhrZoneItemList members_{1024};
  TProgTemplateList macros_{256};
  bool filling_ = false;
  bool asked_ = false;
  // "object.tml" was refused (a damaged number): its box was shown, and the
  // macros are not written over it.
  bool macros_refused_ = false;
  QSplitter* splitter_ = nullptr;
  QSplitter* vertical_ = nullptr;
};
