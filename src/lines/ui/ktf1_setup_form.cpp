/*
 * Shows the EPROM cells of a KTF1 board in a table and lets the operator edit, file, compare and
 * program them. settings_ holds the values, marks, refusals and messages, and the window is
 * redrawn from it. A button or a double click runs a handler, which asks for a path or a number if
 * it needs one, hands the work to settings_ and then calls ShowValues or ShowMessages. The board
 * is reached through the window that opened the dialog, so that window must outlive it. The
 * painter takes the meaning of a cell from the background colour ShowValues gave it.
 */
#include "lines/ui/ktf1_setup_form.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/ui/gradients.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "lines/ui/ktf1_form.h"

namespace lines {

namespace {

constexpr const char* kKtf1SetupFilter = "Файл настроек KTF1 (*.ktf)|*.ktf";

void Ktf1SetupBox(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

// A cancelled dialog and an empty file name both come back as an empty string, which the callers
// take as "do nothing". `kind` is "savefile" or "openfile".
std::string Ktf1SetupFileDialog(const char* kind) {
  DialogRequest request;
  request.kind = kind;
  request.text = kKtf1SetupFilter;
  request.value = "ktf";
  const DialogAnswer answer = foundation::RunDialog(request);
  return answer.button == IDOK ? answer.value : std::string();
}

// The cells: shaded from the top in the row's colour, a selected cell blue
// with white text (red where the value was marked); the description line
// by line, 8 pixels from the left and 24 pixels a line, the other texts
// centred.
class Ktf1SetupCellPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    // The cell numbers have no colour of their own: white, as the head.
    const QVariant background = index.data(Qt::BackgroundRole);
    // The number has blue in the high byte and red in the low one: the QColor(255, 255, 0) of a
    // marked cell arrives as 0x00FFFF, and the selection's 0xFF0000 is blue.
    const uint32_t back =
        background.isValid() ? foundation::ColorValue(background.value<QBrush>().color()) : 0xFFFFFFu;
    QColor ink = index.data(Qt::ForegroundRole).value<QBrush>().color();
    if (!index.data(Qt::ForegroundRole).isValid()) ink = Qt::black;
    // A mark is recognised by its exact yellow alone, so a new shade in ShowValues has to be
    // changed here too.
    const bool marked = back == 0x00FFFFu;
    const bool selected = option.state & QStyle::State_Selected;
    // The view uses the same painter for other cells, so the pen set here must not stay behind.
    painter->save();
    FillCellShaded(*painter, r, selected ? 0xFF0000u : back);
    painter->setPen(selected ? (marked ? QColor(255, 0, 0) : QColor(Qt::white)) : ink);
    const QString text = index.data().toString();
    if (index.column() == 6) {
      // At most 800 characters are drawn, and a line longer than 255 ends the text: it and the
      // lines after it are left out.
      const QStringList lines = text.left(800).split('\n');
      for (int k = 0; k < lines.size(); ++k) {
        if (lines[k].size() > 255) break;
        // Line k starts 24 * k + 4 pixels down, so the third one is at 52. The constructor gives a
        // row 24 pixels for each line; the two places must change together.
        painter->drawText(QRect(r.left() + 8, r.top() + 24 * k + 4, r.width() - 8, 24), Qt::AlignLeft | Qt::AlignTop,
                          lines[k]);
      }
    } else {
      painter->drawText(r, Qt::AlignCenter, text);
    }
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Makes up for the left indent in paint(); without it a width taken from this hint would be 8
    // pixels short for the longest line.
    if (index.column() == 6) size.rwidth() += 8;
    return size;
  }
};

// The column widths in a view `width` pixels wide: shares of the width less
// 3, 5 per cent for each of the six short columns and 70 for the
// description, none narrower than its head and texts.
std::array<int, 7> ColumnShares(const QTableWidget* grid, int width) {
  std::array<int, 7> shares{};
  // A view 903 pixels wide leaves 900: 45 for each short column and 630 for the description. Where
  // texts need more than their share, the sum can pass the view's width and the grid scrolls
  // sideways.
  const int room = width - 3;
  for (int c = 0; c < 6; ++c) shares[static_cast<size_t>(c)] = std::max(room * 5 / 100, foundation::ColumnNeed(grid, c));
  shares[6] = std::max(room * 70 / 100, foundation::ColumnNeed(grid, 6));
  return shares;
}

void ShareColumns(QTableWidget* grid) {
  // The viewport's width excludes the frame and a visible vertical scroll bar, so the shares are
  // cut from what can really be seen.
  const std::array<int, 7> shares = ColumnShares(grid, grid->viewport()->width());
  for (int c = 0; c < 7; ++c) grid->setColumnWidth(c, shares[static_cast<size_t>(c)]);
}

// Shares the columns out again whenever the grid's viewport changes its
// width: also when the window is first shown, after the window's own
// resize, which comes before its children are laid out.
class ViewportResizes final : public QObject {
 public:
  // The grid is the parent and deletes the filter along with itself, so whoever creates one need
  // not keep the pointer.
  explicit ViewportResizes(QTableWidget* grid) : QObject(grid), grid_(grid), viewport_(grid->viewport()) {
    viewport_->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Resize) ShareColumns(grid_);
    // The event is only watched: returning false lets the viewport handle its own resize.
    return false;
  }

 private:
  QTableWidget* grid_;
  QObject* viewport_;
};

// The narrowest view whose shares hold every column whole, the longest
// description line (over a hundred characters) too.
int ViewWidthForColumns(const QTableWidget* grid) {
  // Width 0 gives the bare needs, and each round widens the view to the last total, since wider
  // views have wider shares. With needs of 40 for each short column and 1000 for the description
  // the totals run 1240, 1366, 1408, 1420, and 1420 then holds itself. The round limit bounds the
  // loop.
  int width = 0;
  for (int round = 0; round < 32; ++round) {
    const std::array<int, 7> shares = ColumnShares(grid, width);
    const int total = std::accumulate(shares.begin(), shares.end(), 0);
    if (total <= width) break;
    width = total;
  }
  return width;
}

}  // namespace

// Builds the table with its fixed texts first and asks the board for values last. board_window
// must not be null: its board is used before the constructor returns.
TKtf1Setup::TKtf1Setup(TFKtf1* board_window) : QDialog(board_window), board_window_(board_window) {
  setObjectName("Ktf1Setup");
  setWindowTitle(foundation::U("Настройка платы KTF1"));
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  StringGrid1 = new QTableWidget(kKtf1EpromCells, 7, splitter);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"N", foundation::U("Знач"), foundation::U("Мин"), foundation::U("Макс"),
                                          foundation::U("Ед"), foundation::U("Сокр"), foundation::U("Описание")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setItemDelegate(new Ktf1SetupCellPainter(StringGrid1));
  for (int cell = 0; cell < kKtf1EpromCells; ++cell) {
    const Ktf1CellInfo info = Ktf1Cell(cell);
    QString description = foundation::U(info.description);
    // The descriptions use '@' as a line break. The row height below counts the breaks, so a text
    // with two of them gets three lines and 72 pixels.
    description.replace('@', '\n');
    const QString texts[7] = {QString::number(cell), QString(), QString::number(info.min), QString::number(info.max),
                              foundation::U(info.unit), foundation::U(info.mnemonic), description};
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      // Column 1 gets its colour from ShowValues; column 0 is left without one, which the painter
      // draws white.
      if (c >= 2) item->setBackground(QColor(0, 255, 0));
      StringGrid1->setItem(cell, c, item);
    }
    StringGrid1->setRowHeight(cell, 24 * static_cast<int>(description.count('\n') + 1));
  }
  ListBox1 = new QListWidget(splitter);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction(foundation::U("Очистить окно сообщений"), ListBox1);
  ListBox1->addAction(clear);
  connect(clear, &QAction::triggered, this, [this] { ListBox1->clear(); });
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  // The order here fixes the indexes 0 to 5 used by the connections below, so a button put in
  // between shifts the handlers after it.
  const std::pair<const char*, const char*> captions[] = {
      {"ButtonRenew", "Обновить"},  {"ButtonSave", "Сохранить"},          {"ButtonLoad", "Загрузить"},
      {"ButtonCompare", "Сравнить"}, {"ButtonProgram", "Программировать"}, {"ButtonClose", "Закрыть"}};
  QPushButton* made[6] = {};
  for (int i = 0; i < 6; ++i) {
    made[i] = new QPushButton(foundation::U(captions[i].second), this);
    made[i]->setObjectName(captions[i].first);
    buttons->addWidget(made[i]);
  }
  layout->addLayout(buttons);
  connect(made[0], &QPushButton::clicked, this, [this] { Renew(); });
  connect(made[1], &QPushButton::clicked, this, [this] { SaveFile(); });
  connect(made[2], &QPushButton::clicked, this, [this] { LoadFile(); });
  connect(made[3], &QPushButton::clicked, this, [this] { CompareFile(); });
  connect(made[4], &QPushButton::clicked, this, [this] { ProgramBoard(); });
  connect(made[5], &QPushButton::clicked, this, [this] { close(); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditCell(row); });

  new ViewportResizes(StringGrid1);
  // Opens wide enough that every column is in view and whole.
  const QMargins margins = layout->contentsMargins();
  // The needed view is inside the grid's frame and beside its vertical scroll bar, so both are
  // added to get the grid's outer width; the layout margins follow in resize().
  const int view = ViewWidthForColumns(StringGrid1) + 2 * StringGrid1->frameWidth() +
                   StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1);
  resize(std::max(900, view + margins.left() + margins.right()), 600);
  // Comes after resize(), so that the default size does not override what is loaded. Without an
  // ini file the default stays.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
  // The link is begun only if the board has no EPROM loaded yet, and before ShowImage takes the
  // board's contents.
  if (!board_window_->board().eprom_loaded()) board_window_->board().BeginLink();
  settings_.ShowImage(board_window_->board());
  ShowValues();
}

// Redraws column 1 from the parallel lists in settings_, one entry per cell, then adds the new
// messages. A cell without a value is shown empty and white.
void TKtf1Setup::ShowValues() {
  for (int cell = 0; cell < kKtf1EpromCells; ++cell) {
    const size_t n = static_cast<size_t>(cell);
    QTableWidgetItem* item = StringGrid1->item(cell, 1);
    const auto& value = settings_.values()[n];
    item->setText(value ? QString::number(*value) : QString());
    // A refusal is tested first, so a cell that is both refused and marked shows as refused.
    if (settings_.refused()[n]) {
      item->setBackground(QColor(255, 128, 128));
      item->setForeground(Qt::black);
    } else if (settings_.marks()[n]) {
      item->setBackground(QColor(255, 255, 0));
      item->setForeground(QColor(255, 0, 0));
    } else {
      item->setBackground(value ? QColor(0, 255, 0) : QColor(255, 255, 255));
      item->setForeground(Qt::black);
    }
  }
  ShowMessages();
}

// shown_messages_ counts the messages already listed, so only newer ones are added: after five
// shown, a log of seven adds the last two. A log that got shorter is listed from its start.
// Clearing the list box leaves the count alone, so old messages do not return.
void TKtf1Setup::ShowMessages() {
  const auto& messages = settings_.messages();
  if (messages.size() < shown_messages_) shown_messages_ = 0;
  for (; shown_messages_ < messages.size(); ++shown_messages_)
    ListBox1->addItem(foundation::U(messages[shown_messages_]));
  if (ListBox1->count() > 0) ListBox1->scrollToBottom();
}

void TKtf1Setup::Renew() {
  settings_.Renew(board_window_->board());
  ShowValues();
}

// The prompt starts with the present value, or empty for a cell without one. Anything but OK
// leaves the cell as it was.
void TKtf1Setup::EditCell(int row) {
  if (row < 0 || row >= kKtf1EpromCells) return;
  const auto& current = settings_.values()[static_cast<size_t>(row)];
  std::string value = current ? std::to_string(*current) : std::string();
  if (InputStringWithPrompt("Ячейка номер " + std::to_string(row), "Введите новое значение...", value, 0, 0, false,
                            false) != IDOK)
    return;
  // A cell holds one byte: a value outside 0..255 is refused, not cut.
  const std::optional<int64_t> number = foundation::ReadFieldInteger(value, 0, 255);
  if (!number) {
    Ktf1SetupBox(foundation::FieldRangeMessage(value, 0, 255));
    return;
  }
  // The number is already within 0..255, so the cast loses nothing. The cell's own minimum and
  // maximum are not tested here.
  settings_.Edit(row, static_cast<int>(*number));
  ShowValues();
}

void TKtf1Setup::SaveFile() {
  const std::string path = Ktf1SetupFileDialog("savefile");
  if (path.empty()) return;
  std::string reason;
  if (!settings_.Save(path, &reason)) Ktf1SetupBox(reason);
  // Saving changes no cell on the screen, so the messages alone are refreshed.
  ShowMessages();
}

void TKtf1Setup::LoadFile() {
  const std::string path = Ktf1SetupFileDialog("openfile");
  if (path.empty()) return;
  // Nothing is returned to the operator directly: the outcome shows in the cells and messages that
  // ShowValues redraws.
  settings_.Load(path);
  ShowValues();
}

void TKtf1Setup::CompareFile() {
  const std::string path = Ktf1SetupFileDialog("openfile");
  if (path.empty()) return;
  settings_.Compare(path, nullptr);
  ShowValues();
}

// A failed read before and after writing gives the same box. Whatever the outcome, the table is
// redrawn afterwards, so marks and messages left by a failed attempt are seen too.
void TKtf1Setup::ProgramBoard() {
  switch (settings_.Program(board_window_->board())) {
    case Ktf1Settings::ProgramResult::kReadFailed:
    case Ktf1Settings::ProgramResult::kReloadFailed:
      Ktf1SetupBox("Не удается прочитать содержимое EPROM платы...");
      break;
    case Ktf1Settings::ProgramResult::kWriteFailed: Ktf1SetupBox("Не удалось записать в EPROM ..."); break;
    case Ktf1Settings::ProgramResult::kMismatch: Ktf1SetupBox("При проверке обнаружены несовпадения..."); break;
    default: break;
  }
  ShowValues();
}

void TKtf1Setup::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShareColumns(StringGrid1);
}

// The placement is stored while the window is still open, before QDialog::done hides it. closed_
// is set before the restart and its message box, so a second call, even one arriving while the box
// is up, goes straight to the base class and does not restart the board again.
void TKtf1Setup::done(int result) {
  if (!closed_) {
    closed_ = true;
    if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
    // The board restarts, so its window loads the EPROM and tests the
    // password again at its next poll.
    if (!board_window_->board().Restart()) Ktf1SetupBox("Не удалось выполнить перезапуск...");
  }
  QDialog::done(result);
}

}  // namespace lines
