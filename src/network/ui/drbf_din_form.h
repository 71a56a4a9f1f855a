#pragma once
// TFormDrbfEDin ("ДРБФ-E-DIN"): the settings of a DIN-rail line adapter,
// shown from its 102-byte record and, on OK, written back as a whole into
// the window's copy of bytes 0..99 (network/din_settings.h). No change
// markers: the caller writes the whole record.

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "network/din_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class TFrameAllowedNet;

class TFormDrbfEDin final : public QDialog {
 public:
  explicit TFormDrbfEDin(QWidget* owner);

  void ShowFindInfo(const std::vector<uint8_t>& record);
  void OkClick();
  // After OK: bytes 0..99 as edited, then the version bytes.
  const std::vector<uint8_t>& Record() const { return record_; }
  // After OK: the values of the controls.
  const network::DinFormValues& Values() const { return values_; }

  QTabWidget* PageControl1 = nullptr;
  QLineEdit *EditText = nullptr, *EditSerNum = nullptr, *EditIP = nullptr, *EditSubNetMask = nullptr,
            *EditGateway = nullptr, *EditMAC = nullptr;
  QCheckBox *CheckBoxDHCP = nullptr, *CheckBoxSatFind = nullptr, *CheckBoxRele = nullptr;
  std::array<QLineEdit*, 4> EditNetIP{}, EditNetMask{};
  std::array<QCheckBox*, 4> CheckBoxEnable{};
  std::array<TFrameAllowedNet*, 4> FrameNet{};
  struct PortControls {
    QComboBox *type = nullptr, *parity = nullptr, *flow = nullptr, *bits = nullptr, *stops = nullptr;
    QLineEdit *baud = nullptr, *port = nullptr, *delay = nullptr;
  };
  PortControls Rs232, Rs485;

 private:
  QWidget* MakePortPage(PortControls& controls, const char* suffix, bool console);
  std::vector<uint8_t> record_ = std::vector<uint8_t>(102);
  network::DinFormValues values_;
};
