/*
 * Presents packet timing in a window with summary labels, a table, a text list and a bar chart.
 * ShowStatistic turns the raw statistic into a prepared view and fills the widgets from it, so the
 * formatting of the figures is done before they get here. The window keeps both the view and a
 * pointer to the statistic: the plain copy uses the view, while the other two copies go back to
 * the statistic itself.
 */
#include "intercom/ui/packet_stat_form.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/window_params.h"

using foundation::U;

TFormPackStat::TFormPackStat(QWidget* owner) : QDialog(owner) {
  setObjectName("FormPackStat");
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout();
  // Builds one caption and value row. Captions passed as "" are filled in by ShowStatistic, since
  // their wording comes from the view; the labels kept only in locals never change, and the dialog
  // owns them as their parent.
  auto pair = [&](int row, QLabel*& header, const char* text, QLabel*& value) {
    header = new QLabel(U(text), this);
    value = new QLabel(this);
    top->addWidget(header, row, 0);
    top->addWidget(value, row, 1);
  };
  QLabel* s2 = nullptr;
  QLabel* s4 = nullptr;
  QLabel* s5 = nullptr;
  pair(0, LabelSendHdr, "", LabelCnt);
  pair(1, s2, "Интервал посылки, мс:", LabelInterval);
  pair(2, LabelHdrInterval, "", LabelMid);
  pair(3, s4, "Утеряно пакетов:", LabelLost);
  pair(4, s5, "Пакетов с нарушением порядка:", LabelLess);
  layout->addLayout(top);
  PageControl1 = new QTabWidget(this);
  ListView1 = new QTreeWidget(this);
  ListView1->setColumnCount(5);
  ListView1->setHeaderLabels({QString(), U("№ пакета"), U("Время, мс"), U("Интервал, мс"), U("Отклонение, мс")});
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListBox1 = new QListWidget(this);
  Chart1 = new PackStatBars(this);
  PageControl1->addTab(ListView1, U(" Статистика "));
  PageControl1->addTab(ListBox1, U(" Текст "));
  PageControl1->addTab(Chart1, U(" Распределение "));
  layout->addWidget(PageControl1, 1);
  Label1 = new QLabel(this);
  layout->addWidget(Label1);
  // Each list gets its own actions, because ActionsContextMenu shows those attached to the widget
  // clicked. Both sets call the same methods, so what is copied doesn't depend on the list or on
  // its selection.
  for (QWidget* w : std::initializer_list<QWidget*>{ListView1, ListBox1}) {
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(U("Копировать"), w);
    auto* time = new QAction(U("Копировать номер и время пакета"), w);
    auto* csv = new QAction(U("Копировать в CSV формате"), w);
    connect(copy, &QAction::triggered, this, [this] { pmCopyClick(); });
    connect(time, &QAction::triggered, this, [this] { pmTimeClick(); });
    connect(csv, &QAction::triggered, this, [this] { pmCSVClick(); });
    w->addActions({copy, time, csv});
  }
  resize(560, 520);
  LoadFormParams(this);
}

TFormPackStat::~TFormPackStat() = default;

// Accept and reject both end here, so the window parameters are saved however the dialog is
// closed, and before the base class hides it.
void TFormPackStat::done(int result) {
  SaveFormParams(this);
  QDialog::done(result);
}

// The statistic is not copied: it must stay alive until the window is gone or another pointer is
// passed. Null leaves the shown data in place but turns off the time and CSV copies.
void TFormPackStat::ShowStatistic(const intercom::PACKET_STATISTIC* statistic, bool received) {
  statistic_ = statistic;
  if (!statistic) return;
  view_ = intercom::BuildPackStatView(*statistic, received, foundation::SystemDecimalSeparator());
  setWindowTitle(U(view_.caption));
  LabelSendHdr->setText(U(view_.count_header));
  LabelHdrInterval->setText(U(view_.interval_header));
  LabelCnt->setText(U(view_.count));
  LabelLost->setText(U(view_.lost));
  LabelLess->setText(U(view_.late));
  LabelInterval->setText(U(view_.interval));
  LabelMid->setText(U(view_.mean));
  ListBox1->clear();
  ListView1->clear();
  const QIcon normal = style()->standardIcon(QStyle::SP_ArrowRight);
  const QIcon gap = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (const auto& row : view_.rows) {
    auto* item = new QTreeWidgetItem(ListView1);
    item->setIcon(0, row.gap ? gap : normal);
    // A gap row carries only the warning icon; its text columns stay empty.
    if (row.gap) continue;
    item->setText(1, QString::number(row.number));
    item->setText(2, U(row.time));
    item->setText(3, U(row.interval));
    item->setText(4, U(row.deviation));
  }
  for (const auto& line : view_.text) ListBox1->addItem(U(line));
  if (view_.jitter_set) Label1->setText(U(view_.jitter));
  Chart1->bars = view_.bars;
  Chart1->update();
}

void TFormPackStat::pmCopyClick() { CopyTextToClipboard(intercom::PackStatCopyText(view_)); }

// Reads the statistic at the moment of the click, so it can hold more than the table shows if it
// has grown since. With no statistic or a Count below 2 the clipboard keeps its content.
void TFormPackStat::pmTimeClick() {
  if (statistic_ && statistic_->Count >= 2) CopyTextToClipboard(intercom::PackStatTimeText(*statistic_));
}

void TFormPackStat::pmCSVClick() {
  if (statistic_ && statistic_->Count >= 2) CopyTextToClipboard(intercom::PackStatCsvText(*statistic_));
}

// Scales the bars to the widget, leaving 20 pixels below for the labels and 14 above the tallest
// bar for its number. At a height of 220, h is 200; if the tallest bar is 10, one of 5 gets 5 *
// 186 / 10 = 93 pixels.
void PackStatBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (bars.empty()) return;
  // Both maxima start at 1 so that the divisions below never meet a zero, even when the bars all
  // have height 0.
  uint32_t top = 1;
  double right = 1;
  for (const auto& bar : bars) {
    // Adding 2 makes room for the last bar, as each is drawn about two units wide. With a width of
    // 410 and right = 40 a unit is 10 pixels, so a bar is 20 wide and one at x = 19 starts at
    // pixel 190.
    top = std::max(top, bar.height);
    right = std::max(right, bar.x + 2);
  }
  const int h = height() - 20;
  for (const auto& bar : bars) {
    const int x = static_cast<int>(bar.x * (width() - 10) / right);
    const int bh = static_cast<int>(static_cast<double>(bar.height) * (h - 14) / top);
    const QColor color((bar.color >> 16) & 0xFF, (bar.color >> 8) & 0xFF, bar.color & 0xFF);
    p.fillRect(x, h - bh, std::max(4, (width() - 10) / static_cast<int>(right) * 2), bh, color);
    p.drawText(x, h - bh - 2, QString::number(bar.height));
    p.drawText(x, height() - 4, U(bar.label));
  }
}
