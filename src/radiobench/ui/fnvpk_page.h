#pragma once
// "Настройка ФНВ-ПК-RF": the FNV-PK-RF receiver's radio registers, one bit
// editor each (four a line), with the carrier frequency, offset and power
// fields, read from the block's EPROM when shown (only what is not known or
// was edited), written by "Записать", exported to and imported from
// ".fnv-pk-regs.ini" files and kept as named profiles.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "radio/bench/fnvpk_registers.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QRadioButton;
class QSlider;
class QLabel;
class QPushButton;
class QSpinBox;
class TBitfieldsEditFrame;
class TFastIniFile;

class TFnvPkPage : public QWidget {
 public:
  struct Host {
    std::function<bool(uint8_t address, uint8_t& value)> read_eprom;
    std::function<bool(uint8_t address, uint8_t value)> write_eprom;
    std::function<bool()> pause;
    std::function<void()> resume;
    std::function<void(const std::string&)> status;
    TFastIniFile* profiles = nullptr;  // fnv-pk-profiles.ini
  };
  TFnvPkPage(QWidget* parent, Host host);
  ~TFnvPkPage() override;

  void TabSheetFnvPkSetupShow();
  void FnvPkRegsReadClick();
  void FnvPkRegsWriteClick();
  void FnvPkRegsStoreClick();
  void FnvPkRegsRestoreClick();
  bool ExportTo(const std::string& path);
  // False (the registers as they were) with the text naming the file and
  // the line of a damaged register in `refusal`.
  bool ImportFrom(const std::string& path, std::string* refusal = nullptr);
  void ProfilesSaveClick();
  void ProfilesUpdateClick();
  void ProfilesComboChange();
  void ProfilesDeleteClick();
  void ProfilesSetDefaultsClick();
  void ShowRegisterValues();

  radio::FnvPkRegisters& registers() { return regs_; }
  int last_count() const { return last_count_; }

  std::vector<TBitfieldsEditFrame*> Editors;
  QLabel* labelInfo;
  QLabel* FnvPkF;
  QSpinBox* FnvPkFOff;
  QSpinBox* FnvPkPower;
  QLabel* FnvPkPowerLabel;
  QComboBox* ProfilesCombo;
  // The named fields: band, nominal frequency, hopping channel and step,
  // both deviations, data rate and its scale, PGA and LNA gain.
  QCheckBox* FnvPkFHigh;
  QSlider* FnvPkFBand;
  QLabel* FnvPkFBandMin;
  QLabel* FnvPkFBandMax;
  QLabel* FnvPkFOffMin;
  QLabel* FnvPkFOffMax;
  QSpinBox* FnvPkFNom;
  QLabel* FnvPkFNomMin;
  QLabel* FnvPkFNomMax;
  QSpinBox* FnvPkFChannel;
  QSpinBox* FnvPkFStep;
  QSpinBox* FnvPkDev;
  QLabel* FnvPkDevLabel;
  QSpinBox* FnvPkDevRecv;
  QLabel* FnvPkDevRecvLabel;
  QCheckBox* FnvPkDatarateHigh;
  QSpinBox* FnvPkDatarate;
  QLabel* FnvPkDatarateLabel;
  QLabel* FnvPkDatarateMin;
  QLabel* FnvPkDatarateMax;
  QSlider* FnvPkPGA;
  QLabel* FnvPkPGALabel;
  QCheckBox* FnvPkPGAEnable;
  QRadioButton* radioLNAG5;
  QRadioButton* radioLNAG25;

 private:
  void BuildFieldControls(QWidget* owner, QGridLayout* grid);
  // A field handler: the change made to the registers, then one refresh.
  void FieldEdited(const std::function<void()>& change);
  void ReadOrWrite(bool write);
  void EditorsFromRegisters();
  Host host_;
  radio::FnvPkRegisters regs_;
  bool refreshing_ = false;
  int last_count_ = 0;
};
