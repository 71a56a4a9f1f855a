// The equipment-table editor window: layout, row list, rows, saving.

#include "editors/ui/table_editor_form.h"
#include "foundation/ui/widget_functions.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "editors/table_editor_exchanges.h"
#include "editors/ui/site_editor_widgets.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/pickers.h"
#include "foundation/ui/window_params.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "services/operator_log.h"
#include "link/controller_connection.h"
#include "site/trace_list.h"


namespace {

// The program-wide sort direction of the list: starts descending, flips
// after every click.
bool g_sort_descending = true;

enum Role { kRowRole = Qt::UserRole, kIconRole, kStateImageRole };

// A list item that sorts by its column's kind.
class RowItem final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return editors::CompareListTexts(editors::ColumnSortKind(column), text(column).toStdString(),
                                     other.text(column).toStdString()) < 0;
  }
};

// The picture of an item: the state image with the armed mark beside it.
QIcon RowPicture(int icon, int state_image) {
  static const QColor kStateColours[] = {Qt::white,          Qt::white,          QColor(0x00, 0xA0, 0x00),
                                         QColor(0xFF, 0, 0), QColor(0x80, 0x80, 0x80), QColor(0xFF, 0xA0, 0),
                                         QColor(0, 0x60, 0xFF)};
  QPixmap pixmap(26, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.setBrush(icon ? QColor(0x20, 0x20, 0xC0) : QColor(0xE0, 0xE0, 0xE0));
  painter.drawRect(0, 1, 10, 10);
  painter.setBrush(kStateColours[state_image]);
  painter.drawEllipse(14, 1, 10, 10);
  return QIcon(pixmap);
}

// The list's delegate: draws as the standard one, and remembers the size
// of each text it measured. Fitting the columns measures every row's text
// in every column, laying each out anew; the rows of a table repeat few
// texts (states, numbers, the same legend), and a read of all the rows
// fits the columns as it ends, so the sizes are taken from what was
// measured before. The sizes hold for one font, style and screen of the
// list.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : nullptr;
    const int dpi = widget ? widget->logicalDpiY() : 0;  // another screen, other sizes
    if (option.font != font_ || style != style_ || dpi != dpi_ || option.decorationSize != decoration_ ||
        sizes_.size() > kMostSizes) {
      sizes_.clear();
      font_ = option.font;
      style_ = style;
      dpi_ = dpi;
      decoration_ = option.decorationSize;
    }
    const QVariant picture = index.data(Qt::DecorationRole);
    const Key key{index.column(), index.data(Qt::DisplayRole).toString(),
                  picture.isValid() ? qvariant_cast<QIcon>(picture).cacheKey() : 0};
    const auto it = sizes_.constFind(key);
    if (it != sizes_.cend()) return *it;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
  }

 private:
  struct Key {
    int column;
    QString text;
    qint64 picture;
    bool operator==(const Key& other) const {
      return column == other.column && picture == other.picture && text == other.text;
    }
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.column, key.text, key.picture); }
  };
  static constexpr qsizetype kMostSizes = 8192;

  mutable QHash<Key, QSize> sizes_;
  mutable QFont font_;
  mutable const QStyle* style_ = nullptr;
  mutable int dpi_ = 0;
  mutable QSize decoration_;
};

}  // namespace

// ---- Small dialogs ----

namespace {


}  // namespace

TLbnChForm::TLbnChForm(QWidget* owner) : QDialog(owner) {
  setObjectName("LbnChForm");
  setWindowTitle(QString::fromUtf8("Для всех каналов ЛБН"));
  auto* group = new QGroupBox(this);
  auto* label = new QLabel(QString::fromUtf8("Где встречается"), group);
  Edit = new QLineEdit(group);
  Edit->setObjectName("Edit");
  FireCheckBox = new QCheckBox(QString::fromUtf8("&Пожарный"), group);
  FireCheckBox->setObjectName("FireCheckBox");
  FireCheckBox->setChecked(true);
  auto* inner = new QHBoxLayout(group);
  inner->addWidget(label);
  inner->addWidget(Edit);
  inner->addWidget(FireCheckBox);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  editors::AddOkCancel(this, layout, &OKButton, &CancelButton);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- TCfgEditForm ----

TCfgEditForm::TCfgEditForm(QWidget* owner, bool editable, int level, int site_index)
    : QMainWindow(owner), data_(std::make_unique<editors::TableEditorData>(site_index, level, editable)) {
  setObjectName("CfgEditForm");
  setAttribute(Qt::WA_DeleteOnClose);
  foundation::ShowOnTaskbar(this);
  if (!data_->Load()) ShowErrorMessage("%s", data_->LoadErrorText().c_str());
  BuildWindow();
  UpdateCaption();
  UpdateGroupCaption();
  ShowStatDate();
  RebuildList();
  AddrEdit->setEnabled(editable);
  PageControl->setEnabled(editable);
  EditMenu->setEnabled(editable);
  OKButton->setVisible(editable);
  LogOperator("Редактор конфигурации ФНВ: %s", data_->SiteName().c_str());
  EnableControllerActions(Connected());
  int32_t params[10] = {};
  LoadFormParams(this, params, 10);
  for (int i = 0; i < editors::kColumnCount; ++i)
    if (params[i] > 4) ListView->setColumnWidth(i, params[i]);
  // Each head and name whole: the columns grow to their texts now and after
  // each change of the rows, never narrower than they were set. Every column
  // stays in view: a width kept from the last run wider than its texts gives
  // back its spare room, and the window widens to what the texts still need
  // rather than hide a column behind the scroll bar.
  foundation::FitColumnsNow(ListView);
  foundation::KeepColumnsFitted(ListView);
  foundation::FitColumnsInViewNow(ListView);
  foundation::KeepColumnsInView(ListView);
  // The device pages' captions whole: the panel is never narrower than its
  // widest page needs, whatever width was kept from the last run.
  auto* panel = findChild<QWidget*>("RightPanel");
  const int width = params[9] >= 200 ? params[9] : panel->maximumWidth();
  panel->setFixedWidth(std::max(width, panel->minimumSizeHint().width()));
}

TCfgEditForm::~TCfgEditForm() {
  int32_t params[10] = {};
  for (int i = 0; i < editors::kColumnCount; ++i) params[i] = ListView->columnWidth(i);
  if (auto* panel = findChild<QWidget*>("RightPanel")) params[9] = panel->width();
  SaveFormParams(this, params, 10);
}

void TCfgEditForm::BuildWindow() {
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  ListGroupBox = new QGroupBox(central);
  ListGroupBox->setObjectName("ListGroupBox");
  ListView = new QTreeWidget(ListGroupBox);
  ListView->setObjectName("ListView");
  ListView->setColumnCount(editors::kColumnCount);
  QStringList captions;
  for (const char* caption : editors::ColumnCaptions()) captions << QString::fromUtf8(caption);
  ListView->setHeaderLabels(captions);
  ListView->setRootIsDecorated(false);
  // Every row is one line of the list's font beside a picture of one size:
  // the list takes the first row's height for all and measures no row at
  // each change of its texts (a read of all the rows changes every row).
  ListView->setUniformRowHeights(true);
  ListView->setItemDelegate(new RowDelegate(ListView));
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setAllColumnsShowFocus(true);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView->header()->setSectionsClickable(true);
  ListView->header()->setSortIndicatorShown(true);
  auto* list_layout = new QVBoxLayout(ListGroupBox);
  list_layout->addWidget(ListView);
  layout->addWidget(ListGroupBox, 1);

  auto* panel = new QWidget(central);
  panel->setObjectName("RightPanel");
  panel->setMinimumWidth(200);
  panel->setFixedWidth(470);
  auto* right = new QVBoxLayout(panel);
  auto* stat_row = new QHBoxLayout;
  stat_row->addWidget(new QLabel(QString::fromUtf8("Качество зачитано:"), panel));
  StatDateLabel = new QLabel(panel);
  StatDateLabel->setObjectName("StatDateLabel");
  stat_row->addWidget(StatDateLabel, 1);
  right->addLayout(stat_row);
  auto* addr_row = new QHBoxLayout;
  addr_row->addWidget(new QLabel(QString::fromUtf8("Адрес"), panel));
  AddrEdit = new QSpinBox(panel);
  AddrEdit->setObjectName("AddrEdit");
  AddrEdit->setRange(1, 255);
  AddrEdit->setToolTip(QString::fromUtf8("Адрес устройства в сети РУФ47 от 1 до 255"));
  addr_row->addWidget(AddrEdit);
  addr_row->addStretch();
  right->addLayout(addr_row);
  PageControl = new QTabWidget(panel);
  PageControl->setObjectName("PageControl");
  // A page for each kind of device on the line (more than thirty): more
  // captions than a screen holds side by side, so they scroll under the
  // bar's arrows.
  foundation::MarkTabsScrollSideways(PageControl);
  right->addWidget(PageControl, 3);
  TraceFrame = new TTraceFrame(panel);
  right->addWidget(TraceFrame, 1);
  AutoRegenAllBox = new QCheckBox(QString::fromUtf8("Автообновление состояния всех датчиков"), panel);
  AutoRegenAllBox->setObjectName("AutoRegenAllBox");
  AutoRegenCurrentBox = new QCheckBox(QString::fromUtf8("Автообновление состояния текущего датчика"), panel);
  AutoRegenCurrentBox->setObjectName("AutoRegenCurrentBox");
  right->addWidget(AutoRegenAllBox);
  right->addWidget(AutoRegenCurrentBox);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(QString::fromUtf8("О&К"), panel);
  OKButton->setObjectName("OKButton");
  CancelButton = new QPushButton(QString::fromUtf8("О&тменить"), panel);
  CancelButton->setObjectName("CancelButton");
  BreakButton = new QPushButton(QString::fromUtf8("П&рервать"), panel);
  BreakButton->setObjectName("BreakButton");
  BreakButton->setEnabled(false);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(BreakButton);
  right->addLayout(buttons);
  layout->addWidget(panel);
  setCentralWidget(central);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  setStatusBar(StatusBar);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(1000);

  BuildDevicePages();
  BuildMenus();

  connect(ListView, &QTreeWidget::currentItemChanged, this, [this] { ListViewChange(); });
  connect(ListView, &QTreeWidget::itemSelectionChanged, this, [this] { ListViewChange(); });
  connect(ListView->header(), &QHeaderView::sectionClicked, this, [this](int column) { ListViewColumnClick(column); });
  connect(ListView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(ListView->viewport()->mapToGlobal(at)); });
  connect(AddrEdit, &QSpinBox::valueChanged, this, [this](int value) { AddrEditChange(value); });
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(BreakButton, &QPushButton::clicked, this, [this] { BreakButtonClick(); });
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  Timer->start();
  resize(1200, 700);
}

void TCfgEditForm::UpdateCaption() {
  setWindowTitle(QString::fromStdString(editors::EditorCaption(data_->level(), data_->SiteName(), data_->Modified())));
}

void TCfgEditForm::UpdateGroupCaption() {
  ListGroupBox->setTitle(QString::fromStdString(editors::GroupCaption(data_->Table.count())));
}

void TCfgEditForm::ShowStatDate() {
  StatDateLabel->setText(data_->LinkStatCount > 0
                             ? foundation::FromDateTimeValue(data_->LinkStatTime).toString("dd.MM.yyyy hh:mm:ss")
                             : QString());
}

void TCfgEditForm::ShowRow(QTreeWidgetItem* item, const SZvdRow& row) {
  if (!item) item = ItemOfRow(row.number);
  if (!item) return;
  const auto texts = data_->TextsOf(row);
  // A read of all the rows shows most of them as they were: a text that did
  // not change is not converted and set again.
  for (int i = 0; i < editors::kColumnCount; ++i)
    if (!QAnyStringView::equal(item->text(i), QUtf8StringView(texts[i]))) item->setText(i, QString::fromStdString(texts[i]));
  const QVariant before = item->data(0, kRowRole);
  if (before.isValid() && before.toInt() != row.number) {
    const auto it = item_of_row_.find(before.toInt());
    if (it != item_of_row_.end() && it->second == item) item_of_row_.erase(it);
  }
  item_of_row_[row.number] = item;
  item->setData(0, kRowRole, row.number);
  const int icon = editors::RowIcon(row);
  const int state = editors::RowStateImage(row);
  item->setData(0, kIconRole, icon);
  item->setData(0, kStateImageRole, state);
  // A picture that did not change is not set again: every setting redraws
  // the row and fits the columns anew.
  const QIcon& picture = Picture(icon, state);
  if (item->icon(0).cacheKey() != picture.cacheKey()) item->setIcon(0, picture);
}

const QIcon& TCfgEditForm::Picture(int icon, int state_image) {
  const size_t index = static_cast<size_t>(icon ? 1 : 0) * kStateImages + static_cast<size_t>(state_image);
  QIcon& picture = pictures_.at(index);
  if (picture.isNull()) picture = RowPicture(icon, state_image);
  return picture;
}

void TCfgEditForm::ShowRowByNumber(int row_number) {
  SZvdRow row;
  if (data_->Table.GetRow(row_number, &row)) ShowRow(nullptr, row);
}

QTreeWidgetItem* TCfgEditForm::ItemOfRow(int row_number) const {
  const auto it = item_of_row_.find(row_number);
  return it != item_of_row_.end() ? it->second : nullptr;
}

int TCfgEditForm::FocusedRow() const {
  QTreeWidgetItem* item = ListView->currentItem();
  return (item && item->isSelected()) ? item->data(0, kRowRole).toInt() : -1;
}

void TCfgEditForm::FocusRow(int row_number) {
  QTreeWidgetItem* item = ItemOfRow(row_number);
  if (!item) {
    ListView->setCurrentItem(nullptr);
    ListView->clearSelection();
    return;
  }
  ListView->setCurrentItem(item);
  item->setSelected(true);
  ListView->scrollToItem(item);
}

void TCfgEditForm::RebuildList() {
  const QSignalBlocker blocker(ListView);
  item_of_row_.clear();
  ListView->clear();
  for (int i = 0; i < data_->Table.count(); ++i) {
    auto* item = new RowItem(ListView);
    ShowRow(item, data_->Table.at(i));
  }
}

void TCfgEditForm::ShowCurrentRow() {
  SZvdRow row;
  if (!data_->Table.GetRow(FocusedRow(), &row)) return;
  {
    const QSignalBlocker blocker(AddrEdit);
    AddrEdit->setValue(row.ADDR);
  }
  ShowDevicePage(row);
}

void TCfgEditForm::ShowLinksOfRow(const SZvdRow& row) {
  TraceFrame->Clear();
  for (int channel : site::TraceChannelsOfRow(row))
    TraceFrame->ShowLinks(data_->Table, data_->Legends, data_->Links, row.number, channel);
}

void TCfgEditForm::ListViewChange() {
  SZvdRow row;
  if (!data_->Table.GetRow(FocusedRow(), &row)) return;
  ShowCurrentRow();
  ShowLinksOfRow(row);
}

void TCfgEditForm::ListViewColumnClick(int column) {
  ListView->sortItems(column, g_sort_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  g_sort_descending = !g_sort_descending;
}

void TCfgEditForm::AddrEditChange(int value) {
  SZvdRow row;
  const int number = FocusedRow();
  if (!data_->Table.GetRow(number, &row)) return;
  row.ADDR = static_cast<uint8_t>(value & 0xFF);
  data_->Table.UpdateRow(number, row);
  ShowRow(nullptr, row);
}

void TCfgEditForm::AddStringButtonClick() {
  if (data_->Table.NextRowNumber() > 254) {
    ShowErrorMessage("Больше устройств не может быть !");
    return;
  }
  SetBusy(true);
  int number = 0;
  const bool added = data_->AddRow(&number);
  if (added) {
    new RowItem(ListView);
    ShowRow(ListView->topLevelItem(ListView->topLevelItemCount() - 1), data_->Table.at(data_->Table.count() - 1));
    UpdateGroupCaption();
  }
  SetBusy(false);
  if (added) FocusRow(number);
}

void TCfgEditForm::mInsStringClick() {
  const int number = FocusedRow();
  if (number < 0) return;
  if (!data_->InsertRowBefore(number)) {
    ShowInfoMessage("Ошибка вставки устройства !");
    return;
  }
  RebuildList();
  FocusRow(number);
  UpdateGroupCaption();
}

void TCfgEditForm::mDelStringClick() {
  const int number = FocusedRow();
  if (number < 0) return;
  if (!data_->DeleteRow(number)) {
    ShowInfoMessage("Ошибка удаления устройства !");
    return;
  }
  RebuildList();
  FocusRow(number);
  UpdateGroupCaption();
}

void TCfgEditForm::OKButtonClick() {
  if (busy_) return;
  const editors::TableEditorData::SaveOutcome outcome = data_->Save();
  using R = editors::TableEditorData::SaveResult;
  switch (outcome.result) {
    case R::kDuplicates:
      ShowErrorMessage("%s", outcome.duplicates.c_str());
      return;
    case R::kWriteFailed:
      ShowErrorMessage("Ошибка записи конфигурации в файл: %s !\n%s", data_->SitePath("object.cfg").c_str(),
                       outcome.reason.c_str());
      return;
    case R::kSaved:
      services::MainWindow().SiteFilesSaved(data_->site_index());
      if (outcome.legends_failed) {
        // The table is saved; the names that could not be written stay in
        // the window with its edits, for another "О&К" once the disk has
        // room, rather than being lost with it.
        ShowErrorMessage("Ошибка записи легенд в %s !\n%s", data_->SitePath("object.leg").c_str(),
                         outcome.reason.c_str());
        UpdateCaption();
        return;
      }
      break;
    case R::kUnchanged: break;
  }
  closing_ok_ = true;
  close();
}

void TCfgEditForm::CancelButtonClick() {
  if (busy_) return;
  if (data_->Modified()) {
    if (foundation::MessageBoxText("Конфигурация объекта изменилась, сохранить ее ?", MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
      OKButtonClick();
      return;
    }
  }
  data_->LogExitWithoutChanges();
  closing_ok_ = true;
  close();
}

void TCfgEditForm::BreakButtonClick() { editors::RequestBreak(); }

void TCfgEditForm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  event->accept();
}

void TCfgEditForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && CancelButton->isEnabled()) {
    CancelButtonClick();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TCfgEditForm::SetBusy(bool busy) {
  busy_ = busy;
  ListView->setEnabled(!busy);
  OKButton->setEnabled(!busy);
  CancelButton->setEnabled(!busy);
  BreakButton->setEnabled(busy);
  EnableControllerActions(busy ? false : Connected());
}

bool TCfgEditForm::Connected() const { return CurrentConnection != nullptr && CurrentConnection->connected(); }

void TCfgEditForm::EnableControllerActions(bool connected) {
  const bool editable = data_->editable();
  for (QAction* action : editable_actions_) action->setEnabled(connected && editable);
  for (QAction* action : connected_actions_) action->setEnabled(connected);
  AutoRegenAllBox->setEnabled(connected);
  AutoRegenCurrentBox->setEnabled(connected);
  aAllAozZero->setEnabled(editable);
}

namespace editors_ui {

TCfgEditForm* OpenTableEditor(QWidget* owner, bool editable, int level, int site_index) {
  auto* form = new TCfgEditForm(owner, editable, level, site_index);
  form->show();
  return form;
}

}  // namespace editors_ui
