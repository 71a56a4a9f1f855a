/*
 * Shows a list of lifts or signals as a three-column grid with status panels below it, in a modal
 * window. An opener makes the view on its stack, hands it the data, runs it and returns the
 * result. The base class builds the grid, its export menu and the panels, and fills the rows; the
 * two derived views turn their data into rows and write the panel texts. Cell colours are worked
 * out by the delegate at paint time from the grid's own texts, so filling the grid is enough to
 * change the alarm look.
 */
#include "lift/ui/romb4_forms.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/window_params.h"

// Each points to a view on its opener's stack and is set only while that view runs, so it must not
// be kept after the opener returns.
TFormRomb4MB* FormRomb4MB = nullptr;
TFormRomb4Sig* FormRomb4Sig = nullptr;

namespace {

// The byte order is blue, green, red: 0x0000FF is red and 0xFF0000 is blue. WinColor turns such a
// value into a QColor.
constexpr uint32_t kRomb4Grey = 0xEFEFEF, kRomb4Red = 0x0000FF, kRomb4Lime = 0x00FF00, kRomb4Blue = 0xFF0000;

// The grid's cells: fixed row and column grey and bold, data cells lime,
// lifts in alarm red with white text and the alarm mark, the selection blue.
class Romb4CellPainter final : public QStyledItemDelegate {
 public:
  // The parent must be the QTableWidget itself, because paint() casts parent() to it without a
  // check.
  Romb4CellPainter(QObject* parent, bool lifts) : QStyledItemDelegate(parent), lifts_(lifts) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* grid = static_cast<const QTableWidget*>(parent());
    const int row = index.row(), column = index.column();
    const QString text = index.data().toString();
    const bool fixed = row == 0 || column == 0;
    // In the lifts view a non-empty text in column 2 marks the whole row as an alarm, so its name
    // turns red too. A row whose third item does not exist yet counts as having no alarm.
    const bool alarm = lifts_ && !grid->item(row, 2) ? false
                       : lifts_ ? !grid->item(row, 2)->text().isEmpty()
                                : false;
    uint32_t back = fixed ? kRomb4Grey : (alarm ? kRomb4Red : kRomb4Lime);
    QColor ink = fixed ? Qt::black : (alarm ? Qt::white : Qt::black);
    // The selected row's text takes the colour its background had, lime or red, so the alarm state
    // still shows on the blue.
    if (!fixed && (option.state & QStyle::State_Selected)) {
      ink = foundation::WinColor(back);
      back = kRomb4Blue;
    }
    // The painter is shared by the cells of the view, so the font, pen and brush set here are put
    // back by restore().
    p->save();
    FillRectFadingGradient(*p, option.rect, back);
    QFont font = option.font;
    font.setBold(fixed);
    p->setFont(font);
    p->setPen(ink);
    const QRect r = option.rect;
    // Here the text of column 2 is only a flag: an alarm draws the mark instead of it, and a row
    // without an alarm gets just the background.
    if (!fixed && lifts_ && column == 2) {
      if (alarm) {
        // The mark is a 16 pixel square centred in the cell: in a column 100 wide it starts (100 -
        // 16) / 2 = 42 pixels from the left.
        const QRect mark(r.left() + (r.width() - 16) / 2, r.top() + (r.height() - 16) / 2, 16, 16);
        p->setBrush(Qt::yellow);
        p->setPen(Qt::black);
        p->drawEllipse(mark.adjusted(1, 1, -1, -1));
        p->drawText(mark, Qt::AlignCenter, "!");
      }
    } else {
      const int width = p->fontMetrics().horizontalAdvance(text);
      // Names start 3 pixels from the left and other texts are centred. A text wider than its cell
      // also starts at 3, so that its beginning stays visible: in a cell 100 wide a text of 40
      // starts at 30, one of 120 at 3.
      const int x = !fixed && column == 1 ? r.left() + 3 : (width > r.width() ? r.left() + 3 : r.left() + (r.width() - width) / 2);
      p->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    p->restore();
  }

 private:
  bool lifts_;
};

}  // namespace

TFormRomb4Base::TFormRomb4Base(QWidget* owner, const char* name, const char* caption, const char* value_header,
                               bool lifts)
    : ormix_dialog(owner) {
  setObjectName(name);
  setWindowTitle(foundation::U(caption));
  resize(520, 420);
  auto* layout = new QVBoxLayout(this);
  // Row 0 serves as the header, since Qt's own headers are hidden. Row 1 gets its items here
  // because Fill() empties it without checking that they exist.
  StringGrid1 = new QTableWidget(2, 3, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setItemDelegate(new Romb4CellPainter(StringGrid1, lifts));
  StringGrid1->setColumnWidth(0, 40);
  StringGrid1->setColumnWidth(1, 300);
  StringGrid1->setColumnWidth(2, 100);
  const char* headers[3] = {"№", "Название", value_header};
  for (int c = 0; c < 3; ++c) {
    StringGrid1->setItem(0, c, new QTableWidgetItem(foundation::U(headers[c])));
    StringGrid1->setItem(1, c, new QTableWidgetItem);
  }
  layout->addWidget(StringGrid1);
  // With this policy Qt builds the context menu from the grid's own actions, which is why add()
  // attaches them to the grid and not to the window.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add = [this](const char* object, const char* text) {
    auto* a = new QAction(foundation::U(text), StringGrid1);
    a->setObjectName(object);
    StringGrid1->addAction(a);
    return a;
  };
  pmCopy = add("pmCopy", "Копировать");
  pmMicrosoftExcell = add("pmMicrosoftExcell", "Экспорт в Microsoft Excell");
  pmText = add("pmText", "Экспорт в текстовый файл");
  pmCSV = add("pmCSV", "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  connect(pmCopy, &QAction::triggered, this, [this] {
    // Without a current cell the row is -1; row 0 is the header. Neither is copied.
    const int row = StringGrid1->currentRow();
    if (row >= 1 && StringGrid1->item(row, 1)) CopyTextToClipboard(StringGrid1->item(row, 1)->text().toStdString());
  });
  connect(pmMicrosoftExcell, &QAction::triggered, this,
          [this] { ExportGridToExcel(this, StringGrid1, "Modbus ROMB4"); });
  connect(pmText, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(pmCSV, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });

  // One inner list per status bar, one width per panel. The lifts view needs the second bar for
  // ShowDeviceInfo().
  const std::vector<std::vector<int>> widths =
      lifts ? std::vector<std::vector<int>>{{200, 50}, {200, 200, 50}} : std::vector<std::vector<int>>{{200, 200, 50}};
  for (size_t b = 0; b < widths.size(); ++b) {
    auto* bar = new QHBoxLayout;
    std::vector<QLabel*> panels;
    for (size_t i = 0; i < widths[b].size(); ++i) {
      auto* panel = new QLabel(this);
      panel->setObjectName(QString("StatusBar%1Panel%2").arg(b + 1).arg(i));
      panel->setMinimumWidth(widths[b][i]);
      panel->setFrameShape(QFrame::Panel);
      panel->setFrameShadow(QFrame::Sunken);
      // Only the last panel of a bar stretches; the others stay near their minimum width.
      bar->addWidget(panel, i + 1 == widths[b].size() ? 1 : 0);
      panels.push_back(panel);
    }
    layout->addLayout(bar);
    bars_.push_back(panels);
  }
  // Restoring comes last, when the grid and the panels it applies to exist.
  LoadFormParams(this);
  if (ParamsIni) foundation::LoadGrid(*ParamsIni, StringGrid1);
}

// An index outside the bars or panels gives an empty string, for example bar 1 in the signals
// view, which has bar 0 only.
QString TFormRomb4Base::PanelText(int bar, int panel) const {
  if (bar < 0 || bar >= static_cast<int>(bars_.size())) return {};
  const auto& panels = bars_[static_cast<size_t>(bar)];
  return panel >= 0 && panel < static_cast<int>(panels.size()) ? panels[static_cast<size_t>(panel)]->text() : QString();
}

void TFormRomb4Base::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreGrid(*ParamsIni, StringGrid1);
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

// The result tells the caller whether there was data. Five rows make a grid of six with the
// header; a shorter list than before drops the surplus rows.
bool TFormRomb4Base::Fill(const std::vector<lift::Romb4Row>& rows) {
  for (int c = 0; c < 3; ++c) StringGrid1->item(1, c)->setText(QString());
  if (rows.empty()) return false;
  StringGrid1->setRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    const std::string* texts[3] = {&rows[i].number, &rows[i].name, &rows[i].value};
    for (int c = 0; c < 3; ++c) {
      // Rows added by setRowCount() have no items, while rows from an earlier fill keep theirs.
      if (!StringGrid1->item(row, c)) StringGrid1->setItem(row, c, new QTableWidgetItem);
      StringGrid1->item(row, c)->setText(foundation::U(*texts[c]));
    }
  }
  return true;
}

TFormRomb4MB::TFormRomb4MB(QWidget* owner)
    : TFormRomb4Base(owner, "FormRomb4MB", "Программа ROMB4 (Лифты)", "Авария", true) {}

// The alarm count is the caller's and is not worked out from the bits. With no lifts the panels
// keep their former texts.
void TFormRomb4MB::ShowLifts(const std::vector<std::string>& names, std::span<const uint8_t> bits, int alarms) {
  if (!Fill(lift::Romb4LiftRows(names, bits))) return;
  bars_[0][0]->setText(foundation::U("Лифтов: ") + QString::number(names.size()));
  bars_[0][1]->setText(foundation::U("Аварий: ") + QString::number(alarms));
}

// Writes to the second bar, which exists only because this class passes lifts as true to the base.
void TFormRomb4MB::ShowDeviceInfo(const std::string& maker, const std::string& product, const std::string& version) {
  bars_[1][0]->setText(foundation::U("Прозводитель: " + maker));
  bars_[1][1]->setText(foundation::U("Продукт: " + product));
  bars_[1][2]->setText(foundation::U("ПO: " + version));
}

TFormRomb4Sig::TFormRomb4Sig(QWidget* owner)
    : TFormRomb4Base(owner, "FormRomb4Sig", "Программа ROMB4 (Сигналы)", "Значение", false) {}

void TFormRomb4Sig::ShowSignals(const std::vector<std::string>& names, std::span<const uint8_t> bits) {
  if (!Fill(lift::Romb4SignalRows(names, bits))) return;
  bars_[0][0]->setText(foundation::U("Сигналов: ") + QString::number(names.size()));
}

namespace lift_ui {

// The view is filled before the modal run, as ExecModal returns only when the window has ended.
int OpenRomb4Lifts(QWidget* owner, const Romb4Lifts& data) {
  TFormRomb4MB view(owner);
  FormRomb4MB = &view;
  if (!data.site.empty()) view.setWindowTitle(foundation::U(data.site + " (Лифты)"));
  view.ShowLifts(data.names, data.bits, data.alarms);
  view.ShowDeviceInfo(data.maker, data.product, data.version);
  const int result = foundation::ExecModal(view);
  FormRomb4MB = nullptr;
  return result;
}

int OpenRomb4Signals(QWidget* owner, const std::string& site, const std::vector<std::string>& names,
                     const std::vector<uint8_t>& bits) {
  TFormRomb4Sig view(owner);
  FormRomb4Sig = &view;
  if (!site.empty()) view.setWindowTitle(foundation::U(site + " (Сигналы)"));
  view.ShowSignals(names, bits);
  const int result = foundation::ExecModal(view);
  FormRomb4Sig = nullptr;
  return result;
}

}  // namespace lift_ui
