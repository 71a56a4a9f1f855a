#pragma once
// Small modal dialogs the radio commands ask with: the start address and
// length of an EPROM read (TAskEpromForm), a block's serial number (TAskId)
// and the settings of a TDV-K counter block (TTdvkPar, tdvk_par.ui). Each
// carries the retransmitter choice frame TFrameRetrans, so that a command
// can go through a retransmitter.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "radio/bench/tdvk_settings.h"
#include "radio/frames/ui/frame_retrans.h"
#include "radio/packet_format.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class TTdvkPar;
}

class TAskEpromForm : public QDialog {
 public:
  explicit TAskEpromForm(QWidget* owner);
  // `max_address`: 255 for an EPROM, 65535 for RAM and FLASH.
  void Setup(const std::string& caption, int address, int length, const radio::RETRANS_ADDR& retrans,
             int max_address = 65535);
  // EditAdr, one whole number of 0..max_address (OK refuses anything else).
  long GetAddress() const;
  int GetLength() const;

  QLineEdit* EditAdr;
  QSpinBox* UpDownLen;
  TFrameRetrans* FrameRetrans1;
  QPushButton* ButtonOk;

 private:
  int max_address_ = 65535;
};

class TAskId : public QDialog {
 public:
  explicit TAskId(QWidget* owner);
  // Packed: year in bits 16..23, number in bits 0..15.
  void SetBlockId(uint32_t packed);
  // The year (0..99) and number (0..65535) typed; OK refuses anything else.
  BLOCK_ID GetBlockId() const;

  QLineEdit* EditYear;
  QLineEdit* EditNum;
  QWidget* PanelRetrans;
  TFrameRetrans* FrameRetrans1;
  QPushButton* ButtonOk;

 private:
  void EditYearChange();
};

class TTdvkPar : public QDialog {
 public:
  explicit TTdvkPar(QWidget* owner);
  ~TTdvkPar() override;
  Ui::TTdvkPar& ui() { return *ui_; }

  void SetParams(std::span<const uint8_t> service_packet, const std::string& password);
  // Fills bytes 10..15 of `record` (at least 16 bytes) and the password;
  // the period fields were checked by OK.
  void GetParams(std::span<uint8_t> record, std::string& password) const;
  void SetRetransAddr(const radio::RETRANS_ADDR& address);
  radio::RETRANS_ADDR GetRetransAddr() const;

 private:
  std::array<QCheckBox*, 8> Boxes() const;
  // The period's hours, minutes and seconds, each refused with its range.
  bool PeriodTyped() const;
  std::unique_ptr<Ui::TTdvkPar> ui_;
  TFrameRetrans* frame_;
  uint8_t reported_settings_ = 0;
};
