/*
 * Runs two entry dialogs over forms built by setupUi. TFGazCor only passes its edits and buttons
 * on and closes with accept or reject. TFormIrbasP sends each change of its two texts and two
 * units through gasstand::ComputePressureCorrection, shows the absolute pressure and the factor,
 * and leaves the percentage in P. Its entries are read from ParamsIni while it is constructed and
 * written back in done().
 */
#include "gasstand/ui/gas_correction_dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/pressure_correction.h"
#include "ui_gas_correction_dialog.h"
#include "ui_pressure_correction_dialog.h"

namespace {

// Listing the hints replaces Qt's default set, so these windows ask for a title, a system menu and
// a close box but no minimise or maximise button.
constexpr Qt::WindowFlags kGasDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
constexpr const char* kIrbasPSection = "FormIrbasP";

// A pattern-formatted number with the user's decimal mark.
std::string GasStandNumber(const char* pattern, double value) {
  std::string text = foundation::FormatFloatPattern(pattern, value);
  std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
  return text;
}

// Centred on the owner's window, as the dialogs open.
void GasStandCentre(QDialog& dialog, QWidget* owner) {
  // Any child widget may be the owner, since the centring uses its top-level window. With no owner
  // the position is left to Qt. For an owner centred at (500, 400) and a 300 x 200 dialog the
  // corner goes to (350, 300).
  QWidget* window = owner ? owner->window() : nullptr;
  if (!window) return;
  const QRect frame = window->geometry();
  dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace

TFGazCor::TFGazCor(QWidget* owner) : QDialog(owner, kGasDialogFlags), ui_(std::make_unique<Ui::TFGazCor>()) {
  ui_->setupUi(this);
  GroupBoxQmin = ui_->GroupBoxQmin;
  GroupBoxQmid = ui_->GroupBoxQmid;
  GroupBoxQmax = ui_->GroupBoxQmax;
  EditMin = ui_->EditMin;
  EditMid = ui_->EditMid;
  EditMax = ui_->EditMax;
  ButtonOK = ui_->ButtonOK;
  ButtonCancel = ui_->ButtonCancel;
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  GasStandCentre(*this, owner);
}

TFGazCor::~TFGazCor() = default;

TFormIrbasP::TFormIrbasP(QWidget* owner)
    : QDialog(owner, kGasDialogFlags), ui_(std::make_unique<Ui::TFormIrbasP>()) {
  ui_->setupUi(this);
  Label1 = ui_->Label1;
  Label2 = ui_->Label2;
  Label3 = ui_->Label3;
  Label4 = ui_->Label4;
  Label7 = ui_->Label7;
  EditPBarometric = ui_->EditPBarometric;
  EditPIzb = ui_->EditPIzb;
  ComboBoxBarometric = ui_->ComboBoxBarometric;
  ComboBoxIzb = ui_->ComboBoxIzb;
  LabelPAbs = ui_->LabelPAbs;
  LabelKP = ui_->LabelKP;
  Button1 = ui_->Button1;
  ButtonOK = ui_->ButtonOK;
  ButtonCancel = ui_->ButtonCancel;
  // Both lists are filled from one array, because the index itself is what goes to
  // ComputePressureCorrection and into the ini file. Reordering kPressureUnitNames would change
  // the meaning of stored settings.
  for (QComboBox* box : {ComboBoxBarometric, ComboBoxIzb})
    for (const char* unit : gasstand::kPressureUnitNames) box->addItem(foundation::U(unit));
  // Set after the lists are filled, as an empty box accepts no index, and before FormCreate, which
  // uses these two as defaults for missing keys.
  ComboBoxBarometric->setCurrentIndex(0);
  ComboBoxIzb->setCurrentIndex(3);
  // Loaded before the signals are connected, so the four stored values cause one recalculation at
  // the end of FormCreate rather than one per value.
  FormCreate();
  connect(EditPBarometric, &QLineEdit::textChanged, this, [this] { EditPBarometricChange(); });
  connect(EditPIzb, &QLineEdit::textChanged, this, [this] { EditPBarometricChange(); });
  connect(ComboBoxBarometric, &QComboBox::currentIndexChanged, this, [this] { EditPBarometricChange(); });
  connect(ComboBoxIzb, &QComboBox::currentIndexChanged, this, [this] { EditPBarometricChange(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] {
    // OK takes the correction only when both entries are pressures.
    const gasstand::PressureCorrection c =
        gasstand::ComputePressureCorrection(EditPBarometric->text().toStdString(), ComboBoxBarometric->currentIndex(),
                                            EditPIzb->text().toStdString(), ComboBoxIzb->currentIndex());
    // Computed afresh because P cannot tell: after a refused entry it still holds the last valid
    // percentage. Returning here leaves the dialog open for correcting.
    if (!c.ok()) {
      ShowErrorMessage("%s", c.refusal.c_str());
      return;
    }
    accept();
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  GasStandCentre(*this, owner);
}

TFormIrbasP::~TFormIrbasP() = default;

void TFormIrbasP::FormCreate() {
  if (ParamsIni) {
    EditPBarometric->setText(foundation::U(
        ParamsIni->ReadString(kIrbasPSection, "PBarometric", EditPBarometric->text().toStdString())));
    EditPIzb->setText(foundation::U(ParamsIni->ReadString(kIrbasPSection, "PIzb", EditPIzb->text().toStdString())));
    // A stored index outside the list is kept as stored and converts with
    // factor 1; the list then shows no unit.
    ComboBoxBarometric->setCurrentIndex(
        ParamsIni->ReadInteger(kIrbasPSection, "PBarUnit", ComboBoxBarometric->currentIndex()));
    ComboBoxIzb->setCurrentIndex(ParamsIni->ReadInteger(kIrbasPSection, "PIzbUnit", ComboBoxIzb->currentIndex()));
  }
  EditPBarometricChange();
}

void TFormIrbasP::FormClose() {
  if (!ParamsIni) return;
  ParamsIni->WriteString(kIrbasPSection, "PBarometric", EditPBarometric->text().toStdString());
  ParamsIni->WriteString(kIrbasPSection, "PIzb", EditPIzb->text().toStdString());
  ParamsIni->WriteInteger(kIrbasPSection, "PBarUnit", ComboBoxBarometric->currentIndex());
  ParamsIni->WriteInteger(kIrbasPSection, "PIzbUnit", ComboBoxIzb->currentIndex());
}

// accept(), reject(), Esc and the close box all end here, which makes it the one place that stores
// the entries.
void TFormIrbasP::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TFormIrbasP::EditPBarometricChange() {
  const gasstand::PressureCorrection c =
      gasstand::ComputePressureCorrection(EditPBarometric->text().toStdString(), ComboBoxBarometric->currentIndex(),
                                          EditPIzb->text().toStdString(), ComboBoxIzb->currentIndex());
  if (!c.ok()) {
    // An entry that is no pressure shows why; the correction is not kept.
    LabelPAbs->setText(foundation::U(c.refusal));
    LabelKP->setText("-");
    return;
  }
  LabelPAbs->setText(foundation::U(GasStandNumber("0.0", c.absolute_mmhg) + " мм.рт.ст"));
  LabelKP->setText(foundation::U(GasStandNumber("0.00000", c.kp)));
  // Reached only for valid entries; a factor of 1.0132 gives 1.32 here.
  P = c.percent;
}

void TFormIrbasP::Button1Click() {
  EditPIzb->setText("0");
  EditPBarometric->setText(foundation::U("760,0"));
  ComboBoxBarometric->setCurrentIndex(0);
  // The texts recalculated with the unit shown before; once more with mm Hg.
  EditPBarometricChange();
}
