/*
 * Lets the operator send a command through a retransmitter that is typed in or picked from a
 * remembered list. The constructor fills the combo box from recent_, and its items are not
 * refilled afterwards. A dialog asks RetransTyped first, then takes the route from GetRetransAddr;
 * both read the text with ReadBlockIdField, so they agree on what is a usable name. SaveChoice
 * hands the same route to recent_ for storing.
 */
#include "radio/frames/ui/frame_retrans.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/block_id_field.h"

TFrameRetrans::TFrameRetrans(QWidget* parent, TFastIniFile* ini) : QWidget(parent), ini_(ini ? ini : ParamsIni) {
  setObjectName("FrameRetrans1");
  auto* box = new QGroupBox(this);
  box->setObjectName("GroupRetrans");
  auto* grid = new QGridLayout(box);
  CheckBoxUseRetrans = new QCheckBox(foundation::U("Послать через ретранслятор"), box);
  CheckBoxUseRetrans->setObjectName("CheckBoxUseRetrans");
  ComboBox1 = new QComboBox(box);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  UpDownZona = new QSpinBox(box);
  UpDownZona->setObjectName("UpDownZona");
  UpDownZona->setRange(0, 255);
  UpDownZona->setValue(0);
  // The retransmitter's number, then "зоны" and its zone.
  Label5 = new QLabel(foundation::U("зоны"), box);
  Label5->setObjectName("Label5");
  grid->addWidget(CheckBoxUseRetrans, 0, 0, 1, 3);
  grid->addWidget(ComboBox1, 1, 0);
  grid->addWidget(Label5, 1, 1);
  grid->addWidget(UpDownZona, 1, 2);
  grid->setColumnStretch(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(box);

  // ini_ is still null when ParamsIni is null too; the list then stays empty and SaveChoice does
  // nothing.
  if (ini_) recent_.Load(*ini_);
  for (int i = 0; i < recent_.Count(); ++i) ComboBox1->addItem(foundation::U(radio::BlockIdToText(recent_.Get(i).Id)));
  // Qt selects the first item added to an empty combo box, so selection and text are cleared here,
  // or the last used retransmitter would look chosen.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(QString());
  // activated comes from the operator's choice, not from setEditText, so SetRetransAddr does not
  // set off ComboBox1Select.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int index) { ComboBox1Select(index); });
}

radio::RETRANS_ADDR TFrameRetrans::GetRetransAddr() const {
  radio::RETRANS_ADDR a;
  const std::string text = ComboBox1->currentText().toStdString();
  if (!CheckBoxUseRetrans->isChecked() || text.empty()) return a;
  const std::optional<BLOCK_ID> id = radio_frames::ReadBlockIdField(text);
  if (!id) return a;
  a.Id = *id;
  a.Version = 0;
  a.Zone = static_cast<uint8_t>(UpDownZona->value());
  a.Enabled = 1;
  return a;
}

bool TFrameRetrans::RetransTyped() const {
  const std::string text = ComboBox1->currentText().toStdString();
  if (!CheckBoxUseRetrans->isChecked() || text.empty() || radio_frames::ReadBlockIdField(text)) return true;
  foundation::MessageBoxCaption("Ретранслятор", radio_frames::BlockIdFieldRefusal(text), MB_OK | MB_ICONWARNING);
  ComboBox1->setFocus();
  return false;
}

void TFrameRetrans::SetRetransAddr(const radio::RETRANS_ADDR& address) {
  if (address.Enabled) {
    ComboBox1->setEditText(foundation::U(radio::BlockIdToText(address.Id)));
    UpDownZona->setValue(address.Zone);
    CheckBoxUseRetrans->setChecked(true);
  } else {
    ComboBox1->setEditText(QString());
    UpDownZona->setValue(1);
    CheckBoxUseRetrans->setChecked(false);
  }
}

void TFrameRetrans::ShowStoredAddr() {
  SetRetransAddr(recent_.Get(0));
  // SetRetransAddr clears the box for an address that is not enabled, so the tick must come after
  // it.
  CheckBoxUseRetrans->setChecked(true);
}

void TFrameRetrans::SaveChoice() {
  if (!CheckBoxUseRetrans->isChecked() || !ini_) return;
  recent_.Save(GetRetransAddr(), *ini_);
}

void TFrameRetrans::ComboBox1Select(int index) {
  if (index < 0) return;
  // Looked up by text, not by index: SaveChoice reorders recent_ while the combo box keeps its old
  // order.
  const int at = recent_.Find(ComboBox1->itemText(index).toStdString());
  if (at < 0) return;
  UpDownZona->setValue(recent_.Get(at).Zone);
  CheckBoxUseRetrans->setChecked(true);
}
