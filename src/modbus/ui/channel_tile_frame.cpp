/*
 * Shows Modbus channel settings as editable tiles and keeps the tiles in an ordered list. Each
 * tile converts between its controls and a TileRecord; typed numbers pass through a check first,
 * so the record holds the last accepted value even while a field shows a refused text. Registers
 * handed to a tile are stored, and DecodeValue turns them into the shown text using the current
 * record. The list keeps its own order in items_, and the layout follows it only when Restack
 * runs, so a Sort needs a Restack to become visible.
 */
#include "modbus/ui/channel_tile_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

namespace {

using foundation::U;

// Indexed by the position in ComboBoxFuncType, which is not the Modbus function code: index 2 is
// function 3 and index 3 is function 1. The order must match the addItems call in the constructor.
const char* const kTileKindHints[] = {"Дискретные входы (Функция 2)", "Входные регистры (Функция 4)",
                                      "Регистры хранения (Функция 3)", "Флаги (Функция 1)"};
// One hint per entry of ComboBoxRegType, in the same order (W, S, F, I, U, D). A new entry also
// needs the upper bound 5 raised in SetRegType and ComboBoxRegTypeChange.
const char* const kTileRegHints[] = {
    "16-ти битное целое значение без знака", "16-ти битное целое знаковое",
    "32-х битное значение с плавающей точкой (одинарная точность)", "32-х битное целое число со знаком",
    "32-х битное целое число без знака", "64-х битное значение с плавающей точкой (двойная точность)"};
// One hint per entry of ComboBoxChanType, in the same order. The bound 7 in SetChanType and
// ComboBoxChanTypeChange goes with these eight entries.
const char* const kTileChanHints[] = {
    "Беззнаковое 16-ти битовое значение регистра",
    "Значение регистра со знаком",
    "Беззнаковое значение регистра, приведенное к типу Double",
    "Беззнаковое значение регистра, приведенное к типу Double",
    "Значение регистра со знаком, приведенное к типу Double",
    "Значение регистра со знаком, приведенное к типу Double",
    "Тип канала BYTE, значение бита, номер которого указан в дополнительном параметре",
    "Тип канала BOOLEAN, значение бита, номер которого указан в дополнительном параметре"};

QLabel* TileFixedLabel(QWidget* parent, const char* text, const char* hint) {
  auto* label = new QLabel(U(text), parent);
  if (hint) label->setToolTip(U(hint));
  return label;
}

// A range test, so it relies on the floating channel types having adjacent codes between these two
// constants.
bool IsFloatChannel(int32_t chan) { return chan >= modbus::kChanFloat && chan <= modbus::kChanSDouble; }

}  // namespace

// Builds three rows: the first is shown in both states, while the other two sit in widgets of
// their own so that SetCompact can hide each as a whole. Every control has a Qt parent inside the
// tile and is destroyed with it.
TFrameModBusChan::TFrameModBusChan(QWidget* parent) : QFrame(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  PanelChan = new QFrame(this);
  PanelChan->setObjectName("PanelChan");
  PanelChan->setFrameShape(QFrame::StyledPanel);
  outer->addWidget(PanelChan);
  auto* rows = new QVBoxLayout(PanelChan);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);

  auto* row1 = new QHBoxLayout();
  // Number() reads this text back, so a new tile counts as channel 1023 until SetNumber is called.
  PanelNumber = new QLabel("1023", PanelChan);
  PanelNumber->setObjectName("PanelNumber");
  PanelNumber->setToolTip(U("Номер канала"));
  QFont italic = PanelNumber->font();
  italic.setItalic(true);
  PanelNumber->setFont(italic);
  PanelNumber->setFrameShape(QFrame::Panel);
  PanelNumber->setMinimumWidth(40);
  PanelNumber->setAlignment(Qt::AlignCenter);
  PanelNumber->installEventFilter(this);
  EditAdr = new QLineEdit("1", PanelChan);
  EditAdr->setObjectName("EditAdr");
  EditAdr->setMaximumWidth(70);
  ComboBoxFuncType = new QComboBox(PanelChan);
  ComboBoxFuncType->setObjectName("ComboBoxFuncType");
  ComboBoxFuncType->addItems({"Discret inputs", "Input registers", "Holding registers", "Coils"});
  ComboBoxRegType = new QComboBox(PanelChan);
  ComboBoxRegType->setObjectName("ComboBoxRegType");
  ComboBoxRegType->addItems({"W", "S", "F", "I", "U", "D"});
  ComboBoxChanType = new QComboBox(PanelChan);
  ComboBoxChanType->setObjectName("ComboBoxChanType");
  ComboBoxChanType->addItems({"WORD", "INTEGER", "FLOAT", "DOUBLE", "SFLOAT", "SDOUBLE", "BIT", "BOOLEAN"});
  LabelValue = new QLabel(U("Значение:"), PanelChan);
  LabelValue->setObjectName("LabelValue");
  LabelValue->setToolTip(U("Значение канала, полученное из прочитанных регистров"));
  QFont bold = LabelValue->font();
  bold.setBold(true);
  LabelValue->setFont(bold);
  LabelValue->setAutoFillBackground(true);
  LabelValue->setMinimumWidth(140);
  ButtonCompact = new QToolButton(PanelChan);
  ButtonCompact->setObjectName("ButtonCompact");
  ButtonCompact->setAutoRaise(true);
  row1->addWidget(PanelNumber);
  row1->addWidget(TileFixedLabel(PanelChan, "Адрес",
                                 "Адрес регистра или регистров, используемых для создания канала сервера GorKev"));
  row1->addWidget(EditAdr);
  row1->addWidget(TileFixedLabel(PanelChan, "Функция", "Функция, которая используется для чтения регистра или регистров"));
  row1->addWidget(ComboBoxFuncType);
  row1->addWidget(TileFixedLabel(PanelChan, "Тип данных", "Тип данных в регистре или в регистрах"));
  row1->addWidget(ComboBoxRegType);
  row1->addWidget(TileFixedLabel(PanelChan, "Канал GorKev", "Тип создаваемого канала на сервере GorKev"));
  row1->addWidget(ComboBoxChanType);
  row1->addWidget(LabelValue, 1);
  row1->addWidget(ButtonCompact);
  rows->addLayout(row1);

  row2_ = new QWidget(PanelChan);
  auto* row2 = new QHBoxLayout(row2_);
  row2->setContentsMargins(0, 0, 0, 0);
  EditComments = new QLineEdit(U("Описание канала"), row2_);
  EditComments->setObjectName("EditComments");
  EditComments->setToolTip(U("Задайте текстовое описание канала ..."));
  CheckBoxWriteToChannel = new QCheckBox(U("Запись в канал"), row2_);
  CheckBoxWriteToChannel->setObjectName("CheckBoxWriteToChannel");
  row2->addWidget(EditComments, 1);
  row2->addWidget(CheckBoxWriteToChannel);
  rows->addWidget(row2_);

  row3_ = new QWidget(PanelChan);
  auto* row3 = new QHBoxLayout(row3_);
  row3->setContentsMargins(0, 0, 0, 0);
  LabelMul = TileFixedLabel(row3_, "Множитель", nullptr);
  LabelMul->setObjectName("LabelMul");
  EditMul = new QLineEdit("1.0", row3_);
  EditMul->setObjectName("EditMul");
  LabelAdd = TileFixedLabel(row3_, "Слагаемое", nullptr);
  LabelAdd->setObjectName("LabelAdd");
  EditAdd = new QLineEdit("0.0", row3_);
  EditAdd->setObjectName("EditAdd");
  // The edits got their first texts before these connections, so the handlers did not run for
  // them. The defaults of address_, mul_ and add_ must therefore agree with the texts "1", "1.0"
  // and "0.0".
  connect(EditAdr, &QLineEdit::textChanged, this, [this] { TakeTypedAddress(); });
  connect(EditMul, &QLineEdit::textChanged, this, [this] { TakeTypedFloat(EditMul, &mul_); });
  connect(EditAdd, &QLineEdit::textChanged, this, [this] { TakeTypedFloat(EditAdd, &add_); });
  LabelBitNum = TileFixedLabel(row3_, "Номер бита", nullptr);
  LabelBitNum->setObjectName("LabelBitNum");
  ComboBoxBitNum = new QComboBox(row3_);
  ComboBoxBitNum->setObjectName("ComboBoxBitNum");
  for (int b = 0; b < 16; ++b) ComboBoxBitNum->addItem(U("Бит ") + QString::number(b));
  for (QWidget* w : std::initializer_list<QWidget*>{LabelMul, EditMul, LabelAdd, EditAdd, LabelBitNum, ComboBoxBitNum}) {
    row3->addWidget(w);
  }
  row3->addStretch();
  rows->addWidget(row3_);

  ComboBoxFuncType->setCurrentIndex(2);
  ComboBoxRegType->setCurrentIndex(0);
  ComboBoxChanType->setCurrentIndex(0);
  ComboBoxBitNum->setCurrentIndex(0);
  // Qt emits activated only for a choice by the user, not for setCurrentIndex. That is why the
  // setters, and the end of this constructor, call the change handlers themselves.
  connect(ComboBoxChanType, &QComboBox::activated, this, [this] { ComboBoxChanTypeChange(); });
  connect(ComboBoxBitNum, &QComboBox::activated, this, [this] { ComboBoxChanTypeChange(); });
  connect(ComboBoxRegType, &QComboBox::activated, this, [this] { ComboBoxRegTypeChange(); });
  connect(ComboBoxFuncType, &QComboBox::activated, this, [this] { ComboBoxFuncTypeChange(); });
  connect(ButtonCompact, &QToolButton::clicked, this, [this] { SetCompact(!compact_); });
  PanelChan->installEventFilter(this);
  ComboBoxFuncTypeChange();
  ComboBoxRegTypeChange();
  SetCompact(false);
}

// The number the tile itself wrote (SetNumber).
int32_t TFrameModBusChan::Number() const {
  // The label is the only store of the number; a text that can't be read gives 0.
  return static_cast<int32_t>(foundation::ReadFieldInteger(PanelNumber->text().toStdString(), INT32_MIN, INT32_MAX)
                                  .value_or(0));
}
void TFrameModBusChan::SetNumber(int64_t number) {
  PanelNumber->setText(QString::number(modbus::ClampChannelNumber(number)));
}
int32_t TFrameModBusChan::Address() const { return address_; }
void TFrameModBusChan::SetAddress(int64_t address) {
  // Clamped while still 64 bits wide, so a large value can't wrap when narrowed: 70000 becomes
  // 65535 and -5 becomes 0.
  address_ = static_cast<int32_t>(std::clamp<int64_t>(address, 0, 65535));
  EditAdr->setText(QString::number(address_));
  EditAdr->setToolTip(QString());
}
void TFrameModBusChan::TakeTypedAddress() {
  const std::string text = EditAdr->text().toStdString();
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, 65535, true);
  // Runs on every change of the text, so typing 100 takes 1, 10 and 100 in turn. A refused text
  // such as 70000 leaves address_ alone, and the field and Address() then differ until a valid
  // text is entered.
  if (!typed) {
    EditAdr->setToolTip(U(foundation::FieldRangeMessage(text, 0, 65535)));
    return;
  }
  EditAdr->setToolTip(QString());
  address_ = static_cast<int32_t>(*typed);
}
// Qt gives index -1 when nothing is selected; this getter and those for the other combo boxes
// report 0 then.
int32_t TFrameModBusChan::FuncType() const { return std::max(0, ComboBoxFuncType->currentIndex()); }
void TFrameModBusChan::SetFuncType(int32_t index) {
  ComboBoxFuncType->setCurrentIndex(std::clamp(index, 0, 3));
  ComboBoxFuncTypeChange();
}
int32_t TFrameModBusChan::RegType() const { return std::max(0, ComboBoxRegType->currentIndex()); }
void TFrameModBusChan::SetRegType(int32_t index) {
  ComboBoxRegType->setCurrentIndex(std::clamp(index, 0, 5));
  ComboBoxRegTypeChange();
}
int32_t TFrameModBusChan::ChanType() const { return std::max(0, ComboBoxChanType->currentIndex()); }
void TFrameModBusChan::SetChanType(int32_t index) {
  ComboBoxChanType->setCurrentIndex(std::clamp(index, 0, 7));
  ComboBoxChanTypeChange();
}
int32_t TFrameModBusChan::BitNumber() const { return std::max(0, ComboBoxBitNum->currentIndex()); }
// Wraps instead of clamping: 17 gives bit 1, and -1 gives 15, since the added 16 makes the
// negative remainder positive. No handler call is needed, as the bit number changes neither hints
// nor visible rows.
void TFrameModBusChan::SetBitNumber(int32_t bit) { ComboBoxBitNum->setCurrentIndex(((bit % 16) + 16) % 16); }
double TFrameModBusChan::Multiplier() const { return mul_; }
void TFrameModBusChan::SetMultiplier(double value) {
  // A changed text makes setText run TakeTypedFloat, which stores the number parsed from the
  // formatted text back into mul_. If that text is refused, the value assigned here stays, and the
  // hint left by the refusal is cleared last. SetAddend works the same way.
  mul_ = value;
  EditMul->setText(U(modbus::TileFloatText(value)));
  EditMul->setToolTip(QString());
}
double TFrameModBusChan::Addend() const { return add_; }
void TFrameModBusChan::SetAddend(double value) {
  add_ = value;
  EditAdd->setText(U(modbus::TileFloatText(value)));
  EditAdd->setToolTip(QString());
}
void TFrameModBusChan::TakeTypedFloat(QLineEdit* edit, double* value) {
  constexpr double kLimit = 1e9;
  const std::string text = edit->text().toStdString();
  const std::optional<double> typed = foundation::ReadFieldDecimal(text, -kLimit, kLimit);
  // An empty, malformed or out-of-range text leaves the target as it was, so Record() never picks
  // up a half-typed number.
  if (!typed) {
    edit->setToolTip(U(foundation::FieldRangeMessage(text, -kLimit, kLimit, 1)));
    return;
  }
  edit->setToolTip(QString());
  *value = *typed;
}
std::string TFrameModBusChan::Comment() const { return EditComments->text().toStdString(); }
void TFrameModBusChan::SetComment(const std::string& text) { EditComments->setText(U(text)); }
bool TFrameModBusChan::WriteToChannel() const { return CheckBoxWriteToChannel->isChecked(); }

modbus::TileRecord TFrameModBusChan::Record() const {
  modbus::TileRecord r;
  r.comment = Comment();
  r.number = Number();
  r.address = Address();
  r.reg_type = RegType();
  r.func_type = FuncType();
  r.chan_type = ChanType();
  r.mul = Multiplier();
  r.add = Addend();
  r.bit_num = BitNumber();
  r.compact = compact_;
  r.write = WriteToChannel();
  return r;
}

// Fills the controls only; the stored registers and the value label are not part of the record and
// stay as they were.
void TFrameModBusChan::SetRecord(const modbus::TileRecord& r) {
  SetComment(r.comment);
  SetNumber(r.number);
  SetAddress(r.address);
  SetFuncType(r.func_type);
  SetRegType(r.reg_type);
  SetMultiplier(r.mul);
  SetAddend(r.add);
  SetBitNumber(r.bit_num);
  CheckBoxWriteToChannel->setChecked(r.write);
  // Must come before SetChanType, whose handler calls SetCompact(compact_). That single call
  // applies both the new compact state and the rows of the new channel type.
  compact_ = r.compact;
  SetChanType(r.chan_type);
}

bool TFrameModBusChan::IsSelected() const { return selected_; }

void TFrameModBusChan::SetSelected(bool on) {
  selected_ = on;
  setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
  setLineWidth(on ? 2 : 0);
}

// Also serves as a refresh: ComboBoxChanTypeChange calls it with the unchanged state after the
// channel type changes. The third row exists for bit channels (bit number) and floating ones
// (multiplier and addend), so WORD and INTEGER tiles never show it, even when expanded.
void TFrameModBusChan::SetCompact(bool on) {
  compact_ = on;
  const int32_t chan = ChanType();
  const bool bits = chan == modbus::kChanBit || chan == modbus::kChanBoolean;
  const bool floats = IsFloatChannel(chan);
  row2_->setVisible(!on);
  row3_->setVisible(!on && (bits || floats));
  LabelBitNum->setVisible(bits);
  ComboBoxBitNum->setVisible(bits);
  for (QWidget* w : std::initializer_list<QWidget*>{LabelMul, EditMul, LabelAdd, EditAdd}) w->setVisible(floats);
  ButtonCompact->setArrowType(on ? Qt::DownArrow : Qt::UpArrow);
  ButtonCompact->setToolTip(U(on ? "Развернуть описание канала" : "Свернуть описание канала"));
}

void TFrameModBusChan::ShowValue(const std::string& text) {
  value_flag_ = true;
  LabelValue->setStyleSheet("background: #00FF00; color: black;");
  LabelValue->setText(U(text));
}

// Clearing the flag makes DecodeValue do nothing, so the error stays on the label until
// SetRegisters or ShowValue sets the flag again.
void TFrameModBusChan::ShowError(const std::string& text) {
  value_flag_ = false;
  LabelValue->setStyleSheet("background: #FF0000; color: white;");
  LabelValue->setText(U(text));
}

// Always copies four registers, whatever the data type needs, so the caller must pass an array of
// at least four. The label does not change until DecodeValue is called.
void TFrameModBusChan::SetRegisters(const uint16_t registers[4]) {
  std::copy(registers, registers + 4, registers_);
  value_flag_ = true;
}

// Works from the stored registers, so a new data type, multiplier or byte order can be shown
// without another read from the device.
void TFrameModBusChan::DecodeValue(const modbus::ByteOrder& order) {
  if (!value_flag_) return;
  ShowValue(modbus::DecodeTileValue(Record(), registers_, order));
}

std::string TFrameModBusChan::ValueText() const { return LabelValue->text().toStdString(); }

// Cancelling returns false silently, while a number outside the range, such as 1024, first brings
// up a warning. In both cases the old number stays.
bool TFrameModBusChan::AskNumber() {
  std::string text = std::to_string(Number());
  if (InputString("Введите номер канала от 0 до 1023", text, 4, true, false) != 1) return false;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, 1023);
  if (!number) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", foundation::FieldRangeMessage(text, 0, 1023), MB_OK | MB_ICONWARNING);
    return false;
  }
  SetNumber(*number);
  return true;
}

void TFrameModBusChan::ComboBoxChanTypeChange() {
  int32_t chan = ComboBoxChanType->currentIndex();
  if (chan < 0 || chan > 7) chan = 0;
  // Passes the current state back in, which only updates the rows to suit the channel type.
  SetCompact(compact_);
  ComboBoxChanType->setToolTip(U(kTileChanHints[chan]));
}

void TFrameModBusChan::ComboBoxRegTypeChange() {
  int32_t reg = ComboBoxRegType->currentIndex();
  if (reg < 0 || reg > 5) reg = 0;
  ComboBoxRegType->setToolTip(U(kTileRegHints[reg]));
}

void TFrameModBusChan::ComboBoxFuncTypeChange() {
  const int32_t kind = std::clamp(ComboBoxFuncType->currentIndex(), 0, 3);
  ComboBoxFuncType->setToolTip(U(kTileKindHints[kind]));
}

void TFrameModBusChan::mousePressEvent(QMouseEvent* event) {
  // The base class call below still uses the tile, so a handler of OnSelect must not delete it.
  if (OnSelect) OnSelect(this);
  QFrame::mousePressEvent(event);
}

bool TFrameModBusChan::eventFilter(QObject* watched, QEvent* event) {
  // The press is observed, not consumed. Qt passes a press that a label or frame ignores on to its
  // parent, so one click can call OnSelect several times and the handler must tolerate repeats.
  if (event->type() == QEvent::MouseButtonPress && OnSelect) OnSelect(this);
  // The double-click is consumed even when the dialog is cancelled; OnNumberChanged runs only
  // after a new number was accepted.
  if (watched == PanelNumber && event->type() == QEvent::MouseButtonDblClick) {
    if (AskNumber() && OnNumberChanged) OnNumberChanged(this);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

// --- the list ---------------------------------------------------------------

TFrameModBusChan_LIST::TFrameModBusChan_LIST(QWidget* parent) : parent_(parent), layout_(new QVBoxLayout(parent)) {
  layout_->setContentsMargins(2, 2, 2, 2);
  layout_->setSpacing(2);
  // The stretch stays behind the last tile and keeps the tiles together at the top when the page
  // is taller than they are.
  layout_->addStretch();
}

// Does not delete the tiles: they are Qt children of parent_ and go with it. Clear() destroys them
// earlier.
TFrameModBusChan_LIST::~TFrameModBusChan_LIST() = default;

// The name counter does not go back on Delete, so object names are not reused: after three tiles
// and one deletion the next is FrameModBusChan4. The explicit show is needed because Qt keeps a
// child hidden when it is added to a parent that is already visible.
TFrameModBusChan* TFrameModBusChan_LIST::Add() {
  auto* tile = new TFrameModBusChan(parent_);
  tile->setObjectName(QString("FrameModBusChan%1").arg(++name_counter_));
  items_.push_back(tile);
  Restack();
  tile->show();
  return tile;
}

TFrameModBusChan* TFrameModBusChan_LIST::Get(int32_t i) const {
  return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)] : nullptr;
}

int32_t TFrameModBusChan_LIST::IndexOf(const TFrameModBusChan* tile) const {
  const auto it = std::find(items_.begin(), items_.end(), tile);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void TFrameModBusChan_LIST::Delete(int32_t i) {
  TFrameModBusChan* tile = Get(i);
  if (!tile) return;
  // Removed from items_ first, so the list holds no dangling pointer. The tile is destroyed at
  // once, which rules out calling this from one of that tile's own event callbacks.
  items_.erase(items_.begin() + i);
  layout_->removeWidget(tile);
  delete tile;
}

void TFrameModBusChan_LIST::Clear() {
  while (!items_.empty()) Delete(0);
}

// Leaves at most one tile selected; nullptr, or a tile outside the list, clears the selection.
void TFrameModBusChan_LIST::Select(TFrameModBusChan* tile) {
  for (TFrameModBusChan* t : items_) t->SetSelected(t == tile);
}

TFrameModBusChan* TFrameModBusChan_LIST::Selected() const {
  for (TFrameModBusChan* t : items_) {
    if (t->IsSelected()) return t;
  }
  return nullptr;
}

void TFrameModBusChan_LIST::Sort() {
  // Orders by channel number, then by address: (5, 10), (2, 30), (5, 4) become (2, 30), (5, 4),
  // (5, 10). Tiles equal in both keep their relative order.
  std::stable_sort(items_.begin(), items_.end(), [](const TFrameModBusChan* a, const TFrameModBusChan* b) {
    return a->Number() != b->Number() ? a->Number() < b->Number() : a->Address() < b->Address();
  });
}

void TFrameModBusChan_LIST::Restack() {
  // All tiles leave the layout before any goes back; removeWidget does not destroy them. Inserting
  // from index 0 upwards then puts them in list order ahead of the stretch.
  for (TFrameModBusChan* t : items_) layout_->removeWidget(t);
  for (size_t i = 0; i < items_.size(); ++i) layout_->insertWidget(static_cast<int>(i), items_[i]);
}

int32_t TFrameModBusChan_LIST::MaxNumber() const {
  // Starting at -1 means that an empty list gives -1, so the result plus one is 0 there and
  // otherwise lies above every number in use.
  int32_t greatest = -1;
  for (const TFrameModBusChan* t : items_) greatest = std::max(greatest, t->Number());
  return greatest;
}

std::string TFrameModBusChan_LIST::CheckNumbers() const { return modbus::CheckChannelNumbers(Records()); }

void TFrameModBusChan_LIST::SetCompactAll(bool on) {
  for (TFrameModBusChan* t : items_) t->SetCompact(on);
}

// Returns copies in list order, so after Sort the records are already sorted even if Restack has
// not run yet.
std::vector<modbus::TileRecord> TFrameModBusChan_LIST::Records() const {
  std::vector<modbus::TileRecord> records;
  records.reserve(items_.size());
  for (const TFrameModBusChan* t : items_) records.push_back(t->Record());
  return records;
}
