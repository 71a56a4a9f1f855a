#pragma once
// TObjCfgForm ("Параметры объекта"): the modal dialog that sets up one site
// of the list -- name, folder, controller type with that type's connection
// fields, the network serial port in front of the serial line, the dispatch
// centre and the monitoring driver's settings. It writes the record given to
// it only on OK (after the input checks of shell/site_editing.h pass);
// Cancel changes nothing. Group mode edits a copy of the first checked site
// with the name, type and link-quality groups hidden.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/site_editing.h"
#include "site/site_list.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TObjCfgForm final : public QDialog {
  Q_OBJECT

 public:
  TObjCfgForm(QWidget* owner, bool mode_two, bool group, SObjectRecord& record);
  ~TObjCfgForm() override;

  // The folder follows the name as it is typed (set for a new site).
  void SetAutoFolder(bool on) { auto_folder_ = on; }

  // Hides every per-type group, then shows and fills those of the kind.
  void ShowConnectionText(int32_t kind, const std::string& text);
  // The connection text of the kind from the controls.
  std::string BuildConnectionText(int32_t kind) const;
  // The kind of the selected type line; -1 when none.
  int32_t SelectedKind() const;
  // Selects the type line of a kind (its change handler runs).
  void SelectKind(int32_t kind);

  // OK: checks the input (a message box and nothing written when it is
  // wrong), then writes the record and accepts.
  void OKButtonClick();
  void FnvCBChange();
  void UseRemoteRSClick();
  // "?": the gateway's port list into "Порт ruf47gateway" (the chosen port
  // kept when the gateway still has it); a gateway that cannot be reached
  // gives an error box.
  void GetRuf47GwPortsButtonClick();
  // "Поиск" and F5 for a ФНВ-МЕ site: the network search is not in this
  // version, which a box says.
  void FindFnvMeClick();

  // The per-type groups, in their left-to-right order of the layout table.
  std::vector<QGroupBox*> ConnectionGroups() const;

  // Controls (object names as the members).
  QTabWidget* PageControl = nullptr;
  QGroupBox* ObjectGB = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* CfgPathEdit = nullptr;
  QPushButton* SelectFolderButton = nullptr;
  QGroupBox* FnvGB = nullptr;
  QComboBox* FnvCB = nullptr;
  QGroupBox* RemotePortGB = nullptr;
  QButtonGroup* RemoteComRG = nullptr;
  QLineEdit* RemoteCOMAddrEdit = nullptr;
  QLineEdit* RemoteCOMPortEdit = nullptr;
  QGroupBox* DispGB = nullptr;
  QComboBox* DispCB = nullptr;
  QLabel* DispErrorLabel = nullptr;
  QGroupBox* SerialPortGB = nullptr;
  QComboBox* SerialPortCB = nullptr;
  QGroupBox* SpeedGB = nullptr;
  QButtonGroup* SpeedRG = nullptr;
  QGroupBox* MzrGB = nullptr;
  QSpinBox* MzrAddrUD = nullptr;
  QGroupBox* FlowGB = nullptr;
  QButtonGroup* FlowRG = nullptr;
  QGroupBox* FastRufGB = nullptr;
  QButtonGroup* FastRufRG = nullptr;
  QGroupBox* LutchGB = nullptr;
  QSpinBox* LutchUD = nullptr;
  QGroupBox* IPGB = nullptr;
  QLineEdit* IPEdit = nullptr;
  QGroupBox* PortGB = nullptr;
  QLineEdit* PortEdit = nullptr;
  QGroupBox* TimeOutGB = nullptr;
  QLineEdit* TimeOutEdit = nullptr;
  QGroupBox* ExclusiveGB = nullptr;
  QButtonGroup* ExclusiveRG = nullptr;
  QGroupBox* FindGB = nullptr;
  QPushButton* FindButton = nullptr;
  QGroupBox* Ruf47GwGB = nullptr;
  QComboBox* Ruf47GwPortCB = nullptr;
  QPushButton* GetRuf47GwPortsButton = nullptr;
  QGroupBox* StringGB = nullptr;
  QLineEdit* StringEdit = nullptr;
  QWidget* GorKevTabSheet = nullptr;
  QCheckBox* GKClearLogCB = nullptr;
  QLineEdit* GKPeriodEdit = nullptr;
  QGroupBox* QualityGB = nullptr;
  QLineEdit* GKPCQualEdit = nullptr;
  QLineEdit* GKDevQualEdit = nullptr;
  QCheckBox* GKWriteLogCB = nullptr;
  QCheckBox* GKWriteTrafficCB = nullptr;
  QCheckBox* GKDisableNoiseProofCB = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void UpdateOkButton(bool from_name);
  void SetChannel(QLineEdit* edit, const SData& address);
  // A link-quality channel's "...": the channel tree as a picker.
  void ChooseChannel(QLineEdit* edit);
  // The text fields the checks look at for the selected kind.
  siteedit::SObjectInput CollectInput() const;

  SObjectRecord& record_;
  const std::string given_folder_;
  bool mode_two_;
  bool group_;
  bool auto_folder_ = false;
};
