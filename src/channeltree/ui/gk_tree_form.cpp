/*
 * Shows a site's devices and their channels as a two-level tree and binds channels to four-number
 * addresses of the channel tree. The constructor loads the table, legends and bindings, BuildTree
 * makes the nodes and Repaint colours them by binding state. Selecting a node fills the edit
 * boxes; an edit there replaces the binding through StoreBinding, which refreshes both views,
 * while filling_ keeps program-made changes from being taken for edits. Changes stay in memory
 * until the window closes. ChangeChannelAddresses stands apart: it renumbers the channel tables
 * themselves and needs no window.
 */
#include "channeltree/ui/tree_drops.h"
#include "channeltree/ui/gk_tree_form.h"
#include "foundation/ui/widget_functions.h"

#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QKeyEvent>
#include <QTreeWidget>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel_tree.h"
#include "channels/channel_utils.h"
#include "channels/gk_settings.h"
#include "channels/gk_thread.h"
#include "channeltree/ui/ch_tree_form.h"
#include "channeltree/ui/channel_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/string_list.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/site_list.h"
#include "ui_ch_tree_form.h"
#include "ui_gk_tree_form.h"

// The one open binding window, or null. It is set by ShowGKTreeWindow and cleared by closeEvent or
// the destructor.
TGKTreeForm* GKTreeForm = nullptr;

namespace {

// The first role holds the packed row and channel number, the second the image number that
// TypeLabel shows.
constexpr int kGkNodeRole = Qt::UserRole;
constexpr int kGkImageRole = Qt::UserRole + 1;
// The tree views' tags: the channel tree window's and this window's.
constexpr int kChannelTreeTag = 100;
constexpr int kBindingTreeTag = 99;

// Packs the row into the low 16 bits and the channel into the high 16. Row 3 with channel -1 gives
// 0xFFFF0003, and NodeChannel gets -1 back through int16_t.
uint32_t GkNodeValue(int row, int channel) {
  return static_cast<uint32_t>(row & 0xFFFF) | (static_cast<uint32_t>(static_cast<uint16_t>(channel)) << 16);
}

// `format` must hold exactly one %d, so legends typed by the operator must not be passed as a
// format. Results are cut to 159 bytes.
std::string GkFormat(const char* format, int n) {
  char text[160];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The binding window's record 21: the zone threshold of an ЕГЗ5 channel.
std::vector<uint8_t> GkThresholdRecord(int32_t client_id, double now, const SData& address, uint16_t threshold) {
  // Layout: byte 0 the record type, 1..4 the client id, 5..12 the time, 13..20 the address, 24..25
  // the threshold with the low byte first; the other bytes stay 0. A threshold of 300 is stored as
  // 0x2C, 0x01. The fields are copied bytewise because their offsets are not aligned.
  std::vector<uint8_t> record(39, 0);
  record[0] = 21;
  std::memcpy(record.data() + 1, &client_id, 4);
  std::memcpy(record.data() + 5, &now, 8);
  std::memcpy(record.data() + 13, &address, 8);
  record[24] = static_cast<uint8_t>(threshold);
  record[25] = static_cast<uint8_t>(threshold >> 8);
  return record;
}

// Days since 30 December 1899 (the date-time of the server's records).
double GkDateTimeNow() {
  // Local time: the whole part counts days and the fraction is the share of the day gone, so 18:00
  // adds 0.75.
  const QDateTime now = QDateTime::currentDateTime();
  return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

// A box of a channel address (0..65535) or of a panel signal (0..255): an
// empty box is 0, any other text one number of the box's range alone;
// `refusal` gets the message of a text that is not.
std::optional<int64_t> GkBoxNumber(const QLineEdit* edit, std::string* refusal, int64_t max = 65535) {
  return ReadChannelField(edit->text().toStdString(), 0, max, true, refusal);
}

// The address of the four boxes; nothing (and the refusal) when one box
// holds no number of 0..65535.
std::optional<SData> GkBoxAddress(const QLineEdit* const (&boxes)[4], std::string* refusal) {
  uint16_t parts[4] = {};
  // Stops at the first bad box, so the refusal speaks of that one. Four empty boxes are accepted
  // and give 0.0.0.0.
  for (int i = 0; i < 4; ++i) {
    const std::optional<int64_t> part = GkBoxNumber(boxes[i], refusal);
    if (!part) return std::nullopt;
    parts[i] = static_cast<uint16_t>(*part);
  }
  return SData(parts[0], parts[1], parts[2], parts[3]);
}

}  // namespace

// A configuration or legend file that fails to load is reported, but the window still opens. The
// tree can be built only after the table, bindings and legends are read, because its nodes,
// colours and names come from them.
TGKTreeForm::TGKTreeForm(QWidget* owner, int site_index)
    : ormix_dialog(owner), ui_(std::make_unique<Ui::TGKTreeForm>()), site_index_(site_index) {
  ui_->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  foundation::ShowOnTaskbar(this);
  if (site_index >= 0 && site_index < kMaxObjects) site_name_ = SiteRecords[site_index].Name;

  const std::string cfg = GetObjectFilePath(site_index, "object.cfg");
  // A file with a damaged number is refused: its text names the file and the line.
  std::string cfg_refusal;
  if (!ReadObjectCfg(cfg, &table_, &bindings_, nullptr, &cfg_refusal))
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)%s", cfg.c_str(),
                     cfg_refusal.empty() ? "" : ("\n" + cfg_refusal).c_str());
  const std::string leg = GetObjectFilePath(site_index, "object.leg");
  std::string legends_refusal;
  if (!legends_.LoadFromFile(leg, &legends_refusal))
    ShowErrorMessage("Ошибка загрузки легенд ! (%s)%s", leg.c_str(),
                     legends_refusal.empty() ? "" : ("\n" + legends_refusal).c_str());
  // Cleared after loading, so that only later edits make closeEvent ask and SaveChanges write.
  table_.SetModified(false);
  bindings_.SetModified(false);
  legends_.SetModified(false);

  // A drop handler tells the source tree by this property; TreeViewDragOver here reads the same
  // property of the other tree.
  ui_->TreeView->setProperty("tag", kBindingTreeTag);
  ui_->TreeView->setAcceptDrops(true);
  ui_->TreeView->viewport()->setAcceptDrops(true);
  // Its channels are also dragged onto the channel tree, which makes a
  // channel of each and binds it here.
  ui_->TreeView->setDragEnabled(true);
  ui_->TreeView->setDragDropMode(QAbstractItemView::DragDrop);
  ui_->TreeView->setDefaultDropAction(Qt::CopyAction);
  ui_->TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
  // Drops arrive at the viewport and key presses at the tree itself, so eventFilter has to watch
  // both.
  ui_->TreeView->viewport()->installEventFilter(this);
  ui_->TreeView->installEventFilter(this);
  BuildTree();

  std::vector<std::string> types;
  if (ReadChannelListFile(ProgramFolder + "DTYPE.TXT", &types) && !types.empty()) types.erase(types.begin());
  for (const std::string& t : types) ui_->DtypeCB->addItem(foundation::U(t));
  ui_->ZAGroupBox->setVisible(false);
  for (QLineEdit* e : {ui_->ZASig1Edit, ui_->ZASig2Edit, ui_->ZASig3Edit}) e->setVisible(false);

  setWindowTitle(foundation::U("Датчики ФНВ \"" + site_name_ + "\" [" + std::to_string(table_.count()) + "]"));
  LoadFormParams(this);

  // Connected after the tree and the type list are filled, so the filling runs no handler.
  connect(ui_->TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
  connect(ui_->TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) { TreeViewEdited(node); });
  connect(ui_->ExpandAllButton, &QToolButton::clicked, this, [this] { ExpandAllButtonClick(); });
  connect(ui_->CollapseAllButton, &QToolButton::clicked, this, [this] { CollapseAllButtonClick(); });
  connect(ui_->UnlinkButton, &QToolButton::clicked, this, [this] { UnlinkButtonClick(); });
  connect(ui_->SetupButton, &QToolButton::clicked, this, [this] { SetupButtonClick(); });
  connect(ui_->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  // textChanged also fires on setText, which is why AnChange tests filling_. The signal boxes
  // below use textEdited, which comes only from typing.
  for (QLineEdit* e : {ui_->A1Edit, ui_->A2Edit, ui_->A3Edit, ui_->A4Edit})
    connect(e, &QLineEdit::textChanged, this, [this] { AnChange(); });
  // currentIndexChanged refills the variants for a change by program too; activated comes only
  // from the operator's choice, and only then is the binding stored.
  connect(ui_->DtypeCB, &QComboBox::currentIndexChanged, this, [this] { DtypeCBChange(); });
  connect(ui_->DtypeCB, &QComboBox::activated, this, [this] { DtypeCBClick(); });
  connect(ui_->ZAParamCB, &QComboBox::activated, this, [this] { ZAParamChange(); });
  connect(ui_->ZASeparateCB, &QCheckBox::clicked, this, [this] { ZAParamChange(); });
  for (QLineEdit* e : {ui_->ZASig1Edit, ui_->ZASig2Edit, ui_->ZASig3Edit})
    connect(e, &QLineEdit::textEdited, this, [this] { ZASigEditChange(); });
  connect(ui_->OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(ui_->CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TGKTreeForm::~TGKTreeForm() {
  SaveFormParams(this);
  // The pointer may already be null or belong to a newer window, since closeEvent clears it before
  // this object is deleted.
  if (GKTreeForm == this) GKTreeForm = nullptr;
}

// --- the tree ----------------------------------------------------------------

int TGKTreeForm::NodeRow(const QTreeWidgetItem* node) {
  return node ? static_cast<int>(node->data(0, kGkNodeRole).toUInt() & 0xFFFF) : -1;
}
int TGKTreeForm::NodeChannel(const QTreeWidgetItem* node) {
  // The cast to int16_t restores negative channel numbers. A null node gives 0, which is also a
  // real channel number, so test with IsChannelNode first.
  return node ? static_cast<int16_t>(node->data(0, kGkNodeRole).toUInt() >> 16) : 0;
}
// Devices are the top-level nodes and channels their children.
bool TGKTreeForm::IsChannelNode(const QTreeWidgetItem* node) { return node && node->parent() != nullptr; }

// A null parent makes a device node at the top level. The tree owns the node. Setting its data
// emits itemChanged, so callers keep the tree's signals blocked.
QTreeWidgetItem* TGKTreeForm::AddNode(QTreeWidgetItem* parent, const std::string& text, int row, int channel,
                                      int image) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui_->TreeView);
  node->setText(0, foundation::U(text));
  node->setData(0, kGkNodeRole, GkNodeValue(row, channel));
  node->setData(0, kGkImageRole, image);
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  return node;
}

// Chooses the child nodes by the row's TYPE; for many types the bits of LEFT and RIGHT tell which
// channels are in use and of what kind. The channel numbers given here are the ones FindBinding
// looks up, so changing one would separate the node from the bindings already saved under it.
void TGKTreeForm::AddDeviceNodes(const SZvdRow& row) {
  const int r = row.number;
  auto legend = [this, r](int channel) { return legends_.GetText(static_cast<uint8_t>(r), static_cast<uint8_t>(channel)); };
  // The given text is only a fallback: a legend stored for this row and channel goes first.
  auto legend_or = [this, r](int channel, const std::string& text) {
    return legends_.Exists(static_cast<uint8_t>(r), static_cast<uint8_t>(channel))
               ? legends_.GetText(static_cast<uint8_t>(r), static_cast<uint8_t>(channel))
               : text;
  };
  const std::string device_text = legends_.Exists(static_cast<uint8_t>(r), 0) ? legend(0) : GetEquipmentTypeName(row);
  QTreeWidgetItem* device = AddNode(nullptr, device_text, r, 0, row.TYPE);
  auto add = [this, device, r](const std::string& text, int channel, int image) { AddNode(device, text, r, channel, image); };
  const int left = row.LEFT;
  const int right = row.RIGHT;
  // Temperature is channel 255 and takes the text of legend 0, the device's own name.
  auto temperature = [&] { add(legend(0), 255, 10); };
  auto pump_nodes = [&] {
    add("Насос", 7, 16);
    add("Вентилятор", 8, 17);
    add(legend_or(9, "<Управление 1>"), 9, 18);
    add(legend_or(10, "<Управление 2>"), 10, 18);
    add("Управление светодиодом", 11, 18);
    add("Блокировка автоматики", 12, 5);
    add("Проверка автоматика", 13, 5);
    add("Оборудование переключено", 14, 5);
  };
  // Channels 1..n of a line block by the bits of LEFT (guard) and RIGHT
  // (fire); both bits: smoke (or matching).
  auto loop_nodes = [&](int first, int last, const char* guard, const char* fire, const char* both, int both_image) {
    // Bit ch-1 belongs to channel ch. For TYPE 29 with LEFT 0x05 and RIGHT 0x04, channel 1 is a
    // guard channel, channel 3 has both bits and is a smoke channel, and channel 2 gets no node.
    for (int ch = first; ch <= last; ++ch) {
      const bool l = left & (1 << (ch - 1));
      const bool rt = right & (1 << (ch - 1));
      if (l && !rt) add(legend_or(ch, GkFormat(guard, ch)), ch, 11);
      else if (!l && rt) add(legend_or(ch, GkFormat(fire, ch)), ch, 11);
      else if (l && rt) add(legend_or(ch, GkFormat(both, ch)), ch, both_image);
    }
  };
  switch (row.TYPE) {
    case 1: case 2: case 13: case 18:
      temperature();
      add(legend(0), 0, 12);
      break;
    case 3:
      temperature();
      for (int ch = 1; ch <= 5; ++ch)
        if (left & (1 << (ch - 1))) add(legend_or(ch, GkFormat("Контакт №%d", ch)), ch, 11);
      // The seventh input is bound as channel 0 although its legend has number 7. Bit 0x80 of
      // RIGHT makes it a contact instead of a smoke sensor.
      if (left & 0x40)
        add(legend_or(7, (right & 0x80) ? GkFormat("Контакт %d", 7) : std::string("Дымовой датчик")), 0,
            (right & 0x80) ? 11 : 13);
      break;
    case 4:
      temperature();
      for (int ch = 1; ch <= 6; ++ch)
        if (left & (1 << (ch - 1))) add(legend_or(ch, GkFormat("Фаза №%d", ch)), ch, 14);
      pump_nodes();
      break;
    case 5:
      temperature();
      pump_nodes();
      break;
    case 6: add("Состояние УВЛ", 0, 5); break;
    case 7: case 14:  // НЗТ2 shows the nodes of НЗТ1, which the generator binds for both
      temperature();
      add("Газ", 0, 15);
      break;
    case 11:
      for (int ch = 1; ch <= 7; ++ch) add(legend_or(ch, GkFormat("Кнопка №%d", ch)), ch, 5);
      add("Номер кнопки", 0, 5);
      break;
    case 12: add("Номер ключа", 0, 5); break;
    case 16:
      for (int ch = 1; ch <= 4; ++ch) add(legend_or(ch, GkFormat("Затопление №%d", ch)), ch, 20);
      add("Кол-во электродов", 255, 5);
      break;
    case 17: {
      // Three number ranges share this device: negative numbers for its status signals, 1..LEFT
      // for monitored channels and 1001..1064 for controls. TreeViewChange relies on the limit of
      // 1000 to decide whether the parameter box is shown.
      add("СТАТУС ЗА: изменение в сигналах", -1, 14);
      add("СТАТУС ЗА: газ в коллекторе", -5, 14);
      add("СТАТУС ЗА: включена блокировка газа", -6, 14);
      add("СТАТУС ЗА: нет связи с ГОуФ", -7, 14);
      std::vector<std::string> za_lines;
      std::vector<std::string> controls;
      // The names come from text files numbered by ADDR, such as za5.txt for address 5. Line k
      // names channel k, and a channel past the end of the file gets a placeholder.
      const std::string number = std::to_string(row.ADDR);
      ReadChannelListFile(services::ResolveFileNameCase(GetObjectFilePath(site_index_, "za" + number + ".txt")),
                          &za_lines);
      ReadChannelListFile(services::ResolveFileNameCase(GetObjectFilePath(site_index_, "cntrl" + number + ".txt")),
                          &controls);
      for (int k = 1; k <= left; ++k)
        add(std::to_string(k) + ". " + (k <= static_cast<int>(za_lines.size()) ? za_lines[k - 1] : "<канал контроля>"),
            k, 14);
      for (int k = 1; k <= 64; ++k)
        add(std::to_string(k) + ". " + (k <= static_cast<int>(controls.size()) ? controls[k - 1] : "<канал управления>"),
            1000 + k, 18);
      break;
    }
    case 21: add("Состояние питания", 0, 5); break;
    case 22:
      // Legend 5 goes first, then legend 0, then the fixed name.
      add(legends_.Exists(static_cast<uint8_t>(r), 5) ? legend(5) : legend_or(0, "Извещатель речевой"), 0, 26);
      break;
    case 23: add("Качество связи", 1, 22); break;
    case 24: {
      // Two bytes make one 16-bit mask: LEFT 0x01 with RIGHT 0x80 shows zones 1 and 16. A zone
      // with a legend is shown even when its bit is clear.
      const int bits = left + 256 * right;
      for (int ch = 1; ch <= 16; ++ch)
        if ((bits & (1 << (ch - 1))) || legends_.Exists(static_cast<uint8_t>(r), static_cast<uint8_t>(ch)))
          add(legend_or(ch, GkFormat("Зона %d", ch)), ch, 12);
      break;
    }
    case 29:
      temperature();
      loop_nodes(1, 8, "<Канал охраны %d>", "<Канал пож. %d>", "<Канал дыма %d>", 13);
      break;
    case 30:
      for (int ch = 1; ch <= 8; ++ch)
        if (left & (1 << (ch - 1))) add(legend_or(ch, GkFormat("Контакт №%d", ch)), ch, 11);
      break;
    case 31:
      temperature();
      for (int ch = 1; ch <= 7; ++ch)
        if (left & (1 << (ch - 1)))
          add(legend_or(ch, GkFormat((right & (1 << (ch - 1))) ? "Канал пож. №%d" : "Канал охраны №%d", ch)), ch, 11);
      {
        // Channel 8 is shown when either of its bits is set, whereas channels 1..7 above need
        // their bit in LEFT and use RIGHT only to choose the name.
        const bool l = left & 0x80;
        const bool rt = right & 0x80;
        if (l && !rt) add(legend_or(8, GkFormat("<Канал охраны (КУВ) №%d>", 8)), 8, 11);
        else if (!l && rt) add(legend_or(8, GkFormat("<Канал дыма №%d>", 8)), 8, 13);
        else if (l && rt) add(legend_or(8, GkFormat("<Канал дыма без сброса №%d>", 8)), 8, 13);
      }
      break;
    case 32:
      temperature();
      loop_nodes(1, 4, "<Канал охраны %d>", "<Канал пож. %d>", "<Канал согл. %d>", 14);
      // Channels 5..8 are the outputs and are named from 1, so channel 5 is "Управление 1".
      for (int ch = 5; ch <= 8; ++ch) add(legend_or(ch, "Управление " + std::to_string(ch - 4)), ch, 18);
      break;
    // A type not listed keeps its device node, without channels.
    default: break;
  }
}

void TGKTreeForm::BuildTree() {
  // Without the block each new text would emit itemChanged, and TreeViewEdited would store the
  // default names as legends.
  const QSignalBlocker block(ui_->TreeView);
  ui_->TreeView->clear();
  for (int i = 0; i < table_.count(); ++i) AddDeviceNodes(table_.at(i));
  Repaint();
}

// A device node has no binding of its own. `out` is to be used only after true.
bool TGKTreeForm::FindBinding(const QTreeWidgetItem* node, SZvdChannel* out) const {
  if (!IsChannelNode(node)) return false;
  return bindings_.FindByRowAndNumber(static_cast<uint8_t>(NodeRow(node)), NodeChannel(node), out);
}

// Gives 0 for no binding, 1 when the bound address exists in the channel list, and 2 when it does
// not or no list is loaded.
int TGKTreeForm::NodeBindingState(const QTreeWidgetItem* node) const {
  SZvdChannel binding;
  if (!FindBinding(node, &binding)) return 0;
  return A4List && A4List->Exists(SData(binding.A1, binding.A2, binding.A3, binding.A4)) ? 1 : 2;
}

void TGKTreeForm::Repaint() {
  // A colour change also emits itemChanged. Unblocked, it would reach TreeViewEdited, which would
  // save each node's displayed text as a legend and mark the legends modified.
  const QSignalBlocker block(ui_->TreeView);
  for (int d = 0; d < ui_->TreeView->topLevelItemCount(); ++d) {
    QTreeWidgetItem* device = ui_->TreeView->topLevelItem(d);
    for (int c = 0; c < device->childCount(); ++c) {
      QTreeWidgetItem* node = device->child(c);
      switch (NodeBindingState(node)) {
        case 1: node->setForeground(0, QBrush(Qt::blue)); break;    // "Связанные"
        case 2: node->setForeground(0, QBrush(Qt::red)); break;     // "Ложно связанные"
        // An empty value removes the colour set earlier, so an unlinked channel returns to the
        // normal text colour.
        default: node->setData(0, Qt::ForegroundRole, QVariant()); break;  // "Несвязанные"
      }
    }
  }
}

QTreeWidgetItem* TGKTreeForm::NodeOf(int row, int channel) {
  for (int d = 0; d < ui_->TreeView->topLevelItemCount(); ++d) {
    QTreeWidgetItem* device = ui_->TreeView->topLevelItem(d);
    if (NodeRow(device) != row) continue;
    for (int c = 0; c < device->childCount(); ++c)
      if (NodeChannel(device->child(c)) == channel) return device->child(c);
  }
  return nullptr;
}

// Goes from address to binding and from there to the node. Null also when the binding exists but
// its device shows no node for that channel.
QTreeWidgetItem* TGKTreeForm::FindChannelNode(uint16_t A1, uint16_t A2, uint16_t A3, uint16_t A4) {
  SZvdChannel binding;
  if (!bindings_.FindByAddress(A1, A2, A3, A4, &binding)) return nullptr;
  return NodeOf(binding.row, binding.ChannelNum);
}

// --- selection ---------------------------------------------------------------

void TGKTreeForm::SetAddressBoxes(const SData& address, bool empty) {
  // Each setText fires textChanged, and without the flag AnChange would store an address made of
  // old and new levels. The flag is cleared at the end whatever it was before, so do not call this
  // from a stretch that still needs it set.
  filling_ = true;
  const uint16_t parts[4] = {address.A1, address.A2, address.A3, address.A4};
  QLineEdit* boxes[4] = {ui_->A1Edit, ui_->A2Edit, ui_->A3Edit, ui_->A4Edit};
  for (int i = 0; i < 4; ++i) boxes[i]->setText(empty ? QString() : QString::number(parts[i]));
  filling_ = false;
}

// Runs on a new selection and again after edits and on activation, so it must be repeatable for
// the same node. It refills the boxes from the stored binding, and text that was not stored is
// replaced.
void TGKTreeForm::TreeViewChange() {
  QTreeWidgetItem* node = ui_->TreeView->currentItem();
  if (!node) return;
  SZvdRow row;
  if (!table_.GetRow(NodeRow(node), &row)) return;
  const bool channel_node = IsChannelNode(node);
  const int channel = NodeChannel(node);
  // Numbers above 1000 are the controls and have no parameters; the negative status signals do get
  // the box.
  const bool panel = channel_node && row.TYPE == 17 && channel <= 1000;
  ui_->ZAGroupBox->setVisible(panel);
  if (channel_node) {
    SZvdChannel binding;
    const bool bound = FindBinding(node, &binding);
    ui_->TypeLabel->setText(QString::number(node->data(0, kGkImageRole).toInt()));
    SetAddressBoxes(bound ? SData(binding.A1, binding.A2, binding.A3, binding.A4) : SData(), false);
    if (panel) {
      filling_ = true;
      // A channel that is unbound or has no type yet starts with type 14.
      const int dtype = bound && binding.DTYPE != 0 ? binding.DTYPE : 14;
      ui_->DtypeCB->setCurrentIndex(channels::DtypeToListPosition(dtype));
      // Called directly because setCurrentIndex emits nothing when the position stays the same.
      // The variants must be in the list before one is chosen below.
      DtypeCBChange();
      // Bits 0..5 hold the variant, bit 7 the mark for separate signals and the upper three bytes
      // one signal each. 0x00030285 means variant 5, separate, with signals 2, 3 and 0.
      const uint32_t param = bound ? binding.Param : 0;
      const int variant = static_cast<int>(param & 0x3F);
      // A variant beyond the list of this type leaves the choice that DtypeCBChange made.
      if (variant < ui_->ZAParamCB->count()) ui_->ZAParamCB->setCurrentIndex(variant);
      const bool separate = param & 0x80;
      ui_->ZASeparateCB->setChecked(separate);
      QLineEdit* sigs[3] = {ui_->ZASig1Edit, ui_->ZASig2Edit, ui_->ZASig3Edit};
      for (int i = 0; i < 3; ++i) {
        sigs[i]->setVisible(separate);
        sigs[i]->setText(QString::number((param >> (8 * (i + 1))) & 0xFF));
      }
      filling_ = false;
    }
    // Selects the same channel in the channel tree window. suppressSync is set around the
    // selection so that it need not come back here, and the null cursor makes the search begin at
    // the top.
    if (ui_->SyncCB->isChecked() && !fromTree && bound && ChTreeForm) {
      ChTreeForm->suppressSync = true;
      ChTreeForm->searchCursor = nullptr;
      if (QTreeWidgetItem* there = ChTreeForm->FindNode(3, SData(binding.A1, binding.A2, binding.A3, binding.A4)))
        ChTreeForm->ui().TreeView->setCurrentItem(there);
      ChTreeForm->suppressSync = false;
    }
    // The mark holds for one channel selection only; the next one is passed on to the channel tree
    // again.
    fromTree = false;
  } else {
    ui_->TypeLabel->setText("?");
    SetAddressBoxes(SData(), true);
  }
  std::string state;
  const char* letters[4] = {"С", "Н", "В", "О"};
  const uint8_t bits[4] = {0x80, 0x40, 0x20, 0x10};
  // Each letter keeps its place and a clear bit leaves a blank: STATE 0xA0 gives "С В ".
  for (int i = 0; i < 4; ++i) state += (row.STATE & bits[i]) ? letters[i] : " ";
  ui_->StatusBar->setText(foundation::U("номер: " + std::to_string(row.number) + "  канал: " + std::to_string(channel) +
                                        "  адрес: " + std::to_string(row.ADDR) + "  тип: " +
                                        GetEquipmentTypeName(row) + "  состояние: " + state));
}

// --- binding -----------------------------------------------------------------

void TGKTreeForm::RemoveBindings(int row, int channel) {
  SZvdChannel binding;
  // Each pass removes one binding of the row and channel (the list is keyed
  // by address); a pass that removes nothing ends the loop.
  for (int guard = bindings_.count(); guard >= 0 && bindings_.FindByRowAndNumber(static_cast<uint8_t>(row), channel, &binding);
       --guard) {
    const int before = bindings_.count();
    bindings_.DeleteByAddress(binding.A1, binding.A2, binding.A3, binding.A4);
    if (bindings_.count() == before) break;
  }
}

// Builds the new parameter from the old one and the controls; nothing and a refusal when a signal
// box is bad. With no variant chosen the old bits 0..5 stay.
std::optional<uint32_t> TGKTreeForm::ZAParams(uint32_t param, std::string* refusal) const {
  uint32_t out = param;
  if (ui_->ZAParamCB->currentIndex() >= 0) out = (out & ~0x3Fu) | (ui_->ZAParamCB->currentIndex() & 0x3F);
  if (ui_->ZASeparateCB->isChecked()) {
    out |= 0x80;
    const QLineEdit* sigs[3] = {ui_->ZASig1Edit, ui_->ZASig2Edit, ui_->ZASig3Edit};
    // Drops the old signal bytes first. Or-ing onto them would mix the values: an old 5 and a new
    // 2 would give 7.
    out &= 0xFF;
    // Each signal is one byte: 256 is refused, not kept as 0.
    for (int i = 0; i < 3; ++i) {
      const std::optional<int64_t> sig = GkBoxNumber(sigs[i], refusal, 255);
      if (!sig) return std::nullopt;
      out |= static_cast<uint32_t>(*sig) << (8 * (i + 1));
    }
  } else {
    // Only the mark is cleared. The signal bytes stay in the parameter, so the boxes still show
    // them when the operator ticks the mark again.
    out &= ~0x80u;
  }
  return out;
}

// Needs a channel node and a full address that is in the channel list, since the binding takes its
// DTYPE from the record found there. An address with a zero level, as for a group, is refused
// without a message.
bool TGKTreeForm::BindChannel(QTreeWidgetItem* node, const SData& address) {
  if (!IsChannelNode(node) || address.A1 == 0 || address.A2 == 0 || address.A3 == 0 || address.A4 == 0) return false;
  SConfigA4 record;
  if (!A4List || !A4List->FindByAddress(address, &record)) return false;
  const int row = NodeRow(node);
  const int channel = NodeChannel(node);
  // One channel node has one address, so earlier bindings of this row and channel go before the
  // new one is set.
  RemoveBindings(row, channel);
  SZvdChannel binding;
  binding.ChannelNum = channel;
  binding.row = static_cast<uint8_t>(row);
  binding.A1 = address.A1;
  binding.A2 = address.A2;
  binding.A3 = address.A3;
  binding.A4 = address.A4;
  binding.DTYPE = record.DTYPE;
  // Types 14..17 carry a parameter. It is built from 0 and the present state of the controls, not
  // from an earlier binding.
  if (record.DTYPE >= 14 && record.DTYPE <= 17) {
    std::string refusal;
    const std::optional<uint32_t> param = ZAParams(0, &refusal);
    if (!param) {
      ShowErrorMessage("%s", refusal.c_str());
      return false;
    }
    binding.Param = *param;
  }
  binding.SetName(BuildChannelName(address, 4 | 8, true));
  if (!bindings_.SetChannel(binding)) {
    ShowErrorMessage("Ошибка связывания канала !");
    return false;
  }
  Repaint();
  TreeViewChange();
  return true;
}

bool TGKTreeForm::TreeViewDragOver(QObject* source) const {
  // The source is null when the drag comes from another program, and such a drag is refused.
  return source && source->property("tag").toInt() == kChannelTreeTag;
}

void TGKTreeForm::TreeViewDragDrop(QObject* source, QTreeWidgetItem* target) {
  if (!TreeViewDragOver(source) || !ChTreeForm || !target) return;
  auto* tree = qobject_cast<QTreeWidget*>(source);
  if (!tree) return;
  // What was dragged is taken to be the source tree's current item; the drop carries no address
  // itself.
  BindChannel(target, ChTreeForm->NodeAddress(tree->currentItem()));
}

void TGKTreeForm::UnlinkButtonClick() {
  QTreeWidgetItem* node = ui_->TreeView->currentItem();
  // Only channels can be unlinked; a device node is left alone. The Delete key arrives here too.
  if (!IsChannelNode(node)) return;
  RemoveBindings(NodeRow(node), NodeChannel(node));
  Repaint();
  TreeViewChange();
}

void TGKTreeForm::StoreBinding(const SZvdChannel& old, const SZvdChannel& binding) {
  bindings_.DeleteByAddress(old.A1, old.A2, old.A3, old.A4);
  bindings_.SetChannel(binding);
  bindings_.SetModified(true);
  Repaint();
  TreeViewChange();
}

// Runs at each change of a box's text, not when the box is left. It changes an existing binding
// only; for an unbound channel the typed numbers are not stored.
void TGKTreeForm::AnChange() {
  if (filling_) return;
  QTreeWidgetItem* node = ui_->TreeView->currentItem();
  SZvdChannel old;
  if (!FindBinding(node, &old)) return;
  SZvdChannel binding = old;
  // A box that holds no address level keeps the binding as it was; the
  // status line says why.
  std::string refusal;
  const std::optional<SData> address =
      GkBoxAddress({ui_->A1Edit, ui_->A2Edit, ui_->A3Edit, ui_->A4Edit}, &refusal);
  if (!address) {
    ui_->StatusBar->setText(foundation::U(refusal));
    return;
  }
  binding.A1 = address->A1;
  binding.A2 = address->A2;
  binding.A3 = address->A3;
  binding.A4 = address->A4;
  StoreBinding(old, binding);
}

void TGKTreeForm::SpeedButton1Click() {
  if (!ChTreeForm) return;
  // The chooser starts at the boxes' address, or at the tree's top when a
  // box holds no address level.
  ChTreeForm->selectedAddress =
      GkBoxAddress({ui_->A1Edit, ui_->A2Edit, ui_->A3Edit, ui_->A4Edit}, nullptr).value_or(SData(0, 0, 0, 0));
  if (ChTreeForm->ShowSelectModal() != 1) return;
  const SData a = ChTreeForm->selectedAddress;
  filling_ = true;
  ui_->A1Edit->setText(QString::number(a.A1));
  ui_->A2Edit->setText(QString::number(a.A2));
  ui_->A3Edit->setText(QString::number(a.A3));
  filling_ = false;
  ui_->A4Edit->setText(QString::number(a.A4));  // stores the four
  AnChange();  // a pick equal to the boxes still stores
}

// For a channel this is the image number passed in AddDeviceNodes, 10 for a temperature; for a
// device it is the row's TYPE.
int TGKTreeForm::NodeDtype(const QTreeWidgetItem* node) {
  return node ? node->data(0, kGkImageRole).toInt() : 0;
}

std::optional<int> TGKTreeForm::ChosenPanelDtype() const {
  // isHidden() tells whether the box itself was hidden. isVisible() would also be false when just
  // the window around it is not shown.
  if (ui_->ZAGroupBox->isHidden() || ui_->DtypeCB->currentIndex() < 0) return std::nullopt;
  return channels::ListPositionToDtype(ui_->DtypeCB->currentIndex());
}

// Fills the variants that belong to the chosen type. Afterwards the first one is current, so a
// caller that wants another must set it after this call.
void TGKTreeForm::DtypeCBChange() {
  TStringList variants;
  FillSignalTypeList(channels::ListPositionToDtype(ui_->DtypeCB->currentIndex()), variants);
  const QSignalBlocker block(ui_->ZAParamCB);
  ui_->ZAParamCB->clear();
  for (int i = 0; i < variants.Count(); ++i) ui_->ZAParamCB->addItem(foundation::U(variants.Strings(i)));
}

void TGKTreeForm::DtypeCBClick() {
  SZvdChannel old;
  if (!FindBinding(ui_->TreeView->currentItem(), &old)) return;
  SZvdChannel binding = old;
  // Only the type changes. Param is kept, and the refresh after storing shows its variant in the
  // list of the new type.
  binding.DTYPE = static_cast<uint8_t>(channels::ListPositionToDtype(ui_->DtypeCB->currentIndex()));
  StoreBinding(old, binding);
}

void TGKTreeForm::ZAParamChange() {
  if (filling_) return;
  // Done before the binding is looked up, so the signal boxes also appear for an unbound channel;
  // BindChannel reads them when a channel is bound.
  for (QLineEdit* e : {ui_->ZASig1Edit, ui_->ZASig2Edit, ui_->ZASig3Edit}) e->setVisible(ui_->ZASeparateCB->isChecked());
  SZvdChannel old;
  if (!FindBinding(ui_->TreeView->currentItem(), &old)) return;
  SZvdChannel binding = old;
  std::string refusal;
  // Starts from the stored parameter, so bits that no control covers are preserved.
  const std::optional<uint32_t> param = ZAParams(old.Param, &refusal);
  if (!param) {
    ui_->StatusBar->setText(foundation::U(refusal));
    return;
  }
  binding.Param = *param;
  StoreBinding(old, binding);
}

void TGKTreeForm::ZASigEditChange() { ZAParamChange(); }

void TGKTreeForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The channel tree may have changed meanwhile (a channel deleted or
  // added in "Каналы", a level fetched again from the server).
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    Repaint();
    TreeViewChange();
  }
}

// --- names and keys ----------------------------------------------------------

void TGKTreeForm::TreeViewEdited(QTreeWidgetItem* node) {
  if (!node) return;
  // Legends are keyed by one byte, so channel -1 becomes 255 and channel 1005 becomes 237.
  const int channel = NodeChannel(node) & 0xFF;
  // Legend 0 is the device's own name, so renaming a channel numbered 0 must not overwrite it.
  if (IsChannelNode(node) && channel == 0) return;
  const auto row = static_cast<uint8_t>(NodeRow(node));
  std::string text = node->text(0).toStdString();
  // An empty name removes the legend; the default name returns when the tree is next built.
  // Otherwise the text is cut before conversion, where one character becomes one byte of CP1251.
  if (text.empty()) {
    legends_.Delete(row, static_cast<uint8_t>(channel));
  } else {
    // Cut to 149 characters (the record's text field).
    legends_.SetLegend(SLegend(row, static_cast<uint8_t>(channel), cp::Utf8ToCp1251(foundation::U(text).left(149).toStdString())));
  }
  legends_.SetModified(true);
}

void TGKTreeForm::ExpandAllButtonClick() {
  TWaitCursor wait;
  // Painting is held back until all branches are open, so the tree is drawn once.
  ui_->TreeView->setUpdatesEnabled(false);
  ui_->TreeView->expandAll();
  ui_->TreeView->setUpdatesEnabled(true);
}

void TGKTreeForm::CollapseAllButtonClick() {
  TWaitCursor wait;
  ui_->TreeView->setUpdatesEnabled(false);
  ui_->TreeView->collapseAll();
  ui_->TreeView->setUpdatesEnabled(true);
}

// Returning true ends the handling of an event here; what is not used goes on to QDialog.
bool TGKTreeForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->TreeView->viewport() &&
      channels_ui::TakeCopyDrops(
          event, ui_->TreeView, [this](QObject* source) { return TreeViewDragOver(source); },
          [this](QObject* source, QTreeWidgetItem* target) { TreeViewDragDrop(source, target); }))
    return true;
  // While a name is edited the keys go to the editor, not to the tree.
  if (watched == ui_->TreeView && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Plus and minus count only from the keypad; the same characters on the main keys go on to the
    // tree.
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    if (key->key() == Qt::Key_F2) {
      if (QTreeWidgetItem* node = ui_->TreeView->currentItem()) ui_->TreeView->editItem(node);
      return true;
    }
    if (keypad && key->key() == Qt::Key_Plus) {
      ExpandAllButtonClick();
      return true;
    }
    if (keypad && key->key() == Qt::Key_Minus) {
      CollapseAllButtonClick();
      return true;
    }
    if (key->key() == Qt::Key_Delete) {
      UnlinkButtonClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// --- ЕГЗ5 threshold ------------------------------------------------------------

void TGKTreeForm::SetupButtonClick() {
  // The checks go from the cheapest to the binding itself: a channel node, a connection (a
  // negative client id means none), type 12 and a complete address. The threshold is only sent to
  // the server; the binding does not change.
  QTreeWidgetItem* node = ui_->TreeView->currentItem();
  if (!IsChannelNode(node)) {
    ShowErrorMessage("Настроить можно только канал охранного извещателя ЕГЗ5 !");
    return;
  }
  if (!GKThread || GKThread->clientID() < 0) {
    ShowErrorMessage("Вы не подключены к серверу GorKev !");
    return;
  }
  SZvdChannel binding;
  if (!FindBinding(node, &binding) || binding.DTYPE != 12) {
    ShowErrorMessage("Настроить можно только канал охранного извещателя ЕГЗ5 !");
    return;
  }
  if (binding.A1 == 0 || binding.A2 == 0 || binding.A3 == 0 || binding.A4 == 0) {
    ShowErrorMessage("Данный канал не связан !");
    return;
  }
  TEgz5PorogForm dialog(this);
  if (foundation::ExecModal(dialog) != 1) return;
  // A threshold is 1..65535: 65536 is refused, not sent as 0, nor "40x" as 40.
  const std::string typed = dialog.PorogEdit->text().toStdString();
  std::string refusal;
  const std::optional<int64_t> value = ReadChannelField(typed, 1, 65535, false, &refusal);
  if (!value) {
    // A second reading just for the message: an integer outside the range is shown as a number,
    // other text as it was typed.
    const std::optional<int64_t> number = foundation::ReadFieldInteger(typed, INT32_MIN, INT32_MAX);
    ShowErrorMessage("Неправильный порог: %s !\n%s", number ? std::to_string(*number).c_str() : typed.c_str(),
                     refusal.c_str());
    return;
  }
  const int threshold = static_cast<int>(*value);
  const std::vector<uint8_t> record =
      GkThresholdRecord(GKThread->clientID(), GkDateTimeNow(), SData(binding.A1, binding.A2, binding.A3, binding.A4),
                        static_cast<uint16_t>(threshold));
  if (GKThread->SendRecord(record.data(), static_cast<int>(record.size())))
    ShowInfoMessage("Порог %d установлен.", threshold);
  else
    ShowErrorMessage("Ошибка отправки данных на сервер GorKev !");
}

// --- closing -----------------------------------------------------------------

bool TGKTreeForm::SaveChanges() {
  // The two files are saved independently: a failure of the first is shown and the second is still
  // tried. The result is true when neither failed.
  bool result = true;
  // object.cfg holds both the table and the bindings, so a change of either writes the whole file.
  if (table_.IsModified() || bindings_.IsModified()) {
    const std::string path = GetObjectFilePath(site_index_, "object.cfg");
    const services::FileSave saved = services::SaveUserFile(
        path, [this](const std::string& p) { return WriteObjectCfg(p, table_, bindings_, &legends_); });
    if (saved) {
      bindings_.SetModified(false);
      LogOperator("Изменение таблицы оборудования объекта: %s", path.c_str());
    } else {
      ShowErrorMessage("Ошибка записи конфигурации в файл: %s !", path.c_str());
      result = false;
    }
  }
  if (legends_.IsModified()) {
    const std::string path = GetObjectFilePath(site_index_, "object.leg");
    const services::FileSave saved =
        services::SaveUserFile(path, [this](const std::string& p) { return legends_.SaveToFile(p); });
    if (saved) {
      LogOperator("Изменение легенд объекта: %s", path.c_str());
    } else {
      ShowErrorMessage("Ошибка записи легенд в %s !", path.c_str());
      result = false;
    }
  }
  return result;
}

void TGKTreeForm::OKButtonClick() {
  // Tells closeEvent to save without asking. Closing by other means asks first when something has
  // changed.
  ok_ = true;
  close();
}

void TGKTreeForm::CancelButtonClick() { close(); }

void TGKTreeForm::closeEvent(QCloseEvent* event) {
  const bool changed = table_.IsModified() || bindings_.IsModified() || legends_.IsModified();
  if (ok_) {
    // With nothing modified this writes no file, so OK on an unchanged window does no work.
    SaveChanges();
  } else if (changed) {
    DialogRequest request;
    request.caption = windowTitle().toStdString();
    request.text = "Конфигурация объекта \"" + site_name_ + "\" изменилась, сохранить ее ?";
    request.flags = MB_YESNO | MB_ICONQUESTION;
    // Any answer but Yes closes the window without saving.
    if (foundation::RunDialog(request).button == IDYES) SaveChanges();
  } else {
    LogOperator("Выход из редактора опроса ФНВ \"%s\" без изменений", site_name_.c_str());
  }
  // The window is deleted only later, after the close event. Clearing the pointer now lets
  // ShowGKTreeWindow make a new window instead of raising one that is going away.
  if (GKTreeForm == this) GKTreeForm = nullptr;
  event->accept();
}

// --- commands ----------------------------------------------------------------

void channels_ui::ShowGKTreeWindow(QWidget* main_window, int site_index) {
  if (site_index < 0) return;
  // `site_index` counts only when a window is made; one that is already open is brought forward
  // with the site it has.
  if (!GKTreeForm) GKTreeForm = new TGKTreeForm(main_window, site_index);
  GKTreeForm->show();
  GKTreeForm->raise();
  GKTreeForm->activateWindow();
}

void channels_ui::ChangeChannelAddresses(QWidget* main_window) {
  TCfgChangeForm dialog(main_window);
  if (foundation::ExecModal(dialog) != 1) return;
  // Renumbering edits the tables directly, past the client thread, and is therefore done only when
  // they come from files. Otherwise the command ends without a message.
  if (!GKThread || !GKThread->fromFiles() || !A1List) return;
  if (!ChannelLevelsEditable(1, 4)) return;  // every level may be renumbered
  // Eight address levels of 0..65535 (0: any, or unchanged); a box that
  // holds anything else renumbers nothing.
  std::string refusal;
  const std::optional<SData> typed_from =
      GkBoxAddress({dialog.M1Edit, dialog.M2Edit, dialog.M3Edit, dialog.M4Edit}, &refusal);
  // The second address is read only after the first was good, so the refusal shown belongs to the
  // first bad box.
  const std::optional<SData> typed_to =
      typed_from ? GkBoxAddress({dialog.A1Edit, dialog.A2Edit, dialog.A3Edit, dialog.A4Edit}, &refusal) : std::nullopt;
  if (!typed_from || !typed_to) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  const SData from = *typed_from;
  const SData to = *typed_to;
  // A record matches when its levels equal the non-zero levels asked; those
  // levels take the new numbers.
  // The records are packed: their levels are copied out and back, never
  // reached through pointers.
  auto renumber = [&](uint16_t (&parts)[4], int levels) {
    const uint16_t f[4] = {from.A1, from.A2, from.A3, from.A4};
    const uint16_t t[4] = {to.A1, to.A2, to.A3, to.A4};
    for (int i = 0; i < levels; ++i)
      if (f[i] != 0 && parts[i] != f[i]) return false;
    // Stays false for a record that matches but already has the new numbers, so it is not reported
    // as edited.
    bool edited = false;
    for (int i = 0; i < levels; ++i)
      if (f[i] != 0 && t[i] != 0 && parts[i] != t[i]) {
        parts[i] = t[i];
        edited = true;
      }
    return edited;
  };
  A1List->EditAll([&](SConfigA1& r) {
    // Unused parts are zero, and `levels` keeps them out of the comparison: a group has no fourth
    // number to match.
    uint16_t p[4] = {r.A1, 0, 0, 0};
    if (!renumber(p, 1)) return false;
    r.A1 = p[0];
    return true;
  });
  A2List->EditAll([&](SConfigA2& r) {
    uint16_t p[4] = {r.A1, r.A2, 0, 0};
    if (!renumber(p, 2)) return false;
    r.A1 = p[0], r.A2 = p[1];
    return true;
  });
  A3List->EditAll([&](SConfigA3& r) {
    uint16_t p[4] = {r.A1, r.A2, r.A3, 0};
    if (!renumber(p, 3)) return false;
    r.A1 = p[0], r.A2 = p[1], r.A3 = p[2];
    return true;
  });
  A4List->EditAll([&](SConfigA4& r) {
    uint16_t p[4] = {r.A1, r.A2, r.A3, r.A4};
    if (!renumber(p, 4)) return false;
    r.A1 = p[0], r.A2 = p[1], r.A3 = p[2], r.A4 = p[3];
    return true;
  });
  // The save reports its own failures. The tree is marked changed either way, since the tables in
  // memory have been edited.
  SaveChannelTreeFiles();
  MarkChannelTreeChanged();
}
