/*
 * Builds small input frames that share one shape: a fixed height, a group box for the caption and
 * the input widgets inside it. The integer and bit frames keep a value beside their widgets, and
 * their methods carry it both ways between the two. The real number and text frames only build an
 * edit that callers read directly, and the list frame passes its text straight to and from the
 * combo box.
 */
#include "recorder/ui/value_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "foundation/typed_number.h"

namespace recorder {

namespace {

// The frame's one group box, filling it.
QGroupBox* ValueFrameGroup(QFrame* frame, int height) {
  frame->setFixedHeight(height);
  auto* outer = new QVBoxLayout(frame);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* group = new QGroupBox(frame);
  group->setObjectName(QStringLiteral("GroupBox1"));
  outer->addWidget(group);
  return group;
}

QHBoxLayout* ValueFrameRow(QGroupBox* group) {
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(6, 0, 6, 2);
  return row;
}

}  // namespace

TFrameInt::TFrameInt(QWidget* parent) : QFrame(parent) {
  GroupBox1 = ValueFrameGroup(this, kHeight);
  QHBoxLayout* row = ValueFrameRow(GroupBox1);
  EditValue1 = new QLineEdit(QStringLiteral("0"), GroupBox1);
  EditValue1->setObjectName(QStringLiteral("EditValue1"));
  SpeedButtonUp = new QToolButton(GroupBox1);
  SpeedButtonUp->setObjectName(QStringLiteral("SpeedButtonUp"));
  SpeedButtonUp->setArrowType(Qt::UpArrow);
  SpeedButtonDown = new QToolButton(GroupBox1);
  SpeedButtonDown->setObjectName(QStringLiteral("SpeedButtonDown"));
  SpeedButtonDown->setArrowType(Qt::DownArrow);
  row->addWidget(EditValue1, 1);
  row->addWidget(SpeedButtonUp);
  row->addWidget(SpeedButtonDown);
  // A typed text the frame does not take is not stepped from: it stays for
  // the editor's OK to refuse.
  connect(SpeedButtonUp, &QToolButton::clicked, this, [this] {
    // Stepping starts from the typed text, not from the kept value. The INT32_MAX test prevents
    // signed overflow; a smaller upper end is held by SetValue, so with 0..255 a step up from 255
    // gives 256 and is limited back to 255.
    const std::optional<int32_t> v = TypedValue();
    if (v) SetValue(*v == INT32_MAX ? *v : *v + 1);
  });
  connect(SpeedButtonDown, &QToolButton::clicked, this, [this] {
    const std::optional<int32_t> v = TypedValue();
    if (v) SetValue(*v == INT32_MIN ? *v : *v - 1);
  });
  // Leaving the edit or pressing Enter takes the typed number over into the kept value.
  connect(EditValue1, &QLineEdit::editingFinished, this, [this] { GetValue(); });
}

// Neither the kept value nor the shown text is limited again here, so the range has to be set
// before SetValue.
void TFrameInt::SetRange(int32_t minimum, int32_t maximum) {
  min_ = minimum;
  max_ = maximum;
}

void TFrameInt::SetValue(int32_t value) {
  // With the range 0..255, 300 becomes 255 and -5 becomes 0.
  value_ = std::max(std::min(value, max_), min_);
  EditValue1->setText(QString::number(value_));
}

std::optional<int32_t> TFrameInt::TypedValue() const {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(EditValue1->text().toStdString(), min_, max_);
  if (!value) return std::nullopt;
  // The bounds passed above are 32-bit, so the narrowing loses nothing.
  return static_cast<int32_t>(*value);
}

int32_t TFrameInt::GetValue() {
  // Never its leading digits nor the nearest end of the range: a text that
  // is not taken stays as typed (leaving the edit would otherwise turn
  // "100abc" into 1200 before OK could refuse it).
  if (const std::optional<int32_t> typed = TypedValue()) SetValue(*typed);
  return value_;
}

TFrameFloat::TFrameFloat(QWidget* parent) : QFrame(parent) {
  GroupBox1 = ValueFrameGroup(this, kHeight);
  Edit1 = new QLineEdit(QStringLiteral("0"), GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  ValueFrameRow(GroupBox1)->addWidget(Edit1);
}

TFrameStr::TFrameStr(QWidget* parent) : QFrame(parent) {
  GroupBox1 = ValueFrameGroup(this, kHeight);
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  ValueFrameRow(GroupBox1)->addWidget(Edit1);
}

TFrameTextSet::TFrameTextSet(QWidget* parent) : QFrame(parent) {
  GroupBox1 = ValueFrameGroup(this, kHeight);
  ComboBox1 = new QComboBox(GroupBox1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  // Pressing Enter on a typed text does not add it to the list.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ValueFrameRow(GroupBox1)->addWidget(ComboBox1);
}

void TFrameTextSet::AddItem(const QString& text) { ComboBox1->addItem(text); }
// Changes the edit text only: the selected list entry stays, and the text need not be in the list.
void TFrameTextSet::SetText(const QString& text) { ComboBox1->setEditText(text); }
QString TFrameTextSet::GetText() const { return ComboBox1->currentText(); }

TFrameBits::TFrameBits(QWidget* parent) : QFrame(parent) {
  GroupBox1 = ValueFrameGroup(this, kHeight);
  auto* column = new QVBoxLayout(GroupBox1);
  for (int i = 0; i < 8; ++i) {
    auto* box = new QCheckBox(QStringLiteral("Бит %1").arg(i), GroupBox1);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(i));
    // `clicked` is sent for the user's clicks but not for setChecked, so SetValue can set the
    // boxes one by one without UpdateValue rebuilding the value from a half-set row.
    connect(box, &QCheckBox::clicked, this, &TFrameBits::UpdateValue);
    column->addWidget(box);
    bits_[static_cast<size_t>(i)] = box;
  }
}

void TFrameBits::SetValue(uint8_t value) {
  value_ = value;
  for (int i = 0; i < 8; ++i) bits_[static_cast<size_t>(i)]->setChecked((value >> i) & 1);
}

void TFrameBits::SetBitText(int i, const QString& text) {
  if (i < 0 || i > 7) return;
  bits_[static_cast<size_t>(i)]->setText(text);
}

// Rebuilds the value from the boxes, box i giving bit i: boxes 0 and 3 checked give 1 | 8 = 9.
void TFrameBits::UpdateValue() {
  uint8_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (bits_[static_cast<size_t>(i)]->isChecked()) value = static_cast<uint8_t>(value | (1 << i));
  }
  value_ = value;
}

}  // namespace recorder
