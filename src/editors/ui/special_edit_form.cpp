/*
 * Builds and runs the window that edits one site's devices: a tree of devices and channels beside
 * tabbed pages, over a single SpecialEditorData that the window owns. A tree node carries one
 * packed number; NodeRow and NodeChannel split it, and the handlers use the parts to find the
 * table row behind the selection. Edits in the tree and on the device page go at once into the
 * tables in memory, and Save() on OK or Leave() on cancelling and closing settles them. The flag
 * filling_ marks changes the program makes to its own controls, so that handlers do not take them
 * for the user's. The constructor makes the controls before it connects signals and loads data,
 * because the handlers and the filling code use those controls.
 */
#include "editors/legends_editing.h"
#include "editors/ui/special_edit_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "editors/editor_site_access.h"
#include "editors/table_editor_pages.h"
#include "editors/ui/site_editor_widgets.h"
#include "editors/ui/special_edit_widgets.h"
#include "foundation/ui/window_params.h"
#include "site/controller_identity.h"

namespace {

// Number of an edit: an empty or non-numeric text gives 0.


QLineEdit* ParamEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  // The validator only limits the characters: digits and signs in any order, or nothing at all.
  // Whether the text is a number within the field's range is settled in ParamChanged. The object
  // name matters too, as ParamChanged picks the byte to write by it.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+\\-]*")), edit));
  return edit;
}

QLabel* Label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

}  // namespace

// The owner is the Qt parent, yet Qt::Window makes this a window of its own. With zones_only the
// same controls are built and filled, and the other four tabs are merely hidden.
TSpecialEditForm::TSpecialEditForm(QWidget* owner, bool zones_only, int site_index)
    : QWidget(owner, Qt::Window), data_(std::make_unique<editors::SpecialEditorData>(site_index)) {
  setObjectName(QStringLiteral("TSpecialEditForm"));
  // An accepted close deletes the form, so it has to be created with new, and a pointer to it must
  // not be used after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(980, 640);

  GroupBox3 = new QGroupBox(QString::fromUtf8("Датчики ФНВ"), this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  TreeView = new QTreeWidget(GroupBox3);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  TreeView->setDragEnabled(true);
  TreeView->setDragDropMode(QAbstractItemView::DragOnly);
  // Only the platform's edit key starts renaming a node. Double clicks stay free for eventFilter,
  // which uses them to toggle the icons.
  TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
  TreeView->setIconSize(QSize(34, 16));
  // Qt delivers an item view's mouse events to its viewport and key events to the view itself, so
  // eventFilter has to be installed on both.
  TreeView->viewport()->installEventFilter(this);
  TreeView->installEventFilter(this);
  ViewCB = new QCheckBox(QString::fromUtf8("Вид дерева"), GroupBox3);
  ViewCB->setObjectName(QStringLiteral("ViewCB"));
  ViewCB->setChecked(true);
  PanelCB = new QCheckBox(QString::fromUtf8("Панель"), GroupBox3);
  PanelCB->setObjectName(QStringLiteral("PanelCB"));
  PanelCB->setToolTip(QString::fromUtf8("Автопоказ нужной панели УВЛ при выборе датчика в дереве"));
  ExpandAllButton = new QPushButton(QStringLiteral("+"), GroupBox3);
  ExpandAllButton->setObjectName(QStringLiteral("ExpandAllButton"));
  ExpandBrushButton = new QPushButton(QStringLiteral("+"), GroupBox3);
  ExpandBrushButton->setObjectName(QStringLiteral("ExpandBrushButton"));
  CollapseAllButton = new QPushButton(QStringLiteral("-"), GroupBox3);
  CollapseAllButton->setObjectName(QStringLiteral("CollapseAllButton"));
  for (QPushButton* b : {ExpandAllButton, ExpandBrushButton, CollapseAllButton}) b->setFixedWidth(28);
  auto* tree_buttons = new QHBoxLayout;
  tree_buttons->addWidget(ViewCB);
  tree_buttons->addWidget(PanelCB);
  tree_buttons->addStretch();
  tree_buttons->addWidget(ExpandAllButton);
  tree_buttons->addWidget(ExpandBrushButton);
  tree_buttons->addWidget(CollapseAllButton);
  auto* left = new QVBoxLayout(GroupBox3);
  left->addWidget(TreeView, 1);
  left->addLayout(tree_buttons);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
  TabSheet4 = new QWidget;
  TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
  TabSheet28 = new QWidget;
  TabSheet28->setObjectName(QStringLiteral("TabSheet28"));
  PageControl->addTab(TabSheet1, QString::fromUtf8("Параметры ФНВ"));
  PageControl->addTab(TabSheet2, QString::fromUtf8("01 - УВЛ"));
  PageControl->addTab(TabSheet3, QString::fromUtf8("02 - УВЛ"));
  PageControl->addTab(TabSheet4, QString::fromUtf8("Сообщения УВЛ"));
  PageControl->addTab(TabSheet28, QString::fromUtf8("Зоны (группы датчиков)"));
  BuildDevicePage();
  BuildPanelPages();
  BuildZonePage();

  OKButton = new QPushButton(QString::fromUtf8("О&К"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  CancelButton = new QPushButton(QString::fromUtf8("О&тменить"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  auto* splitter = new QSplitter(this);
  splitter->addWidget(GroupBox3);
  splitter->addWidget(PageControl);
  splitter->setStretchFactor(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(500);
  connect(Timer, &QTimer::timeout, this, &TSpecialEditForm::TimerTimer);

  connect(TreeView, &QTreeWidget::itemSelectionChanged, this, &TSpecialEditForm::TreeViewChange);
  connect(TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { NodeRenamed(item); });
  // The signal is clicked, not toggled, so the tree is rebuilt for the user's click and not when
  // code sets the box.
  connect(ViewCB, &QCheckBox::clicked, this, [this](bool checked) { BuildEquipmentTree(checked); });
  connect(ExpandAllButton, &QPushButton::clicked, TreeView, &QTreeWidget::expandAll);
  connect(CollapseAllButton, &QPushButton::clicked, TreeView, &QTreeWidget::collapseAll);
  connect(ExpandBrushButton, &QPushButton::clicked, this, [this] {
    if (QTreeWidgetItem* item = TreeView->currentItem()) TreeView->expandRecursively(TreeView->indexFromItem(item));
  });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(true); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(true); });

  // The site's files, the tree and the pages.
  data_->Load();
  // A negative row means the table has no such device, and its group is then hidden.
  omvr_row_ = data_->OmvrRow();
  OMVRGB->setVisible(omvr_row_ >= 0);
  setWindowTitle(QString::fromStdString(data_->Caption()));
  UpdateZoneCount();
  // The argument must agree with the initial state of ViewCB, which is set checked above; later
  // rebuilds take it from the box.
  BuildEquipmentTree(true);
  TreeView->setProperty("site", site_index);
  BuildZoneTree();
  PageControl->setCurrentWidget(TabSheet28);
  PageControlChange();
  FillMessageList();

  // The controller actions exist only with a connection open now.
  const bool connected = editors::IsControllerConnected();
  for (QAction* a : {aGetZoneState, aGetDevState, aSetOhr, aClearOhr}) a->setEnabled(connected);
  AvtoZoneCB->setEnabled(connected);
  AvtoDevCB->setEnabled(connected);

  // The tree's width from the last run; a first run (nothing stored, read as
  // 0) keeps the designed width, wide enough for the captions under the
  // tree.
  int32_t width = 0;
  // One number is read here, and closeEvent stores one number, the group's width. The count and
  // the order must stay the same in both places.
  LoadFormParams(this, &width, 1);
  // The group is never narrower than its tree's names and the captions
  // under it need (its layout's least width): the splitter gives it at least
  // that, whatever width was kept.
  if (width == 0) width = std::max(300, GroupBox3->minimumSizeHint().width());
  // A kept width below 30 is raised to 30, so the tree cannot come back folded to nothing. On a
  // first run with a 300 wide group, 300 and 680 add up to the designed 980; for other sums the
  // splitter shares out the space in proportion.
  splitter->setSizes({width < 30 ? 30 : width, 680});

  if (zones_only) {
    // The tabs are hidden, not removed, so the page pointers and indexOf stay valid for the rest
    // of the code.
    for (QWidget* page : {TabSheet1, TabSheet2, TabSheet3, TabSheet4})
      PageControl->setTabVisible(PageControl->indexOf(page), false);
  }
  // The timer starts last, when the data and controls its handler may need are in place.
  Timer->start();
}

// Members are destroyed before the QWidget base deletes the child controls, so data_ is already
// gone by then. Nothing that runs while a child is being destroyed may use it.
TSpecialEditForm::~TSpecialEditForm() = default;

void TSpecialEditForm::closeEvent(QCloseEvent* event) {
  // When closing_ is already set, CancelButtonClick has run the leaving check, and the event goes
  // straight to the base class. Otherwise Leave() is asked here, as when the window is closed by
  // its frame or after OK.
  if (!closing_) {
    closing_ = true;
    if (!data_->Leave()) {
      // Saving on the way out failed: the window stays with its edits.
      closing_ = false;
      // Ignoring the event also prevents the deletion that WA_DeleteOnClose ties to an accepted
      // close. The flag was reset just before, so the next attempt asks again.
      event->ignore();
      return;
    }
    const int32_t width = GroupBox3->width();
    SaveFormParams(this, &width, 1);
  }
  QWidget::closeEvent(event);
}

// ---- Equipment tree ----

void TSpecialEditForm::BuildEquipmentTree(bool show_all) {
  // The nodes are made anew from the table and the legends, so item pointers taken before this
  // call must not be kept. Look an item up again with FindNode.
  editors_ui::FillEquipmentTree(
      TreeView, editors::BuildEquipmentNodes(data_->Table, data_->Legends, data_->site_index(), show_all));
  // Called directly so that the status line and the open page match the rebuilt tree even if no
  // selection signal came.
  TreeViewChange();
}

bool TSpecialEditForm::SelectedNode(uint32_t* data) const {
  // This reads the selection, not the current item: a press on empty space clears the selection
  // but may leave a current item. With nothing selected, *data is left untouched, so callers set
  // it first.
  const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
  if (selected.isEmpty()) return false;
  *data = selected.first()->data(0, kDataRole).toUInt();
  return true;
}

// Searches two levels, devices and their channels, and returns null when neither holds the number.
QTreeWidgetItem* TSpecialEditForm::FindNode(uint32_t data) const {
  for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* device = TreeView->topLevelItem(i);
    if (device->data(0, kDataRole).toUInt() == data) return device;
    for (int j = 0; j < device->childCount(); ++j) {
      if (device->child(j)->data(0, kDataRole).toUInt() == data) return device->child(j);
    }
  }
  return nullptr;
}

void TSpecialEditForm::TreeViewChange() {
  if (filling_) return;
  uint32_t node = 0;
  const bool selected = SelectedNode(&node);
  StatusBar->showMessage(QString::fromStdString(editors::NodeStatusText(data_->Table, selected, node)));
  PageControlChange();
}

void TSpecialEditForm::NodeRenamed(QTreeWidgetItem* item) {
  // itemChanged comes for any change of an item's data, colours and icons included. Without this
  // test the setText and setData calls below would bring the method back into itself.
  if (filling_ || !item) return;
  const uint32_t node = item->data(0, kDataRole).toUInt();
  const std::string typed = item->text(0).toStdString();
  const std::string text = editors::StorableLegendText(typed);
  editors::RenameNode(data_->Legends, node, text);
  filling_ = true;
  // The legends receive the storable form of the text. If it differs from what was typed, the node
  // is corrected to show what was really stored.
  if (text != typed) item->setText(0, QString::fromStdString(text));
  // A node with text is drawn blue; an empty one gets the default brush back.
  item->setData(0, Qt::ForegroundRole, item->text(0).isEmpty() ? QBrush() : QBrush(Qt::blue));
  filling_ = false;
}

void TSpecialEditForm::ToggleNode(QTreeWidgetItem* item, bool state_icon) {
  // Device nodes have no parent and are left alone; only channels can be toggled.
  if (!item || !item->parent()) return;
  const uint32_t node = item->data(0, kDataRole).toUInt();
  int icon = 0;
  filling_ = true;
  // The two calls change the table and hand back the new icon index. When one returns false, the
  // roles keep their old values and the icon drawn below looks as before.
  if (state_icon && editors::ToggleChannelFire(data_->Table, node, &icon)) {
    item->setData(0, kStateIconRole, icon);
  } else if (!state_icon && editors::ToggleChannelUse(data_->Table, node, &icon)) {
    item->setData(0, kIconRole, icon);
  }
  // The picture is composed from both stored indexes, so the half that was not toggled has to be
  // read back from its role.
  item->setIcon(0, editors_ui::NodeIcon(item->data(0, kIconRole).toInt(), item->data(0, kStateIconRole).toInt(), false));
  filling_ = false;
}

bool TSpecialEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeViewOZ && event->type() == QEvent::KeyPress) {
    // While a text is edited the keys go to the editor, not to the tree.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Insert) {
      aNewZone->trigger();
    } else if (key->key() == Qt::Key_Delete) {
      aDelZone->trigger();
    } else if (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier)) {
      aExpandZoneTree->trigger();
    } else if (ctrl && key->key() == Qt::Key_F3) {
      aGetZoneState->trigger();
    } else if (ctrl && key->key() == Qt::Key_F4) {
      aGetDevState->trigger();
    } else if (key->key() == Qt::Key_Escape) {
      // close() with WA_DeleteOnClose defers the deletion to the event loop, so returning through
      // this object afterwards still works.
      CancelButtonClick(true);
    } else {
      return false;
    }
    return true;
  }
  if (watched == TreeView && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QTreeWidgetItem* item = TreeView->currentItem();
    if (key->key() == Qt::Key_Space && item && item->parent()) {
      SZvdRow row;
      const uint32_t node = item->data(0, kDataRole).toUInt();
      // Space toggles the use of a channel only for devices of type 3 or 4. On channels of other
      // types the key is swallowed without effect, so the tree does not act on it either.
      if (data_->Table.GetRow(editors::NodeRow(node), &row) && (row.TYPE == 3 || row.TYPE == 4)) ToggleNode(item, false);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      CancelButtonClick(true);
      return true;
    }
  }
  if (watched == TreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
    // A press off every node clears the selection.
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The press is not consumed; the tree still handles it after the selection is cleared.
    if (!TreeView->itemAt(mouse->pos())) TreeView->clearSelection();
  }
  if (watched == TreeView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = TreeView->itemAt(mouse->pos());
    if (item && item->parent()) {
      // The composed icon: the state icon's half first, then the node's icon.
      const QRect rect = TreeView->visualItemRect(item);
      const int x = mouse->pos().x() - rect.left();
      // The 34 pixel icon is two halves of 17. A double click at x = 10 toggles the state half,
      // one at x = 20 the node's own icon, and one at x = 60 lies on the text and goes on to the
      // tree. These limits must follow setIconSize if it changes.
      if (x >= 0 && x < 17) {
        ToggleNode(item, true);
        return true;
      }
      if (x >= 17 && x < 36) {
        ToggleNode(item, false);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Device page ----

void TSpecialEditForm::BuildDevicePage() {
  auto* layout = new QVBoxLayout(TabSheet1);
  auto* addr_row = new QHBoxLayout;
  addr_row->addWidget(Label("Адрес в сети РУФ47", TabSheet1));
  AddrEdit = ParamEdit("AddrEdit", TabSheet1);
  addr_row->addWidget(AddrEdit);
  addr_row->addStretch();
  layout->addLayout(addr_row);
  CFGPages = new QTabWidget(TabSheet1);
  CFGPages->setObjectName(QStringLiteral("CFGPages"));
  CFGPages->setUsesScrollButtons(true);
  layout->addWidget(CFGPages, 1);
  // textEdited is sent for typing but not for setText, so filling the edits from a row does not
  // write the row back.
  connect(AddrEdit, &QLineEdit::textEdited, this, [this] { ParamChanged(AddrEdit); });

  // Makes a captioned edit and registers it under its object name. ShowDeviceParams looks it up by
  // the same name through operator[], which yields a null pointer for an unknown key, so a name
  // must be changed in both places.
  auto edit = [this](QGridLayout* grid, int line, const char* caption, const char* name, QWidget* page) {
    grid->addWidget(Label(caption, page), line, 0);
    QLineEdit* e = ParamEdit(name, page);
    grid->addWidget(e, line, 1);
    ParamEdits[QString::fromUtf8(name)] = e;
    connect(e, &QLineEdit::textEdited, this, [this, e] { ParamChanged(e); });
  };
  // Makes a read-only text. Without a caption it starts in column 0 and spans both columns.
  auto text = [this](QGridLayout* grid, int line, const char* caption, const char* name, QWidget* page) {
    if (caption) grid->addWidget(Label(caption, page), line, 0);
    auto* l = new QLabel(page);
    l->setObjectName(QString::fromUtf8(name));
    grid->addWidget(l, line, caption ? 1 : 0, 1, caption ? 1 : 2);
    ParamTexts[QString::fromUtf8(name)] = l;
  };
  // The tag is the mask of the bit the box stands for in the row's RIGHT byte; ShowDeviceParams
  // and ParamChanged both read it from there.
  auto box = [this](QGridLayout* grid, int line, const char* caption, const char* name, int tag, QWidget* page) {
    auto* b = new QCheckBox(QString::fromUtf8(caption), page);
    b->setObjectName(QString::fromUtf8(name));
    b->setProperty("tag", tag);
    grid->addWidget(b, line, 0, 1, 2);
    ParamBoxes[QString::fromUtf8(name)] = b;
    connect(b, &QCheckBox::clicked, this, [this, b] { ParamChanged(b); });
  };
  // Makes one page for each type from 0 to 32, with the type kept in the page's tag. Code should
  // find a type by that tag and not by the tab's position.
  for (int type = 0; type <= 32; ++type) {
    auto* page = new QWidget;
    page->setProperty("tag", type);
    auto* grid = new QGridLayout(page);
    SZvdRow row;
    row.TYPE = static_cast<uint8_t>(type);
    CFGPages->addTab(page, QString::fromStdString(GetEquipmentTypeName(row)));
    switch (type) {
      case 0: grid->addWidget(Label("Пустое устройство (не опрашивается)", page), 0, 0); break;
      case 2:
      case 18: {
        const bool two = type == 2;
        edit(grid, 0, "Левый порог:", two ? "Egz2LeftEdit" : "Egz4LeftEdit", page);
        edit(grid, 1, "Правый порог:", two ? "Egz2RightEdit" : "Egz4RightEdit", page);
        text(grid, 2, "Направление:", two ? "Egz2Direction" : "Egz4Direction", page);
        text(grid, 3, "Скорость:", two ? "Egz2Speed" : "Egz4Speed", page);
        text(grid, 4, "Размер:", two ? "Egz2Size" : "Egz4Size", page);
        break;
      }
      case 3:
        box(grid, 0, "Фильтр контактов", "LbnContactFilterCB", 0x20, page);
        box(grid, 1, "Фильтр дыма", "LbnSmokeFilterCB", 0x40, page);
        box(grid, 2, "Контакт вместо дыма", "LbnContactSmokeCB", 0x80, page);
        break;
      case 8: edit(grid, 0, "Число устройств:", "FnvCountEdit", page); break;
      case 9:
        edit(grid, 0, "Диспетчерская:", "OmvrLeftEdit", page);
        edit(grid, 1, "Пункт:", "OmvrRightEdit", page);
        text(grid, 2, nullptr, "OmvrState", page);
        break;
      case 13: {
        edit(grid, 0, "Порог:", "Egz3LeftEdit", page);
        auto* led = new QCheckBox(QString::fromUtf8("Управление светодиодом"), page);
        led->setObjectName(QStringLiteral("Egz3LedCB"));
        // This box only shows a value: it is disabled and has no connection to ParamChanged.
        led->setEnabled(false);
        grid->addWidget(led, 1, 0, 1, 2);
        ParamBoxes[QStringLiteral("Egz3LedCB")] = led;
        break;
      }
      case 14: edit(grid, 0, "Гистерезис, в 0.2% НКПР:", "Nzt2LeftEdit", page); break;
      case 17:
        edit(grid, 0, "Число сигналов:", "KzaLeftEdit", page);
        edit(grid, 1, "Номер пункта:", "KzaRightEdit", page);
        break;
      case 19: edit(grid, 0, "Гистерезис с шагом 0.1% НКПР", "RvkLeftEdit", page); break;
      case 22: {
        edit(grid, 0, "Порог РУФ47:", "AozThresholdEdit", page);
        edit(grid, 1, "Номер зоны:", "AozZoneEdit", page);
        auto* group = new QGroupBox(QString::fromUtf8("Расположение"), page);
        group->setObjectName(QStringLiteral("AozPlaceRG"));
        auto* radios = new QVBoxLayout(group);
        AozPlaceGroup = new QButtonGroup(group);
        const char* items[] = {"нормальный", "инверсный", "левый", "правый"};
        for (int i = 0; i < 4; ++i) {
          auto* radio = new QRadioButton(QString::fromUtf8(items[i]), group);
          radios->addWidget(radio);
          // The button id is the value kept in the top two bits of RIGHT, so the order of the
          // captions is part of the data format.
          AozPlaceGroup->addButton(radio, i);
        }
        grid->addWidget(group, 2, 0, 1, 2);
        connect(AozPlaceGroup, &QButtonGroup::idClicked, this, [this] { ParamChanged(AozPlaceGroup); });
        break;
      }
      case 1:
      case 5:
      case 6:
      case 7:
      case 10:
      case 11:
      case 12:
      case 15:
      case 16: grid->addWidget(Label("Нет настроек", page), 0, 0); break;
      default: break;
    }
    // The empty row after the last one takes all spare height and keeps the controls at the top of
    // the page.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(2, 1);
  }
  // tabBarClicked is sent for a mouse click on a tab, not for setCurrentIndex. This matters
  // because a click changes the device's type, while ShowDeviceParams turns the pages just to show
  // it.
  connect(CFGPages, &QTabWidget::tabBarClicked, this, [this](int index) { CfgPageChosen(index); });
}

void TSpecialEditForm::PageControlChange() {
  uint32_t node = 0;
  const bool selected = SelectedNode(&node);
  // 0xFFFF stands for no selected row and is passed on as such to the list pages.
  const int r = selected ? editors::NodeRow(node) : 0xFFFF;
  const int c = selected ? editors::NodeChannel(node) : 0;
  if (selected && PanelCB->isChecked()) {
    SZvdRow row;
    data_->Table.GetRow(r, &row);
    // Bits 0 to 4 of RIGHT mark channels 1 to 5 as fire channels, and channel 7 counts as one
    // regardless. With RIGHT = 0x04, channel 3 tests bit 2 and opens the first panel page, while
    // channel 2 opens the second. Channel 0 is the device itself and leaves the page as it is.
    const bool fire = (c >= 1 && c <= 5 && (row.RIGHT & (1 << (c - 1)))) || c == 7;
    if (fire) {
      // Turning the page sends currentChanged, which calls this method again. The inner call finds
      // the page already open, so no further signal comes and the nesting ends there.
      PageControl->setCurrentWidget(TabSheet2);
    } else if (c != 0) {
      PageControl->setCurrentWidget(TabSheet3);
    }
  }
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheet1) {
    TabSheet1->setEnabled(selected);
    if (selected) ShowDeviceParams(r);
  } else if (page == TabSheet2) {
    FillFireList(r, c);
  } else if (page == TabSheet3) {
    FillGuardList(r, c);
  }
}

void TSpecialEditForm::ShowDeviceParams(int row_number) {
  SZvdRow row;
  if (!data_->Table.GetRow(row_number, &row)) return;
  // From here to the end the controls are set by the program, and ParamChanged must not write
  // half-shown values into the row.
  filling_ = true;
  AddrEdit->setText(QString::number(row.ADDR));
  for (int i = 0; i < CFGPages->count(); ++i) {
    // A type above 32 has no page, and the open one then stays.
    if (CFGPages->widget(i)->property("tag").toInt() == row.TYPE) CFGPages->setCurrentIndex(i);
  }
  auto set = [this](const char* name, int value) { ParamEdits[QString::fromUtf8(name)]->setText(QString::number(value)); };
  auto show = [this](const char* name, const QString& text) { ParamTexts[QString::fromUtf8(name)]->setText(text); };
  // The pages of all types are filled from the same few bytes, whatever the row's type is. Only
  // the page of the row's own type gives them their proper meaning.
  for (const char* prefix : {"Egz2", "Egz4"}) {
    const std::string p(prefix);
    set((p + "LeftEdit").c_str(), row.LEFT);
    set((p + "RightEdit").c_str(), row.RIGHT);
    // ADD packs three values. For 0x35, bit 0 is set and gives "направо", the high half 3 doubled
    // gives speed 6, and bits 1 to 3 give 4, shifted left by four, that is size 64.
    show((p + "Direction").c_str(), QString::fromUtf8((row.ADD & 1) ? "направо" : "налево"));
    show((p + "Speed").c_str(), QString::number((row.ADD >> 4) * 2));
    show((p + "Size").c_str(), QString::number((row.ADD & 0x0E) << 4));
  }
  for (const char* name : {"LbnContactFilterCB", "LbnSmokeFilterCB", "LbnContactSmokeCB"}) {
    QCheckBox* b = ParamBoxes[QString::fromUtf8(name)];
    b->setChecked(row.RIGHT & b->property("tag").toInt());
  }
  set("FnvCountEdit", row.LEFT);
  set("OmvrLeftEdit", row.LEFT);
  set("OmvrRightEdit", row.RIGHT);
  show("OmvrState", QString::fromStdString(GetOmvrStateName(row.TEMP)));
  set("Egz3LeftEdit", row.LEFT);
  ParamBoxes[QStringLiteral("Egz3LedCB")]->setChecked(row.RIGHT != 0);
  set("Nzt2LeftEdit", row.LEFT);
  set("KzaLeftEdit", row.LEFT);
  set("KzaRightEdit", row.RIGHT);
  set("RvkLeftEdit", row.LEFT);
  set("AozThresholdEdit", row.LEFT - 128);
  set("AozZoneEdit", row.RIGHT & 0x3F);
  // The top two bits choose the place and the low six are the zone: RIGHT = 0x85 shows zone 5 and
  // checks button 2, "левый".
  AozPlaceGroup->button(row.RIGHT >> 6)->setChecked(true);
  filling_ = false;
}

void TSpecialEditForm::ParamChanged(QObject* control) {
  uint32_t node = 0;
  SZvdRow row;
  // Works on a copy of the selected device's row. A selected channel leads to its device's row as
  // well, so the parameters can be edited from either node.
  if (filling_ || !SelectedNode(&node) || !data_->Table.GetRow(editors::NodeRow(node), &row)) return;
  const QString name = control->objectName();
  // A number edit takes one whole number of its range; other text is marked
  // and leaves the row as it was (300 was once stored as 44).
  auto* edit = qobject_cast<QLineEdit*>(control);
  int value = 0;
  if (edit) {
    int min = 0, max = 255;
    if (control == AddrEdit) min = 1;
    if (name == QStringLiteral("AozThresholdEdit")) min = editors::kAozrThresholdMin, max = editors::kAozrThresholdMax;
    if (name == QStringLiteral("AozZoneEdit")) max = editors::kAozrZoneMax;
    const std::optional<int64_t> typed = editors::LiveFieldNumber(edit, min, max);
    if (!typed) return;
    value = static_cast<int>(*typed);
  }
  // The order of the tests matters. The controls with a packing of their own come first, and the
  // last two branches store a plain byte by the ending of the name.
  if (control == AddrEdit) {
    row.ADDR = static_cast<uint8_t>(value);
  } else if (name == QStringLiteral("AozThresholdEdit")) {
    row.LEFT = editors::AozrThresholdByte(value);
  } else if (name == QStringLiteral("AozZoneEdit")) {
    row.RIGHT = editors::WithAozrZone(row.RIGHT, value);
  } else if (control == AozPlaceGroup) {
    // Replaces the top two bits and keeps the zone: button 2 with zone 5 gives 2 * 64 + 5 = 133.
    row.RIGHT = static_cast<uint8_t>(AozPlaceGroup->checkedId() * 64 + (row.RIGHT & 0x3F));
  } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
    const int bit = box->property("tag").toInt();
    // Only the box's own bit changes. Ticking the 0x40 box on RIGHT = 0x20 gives 0x60, and
    // clearing it gives 0x20 again.
    row.RIGHT = static_cast<uint8_t>(box->isChecked() ? (row.RIGHT | bit) : (row.RIGHT & ~bit));
  } else if (name.endsWith(QStringLiteral("RightEdit"))) {
    row.RIGHT = static_cast<uint8_t>(value);
  } else {
    // Any edit not matched above lands in LEFT, so a new field kept in another byte needs its own
    // branch before this one.
    row.LEFT = static_cast<uint8_t>(value);
  }
  data_->Table.UpdateRow(row.number, row);
}

void TSpecialEditForm::CfgPageChosen(int index) {
  uint32_t node = 0;
  SZvdRow row;
  // The type changes only while the device node itself is selected. With a channel selected, a
  // click on a tab merely shows that page.
  if (index < 0 || !SelectedNode(&node) || editors::NodeChannel(node) != 0 ||
      !data_->Table.GetRow(editors::NodeRow(node), &row))
    return;
  // Only the type is replaced. The other bytes stay and are read in the sense of the new type from
  // now on.
  row.TYPE = static_cast<uint8_t>(CFGPages->widget(index)->property("tag").toInt());
  data_->Table.UpdateRow(row.number, row);
  if (QTreeWidgetItem* item = FindNode(node)) {
    item->setData(0, kIconRole, row.TYPE);
    item->setIcon(0, editors_ui::NodeIcon(row.TYPE, -1, false));
  }
}

// ---- Saving and leaving ----

void TSpecialEditForm::OKButtonClick(bool by_button) {
  // A file that could not be written (its box has said why) keeps the
  // window open with the edits, the panel tables' among them, which the
  // leaving check does not look at and closing would drop.
  if (!data_->Save()) return;
  // closing_ is still false here, so closeEvent runs the leaving check once more after the save.
  // With by_button false the data is saved and the window stays open.
  if (by_button) close();
}

void TSpecialEditForm::CancelButtonClick(bool by_button) {
  // A refused or failed leave keeps the window. With by_button false only the check runs and
  // nothing is closed.
  if (!data_->Leave() || !by_button) return;
  // The check has run: closing does not ask a second time.
  closing_ = true;
  close();
}
