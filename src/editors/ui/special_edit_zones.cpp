// The zone page of the controller and panel editor: the zone tree with its
// drops and fillings, the zone settings and information, and the controller
// operations (zone and sensor states, arming and disarming) with their
// automatic repetition.

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

#include "channels/channel_tree.h"
#include "devkit/ui/family_kit.h"
#include "editors/editor_site_access.h"
#include "editors/table_editor_exchanges.h"
#include "editors/ui/special_edit_form.h"
#include "editors/ui/special_edit_widgets.h"
#include "foundation/channel_address.h"
#include "foundation/message_log.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "site/equipment_table.h"

namespace {

// The caption and the hint are UTF-8 literals. Without a hint Qt uses the caption as the tool tip.
QAction* NewAction(QObject* owner, const char* name, const char* caption, const char* hint = nullptr) {
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  action->setObjectName(QString::fromUtf8(name));
  if (hint) action->setToolTip(QString::fromUtf8(hint));
  return action;
}

// Red sits in the lowest byte of the colour and blue in the third, the reverse of the usual
// RRGGBB: 0x0000FF gives red 255 and the style colour #ff0000.
void SetLamp(QLabel* lamp, uint32_t bgr) {
  const QColor colour(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                      static_cast<int>((bgr >> 16) & 0xFF));
  lamp->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black; padding: 2px;").arg(colour.name()));
  // The number is also kept as a property, so the lamp's colour can be read back without taking
  // the style sheet apart.
  lamp->setProperty("colour", bgr);
}

}  // namespace

// Builds the whole page and connects it. The order matters: TreeView must already exist because
// the zone tree takes it as the source of drops, and the actions are made before the context menu
// entries that forward to them. Handlers that react to changes of the tree or the settings check
// filling_, which the form raises while it fills these widgets itself.
void TSpecialEditForm::BuildZonePage() {
  ZoneToolBar = new QToolBar(TabSheet28);
  ZoneToolBar->setObjectName(QStringLiteral("ZoneToolBar"));
  aNewZone = NewAction(this, "aNewZone", "Новая");
  aDelZone = NewAction(this, "aDelZone", "Удалить");
  aExpandZoneTree = NewAction(this, "aExpandZoneTree", "Развернуть");
  aAddAllOhr = NewAction(this, "aAddAllOhr", "Все охр.");
  aAddAllFire = NewAction(this, "aAddAllFire", "Все пож.");
  aGetZoneState = NewAction(this, "aGetZoneState", "Зоны", "Получить состояние всех зон ФНВ <Ctrl+F3>");
  aGetDevState = NewAction(this, "aGetDevState", "Датчики", "Получить состояние всех датчиков во всех зонах <Ctrl+F4>");
  aSetOhr = NewAction(this, "aSetOhr", "На охрану", "Поставить на охрану устройство ФНВ или зону");
  aClearOhr = NewAction(this, "aClearOhr", "Снять", "Снять с охраны устройство ФНВ или зону");
  for (QAction* a : {aNewZone, aDelZone, aExpandZoneTree, aAddAllOhr, aAddAllFire}) ZoneToolBar->addAction(a);
  ZoneToolBar->addSeparator();
  for (QAction* a : {aGetZoneState, aGetDevState, aSetOhr, aClearOhr}) ZoneToolBar->addAction(a);
  connect(aNewZone, &QAction::triggered, this, &TSpecialEditForm::aNewZoneExecute);
  connect(aDelZone, &QAction::triggered, this, &TSpecialEditForm::aDelZoneExecute);
  connect(aExpandZoneTree, &QAction::triggered, this, &TSpecialEditForm::aExpandZoneTreeExecute);
  connect(aAddAllOhr, &QAction::triggered, this, &TSpecialEditForm::aAddAllOhrExecute);
  connect(aAddAllFire, &QAction::triggered, this, &TSpecialEditForm::aAddAllFireExecute);
  connect(aGetZoneState, &QAction::triggered, this, &TSpecialEditForm::aGetZoneStateExecute);
  connect(aGetDevState, &QAction::triggered, this, &TSpecialEditForm::aGetDevStateExecute);
  connect(aSetOhr, &QAction::triggered, this, &TSpecialEditForm::aSetOhrExecute);
  connect(aClearOhr, &QAction::triggered, this, &TSpecialEditForm::aClearOhrExecute);

  ZonesGB = new QGroupBox(TabSheet28);
  ZonesGB->setObjectName(QStringLiteral("ZonesGB"));
  TreeViewOZ = new editors_ui::ZoneTree(ZonesGB);
  TreeViewOZ->setObjectName(QStringLiteral("TreeViewOZ"));
  TreeViewOZ->setHeaderHidden(true);
  // This is the size of the picture that NodeIcon draws; a smaller icon size would shrink it.
  TreeViewOZ->setIconSize(QSize(34, 16));
  // Renaming starts with the edit key alone, because a double click on a zone's picture arms or
  // disarms it.
  TreeViewOZ->setEditTriggers(QAbstractItemView::EditKeyPressed);
  TreeViewOZ->source = TreeView;
  // ZoneTree has already checked the source of the drag; the target may still be null.
  TreeViewOZ->on_drop = [this](QTreeWidgetItem* target) { DropOnZoneTree(target); };
  TreeViewOZ->installEventFilter(this);
  TreeViewOZ->setContextMenuPolicy(Qt::ActionsContextMenu);
  editors_ui::KeepTreeWideForNames(TreeViewOZ);
  // Each menu entry is an action of its own with a longer caption. It triggers the toolbar action
  // and follows its enabled state, so when SetBusy disables aSetOhr, the entry for arming goes
  // grey with it.
  auto popup = [this](const char* caption, QAction* target) {
    QAction* item = NewAction(this, "", caption);
    connect(item, &QAction::triggered, target, &QAction::trigger);
    connect(target, &QAction::enabledChanged, item, &QAction::setEnabled);
    TreeViewOZ->addAction(item);
  };
  popup("Новая зона", aNewZone);
  popup("Удалить зону", aDelZone);
  popup("Добавить все охранные датчики", aAddAllOhr);
  popup("Добавить все пожарные датчики", aAddAllFire);
  popup("Получить состояние всех зон из ФНВ", aGetZoneState);
  popup("Получить состояние всех датчиков ФНВ", aGetDevState);
  popup("Поставить на охрану устройство ФНВ или зону", aSetOhr);
  popup("Снять с охраны устройство ФНВ или зону", aClearOhr);
  auto* zones_layout = new QVBoxLayout(ZonesGB);
  zones_layout->addWidget(TreeViewOZ);
  connect(TreeViewOZ, &QTreeWidget::itemSelectionChanged, this, &TSpecialEditForm::ZoneSelectionChanged);
  // Takes over a zone name typed into the tree. Qt sends itemChanged for changes of text, icon or
  // data made by code as well, so the handler leaves at once while filling_ is set. Member nodes
  // are passed over: their text comes from the data, and they have no name of their own to store.
  connect(TreeViewOZ, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (filling_ || item->parent()) return;
    SOhrZone zone;
    const auto number = static_cast<uint8_t>(item->data(0, kDataRole).toUInt());
    // A node whose number is no longer in the table changes nothing.
    if (!data_->Zones.Get(number, &zone)) return;
    // The typed text is cut to 49 characters before StorableZoneName turns it into the form that
    // is stored.
    const std::string typed = item->text(0).left(49).toStdString();
    const std::string name = editors::StorableZoneName(typed);
    zone.SetName(name);
    data_->Zones.Update(number, zone);
    data_->Zones.SetModified(true);
    if (name != typed) {
      // Writing the text back raises itemChanged again; the flag keeps the handler from storing
      // the name a second time.
      filling_ = true;
      item->setText(0, QString::fromStdString(name));
      filling_ = false;
    }
  });
  // The signal carries no position, so the cursor is mapped into the viewport and compared with
  // the item's left edge. Less than 36 pixels counts as the picture, which is 34 wide: for an item
  // that starts at x = 20, a click at 50 is on the picture and one at 60 is on the name.
  connect(TreeViewOZ, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const QRect rect = TreeViewOZ->visualItemRect(item);
    const QPoint at = TreeViewOZ->viewport()->mapFromGlobal(QCursor::pos());
    ZoneTreeDoubleClick(item, at.x() - rect.left() < 36);
  });

  ZoneSettingsGB = new QGroupBox(QString::fromUtf8("Настройки зоны"), TabSheet28);
  ZoneSettingsGB->setObjectName(QStringLiteral("ZoneSettingsGB"));
  A1234Edit = new QLineEdit(ZoneSettingsGB);
  A1234Edit->setObjectName(QStringLiteral("A1234Edit"));
  ADDRLabel = new QLabel(ZoneSettingsGB);
  ADDRLabel->setObjectName(QStringLiteral("ADDRLabel"));
  SelChannelButton = new QPushButton(QStringLiteral("..."), ZoneSettingsGB);
  SelChannelButton->setObjectName(QStringLiteral("SelChannelButton"));
  SelChannelButton->setToolTip(QString::fromUtf8("Выбрать канал из дерева..."));
  ClearChannelButton = new QPushButton(QStringLiteral("X"), ZoneSettingsGB);
  ClearChannelButton->setObjectName(QStringLiteral("ClearChannelButton"));
  ClearChannelButton->setToolTip(QString::fromUtf8("Удалить привязку канала к зоне"));
  FireZoneCB = new QCheckBox(QString::fromUtf8("Пожарная"), ZoneSettingsGB);
  FireZoneCB->setObjectName(QStringLiteral("FireZoneCB"));
  FireZoneCB->setToolTip(QString::fromUtf8("Это пожарная зона ?"));
  for (QPushButton* b : {SelChannelButton, ClearChannelButton}) b->setFixedWidth(28);
  auto* settings = new QGridLayout(ZoneSettingsGB);
  settings->addWidget(new QLabel(QString::fromUtf8("Адрес канала GorKev"), ZoneSettingsGB), 0, 0, 1, 3);
  settings->addWidget(A1234Edit, 1, 0);
  settings->addWidget(SelChannelButton, 1, 1);
  settings->addWidget(ClearChannelButton, 1, 2);
  settings->addWidget(ADDRLabel, 2, 0, 1, 3);
  settings->addWidget(FireZoneCB, 3, 0, 1, 3);
  // Every change of the address passes through here, whether typed, set by the channel picker or
  // removed by the clear button, so those two need no storing code. Text put in by
  // ZoneSelectionChanged arrives with filling_ set and is not written back to the zone.
  connect(A1234Edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    SOhrZone zone;
    if (filling_ || !GetSelectedZone(&zone)) return;
    SData address;
    address.Parse(text.toStdString());
    zone.A1 = address.A1, zone.A2 = address.A2, zone.A3 = address.A3, zone.A4 = address.A4;
    ShowZoneChannelName(address);
    StoreZone(zone);
  });
  connect(SelChannelButton, &QPushButton::clicked, this, [this] {
    // The channel tree belongs to the monitoring-server client's family.
    const devkit::ChannelPicker* pick = devkit::FindChannelPicker();
    if (!pick) {
      ShowErrorMessage("%s", "Выбор канала из дерева каналов сервера не поддерживается: дерево каналов не "
                             "подключено.\nВведите адрес канала вручную.");
      return;
    }
    SData address;
    address.Parse(A1234Edit->text().toStdString());
    // The new text raises textChanged, and that handler stores the address. A cancelled choice
    // leaves the field as it was.
    if ((*pick)(this, &address)) A1234Edit->setText(QString::fromStdString(address.ToText()));
  });
  connect(ClearChannelButton, &QPushButton::clicked, A1234Edit, &QLineEdit::clear);
  // The clicked signal comes from the user and not from setChecked, so showing another zone does
  // not reach this handler.
  connect(FireZoneCB, &QCheckBox::clicked, this, [this](bool checked) {
    SOhrZone zone;
    if (filling_ || !GetSelectedZone(&zone)) return;
    zone.flag = checked ? 1 : 0;
    StoreZone(zone);
    // The fire flag colours the zone and its members alike, so the whole node is refreshed.
    if (QTreeWidgetItem* node = FindZoneNode(zone.number)) RefreshZoneNode(node);
  });

  InfoGB = new QGroupBox(TabSheet28);
  InfoGB->setObjectName(QStringLiteral("InfoGB"));
  auto* info = new QVBoxLayout(InfoGB);
  // The reference to the pointer is what fills the InfoLabels array; a plain copy would leave its
  // entries unset.
  for (QLabel*& label : InfoLabels) {
    label = new QLabel(InfoGB);
    info->addWidget(label);
  }
  InfoLabels[0]->setObjectName(QStringLiteral("InfoLabel1"));
  InfoLabels[1]->setObjectName(QStringLiteral("InfoLabel2"));
  InfoLabels[2]->setObjectName(QStringLiteral("InfoLabel3"));

  Label25 = new QLabel(QString::fromUtf8("ОК"), TabSheet28);
  Label25->setObjectName(QStringLiteral("Label25"));
  Label25->setToolTip(QString::fromUtf8("Статус обмена с контроллером"));

  OMVRGB = new QGroupBox(QString::fromUtf8("Состояние ОМВР"), TabSheet28);
  OMVRGB->setObjectName(QStringLiteral("OMVRGB"));
  OmvrLegend_0 = new QLabel(OMVRGB);
  OmvrLegend_0->setObjectName(QStringLiteral("OmvrLegend_0"));
  OmvrLegend_0->setToolTip(QString::fromUtf8("Текущий статус ОМВР в ФНВ"));
  OMVRStatusLabel = new QLabel(OMVRGB);
  OMVRStatusLabel->setObjectName(QStringLiteral("OMVRStatusLabel"));
  OMVRStatusLabel->setToolTip(QString::fromUtf8("Текущее состояние ОМВР"));
  OMVRStatusLabel->setWordWrap(true);
  // The lamps start grey and get their colours when ShowOmvrPanel has the unit's values.
  auto lamp = [this](const char* name, const char* caption, const char* hint) {
    auto* l = new QLabel(QString::fromUtf8(caption), OMVRGB);
    l->setObjectName(QString::fromUtf8(name));
    l->setToolTip(QString::fromUtf8(hint));
    l->setAlignment(Qt::AlignCenter);
    SetLamp(l, 0x808080);
    return l;
  };
  OMVRLed1 = lamp("OMVRLed1", "RS", "Ошибка обмена по RS");
  OMVRLed2 = lamp("OMVRLed2", "LINE", "Подключен к линии");
  OMVRLed3 = lamp("OMVRLed3", "BLOCK", "Автоматически принят блок");
  auto* omvr = new QGridLayout(OMVRGB);
  omvr->addWidget(OmvrLegend_0, 0, 0, 1, 3);
  omvr->addWidget(OMVRStatusLabel, 1, 0, 1, 3);
  omvr->addWidget(OMVRLed1, 2, 0);
  omvr->addWidget(OMVRLed2, 2, 1);
  omvr->addWidget(OMVRLed3, 2, 2);

  AvtoZoneCB = new QCheckBox(QString::fromUtf8("Получать состояние зон"), TabSheet28);
  AvtoZoneCB->setObjectName(QStringLiteral("AvtoZoneCB"));
  AvtoZoneCB->setToolTip(QString::fromUtf8("Автоматически получать состояние всех зон из ФНВ и состояние ОМВР"));
  AvtoDevCB = new QCheckBox(QString::fromUtf8("Получать состояние датчиков"), TabSheet28);
  AvtoDevCB->setObjectName(QStringLiteral("AvtoDevCB"));
  AvtoDevCB->setToolTip(QString::fromUtf8("Автоматически получать состояние всех датчиков из ФНВ и состояние ОМВР"));

  auto* right = new QVBoxLayout;
  right->addWidget(ZoneSettingsGB);
  right->addWidget(InfoGB);
  right->addWidget(OMVRGB);
  right->addWidget(AvtoZoneCB);
  right->addWidget(AvtoDevCB);
  right->addWidget(Label25);
  right->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(ZonesGB, 1);
  body->addLayout(right);
  auto* page = new QVBoxLayout(TabSheet28);
  page->addWidget(ZoneToolBar);
  page->addLayout(body, 1);
}

void TSpecialEditForm::UpdateZoneCount() { ZonesGB->setTitle(QString::fromStdString(data_->ZoneGroupCaption())); }

// The zone node must already carry its number, because RefreshZoneNode looks the zone up through
// the parent. Row and channel are packed into one value by NodeData and taken apart again by
// NodeRow and NodeChannel.
QTreeWidgetItem* TSpecialEditForm::AddMemberNode(QTreeWidgetItem* zone_node, int row, int channel) {
  auto* item = new QTreeWidgetItem(zone_node);
  item->setText(0, QString::fromStdString(data_->MemberText(row, channel)));
  item->setData(0, kDataRole, editors::NodeData(row, channel));
  // The text is computed from row and channel, so it must not be open to editing.
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  RefreshZoneNode(item);
  return item;
}

// Redraws a node from the data. Given a zone it refreshes the name, the colour and the picture,
// then calls itself for the members; given a member it refreshes that one and leaves the rest of
// the zone alone.
void TSpecialEditForm::RefreshZoneNode(QTreeWidgetItem* item) {
  // The calls nest, and callers may be in the middle of a fill, so the former value is put back at
  // the end instead of false.
  const bool was_filling = filling_;
  filling_ = true;
  QTreeWidgetItem* zone_node = item->parent() ? item->parent() : item;
  SOhrZone zone;
  data_->Zones.Get(static_cast<uint8_t>(zone_node->data(0, kDataRole).toUInt()), &zone);
  // The colour is taken from the zone in both cases, so the members of a fire zone are red as
  // well.
  const QBrush colour = zone.flag ? QBrush(Qt::red) : QBrush();
  if (!item->parent()) {
    item->setText(0, QString::fromStdString(zone.Name()));
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setData(0, Qt::ForegroundRole, colour);
    // The lowest bit of the state means armed and picks the picture directly: state 5 gives icon
    // 1, state 4 gives icon 0.
    item->setData(0, kIconRole, zone.state & 1);
    item->setData(0, kStateIconRole, editors::ZoneStateIndex(zone.state));
    for (int i = 0; i < item->childCount(); ++i) RefreshZoneNode(item->child(i));
  } else {
    const uint32_t node = item->data(0, kDataRole).toUInt();
    SZvdRow row;
    data_->Table.GetRow(editors::NodeRow(node), &row);
    item->setData(0, Qt::ForegroundRole, colour);
    // A member takes its armed mark from its own row in the table, not from the zone, so the two
    // can differ.
    item->setData(0, kIconRole, (row.STATE & kStateGuard) ? 1 : 0);
    item->setData(0, kStateIconRole, editors::MemberStateIndex(row, editors::NodeChannel(node)));
  }
  // Both branches have stored the indexes by now, and the picture is drawn from them. They stay in
  // the item so that later code can change one index and keep the other.
  item->setIcon(0, editors_ui::NodeIcon(item->data(0, kIconRole).toInt(), item->data(0, kStateIconRole).toInt(), true));
  filling_ = was_filling;
}

// Makes the tree anew from Zones and ZoneMembers. The old items are destroyed, so a pointer to an
// item taken before this call must not be used after it.
void TSpecialEditForm::BuildZoneTree() {
  filling_ = true;
  TreeViewOZ->clear();
  for (int i = 0; i < data_->Zones.count(); ++i) {
    const SOhrZone& zone = data_->Zones.at(i);
    auto* node = new QTreeWidgetItem(TreeViewOZ);
    // The number has to be set before the members are added, since each of them finds its zone
    // through this node.
    node->setData(0, kDataRole, zone.number);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    // The member table is searched once for every zone, and members appear in the order of that
    // table. End marks are entries without a sensor and get no node.
    for (int j = 0; j < data_->ZoneMembers.count(); ++j) {
      const SOhrZoneItem& member = data_->ZoneMembers.at(j);
      if (member.zone == zone.number && !member.IsEnd()) AddMemberNode(node, member.device, member.channel);
    }
    RefreshZoneNode(node);
  }
  filling_ = false;
}

// Searches the top level by the stored zone number, not by the name; gives null when the zone has
// no node.
QTreeWidgetItem* TSpecialEditForm::FindZoneNode(int zone) const {
  for (int i = 0; i < TreeViewOZ->topLevelItemCount(); ++i) {
    if (static_cast<int>(TreeViewOZ->topLevelItem(i)->data(0, kDataRole).toUInt()) == zone) return TreeViewOZ->topLevelItem(i);
  }
  return nullptr;
}

// A selected member counts as its zone. The item must be both current and selected, because Qt can
// keep a current item after the selection is gone. The caller gets a copy of the zone, and changes
// to it reach the table through StoreZone.
bool TSpecialEditForm::GetSelectedZone(SOhrZone* zone) const {
  QTreeWidgetItem* item = TreeViewOZ->currentItem();
  if (!item || !item->isSelected()) return false;
  QTreeWidgetItem* node = item->parent() ? item->parent() : item;
  return data_->Zones.Get(static_cast<uint8_t>(node->data(0, kDataRole).toUInt()), zone);
}

void TSpecialEditForm::StoreZone(const SOhrZone& zone) { data_->Zones.Add(zone, true); }

void TSpecialEditForm::aNewZoneExecute() {
  const int number = data_->NewZone();
  // A negative number means that no zone was made.
  if (number < 0) return;
  filling_ = true;
  auto* node = new QTreeWidgetItem(TreeViewOZ);
  node->setData(0, kDataRole, number);
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  RefreshZoneNode(node);
  filling_ = false;
  // Sorts by the displayed name. This holds until the tree is built again: BuildZoneTree puts the
  // zones back in the order of the table.
  TreeViewOZ->sortItems(0, Qt::AscendingOrder);
}

// On a member it removes that sensor from its zone, on a zone the zone itself. The numbers are
// read from the item before it is deleted.
void TSpecialEditForm::aDelZoneExecute() {
  QTreeWidgetItem* item = TreeViewOZ->currentItem();
  if (!item) return;
  if (item->parent()) {
    const uint32_t node = item->data(0, kDataRole).toUInt();
    data_->DeleteMember(static_cast<int>(item->parent()->data(0, kDataRole).toUInt()), editors::NodeRow(node),
                        editors::NodeChannel(node));
    delete item;
  } else if (data_->DeleteZone(static_cast<int>(item->data(0, kDataRole).toUInt()))) {
    delete item;
  }
  UpdateZoneCount();
}

void TSpecialEditForm::aExpandZoneTreeExecute() {
  // The flag remembers what this command did last, not how the tree looks: nodes opened or closed
  // by hand do not change it.
  if (!zone_tree_expanded_) {
    TreeViewOZ->expandAll();
  } else {
    TreeViewOZ->collapseAll();
  }
  zone_tree_expanded_ = !zone_tree_expanded_;
}

// Works on a zone node and ignores a member. The tree is rebuilt as a whole after the data has
// been filled, and `item` is gone from then on.
void TSpecialEditForm::aAddAllOhrExecute() {
  QTreeWidgetItem* item = TreeViewOZ->currentItem();
  if (!item || item->parent()) return;
  data_->FillGuardZone(static_cast<int>(item->data(0, kDataRole).toUInt()));
  BuildZoneTree();
  UpdateZoneCount();
}

// The same steps as for the guard sensors, with FillFireZone supplying the members.
void TSpecialEditForm::aAddAllFireExecute() {
  QTreeWidgetItem* item = TreeViewOZ->currentItem();
  if (!item || item->parent()) return;
  data_->FillFireZone(static_cast<int>(item->data(0, kDataRole).toUInt()));
  BuildZoneTree();
  UpdateZoneCount();
}

// Adds the dragged device or channel to a zone. What was dragged is asked from SelectedNode, since
// ZoneTree passes on the target alone. A drop on a member counts for the zone around it, and a
// drop on the empty area does nothing.
void TSpecialEditForm::DropOnZoneTree(QTreeWidgetItem* target) {
  uint32_t node = 0;
  if (!target || !SelectedNode(&node)) return;
  QTreeWidgetItem* zone_node = target->parent() ? target->parent() : target;
  const int zone = static_cast<int>(zone_node->data(0, kDataRole).toUInt());
  int channel = 0;
  // DropOnZone also fills in the channel, and the new node is made with that value instead of the
  // one in the dragged node. Any result but kAdded leaves the tree unchanged.
  if (data_->DropOnZone(zone, node, &channel) != editors::MemberResult::kAdded) return;
  UpdateZoneCount();
  filling_ = true;
  AddMemberNode(zone_node, editors::NodeRow(node), channel);
  filling_ = false;
}

// Without an address both the label and its tool tip are emptied.
void TSpecialEditForm::ShowZoneChannelName(const std::optional<SData>& address) {
  // The channel's name in the monitoring server's channel tree.
  const QString name = address ? QString::fromStdString(GetChannelDisplayName(*address)) : QString();
  ADDRLabel->setText(name);
  ADDRLabel->setToolTip(name);
}

// Shows the selected zone in the settings and the selected node in the information box. It runs on
// a change of selection, and RunZoneOperation also calls it after a state request so that the
// texts follow the new states.
void TSpecialEditForm::ZoneSelectionChanged() {
  // The selection also changes while the tree is being rebuilt (clearing it
  // drops the selection); the rebuild's filling state must outlive this.
  const bool was_filling = filling_;
  filling_ = true;
  SOhrZone zone;
  const bool have_zone = GetSelectedZone(&zone);
  // Setting the text and clearing it both raise textChanged; with filling_ set the handler does
  // not store the address back.
  A1234Edit->setText(have_zone ? QString::fromStdString(SData(zone.A1, zone.A2, zone.A3, zone.A4).ToText()) : QString());
  if (have_zone)
    ShowZoneChannelName(SData(zone.A1, zone.A2, zone.A3, zone.A4));
  else
    ShowZoneChannelName(std::nullopt);
  FireZoneCB->setChecked(have_zone && zone.flag);
  filling_ = was_filling;
  QTreeWidgetItem* item = TreeViewOZ->currentItem();
  // Without a selection the settings are emptied above, but the information box keeps its last
  // content.
  if (!item || !item->isSelected()) return;
  if (!item->parent()) {
    InfoGB->setTitle(QString::fromUtf8("Зона №") + QString::number(zone.number));
    // The three labels take one text each, red where the state calls for it.
    const auto texts = editors::ZoneStateTexts(zone.state);
    for (int i = 0; i < 3; ++i) {
      InfoLabels[i]->setText(QString::fromStdString(texts[i].text));
      InfoLabels[i]->setStyleSheet(texts[i].red ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
    }
  } else {
    // For a member the box tells the device, the channel and the type, all found through the
    // packed node value. The labels are set back to black because a zone may have left them red.
    const uint32_t node = item->data(0, kDataRole).toUInt();
    SZvdRow row;
    data_->Table.GetRow(editors::NodeRow(node), &row);
    InfoGB->setTitle(QString::fromUtf8("Датчик"));
    InfoLabels[0]->setText(QString::fromUtf8("Устройство №%1").arg(editors::NodeRow(node)));
    InfoLabels[1]->setText(QString::fromUtf8("Канал №%1").arg(editors::NodeChannel(node)));
    InfoLabels[2]->setText(QString::fromUtf8("Тип \"%1\"").arg(QString::fromStdString(GetEquipmentTypeName(row))));
    for (QLabel* label : InfoLabels) label->setStyleSheet(QStringLiteral("color: black;"));
  }
}

// ---- Controller operations ----

void TSpecialEditForm::SetBusy(bool busy) {
  // OK and Cancel are off during an exchange because the exchange can let window messages run, and
  // the form must not be closed by them under it. The menu entries follow the four actions by
  // themselves.
  for (QWidget* w : std::initializer_list<QWidget*>{OKButton, CancelButton}) w->setEnabled(!busy);
  for (QAction* a : {aGetZoneState, aGetDevState, aSetOhr, aClearOhr}) a->setEnabled(!busy);
}

// The frame shared by all controller operations: show the progress text, run the body as an
// exchange with the buttons off, then show the connection's last error text. The body returns
// false to stop at a failed step. Everything happens inside this call, so a body may capture the
// caller's local variables by reference.
void TSpecialEditForm::RunZoneOperation(const char* progress, bool state_request,
                                        const std::function<bool(TZVDConnection&)>& body) {
  if (!CurrentConnection) return;
  TZVDConnection& connection = *CurrentConnection;
  Label25->setText(QString::fromUtf8(progress));
  // Paints the label at once; an ordinary update would wait for the event loop while the exchange
  // is already running.
  Label25->repaint();
  editors::RunEditorExchange(connection, true, [this](bool busy) { SetBusy(busy); },
                             [&] { return body(connection); });
  Label25->setText(QString::fromStdString(connection.GetLastErrorText()));
  // Reading states changes what the information box should show, so the current selection is shown
  // again.
  if (state_request) ZoneSelectionChanged();
}

// A null function falls back to the system's tick count. The start, the end and the present time
// must come from the same clock, because TimerTimer hands them together to AutoRefreshDue.
static uint32_t TickNow(uint32_t (*ticks)()) { return ticks ? ticks() : sys::GetTickCount(); }

// Reads the zone states, redraws the tree and, where needed, reads the OMVR unit in the same
// exchange. The start and end times are noted around it, also when it fails, and the timer uses
// them to decide on the next request.
void TSpecialEditForm::aGetZoneStateExecute() {
  if (!editors::IsControllerConnected()) return;
  ZoneRequestStart = TickNow(ticks_);
  TWaitCursor wait;
  RunZoneOperation("Запрос состояния зон ФНВ...", true, [this](TZVDConnection& connection) {
    if (!editors::ReadZoneStatesInto(*data_, connection)) return false;
    // Refreshing a zone node covers its members too.
    for (int i = 0; i < TreeViewOZ->topLevelItemCount(); ++i) RefreshZoneNode(TreeViewOZ->topLevelItem(i));
    TreeViewOZ->viewport()->update();
    // When the sensors are polled as well, that request brings the unit's values and a second
    // reading here would be wasted. A negative omvr_row_ means there is no unit to read.
    if (AvtoDevCB->isChecked() || omvr_row_ < 0) return true;
    std::vector<uint8_t> unit;
    if (!editors::ReadRowStates(connection, omvr_row_, 1, &unit)) return false;
    // Byte 1 is signed, so 0xFF reads as -1. A successful reading must have delivered at least
    // three bytes.
    ShowOmvrPanel(static_cast<int8_t>(unit[1]), unit[2]);
    return true;
  });
  ZoneRequestEnd = TickNow(ticks_);
}

// The counterpart of aGetZoneStateExecute for sensors, with its own pair of times, so that the two
// automatic requests are timed apart.
void TSpecialEditForm::aGetDevStateExecute() {
  if (!editors::IsControllerConnected()) return;
  DevRequestStart = TickNow(ticks_);
  TWaitCursor wait;
  RunZoneOperation("Запрос состояния датчиков ФНВ...", true, [this](TZVDConnection& connection) {
    if (!editors::ReadSensorStatesInto(*data_, connection)) return false;
    for (int i = 0; i < TreeViewOZ->topLevelItemCount(); ++i) {
      QTreeWidgetItem* zone = TreeViewOZ->topLevelItem(i);
      // Here the members alone are redrawn; the zone nodes keep the pictures they had.
      for (int j = 0; j < zone->childCount(); ++j) RefreshZoneNode(zone->child(j));
    }
    TreeViewOZ->viewport()->update();
    SZvdRow unit;
    // The unit's row is taken from the table after the sensor reading, so no further exchange is
    // needed for the panel.
    if (omvr_row_ >= 0 && data_->Table.GetRow(omvr_row_, &unit)) ShowOmvrPanel(unit.TEMP, unit.ADD);
    return true;
  });
  DevRequestEnd = TickNow(ticks_);
}

// MakeOmvrPanel turns the two values into texts and lamp colours; this method merely puts them on
// the page.
void TSpecialEditForm::ShowOmvrPanel(int8_t temp, uint8_t add) {
  const editors::OmvrPanel panel = editors::MakeOmvrPanel(temp, add);
  OmvrLegend_0->setText(QString::fromStdString(panel.state_name));
  OMVRStatusLabel->setText(QString::fromStdString(panel.status));
  SetLamp(OMVRLed1, panel.rs_colour);
  SetLamp(OMVRLed2, panel.line_colour);
  SetLamp(OMVRLed3, panel.block_colour);
}

namespace {

// Arms or disarms the current node through `run`, which supplies the exchange around the body. The
// body refers to local variables and to the item, so `run` has to finish it before returning, and
// the tree must not be rebuilt meanwhile.
void Guard(TSpecialEditForm* form, editors::SpecialEditorData& data, bool arm,
           const std::function<void(const char*, const std::function<bool(TZVDConnection&)>&)>& run) {
  QTreeWidgetItem* item = form->TreeViewOZ->currentItem();
  if (!item) return;
  const bool member = item->parent() != nullptr;
  const int zone = static_cast<int>((member ? item->parent() : item)->data(0, TSpecialEditForm::kDataRole).toUInt());
  // A row of -1 stands for the whole zone; for a member the row of its device is passed.
  const int row = member ? editors::NodeRow(item->data(0, TSpecialEditForm::kDataRole).toUInt()) : -1;
  run(arm ? "Постановка на охрану..." : "Снятие охраны...", [&](TZVDConnection& connection) {
    if (!editors::ArmOrDisarm(data, connection, zone, row, arm)) return false;
    // The picture changes after the controller has accepted the command, so a failed one leaves
    // the old picture. The state index is read back from the item and kept.
    item->setData(0, TSpecialEditForm::kIconRole, arm ? 1 : 0);
    item->setIcon(0, editors_ui::NodeIcon(arm ? 1 : 0, item->data(0, TSpecialEditForm::kStateIconRole).toInt(), true));
    form->TreeViewOZ->viewport()->update();
    return true;
  });
}

}  // namespace

void TSpecialEditForm::aSetOhrExecute() {
  Guard(this, *data_, true, [this](const char* progress, const std::function<bool(TZVDConnection&)>& body) {
    // With false the information box is not refreshed afterwards; it changes with the next
    // selection or state request.
    RunZoneOperation(progress, false, body);
  });
}

void TSpecialEditForm::aClearOhrExecute() {
  Guard(this, *data_, false, [this](const char* progress, const std::function<bool(TZVDConnection&)>& body) {
    RunZoneOperation(progress, false, body);
  });
}

// A double click on a zone's picture switches its guard. Clicks on the name, on a member or
// without a connection do nothing.
void TSpecialEditForm::ZoneTreeDoubleClick(QTreeWidgetItem* item, bool on_icon) {
  if (!item || item->parent() || !on_icon || !editors::IsControllerConnected()) return;
  // Guard works on the current item, so the clicked zone has to become current first.
  TreeViewOZ->setCurrentItem(item);
  // The lowest bit says whether the zone is armed: state 3 leads to disarming, state 2 to arming.
  if (data_->Zones.GetState(static_cast<uint8_t>(item->data(0, kDataRole).toUInt())) & 1) {
    aClearOhrExecute();
  } else {
    aSetOhrExecute();
  }
}

void TSpecialEditForm::TimerTimer() {
  // A tick that arrives while an exchange holds the connection (this
  // window's own request letting messages run, or another window's) starts
  // nothing; each request of a tick waits for the one before it to end.
  if (editors::IsConnectionBusy()) return;
  const uint32_t now = TickNow(ticks_);
  // The request runs to its end inside this call, so the line after it already sees the outcome.
  if (AvtoZoneCB->isChecked() && editors::AutoRefreshDue(ZoneRequestStart, ZoneRequestEnd, now)) aGetZoneStateExecute();
  if (editors::IsConnectionBusy()) return;
  // The time is taken anew because the zone request may have used up a good while since `now` was
  // read.
  if (AvtoDevCB->isChecked() && editors::AutoRefreshDue(DevRequestStart, DevRequestEnd, TickNow(ticks_)))
    aGetDevStateExecute();
}
