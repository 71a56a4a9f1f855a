#pragma once
// The stand's settings dialog "Настройки стенда "KAPRIUM"": the settings
// record's flows, volumes, steps, place errors, compensations, aimed
// errors and leak test, the controller's connection, the operators (kept
// by OK itself), the view switches and the administrator password; beside
// them the typical values, the association of the calibration files
// (".rmp") with the program, the desktop shortcut and the export and import
// of all settings with the sensor tables. Made anew for each opening by
// the stand window, which takes everything back on OK.

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "gasstand/kaprium_link.h"
#include "gasstand/settings_export.h"
#include "gasstand/stand_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;

namespace gasstand_ui {

class TIrbasStend;

class TKapriumSetup final : public QDialog {
 public:
  // `stand` (may be null) gives the sensor tables, the stand calibration
  // and the desktop shortcut.
  TKapriumSetup(QWidget* owner, TIrbasStend* stand);
  void reject() override { done(2); }

  void SetConnection(const gasstand::LINK_SETTINGS& link);
  void SetSettings(const gasstand::STAND_SETTINGS& settings);
  void SetPassword(const std::string& password);
  std::string GetPassword() const;
  // Every edited field read into the dialog's copy (volume minimums
  // applied); nothing, with the field's range shown and focused, when a
  // field holds no number of its range.
  std::optional<gasstand::STAND_SETTINGS> GetSettings();
  std::optional<gasstand::LINK_SETTINGS> GetConnection();
  int GetConnectionType() const;
  int GetComPort() const;

  void ButtonDefaultClick();
  void ButtonZeroClick(int ramp);
  void StepEditValue(double step);
  void ButtonAssociateRMPClick();
  void ButtonShortCutClick();
  void ButtonAddOperatorClick();
  void ButtonOKClick();
  void BitBtnKapKalibClick();
  // True when the file was written (or the dialog was cancelled: false).
  bool SpeedButtonExportClick();
  // True when the settings of a file were taken.
  bool SpeedButtonImportClick();
  void LoadOperators(const TFastIniFile& ini, const std::string& section);
  void SaveOperators();

  QTabWidget *PageControl1 = nullptr, *PageControlConnection = nullptr;
  QLineEdit *EditRampaText = nullptr, *EditQmax = nullptr, *EditQmid = nullptr, *EditQmin = nullptr;
  // ramp x 24 + flow x 8 + place (flow 0 Qmax, 1 0.2 Qmax, 2 Qmin).
  std::array<QLineEdit*, 48> EditPog{};
  // QMax, 0.2 QMax, QMin of ramp 1, then of ramp 2.
  std::array<QLineEdit*, 6> EditCompensation{};
  QLineEdit *EditWaitQmax = nullptr, *EditWait02Qmax = nullptr, *EditWaitQmin = nullptr;
  QLineEdit *EditVolumeQmax = nullptr, *EditVolume02Qmax = nullptr, *EditVolumeQmin = nullptr;
  QLineEdit *EditPumpTime = nullptr, *EditPressureTime = nullptr, *EditAtmAddon = nullptr,
            *EditPressureProcent = nullptr, *EditBrelokNum = nullptr, *EditPassword = nullptr;
  QCheckBox *CheckBoxEnableHerm = nullptr, *CheckBoxEnableQmax = nullptr, *CheckBoxEnable02Qmax = nullptr,
            *CheckBoxEnableQmin = nullptr, *CheckBoxEnableCorrToCnt = nullptr, *CheckBoxEnableRampaUp = nullptr,
            *CheckBoxDebugMode = nullptr, *CheckBoxSelOperatorOnStart = nullptr, *CheckBoxUseBrelok = nullptr,
            *CheckBoxPlaySound = nullptr, *CheckBoxEnableKapriumButtons = nullptr,
            *CheckBoxClearComensationOnStart = nullptr, *CheckBoxOpenClapans = nullptr;
  QCheckBox *CheckBoxStendKAPRIUM = nullptr, *CheckBoxPanelInfo = nullptr, *CheckBoxPodrobno = nullptr,
            *CheckBoxShowPressureIzb = nullptr;
  QTreeWidget* ListView = nullptr;
  QLineEdit *EditUdpAdr = nullptr, *EditUdpPort = nullptr, *EditTcpAdr = nullptr, *EditTcpPort = nullptr,
            *EditVortanUdpAdr = nullptr, *EditVortanUdpPort = nullptr;
  QTableWidget* ValueListEditor1 = nullptr;
  QPushButton *ButtonOK = nullptr, *ButtonCancel = nullptr, *ButtonDefault = nullptr, *BitBtnKapKalib = nullptr,
              *ButtonAssociateRMP = nullptr, *ButtonShortCut = nullptr, *ButtonAddOperator = nullptr;
  QToolButton *SpeedButtonExport = nullptr, *SpeedButtonImport = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Field;
  void BuildPages();
  void SelectComPort(int port);
  void SetConnectionType(int type);
  void SetRemoteAddress(const std::string& address);
  void SetRemotePort(int port);
  QLineEdit* ShownPortEdit() const;
  QLineEdit* ShownAddressEdit() const;
  bool Refuse(QLineEdit* edit, const std::string& message);
  gasstand::StandSetupData SetupData();
  void ShowSetupData(const gasstand::StandSetupData& data);

  TIrbasStend* stand_;
  gasstand::STAND_SETTINGS settings_;
  int given_com_port_ = -1;
};

}  // namespace gasstand_ui
