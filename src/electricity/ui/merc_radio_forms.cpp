/*
 * Two dialogs for the electricity meters read through a radio retransmitter: one edits a
 * MercRadioRecord with its meter type, reading period and up to four serial numbers, the other
 * picks one serial number from such a record. The caller loads either with Fill and takes the
 * result with Record or Chosen; nothing is sent from here. Typed numbers are refused when out of
 * range instead of being cut down, and serial numbers pass between decimal text and four bytes.
 */
#include "electricity/ui/merc_radio_forms.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"

TFormMercRadioSet* FormMercRadioSet = nullptr;
TFormSelMerc* FormSelMerc = nullptr;

namespace {

// The number typed into a field: one whole number of [min, max]; anything
// else is refused with the range in a box and nullopt returned.
std::optional<int64_t> MercRadioTypedNumber(const std::string& text, int64_t min, int64_t max) {
  // The refusal is shown here, so callers just test the result. A check that must stay silent, as
  // in Record, calls ReadFieldInteger directly.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    DialogRequest request;
    request.caption = "ВНИМАНИЕ";
    request.text = foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max));
    request.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(request);
  }
  return value;
}

// A meter's serial number: the four bytes of a Mercury address, all ones
// marking an empty slot.
constexpr int64_t kMercRadioLastSerial = 0xFFFFFFFE;
// A serial number chosen or typed: one whole decimal number of a valid
// address, 1..4294967294 or as MercAddressToText shows it (a negative
// number for one above 2147483647); into 4 bytes, most significant first.
// False (the bytes untouched) for anything else: never its leading digits,
// 0, or a number wrapped to 32 bits.
bool MercSerialFromText(const std::string& text, uint8_t address[4]) {
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, INT32_MIN, kMercRadioLastSerial);
  // The negative form is the same 32 bits read as signed: -2 becomes 0xFFFFFFFE, the last valid
  // serial. -1 would become 0xFFFFFFFF, the empty slot mark, so it is refused along with 0.
  if (!number || *number == 0 || *number == -1) return false;
  const uint32_t value = static_cast<uint32_t>(*number);
  // 258, for example, is stored as 0, 0, 1, 2.
  address[0] = static_cast<uint8_t>(value >> 24);
  address[1] = static_cast<uint8_t>(value >> 16);
  address[2] = static_cast<uint8_t>(value >> 8);
  address[3] = static_cast<uint8_t>(value);
  return true;
}

// The reading period in minutes, 16 bits; the operator types at least 1.
constexpr int64_t kMercRadioFirstPeriod = 1;
constexpr int64_t kMercRadioLastPeriod = 0xFFFF;

QPushButton* MercRadioButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit field
  // could then press one of them. TFormSelMerc makes its OK button the default explicitly.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TFormMercRadioSet::TFormMercRadioSet(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("FormMercRadioSet");
  setWindowTitle("Настройка чтения электросчётчиков");
  resize(445, 454);
  auto* root = new QVBoxLayout(this);
  auto* retr = new QHBoxLayout;
  retr->addWidget(new QLabel("Ретранслятор:", this));
  LabelRetrId = new QLabel("-------", this);
  LabelRetrId->setObjectName("LabelRetrId");
  retr->addWidget(LabelRetrId, 1);
  root->addLayout(retr);

  auto* type = new QGroupBox("Тип электросчётчика", this);
  auto* type_layout = new QVBoxLayout(type);
  ComboBoxMeter = new QComboBox(type);
  ComboBoxMeter->setObjectName("ComboBoxMeter");
  // The order of the items is part of the data: Record writes index 0 or 1 as the type byte and
  // turns index 2 into 0xFF. Fill and ComboBoxMeterChange depend on the same positions.
  ComboBoxMeter->addItems({"Меркурий-203 (206)", "Меркурий-230", "не подключён"});
  type_layout->addWidget(ComboBoxMeter);
  root->addWidget(type);

  auto* period = new QGroupBox("Период чтения, [мин]", this);
  auto* period_layout = new QVBoxLayout(period);
  EditPeriod = new QLineEdit(period);
  EditPeriod->setObjectName("EditPeriod");
  period_layout->addWidget(EditPeriod);
  root->addWidget(period);

  GroupBox1 = new QGroupBox("Подключены электросчётчики", this);
  GroupBox1->setObjectName("GroupBox1");
  auto* meters = new QHBoxLayout(GroupBox1);
  ListBoxSN = new QListWidget(GroupBox1);
  ListBoxSN->setObjectName("ListBoxSN");
  meters->addWidget(ListBoxSN, 1);
  auto* serial = new QGroupBox("Серийный номер", GroupBox1);
  auto* serial_layout = new QVBoxLayout(serial);
  EditSerNum = new QLineEdit(serial);
  EditSerNum->setObjectName("EditSerNum");
  ButtonAdd = MercRadioButton(serial, "ButtonAdd", "Добавить");
  ButtonDel = MercRadioButton(serial, "ButtonDel", "Удалить");
  ButtonDel->setEnabled(false);
  serial_layout->addWidget(EditSerNum);
  serial_layout->addWidget(ButtonAdd);
  serial_layout->addWidget(ButtonDel);
  serial_layout->addStretch(1);
  meters->addWidget(serial);
  root->addWidget(GroupBox1, 1);
  Label2 = new QLabel("Если номера счётчиков не заданы, то будет опрашиваться\r электросчётчик по адресу 1.", this);
  Label2->setObjectName("Label2");
  Label2->hide();
  root->addWidget(Label2);

  auto* bottom = new QHBoxLayout;
  ButtonOk = MercRadioButton(this, "ButtonOk", "ОК");
  ButtonCancel = MercRadioButton(this, "ButtonCancel", "Отмена");
  bottom->addStretch(1);
  bottom->addWidget(ButtonOk);
  bottom->addWidget(ButtonCancel);
  bottom->addStretch(1);
  root->addLayout(bottom);

  // A period that is not a number of its field keeps the dialog open.
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    if (MercRadioTypedNumber(EditPeriod->text().toStdString(), kMercRadioFirstPeriod, kMercRadioLastPeriod)) accept();
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
  connect(ListBoxSN, &QListWidget::itemSelectionChanged, this, [this] { ListBoxSNClick(); });
  connect(ComboBoxMeter, &QComboBox::currentIndexChanged, this, [this] { ComboBoxMeterChange(); });
}

TFormMercRadioSet::~TFormMercRadioSet() {
  // Another dialog may have taken over the global by now; only a pointer to this one is cleared.
  if (FormMercRadioSet == this) FormMercRadioSet = nullptr;
}

void TFormMercRadioSet::UpdateButtons() {
  // Four is the number of serial slots in a record.
  ButtonAdd->setEnabled(ListBoxSN->count() < 4);
  // A QListWidget can have a current row with nothing selected, so both are checked.
  ButtonDel->setEnabled(ListBoxSN->currentRow() >= 0 && !ListBoxSN->selectedItems().isEmpty());
}

void TFormMercRadioSet::AddSerial(const std::string& text) {
  // Both Fill and ButtonAddClick come through here, and the limit holds for both: a fifth serial
  // is dropped without a message.
  if (ListBoxSN->count() < 4) ListBoxSN->addItem(QString::fromStdString(text));
  UpdateButtons();
}

void TFormMercRadioSet::ButtonAddClick() {
  const std::string text = EditSerNum->text().toStdString();
  // An empty box or 0 adds nothing and leaves the box as it is.
  if (foundation::ReadFieldInteger(text, 0, 0) || text.find_first_not_of(" \t") == std::string::npos) return;
  // Only the unsigned form is accepted from the keyboard, 1..4294967294. A refused number stays in
  // the box for correction.
  const std::optional<int64_t> typed = MercRadioTypedNumber(text, 1, kMercRadioLastSerial);
  if (!typed) return;
  const int64_t value = *typed;
  // The number as a Mercury address and back: its decimal text without
  // leading zeros.
  uint8_t address[4];
  MercAddressFromText(std::to_string(value), address);
  // The list may therefore hold a negative text for a large serial, which MercSerialFromText
  // accepts when Record reads the rows back.
  AddSerial(MercAddressToText(address));
  EditSerNum->clear();
}

void TFormMercRadioSet::ButtonDelClick() {
  const int row = ListBoxSN->currentRow();
  // takeItem gives up the list's ownership, so the item has to be deleted here.
  if (row >= 0 && !ListBoxSN->selectedItems().isEmpty()) delete ListBoxSN->takeItem(row);
  // After a removal the list may make a neighbouring row current. Clearing both selection and
  // current row means the next deletion needs a fresh choice.
  ListBoxSN->clearSelection();
  ListBoxSN->setCurrentRow(-1);
  UpdateButtons();
}

void TFormMercRadioSet::ListBoxSNClick() { UpdateButtons(); }

// Serial numbers belong to the first meter type only, and Record writes them only for that index.
// Hiding the group leaves the list filled, so switching back brings the entries up again.
void TFormMercRadioSet::ComboBoxMeterChange() { GroupBox1->setVisible(ComboBoxMeter->currentIndex() == 0); }

void TFormMercRadioSet::Fill(const std::string& retransmitter, const MercRadioRecord& record) {
  LabelRetrId->setText(QString::fromStdString(retransmitter));
  // Every type above 1 is shown as the third item, so a stored 5 comes back from Record as 0xFF.
  ComboBoxMeter->setCurrentIndex(record.MeterType() > 1 ? 2 : record.MeterType());
  // Called directly because setCurrentIndex emits no signal when the index is already current, as
  // with type 0 in a fresh dialog.
  ComboBoxMeterChange();
  // A stored 0xFFFF is shown as 60, and accepting the dialog untouched then yields 60.
  EditPeriod->setText(QString::number(record.Period() == 0xFFFF ? 60 : record.Period()));
  // Invalid slots are skipped and rows are appended, so gaps close up: serials from slots 0 and 2
  // become rows 0 and 1, and Record puts them into slots 0 and 1. The list has to be empty
  // beforehand.
  for (int slot = 0; slot < 4; ++slot)
    if (IsMercAddressValid(record.Serial(slot))) AddSerial(MercAddressToText(record.Serial(slot)));
}

std::optional<MercRadioRecord> TFormMercRadioSet::Record() const {
  MercRadioRecord record;
  const int index = ComboBoxMeter->currentIndex();
  // Both the third item and no selection at all (-1) give 0xFF.
  record.bytes[0] = index >= 0 && index <= 1 ? static_cast<uint8_t>(index) : 0xFF;
  // The period as the field shows it: what the device held (Fill), or what
  // OK took from the operator.
  const std::optional<int64_t> period =
      foundation::ReadFieldInteger(EditPeriod->text().toStdString(), 0, kMercRadioLastPeriod);
  if (!period) return std::nullopt;
  record.SetPeriod(static_cast<uint16_t>(*period));
  // For the other types the serial slots keep what a newly created MercRadioRecord holds.
  if (index == 0) {
    int slot = 0;
    for (int row = 0; row < ListBoxSN->count() && slot < 4; ++row) {
      uint8_t address[4];
      // A row that is no serial number is skipped without advancing slot, so the slots fill
      // without gaps.
      if (!MercSerialFromText(ListBoxSN->item(row)->text().toStdString(), address)) continue;
      std::copy(address, address + 4, record.Serial(slot++));
    }
  }
  return record;
}

TFormSelMerc::TFormSelMerc(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("FormSelMerc");
  setWindowTitle("Выбор электросчётчика");
  resize(303, 141);
  auto* root = new QVBoxLayout(this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  root->addWidget(ComboBox1);
  root->addStretch(1);
  auto* bottom = new QHBoxLayout;
  ButtonOk = MercRadioButton(this, "ButtonOk", "OK");
  ButtonOk->setDefault(true);
  ButtonCancel = MercRadioButton(this, "ButtonCancel", "Отмена");
  bottom->addStretch(1);
  bottom->addWidget(ButtonOk);
  bottom->addWidget(ButtonCancel);
  root->addLayout(bottom);
  // A typed serial number that is none keeps the dialog open with the range.
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    uint8_t address[4];
    // The bytes are only a test here and are dropped; the caller gets them by calling Chosen
    // itself.
    if (Chosen(address)) {
      accept();
      return;
    }
    // Called for its message box alone. Any number in its range has already passed Chosen, so at
    // this point it always refuses.
    MercRadioTypedNumber(ComboBox1->currentText().toStdString(), 1, kMercRadioLastSerial);
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSelMerc::~TFormSelMerc() {
  if (FormSelMerc == this) FormSelMerc = nullptr;
}

void TFormSelMerc::Fill(const MercRadioRecord& record) {
  for (int slot = 0; slot < 4; ++slot) {
    if (!IsMercAddressValid(record.Serial(slot))) continue;
    const QString text = QString::fromStdString(MercAddressToText(record.Serial(slot)));
    ComboBox1->addItem(text);
    // The first valid serial is preset, so OK without typing picks it.
    if (ComboBox1->count() == 1) ComboBox1->setEditText(text);
  }
}

bool TFormSelMerc::Chosen(uint8_t address[4]) const {
  // Reads the edit text, not the selected item, so a typed serial that is not in the record counts
  // too.
  return MercSerialFromText(ComboBox1->currentText().toStdString(), address);
}
