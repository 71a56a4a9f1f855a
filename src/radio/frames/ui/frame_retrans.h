#pragma once
// "Послать через ретранслятор": the route of a command dialog. The
// retransmitter is typed or chosen from the ten used last (section
// "Retrans" of the per-window settings file), with its zone; the dialogs
// call SaveChoice on OK, which puts the choice at the head of that list.

#include <QWidget>

#include "radio/frames/workbench_frames.h"
#include "radio/packet_format.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class TFastIniFile;

class TFrameRetrans : public QWidget {
 public:
  // `ini`: the per-window settings file (ParamsIni when null); the list is
  // read once, here.
  explicit TFrameRetrans(QWidget* parent, TFastIniFile* ini = nullptr);

  // All zero unless the box is ticked and the text is not empty; the text
  // need not be one of the remembered ones. Call it after RetransTyped.
  radio::RETRANS_ADDR GetRetransAddr() const;
  // Whether the route can be used as typed: the box clear, the text empty
  // or one whole block name ("09-123"). Otherwise a box names the text and
  // the list gets the focus, so the dialog stays open and no command goes
  // through a block the leading digits of a slip name.
  bool RetransTyped() const;
  // An enabled address: its identifier, its zone, the box ticked; any
  // other: an empty text, zone 1, the box clear.
  void SetRetransAddr(const radio::RETRANS_ADDR& address);
  // The first remembered retransmitter, the box ticked.
  void ShowStoredAddr();
  void SaveChoice();
  // A remembered retransmitter chosen in the list: its zone, the box ticked.
  void ComboBox1Select(int index);

  const radio_frames::RecentRetrans& recent() const { return recent_; }

  QCheckBox* CheckBoxUseRetrans;
  QComboBox* ComboBox1;
  QLabel* Label5;
  QSpinBox* UpDownZona;

 private:
  TFastIniFile* ini_;
  radio_frames::RecentRetrans recent_;
};
