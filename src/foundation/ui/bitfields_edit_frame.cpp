/*
 * Builds and runs a small editor that shows one value both as a decimal number and as clickable
 * bit digits. Typing, clicking a digit and the reset button all end in SetValue, which masks the
 * value, redraws it, notifies the owner and then refreshes the colour and reset button against the
 * reference. Hovering takes a separate path that finds the bit under the mouse and places the name
 * label and the red frame. The frames share one pointer to the frame hovered last, so that moving
 * to another frame hides the earlier hint.
 */
#include "foundation/ui/bitfields_edit_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/typed_number.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/widget_functions.h"

namespace {

// The frame whose hint was shown last: at most one frame of a window shows
// a hint.
TBitfieldsEditFrame* g_hint_frame = nullptr;

// A label or shape that hands its mouse events to callbacks.
template <typename Base>
class MouseForward final : public Base {
 public:
  using Base::Base;
  std::function<void(QMouseEvent*)> OnDown;
  std::function<void(QMouseEvent*)> OnMove;

 protected:
  // The base handler is not called, so the event stays accepted and does not travel on to the
  // parent. Otherwise a move over the digits would also reach the panel, whose handler hides the
  // hint just shown.
  void mousePressEvent(QMouseEvent* event) override {
    if (OnDown) OnDown(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (OnMove) OnMove(event);
  }
};

// The palette colour alone may not be painted on a child widget; auto-fill makes Qt fill the
// background with it. Colours hold red in the low byte: 0xE8E1FF is red FF, green E1, blue E8, a
// light pink.
void SetBackground(QWidget* widget, uint32_t color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, foundation::WinColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

// The width is clamped before the names are read, so `bit_names` needs an entry for each bit of
// the clamped width; single entries may be null. The names are copied, while `context` is only
// stored and handed back to OnChange.
TBitfieldsEditFrame::TBitfieldsEditFrame(QWidget* owner, void* context, const char* const* bit_names, int width,
                                         const std::string& title, uint32_t value)
    : QWidget(owner), context_(context), width_(bitfields::ClampWidth(width)) {
  setObjectName("BitfieldsEditFrame");
  if (bit_names) {
    has_names_ = true;
    for (int i = 0; i < width_; ++i) names_.emplace_back(bit_names[i] ? bit_names[i] : "");
  }
  auto* panel_widget = new MouseForward<QFrame>(this);
  panel = panel_widget;
  panel->setObjectName("panel");
  panel->setMouseTracking(true);
  panel_widget->OnMove = [this](QMouseEvent*) { panelMouseMove(); };
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);

  TitleLabel = new QLabel(QString::fromStdString(title), panel);
  TitleLabel->setObjectName("TitleLabel");
  TitleLabel->move(4, 2);
  ValueEdit = new QLineEdit(panel);
  ValueEdit->setObjectName("ValueEdit");
  ValueEdit->setGeometry(4, 22, 60, 22);
  auto* bits = new MouseForward<QLabel>(panel);
  BitsLabel = bits;
  BitsLabel->setObjectName("BitsLabel");
  QFont mono("Consolas");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(17);
  BitsLabel->setFont(mono);
  BitsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  BitsLabel->setMouseTracking(true);
  bits->OnDown = [this](QMouseEvent* e) { BitsLabelMouseDown(e->position().toPoint().x(), e->position().toPoint().y()); };
  bits->OnMove = [this](QMouseEvent* e) { BitsLabelMouseMove(e->position().toPoint().x(), e->position().toPoint().y()); };
  HintLabel = new QLabel(panel);
  HintLabel->setObjectName("HintLabel");
  QFont bold = HintLabel->font();
  bold.setBold(true);
  HintLabel->setFont(bold);
  SetBackground(HintLabel, 0xC0C0C0);
  HintLabel->hide();
  auto* shape = new MouseForward<QFrame>(panel);
  BitGroupShape = shape;
  BitGroupShape->setObjectName("BitGroupShape");
  BitGroupShape->setStyleSheet("QFrame#BitGroupShape { border: 1px solid red; background: transparent; }");
  BitGroupShape->setMouseTracking(true);
  BitGroupShape->hide();
  // The shape lies over the digits: its mouse events go on to the label.
  shape->OnDown = [this](QMouseEvent* e) {
    const QPoint at = BitGroupShape->mapTo(BitsLabel, e->position().toPoint());
    BitsLabelMouseDown(at.x(), at.y());
  };
  shape->OnMove = [this](QMouseEvent* e) {
    const QPoint at = BitGroupShape->mapTo(BitsLabel, e->position().toPoint());
    BitsLabelMouseMove(at.x(), at.y());
  };
  Reset = new QToolButton(panel);
  Reset->setObjectName("Reset");
  Reset->setAutoRaise(true);
  Reset->setToolTip("Отменить изменения");
  Reset->setText("↺");
  Reset->hide();
  connect(Reset, &QToolButton::clicked, this, [this] { ResetClick(); });
  // textEdited fires only for edits by the user. The setText in Show therefore does not come back
  // here as if it had been typed.
  connect(ValueEdit, &QLineEdit::textEdited, this, [this] { ValueEditChange(); });

  // The table gives the bit number for each character position, or kNoBit for a blank. Its size
  // sets the label width, and the hit test needs it, so it is built before both.
  bit_table_ = bitfields::BitTable(width_);
  const QFontMetrics fm(mono);
  const int bits_width = fm.horizontalAdvance(QString(static_cast<int>(bit_table_.size()), '0'));
  BitsLabel->setGeometry(70, 22, bits_width, 24);
  Reset->setGeometry(70 + bits_width + 2, 22, 22, 22);
  int frame_width = 202;
  // Each full 8 bits beyond the first add the room of eight digits: 16 bits add it once, 32 bits
  // three times. The next line makes sure the reset button, which ends 24 pixels after the digits,
  // still fits.
  if (width_ > 8) frame_width += (width_ - 8) / 8 * fm.horizontalAdvance("00000000");
  frame_width = std::max(frame_width, 70 + bits_width + 26);
  const int title_width = TitleLabel->fontMetrics().horizontalAdvance(TitleLabel->text()) + 2 * TitleLabel->x();
  // Its controls stand at fixed places: a layout must not squeeze the frame
  // below the room they take.
  setMinimumSize(std::max(frame_width, title_width), 59);
  resize(minimumSize());
  Show(value);
  // The reference is still 0 here, so a nonzero start value shows as changed until the owner sets
  // the real reference. OnChange is not called during construction.
  SetReferenceValue(reference_);
}

TBitfieldsEditFrame::~TBitfieldsEditFrame() {
  // Without this the next hover in another frame would call HideHint on a destroyed object.
  if (g_hint_frame == this) g_hint_frame = nullptr;
}

void TBitfieldsEditFrame::Show(uint32_t value) {
  value_ = bitfields::MaskValue(value, width_);
  // The text is replaced only when it differs, because setText moves the cursor to the end and
  // would disturb someone typing in the middle of the number.
  if (ValueEdit->text() != QString::number(value_)) ValueEdit->setText(QString::number(value_));
  BitsLabel->setText(QString::fromStdString(bitfields::BitText(value_, width_)));
  groups_ = bitfields::BuildGroups(has_names_ ? &names_ : nullptr, width_, group_of_);
}

// The comparison uses the masked value, so setting what is already shown does nothing. This also
// ends the recursion when an OnChange handler writes the same value back.
void TBitfieldsEditFrame::SetValue(uint32_t value) {
  if (bitfields::MaskValue(value, width_) == value_) return;
  Show(value);
  if (OnChange) OnChange(this, context_);
  // Runs after the callback and reads reference_ only then, so a new reference set by the handler
  // is the one that counts.
  SetReferenceValue(reference_);
}

void TBitfieldsEditFrame::SetReferenceValue(uint32_t value) {
  reference_ = value;
  panel_color_ = value_ == reference_ ? 0xE1FFFF : 0xE8E1FF;
  SetBackground(panel, panel_color_);
  Reset->setVisible(value_ != reference_);
}

int TBitfieldsEditFrame::BitAtColumn(int x) const {
  const int index = bitfields::CharAtColumn(x, BitsLabel->width(), static_cast<int>(bit_table_.size()));
  if (index < 0 || bit_table_[index] == bitfields::kNoBit) return -1;
  return bit_table_[index];
}

void TBitfieldsEditFrame::BitsLabelMouseDown(int x, int) {
  const int bit = BitAtColumn(x);
  // Shifting a 32-bit value by 32 or more is undefined, so such bits are refused. The XOR below
  // flips one bit: value 5 with a click on bit 1 becomes 7, with a click on bit 0 becomes 4.
  if (bit < 0 || bit >= 32) return;
  SetValue(value_ ^ (1u << bit));
}

void TBitfieldsEditFrame::HideHint() {
  HintLabel->hide();
  BitGroupShape->hide();
}

void TBitfieldsEditFrame::BitsLabelMouseMove(int x, int) {
  // Hides the other frame's hint before taking over the pointer, since that frame may get no
  // further mouse event to do it itself.
  if (g_hint_frame && g_hint_frame != this) g_hint_frame->HideHint();
  g_hint_frame = this;
  const int bit = BitAtColumn(x);
  if (bit < 0 || !has_names_) {
    HideHint();
    return;
  }
  HintLabel->setText(" " + QString::fromStdString(names_[bit]) + " ");
  HintLabel->adjustSize();
  HintLabel->move(BitsLabel->x(), 2);
  HintLabel->show();
  HintLabel->raise();
  const uint8_t group = group_of_[bit];
  // A bit outside any group still shows its name, but there is nothing to frame.
  if (group == bitfields::kNoBit) {
    BitGroupShape->hide();
    return;
  }
  // The group's digits: from its highest bit's character to its lowest's.
  const int length = static_cast<int>(bit_table_.size());
  // Starts with an empty range that the first match replaces. The hovered bit is itself in the
  // table and in this group, so at least one match is found.
  int left_char = length, right_char = -1;
  for (int i = 0; i < length; ++i) {
    const uint8_t b = bit_table_[i];
    if (b == bitfields::kNoBit || group_of_[b] != group) continue;
    left_char = std::min(left_char, i), right_char = std::max(right_char, i);
  }
  const int w = BitsLabel->width();
  // Multiplying before dividing keeps the rounding small. With a label 100 wide and 10 characters,
  // characters 2 to 4 start at 20 and take 30, so the shape starts at 19 and is 32 wide, one pixel
  // more on each side.
  const int left = BitsLabel->x() + left_char * w / length - 1;
  const int share = (right_char - left_char + 1) * w / length;
  BitGroupShape->setGeometry(left, BitsLabel->y(), share + 2, BitsLabel->height());
  BitGroupShape->show();
  BitGroupShape->raise();
}

void TBitfieldsEditFrame::panelMouseMove() { HideHint(); }

void TBitfieldsEditFrame::ValueEditChange() {
  // One number of the field's bits alone: 300 in 8 bits is refused with the
  // range and marked, not kept as 44; the value stays as it was.
  const std::string text = ValueEdit->text().toStdString();
  // Masking all ones gives the largest value of the field: 255 for 8 bits, 4294967295 for 32. That
  // limit exceeds a signed 32-bit integer, hence the 64-bit result of the parser.
  const uint32_t most = bitfields::MaskValue(UINT32_MAX, width_);
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, most);
  if (!typed) {
    MarkInvalidInput(ValueEdit, foundation::FieldRangeMessage(text, 0, most));
    return;
  }
  MarkInvalidInput(ValueEdit, std::string());
  SetValue(static_cast<uint32_t>(*typed));
}

// Goes through SetValue like any edit, so the owner is notified of the return to the reference
// too.
void TBitfieldsEditFrame::ResetClick() { SetValue(reference_); }
