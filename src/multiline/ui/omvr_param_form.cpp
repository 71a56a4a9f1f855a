/*
 * Shows a site's ОМВР parameter bytes and dialling times as edits, check boxes and radio buttons,
 * and writes them back when the operator accepts. EditOmvrParams copies the site's two arrays and
 * lends the copies to the dialog, whose constructor turns them into field values through
 * OmvrFieldsFrom. OKButtonClick gathers the widgets into the same field structure, has it checked
 * and stores it into the copies. The site record changes after the dialog is accepted, so
 * cancelling leaves it as it was. Byte 0 and the sum in byte 9 are set by the opener, not by the
 * form.
 */
#include "multiline/ui/omvr_param_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "multiline/omvr_params.h"
#include "site/site_list.h"

namespace {

// Digits only (the key filter of every edit), at most `digits` of them.
QLineEdit* OmvrParamEdit(QWidget* parent, const char* name, int digits) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // The length cap also cuts text put in by setText, not just typed text. The pattern accepts an
  // empty edit, and the range is not checked here: 999 can be typed into a three-digit edit, and
  // judging it is left to OmvrFieldsRefusal on OK.
  edit->setMaxLength(digits);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setMaximumWidth(70);
  return edit;
}

QCheckBox* OmvrParamBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(foundation::U(caption), parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

// Keeps both pointers without owning the arrays, so these must outlive the form: they are read
// here and written in OKButtonClick.
TOMVRParamForm::TOMVRParamForm(QWidget* owner, std::array<uint16_t, 3>* dial, std::array<uint8_t, 10>* params)
    : QDialog(owner), dial_(dial), params_(params) {
  using foundation::U;
  setObjectName("OMVRParamForm");
  setWindowTitle(U("Конфигурация ОМВР"));
  auto* unit = new QGroupBox(U("Параметры ОМВР"), this);
  auto* unit_layout = new QFormLayout(unit);
  AttemptsEdit = OmvrParamEdit(unit, "AttemptsEdit", 3);
  ZaprosCountEdit = OmvrParamEdit(unit, "ZaprosCountEdit", 3);
  ZaprosPauseEdit = OmvrParamEdit(unit, "ZaprosPauseEdit", 4);
  ZaprosLengthEdit = OmvrParamEdit(unit, "ZaprosLengthEdit", 4);
  GudokEdit = OmvrParamEdit(unit, "GudokEdit", 3);
  ReceiveTimeOutEdit = OmvrParamEdit(unit, "ReceiveTimeOutEdit", 3);
  unit_layout->addRow(U("Число попыток"), AttemptsEdit);
  unit_layout->addRow(U("Число запросов АОН"), ZaprosCountEdit);
  unit_layout->addRow(U("Пауза перед запросом (мс)"), ZaprosPauseEdit);
  unit_layout->addRow(U("Длительность запроса (мс)"), ZaprosLengthEdit);
  unit_layout->addRow(U("Гудок подсоединения"), GudokEdit);
  unit_layout->addRow(U("Таймаут приема блока (сек)"), ReceiveTimeOutEdit);
  AONCB = OmvrParamBox(unit, "AONCB", "АОН включен");
  AutoReceiveCB = OmvrParamBox(unit, "AutoReceiveCB", "Автоприем блоков");
  CheckHighCB = OmvrParamBox(unit, "CheckHighCB", "Проверять высокое");
  CheckGudokCB = OmvrParamBox(unit, "CheckGudokCB", "Проверка гудка");
  SendRBCB = OmvrParamBox(unit, "SendRBCB", "Выдача RB");
  HaveParallCB = OmvrParamBox(unit, "HaveParallCB", "Есть параллельный");
  HaveKvantCB = OmvrParamBox(unit, "HaveKvantCB", "Квант");
  for (QCheckBox* box : {AONCB, AutoReceiveCB, CheckHighCB, CheckGudokCB, SendRBCB, HaveParallCB, HaveKvantCB})
    unit_layout->addRow(box);
  auto* speed = new QGroupBox(U("Скорость обмена"), unit);
  auto* speed_layout = new QHBoxLayout(speed);
  // Qt makes radio buttons with the same parent exclusive, so OKButtonClick can read BR100 alone
  // and take "not checked" to mean BR600.
  BR100 = new QRadioButton(QStringLiteral("100"), speed);
  BR100->setObjectName("BR100");
  BR600 = new QRadioButton(QStringLiteral("600"), speed);
  BR600->setObjectName("BR600");
  speed_layout->addWidget(BR100);
  speed_layout->addWidget(BR600);
  unit_layout->addRow(speed);

  auto* dialling = new QGroupBox(U("Параметры набора номера"), this);
  auto* dial_layout = new QFormLayout(dialling);
  PauseEdit = OmvrParamEdit(dialling, "PauseEdit", 4);
  RazmEdit = OmvrParamEdit(dialling, "RazmEdit", 3);
  ZamEdit = OmvrParamEdit(dialling, "ZamEdit", 3);
  // The limits are a hint printed beside the edit and enforce nothing. The line layout has no
  // parent until addRow takes it over.
  auto row = [&](const char* caption, QLineEdit* edit, const char* limits) {
    auto* line = new QHBoxLayout;
    line->addWidget(edit);
    line->addWidget(new QLabel(U(limits), dialling));
    dial_layout->addRow(U(caption), line);
  };
  row("Пауза между цифрами", PauseEdit, "800 - 3340 мс (ГОСТ 800)");
  row("Время размыкания", RazmEdit, "60 - 187 мс (ГОСТ 60)");
  row("Время замыкания", ZamEdit, "40 - 167 мс (ГОСТ 40)");

  OKButton = new QPushButton(U("О&К"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setToolTip(U("Записать новую конфигурацию в ОМВР"));
  // Enter in an edit presses this button, so it goes through the same check as a click.
  OKButton->setDefault(true);
  CancelButton = new QPushButton(U("О&тменить"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip(U("Выход без записи конфигурации ОМВР"));
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->addWidget(unit);
  groups->addWidget(dialling, 1, Qt::AlignTop);
  layout->addLayout(groups);
  layout->addLayout(buttons);

  // The table below holds pointers into f, so f has to stay alive until the loop has copied the
  // texts.
  const multiline::OmvrParamFields f = multiline::OmvrFieldsFrom(*params_, *dial_);
  const std::pair<QLineEdit*, const std::string*> edits[] = {
      {AttemptsEdit, &f.AttemptsEdit}, {ZaprosCountEdit, &f.ZaprosCountEdit}, {ZaprosPauseEdit, &f.ZaprosPauseEdit},
      {ZaprosLengthEdit, &f.ZaprosLengthEdit}, {GudokEdit, &f.GudokEdit}, {ReceiveTimeOutEdit, &f.ReceiveTimeOutEdit},
      {PauseEdit, &f.PauseEdit}, {RazmEdit, &f.RazmEdit}, {ZamEdit, &f.ZamEdit}};
  for (const auto& [edit, text] : edits) edit->setText(U(*text));
  AONCB->setChecked(f.AONCB);
  AutoReceiveCB->setChecked(f.AutoReceiveCB);
  CheckHighCB->setChecked(f.CheckHighCB);
  CheckGudokCB->setChecked(f.CheckGudokCB);
  SendRBCB->setChecked(f.SendRBCB);
  HaveParallCB->setChecked(f.HaveParallCB);
  HaveKvantCB->setChecked(f.HaveKvantCB);
  (f.BR100 ? BR100 : BR600)->setChecked(true);
}

void TOMVRParamForm::OKButtonClick() {
  // Starts from the structure's defaults: a widget left out of this list would be stored as its
  // default, whatever the dialog shows. A new field therefore needs a line here as well as in the
  // constructor.
  multiline::OmvrParamFields f;
  f.AttemptsEdit = AttemptsEdit->text().toStdString();
  f.ZaprosCountEdit = ZaprosCountEdit->text().toStdString();
  f.ZaprosPauseEdit = ZaprosPauseEdit->text().toStdString();
  f.ZaprosLengthEdit = ZaprosLengthEdit->text().toStdString();
  f.GudokEdit = GudokEdit->text().toStdString();
  f.ReceiveTimeOutEdit = ReceiveTimeOutEdit->text().toStdString();
  f.PauseEdit = PauseEdit->text().toStdString();
  f.RazmEdit = RazmEdit->text().toStdString();
  f.ZamEdit = ZamEdit->text().toStdString();
  f.AONCB = AONCB->isChecked();
  f.AutoReceiveCB = AutoReceiveCB->isChecked();
  f.CheckHighCB = CheckHighCB->isChecked();
  f.CheckGudokCB = CheckGudokCB->isChecked();
  f.SendRBCB = SendRBCB->isChecked();
  f.BR100 = BR100->isChecked();
  f.HaveParallCB = HaveParallCB->isChecked();
  f.HaveKvantCB = HaveKvantCB->isChecked();
  // A field that is not one number of its range keeps the dialog open.
  if (const std::string refusal = multiline::OmvrFieldsRefusal(f); !refusal.empty()) {
    // The arrays are still untouched at this point, so the operator can correct the field or
    // cancel with the opener's values intact.
    foundation::MessageBoxCaption("Неправильные данные", refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  // Stored before accept(), because the opener reads its copies as soon as the modal run ends.
  multiline::StoreOmvrFields(f, params_, dial_);
  accept();
}

namespace multiline {

// An index outside the site list does nothing: with SiteCount 3, indexes 0 to 2 open the dialog,
// while -1 and 3 return at once.
void EditOmvrParams(QWidget* main_window, int site_index) {
  if (site_index < 0 || site_index >= SiteCount) return;
  SObjectRecord& record = SiteRecords[static_cast<size_t>(site_index)];
  std::array<uint8_t, 10> params = record.OmvrParam;
  std::array<uint16_t, 3> dial = record.OmvrDialParams;
  TOMVRParamForm form(main_window, &dial, &params);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  // Byte 0 has to be in place before the sum is taken, since the sum is worked out from this
  // array. Both are set on every OK, even when no field was changed.
  params[0] = 47;
  params[9] = OmvrParamSum(params);
  // SaveObjectPar takes the whole record, so the new values go in first. If the save fails, the
  // message appears and the values stay in the record in memory.
  record.OmvrParam = params;
  record.OmvrDialParams = dial;
  if (!SaveObjectPar(record)) ShowErrorMessage("Ошибка записи параметров объекта \"%s\" !", record.Name.c_str());
}

}  // namespace multiline
