#pragma once
// TFDiUni, the device line editor: the parameter lines (name=value) of one
// block of DEVICE.INI as controls built from the block type's parameters in
// DEVICE.TXT, one page per page name of the type; OK rewrites the block's
// parameter lines. TFParSel ("Выбор дополнительного параметра") offers the
// parameters that got no control.

#include <QDialog>

#include <cstdint>
#include <map>
#include <string>

#include "recorder/device_txt.h"

class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;

namespace recorder {

class TFParSel final : public QDialog {
  Q_OBJECT

 public:
  explicit TFParSel(QWidget* owner);
  QListWidget* ListBox1 = nullptr;
  QPushButton* BitBtnOK = nullptr;
  void ListBox1Click();
  void ListBox1DblClick();
};

class TFDiUni final : public QDialog {
  Q_OBJECT

 public:
  // `path`: the DEVICE.INI being edited; `temp_path`: the editor's
  // temporary file.
  TFDiUni(QWidget* owner, int ordinal, int32_t address, const std::string& path, const std::string& temp_path);
  ~TFDiUni() override;

  void SetBlockName(const std::string& name) { block_name_ = name; }
  void AddPage(const QString& caption);
  ParamList& Parameters() { return params_; }
  const std::string& FreeLine() const { return free_line_; }

  bool LoadValues();
  void CreateControls();
  void CreateControl(DI_PARAM& param);
  void UpdateTabs();
  void BitBtnOKClick();
  void mAddParamClick();
  void pmUnstandartClick();
  void PopupMenu1Popup();

  QTabWidget* PageControl1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* mAddParam = nullptr;
  QAction* pmUnstandart = nullptr;

 private:
  // Copies the control's value into the parameter's current value.
  static void TakeValue(DI_PARAM& param);
  // Whether every number typed in the window is one its field takes; the
  // first that is not is refused in a box with its field's range.
  bool TypedNumbersAreTaken();

  int ordinal_;
  int32_t address_;
  std::string path_;
  std::string temp_path_;
  std::string block_name_;
  std::string free_line_;
  ParamList params_;
  std::map<QWidget*, int> next_top_;  // each page's top for its next control (0 means 8)
};

}  // namespace recorder
