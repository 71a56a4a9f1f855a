/*
 * Lets the user edit the parameters of one block of a settings file on tabbed pages and writes the
 * values back into that file. The owner adds pages with AddPage and then calls LoadValues, which
 * reads the file into params_ and builds controls from it. A parameter's control pointer is the
 * shared state: null means it is not on a page, so the context menu may offer it and number
 * checking passes it over. OK checks the typed numbers, reads the file afresh, has the block's
 * lines rewritten with TakeValue fetching values from the controls, and replaces the file through
 * a temporary one. Texts from the file are kept in code page 1251 and converted on their way to
 * and from the widgets.
 */
#include "recorder/ui/device_line_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <limits>
#include <utility>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/device_ini.h"
#include "recorder/device_lines.h"
#include "recorder/ui/value_frames.h"

namespace recorder {

namespace {

// The range a decimal field takes: the catalogue's MIN and MAX, or any
// number when it gives none.
std::pair<double, double> DecimalRange(const DI_PARAM& param) {
  if (param.has_range) return {param.real_min, param.real_max};
  // lowest() is the most negative double; numeric_limits<double>::min() would be the smallest
  // positive one and would shut out zero and negative numbers.
  return {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()};
}

// Takes the text first and the caption second, the reverse of MessageBoxCaption. Some callers put
// the file's path in the caption and others in the text, so mind the order when adding a call.
void DiUniBox(const std::string& text, const std::string& caption, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

// This pair is the border between the file's bytes and Qt. Names, labels, items and string values
// in DI_PARAM stay in code page 1251 and must pass through here in both directions, or Cyrillic
// text is garbled.
QString DiUniText(const std::string& cp1251) { return foundation::U(cp::Cp1251ToUtf8(cp1251)); }
std::string DiUniBytes(const QString& text) { return cp::Utf8ToCp1251(text.toStdString()); }

// The page's margin to its right edge that a control keeps when the window
// is resized.
constexpr char kRightGapProperty[] = "diUniRightGap";

// A page's content: its controls keep their right margins when it is resized.
class DiUniPage final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Stretches the direct children that carry the gap property, keeping their left edge and height.
  // On a page 480 wide, a frame at x 24 with gap 16 becomes 440 wide, the same "page width - 40"
  // that CreateControl gives it at first.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QVariant gap = child->property(kRightGapProperty);
      if (gap.isValid()) child->resize(width() - child->x() - gap.toInt(), child->height());
    }
  }
};

// A radio group whose chosen item may be none.
class DiUniRadioGroup final : public QGroupBox {
 public:
  // Button ids are the item positions from 0, so ItemIndex can be stored as the parameter's value
  // unchanged.
  DiUniRadioGroup(QWidget* parent, const QString& title, const std::vector<std::string>& items)
      : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(0);
    for (size_t i = 0; i < items.size(); ++i) {
      auto* button = new QRadioButton(DiUniText(items[i]), this);
      button->setObjectName(QStringLiteral("Item%1").arg(i));
      group_->addButton(button, static_cast<int>(i));
      column->addWidget(button);
    }
  }
  // A value beyond the last item chooses the last; a negative one none.
  void SetItemIndex(int32_t index) {
    const int count = static_cast<int>(group_->buttons().size());
    // With 3 items a value of 7 becomes 2. With no items the count of 0 turns any value from 0 up
    // into -1, which the next branch handles, so button(index) below is not asked for a missing
    // button.
    if (index >= count) index = count - 1;
    if (index < 0) {
      // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity is
      // lifted while the buttons are cleared. ItemIndex then gives -1, which is what checkedId
      // returns when nothing is chosen.
      group_->setExclusive(false);
      for (QAbstractButton* b : group_->buttons()) b->setChecked(false);
      group_->setExclusive(true);
      return;
    }
    group_->button(index)->setChecked(true);
  }
  int ItemIndex() const { return group_->checkedId(); }

 private:
  QButtonGroup* group_;
};

// The window's picture list: small discs in eight colours.
QIcon DiUniPicture(int index) {
  static const QColor colors[8] = {QColor(0, 128, 0),   QColor(0, 0, 192),   QColor(192, 0, 0), QColor(192, 128, 0),
                                   QColor(128, 0, 128), QColor(0, 128, 128), QColor(96, 96, 96), QColor(0, 160, 255)};
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  // Indexes past the eighth colour wrap round: 9 gives the colour at 1. A negative index would
  // read outside the table, and CreateControl asks for a picture only when the icon is 0 or more.
  painter.setBrush(colors[index % 8]);
  painter.drawEllipse(QRect(2, 2, 11, 11));
  return QIcon(picture);
}

}  // namespace

TFParSel::TFParSel(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FParSel"));
  setWindowTitle(foundation::U("Выбор дополнительного параметра"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(300, 300);
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  layout->addWidget(ListBox1, 1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  BitBtnOK = new QPushButton(foundation::U("    OK"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  // OK stays disabled until an item is clicked, so the dialog is not accepted with nothing chosen;
  // a double click accepts directly.
  BitBtnOK->setEnabled(false);
  auto* cancel = new QPushButton(foundation::U("   Отмена"), this);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  row->addWidget(BitBtnOK);
  row->addWidget(cancel);
  layout->addLayout(row);
  connect(ListBox1, &QListWidget::itemClicked, this, &TFParSel::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TFParSel::ListBox1DblClick);
  connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFParSel::ListBox1Click() { BitBtnOK->setEnabled(ListBox1->currentItem() != nullptr); }
void TFParSel::ListBox1DblClick() {
  if (ListBox1->currentItem() != nullptr) accept();
}

// Builds an empty window: no pages, no values. The pages must be added before LoadValues, because
// CreateControl does nothing while there are none.
TFDiUni::TFDiUni(QWidget* owner, int ordinal, int32_t address, const std::string& path, const std::string& temp_path)
    : QDialog(owner), ordinal_(ordinal), address_(address), path_(path), temp_path_(temp_path) {
  setObjectName(QStringLiteral("FDiUni"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(480, 520);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setUsesScrollButtons(false);
  PageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(PageControl1, 1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* ok = new QPushButton(foundation::U("    OK"), this);
  ok->setObjectName(QStringLiteral("BitBtnOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(foundation::U("   Отмена"), this);
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &TFDiUni::BitBtnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  mAddParam = PopupMenu1->addAction(foundation::U("Добавить параметр"));
  mAddParam->setObjectName(QStringLiteral("mAddParam"));
  PopupMenu1->addSeparator();
  pmUnstandart = PopupMenu1->addAction(foundation::U("Добавить нестандартный параметр"));
  pmUnstandart->setObjectName(QStringLiteral("pmUnstandart"));
  connect(mAddParam, &QAction::triggered, this, &TFDiUni::mAddParamClick);
  connect(pmUnstandart, &QAction::triggered, this, &TFDiUni::pmUnstandartClick);
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TFDiUni::PopupMenu1Popup);
  connect(PageControl1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(PageControl1->mapToGlobal(at)); });
  // finished is emitted for acceptance and rejection alike, so the window's parameters are saved
  // on Cancel too. They are loaded last, after the default size has been set and the widgets
  // exist.
  connect(this, &QDialog::finished, this, [this] { SaveFormParams(this); });
  LoadFormParams(this);
}

TFDiUni::~TFDiUni() = default;

// Wraps the page in a scroll area, and other methods rely on this when they cast a tab's widget to
// QScrollArea without a check. A tab added any other way would break CreateControl and UpdateTabs.
void TFDiUni::AddPage(const QString& caption) {
  auto* scroll = new QScrollArea(PageControl1);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page follows the width of the scroll area, which is what triggers DiUniPage::resizeEvent
  // and makes a horizontal scroll bar unnecessary.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new DiUniPage(scroll);
  page->setObjectName(QStringLiteral("TabSheet%1").arg(PageControl1->count() + 1));
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this,
          [this, page](const QPoint& at) { PopupMenu1->popup(page->mapToGlobal(at)); });
  scroll->setWidget(page);
  PageControl1->addTab(scroll, caption);
  // 0 marks a page that has no controls yet; CreateControl then starts at 8 pixels from the top.
  next_top_[page] = 0;
}

// Returns true only when the values were loaded and the controls built. On the false paths no
// controls are made, and apart from the empty block name, which is refused silently, a box has
// told the user why.
bool TFDiUni::LoadValues() {
  if (block_name_.empty()) return false;
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path_, sys::kSettingsFileLimit, bytes, &code)) {
    DiUniBox(path_ + "\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code),
             "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
    return false;
  }
  std::string error;
  switch (LoadParameterValues(path_, bytes, {ordinal_, address_, block_name_}, params_, &error)) {
    case ParameterLoad::kLoaded:
      break;
    case ParameterLoad::kNoBlock:
      DiUniBox("Ошибочные данные в файле...", path_, MB_OK | MB_ICONERROR);
      return false;
    case ParameterLoad::kDamaged:
      DiUniBox(error, "Ошибка", MB_OK | MB_ICONERROR);
      return false;
  }
  CreateControls();
  // Must follow CreateControls, since a tab's visibility depends on the controls already placed on
  // it.
  UpdateTabs();
  return true;
}

void TFDiUni::CreateControls() {
  for (auto& param : params_) {
    if (param->name.empty()) continue;
    // A hidden parameter is left out only while it holds its default value; a changed one is shown
    // so that the user sees it. Those left out can still be added through the menu.
    if (param->hide && ValueEqualsDefault(*param)) continue;
    CreateControl(*param);
  }
}

// Places the control below the page's last one and records it in param.control. It is also called
// for a parameter picked from the menu while the window is open, so it must work on a page already
// shown.
void TFDiUni::CreateControl(DI_PARAM& param) {
  // A second call for the same parameter is harmless: it keeps its one control.
  if (param.control != nullptr || PageControl1->count() == 0) return;
  // A sheet number no page has is replaced by the first page, and the correction stays in the
  // parameter.
  if (param.sheet < 0 || param.sheet >= PageControl1->count()) param.sheet = 0;
  auto* scroll = static_cast<QScrollArea*>(PageControl1->widget(param.sheet));
  QWidget* page = scroll->widget();
  int y = next_top_[page] == 0 ? 8 : next_top_[page];
  // The icon belongs to the whole tab, so when several parameters on one page have icons, the last
  // one created decides.
  if (param.icon >= 0) PageControl1->setTabIcon(param.sheet, DiUniPicture(param.icon));
  // The page may not have been laid out yet and be very narrow, hence the minimum of 200. The real
  // width comes later from DiUniPage::resizeEvent.
  const int width = std::max(page->width(), 200);
  const QString label = DiUniText(param.label);
  const QString hint = DiUniText(param.hint);
  QWidget* control = nullptr;
  int right_gap = 16;  // frames: left 24, width = page width - 40
  // Advances y before naming the frame, so the number in the object name is the frame's lower
  // edge, not its top.
  const auto place_frame = [&](QWidget* frame, int height, const char* prefix) {
    frame->setGeometry(24, y, width - 40, height);
    y += height;
    frame->setObjectName(QString::fromLatin1(prefix) + QString::number(y));
    control = frame;
  };
  switch (param.kind) {
    case kParamBool: {
      auto* box = new QCheckBox(label, page);
      box->setChecked(param.int_value != 0);
      box->setGeometry(32, y, width - 32, 24);
      y += 28;
      right_gap = 0;  // left 32, width = page width - 32
      control = box;
      break;
    }
    case kParamInt: {
      auto* frame = new TFrameInt(page);
      frame->GroupBox1->setTitle(label);
      const auto range = IntegerRange(param);
      frame->SetRange(range.first, range.second);
      frame->SetValue(param.int_value);
      place_frame(frame, TFrameInt::kHeight, "FInt");
      break;
    }
    case kParamFloat: {
      auto* frame = new TFrameFloat(page);
      frame->GroupBox1->setTitle(label);
      frame->Edit1->setText(QString::fromStdString(foundation::FormatFixedPoint(param.real_value, 6)));
      place_frame(frame, TFrameFloat::kHeight, "FFloat");
      break;
    }
    case kParamString: {
      auto* frame = new TFrameStr(page);
      frame->GroupBox1->setTitle(label);
      frame->Edit1->setText(DiUniText(param.text));
      place_frame(frame, TFrameStr::kHeight, "FStr");
      break;
    }
    case kParamSelect: {
      auto* group = new DiUniRadioGroup(page, label, param.items);
      group->SetItemIndex(param.int_value);
      // 22 pixels for each item and 22 more for the group: 3 items give 88, so a group starting at
      // y 8 ends at 96.
      const int height = 22 * static_cast<int>(param.items.size()) + 22;
      group->setGeometry(24, y, width - 40, height);
      y += height;
      control = group;
      break;
    }
    case kParamBits: {
      auto* frame = new TFrameBits(page);
      frame->GroupBox1->setTitle(label);
      for (size_t i = 0; i < param.items.size(); ++i) frame->SetBitText(static_cast<int>(i), DiUniText(param.items[i]));
      // The frame shows the low byte only: 511 (0x1FF) appears as 255, with all eight bits set.
      frame->SetValue(static_cast<uint8_t>(param.int_value & 0xFF));
      place_frame(frame, TFrameBits::kHeight, "FrBits");
      break;
    }
    case kParamTextSet: {
      auto* frame = new TFrameTextSet(page);
      frame->GroupBox1->setTitle(label);
      for (const std::string& item : param.items) frame->AddItem(DiUniText(item));
      frame->SetText(DiUniText(param.text));
      place_frame(frame, TFrameTextSet::kHeight, "FTextSet");
      break;
    }
    default:
      // An unknown kind leaves param.control null and the page's next free position unmoved.
      return;
  }
  control->setToolTip(hint);
  control->setProperty(kRightGapProperty, right_gap);
  // A widget added to a parent that is already visible stays hidden until it is shown, which
  // matters for parameters added from the menu.
  control->show();
  next_top_[page] = y;
  // The minimum height makes the scroll area offer a vertical bar once the controls outgrow the
  // window, with 8 pixels left under the last one.
  page->setMinimumHeight(y + 8);
  param.control = control;
}

void TFDiUni::UpdateTabs() {
  // A single page stays visible even when empty; otherwise no area would be left on which to open
  // the menu that adds parameters.
  if (PageControl1->count() <= 1) {
    if (PageControl1->count() == 1) PageControl1->setTabVisible(0, true);
    return;
  }
  for (int i = 0; i < PageControl1->count(); ++i) {
    QWidget* page = static_cast<QScrollArea*>(PageControl1->widget(i))->widget();
    // Only direct children count, and the controls are placed directly on the page. A tab hidden
    // here comes back when a parameter is added to it and UpdateTabs runs again.
    const bool holds = !page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
    PageControl1->setTabVisible(i, holds);
  }
}

// Copies the control's state into the parameter; RewriteParameterLines receives it as a callback.
// The casts are unchecked, so param.control must be set and be of the class CreateControl makes
// for this kind. A new kind has to be added in both switches.
void TFDiUni::TakeValue(DI_PARAM& param) {
  auto* control = static_cast<QWidget*>(param.control);
  switch (param.kind) {
    case kParamBool:
      param.int_value = static_cast<QCheckBox*>(control)->isChecked() ? 1 : 0;
      break;
    case kParamInt:
      // Checked whole before the file is rewritten (TypedNumbersAreTaken).
      param.int_value = static_cast<TFrameInt*>(control)->TypedValue().value_or(param.int_value);
      break;
    case kParamFloat: {
      // The range must be the one TypedNumbersAreTaken uses. A text that passed there is then read
      // here as well, and the old value is kept only if the reading fails.
      const auto [min, max] = DecimalRange(param);
      param.real_value = foundation::ReadFieldDecimal(static_cast<TFrameFloat*>(control)->Edit1->text().toStdString(),
                                                      min, max)
                             .value_or(param.real_value);
      break;
    }
    case kParamString:
      param.text = DiUniBytes(static_cast<TFrameStr*>(control)->Edit1->text());
      break;
    case kParamSelect:
      param.int_value = static_cast<DiUniRadioGroup*>(control)->ItemIndex();
      break;
    case kParamBits:
      param.int_value = static_cast<TFrameBits*>(control)->Value();
      break;
    case kParamTextSet:
      param.text = DiUniBytes(static_cast<TFrameTextSet*>(control)->GetText());
      break;
    default:
      break;
  }
}

// Stops at the first number field whose text is not accepted, names it in a box and gives it the
// focus. Other kinds and parameters without a control are passed over.
bool TFDiUni::TypedNumbersAreTaken() {
  for (const auto& param : params_) {
    auto* control = static_cast<QWidget*>(param->control);
    if (control == nullptr) continue;
    std::string typed, refusal;
    if (param->kind == kParamInt) {
      auto* frame = static_cast<TFrameInt*>(control);
      if (frame->TypedValue()) continue;
      typed = frame->EditValue1->text().toStdString();
      refusal = foundation::FieldRangeMessage(typed, frame->Minimum(), frame->Maximum());
    } else if (param->kind == kParamFloat) {
      typed = static_cast<TFrameFloat*>(control)->Edit1->text().toStdString();
      const auto [min, max] = DecimalRange(*param);
      if (foundation::ReadFieldDecimal(typed, min, max)) continue;
      // Without a catalogue range the limits are those of double itself, which would tell the user
      // nothing, so the message asks simply for a number.
      refusal = param->has_range ? foundation::FieldRangeMessage(typed, min, max, 2)
                                 : "Значение «" + typed + "» не принято: введите число";
    } else {
      continue;
    }
    // The label is in code page 1251 while the refusal is already UTF-8, so only the label is
    // converted before they are joined.
    DiUniBox(cp::Cp1251ToUtf8(param->label) + ": " + refusal, "Неправильные данные", MB_OK | MB_ICONWARNING);
    control->setFocus();
    return false;
  }
  return true;
}

void TFDiUni::BitBtnOKClick() {
  // A number its field does not take is refused before the file is touched
  // ("100abc" in a speed of 1200..115200 was once written as 1200).
  if (!TypedNumbersAreTaken()) return;
  // The file is read again instead of keeping the bytes from LoadValues, so the rewriting starts
  // from its present content, including changes made to it since the window opened.
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path_, sys::kSettingsFileLimit, bytes, &code)) {
    DiUniBox(path_ + "\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code),
             "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
    accept();
    return;
  }
  // free_line_ is held in UTF-8 and becomes code page 1251 only here, to match the file's bytes.
  // Up to this point neither the file nor the temporary one has been written.
  const auto text = RewriteParameterLines(bytes, {ordinal_, address_, block_name_}, params_,
                                          cp::Utf8ToCp1251(free_line_), &TFDiUni::TakeValue);
  if (!text) {
    DiUniBox("Ошибочные данные в файле...", path_, MB_OK | MB_ICONERROR);
    reject();
    return;
  }
  // The complete new text goes to the temporary file first. path_ is replaced only after that
  // succeeded, so a failed write leaves the old settings in place.
  if (!sys::WriteFileAtomically(temp_path_, *text)) {
    DiUniBox("Не удалось открыть временный файл для записи...", temp_path_, MB_OK | MB_ICONERROR);
    accept();
    return;
  }
  ReplaceWithTemp(path_, temp_path_);
  accept();
}

void TFDiUni::PopupMenu1Popup() {
  bool offered = false;
  // The same condition fills the list in mAddParamClick; keep the two alike, or the menu would
  // offer an empty list or withhold parameters that could be added.
  for (const auto& param : params_) offered = offered || (!param->name.empty() && param->control == nullptr);
  mAddParam->setEnabled(offered);
}

void TFDiUni::mAddParamClick() {
  TFParSel dialog(this);
  for (const auto& param : params_) {
    if (!param->name.empty() && param->control == nullptr) dialog.ListBox1->addItem(DiUniText(param->name));
  }
  if (dialog.ListBox1->count() == 0) return;
  if (foundation::ExecModal(dialog) != QDialog::Accepted || dialog.ListBox1->currentItem() == nullptr) return;
  // The item's text is turned back into code page 1251, because param->name is compared byte by
  // byte. The first parameter with that name is taken.
  const std::string chosen = DiUniBytes(dialog.ListBox1->currentItem()->text());
  for (auto& param : params_) {
    if (param->name == chosen) {
      CreateControl(*param);
      break;
    }
  }
  // The new control may lie on a page whose tab was hidden for being empty.
  UpdateTabs();
}

void TFDiUni::pmUnstandartClick() {
  // Starts from the line entered before, so there is one free line per window and a second visit
  // edits it instead of adding another. Cancelling keeps it as it was.
  std::string value = free_line_;
  if (InputStringWithPrompt("Введите параметр:", "Добавление (Параметр=значение)", value, 400, 0, false, false) != IDOK)
    return;
  // One line of the file: a typed line end would split it.
  std::string line;
  for (const char c : value) {
    if (c != '\r' && c != '\n') line.push_back(c);
  }
  // The line is only remembered here and reaches the file when OK is pressed. "A=1", a line end
  // and "B=2" are stored as "A=1B=2".
  free_line_ = line;
}

}  // namespace recorder
