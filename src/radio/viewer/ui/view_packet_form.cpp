/*
 * Fills a non-modal window from one raw radio packet. ShowPacketViewer creates the window, stores
 * the reception info, password and site names in it, and then calls ShowPacket, which copies the
 * bytes into Packet and derives the labels, hex list, command tab and parameter rows from that
 * copy. The decoding comes from radio_view::DecodePacketView, whose result is carried to the
 * widgets here. ShowInnerPacket feeds the packet wrapped in a retransmitted one through ShowPacket
 * again, so Packet and the tabs then belong to the inner packet while the parameter grid keeps the
 * rows of both.
 */
#include "radio/viewer/ui/view_packet_form.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "radio/levels.h"
#include "radio/packet_catalogue.h"
#include "radio/send_path.h"
#include "radio/viewer/packet_view.h"
#include "ui_view_packet_form.h"

TFormViewPacket* FormViewPacket = nullptr;

namespace {

// The red byte is the lowest one, so 0xFF0000 gives QColor(0, 0, 255), which is blue.
QColor ViewerColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

constexpr uint32_t kViewerGrey = 0xEFEFEF;
constexpr uint32_t kViewerBlue = 0xFF0000;
constexpr uint32_t kViewerGreen = 0x00FF00;

// The parameter grid's painting: names right-aligned on grey, values bold
// on the row's colour (blue with the row's colour as text when selected),
// the header row centred on grey.
class ViewerParamDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Picks one of three looks by position: row 0 is a heading, column 0 a name, the rest values. It
  // draws the whole cell itself without the base class, so the selection shows just where this
  // code paints it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* grid = static_cast<const QTableWidget*>(parent());
    const int row = index.row();
    const int column = index.column();
    uint32_t background = kViewerGrey;
    uint32_t text_color = 0;
    int flags = Qt::AlignVCenter;
    QRect text_rect = option.rect;
    QFont font = option.font;
    if (row == 0) {
      flags |= Qt::AlignHCenter;
      font.setBold(true);
    } else if (column == 0) {
      flags |= Qt::AlignRight;
      // Keeps a 5 pixel gap between the right-aligned name and the cell border; the value branch
      // does the same on the left.
      text_rect.setRight(text_rect.right() - 5);
    } else {
      font.setBold(true);
      text_rect.setLeft(text_rect.left() + 5);
      flags |= Qt::AlignLeft;
      // The row's colour lives in the name cell under Qt::UserRole, where AddParamRow puts it. A
      // row without a name item is painted white.
      const QTableWidgetItem* name = grid->item(row, 0);
      const uint32_t row_color = name ? name->data(Qt::UserRole).toUInt() : 0xFFFFFF;
      if (option.state & QStyle::State_Selected) {
        background = kViewerBlue;
        text_color = row_color;
      } else {
        background = row_color;
      }
    }
    // The view paints its cells with a shared painter, so pen and font must be put back after each
    // cell.
    painter->save();
    painter->fillRect(option.rect, ViewerColor(background));
    painter->setPen(ViewerColor(text_color));
    painter->setFont(font);
    painter->drawText(text_rect, flags, index.data().toString());
    painter->restore();
  }
};

// The retransmitter table's painting: text centred 8 pixels to the left,
// filled data cells green, empty ones white, selected blue.
class ViewerRtrDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Row 0 and column 0 stay grey even when selected; only the data cells show their fill and the
  // selection.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    uint32_t background = kViewerGrey;
    uint32_t text_color = 0;
    if (index.row() > 0 && index.column() > 0) {
      const uint32_t cell = text.isEmpty() ? 0xFFFFFF : kViewerGreen;
      background = (option.state & QStyle::State_Selected) ? kViewerBlue : cell;
      if (option.state & QStyle::State_Selected) text_color = cell;
    }
    painter->save();
    painter->fillRect(option.rect, ViewerColor(background));
    painter->setPen(ViewerColor(text_color));
    const int width = painter->fontMetrics().horizontalAdvance(text);
    // With a cell 100 wide and a text 40 wide the text starts 30 - 8 = 22 pixels in. A text too
    // wide for that starts at the cell's left edge instead of running into its neighbour.
    const int left = std::max(option.rect.left(), option.rect.left() + (option.rect.width() - width) / 2 - 8);
    painter->drawText(QRect(left, option.rect.top(), option.rect.right() - left, option.rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
  }
};

// Creates the item on first use and afterwards changes just its text, so data kept under
// Qt::UserRole survives a rewrite. The table owns the item.
void ViewerSetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  auto* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  item->setText(foundation::U(text));
}

}  // namespace

// Takes over the generated widgets, prepares both grids, then adds menus, commands and the first
// column fitting. The packet itself comes later through ShowPacket.
TFormViewPacket::TFormViewPacket(QWidget* owner) : QWidget(owner, Qt::Window), ui_(std::make_unique<Ui::TFormViewPacket>()) {
  ui_->setupUi(this);
  // Qt deletes the window after it closes, so it must be created with new, and pointers to it end
  // with the closing.
  setAttribute(Qt::WA_DeleteOnClose);
  // These members are plain pointers to widgets that setupUi created under this window; nothing
  // here deletes them separately.
  Panel1 = ui_->Panel1;
  LabelRcv = ui_->LabelRcv;
  LabelTime = ui_->LabelTime;
  LabelLevel = ui_->LabelLevel;
  LabelId = ui_->LabelId;
  LabelPodpis = ui_->LabelPodpis;
  BevelPO = ui_->BevelPO;
  LabelVPO = ui_->LabelVPO;
  LabelVersion = ui_->LabelVersion;
  LabelType = ui_->LabelType;
  LabelIB = ui_->LabelIB;
  LabelLen = ui_->LabelLen;
  BevelRp = ui_->BevelRp;
  LabelData = ui_->LabelData;
  LabelHeader = ui_->LabelHeader;
  PageControl1 = ui_->PageControl1;
  TabSheetData = ui_->TabSheetData;
  TabSheet1 = ui_->TabSheet1;
  StringGrid1 = ui_->StringGrid1;
  ListBoxHex = ui_->ListBoxHex;
  PageControl2 = ui_->PageControl2;
  TabSheetIrbas = ui_->TabSheetIrbas;
  TabSheetTdvk = ui_->TabSheetTdvk;
  TabSheetBrelok = ui_->TabSheetBrelok;
  TabSheetRetr = ui_->TabSheetRetr;
  TabSheetRtrTable = ui_->TabSheetRtrTable;
  TabSheetKio = ui_->TabSheetKio;
  TabSheetCtrl = ui_->TabSheetCtrl;
  StringGridRT = ui_->StringGridRT;
  BitBtnCounterGaz = ui_->BitBtnCounterGaz;
  BitBtnGazCor = ui_->BitBtnGazCor;
  BitBtnGazSN = ui_->BitBtnGazSN;
  BitBtnKalibGazOn = ui_->BitBtnKalibGazOn;
  BitBtnKalibGazOff = ui_->BitBtnKalibGazOff;
  ButtonRetrans = ui_->ButtonRetrans;

  RetransAddr = radio::ClearRetransAddr();
  // The header's rows keep to the panel's fixed height.
  ui_->Panel1Layout->setVerticalSpacing(1);
  ui_->Panel1Layout->setContentsMargins(8, 4, 8, 4);
  ui_->BevelPOLayout->setContentsMargins(6, 1, 6, 1);
  ui_->BevelRpLayout->setContentsMargins(6, 1, 6, 1);
  // The packet's hex line (up to 128 bytes) wraps between its bytes
  // instead of widening the window; the header grows by its extra lines.
  LabelData->setWordWrap(true);
  // An ignored width hint lets the label become narrower than its text, and height-for-width lets
  // the layout ask how tall the wrapped text is.
  QSizePolicy data_policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  data_policy.setHeightForWidth(true);
  LabelData->setSizePolicy(data_policy);
  ui_->BevelRpLayout->setStretchFactor(LabelData, 1);
  // The layout would delete an item it still holds, so the spacer is taken out before it is
  // deleted.
  ui_->BevelRpLayout->removeItem(ui_->BevelRpSpacer);
  delete ui_->BevelRpSpacer;
  // Lifts the panel's height limit, without which the extra hex lines would have no room.
  Panel1->setMaximumHeight(QWIDGETSIZE_MAX);

  // The parameter grid: its row 0 holds the headings.
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setColumnCount(2);
  // The value column takes what the names leave, also between fittings.
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  // Row 1 starts blank, and AddParamRow recognises that state to fill it before adding rows.
  StringGrid1->setRowCount(2);
  StringGrid1->setStyleSheet("QTableWidget { background-color: silver; }");
  // The delegate casts its parent to QTableWidget, so the grid itself must be passed as the
  // parent.
  StringGrid1->setItemDelegate(new ViewerParamDelegate(StringGrid1));
  ViewerSetCell(StringGrid1, 0, 0, "Параметр");
  ViewerSetCell(StringGrid1, 0, 1, "Значение");
  StringGrid1->item(0, 0)->setData(Qt::UserRole, 0xFFFFFFu);

  StringGridRT->horizontalHeader()->hide();
  StringGridRT->verticalHeader()->hide();
  StringGridRT->setColumnCount(4);
  // One heading row and seven rows for table entries, which ShowPacket writes from row 1.
  StringGridRT->setRowCount(8);
  StringGridRT->setItemDelegate(new ViewerRtrDelegate(StringGridRT));
  const char* rt_headings[] = {"№", "Идентификатор", "Зона", "Уровень"};
  for (int c = 0; c < 4; ++c) ViewerSetCell(StringGridRT, 0, c, rt_headings[c]);
  // Heads and numbers whole ("Идентификатор"): the columns grow to their
  // texts, never narrower than they were.
  foundation::FitColumnsNow(StringGridRT);

  PageControl1->setCurrentWidget(TabSheet1);

  // The window previews the keys of its controls: Esc closes it whatever
  // control has the focus.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The menus are created after the loop that installs the event filter. Were they covered by it,
  // Esc in an open menu would close the whole window instead of the menu.
  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName("PopupMenu3");
  QAction* copy = PopupMenu3->addAction(foundation::U("Копировать"));
  copy->setObjectName("pmCopy");
  connect(copy, &QAction::triggered, this, [this] { CopyPacketLine(false); });
  QAction* copy_comma = PopupMenu3->addAction(foundation::U("Копировать с запятыми"));
  copy_comma->setObjectName("pmCopyComma");
  connect(copy_comma, &QAction::triggered, this, [this] { CopyPacketLine(true); });
  connect(LabelData, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu3->popup(LabelData->mapToGlobal(at)); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  QMenu* export_menu = PopupMenu1->addMenu(foundation::U("Экспорт"));
  QAction* to_text = export_menu->addAction(foundation::U("в текстовый файл"));
  to_text->setObjectName("pmToText");
  connect(to_text, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  QAction* to_csv = export_menu->addAction(foundation::U("в CSV - файл для Microsoft Excel"));
  to_csv->setObjectName("pmToExcel");
  connect(to_csv, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  QAction* to_excel = export_menu->addAction(foundation::U("в Microsoft Ecxel"));
  to_excel->setObjectName("pmMicrosoftEcxel");
  connect(to_excel, &QAction::triggered, this, [this] { ExportGridToExcel(this, StringGrid1, ""); });
  // A scrolling widget reports the menu position in viewport coordinates, so the viewport does the
  // mapping to the screen.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });

  connect(ButtonRetrans, &QPushButton::clicked, this, [this] { ShowInnerPacket(); });
  ConnectCommands();

  // Fires once, 20 ms after construction, because its handler stops it first. The columns are then
  // fitted again when the event loop is running and the layout can have its real width.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    FitColumns();
  });
  Timer1->start();

  // Comes last so that the stored form settings apply to a window that is already fully built.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
}

// Closing an older viewer leaves the global pointer alone, since it then refers to a newer window.
TFormViewPacket::~TFormViewPacket() {
  if (FormViewPacket == this) FormViewPacket = nullptr;
}

// A widget that is not a page of PageControl2 has index -1 and counts as not shown.
bool TFormViewPacket::IsTabShown(QWidget* tab) const {
  const int index = PageControl2->indexOf(tab);
  return index >= 0 && PageControl2->isTabVisible(index);
}

// Showing a tab also brings it to the front. A hidden tab keeps its index, so it can still be
// found and shown later.
void TFormViewPacket::SetTabShown(QWidget* tab, bool shown) {
  const int index = PageControl2->indexOf(tab);
  if (index < 0) return;
  PageControl2->setTabVisible(index, shown);
  if (shown) PageControl2->setCurrentIndex(index);
}

// ShowPacket calls this first, so the tab of a packet shown earlier does not remain beside the new
// one.
void TFormViewPacket::HideCommandTabs() {
  for (QWidget* tab :
       {TabSheetIrbas, TabSheetTdvk, TabSheetBrelok, TabSheetRetr, TabSheetRtrTable, TabSheetKio, TabSheetCtrl})
    SetTabShown(tab, false);
  PageControl2->setVisible(false);
}

void TFormViewPacket::ShowVersionInfo(bool visible) {
  BevelPO->setVisible(visible);
  LabelVPO->setVisible(visible);
  LabelVersion->setVisible(visible);
}

// The tab is shown for any model. Models for which GasMeterButtonsDisabled holds also lose the
// five buttons and may get their own tab caption.
void TFormViewPacket::ShowGasMeterTab(int model_code) {
  SetTabShown(TabSheetIrbas, true);
  if (!radio_view::GasMeterButtonsDisabled(model_code)) return;
  for (QPushButton* b : {BitBtnCounterGaz, BitBtnGazCor, BitBtnGazSN, BitBtnKalibGazOn, BitBtnKalibGazOff})
    b->setEnabled(false);
  if (const auto caption = radio_view::GasMeterTabCaption(model_code))
    PageControl2->setTabText(PageControl2->indexOf(TabSheetIrbas), foundation::U(*caption));
}

// The first call finds two rows with an empty name in row 1 and writes there. The next finds n = 2
// with row 1 filled, grows the grid to 3 and writes row 2. Rows are never removed here, which is
// how an inner packet's rows end up below the outer ones.
void TFormViewPacket::AddParamRow(const std::string& name, const std::string& value, uint32_t color) {
  const int n = StringGrid1->rowCount();
  int row = n;
  const QTableWidgetItem* first = StringGrid1->item(1, 0);
  if (n == 2 && (!first || first->text().isEmpty())) {
    row = 1;
  } else {
    StringGrid1->setRowCount(n + 1);
  }
  ViewerSetCell(StringGrid1, row, 0, name);
  ViewerSetCell(StringGrid1, row, 1, value);
  // ViewerSetCell has just ensured that the name item exists, so it can be used without a null
  // check.
  StringGrid1->item(row, 0)->setData(Qt::UserRole, color);
}

// The pointer must give at least sizeof Packet readable bytes. Defaults for the labels are written
// first and the decoded view then overrides some of them, so the two parts can't change places.
void TFormViewPacket::ShowPacket(const uint8_t* packet) {
  LabelRcv->setText(foundation::U(radio::PacketSourceText(RadioInfo, SiteNames)));
  HideCommandTabs();
  // The copy comes before anything reads the area, because the span looks at the member and not at
  // the argument. memmove also copes with a pointer into Packet itself.
  std::memmove(Packet, packet, sizeof Packet);
  const std::span<const uint8_t> area(Packet);

  ListBoxHex->clear();
  for (const std::string& line : radio_view::PacketByteLines(area)) ListBoxHex->addItem(foundation::U(line));
  LabelData->setText(foundation::U(radio::PacketHexText(area, ' ')));

  LabelType->setText(foundation::U(radio::PacketTypeNameOf(area)));
  LabelVersion->setText(QString::number(Packet[5]));
  LabelId->setText(foundation::U(radio_view::PacketIdLabelText(area)));
  // A key fob's identifier takes bytes 2 to 5, so byte 5 is no version number there and the text
  // is cleared again.
  if (radio_view::IsKeyFobType(Packet[1])) LabelVersion->setText(QString());
  setWindowTitle(foundation::U(radio::PacketTypeNameOf(area)));
  LabelPodpis->setText(foundation::U(radio::ViewPacketSignatureText(area, RadioPassword)));
  LabelIB->setText(foundation::U(radio_view::PacketIbText(Packet[1])));
  // Undoes the hiding an earlier packet may have caused, before the view decides anew.
  ShowVersionInfo(true);
  LabelLen->setText(QString::number(Packet[0]));

  const radio_view::PacketView view = radio_view::DecodePacketView(area);
  if (view.title) LabelHeader->setText(foundation::U(*view.title));
  if (view.hide_version) {
    LabelVPO->setVisible(false);
    LabelVersion->setVisible(false);
  }
  if (view.clear_signature) LabelPodpis->setText(QString());
  if (view.version_caption) LabelVPO->setText(foundation::U(*view.version_caption));
  switch (view.tab) {
    case radio_view::ViewTab::kNone: break;
    case radio_view::ViewTab::kIrbas:
      // A negative model means that the view names no gas-meter model, so the tab appears without
      // the model's button and caption changes.
      if (view.gas_meter_model >= 0)
        ShowGasMeterTab(view.gas_meter_model);
      else
        SetTabShown(TabSheetIrbas, true);
      break;
    case radio_view::ViewTab::kTdvk: SetTabShown(TabSheetTdvk, true); break;
    case radio_view::ViewTab::kBrelok: SetTabShown(TabSheetBrelok, true); break;
    case radio_view::ViewTab::kRetr: SetTabShown(TabSheetRetr, true); break;
    case radio_view::ViewTab::kRtrTable: SetTabShown(TabSheetRtrTable, true); break;
    case radio_view::ViewTab::kKio: SetTabShown(TabSheetKio, true); break;
    case radio_view::ViewTab::kCtrl: SetTabShown(TabSheetCtrl, true); break;
  }
  // With no tab to show, the whole page control goes away, not just its pages.
  PageControl2->setVisible(view.tab != radio_view::ViewTab::kNone);
  if (view.tdvk_tab_caption)
    PageControl2->setTabText(PageControl2->indexOf(TabSheetTdvk), foundation::U(*view.tdvk_tab_caption));
  if (view.rtr_table) {
    for (int i = 0; i < radio_view::kRtrTableRows; ++i) {
      const radio_view::RtrTableRow& entry = (*view.rtr_table)[static_cast<size_t>(i)];
      // Entry 0 goes to grid row 1 and is numbered 1, since row 0 holds the headings.
      ViewerSetCell(StringGridRT, i + 1, 0, foundation::CFormat("%d", i + 1));
      ViewerSetCell(StringGridRT, i + 1, 1, entry.id);
      // The packed value stays with the identifier cell, beside the text the user sees.
      StringGridRT->item(i + 1, 1)->setData(Qt::UserRole, entry.packed);
      ViewerSetCell(StringGridRT, i + 1, 2, entry.zone);
      ViewerSetCell(StringGridRT, i + 1, 3, entry.level);
    }
    foundation::FitColumnsNow(StringGridRT);
  }
  for (const radio_view::ParamRow& row : view.rows) AddParamRow(row.name, row.value, row.color);
  // New names may be wider than the old ones, so the columns are measured again once the rows are
  // in.
  FitColumns();
}

// Gives the name column its widest text plus 32 pixels and the value column the rest. With a
// widest name of 120 and a viewport of 400 that makes 152 and 248; a very narrow window leaves the
// value column at 0, not negative.
void TFormViewPacket::FitColumns() {
  QFont bold = StringGrid1->font();
  bold.setBold(true);
  const QFontMetrics bold_metrics(bold);
  const QFontMetrics normal_metrics(StringGrid1->font());
  int widest = 0;
  for (int row = 0; row < StringGrid1->rowCount(); ++row) {
    const QTableWidgetItem* item = StringGrid1->item(row, 0);
    if (!item) continue;
    // The delegate draws the headings in bold, which is wider, so row 0 is measured with the bold
    // font.
    const QFontMetrics& m = row == 0 ? bold_metrics : normal_metrics;
    widest = std::max(widest, m.horizontalAdvance(item->text()));
  }
  const int first = widest + 32;
  StringGrid1->setColumnWidth(0, first);
  StringGrid1->setColumnWidth(1, std::max(0, StringGrid1->viewport()->width() - first));
}

// Works on the label's text rather than on Packet, so both copies start from the line the user
// sees.
void TFormViewPacket::CopyPacketLine(bool commas) {
  const std::string text = LabelData->text().toStdString();
  CopyTextToClipboard(commas ? radio_view::PacketCommaText(text) : text);
}

// Does nothing unless the shown packet is of type 'R' or 'r', the ones that carry another packet.
void TFormViewPacket::ShowInnerPacket() {
  if (Packet[1] != 'R' && Packet[1] != 'r') return;
  // The route must be read before ShowPacket replaces Packet with the inner bytes. Commands sent
  // from this window afterwards need it to reach the inner packet's sender.
  RetransAddr = radio::GetPacketRetransAddr(std::span<const uint8_t>(Packet));
  uint8_t inner[BUFFER_PACKET::kAreaSize] = {};
  // The inner packet starts at byte 11. Of a 128 byte area 117 bytes are copied, and the last 11
  // stay zero from the initialiser.
  std::memcpy(inner, Packet + 11, sizeof inner - 11);
  ShowPacket(inner);
}

void TFormViewPacket::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  event->accept();
}

// Returning true keeps the control from handling Esc as well. Deletion on close is deferred to the
// event loop, so the window still exists when this returns.
bool TFormViewPacket::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Covers the case where the window itself has the focus, which the filter on its child controls
// does not see.
void TFormViewPacket::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The viewport may have had no final width before the window was shown, so the fitting is repeated
// here and on each resize.
void TFormViewPacket::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitColumns();
}

void TFormViewPacket::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitColumns();
}

// The fields are filled before ShowPacket because it reads RadioInfo, SiteNames and RadioPassword
// for its labels. The result can be used until the window closes, when Qt deletes it.
TFormViewPacket* radio_viewer_ui::ShowPacketViewer(QWidget* owner, const BUFFER_PACKET& packet,
                                                   const std::string& radio_password,
                                                   std::vector<std::string> site_names) {
  auto* form = new TFormViewPacket(owner);
  FormViewPacket = form;
  form->RadioInfo = packet.Info;
  form->RetransAddr = radio::ClearRetransAddr();
  form->RadioPassword = radio_password;
  form->SiteNames = std::move(site_names);
  form->ShowPacket(packet.Packet);
  form->show();
  return form;
}
