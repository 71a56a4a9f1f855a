/*
 * Two dialogs edit the three thresholds and the type of one contact loop, on a shared base that
 * holds the values. The graph, the spin boxes, the type list and the buttons write the byte fields
 * at once, and Refresh then copies the thresholds back to the boxes and labels and repaints the
 * graph. MakeAdvancedPanel has to run before Refresh, which uses the widgets it creates.
 * ThresholdSet is a hook for threshold changes: empty in the base, it shows or hides the standard
 * button in TFEditR2.
 */
#include "network/ui/loop_editor_forms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "network/drbf_settings.h"
#include "foundation/ui/qt_text.h"

namespace {

using foundation::U;

QString Label(uint8_t code) { return " " + U(network::LoopThresholdText(code)) + " "; }

QColor Colour(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

// The code axis, 256 pixels high: bands in their state colours, the
// threshold texts and the state names.
class TLoopGraph final : public QWidget {
 public:
  // Keeps a pointer to the type, not a copy, so a repaint after the editor changes its field shows
  // the new bands.
  explicit TLoopGraph(TLoopEditorBase* editor, uint8_t* type) : QWidget(editor), editor_(editor), type_(type) {
    setObjectName("PaintBox1");
    setFixedSize(220, 256);
    // Without tracking, move events would come only while a button is held, and the hint would not
    // follow the pointer.
    setMouseTracking(true);
    setToolTip(QString::fromUtf8("Для изменения используйте клик левой или правой кнопкой мышки..."));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int h = height(), w = width();
    // High codes lie at the top. At a height of 256 a code's line is at 256 minus the code: 212,
    // 196 and 159 give 44, 60 and 97, so the bands run 0 to 44, 45 to 60, 61 to 97 and 98 to 256.
    const int y_up = (256 - editor_->Upper()) * h / 256;
    const int y_mid = (256 - editor_->Middle()) * h / 256;
    const int y_low = (256 - editor_->Lower()) * h / 256;
    const auto states = network::LoopBandStates(editor_->NewScheme(), *type_);
    const int tops[4] = {0, y_up + 1, y_mid + 1, y_low + 1};
    const int bottoms[4] = {y_up, y_mid, y_low, 256};
    for (int b = 0; b < 4; ++b) {
      // Equal or crossed thresholds leave a band without rows: with upper and middle both 196 the
      // second would run from 61 to 60.
      if (bottoms[b] < tops[b]) continue;
      p.fillRect(0, tops[b], w, bottoms[b] - tops[b] + 1, Colour(network::LoopStateColour(states[static_cast<size_t>(b)])));
      const int middle = (tops[b] + bottoms[b]) / 2;
      if (bottoms[b] - tops[b] > 12)
        p.drawText(QRect(0, middle - 6, w, 14), Qt::AlignHCenter,
                   U(network::LoopStateName(states[static_cast<size_t>(b)])));
    }
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor(255, 255, 0));
    // The texts follow the bands so that no fill covers them. The limits keep the upper baseline
    // at least 12 pixels down and the lower one at most 238, so both stay visible near codes 255
    // and 0.
    p.drawText(3, std::max(12, y_up - 6), Label(editor_->Upper()));
    p.drawText(3, std::min(244, y_low) - 6, Label(editor_->Lower()));
    p.drawText(3, y_mid - 6, Label(editor_->Middle()));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    editor_->LabelHint->setText(U(network::LoopThresholdText(network::LoopCodeAt(event->position().toPoint().y()))));
  }
  void mousePressEvent(QMouseEvent* event) override {
    editor_->GraphPress(event->position().toPoint().y(), event->button() == Qt::LeftButton);
  }

 private:
  TLoopEditorBase* editor_;
  uint8_t* type_;
};

TLoopEditorBase::TLoopEditorBase(QWidget* owner, bool new_scheme, uint8_t lower, uint8_t upper, uint8_t middle,
                                 uint8_t type)
    : QDialog(owner),
      lower_(lower),
      upper_(upper),
      middle_(middle),
      type_(type),
      painted_type_(type),
      new_scheme_(new_scheme) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
}

QWidget* TLoopEditorBase::MakeAdvancedPanel() {
  auto* panel = new QWidget(this);
  auto* row = new QHBoxLayout(panel);
  auto* graph_column = new QVBoxLayout;
  graph_column->addWidget(new QLabel("R", panel));
  PaintBox1 = new TLoopGraph(this, &painted_type_);
  graph_column->addWidget(PaintBox1);
  graph_column->addWidget(new QLabel("0", panel));
  LabelHint = new QLabel(panel);
  LabelHint->setObjectName("LabelHint");
  graph_column->addWidget(LabelHint);
  row->addLayout(graph_column);
  auto* boxes = new QFormLayout;
  auto spin = [&](const char* name, QLabel*& label) {
    auto* s = new QSpinBox(panel);
    s->setObjectName(name);
    s->setRange(0, 255);
    label = new QLabel(panel);
    connect(s, &QSpinBox::valueChanged, this, [this] {
      // Refresh sets the boxes one by one with quiet_ on. Without this check the first setValue
      // would read the other two boxes while they still show old numbers, and write those over the
      // new thresholds.
      if (quiet_) return;
      // The arrows read all three without the setters, so the
      // "Стандарт" button stays as it was.
      upper_ = static_cast<uint8_t>(UpDownMax->value());
      middle_ = static_cast<uint8_t>(UpDownMid->value());
      lower_ = static_cast<uint8_t>(UpDownMin->value());
      Refresh();
    });
    return s;
  };
  UpDownMax = spin("UpDownMax", LabelMax);
  UpDownMid = spin("UpDownMid", LabelMid);
  UpDownMin = spin("UpDownMin", LabelMin);
  boxes->addRow(QString::fromUtf8("Верх.порог"), UpDownMax);
  boxes->addRow(QString(), LabelMax);
  boxes->addRow(QString::fromUtf8("Сред.порог"), UpDownMid);
  boxes->addRow(QString(), LabelMid);
  boxes->addRow(QString::fromUtf8("Ниж.порог"), UpDownMin);
  boxes->addRow(QString(), LabelMin);
  ButtonStandard = new QPushButton(QString::fromUtf8("Стандарт"), panel);
  ButtonStandard->setObjectName("ButtonStandard");
  boxes->addRow(ButtonStandard);
  RadioGroupShType = new QComboBox(panel);
  RadioGroupShType->setObjectName("RadioGroupShType");
  for (int t = 0; t <= (new_scheme_ ? 6 : 4); ++t)
    RadioGroupShType->addItem(U(network::LoopTypeName(t, new_scheme_ ? 4 : 0)));
  // A type beyond the list selects the last item, so 6 in the older scheme shows item 4. type_
  // keeps its value, because activated comes only from the user's choice.
  RadioGroupShType->setCurrentIndex(std::min<int>(type_, RadioGroupShType->count() - 1));
  boxes->addRow(QString::fromUtf8("Тип шлейфа"), RadioGroupShType);
  row->addLayout(boxes);
  connect(ButtonStandard, &QPushButton::clicked, this, [this] { StandardClick(); });
  connect(RadioGroupShType, &QComboBox::activated, this, [this](int item) {
    type_ = painted_type_ = static_cast<uint8_t>(item);
    Refresh();
  });
  // The boxes still hold 0 here. The setters write back what the fields already have, to let
  // Refresh fill the boxes and ThresholdSet settle the standard button, which exists by now.
  SetLower(lower_);
  SetUpper(upper_);
  SetMiddle(middle_);
  return panel;
}

void TLoopEditorBase::Refresh() {
  quiet_ = true;
  UpDownMax->setValue(upper_);
  UpDownMid->setValue(middle_);
  UpDownMin->setValue(lower_);
  quiet_ = false;
  LabelMax->setText(U(network::LoopThresholdText(upper_)));
  LabelMid->setText(U(network::LoopThresholdText(middle_)));
  LabelMin->setText(U(network::LoopThresholdText(lower_)));
  PaintBox1->update();
}

void TLoopEditorBase::SetLower(uint8_t value) {
  lower_ = value;
  ThresholdSet();
  Refresh();
}

void TLoopEditorBase::SetUpper(uint8_t value) {
  upper_ = value;
  ThresholdSet();
  Refresh();
}

void TLoopEditorBase::SetMiddle(uint8_t value) {
  middle_ = value;
  ThresholdSet();
  Refresh();
}

// A left press moves the threshold on its side of the middle line, another button moves the middle
// itself. With middle at 196 the line is at 60: a left press at 30 sets upper, at 100 lower, at
// exactly 60 nothing.
void TLoopEditorBase::GraphPress(int y, bool left) {
  const uint8_t code = network::LoopCodeAt(y);
  if (!left) SetMiddle(code);
  else if (y < 256 - middle_) SetUpper(code);
  else if (y > 256 - middle_) SetLower(code);
}

TFEditR::TFEditR(QWidget* owner, uint8_t lower, uint8_t upper, uint8_t middle, uint8_t type)
    : TLoopEditorBase(owner, false, lower, upper, middle, type) {
  setObjectName("FEditR");
  auto* root = new QVBoxLayout(this);
  root->addWidget(MakeAdvancedPanel());
  ButtonOK = new QPushButton(QString::fromUtf8("    OK"), this);
  ButtonOK->setObjectName("ButtonOK");
  root->addWidget(ButtonOK, 0, Qt::AlignHCenter);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { accept(); });
}

// The same three numbers for every type. All fields are written before the single Refresh, so the
// boxes do not show a mixed set.
void TFEditR::StandardClick() {
  lower_ = 159;
  upper_ = 212;
  middle_ = 196;
  Refresh();
}

TFEditR2::TFEditR2(QWidget* owner, uint8_t lower, uint8_t upper, uint8_t middle, uint8_t type)
    : TLoopEditorBase(owner, true, lower, upper, middle, type) {
  setObjectName("FEditR2");
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  TabTypical = new QWidget;
  RadioGroupTypical = new QComboBox(TabTypical);
  RadioGroupTypical->setObjectName("RadioGroupTypical");
  for (int t = 0; t <= 6; ++t) RadioGroupTypical->addItem(U(network::LoopTypeName(t, 4)));
  RadioGroupTypical->setCurrentIndex(std::min<int>(type, 6));
  auto* typical = new QFormLayout(TabTypical);
  typical->addRow(QString::fromUtf8("Тип шлейфа"), RadioGroupTypical);
  PageControl1->addTab(TabTypical, QString::fromUtf8(" Типовые "));
  TabAdvanced = MakeAdvancedPanel();
  ProgressBarLive = new QProgressBar(TabAdvanced);
  ProgressBarLive->setObjectName("ProgressBarLive");
  ProgressBarLive->setOrientation(Qt::Vertical);
  ProgressBarLive->setRange(0, 255);
  ProgressBarLive->setTextVisible(false);
  ProgressBarLive->hide();
  TabAdvanced->layout()->addWidget(ProgressBarLive);
  TimerLive = new QTimer(this);
  TimerLive->setInterval(300);
  connect(TimerLive, &QTimer::timeout, this, [this] {
    // LiveCode and LoopIndex are looked up at each tick, since the owner can set them only after
    // construction. A negative code leaves the bar as it was: hidden before the first reading, at
    // the last value later.
    const int code = LiveCode ? LiveCode(LoopIndex) : -1;
    if (code < 0) return;
    // QProgressBar ignores a value outside its range, so a larger code is cut to show a full bar.
    ProgressBarLive->setValue(std::min(code, 255));
    ProgressBarLive->show();
  });
  TimerLive->start();
  PageControl1->addTab(TabAdvanced, QString::fromUtf8(" Расширенные "));
  root->addWidget(PageControl1);
  ButtonOK = new QPushButton(QString::fromUtf8("    OK"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonCancel = new QPushButton(QString::fromUtf8("   Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  buttons->addStretch();
  root->addLayout(buttons);
  // Both buttons only set the dialog's result. Edits are already in the fields and Cancel does not
  // undo them, so the caller has to check the result before reading.
  connect(ButtonOK, &QPushButton::clicked, this, [this] { accept(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(RadioGroupTypical, &QComboBox::activated, this, [this](int item) { TypicalClick(item); });
  ThresholdSet();
  // The page is chosen from the values passed in: a loop that is not standard opens where its own
  // thresholds can be seen.
  PageControl1->setCurrentWidget(network::IsStandardLoop(type, lower, middle, upper) ? TabTypical : TabAdvanced);
}

// Reached from the setters and both click handlers, but not from the spin boxes. The null test
// covers a call before the panel is built.
void TFEditR2::ThresholdSet() {
  if (ButtonStandard) ButtonStandard->setVisible(network::StandardButtonVisible(lower_, middle_, upper_));
}

void TFEditR2::StandardClick() {
  const int type = RadioGroupShType->currentIndex();
  lower_ = network::StdLowerThreshold(type);
  middle_ = network::StdMiddleThreshold(type);
  upper_ = network::StdUpperThreshold(type);
  ThresholdSet();
  Refresh();
}

// Replaces the type and all three thresholds together, so thresholds edited on the advanced page
// are lost.
void TFEditR2::TypicalClick(int type) {
  // The type list of the other page keeps its item; its graph paints the
  // new type.
  type_ = painted_type_ = static_cast<uint8_t>(type);
  lower_ = network::StdLowerThreshold(type);
  middle_ = network::StdMiddleThreshold(type);
  upper_ = network::StdUpperThreshold(type);
  ThresholdSet();
  Refresh();
}
