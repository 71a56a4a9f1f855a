/*
 * Builds three dialogs in code: one for a variable, one for a write command and one for a file
 * record read. The first and third load their fields from ParamsIni while being constructed and
 * put them back later, in FormClose() and in the destructor respectively; the write dialog stores
 * nothing. Numbers read here go through foundation::ReadFieldInteger, which refuses a text outside
 * its field's range. Only the file record dialog checks its fields before OK closes it; the other
 * two close with any text. A null ParamsIni is allowed and leaves the defaults.
 */
#include "modbus/ui/modbus_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/interface_language.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "modbus/modbus_session.h"
#include "modbus/variable_table.h"

namespace {

// The language is looked up at each call, so a dialog keeps the one that was set when it was
// built.
QString Text(const char* ru, const char* en) { return QString::fromUtf8(EnglishUi ? en : ru); }

// "ОК" (default) and "Отмена" under the dialog.
void AddButtons(QDialog* dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(Text("ОК", "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("BitBtnOk");
  ok->setDefault(true);
  buttons->addButton(Text("Отмена", "Cancel"), QDialogButtonBox::RejectRole)->setObjectName("BitBtnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace

// Builds the widgets first and fills them last: FormCreate() writes to every edit and ticks a
// button, so it can only run when all of them exist.
TModbusAdr::TModbusAdr(QWidget* owner) : QDialog(owner) {
  setObjectName("ModbusAdr");
  setWindowTitle(Text("Переменная MODBUS", "MODBUS variable"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* types = new QGroupBox(Text("Тип регистра", "Register type"), this);
  types->setObjectName("RadioGroup");
  auto* types_layout = new QVBoxLayout(types);
  RadioGroup = new QButtonGroup(this);
  const char* const kItems[] = {"Coils (1)", "Discrete Inputs (2)", "Holding Registers (3)", "Input Registers (4)"};
  // The button ids run from 0 to 3, one below the number in the caption: Holding Registers (3) has
  // id 2. RegisterType(), SetRegisterType() and the stored Type all use the id.
  for (int k = 0; k < 4; ++k) {
    auto* button = new QRadioButton(QString::fromUtf8(kItems[k]), types);
    button->setObjectName(QString("RadioType%1").arg(k));
    RadioGroup->addButton(button, k);
    types_layout->addWidget(button);
  }
  layout->addWidget(types);

  auto* address = new QGroupBox(Text("Адрес", "Register address"), this);
  auto* address_layout = new QHBoxLayout(address);
  EditAdr = new QLineEdit(address);
  EditAdr->setObjectName("EditAdr");
  LabelAdr = new QLabel(address);
  LabelAdr->setObjectName("LabelAdr");
  address_layout->addWidget(EditAdr);
  address_layout->addWidget(LabelAdr);
  layout->addWidget(address);
  auto* count = new QGroupBox(Text("Количество", "Number of registers"), this);
  auto* count_layout = new QHBoxLayout(count);
  EditCnt = new QLineEdit(count);
  EditCnt->setObjectName("EditCnt");
  count_layout->addWidget(EditCnt);
  layout->addWidget(count);
  auto* description = new QGroupBox(Text("Описание", "Register description"), this);
  auto* description_layout = new QHBoxLayout(description);
  EditStr = new QLineEdit(description);
  EditStr->setObjectName("EditStr");
  description_layout->addWidget(EditStr);
  layout->addWidget(description);
  AddButtons(this, layout);
  connect(EditAdr, &QLineEdit::textChanged, this, [this] { EditAdrChange(); });
  FormCreate();
}

// Nothing is stored here; the fields reach ParamsIni only through FormClose(), which needs the
// edits alive.
TModbusAdr::~TModbusAdr() = default;

// QButtonGroup gives -1 while no button is ticked; that counts as 0, coils.
int TModbusAdr::RegisterType() const { return RadioGroup->checkedId() < 0 ? 0 : RadioGroup->checkedId(); }

// A type outside 0 to 3 has no button, so the present choice stays as it is.
void TModbusAdr::SetRegisterType(int type) {
  if (QAbstractButton* button = RadioGroup->button(type)) button->setChecked(true);
}

// Starts from address 0, holding registers and a count of 1, and lets stored values replace them.
// The address is kept as text, so one typed as 0x10 comes back in that form.
void TModbusAdr::FormCreate() {
  std::string adr = "0";
  int type = 2;
  int cnt = 1;
  std::string str;
  if (ParamsIni) {
    adr = ParamsIni->ReadString("ModbusAdr", "Adr", adr);
    // A damaged type or count keeps its default, never its leading digits
    // (a type none of the four would tick no button and add coils).
    type = static_cast<int>(foundation::ReadStoredNumber(*ParamsIni, "ModbusAdr", "Type", type, 0, 3));
    cnt = static_cast<int>(foundation::ReadStoredNumber(*ParamsIni, "ModbusAdr", "Cnt", cnt, 0, INT32_MAX));
    str = ParamsIni->ReadString("ModbusAdr", "Str", str);
  }
  EditAdr->setText(QString::fromStdString(adr));
  SetRegisterType(type);
  EditCnt->setText(QString::number(cnt));
  EditStr->setText(QString::fromStdString(str));
  // setText() sends textChanged only when the text differs. A stored empty address leaves the new
  // edit unchanged and sends nothing, so the label is filled by this direct call.
  EditAdrChange();
}

// Writes the address and the description as typed, without checking them; only the count has to be
// a number.
void TModbusAdr::FormClose() {
  if (!ParamsIni) return;
  ParamsIni->WriteString("ModbusAdr", "Adr", EditAdr->text().toStdString());
  ParamsIni->WriteInteger("ModbusAdr", "Type", RegisterType());
  // A count that is refused, such as -1, leaves the earlier stored count in place.
  if (const std::optional<int64_t> count = foundation::ReadFieldInteger(EditCnt->text().toStdString(), 0, INT32_MAX))
    ParamsIni->WriteInteger("ModbusAdr", "Cnt", static_cast<int>(*count));
  ParamsIni->WriteString("ModbusAdr", "Str", EditStr->text().toStdString());
}

void TModbusAdr::EditAdrChange() {
  // The other notation of the address OK takes; "?" for one it refuses.
  const std::string text = EditAdr->text().toStdString();
  const std::optional<int64_t> address =
      foundation::ReadFieldInteger(text, 0, 65535, foundation::FieldForms::kHexOrBinary);
  if (!address) {
    LabelAdr->setText("?");
    return;
  }
  bool hex = false;
  // The value is known by now; the second parse is made only for the flag that tells which
  // notation was typed.
  foundation::ParseNumberText(text, &hex);
  const auto value = static_cast<int32_t>(*address);
  // A hexadecimal text is shown in decimal, so 0x1F gives 31; otherwise the value goes through
  // HexWord. The range check has already kept it to 16 bits, so the mask changes nothing.
  LabelAdr->setText(hex ? QString::number(value)
                        : QString::fromStdString(modbus::HexWord(static_cast<uint32_t>(value) & 0xFFFF)));
}

// Creates both layouts at once and shows the single one with one value. SetMultiLayout() and
// ShowSecondValue() then only change what is visible, so every widget pointer of the class is
// valid from here on.
TFormWrModbus::TFormWrModbus(QWidget* owner) : QDialog(owner) {
  setObjectName("FormWrModbus");
  setWindowTitle(Text("Запись MODBUS", "Write MODBUS"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QWidget(this);
  auto* top_layout = new QHBoxLayout(top);
  LabelAdr = new QLabel(Text("Адрес регистра хранения", "Holding register address"), top);
  LabelAdr->setObjectName("LabelAdr");
  EditAdr = new QLineEdit(top);
  EditAdr->setObjectName("EditAdr");
  top_layout->addWidget(LabelAdr);
  top_layout->addWidget(EditAdr);
  layout->addWidget(top);

  PanelSingle = new QWidget(this);
  PanelSingle->setObjectName("PanelSingle");
  auto* single = new QGridLayout(PanelSingle);
  LabelVal = new QLabel(Text("Значение регистра хранения", "Holding register value"), PanelSingle);
  LabelVal->setObjectName("LabelVal");
  EditVal = new QLineEdit(PanelSingle);
  EditVal->setObjectName("EditVal");
  LabelVal1 = new QLabel(Text("Значение регистра хранения", "Holding register value"), PanelSingle);
  LabelVal1->setObjectName("LabelVal1");
  EditVal1 = new QLineEdit(PanelSingle);
  EditVal1->setObjectName("EditVal1");
  single->addWidget(LabelVal, 0, 0);
  single->addWidget(EditVal, 0, 1);
  single->addWidget(LabelVal1, 1, 0);
  single->addWidget(EditVal1, 1, 1);
  LabelVal1->hide();
  EditVal1->hide();
  layout->addWidget(PanelSingle);

  PanelMulti = new QWidget(this);
  PanelMulti->setObjectName("PanelMulti");
  auto* multi = new QVBoxLayout(PanelMulti);
  multi->addWidget(
      new QLabel(Text("Значения записываемых регистров (последовательно)", "Values of registers to be written (sequentially)"),
                 PanelMulti));
  auto* memo_row = new QHBoxLayout();
  Memo = new QPlainTextEdit(PanelMulti);
  Memo->setObjectName("Memo");
  memo_row->addWidget(Memo);
  auto* examples = new QVBoxLayout();
  examples->addWidget(new QLabel(Text("Примеры форматов:", "Examples of formats:"), PanelMulti));
  for (const char* line : {"DEC:  65535", "HEX: 0xFFFF", "HEX: xABCD", "HEX: h1234", "BIN: b11110000"}) {
    examples->addWidget(new QLabel(QString::fromUtf8(line), PanelMulti));
  }
  examples->addStretch();
  memo_row->addLayout(examples);
  multi->addLayout(memo_row);
  PanelMulti->hide();
  layout->addWidget(PanelMulti);
  AddButtons(this, layout);
}

// The single panel is only hidden: EditVal and EditVal1 still exist and keep their text, so a
// reader has to know which layout is in use.
void TFormWrModbus::SetMultiLayout() {
  PanelSingle->hide();
  PanelMulti->show();
}

void TFormWrModbus::ShowSecondValue() {
  LabelVal1->show();
  EditVal1->show();
}

// --- "Чтение записи файла" ---------------------------------------------------

namespace {

// The destructor writes to this section; it has to be the one modbus::LoadFileRecordChoice reads,
// or the values would not come back.
const char kFileRecordSection[] = "FormFileRecord";

// The fields' ranges: file 1..65535, record 0..9999, registers 0..120 (0
// is read as 1).
using modbus::kFileRecordLimits;

// The whole number typed into a field of [min, max] (nullopt otherwise).
std::optional<int> FileRecordEditValue(const QLineEdit* edit, int min, int max) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(edit->text().toStdString(), min, max);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

// Has its own button box in place of AddButtons(), because OK must check the fields before it may
// close the dialog.
TFormFileRecord::TFormFileRecord(QWidget* owner) : QDialog(owner) {
  setObjectName("FormFileRecord");
  const bool english = EnglishUi;
  setWindowTitle(english ? QString("Read File Record") : QString::fromUtf8("Чтение записи файла"));
  auto* layout = new QFormLayout(this);
  EditFileNum = new QLineEdit(this);
  EditFileNum->setObjectName("EditFileNum");
  EditRecNum = new QLineEdit(this);
  EditRecNum->setObjectName("EditRecNum");
  EditRegCnt = new QLineEdit(this);
  EditRegCnt->setObjectName("EditRegCnt");
  layout->addRow(english ? QString("File number") : QString::fromUtf8("Номер файла:"), EditFileNum);
  layout->addRow(english ? QString("Record number") : QString::fromUtf8("Номер записи:"), EditRecNum);
  layout->addRow(english ? QString("Registers count") : QString::fromUtf8("Количество регистров:"), EditRegCnt);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(english ? QString("Cancel") : QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
  // OK takes the three numbers only when each is one whole number of its
  // field; otherwise the range is shown and the dialog stays open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // The order has to match the rows of kFileRecordLimits: file, record, register count. The
    // destructor and the three getters rely on the same rows.
    const QLineEdit* edits[3] = {EditFileNum, EditRecNum, EditRegCnt};
    for (int k = 0; k < 3; ++k) {
      const int min = kFileRecordLimits[k][0], max = kFileRecordLimits[k][1];
      if (FileRecordEditValue(edits[k], min, max)) continue;
      foundation::MessageBoxCaption(EnglishUi ? "Warning" : "ВНИМАНИЕ",
                                    foundation::FieldRangeMessage(edits[k]->text().toStdString(), min, max),
                                    MB_OK | MB_ICONWARNING);
      // Stops at the first refused field, so one box is shown for each press of OK even when
      // several fields are wrong.
      return;
    }
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addRow(buttons);
  const modbus::FileRecordChoice stored =
      ParamsIni ? modbus::LoadFileRecordChoice(*ParamsIni) : modbus::FileRecordChoice{};
  EditFileNum->setText(QString::number(stored.file));
  EditRecNum->setText(QString::number(stored.record));
  // A stored count of 0 or below is shown as 1.
  EditRegCnt->setText(QString::number(stored.count <= 0 ? 1 : stored.count));
}

// Runs whichever button closed the dialog, so the values are stored after Cancel too. The edits
// are children of the dialog and are deleted only after this body, in the QWidget destructor, so
// they can still be read.
TFormFileRecord::~TFormFileRecord() {
  if (!ParamsIni) return;
  // A field that holds no number of its range keeps its stored value.
  const std::pair<const char*, const QLineEdit*> keys[3] = {
      {"FileNum", EditFileNum}, {"RecNum", EditRecNum}, {"RegCnt", EditRegCnt}};
  for (int k = 0; k < 3; ++k)
    if (const auto value = FileRecordEditValue(keys[k].second, kFileRecordLimits[k][0], kFileRecordLimits[k][1]))
      ParamsIni->WriteInteger(kFileRecordSection, keys[k].first, *value);
}

// The getters read the edits afresh at each call. The fallback 1 is for a text that is refused,
// which can occur when the dialog was not closed with OK.
int TFormFileRecord::FileNumber() const {
  return FileRecordEditValue(EditFileNum, kFileRecordLimits[0][0], kFileRecordLimits[0][1]).value_or(1);
}
int TFormFileRecord::RecordNumber() const {
  return FileRecordEditValue(EditRecNum, kFileRecordLimits[1][0], kFileRecordLimits[1][1]).value_or(0);
}
// The fallback 1 covers only a refused text; a typed 0 is within the range and comes back as 0.
int TFormFileRecord::RegisterCount() const {
  return FileRecordEditValue(EditRegCnt, kFileRecordLimits[2][0], kFileRecordLimits[2][1]).value_or(1);
}
