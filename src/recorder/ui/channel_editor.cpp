/*
 * Edits the channels of one block of a DEVICE.INI in a grid, with a dialog for a single row and a
 * tool window for templates. LoadChannels finds the block and fills table_, which holds the data;
 * the grid is a drawing of it. An editing command changes table_, calls SetChanged, which enables
 * OK, and renders again. Table rows count from 1 and grid rows from 0, so a conversion stands
 * wherever the two meet. While placeholder_ is set, the single empty row stands for a block
 * without channels. GetChannelLines turns the rows back into file lines.
 */
#include "recorder/ui/channel_editor.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "recorder/channel_symbols.h"
#include "recorder/channel_templates.h"
#include "recorder/device_ini.h"
#include "recorder/editor_settings.h"
#include "recorder/ui/fading_grid.h"
#include "recorder/ui/typed_answer.h"
#include "ui_channel_dialog.h"
#include "foundation/ui/qt_text.h"

namespace recorder {

namespace {

constexpr int kColumns = 7;
const char* const kTitles[kColumns] = {"N", " Адрес", " Тип", " Подтип", " Режим", " Выражение", " Название"};
// The shares add up to 98 percent, which leaves a little of the viewport free. LayOutColumns takes
// what the narrow columns lack from the last one, the name.
constexpr int kWidthPercent[kColumns] = {5, 12, 13, 10, 5, 10, 43};
const QColor kCellColor(230, 242, 255);  // 16773862

using foundation::U;

void Box(const std::string& text, const std::string& caption, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

constexpr int64_t kMaxDeviceIndex = 31;

// The refusal of a typed start address, naming the level (empty when the
// address is taken).
std::string StartAddressRefusal(const std::string& typed) {
  // ReadTypedAddress puts the text of the level it refuses into `level`, and the message quotes
  // that level with its range. An empty result means "taken", which is the answer AskUntilTaken
  // waits for in ChangeAddress.
  std::string level;
  if (ReadTypedAddress(typed, &level)) return std::string();
  return "Начальный адрес: " + foundation::FieldRangeMessage(level, 0, kMaxAddressLevel);
}

// Data roles of the grid's cells for the drawing below.
constexpr int kCellValidRole = Qt::UserRole + 1;  // the cell passes the OK checks
constexpr int kRowValidRole = Qt::UserRole + 2;   // column 0: address, type, subtype and name pass
// Must stay the same colour as kCellColor: 255 * 65536 + 242 * 256 + 230 = 16773862, with red in
// the lowest byte.
constexpr uint32_t kCellColorValue = 16773862;    // the grid's light blue, 0x00BBGGRR
// Blue sits in the highest byte here, so 0xFF0000 is blue and 0x0000FF is red, the reverse of the
// usual RRGGBB order.
constexpr uint32_t kBlueValue = 0xFF0000;
constexpr uint32_t kRedValue = 0x0000FF;

// The small pictures of the grid, drawn once: a row that passes, a row
// that does not, and a channel sent constantly.
QPixmap ChanRowPicture(bool valid) {
  const auto draw = [](bool ok) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ok ? QColor(0, 160, 0) : QColor(220, 0, 0));
    painter.drawEllipse(QRect(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2));
    if (ok) {
      painter.drawLine(4, 8, 7, 11);
      painter.drawLine(7, 11, 12, 5);
    } else {
      painter.drawLine(8, 4, 8, 9);
      painter.drawPoint(8, 12);
    }
    return p;
  };
  // Function statics are made at the first call, while painting: a QPixmap needs the application
  // object, which does not exist yet when namespace constants are initialised.
  static const QPixmap valid_picture = draw(true);
  static const QPixmap invalid_picture = draw(false);
  return valid ? valid_picture : invalid_picture;
}

// Dark blue on the grid's colour, in the light blue on a selected row.
QPixmap ChanConstantPicture(bool selected) {
  const auto draw = [](const QColor& color) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: the arc
    // starts at 60 degrees and sweeps 270, leaving a quarter open. The triangle below is the arrow
    // head at its upper end.
    painter.drawArc(QRect(2, 2, 11, 11), 60 * 16, 270 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygon({QPoint(9, 0), QPoint(14, 3), QPoint(9, 6)}));
    return p;
  };
  static const QPixmap plain = draw(QColor(0, 0, 160));
  static const QPixmap light = draw(QColor(230, 242, 255));
  return selected ? light : plain;
}

// The cells of the channel grid: each on a background fading downwards
// from its colour (the number column from white), the grid's light blue
// for a cell that passes, red for one that does not, blue in a selected
// row with the text in the light blue; a selected row's number cell shows
// whether the row passes, the mode column a picture for a constant channel.
class ChanCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect cell = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->save();
    if (index.column() == 0) {
      FillRectFadingGradient(*painter, cell, 0xFFFFFF);
      FadingCellText(*painter, cell, 3, text, selected ? QColor(Qt::blue) : option.palette.color(QPalette::WindowText));
      const QVariant row_valid = index.data(kRowValidRole);
      // RenderRow sets no role on the placeholder row, so that row gets no picture. QRect::right()
      // is the last pixel inside, hence the + 1: in a cell 40 wide starting at 0 the picture
      // begins at 20 and leaves 4 pixels at the right.
      if (selected && row_valid.isValid())
        painter->drawPixmap(cell.right() + 1 - 20, cell.top() + (cell.height() - 16) / 2,
                            ChanRowPicture(row_valid.toBool()));
      painter->restore();
      return;
    }
    // A cell without the role, as in the placeholder row, is drawn as one that passes.
    const bool valid = index.data(kCellValidRole).isValid() ? index.data(kCellValidRole).toBool() : true;
    // Red is chosen before the selection is looked at, so a bad cell stays red in a selected row;
    // there the light text still shows the selection.
    FillRectFadingGradient(*painter, cell, !valid ? kRedValue : (selected ? kBlueValue : kCellColorValue));
    const QColor text_color = selected ? foundation::WinColor(kCellColorValue) : QColor(Qt::black);
    // Any text but blanks in the mode column counts as constant here; the picture replaces the
    // text, which is not drawn.
    if (index.column() == 4 && !text.trimmed().isEmpty()) {
      painter->drawPixmap(cell.left() + 8, cell.top() + 3, ChanConstantPicture(selected));
    } else {
      FadingCellText(*painter, cell, 3, text, text_color);
    }
    painter->restore();
  }
};

// Maps a grid column to its field in the row, so the numbers must follow the order of kTitles.
// Column 0 is the row number, which the row does not store, so it gives nullptr and callers must
// not dereference that.
std::string* Cell(ChannelRow& row, int column) {
  switch (column) {
    case 1: return &row.address;
    case 2: return &row.type;
    case 3: return &row.subtype;
    case 4: return &row.mode;
    case 5: return &row.expression;
    case 6: return &row.name;
    default: return nullptr;
  }
}

}  // namespace

// Asks for the font's height plus 4 pixels, and only when the bar is lower than that; a bar
// already high enough keeps its own minimum.
void FitStatusBarHeight(QStatusBar* bar) {
  const int height = bar->fontMetrics().height() + 4;
  if (bar->height() < height) bar->setMinimumHeight(height);
}

// ---------------------------------------------------------------- TChEdit

TChEdit::TChEdit(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TChEdit>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  LoadFormParams(this);
  for (const std::string& entry : ChannelTypeList()) ui_->ComboBoxType->addItem(U(entry));
  std::error_code error;
  // This overload of exists() reports a failure through `error` instead of throwing, and gives
  // false then, so a path that cannot be examined leads to the built-in list as a missing file
  // does.
  const std::vector<std::string>& subtypes = std::filesystem::exists(SymbolFilePath(), error)
                                                 ? SymbolFileLines(SymbolFilePath())
                                                 : BuiltInSubtypeList();
  for (const std::string& entry : subtypes) ui_->ComboBoxSubType->addItem(U(entry));
  connect(ui_->BitBtnOK, &QPushButton::clicked, this, &TChEdit::BitBtnOKClick);
  connect(ui_->BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(this, &QDialog::finished, this, [this] { SaveFormParams(this); });
}

TChEdit::~TChEdit() = default;

// Fills the dialog from a copy of the row; the row itself changes later, in EditRow, from what
// Row() returns. The address is parsed into four numbers, one for each edit.
void TChEdit::SetRow(const ChannelRow& row) {
  GKADRINFO address;
  address.Parse(row.address);
  ui_->Edita1->setText(QString::number(address.A1));
  ui_->Edita2->setText(QString::number(address.A2));
  ui_->Edita3->setText(QString::number(address.A3));
  ui_->Edita4->setText(QString::number(address.A4));
  // The text is set directly instead of choosing a list entry, so a type or subtype that the lists
  // do not hold is still shown.
  ui_->ComboBoxType->setEditText(U(std::string(TrimText(row.type))));
  ui_->ComboBoxSubType->setEditText(U(std::string(TrimText(row.subtype))));
  (row.mode == kConstantMode ? ui_->RadioConstant : ui_->RadioChanges)->setChecked(true);
  ui_->EditEx->setText(U(std::string(TrimText(row.expression))));
  ui_->EditComment->setText(U(std::string(TrimText(row.name))));
}

std::array<QLineEdit*, 4> TChEdit::LevelEdits() const { return {ui_->Edita1, ui_->Edita2, ui_->Edita3, ui_->Edita4}; }

void TChEdit::BitBtnOKClick() {
  // Each level is one whole number of its 16 bits, or the dialog stays open.
  const std::array<QLineEdit*, 4> edits = LevelEdits();
  for (size_t i = 0; i < edits.size(); ++i) {
    const std::string text = edits[i]->text().toStdString();
    if (foundation::ReadFieldInteger(text, 0, kMaxLevel)) continue;
    Box("Адрес A" + std::to_string(i + 1) + ": " + foundation::FieldRangeMessage(text, 0, kMaxLevel),
        "Неправильные данные", MB_OK | MB_ICONWARNING);
    // Stops at the first bad level and puts the cursor there; later ones are reported on the next
    // OK.
    edits[i]->setFocus();
    return;
  }
  accept();
}

// Builds a new row from the widgets, checking the levels against the same range as BitBtnOKClick.
// Fields the dialog does not show, such as stored_name, keep their defaults, so the caller must
// carry them over.
std::optional<ChannelRow> TChEdit::Row() const {
  ChannelRow row;
  for (const QLineEdit* edit : LevelEdits()) {
    const std::optional<int64_t> level = foundation::ReadFieldInteger(edit->text().toStdString(), 0, kMaxLevel);
    if (!level) return std::nullopt;
    if (!row.address.empty()) row.address += ".";
    row.address += std::to_string(*level);
  }
  row.type = EntryName(ui_->ComboBoxType->currentText().toStdString());
  row.subtype = EntryName(ui_->ComboBoxSubType->currentText().toStdString());
  row.mode = ui_->RadioConstant->isChecked() ? kConstantMode : "";
  row.expression = ui_->EditEx->text().trimmed().toStdString();
  // The leading "=" may be left out when typing: "a+b" becomes "=a+b" and "=a+b" stays as it is.
  // An empty expression stays empty.
  if (!row.expression.empty() && row.expression.front() != '=') row.expression = "=" + row.expression;
  row.name = ui_->EditComment->text().trimmed().toStdString();
  return row;
}

// ---------------------------------------------------------------- TFDiChan

TFDiChan::TFDiChan(QWidget* owner, const std::string& device_ini_path) : ormix_dialog(owner), path_(device_ini_path) {
  Build();
}

// The template window is a child of this window and goes with it.
TFDiChan::~TFDiChan() = default;

void TFDiChan::Build() {
  setObjectName(QStringLiteral("FDiChan"));
  setWindowTitle(QString::fromUtf8("Редактор каналов"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(800, 420);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* middle = new QHBoxLayout();
  outer->addLayout(middle, 1);
  panel_ = new foundation::TGrayGradientPanel(this);
  panel_->setObjectName(QStringLiteral("Panel2"));
  auto* panel_layout = new QVBoxLayout(panel_);
  const auto button = [&](const char* name, const char* caption, void (TFDiChan::*slot)()) {
    auto* b = new QToolButton(panel_);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(b, &QToolButton::clicked, this, slot);
    panel_layout->addWidget(b);
  };
  button("SpeedButtonEdit", "Изменить", &TFDiChan::EditRow);
  button("SpeedButtonAddChan", "Добавить канал", &TFDiChan::AddChannel);
  button("SpeedButtonTemplate", "Вставить шаблон", &TFDiChan::SpeedButtonTemplateClick);
  button("SpeedButtonDel", "Удалить", &TFDiChan::DeleteRows);
  button("SpeedButtonChangeAdr", "Смена адреса", &TFDiChan::ChangeAddress);
  panel_layout->addStretch(1);
  middle->addWidget(panel_);

  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("StringGrid1"));
  // The columns must exist before the labels are set: setHorizontalHeaderLabels fills existing
  // columns and adds none.
  grid_->setColumnCount(kColumns);
  QStringList titles;
  for (const char* title : kTitles) titles << QString::fromUtf8(title);
  grid_->setHorizontalHeader(new FadingHeaderView(grid_, [] { return true; }));
  grid_->setHorizontalHeaderLabels(titles);
  grid_->setItemDelegate(new ChanCellDelegate(grid_));
  grid_->verticalHeader()->hide();
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Keeps the selection one unbroken block of rows, so that SelectionTop and SelectionBottom
  // describe it fully; the row commands work on such a range.
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  // Typing into a cell would change the grid but not table_, so changes go through the dialog and
  // the commands instead.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid's own actions make up its context menu, so `item` and `separator` below build both
  // the menu and the shortcuts by adding actions to the grid. Their order here is the menu's
  // order.
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  QPalette palette = grid_->palette();
  palette.setColor(QPalette::Base, kCellColor);
  grid_->setPalette(palette);
  middle->addWidget(grid_, 1);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (row < 0 || row >= table_.Count() || placeholder_) return;
    if (column == 4) {
      // The grid's row is counted from 0 and the table's from 1. EditRow does the same conversion
      // itself, from the current cell.
      ToggleMode(row + 1);
    } else {
      EditRow();
    }
  });

  const auto item = [this](const char* name, const char* caption, const QKeySequence& key, auto slot) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // The action is added to the grid, so the key works while the grid or a child of it has the
      // focus; elsewhere Delete or Ctrl+C keeps its usual meaning.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(a, &QAction::triggered, this, slot);
    grid_->addAction(a);
    return a;
  };
  const auto separator = [this] {
    auto* a = new QAction(this);
    a->setSeparator(true);
    grid_->addAction(a);
  };
  item("pmSelAll", "Выделить все", QKeySequence(Qt::CTRL | Qt::Key_A), &TFDiChan::SelectAll);
  item("pmCopy", "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C), &TFDiChan::CopyRows);
  item("pmPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V), &TFDiChan::PasteRows);
  item("pmCut", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X), &TFDiChan::CutRows);
  item("pmDel", "Удалить", QKeySequence(Qt::Key_Delete), &TFDiChan::DeleteRows);
  separator();
  item("pmAddTemplate", "Вставить шаблон", QKeySequence(Qt::CTRL | Qt::Key_T), &TFDiChan::SpeedButtonTemplateClick);
  item("pmAddChan", "Добавить канал после выбранного", QKeySequence(Qt::Key_Insert), &TFDiChan::AddChannel);
  separator();
  item("pmSaveTemplate", "Сохранить выделенные как шаблон", QKeySequence(Qt::CTRL | Qt::Key_S),
       &TFDiChan::pmSaveTemplateClick);
  separator();
  item("pmAdr", "Смена адреса", QKeySequence(Qt::CTRL | Qt::Key_D), &TFDiChan::ChangeAddress);
  separator();
  QAction* panel_item = item("pmPanel2", "Показывать панель управления", QKeySequence(), [this](bool on) {
    panel_->setVisible(on);
    // The grid's width changed: the shares are laid out again once it has.
    if (on) QTimer::singleShot(0, this, [this] { LayOutColumns(); });
  });
  panel_item->setCheckable(true);
  panel_item->setChecked(true);
  QAction* status_item = item("pmStatus", "Показывать строку состояния", QKeySequence(),
                              [this](bool on) { status_->setVisible(on); });
  status_item->setCheckable(true);
  // The slot is empty because nothing happens on the click itself: ChangeAddress reads the check
  // mark when it runs, and closeEvent stores it.
  keep_a4_ = item("pmKeepA4", "Сохранять относительную адресацию A4", QKeySequence(), [] {});
  keep_a4_->setCheckable(true);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ok_ = new QPushButton(QString::fromUtf8("    OK"), this);
  ok_->setObjectName(QStringLiteral("BitBtnOK"));
  ok_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, &TFDiChan::BitBtnOKClick);
  auto* cancel = new QPushButton(QString::fromUtf8("   Отмена"), this);
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  status_ = new QStatusBar(this);
  status_->setObjectName(QStringLiteral("StatusBar1"));
  // LoadChannels fills these labels by index: 0 tells whether the data were read, 1 the file's
  // path, 2 the block's name. The numbers are their least widths in pixels.
  for (int width : {300, 250, 200}) {
    auto* label = new QLabel(status_);
    label->setMinimumWidth(width);
    status_->addWidget(label);
    panels_.push_back(label);
  }
  FitStatusBarHeight(status_);
  outer->addWidget(status_);

  if (ParamsIni != nullptr) foundation::LoadForm(*ParamsIni, "FDiChan", this);
  if (!PositionFileName.empty()) {
    TMYIniFile position(PositionFileName);
    // A damaged width or flag keeps the designed one (recorder/editor_settings.h).
    ChannelEditorLayout layout;
    // The current widths go in first because ReadChannelEditorLayout reads as many columns as the
    // vector holds and keeps an entry that has no usable stored value. An empty vector would read
    // nothing.
    for (int c = 0; c < kColumns; ++c) layout.widths.push_back(grid_->columnWidth(c));
    ReadChannelEditorLayout(position, layout);
    // The widths are only noted here; ApplyColumnWidths sets them after the window has been shown.
    for (int c = 0; c < kColumns; ++c) remembered_widths_[static_cast<size_t>(c)] = layout.widths[static_cast<size_t>(c)];
    panel_item->setChecked(layout.panel_visible);
    status_item->setChecked(layout.status_bar);
    keep_a4_->setChecked(layout.keep_a4);
  } else {
    status_item->setChecked(false);
  }
  // The items are connected to triggered(), which setChecked() does not emit, so the visibility
  // has to be set by hand after the stored flags are read.
  panel_->setVisible(panel_item->isChecked());
  status_->setVisible(status_item->isChecked());
}

void TFDiChan::SetChanged(bool changed) {
  changed_ = changed;
  // OK can be pressed only after a change; until then the window ends by Cancel or by closing.
  ok_->setEnabled(changed);
}

// Reads the channels that follow one block line into table_. Returns 1 when the block was found,
// even if it has no channels. An empty name returns 0 with nothing touched; a file that cannot be
// opened or a block not found is reported, and the dialog is rejected before 0 is returned.
int TFDiChan::LoadChannels(const std::string& block_name, int32_t block_address, int ordinal) {
  ordinal_ = ordinal;
  block_name_ = block_name;
  if (block_name.empty()) return 0;
  panels_[0]->setText(QString::fromUtf8("Данные не прочитаны !!!"));
  panels_[1]->setText(U(path_));
  panels_[2]->setText(U(block_name));
  table_ = ChannelTable();
  // Starts with one empty row, so the grid has something to show if the block turns out to have no
  // channels.
  table_.rows.emplace_back();
  placeholder_ = true;
  TextLines input;
  std::string error;
  if (!input.OpenDeviceIni(path_, &error)) {
    // An empty `error` means the file could not be opened; otherwise it holds the refusal's own
    // text, which is shown as it is.
    if (error.empty()) Box("Не удалось открыть файл для чтения...", path_, MB_OK | MB_ICONERROR);
    else Box(error, "Ошибка", MB_OK | MB_ICONERROR);
    reject();
    return 0;
  }
  // The block's name comes in as UTF-8 while the file's lines are compared in code page 1251.
  const std::string name = cp::Utf8ToCp1251(block_name);
  DI_LINE line;
  ResetDeviceIniLine(line);
  bool found = false;
  while (ReadDeviceIniLine(line, input)) {
    // All the conditions must hold together. Name and address may repeat in a file, so `ordinal`
    // decides between block lines that are otherwise alike; a line with an error is passed over.
    if (line.is_block && line.error == 0 && line.address == block_address && StartsWithNoCase(line.name, name) &&
        line.block_counter == ordinal) {
      found = true;
      break;
    }
  }
  if (!found) {
    Box("Ошибочные данные в файле...", path_, MB_OK | MB_ICONERROR);
    reject();
    return 0;
  }
  panels_[0]->setText(QString::fromUtf8("Данные прочитаны из файла..."));
  // Goes on from the line after the block, in the same input, and ends at the next block line or
  // the end of the file. Lines between that are not channels are skipped.
  while (ReadDeviceIniLine(line, input) && !line.is_block) {
    if (!line.is_channel) continue;
    // The first real channel removes the placeholder row, so it does not end up as row 1 of the
    // list.
    if (placeholder_) {
      table_.rows.clear();
      placeholder_ = false;
    }
    table_.rows.push_back(RowFromChannelLine(line.text));
  }
  // Needs the complete list, since a later row may repeat the address of an earlier one.
  table_.MarkDuplicateAddresses();
  Render();
  grid_->setCurrentCell(0, 0);
  return 1;
}

int TFDiChan::GetChannelLines(std::vector<std::string>& lines) const {
  lines.clear();
  for (const ChannelRow& row : table_.rows) lines.push_back(ChannelLineFromRow(row));
  return static_cast<int>(lines.size());
}

// Draws the whole table anew. The row count is set first, because items can be placed only in rows
// that exist.
void TFDiChan::Render() {
  grid_->setRowCount(table_.Count());
  for (int r = 1; r <= table_.Count(); ++r) RenderRow(r);
}

void TFDiChan::RenderRow(int row) {
  ChannelRow& r = table_.Row(row);
  for (int c = 0; c < kColumns; ++c) {
    const std::string* cell = Cell(r, c);
    // For column 0 `cell` is nullptr; the test on the column comes first, so it is not
    // dereferenced.
    QString text = c == 0 ? (placeholder_ ? QString() : QString::number(row)) : U(*cell);
    auto* item = new QTableWidgetItem(text);
    if (!placeholder_) {
      if (c == 0) {
        bool passes = true;
        // Mode and expression, columns 4 and 5, do not count towards the row's mark in the number
        // column.
        for (int checked : {1, 2, 3, 6}) passes = passes && table_.IsCellValid(checked, row);
        item->setData(kRowValidRole, passes);
      } else {
        item->setData(kCellValidRole, table_.IsCellValid(c, row));
      }
    }
    // The grid takes over the new item and deletes the one that stood in the cell, so nothing is
    // left to free here.
    grid_->setItem(row - 1, c, item);
  }
}

// Takes table rows counted from 1, both ends included: SelectRows(2, 4) marks grid rows 1 to 3. A
// range outside the table just clears the selection.
void TFDiChan::SelectRows(int top, int bottom) {
  grid_->clearSelection();
  if (top < 1 || bottom < top || bottom > table_.Count()) return;
  // The current cell goes first, since setting it selects its own row and would replace a range
  // marked before it. It also makes the top row the one that EditRow takes.
  grid_->setCurrentCell(top - 1, 0);
  grid_->setRangeSelected(QTableWidgetSelectionRange(top - 1, 0, bottom - 1, kColumns - 1), true);
}

int TFDiChan::SelectionTop() const {
  const auto ranges = grid_->selectedRanges();
  // Without a selection the current row stands for it. With no current row either, currentRow() is
  // -1 and the result is 0, which is no table row.
  if (ranges.isEmpty()) return grid_->currentRow() + 1;
  int top = ranges.front().topRow();
  for (const auto& range : ranges) top = std::min(top, range.topRow());
  return top + 1;
}

int TFDiChan::SelectionBottom() const {
  const auto ranges = grid_->selectedRanges();
  if (ranges.isEmpty()) return grid_->currentRow() + 1;
  int bottom = ranges.front().bottomRow();
  // The lowest row of all ranges, as SelectionTop takes the highest: grid rows 1 to 3 give 2 and
  // 4.
  for (const auto& range : ranges) bottom = std::max(bottom, range.bottomRow());
  return bottom + 1;
}

void TFDiChan::BitBtnOKClick() {
  // A block without channels has nothing to check, and the empty row would not pass as a channel.
  if (placeholder_) {
    accept();
    return;
  }
  // Row 0 means that every row passes; otherwise `check` names the row to show and the reason. The
  // window then stays open with that row selected.
  const ChannelCheck check = table_.Check();
  if (check.row == 0) {
    accept();
    return;
  }
  Render();
  SelectRows(check.row, check.row);
  Box(check.text, "Ошибка", MB_OK | MB_ICONERROR);
}

void TFDiChan::SelectAll() {
  if (table_.Count() > 0 && !placeholder_) SelectRows(1, table_.Count());
}

void TFDiChan::CopyRows() {
  if (!placeholder_) table_.Copy(SelectionTop(), SelectionBottom());
}

void TFDiChan::PasteRows() {
  if (!table_.HasCopy()) return;
  const int after = placeholder_ ? 0 : SelectionBottom();
  const int last = table_.Paste(after);
  if (placeholder_) {
    table_.DropEmptyFirstRow();
    placeholder_ = false;
  }
  SetChanged(true);
  Render();
  // `last` was taken before the empty row was dropped, so both ends are held to the present number
  // of rows.
  SelectRows(std::min(after + 1, table_.Count()), std::min(last, table_.Count()));
}

void TFDiChan::CutRows() {
  // The copy has to come first, as DeleteRows removes the very rows it takes.
  CopyRows();
  DeleteRows();
}

void TFDiChan::DeleteRows() {
  if (table_.Count() == 0) return;
  const int top = std::max(1, SelectionTop());
  const int bottom = std::max(top, SelectionBottom());
  table_.DeleteRows(top, bottom);
  // A table emptied by deleting is not the placeholder state: it has no rows at all, and OK runs
  // the check on it.
  placeholder_ = false;
  SetChanged(true);
  Render();
}

void TFDiChan::AddChannel() {
  const int after = placeholder_ ? 1 : std::min(SelectionBottom(), table_.Count());
  placeholder_ = false;
  // The number returned is that of the new row, which is then selected, ready for EditRow.
  const int row = table_.InsertRowAfter(after);
  SetChanged(true);
  Render();
  SelectRows(row, row);
}

// Edits the current row, whatever the size of the selection. The dialog works on its own copy, so
// Cancel leaves the table as it was. An edited placeholder becomes an ordinary row.
void TFDiChan::EditRow() {
  const int row = grid_->currentRow() + 1;
  if (row < 1 || row > table_.Count()) return;
  TChEdit dialog(this);
  dialog.SetRow(table_.Row(row));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<ChannelRow> edited = dialog.Row();
  if (!edited) return;  // OK refused it already
  // The dialog's row comes without stored_name, so the old one is kept aside and put back after
  // the assignment.
  const std::string stored_name = table_.Row(row).stored_name;
  table_.Row(row) = *edited;
  table_.Row(row).stored_name = stored_name;
  placeholder_ = false;
  SetChanged(true);
  // A new address may create or end a clash with another row, so the marks are made again and the
  // whole grid is drawn, not just this row.
  table_.MarkDuplicateAddresses();
  Render();
  SelectRows(row, row);
}

void TFDiChan::ToggleMode(int row) {
  if (row < 1 || row > table_.Count()) return;
  std::string& mode = table_.Row(row).mode;
  // Switches between constant and the empty mode; any other text in the field becomes constant.
  mode = mode == kConstantMode ? std::string() : std::string(kConstantMode);
  SetChanged(true);
  RenderRow(row);
}

void TFDiChan::ChangeAddress() {
  const int top = SelectionTop();
  const int bottom = SelectionBottom();
  if (top < 1 || top > table_.Count()) return;
  // The first selected row's address is offered as the answer to start from.
  std::string answer = table_.Row(top).address;
  // Levels that are whole numbers, else named and asked again; no row changes.
  if (!AskUntilTaken("Устройство: " + block_name_, "Введите начальный адрес...", answer, StartAddressRefusal)) return;
  const std::optional<GKADRINFO> typed = ReadTypedAddress(answer);
  if (!typed) return;
  const GKADRINFO start = *typed;
  // Hands over the whole selected range together with the check mark for relative A4 addressing.
  // The table does the renumbering.
  table_.ChangeAddresses(top, bottom, start, keep_a4_->isChecked());
  SetChanged(true);
  Render();
  SelectRows(top, bottom);
}

void TFDiChan::pmSaveTemplateClick() {
  std::string name = "Название шаблона";
  if (InputStringWithPrompt("Устройство: " + block_name_, "Введите название шаблона...", name, 400, 0,
                                        false, false) != IDOK) {
    return;
  }
  std::vector<ChannelRow> rows;
  // Copies the selected rows. The bounds are tested at each step, so rows past the end of the
  // table are not read.
  for (int n = SelectionTop(); n >= 1 && n <= SelectionBottom() && n <= table_.Count(); ++n) {
    rows.push_back(table_.Row(n));
  }
  if (!SaveTemplate(TemplateFilePath(), block_name_, name, rows)) {
    Box("Не удается выполнить запись в файл...", "Template.txt", MB_OK | MB_ICONERROR);
  }
}

void TFDiChan::InsertTemplate(const std::string& header, const std::string& addition, const GKADRINFO& start) {
  const int after = placeholder_ ? 1 : std::min(SelectionBottom(), table_.Count());
  // Asks for the device index on behalf of recorder::InsertTemplate, which gets this as a
  // callback. nullopt tells it that the question was given up.
  const auto ask = [this]() -> std::optional<int> {
    if (template_window_ != nullptr) template_window_->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    std::string answer = "0";
    // A whole number 0..31, else named and asked again.
    const bool taken = AskUntilTaken("Индекс", "Введите номер прибора 0..31", answer, [](const std::string& typed) {
      // "31" is taken; "32" or "x" gives a message with the range and the question comes again.
      return foundation::ReadFieldInteger(typed, 0, kMaxDeviceIndex)
                 ? std::string()
                 : "Номер прибора: " + foundation::FieldRangeMessage(typed, 0, kMaxDeviceIndex);
    });
    if (template_window_ != nullptr) template_window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const std::optional<int64_t> index = taken ? foundation::ReadFieldInteger(answer, 0, kMaxDeviceIndex) : std::nullopt;
    if (!index) return std::nullopt;
    return static_cast<int>(*index);
  };
  // The namespace must be written out: inside the class the bare name would find this method
  // instead of the free function.
  const TemplateInsertion inserted =
      recorder::InsertTemplate(TemplateFilePath(), table_, header, addition, start, after, ask);
  if (!inserted.file_opened) {
    Box("Не найден файл шаблонов...", "Template.txt", MB_OK | MB_ICONERROR);
    return;
  }
  if (!inserted.error.empty()) {
    Box(inserted.error, "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  // A template that is not found ends the insertion silently. This test and the two above come
  // before SetChanged, so a failed insertion does not enable OK.
  if (!inserted.found) return;
  if (placeholder_ && table_.Count() > 1) placeholder_ = false;
  SetChanged(true);
  Render();
  // The last row lies before the first when the template brought no rows; the selection is then
  // left alone.
  if (inserted.last_row >= inserted.first_row) SelectRows(inserted.first_row, inserted.last_row);
}

void TFDiChan::SpeedButtonTemplateClick() {
  // One template window serves the editor: it is made at the first click and shown again later,
  // keeping what was typed in it. After it is closed the pointer is null and a new one is made.
  if (template_window_ == nullptr) {
    template_window_ = new TFTemplate(this);
    if (!block_comment_.empty()) template_window_->Addition()->setText(U(block_comment_ + " "));
    template_window_->LoadTemplates(block_name_);
  }
  template_window_->show();
}

void TFDiChan::keyPressEvent(QKeyEvent* event) {
  // Enter in the grid edits the current row (and does not end the window).
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && grid_->hasFocus()) {
    // The key is used up even on the placeholder row; passed on, it would press the dialog's
    // default button.
    if (!placeholder_) EditRow();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFDiChan::TemplateWindowClosed(TFTemplate* window) {
  // Compares first, so a window that closes cannot clear the pointer to another one.
  if (template_window_ == window) template_window_ = nullptr;
}

void TFDiChan::closeEvent(QCloseEvent* event) {
  // Its closeEvent calls TemplateWindowClosed, which clears template_window_.
  if (template_window_ != nullptr) template_window_->close();
  if (ParamsIni != nullptr) foundation::StoreForm(*ParamsIni, "FDiChan", this);
  if (!PositionFileName.empty()) {
    TMYIniFile position(PositionFileName);
    for (int c = 0; c < kColumns; ++c) position.WriteInteger("FDiChan", std::string("ColWidth") + std::to_string(c), grid_->columnWidth(c));
    // isVisible() is true only while the window itself is shown, so the flags must be written
    // before QDialog::closeEvent, which hides it.
    position.WriteBool("FDiChan", "PanelVisible", panel_->isVisible());
    position.WriteBool("FDiChan", "StatusBar", status_->isVisible());
    position.WriteBool("FDiChan", "KeepA4", keep_a4_->isChecked());
    // A layout that cannot be written is only logged; the window closes all the same.
    if (!position.UpdateFile()) WriteLog("Не удалось записать %s", PositionFileName.c_str());
  }
  QDialog::closeEvent(event);
}

void TFDiChan::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Keeps the window at least 200 wide. The resize may bring a second event here, which finds 200
  // and goes no further.
  if (width() < 200) resize(200, height());
  // The grid takes its new width first: the shares are of that width.
  if (layout() != nullptr) layout()->activate();
  LayOutColumns();
}

void TFDiChan::LayOutColumns() {
  const int client = grid_->viewport()->width();
  // Each column its share of the width, but never narrower than its head
  // (drawn 3 pixels in): what the narrow ones need comes off the name.
  const QFontMetrics metrics(grid_->horizontalHeader()->font());
  int widths[kColumns];
  int deficit = 0;
  for (int c = 0; c < kColumns; ++c) {
    // With a client width of 760 the mode column's 5 percent are 38 pixels and the name's 43
    // percent are 326. If the mode's head needs 50, the deficit is 12 and the name gets 314.
    const int share = client * kWidthPercent[c] / 100;
    const int head = metrics.horizontalAdvance(QString::fromUtf8(kTitles[c])) + 8;
    widths[c] = std::max(share, head);
    if (c != kColumns - 1) deficit += widths[c] - share;
  }
  const int name_head = metrics.horizontalAdvance(QString::fromUtf8(kTitles[kColumns - 1])) + 8;
  // The name column gives way only down to its own head. In a very narrow window the columns
  // together may therefore be wider than the viewport.
  widths[kColumns - 1] = std::max(name_head, widths[kColumns - 1] - deficit);
  for (int c = 0; c < kColumns; ++c) grid_->setColumnWidth(c, widths[c]);
}

void TFDiChan::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Done once: showing the window again must not undo widths changed in the meantime.
  if (widths_applied_) return;
  widths_applied_ = true;
  // Widths set while the window is made give way to the layout of its
  // first resize: they are set once it has been shown.
  QTimer::singleShot(0, this, [this] { ApplyColumnWidths(); });
}

void TFDiChan::ApplyColumnWidths() {
  for (int c = 0; c < kColumns; ++c) {
    const int width = remembered_widths_[static_cast<size_t>(c)];
    // A remembered width of 0 would hide the column, so such a column keeps the width
    // LayOutColumns gave it.
    if (width > 0) grid_->setColumnWidth(c, width);
  }
}

// ---------------------------------------------------------------- TFTemplate

TFTemplate::TFTemplate(TFDiChan* editor) : ormix_dialog(editor), editor_(editor) {
  setObjectName(QStringLiteral("FTemplate"));
  // The window deletes itself when closed, so the editor must drop its pointer in time; closeEvent
  // sees to that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setWindowTitle(QString::fromUtf8("Шаблоны устройства "));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ListBox1"));
  layout->addWidget(list_, 1);
  auto* addition_group = new QGroupBox(QString::fromUtf8("Дополнение к названию (место установки)"), this);
  auto* addition_layout = new QVBoxLayout(addition_group);
  addition_ = new QLineEdit(addition_group);
  addition_->setObjectName(QStringLiteral("Edit1"));
  addition_layout->addWidget(addition_);
  layout->addWidget(addition_group);
  auto* start_group = new QGroupBox(QString::fromUtf8("Начальный адрес каналов"), this);
  auto* start_layout = new QVBoxLayout(start_group);
  start_ = new QLineEdit(start_group);
  start_->setObjectName(QStringLiteral("EditLma"));
  start_layout->addWidget(start_);
  layout->addWidget(start_group);
  auto* buttons = new QHBoxLayout();
  insert_ = new QPushButton(QString::fromUtf8("Вставить шаблон"), this);
  insert_->setObjectName(QStringLiteral("ButtonInsert"));
  // Stays disabled until LoadTemplates has found at least one template to insert.
  insert_->setEnabled(false);
  stay_ = new QToolButton(this);
  stay_->setObjectName(QStringLiteral("SpeedButtonZ"));
  stay_->setCheckable(true);
  stay_->setText(QStringLiteral("Z"));
  buttons->addWidget(insert_, 1);
  buttons->addWidget(stay_);
  layout->addLayout(buttons);
  connect(insert_, &QPushButton::clicked, this, &TFTemplate::ButtonInsertClick);
  connect(list_, &QListWidget::itemActivated, this, [this] { ButtonInsertClick(); });
}

void TFTemplate::closeEvent(QCloseEvent* event) {
  // The editor is told before the base class goes on with the close, after which the window is
  // deleted and its pointer would dangle.
  editor_->TemplateWindowClosed(this);
  QDialog::closeEvent(event);
}

int TFTemplate::LoadTemplates(const std::string& block_name) {
  block_name_ = block_name;
  list_->clear();
  insert_->setEnabled(false);
  // The name is added to the title as it stands, so this method is meant to be called once for a
  // window, as SpeedButtonTemplateClick does.
  setWindowTitle(windowTitle() + U(block_name));
  // No value means the template file could not be read, which is reported; an empty list means it
  // holds nothing for this block, and Insert just stays disabled.
  const auto names = LoadTemplateNames(TemplateFilePath(), block_name);
  if (!names) {
    Box("Не найден файл шаблонов...", "Template.txt", MB_OK | MB_ICONERROR);
    return 0;
  }
  for (const std::string& name : *names) list_->addItem(U(name));
  if (list_->count() > 0) {
    insert_->setEnabled(true);
    list_->setCurrentRow(0);
  }
  return list_->count();
}

void TFTemplate::ButtonInsertClick() {
  QListWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  // A start address whose levels are not whole numbers inserts nothing.
  const std::string typed = start_->text().toStdString();
  const std::optional<GKADRINFO> start = ReadTypedAddress(typed);
  if (!start) {
    Box(StartAddressRefusal(typed), "Неправильные данные", MB_OK | MB_ICONWARNING);
    start_->setFocus();
    return;
  }
  // The template is looked up by its header, the block's name and the template's joined by "=":
  // block "B" and template "T" give "B=T".
  editor_->InsertTemplate(block_name_ + "=" + item->text().toStdString(), addition_->text().toStdString(), *start);
  // Closing comes last, after the fields have been read; with the Z button pressed the window
  // stays for the next insertion.
  if (!stay_->isChecked()) close();
}

}  // namespace recorder
