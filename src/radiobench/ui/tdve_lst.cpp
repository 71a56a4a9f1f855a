/*
 * Edits two tables of fixed size, receivers and packet servers, in a tabbed dialog. The texts live
 * in rows_; the grids show copies of them, and the panel beside each grid edits its current row.
 * Typing in a panel goes through SetTdveCell or SetServerCell, which change the row and the grid
 * cell together, while a deletion changes rows_ and then refills both grids through ShowRows. The
 * constructor loads the window, the grids and the lists from the ini file, and done() stores them
 * again, so edits reach the file only as the dialog closes.
 */
#include "radiobench/ui/tdve_lst.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "site/site_list.h"

namespace {

// A static inside the function is built at the first call, so a tester may be installed even while
// other static objects are still being set up. The reference lets SetRadioServerTester replace the
// very object that the dialog reads.
RadioServerTester& InstalledRadioServerTester() {
  static RadioServerTester tester;
  return tester;
}

// Row 0 serves as the heading, hence the hidden Qt headers, and the row count includes it. The
// column count must match the loops in ShowRows: 5 for receivers, 6 for servers. Cells are not
// edited in place, since a text typed there would not reach rows_.
QTableWidget* TdveLstMakeGrid(QWidget* parent, const char* name, int columns) {
  auto* grid = new QTableWidget(radio::kTdveListRows, columns, parent);
  grid->setObjectName(name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Narrow until the rows are shown: each column then grows to its head
  // (row 0) and its texts, not Qt's default width.
  foundation::ColumnsFromContents(grid);
  foundation::KeepColumnsFitted(grid);  // a typed name or address widens its column
  return grid;
}

// The lowest byte is red, the next green, the third blue: 0x0000FF gives pure red and 0xFF0000
// pure blue.
QColor TdveLstColour(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Both grids draw their cells themselves: the fading fill of the cell's
// colour, the server picture, the text centred (at least 1 pixel in).
class TdveLstCellPainter final : public QStyledItemDelegate {
 public:
  // Keeps a reference to the rows, not a copy, so a repaint is enough to show an edit; the rows
  // must exist for as long as cells are painted.
  TdveLstCellPainter(QObject* parent, const radio::TdveListRows& rows, bool servers)
      : QStyledItemDelegate(parent), rows_(rows), servers_(servers) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The look is worked out from rows_, but the text below comes from the grid item. Both must
    // therefore be changed together, as the cell setters do.
    const radio::TdveListCellLook look =
        radio::TdveListCellLookOf(rows_, servers_, index.row(), index.column(), selected);
    const QRect r = option.rect;
    painter->save();
    FillRectFadingGradient(*painter, r, look.background);
    if (look.server_picture) {
      const QIcon icon = option.widget ? option.widget->style()->standardIcon(QStyle::SP_DriveNetIcon) : QIcon();
      // The picture leaves 3 pixels free above and below: a cell 40 wide and 24 high gives a side
      // of 18. In a cell of less than 7 pixels the side stays at 1, never zero or negative.
      const int side = std::max(1, std::min(r.width(), r.height()) - 6);
      painter->drawPixmap(r.left() + 3, r.top() + 3, icon.pixmap(side, side));
    }
    QFont font = option.font;
    font.setBold(look.bold);
    painter->setFont(font);
    painter->setPen(TdveLstColour(look.text));
    painter->setBrush(Qt::NoBrush);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // In a cell 100 pixels wide a text of 60 starts 20 in. A text of 120 would start at -10, so it
    // is held at 1: its beginning stays readable and its end is cut.
    const int left = std::max(r.left() + 1, r.left() + (r.width() - width) / 2);
    painter->drawText(QRect(left, r.top(), r.right() - left + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
  }

 private:
  const radio::TdveListRows& rows_;
  bool servers_;
};

QLineEdit* TdveLstEdit(QWidget* parent, QFormLayout* form, const char* name, const char* label) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  form->addRow(foundation::U(label), edit);
  return edit;
}

}  // namespace

// Hands back the tester installed before, so that a caller can restore it. A dialog already open
// keeps its button as it was, because the enabled state is set only in the constructor.
RadioServerTester SetRadioServerTester(RadioServerTester tester) {
  return std::exchange(InstalledRadioServerTester(), std::move(tester));
}

// When both `ini` and ParamsIni are null, ini_ stays null and the dialog works on rows_ alone:
// nothing is loaded and done() stores nothing.
TTdveLst::TTdveLst(QWidget* owner, TFastIniFile* ini) : QDialog(owner), ini_(ini ? ini : ParamsIni) {
  setObjectName("TdveLst");
  setWindowTitle(foundation::U("Список дополнительных блоков ТДВ-Э"));
  resize(720, 420);
  auto* top = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  top->addWidget(PageControl1);

  auto* page1 = new QWidget(PageControl1);
  auto* page1_layout = new QHBoxLayout(page1);
  StringGrid1 = TdveLstMakeGrid(page1, "StringGrid1", 5);
  // A view does not own its delegate; the grid is passed as parent so that it deletes the delegate
  // with itself.
  StringGrid1->setItemDelegate(new TdveLstCellPainter(StringGrid1, rows_, false));
  page1_layout->addWidget(StringGrid1, 1);
  PanelConn = new QWidget(page1);
  PanelConn->setObjectName("PanelConn");
  auto* conn_layout = new QVBoxLayout(PanelConn);
  conn_layout->addWidget(new QLabel(foundation::U("Подключение"), PanelConn));
  ListBoxConn = new QListWidget(PanelConn);
  ListBoxConn->setObjectName("ListBoxConn");
  conn_layout->addWidget(ListBoxConn);
  conn_layout->addWidget(new QLabel(foundation::U("Адреса ТДВ-Э"), PanelConn));
  EditAdr = new QLineEdit(PanelConn);
  EditAdr->setObjectName("EditAdr");
  conn_layout->addWidget(EditAdr);
  CheckBoxAuto = new QCheckBox(foundation::U("Автопоиск ТДВ-Э"), PanelConn);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  conn_layout->addWidget(CheckBoxAuto);
  BitBtnDelete = new QPushButton(foundation::U("Удалить"), PanelConn);
  BitBtnDelete->setObjectName("BitBtnDelete");
  conn_layout->addWidget(BitBtnDelete);
  page1_layout->addWidget(PanelConn);
  PageControl1->addTab(page1, foundation::U("ТДВ-Э объектов ORMIX"));

  auto* page2 = new QWidget(PageControl1);
  auto* page2_layout = new QHBoxLayout(page2);
  StringGrid2 = TdveLstMakeGrid(page2, "StringGrid2", 6);
  StringGrid2->setItemDelegate(new TdveLstCellPainter(StringGrid2, rows_, true));
  page2_layout->addWidget(StringGrid2, 1);
  PanelClient = new QWidget(page2);
  PanelClient->setObjectName("PanelClient");
  auto* client_layout = new QVBoxLayout(PanelClient);
  auto* client_form = new QFormLayout();
  client_layout->addLayout(client_form);
  EditClientName = TdveLstEdit(PanelClient, client_form, "EditClientName", "Название");
  EditClientIp = TdveLstEdit(PanelClient, client_form, "EditClientIp", "IP Адрес");
  EditClientLogin = TdveLstEdit(PanelClient, client_form, "EditClientLogin", "Логин");
  EditClientPassword = TdveLstEdit(PanelClient, client_form, "EditClientPassword", "Пароль");
  BitBtnTestServer = new QPushButton(foundation::U("Проверить"), PanelClient);
  BitBtnTestServer->setObjectName("BitBtnTestServer");
  BitBtnTestServer->setEnabled(static_cast<bool>(InstalledRadioServerTester()));
  client_layout->addWidget(BitBtnTestServer);
  BitBtnDelServer = new QPushButton(foundation::U("Удалить"), PanelClient);
  BitBtnDelServer->setObjectName("BitBtnDelServer");
  client_layout->addWidget(BitBtnDelServer);
  client_layout->addStretch();
  page2_layout->addWidget(PanelClient);
  PageControl1->addTab(page2, foundation::U("Cерверы радиопакетов"));

  BitBtnClose = new QPushButton("OK", this);
  BitBtnClose->setObjectName("BitBtnClose");
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  bottom->addWidget(BitBtnClose);
  bottom->addStretch();
  top->addLayout(bottom);

  // A list row has the same index as its record in SiteRecords, and both StringGrid1Click and
  // ListBoxConnDblClick count on it. That is why a site without a name gets "?" instead of being
  // left out.
  for (int i = 0; i < SiteCount && i < static_cast<int>(SiteRecords.size()); ++i) {
    const std::string& name = SiteRecords[i].Name;
    ListBoxConn->addItem(foundation::U(name.empty() ? "?" : name));
  }

  connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::accept);
  // The current cell also moves by keyboard, so the panels follow currentCellChanged and not mouse
  // clicks.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this] { StringGrid1Click(); });
  connect(StringGrid2, &QTableWidget::currentCellChanged, this, [this] { StringGrid2Click(); });
  connect(ListBoxConn, &QListWidget::itemDoubleClicked, this, [this] { ListBoxConnDblClick(); });
  // textEdited, like clicked on the check box, comes only from the user. When StringGrid1Click or
  // StringGrid2Click fills the fields by code, nothing is written back into the rows. The numbers
  // passed are columns of the row.
  connect(EditAdr, &QLineEdit::textEdited, this, [this](const QString& t) { SetTdveCell(3, t.toStdString()); });
  connect(CheckBoxAuto, &QCheckBox::clicked, this,
          [this](bool on) { SetTdveCell(4, on ? radio::kTdveAutoText : ""); });
  connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
  connect(BitBtnDelServer, &QPushButton::clicked, this, [this] { BitBtnDelServerClick(); });
  connect(BitBtnTestServer, &QPushButton::clicked, this, [this] { BitBtnTestServerClick(); });
  connect(EditClientName, &QLineEdit::textEdited, this, [this](const QString& t) { SetServerCell(2, t.toStdString()); });
  connect(EditClientIp, &QLineEdit::textEdited, this, [this](const QString& t) { SetServerCell(3, t.toStdString()); });
  connect(EditClientLogin, &QLineEdit::textEdited, this,
          [this](const QString& t) { SetServerCell(4, t.toStdString()); });
  connect(EditClientPassword, &QLineEdit::textEdited, this,
          [this](const QString& t) { SetServerCell(5, t.toStdString()); });

  // FormCreate.
  if (ini_) {
    foundation::LoadForm(*ini_, this);
    foundation::LoadGrid(*ini_, StringGrid1);
    foundation::LoadGrid(*ini_, StringGrid2);
    // Damaged lists are named and kept in the file as they are: the window
    // shows no rows and does not write its empty lists over them.
    std::string refusal;
    lists_refused_ = !rows_.Load(*ini_, &refusal);
    if (lists_refused_) ShowErrorMessage("%s", refusal.c_str());
  }
  ShowRows();
  PageControl1->setCurrentIndex(0);
  // Row 1 is the first below the heading. The signal comes only if the current cell really
  // changes, so the panels are also filled by the direct calls that follow.
  StringGrid1->setCurrentCell(1, 1);
  StringGrid2->setCurrentCell(1, 2);
  StringGrid1Click();
  StringGrid2Click();
}

// Gives -1 when the grid has no current cell, which is why the users of the row check its range.
int TTdveLst::Row1() const { return StringGrid1->currentRow(); }
int TTdveLst::Row2() const { return StringGrid2->currentRow(); }

void TTdveLst::ShowRows() {
  // While filling_ is set the cell setters return at once, so nothing set off by replacing the
  // items can write into rows_.
  filling_ = true;
  for (int r = 0; r < radio::kTdveListRows; ++r) {
    // setItem takes ownership of the new item and deletes the old one; a pointer got from item()
    // must not be kept across this call.
    for (int c = 0; c < 5; ++c)
      StringGrid1->setItem(r, c, new QTableWidgetItem(foundation::U(rows_.tdve[r][c])));
    for (int c = 0; c < 6; ++c)
      StringGrid2->setItem(r, c, new QTableWidgetItem(foundation::U(rows_.servers[r][c])));
  }
  filling_ = false;
  PaintRows();
  foundation::FitColumnsNow(StringGrid1);
  foundation::FitColumnsNow(StringGrid2);
}

// Row 0 and column 0 bold (the columns fit their texts so); the colours
// are the cell painter's (TdveListCellLookOf).
void TTdveLst::PaintRows() {
  for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
    for (int r = 0; r < grid->rowCount(); ++r) {
      for (int c = 0; c < grid->columnCount(); ++c) {
        QTableWidgetItem* item = grid->item(r, c);
        if (!item) continue;
        QFont f = item->font();
        f.setBold(r == 0 || c == 0);
        item->setFont(f);
      }
    }
    // The painter takes its colours from rows_, which the grid does not watch, so a full redraw is
    // asked for here.
    grid->viewport()->update();
  }
}

// Shows the current row in the panel, or hides the panel for a row that cannot be edited.
// Selecting a site here stores nothing; only a double click does.
void TTdveLst::StringGrid1Click() {
  const int row = Row1();
  const bool editable = rows_.TdveRowEditable(row);
  PanelConn->setVisible(editable);
  if (!editable) return;
  const auto& cells = rows_.tdve[row];
  ListBoxConn->setCurrentRow(-1);
  ListBoxConn->clearSelection();
  // The site is found again by its name, and the first of equal names wins. An empty name selects
  // nothing, even if some site has no name either.
  for (int i = 0; i < SiteCount && i < ListBoxConn->count(); ++i)
    if (!cells[1].empty() && SiteRecords[i].Name == cells[1]) {
      ListBoxConn->setCurrentRow(i);
      break;
    }
  EditAdr->setText(foundation::U(cells[3]));
  CheckBoxAuto->setChecked(cells[4] == radio::kTdveAutoText);
}

// Server counterpart of StringGrid1Click: columns 2 to 5 go to the four fields, and the hidden
// panel keeps its old texts.
void TTdveLst::StringGrid2Click() {
  const int row = Row2();
  const bool editable = rows_.ServerRowEditable(row);
  PanelClient->setVisible(editable);
  if (!editable) return;
  const auto& cells = rows_.servers[row];
  EditClientName->setText(foundation::U(cells[2]));
  EditClientIp->setText(foundation::U(cells[3]));
  EditClientLogin->setText(foundation::U(cells[4]));
  EditClientPassword->setText(foundation::U(cells[5]));
}

// Takes the chosen site into the current row. Column 2 is derived from the name in column 1, so
// the two are always set together here. Sites with a blank name, those shown as "?" included, are
// passed over.
void TTdveLst::ListBoxConnDblClick() {
  const int i = ListBoxConn->currentRow();
  if (i < 0 || i >= SiteCount) return;
  const std::string& name = SiteRecords[i].Name;
  if (QString::fromStdString(name).trimmed().isEmpty()) return;
  SetTdveCell(1, name);
  SetTdveCell(2, radio::TdveEntryConnText(name));
}

// Writes one cell of the current row to rows_ and the grid. Row 0, the heading, and -1, no current
// row, are refused. The column is not checked: callers pass 1 to 4. The grid item exists because
// ShowRows has filled every cell.
void TTdveLst::SetTdveCell(int column, const std::string& text) {
  const int row = Row1();
  if (filling_ || row < 1 || row >= radio::kTdveListRows) return;
  rows_.tdve[row][column] = text;
  StringGrid1->item(row, column)->setText(foundation::U(text));
  PaintRows();
}

// Does for the server table what SetTdveCell does for receivers; callers pass columns 2 to 5.
void TTdveLst::SetServerCell(int column, const std::string& text) {
  const int row = Row2();
  if (filling_ || row < 1 || row >= radio::kTdveListRows) return;
  rows_.servers[row][column] = text;
  StringGrid2->item(row, column)->setText(foundation::U(text));
  PaintRows();
}

// Deleting leaves the current cell where it was, so no signal comes, and the panel must be
// refilled by hand with what the row now holds.
void TTdveLst::BitBtnDeleteClick() {
  rows_.DeleteTdveRow(Row1());
  ShowRows();
  StringGrid1Click();
}

void TTdveLst::BitBtnDelServerClick() {
  rows_.DeleteServerRow(Row2());
  ShowRows();
  StringGrid2Click();
}

// Tests the server of the current row through the installed tester; a row without an address is
// left alone.
void TTdveLst::BitBtnTestServerClick() {
  const int row = Row2();
  if (row < 1 || row >= radio::kTdveListRows) return;
  auto& cells = rows_.servers[row];
  if (cells[3].empty()) return;
  const auto& tester = InstalledRadioServerTester();
  if (!tester) return;
  const auto made = radio::MakeRadioServerEntry(cells[2], cells[3], cells[4], cells[5]);
  if (!made) {
    // A port that is no port: no test against a port the operator never wrote.
    const std::string& host = cells[3];
    // The port is what follows the first colon: "host:99999" gives "99999". Without a colon find()
    // returns npos, npos + 1 wraps to 0, and the whole text is named.
    ShowErrorMessage("%s", ("Порт: " + foundation::FieldRangeMessage(host.substr(host.find(':') + 1), 0, 65535))
                                           .c_str());
    return;
  }
  // The tester works on a copy, so what it changes in the entry does not reach the row by itself.
  radio::RADIOCLIENT_ENTRY entry = *made;
  tester(this, entry);
  // A name the operator has typed is kept; only an empty one is filled from the entry.
  if (!cells[2].empty()) return;
  std::string name = radio::RadioServerEntryName(entry);
  // Keeps the first line, at most 63 bytes: "ab\rcd" becomes "ab", and a name without '\r' stays
  // whole up to that limit.
  name = name.substr(0, name.find('\r')).substr(0, 63);
  SetServerCell(2, name);
  EditClientName->setText(foundation::U(name));
}

// OK, Esc and the window's close button all arrive here, so no way of closing discards the edits.
void TTdveLst::done(int result) {
  // FormClose: whatever the way the window closes, the lists are written.
  if (ini_) {
    foundation::StoreForm(*ini_, this);
    foundation::StoreGrid(*ini_, StringGrid1);
    foundation::StoreGrid(*ini_, StringGrid2);
    if (!lists_refused_) rows_.Store(*ini_);
  }
  // Called last, since it hides the window and ends a modal run: the ini object is up to date
  // before the caller goes on.
  QDialog::done(result);
}

