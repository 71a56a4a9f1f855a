/*
 * Lets the user edit the settings of an Ethernet block and gathers the changes for the caller.
 * Loops and ParamsIni must be in place before ShowFindInfo, which turns the found record into
 * shown_ and fills the controls. From then on edits run MarkChanges, which compares the controls
 * with found_ and puts new values and marks into result_. OK repeats the comparison, adds the
 * strategy block, keys and loops, and closes once ApplyOk accepts the values. Method parameters
 * called row count from 1, those called index from 0.
 */
#include "network/ui/drbf_settings_form.h"

#include <QCheckBox>
#include <QColor>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "network/eth_block_exchange.h"
#include "network/key_loop_files.h"
#include "network/lbne_texts.h"
#include "network/ui/loop_editor_forms.h"
#include "network/ui/loop_grid_cell.h"
#include "network/ui/relay_frames.h"
#include "network/ui/tm_key_form.h"
#include "platform/codepage.h"
#include "foundation/ui/qt_text.h"

// Gives a grid's columns their shares (percent) of its client width on every
// resize and after its texts change. A share narrower than its column's head
// or texts widens the window until it is not (within the screen); where the
// screen has not the room, that column keeps what it needs and the others
// share the rest: no text is cut.
class DrbfColumnShares final : public QObject {
 public:
  // The grid becomes the parent and deletes this object with itself. The filter sits on the
  // viewport, because its width, without headers and scroll bar, is what the columns have to fill.
  // Shares are used as divisors and must be above zero.
  DrbfColumnShares(QTableWidget* grid, std::vector<int> shares)
      : QObject(grid), grid_(grid), viewport_(grid->viewport()), shares_(std::move(shares)) {
    grid->viewport()->installEventFilter(this);
  }

  // Works in two steps: first it widens the window if a share would be narrower than its column's
  // need, then it divides the width really obtained. Callers run it after changing cell texts,
  // since that causes no resize event.
  void Apply() {
    const int n = Columns();
    std::vector<int> need(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) need[static_cast<size_t>(c)] = foundation::ColumnNeed(grid_, c);
    const int client = grid_->viewport()->width();
    int wanted = client;
    // The client width at which this column's share covers its need, rounded up. With a need of 61
    // and a share of 30 it is (6100 + 29) / 30 = 204, and 30 percent of 204 is 61 again; the
    // largest such width wins.
    for (int c = 0; c < n; ++c)
      wanted = std::max(wanted, (need[static_cast<size_t>(c)] * 100 + shares_[static_cast<size_t>(c)] - 1) /
                                    shares_[static_cast<size_t>(c)]);
    if (wanted > client && !widening_) {
      QWidget* window = grid_->window();
      const QScreen* screen = window->screen();
      // Without a screen to measure, the room is set to the wanted width, so the limit below has
      // no effect.
      const int room = screen ? screen->availableGeometry().width() : window->width() + wanted - client;
      const int width = std::min(window->width() + wanted - client, room);
      if (width > window->width()) {
        // Resizing the window resizes the viewport, whose event would call Apply again from inside
        // itself. The flag holds that back, and activating the layout at once makes the new
        // viewport width readable below.
        widening_ = true;
        window->resize(width, window->height());
        if (window->layout()) window->layout()->activate();
        widening_ = false;
      }
    }
    // The columns that cannot have their share keep their need; the others
    // share what is left by their shares.
    const int now = grid_->viewport()->width();
    // Fixing one column at its need leaves less for the others, so the test repeats until a pass
    // fixes none. With 200 pixels, shares 10, 30, 30, 30 and needs 40, 50, 50, 50, the first pass
    // fixes column 0 (20 < 40). The second shares 160 by 90 and gives 53 to the rest. Entries only
    // turn true, so the loop ends.
    std::vector<bool> at_need(static_cast<size_t>(n), false);
    for (bool changed = true; changed;) {
      changed = false;
      int left = now, share_sum = 0;
      for (int c = 0; c < n; ++c) {
        if (at_need[static_cast<size_t>(c)]) left -= need[static_cast<size_t>(c)];
        else share_sum += shares_[static_cast<size_t>(c)];
      }
      // share_sum reaches zero when every column is held at its need; the test then keeps the
      // division from running.
      for (int c = 0; c < n && share_sum > 0; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (!at_need[i] && std::max(0, left) * shares_[i] / share_sum < need[i]) at_need[i] = changed = true;
      }
      if (!changed) {
        for (int c = 0; c < n; ++c) {
          const size_t i = static_cast<size_t>(c);
          grid_->setColumnWidth(c, at_need[i] ? need[i] : std::max(0, left) * shares_[i] / share_sum);
        }
      }
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the pointer is compared: the grid may be on its way out.
    if (event->type() == QEvent::Resize && watched == viewport_ && !widening_) Apply();
    // False lets the viewport go on to handle the event itself.
    return false;
  }

 private:
  // The smaller of both counts, so neither a missing share nor a missing column is touched.
  int Columns() const { return std::min(static_cast<int>(shares_.size()), grid_->columnCount()); }

  QTableWidget* grid_;
  const QWidget* viewport_;
  std::vector<int> shares_;
  bool widening_ = false;
};

namespace {

// A warning box with its caption.
void Warn(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
}

using foundation::U;
std::string DrbfSettingsStd(const QString& text) { return text.toStdString(); }

// Background of a control whose value differs from the one found in the block.
const QColor kChanged(225, 225, 0);

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  c->setObjectName(name);
  return c;
}

QSpinBox* Spin(QWidget* parent, const char* name, int low, int high) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(low, high);
  return s;
}

constexpr const char* kKeyFilter = "Файл ключей (*.key)|*.key";
constexpr const char* kLoopFilter = "Настройки шлейфов (*.shl)|*.shl";

// The chosen file, "" when the dialog was cancelled.
std::string ChooseFile(const char* kind, const char* filter, const std::string& preset) {
  // The kind chooses between opening and saving, and the preset travels in `value`, the same field
  // the chosen name comes back in.
  DialogRequest request;
  request.kind = kind;
  request.text = filter;
  request.value = preset;
  const DialogAnswer answer = foundation::RunDialog(request);
  // An OK with an empty name gives the same result as a cancel; callers skip the file action in
  // both cases.
  return answer.button == IDOK ? answer.value : std::string();
}

// The per-window settings section of a block's loop names.
std::string LoopSection(const ZIB_FIND_INFO_DRBF& r) {
  // Address bytes 1, 2, 3 and 4 give "IP1_2_3_4". The names therefore belong to an address, and
  // ShowFindInfo and done() must build the section from the same found record to meet again.
  return "IP" + std::to_string(r.Ip.b[0]) + "_" + std::to_string(r.Ip.b[1]) + "_" + std::to_string(r.Ip.b[2]) + "_" +
         std::to_string(r.Ip.b[3]);
}

}  // namespace

// Builds the pages for all families and hides at the end what the given family lacks. Hidden
// controls still exist, so WriteForm, ReadForm and MarkChanges can use them without asking for the
// family. Signals that reach MarkChanges before ShowFindInfo has finished are dropped there by
// loaded_.
TDrbfESet::TDrbfESet(QWidget* owner, const std::string& block_name, int family)
    : QDialog(owner), name_(block_name), family_(family) {
  setObjectName("DrbfESet");
  setWindowTitle(QString::fromUtf8("Настройка ДРБФ-Е"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // Every page's caption whole, none behind scroll arrows: the window's
  // least width follows the captions of the pages the block shows.
  PageControl1->setUsesScrollButtons(false);
  PageControl1->setElideMode(Qt::ElideNone);
  root->addWidget(PageControl1);

  // Network page.
  TabNetwork = new QWidget;
  auto* net = new QFormLayout(TabNetwork);
  EditIP = Edit(TabNetwork, "EditIP");
  EditSubNetMask = Edit(TabNetwork, "EditSubNetMask");
  EditGateway = Edit(TabNetwork, "EditGateway");
  EditMAC = Edit(TabNetwork, "EditMAC");
  EditText = Edit(TabNetwork, "EditText");
  EditLogin = Edit(TabNetwork, "EditLogin");
  EditPassword = Edit(TabNetwork, "EditPassword");
  // This order is shared by the labels, RestoreButtons, the targets of the restore handler and
  // edit_marks in MarkChanges. A field added or moved here must be moved in those lists too.
  QLineEdit* edits[7] = {EditIP, EditSubNetMask, EditGateway, EditMAC, EditText, EditLogin, EditPassword};
  const char* labels[7] = {"IP адрес", "Маска подсети", "Шлюз", "MAC адрес", "Текстовый идентификатор", "Login",
                           "Password"};
  for (int i = 0; i < 7; ++i) {
    auto* row = new QHBoxLayout;
    row->addWidget(edits[i]);
    RestoreButtons[static_cast<size_t>(i)] = new QToolButton(TabNetwork);
    RestoreButtons[static_cast<size_t>(i)]->setText(QString::fromUtf8("↺"));
    RestoreButtons[static_cast<size_t>(i)]->hide();
    row->addWidget(RestoreButtons[static_cast<size_t>(i)]);
    net->addRow(QString::fromUtf8(labels[i]), row);
    connect(edits[i], &QLineEdit::textChanged, this, [this] { MarkChanges(); });
  }
  GroupText = nullptr;
  CheckBoxTelnet = Check(TabNetwork, "CheckBoxTelnet", "Разрешить конфигурирование через Telnet");
  CheckBoxBroadCast = Check(TabNetwork, "CheckBoxBroadCast", "Разрешить Broadcast поиск");
  CheckBoxDebug = Check(TabNetwork, "CheckBoxDebug", "Отладочный режим");
  CheckBoxDisable4001 = Check(TabNetwork, "CheckBoxDisable4001", "Запретить TCP доступ к последовательному порту ");
  CheckBoxEnableUDP = Check(TabNetwork, "CheckBoxEnableUDP", "Разрешить UDP доступ к последовательному порту ");
  CheckBoxDHCP = Check(TabNetwork, "CheckBoxDHCP", "Разрешить DHCP");
  for (QCheckBox* c :
       {CheckBoxTelnet, CheckBoxBroadCast, CheckBoxDebug, CheckBoxDisable4001, CheckBoxEnableUDP, CheckBoxDHCP}) {
    net->addRow(c);
    connect(c, &QCheckBox::toggled, this, [this] { MarkChanges(); });
  }
  for (const char* note : {"Доступ к последовательному порту по протоколу UDP осуществляется через порт 1030 (протокол "
                           "VortanUDP)",
                           "Доступ к последовательному порту по протоколу TCP/IP осуществляется через порт 4001 "
                           "(прозрачный канал)"}) {
    auto* label = new QLabel(QString::fromUtf8(note), TabNetwork);
    label->setWordWrap(true);
    net->addRow(label);
  }
  // Uses clicked, not toggled: setChecked from WriteForm emits no clicked, so loading a record
  // raises no warning box.
  connect(CheckBoxTelnet, &QCheckBox::clicked, this, [](bool on) {
    if (!on)
      Warn("Внимание!", "Удаленная конфигурация по сети \nпри помощи TELNET будет невозможна ...");
  });
  auto broadcast_warning = [this] {
    if (!CheckBoxBroadCast->isChecked())
      Warn("Внимание!", "Удаленная конфигурация ДРБФ-Е по сети \nпри помощи ORMIX будет невозможна ...");
  };
  connect(CheckBoxBroadCast, &QCheckBox::clicked, this, broadcast_warning);
  connect(CheckBoxDisable4001, &QCheckBox::clicked, this, broadcast_warning);
  PageControl1->addTab(TabNetwork, QString::fromUtf8("Сетевые настройки"));

  // Access list.
  TabAccess = new QWidget;
  auto* access = new QVBoxLayout(TabAccess);
  RadioGroupNet = new QGroupBox(QString::fromUtf8("Настройка"), TabAccess);
  RadioGroupNet->setObjectName("RadioGroupNet");
  auto* net_options = new QVBoxLayout(RadioGroupNet);
  RadioNetAny = new QRadioButton(QString::fromUtf8("Разрешить доступ с любого IP адреса"), RadioGroupNet);
  RadioNetList = new QRadioButton(QString::fromUtf8("Разрешить доступ только с адресов списка доступа"), RadioGroupNet);
  net_options->addWidget(RadioNetAny);
  net_options->addWidget(RadioNetList);
  access->addWidget(RadioGroupNet);
  StringGrid1 = new QTableWidget(4, 2, TabAccess);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({QString::fromUtf8(" IP адрес сети"), QString::fromUtf8(" Маска подсети")});
  StringGrid1->setVerticalHeaderLabels({QString::fromUtf8("  Сеть 1"), QString::fromUtf8("  Сеть 2"),
                                        QString::fromUtf8("  Сеть 3"), QString::fromUtf8("  Сеть 4")});
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  access->addWidget(StringGrid1);
  CheckBoxNet2 = Check(TabAccess, "CheckBoxNet2", "Использовать");
  CheckBoxNet3 = Check(TabAccess, "CheckBoxNet3", "Использовать");
  CheckBoxNet4 = Check(TabAccess, "CheckBoxNet4", "Использовать");
  auto* uses = new QHBoxLayout;
  for (QCheckBox* c : {CheckBoxNet2, CheckBoxNet3, CheckBoxNet4}) uses->addWidget(c);
  access->addLayout(uses);
  // Clearing network 2 clears 3, and the toggle of 3 clears 4 in turn. Setting a box has no such
  // effect on the others.
  connect(CheckBoxNet2, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) CheckBoxNet3->setChecked(false);
  });
  connect(CheckBoxNet3, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) CheckBoxNet4->setChecked(false);
  });
  auto show_list = [this] {
    StringGrid1->setVisible(RadioNetList->isChecked());
    MarkChanges();
  };
  // One connection covers both choices: the buttons exclude each other, so picking the list
  // switches this one off and emits its toggled.
  connect(RadioNetAny, &QRadioButton::toggled, this, show_list);
  // Setting a cell's background also emits cellChanged, so MarkChanges has to block the grid's
  // signals while it colours rows.
  connect(StringGrid1, &QTableWidget::cellChanged, this, [this] { MarkChanges(); });
  PageControl1->addTab(TabAccess, QString::fromUtf8("Список доступа"));

  // Serial port.
  TabSerial = new QWidget;
  auto* serial = new QFormLayout(TabSerial);
  RGKind = new QComboBox(TabSerial);
  RGKind->setObjectName("RGKind");
  RGKind->addItems({"RS-232", "RS-485"});
  RGParity = new QComboBox(TabSerial);
  RGParity->setObjectName("RGParity");
  // The index is the stored parity. The order differs from the DIN adapter's window, where Even
  // comes before Odd, so indexes must not be carried from one to the other.
  RGParity->addItems({"None", "Odd", "Even", "Space"});
  CheckBoxAddStop = Check(TabSerial, "CheckBoxAddStop", "Два стоп-бита");
  CheckBoxRtsCts = Check(TabSerial, "CheckBoxRtsCts", "Протокол RTS/CTS");
  RadioGroupBaud = new QComboBox(TabSerial);
  RadioGroupBaud->setObjectName("RadioGroupBaud");
  for (int rate : network::kBaudRates) RadioGroupBaud->addItem(QString::number(rate));
  RadioGroupBaud->addItem(QString::fromUtf8("Другая"));
  EditBaudVal = Edit(TabSerial, "EditBaudVal");
  EditTcpActivity = Edit(TabSerial, "EditTcpActivity");
  EditSymbolGap = Edit(TabSerial, "EditSymbolGap");
  serial->addRow(QString::fromUtf8("Вид последовательного интерфейса"), RGKind);
  serial->addRow(QString::fromUtf8("Вид четности"), RGParity);
  serial->addRow(CheckBoxAddStop);
  serial->addRow(CheckBoxRtsCts);
  serial->addRow(QString::fromUtf8("Cкорость (бит/c)"), RadioGroupBaud);
  serial->addRow(QString(), EditBaudVal);
  serial->addRow(QString::fromUtf8("Таймаут TCP соединения (мин)"), EditTcpActivity);
  serial->addRow(QString::fromUtf8("Межблочный интервал (символов)"), EditSymbolGap);
  for (QComboBox* c : {RGKind, RGParity}) connect(c, &QComboBox::currentIndexChanged, this, [this] { MarkChanges(); });
  // Items 0 to 11 copy their rate into EditBaudVal. The last item, for another rate, leaves the
  // typed text alone, so EditBaudVal holds the rate in both cases.
  connect(RadioGroupBaud, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (item >= 0 && item < 12) EditBaudVal->setText(RadioGroupBaud->itemText(item));
    MarkChanges();
  });
  for (QCheckBox* c : {CheckBoxAddStop, CheckBoxRtsCts}) connect(c, &QCheckBox::toggled, this, [this] { MarkChanges(); });
  for (QLineEdit* e : {EditBaudVal, EditTcpActivity, EditSymbolGap})
    connect(e, &QLineEdit::textChanged, this, [this] { MarkChanges(); });
  PageControl1->addTab(TabSerial, QString::fromUtf8("Последовательный порт"));

  // Keys.
  TabKeys = new QWidget;
  auto* keys = new QVBoxLayout(TabKeys);
  CheckBoxUseDallas = Check(TabKeys, "CheckBoxUseDallas",
                            "   Разрешить работу системы контроля доступа (Реле 1 используется для открывания двери)");
  connect(CheckBoxUseDallas, &QCheckBox::toggled, this, [this] { MarkChanges(); });
  keys->addWidget(CheckBoxUseDallas);
  keys->addWidget(new QLabel(QString::fromUtf8("Список ключей TOUCH MEMORY"), TabKeys));
  GroupKeysOhrana = new QGroupBox(QString::fromUtf8("Количество ключей, осуществляющих взятие/снятие охраны"), TabKeys);
  UpDownKeysOhranaCount = Spin(GroupKeysOhrana, "UpDownKeysOhranaCount", 0, 99);
  (new QVBoxLayout(GroupKeysOhrana))->addWidget(UpDownKeysOhranaCount);
  GroupKeysOhrana->hide();
  keys->addWidget(GroupKeysOhrana);
  StringGridKeys = new QTableWidget(network::kKeyCount, 4, TabKeys);
  StringGridKeys->setObjectName("StringGridKeys");
  StringGridKeys->setHorizontalHeaderLabels(
      {QString::fromUtf8("№"), QString::fromUtf8("Ключ"), QString::fromUtf8("Тип"), QString::fromUtf8("Владелец")});
  StringGridKeys->verticalHeader()->hide();
  StringGridKeys->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridKeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The key cells fade from their row's colour, as the loop cells do.
  StringGridKeys->setItemDelegate(new LoopGridDelegate(StringGridKeys, false));
  for (int r = 0; r < network::kKeyCount; ++r) {
    StringGridKeys->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    // The cells are created up front because SetKeyRow, GetKeyRow and ShowKeyRole use item()
    // without a null check.
    for (int c = 1; c < 4; ++c) StringGridKeys->setItem(r, c, new QTableWidgetItem);
  }
  keys->addWidget(StringGridKeys);
  // Percent of the grid's width for the number, key, type and owner columns.
  KeySharesKeeper = new DrbfColumnShares(StringGridKeys, {10, 30, 30, 30});
  LabelKeyOhrana = new QLabel(TabKeys);
  LabelKeyOhrana->setObjectName("LabelKeyOhrana");
  LabelKeyOhrana->hide();
  keys->addWidget(LabelKeyOhrana);
  auto* key_edits = new QHBoxLayout;
  ButtonChangeKey = new QPushButton(QString::fromUtf8("Изменить ключ"), TabKeys);
  ButtonChangeKey->setObjectName("ButtonChangeKey");
  ButtonChangeKey->setEnabled(false);
  ButtonDeleteKey = new QPushButton(QString::fromUtf8("Удалить ключ"), TabKeys);
  ButtonDeleteKey->setObjectName("ButtonDeleteKey");
  ButtonDeleteKey->setEnabled(false);
  key_edits->addWidget(ButtonChangeKey);
  key_edits->addWidget(ButtonDeleteKey);
  keys->addLayout(key_edits);
  auto* key_files = new QHBoxLayout;
  auto* save_keys = new QPushButton(QString::fromUtf8("Сохранить..."), TabKeys);
  save_keys->setObjectName("ButtonSaveKeys");
  auto* load_keys = new QPushButton(QString::fromUtf8("Загрузить..."), TabKeys);
  load_keys->setObjectName("ButtonLoadKeys");
  key_files->addWidget(save_keys);
  key_files->addWidget(load_keys);
  keys->addLayout(key_files);
  connect(save_keys, &QPushButton::clicked, this, [this] {
    const std::string file = ChooseFile("savefile", kKeyFilter, "key");
    if (!file.empty()) SaveKeys(file);
  });
  connect(load_keys, &QPushButton::clicked, this, [this] {
    const std::string file = ChooseFile("openfile", kKeyFilter, "");
    if (!file.empty()) LoadKeys(file);
  });
  connect(StringGridKeys, &QTableWidget::cellClicked, this, [this](int row) { KeyRowClick(row + 1); });
  connect(ButtonChangeKey, &QPushButton::clicked, this, [this] { ChangeKeyClick(); });
  connect(ButtonDeleteKey, &QPushButton::clicked, this, [this] { DeleteKeyClick(); });
  // A key's role depends on whether its row lies within this count, so a new count can change
  // several rows and the roles are worked out again for the whole table.
  connect(UpDownKeysOhranaCount, &QSpinBox::valueChanged, this, [this] {
    for (int r = 1; r <= network::kKeyCount; ++r) ShowKeyRole(r);
  });
  GroupOpenTime = new QGroupBox(QString::fromUtf8("Время открывания (сек)"), TabKeys);
  EditOpenTime = Edit(GroupOpenTime, "EditOpenTime");
  (new QVBoxLayout(GroupOpenTime))->addWidget(EditOpenTime);
  GroupNeedOpenTime = new QGroupBox(QString::fromUtf8("Время кнопки ВЫХОД (сек)"), TabKeys);
  EditNeedOpenTime = Edit(GroupNeedOpenTime, "EditNeedOpenTime");
  (new QVBoxLayout(GroupNeedOpenTime))->addWidget(EditNeedOpenTime);
  keys->addWidget(GroupOpenTime);
  keys->addWidget(GroupNeedOpenTime);
  PageControl1->addTab(TabKeys, QString::fromUtf8("Ключи"));

  // Loops.
  TabLoops = new QWidget;
  auto* loops = new QVBoxLayout(TabLoops);
  CheckBoxDisableMinus = Check(TabLoops, "CheckBoxDisableMinus", "Запретить измерение шлейфа при отрицательном напряжении");
  connect(CheckBoxDisableMinus, &QCheckBox::toggled, this, [this] { MarkChanges(); });
  loops->addWidget(CheckBoxDisableMinus);
  auto* loops_caption = new QLabel(QString::fromUtf8("Настройка шлейфов"), TabLoops);
  loops_caption->setObjectName("LabelLoops");
  loops->addWidget(loops_caption);
  StringGrid2 = new QTableWidget(8, 6, TabLoops);
  StringGrid2->setObjectName("StringGrid2");
  StringGrid2->setHorizontalHeaderLabels({QString::fromUtf8("Шлейф"), QString::fromUtf8("Нижний порог"),
                                          QString::fromUtf8("Средний порог"), QString::fromUtf8("Верхний порог"),
                                          QString::fromUtf8("Тип"), QString::fromUtf8("Название")});
  StringGrid2->verticalHeader()->hide();
  StringGrid2->setItemDelegate(new LoopGridDelegate(StringGrid2, false));
  LoopSharesKeeper = new DrbfColumnShares(StringGrid2, {7, 16, 16, 16, 30, 16});
  StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // rowAt gives -1 below the last row, which becomes 0 and opens no menu.
    const int row = StringGrid2->rowAt(at.y()) + 1;
    if (row < 1) return;
    QMenu menu(this);
    const bool fresh = shown_.new_loop_scheme;
    // The last entry is "off": number 6 in the new loop scheme, 4 in the old one.
    const int last = fresh ? 6 : 4;
    for (int type = 0; type <= last; ++type) {
      QAction* a = menu.addAction(U(type == last ? std::string("Выключен") : network::LoopTypeName(type, fresh ? 4 : 0)));
      a->setCheckable(true);
      // A stored type beyond the list is ticked as off: in the old scheme a type of 9 becomes
      // min(9, 4) = 4, the last entry.
      a->setChecked(std::min<int>(Loops.ShType[row - 1], last) == type);
      connect(a, &QAction::triggered, this, [this, row, type] { ChooseLoopType(row, type); });
    }
    // The requested position is relative to the viewport of a scroll area, so it has to be mapped
    // from there.
    menu.exec(StringGrid2->viewport()->mapToGlobal(at));
  });
  // The name column asks for a text, the other columns open the threshold editor. The name is
  // edited in a copy, so a cancelled prompt leaves the stored one.
  connect(StringGrid2, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column != 5) {
      EditLoopClick(row + 1);
      return;
    }
    std::string name = loop_names_[static_cast<size_t>(row)];
    if (InputStringWithPrompt("Название", "Введите название шлейфа", name, 300, 63, false, false) != IDOK) return;
    loop_names_[static_cast<size_t>(row)] = name;
    FillLoopGrid();
  });
  loops->addWidget(StringGrid2);
  auto* edit_loop = new QPushButton(QString::fromUtf8("Настройка выбранного шлейфа"), TabLoops);
  edit_loop->setObjectName("ButtonEditLoop");
  // With no row selected currentRow() is -1, and EditLoopClick returns on the resulting 0.
  connect(edit_loop, &QPushButton::clicked, this, [this] { EditLoopClick(StringGrid2->currentRow() + 1); });
  loops->addWidget(edit_loop);
  auto* loop_files = new QHBoxLayout;
  auto* save_loops = new QPushButton(QString::fromUtf8("Сохранить..."), TabLoops);
  save_loops->setObjectName("ButtonSaveLoops");
  save_loops->setToolTip(QString::fromUtf8("Сохранить настройки шлейфов в файл..."));
  auto* load_loops = new QPushButton(QString::fromUtf8("Загрузить..."), TabLoops);
  load_loops->setObjectName("ButtonLoadLoops");
  load_loops->setToolTip(QString::fromUtf8("Загрузить настройки шлейфа из файла..."));
  loop_files->addWidget(save_loops);
  loop_files->addWidget(load_loops);
  loops->addLayout(loop_files);
  connect(save_loops, &QPushButton::clicked, this, [this] {
    const std::string file = ChooseFile("savefile", kLoopFilter, "shl");
    if (!file.empty()) SaveLoops(file);
  });
  connect(load_loops, &QPushButton::clicked, this, [this] {
    const std::string file = ChooseFile("openfile", kLoopFilter, "");
    if (!file.empty()) LoadLoops(file);
  });
  PageControl1->addTab(TabLoops, QString::fromUtf8("Шлейфы"));

  // Strategy.
  TabStrategy = new QWidget;
  PageControlStrategy = new QTabWidget(TabStrategy);
  PageControlStrategy->setObjectName("PageControlStrategy");
  (new QVBoxLayout(TabStrategy))->addWidget(PageControlStrategy);
  TabGeneral = new QWidget;
  auto* strategy = new QFormLayout(TabGeneral);
  RadioGroupStrategy = new QGroupBox(QString::fromUtf8("Режим работы БНМ-Е"), TabGeneral);
  RadioGroupStrategy->setObjectName("RadioGroupStrategy");
  auto* strategy_columns = new QHBoxLayout(RadioGroupStrategy);
  // The button id is the strategy value: 0 for one zone, 1 for eight. ReadForm and ShowKeyRole
  // read it back through checkedId().
  StrategyButtons = new QButtonGroup(RadioGroupStrategy);
  for (int k = 0; k < 2; ++k) {
    auto* button = new QRadioButton(QString::fromUtf8(k == 0 ? "Одна зона" : "Восемь зон"), RadioGroupStrategy);
    button->setObjectName(QString("RadioGroupStrategy%1").arg(k));
    StrategyButtons->addButton(button, k);
    strategy_columns->addWidget(button);
  }
  // One button is checked from the start, so the exclusive group has a valid id even if no
  // strategy was read.
  StrategyButtons->button(0)->setChecked(true);
  UpDownPpkDelay = Spin(TabGeneral, "UpDownPpkDelay", 0, 255);
  UpDownAutoOhrana = Spin(TabGeneral, "UpDownAutoOhrana", 0, 254);
  UpDownTrevogaDelay = Spin(TabGeneral, "UpDownTrevogaDelay", 0, 254);
  CheckBoxOhranaToRs = Check(TabGeneral, "CheckBoxOhranaToRs",
                             "Охранный светодиод на выходе TX (RS-232/485 не используется для подключения внешних устройств)");
  CheckBoxToOhranaSound = Check(TabGeneral, "CheckBoxToOhranaSound",
                                "Включить звуковое оповещение во время взятия встроенным звуковым извещателем");
  strategy->addRow(RadioGroupStrategy);
  strategy->addRow(QString::fromUtf8("Задержка взятия (сек)"), UpDownPpkDelay);
  strategy->addRow(QString::fromUtf8("Задержка автовзятия после тревоги (сек)"), UpDownAutoOhrana);
  strategy->addRow(QString(), new QLabel(QString::fromUtf8("Задайте 0 для запрещения автовзятия"), TabGeneral));
  strategy->addRow(QString::fromUtf8("Задержка охранной тревоги (сек)"), UpDownTrevogaDelay);
  strategy->addRow(CheckBoxOhranaToRs);
  strategy->addRow(CheckBoxToOhranaSound);
  connect(StrategyButtons, &QButtonGroup::idClicked, this, [this] { MarkChanges(); });
  for (QSpinBox* s : {UpDownPpkDelay, UpDownAutoOhrana, UpDownTrevogaDelay})
    connect(s, &QSpinBox::valueChanged, this, [this] { MarkChanges(); });
  PageControlStrategy->addTab(TabGeneral, QString::fromUtf8("Общие настройки"));
  for (size_t r = 0; r < FrameRele.size(); ++r) {
    // Made without a parent, as addTab takes the frame over. Relay r ends up at page r + 1, behind
    // the general page; ShowStrategyPage relies on that offset.
    FrameRele[r] = new TFrameRele(nullptr);
    FrameRele[r]->setObjectName(QString("FrameRele%1").arg(r + 1));
    PageControlStrategy->addTab(FrameRele[r], QString::fromUtf8("Реле %1").arg(r + 1));
  }
  // Loop names and types can be edited on the loops page at any time, so the relay pages fetch
  // them anew when one is opened.
  connect(PageControlStrategy, &QTabWidget::currentChanged, this, [this](int page) {
    if (page > 0) ShowRelayLoopNames();
  });
  PageControl1->addTab(TabStrategy, QString::fromUtf8("Стратегия БНМ-Е"));

  // Monitoring server.
  TabGorKev = new QWidget;
  auto* server = new QFormLayout(TabGorKev);
  EditGorkevIP = Edit(TabGorKev, "EditGorkevIP");
  EditGorkevIP->setMaxLength(31);
  EditGorkevPort = Edit(TabGorKev, "EditGorkevPort");
  server->addRow(QString::fromUtf8("IP адрес или имя сервера"), EditGorkevIP);
  server->addRow(QString::fromUtf8("Номер порта сервера"), EditGorkevPort);
  server->addRow(new QLabel(QString::fromUtf8(
      "Логин и пароль задаются на вкладке \"Сетевые настройки\" в полях \"Доступ через Telnet\"")));
  server->addRow(new QLabel(QString::fromUtf8(
      "Для запрета работы с сервером GorKev следует очистить поле \"IP адрес или имя сервера\"")));
  for (QLineEdit* e : {EditGorkevIP, EditGorkevPort}) connect(e, &QLineEdit::textChanged, this, [this] { MarkChanges(); });
  PageControl1->addTab(TabGorKev, QString::fromUtf8("Сервер GorKev"));

  // Temperature.
  TabTemperature = new QWidget;
  auto* temperature = new QFormLayout(TabTemperature);
  // The two ranges meet at 15, so the heating threshold can't be set above the cooling one.
  UpDownTempPorogHi = Spin(TabTemperature, "UpDownTempPorogHi", 15, 55);
  UpDownTempPorogLo = Spin(TabTemperature, "UpDownTempPorogLo", 1, 15);
  temperature->addRow(QString::fromUtf8("Охлаждение"), UpDownTempPorogHi);
  temperature->addRow(QString::fromUtf8("Нагрев"), UpDownTempPorogLo);
  PageControl1->addTab(TabTemperature, QString::fromUtf8("Температура"));

  auto* buttons = new QHBoxLayout;
  BitBtnOK = new QPushButton(QString::fromUtf8("       OK"), this);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnCancel = new QPushButton(QString::fromUtf8("   Отмена"), this);
  BitBtnCancel->setObjectName("BitBtnCancel");
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  buttons->addStretch();
  root->addLayout(buttons);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });

  // Restore buttons put the found value back.
  for (int i = 0; i < 7; ++i)
    connect(RestoreButtons[static_cast<size_t>(i)], &QToolButton::clicked, this, [this, i] {
      // Takes the values from found_, the record as it was read, so earlier edits don't matter.
      // setText then runs MarkChanges, which removes the colour and hides the button again.
      const std::string values[7] = {IpToStr(found_.Ip), IpToStr(found_.SubNetMask), IpToStr(found_.GateWay),
                                     MacToStr(found_.Mac), network::FieldText(found_.Text, 16),
                                     network::FieldText(found_.Login, 8), network::FieldText(found_.Password, 8)};
      QLineEdit* targets[7] = {EditIP, EditSubNetMask, EditGateway, EditMAC, EditText, EditLogin, EditPassword};
      targets[i]->setText(U(values[i]));
    });

  // Hidden for all families until ShowServerPage(true). The strategy page is not settled here but
  // by ShowStrategyPage or HideStrategyPage.
  PageControl1->setTabVisible(PageControl1->indexOf(TabGorKev), false);
  // Family 1 has no keys and loops, and family 2 no interface kind or RTS/CTS choice. The
  // remaining branch has no serial port and loops, but keeps the two door times on the keys page.
  if (family == 1) {
    PageControl1->setTabVisible(PageControl1->indexOf(TabKeys), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabLoops), false);
    GroupOpenTime->hide();
    GroupNeedOpenTime->hide();
  } else if (family == 2) {
    RGKind->hide();
    CheckBoxRtsCts->hide();
    GroupOpenTime->hide();
    GroupNeedOpenTime->hide();
  } else {
    PageControl1->setTabVisible(PageControl1->indexOf(TabSerial), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabLoops), false);
    CheckBoxDisable4001->hide();
    CheckBoxUseDallas->hide();
  }
  resize(620, 520);
  foundation::KeepGridColumnsFitted(this);
}

// Takes the found record as the base for comparison and fills the window from it. Keys should
// already be in their rows, because the roles are worked out here from key_valid_; a key that
// comes later has to go through ShowKeyInRow.
void TDrbfESet::ShowFindInfo(const ZIB_FIND_INFO_DRBF& record) {
  PageControl1->setTabVisible(PageControl1->indexOf(TabTemperature), false);
  found_ = record;
  // The values to write start as a copy of what was found, so fields that are not edited go back
  // unchanged.
  result_.values = record;
  setWindowTitle(U("Настройка " + name_ + "   Версия: " + network::VersionText(record)));
  shown_ = network::FormFromRecord(record, family_);
  // FormFromRecord has just replaced shown_ as a whole, so what ShowStrategyPage, ShowServerPage
  // and SetServer gave earlier is put in again.
  shown_.strategy_shown = strategy_shown_;
  shown_.server_shown = server_shown_;
  shown_.server_address = given_server_;
  shown_.server_port = std::to_string(given_port_);
  if (family_ == 2) {
    // Without a valid loop block there is nothing to show, so the grid disappears while the rest
    // of the page stays.
    StringGrid2->setVisible(Loops.valid != 0);
    if (shown_.new_loop_scheme) {
      CheckBoxUseDallas->hide();
      GroupKeysOhrana->show();
      // The loop names come from the settings file, not from the record. Without ParamsIni they
      // keep what they have, and done() doesn't write them.
      if (ParamsIni)
        for (int i = 0; i < 8; ++i)
          loop_names_[static_cast<size_t>(i)] =
              ParamsIni->ReadString(LoopSection(record), "ShName" + std::to_string(i), "");
    }
    FillLoopGrid();
    if (shown_.temperature_shown) PageControl1->setTabVisible(PageControl1->indexOf(TabTemperature), true);
  }
  GroupSymbolGap = nullptr;
  EditSymbolGap->setVisible(shown_.symbol_gap_shown);
  // Family 3 is excluded here too, or this line would bring back the box the constructor hid.
  CheckBoxDisable4001->setVisible(family_ != 3 && shown_.disable4001_shown);
  CheckBoxEnableUDP->setVisible(shown_.enable_udp_shown);
  CheckBoxDHCP->setVisible(shown_.dhcp_shown);
  WriteForm(shown_);
  for (int r = 1; r <= network::kKeyCount; ++r) ShowKeyRole(r);
  // Edits count from here on. The one call of MarkChanges below then sets marks, colours and
  // restore buttons for the finished form, not for half-filled states.
  loaded_ = true;
  MarkChanges();
}

// Puts a set of form values into the controls. loaded_ is off meanwhile, because a comparison
// after the first setText would read a mix of new and old values; the former state is restored at
// the end.
void TDrbfESet::WriteForm(const network::DrbfFormValues& f) {
  const bool was = loaded_;
  loaded_ = false;
  EditText->setText(U(f.text));
  EditLogin->setText(U(f.login));
  EditPassword->setText(U(f.password));
  EditIP->setText(U(f.ip));
  EditSubNetMask->setText(U(f.mask));
  EditGateway->setText(U(f.gateway));
  EditMAC->setText(U(f.mac));
  (f.access_option == 2 ? RadioNetList : RadioNetAny)->setChecked(true);
  // Set directly, since the handler of RadioNetAny may not run: if that button was off already,
  // choosing the list emits no toggled from it.
  StringGrid1->setVisible(f.access_option == 2);
  for (int k = 0; k < 4; ++k) {
    // A new item replaces the old one, which the table deletes. A pointer to an earlier cell must
    // not be kept across this call.
    StringGrid1->setItem(k, 0, new QTableWidgetItem(U(f.net_ip[static_cast<size_t>(k)])));
    StringGrid1->setItem(k, 1, new QTableWidgetItem(U(f.net_mask[static_cast<size_t>(k)])));
  }
  // Written in ascending order: clearing a box also clears the next one, which then receives its
  // own value after that.
  CheckBoxNet2->setChecked(f.net_used[1]);
  CheckBoxNet3->setChecked(f.net_used[2]);
  CheckBoxNet4->setChecked(f.net_used[3]);
  EditTcpActivity->setText(U(f.tcp_activity));
  EditBaudVal->setText(U(f.baud_text));
  RadioGroupBaud->setCurrentIndex(f.baud_item);
  // Written a second time because choosing a listed rate makes the combo's handler overwrite the
  // text; that handler doesn't look at loaded_.
  EditBaudVal->setText(U(f.baud_text));
  RGParity->setCurrentIndex(f.parity);
  CheckBoxAddStop->setChecked(f.two_stops);
  RGKind->setCurrentIndex(f.rs485 ? 1 : 0);
  CheckBoxBroadCast->setChecked(f.broadcast);
  CheckBoxTelnet->setChecked(f.telnet);
  CheckBoxDebug->setChecked(f.debug);
  CheckBoxRtsCts->setChecked(f.rts_cts);
  CheckBoxUseDallas->setChecked(f.use_dallas);
  CheckBoxDisableMinus->setChecked(f.disable_minus);
  CheckBoxEnableUDP->setChecked(f.enable_udp);
  CheckBoxDHCP->setChecked(f.dhcp);
  UpDownTempPorogHi->setValue(f.temp_hi);
  UpDownTempPorogLo->setValue(f.temp_lo);
  EditOpenTime->setText(U(f.open_time));
  EditNeedOpenTime->setText(U(f.need_open_time));
  EditSymbolGap->setText(U(f.symbol_gap));
  CheckBoxDisable4001->setChecked(f.disable4001);
  EditGorkevIP->setText(U(f.server_address));
  EditGorkevPort->setText(U(f.server_port));
  loaded_ = was;
}

// Collects the controls as typed, without checking them; MarkChanges and BitBtnOKClick pass the
// result on to the network functions for that.
network::DrbfFormValues TDrbfESet::ReadForm() const {
  // Starts from shown_ so that fields with no control of their own, such as new_loop_scheme, keep
  // their values.
  network::DrbfFormValues f = shown_;
  f.text = DrbfSettingsStd(EditText->text());
  f.login = DrbfSettingsStd(EditLogin->text());
  f.password = DrbfSettingsStd(EditPassword->text());
  f.ip = DrbfSettingsStd(EditIP->text());
  f.mask = DrbfSettingsStd(EditSubNetMask->text());
  f.gateway = DrbfSettingsStd(EditGateway->text());
  f.mac = DrbfSettingsStd(EditMAC->text());
  f.access_option = RadioNetList->isChecked() ? 2 : 1;
  for (int k = 0; k < 4; ++k) {
    const QTableWidgetItem* ip = StringGrid1->item(k, 0);
    const QTableWidgetItem* mask = StringGrid1->item(k, 1);
    f.net_ip[static_cast<size_t>(k)] = ip ? DrbfSettingsStd(ip->text()) : std::string();
    f.net_mask[static_cast<size_t>(k)] = mask ? DrbfSettingsStd(mask->text()) : std::string();
  }
  // Network 1 has no box, so its entry is a constant false.
  f.net_used = {false, CheckBoxNet2->isChecked(), CheckBoxNet3->isChecked(), CheckBoxNet4->isChecked()};
  f.baud_item = RadioGroupBaud->currentIndex();
  f.baud_text = DrbfSettingsStd(EditBaudVal->text());
  f.tcp_activity = DrbfSettingsStd(EditTcpActivity->text());
  f.parity = RGParity->currentIndex();
  f.two_stops = CheckBoxAddStop->isChecked();
  f.rs485 = RGKind->currentIndex() == 1;
  f.broadcast = CheckBoxBroadCast->isChecked();
  f.telnet = CheckBoxTelnet->isChecked();
  f.debug = CheckBoxDebug->isChecked();
  f.rts_cts = CheckBoxRtsCts->isChecked();
  f.disable_minus = CheckBoxDisableMinus->isChecked();
  f.use_dallas = CheckBoxUseDallas->isChecked();
  f.symbol_gap = DrbfSettingsStd(EditSymbolGap->text());
  f.disable4001 = CheckBoxDisable4001->isChecked();
  f.enable_udp = CheckBoxEnableUDP->isChecked();
  f.dhcp = CheckBoxDHCP->isChecked();
  f.strategy_shown = strategy_shown_;
  f.strategy = StrategyButtons->checkedId() == 1 ? 1 : 0;
  f.arm_delay = UpDownPpkDelay->value();
  f.server_shown = server_shown_;
  f.server_address = DrbfSettingsStd(EditGorkevIP->text());
  f.server_port = DrbfSettingsStd(EditGorkevPort->text());
  f.temp_hi = UpDownTempPorogHi->value();
  f.temp_lo = UpDownTempPorogLo->value();
  f.open_time = DrbfSettingsStd(EditOpenTime->text());
  f.need_open_time = DrbfSettingsStd(EditNeedOpenTime->text());
  return f;
}

// Colours or clears one control. Edits take their background from Base, combos from Button, check
// boxes and groups from Window, so the three roles are set together. Clearing takes the window's
// own palette, not a stored former colour.
void TDrbfESet::Paint(QWidget* widget, bool marked) {
  widget->setAutoFillBackground(marked);
  QPalette p = widget->palette();
  p.setColor(QPalette::Base, marked ? kChanged : palette().color(QPalette::Base));
  p.setColor(QPalette::Button, marked ? kChanged : palette().color(QPalette::Button));
  p.setColor(QPalette::Window, marked ? kChanged : palette().color(QPalette::Window));
  widget->setPalette(p);
}

// Compares the form with what was read, refreshes result_ and colours the controls accordingly. It
// runs on each connected edit, so a value typed back to the original loses its mark.
void TDrbfESet::MarkChanges() {
  if (!loaded_) return;
  const network::DrbfFormValues f = ReadForm();
  // The server address and port are passed on their own because they come from SetServer, not from
  // the found record.
  network::MarkChanges(f, found_, family_, given_server_, given_port_, result_.values, result_.marks);
  using namespace network;
  const DrbfMarks& m = result_.marks;
  const DrbfMark edit_marks[7] = {mIp, mSubNetMask, mGateWay, mMac, mText, mLogin, mPassword};
  QLineEdit* edits[7] = {EditIP, EditSubNetMask, EditGateway, EditMAC, EditText, EditLogin, EditPassword};
  for (int i = 0; i < 7; ++i) {
    Paint(edits[i], m[edit_marks[i]]);
    RestoreButtons[static_cast<size_t>(i)]->setVisible(m[edit_marks[i]]);
  }
  Paint(RadioGroupBaud, m[mBaudVal]);
  Paint(EditTcpActivity, m[mTcpActivity]);
  Paint(RGParity, m[mParity]);
  Paint(CheckBoxAddStop, m[mTwoStops]);
  Paint(RGKind, m[mRs485]);
  Paint(CheckBoxTelnet, m[mTelnet]);
  Paint(CheckBoxBroadCast, m[mBroadcast]);
  Paint(CheckBoxDebug, m[mDebug]);
  // One mark serves two settings: for family 2 it belongs to the negative voltage box, for the
  // others to RTS/CTS. The control that isn't painted is hidden for family 2 or sits on the hidden
  // loops page.
  Paint(family_ == 2 ? static_cast<QWidget*>(CheckBoxDisableMinus) : CheckBoxRtsCts, m[mBit7]);
  Paint(CheckBoxUseDallas, m[mUseDallas]);
  Paint(EditSymbolGap, m[mSymbolGap]);
  Paint(CheckBoxDisable4001, m[mDisable4001]);
  Paint(CheckBoxEnableUDP, m[mEnableUdp]);
  Paint(CheckBoxDHCP, m[mDhcp]);
  Paint(RadioGroupStrategy, m[mStrategy]);
  for (int k = 0; k < 4; ++k) {
    // Address and mask marks alternate, hence the step of 2: the third network (k = 2) uses
    // mNetIp1 + 4 and mNetMask1 + 4. Either of them colours the whole row.
    const bool row = m[mNetIp1 + 2 * k] || m[mNetMask1 + 2 * k];
    for (int c = 0; c < 2; ++c)
      if (QTableWidgetItem* item = StringGrid1->item(k, c)) {
        // Without the blocker setBackground would emit cellChanged, which calls MarkChanges again
        // without end.
        const QSignalBlocker quiet(StringGrid1);
        item->setBackground(row ? QColor(255, 255, 0) : QColor(255, 255, 255));
      }
  }
}

// Sets both the base for comparison and the fields. The base goes first: in a loaded window
// setText runs MarkChanges, which must already compare with the new values.
void TDrbfESet::SetServer(const std::string& address, uint16_t port) {
  given_server_ = address;
  given_port_ = port;
  EditGorkevIP->setText(U(address));
  EditGorkevPort->setText(QString::number(port));
}

// The flag is kept twice: server_shown_ outlives ShowFindInfo, which rebuilds shown_, while shown_
// serves a window that is already filled.
void TDrbfESet::ShowServerPage(bool on) {
  server_shown_ = on;
  shown_.server_shown = on;
  PageControl1->setTabVisible(PageControl1->indexOf(TabGorKev), on);
}

// Shows the 24-byte strategy block and keeps it as read, so that OK can tell a change from it.
// Byte 20 is the number of arming keys, byte 21 holds two switches, bytes 22 and 23 are delays;
// the relay frames load their part themselves.
void TDrbfESet::ShowStrategyPage(const std::array<uint8_t, 24>& read, uint8_t strategy, uint8_t arm_delay) {
  strategy_shown_ = true;
  shown_.strategy_shown = true;
  result_.strategy_read = read;
  PageControl1->setTabVisible(PageControl1->indexOf(TabStrategy), true);
  // Set before the key count below, whose change recalculates the key roles from the checked
  // strategy. A value other than 1 counts as 0.
  StrategyButtons->button(strategy == 1 ? 1 : 0)->setChecked(true);
  UpDownKeysOhranaCount->setValue(read[20]);
  // Bit 1 of byte 21 is the arming sound and bit 0 the security light on TX; BitBtnOKClick puts
  // them back in the same places.
  CheckBoxToOhranaSound->setChecked(read[21] & 2);
  CheckBoxOhranaToRs->setChecked(read[21] & 1);
  UpDownPpkDelay->setValue(arm_delay);
  // Limited to the spin box's range, so a byte of 255 shows as 254.
  UpDownAutoOhrana->setValue(std::min<int>(read[22], 254));
  UpDownTrevogaDelay->setValue(std::min<int>(read[23], 254));
  for (size_t r = 0; r < FrameRele.size(); ++r) {
    FrameRele[r]->Load(read, static_cast<int>(r));
    // Page 0 is the general page, so relay r is page r + 1. With eight zones the relay pages are
    // hidden.
    PageControlStrategy->setTabVisible(static_cast<int>(r) + 1, strategy != 1);
  }
}

// Labels the eight loops in the relay frames with the user's name or, where that is empty, with
// the short name of the loop's type. The second of them with an empty name reads "Шлейф 2 (...)"
// with that type in the brackets.
void TDrbfESet::ShowRelayLoopNames() {
  for (int i = 0; i < 8; ++i) {
    std::string name = loop_names_[static_cast<size_t>(i)];
    if (name.empty()) name = network::LoopTypeShortName(Loops.ShType[i], found_.VersionL);
    for (TFrameRele* frame : FrameRele) frame->SetLoopText(i, "Шлейф " + std::to_string(i + 1) + " (" + name + ")");
  }
}

// Besides hiding the page this clears the flag that makes OK build a new strategy block, so none
// is marked for writing.
void TDrbfESet::HideStrategyPage() {
  strategy_shown_ = false;
  shown_.strategy_shown = false;
  PageControl1->setTabVisible(PageControl1->indexOf(TabStrategy), false);
}

// Fills the key and owner cells and notes whether the code is valid. The type cell stays as it
// was: ShowKeyRole must follow, or ShowKeyInRow be used, to bring it into step.
void TDrbfESet::SetKeyRow(int index, const SDs1990Key& key) {
  if (index < 0 || index >= network::kKeyCount) return;
  const bool valid = IsValidDs1990Code(key.code);
  key_valid_[static_cast<size_t>(index)] = valid;
  StringGridKeys->item(index, 1)->setText(U(Ds1990CodeToHex(key.code)));
  // The name may fill its 64 bytes without a closing zero, so the length is bounded. It is stored
  // in code page 1251 and converted for display.
  StringGridKeys->item(index, 3)->setText(U(cp::Cp1251ToUtf8(std::string(key.name, strnlen(key.name, 64)))));
  KeySharesKeeper->Apply();
}

// Parses the code back from the cell, so the grid itself is the store of the keys. The owner's
// name is not read; an index out of range or an empty cell gives a default key.
SDs1990Key TDrbfESet::GetKeyRow(int index) const {
  SDs1990Key key;
  if (index < 0 || index >= network::kKeyCount) return key;
  const std::string text = DrbfSettingsStd(StringGridKeys->item(index, 1)->text());
  if (!text.empty()) ParseDs1990Code(key.code, text);
  return key;
}

// Recalculates the type cell and the row's colour from the key's position, its validity, the
// block's version, the strategy and the number of arming keys. It has to run again when one of
// these changes.
void TDrbfESet::ShowKeyRole(int row) {
  if (row < 1 || row > network::kKeyCount) return;
  const network::KeyRole role =
      network::KeyRoleOf(row - 1, key_valid_[static_cast<size_t>(row - 1)], found_.VersionH,
                         StrategyButtons->checkedId() == 1, UpDownKeysOhranaCount->value());
  StringGridKeys->item(row - 1, 2)->setText(U(role.role));
  // The colour is packed as red, green, blue from the high byte down: 0xFFC000 gives 255, 192, 0.
  // The number column keeps its own background.
  const QColor colour((role.colour >> 16) & 0xFF, (role.colour >> 8) & 0xFF, role.colour & 0xFF);
  for (int c = 1; c < 4; ++c) StringGridKeys->item(row - 1, c)->setBackground(colour);
  KeySharesKeeper->Apply();
}

void TDrbfESet::ShowKeyInRow(int row, const SDs1990Key& key) {
  // The order matters: SetKeyRow stores the validity that ShowKeyRole reads.
  SetKeyRow(row - 1, key);
  ShowKeyRole(row);
}

// Enables the key buttons and shows the label for a special key. Other methods call it after a
// change to refresh that label; row 0, meaning no selection, leaves everything as it is.
void TDrbfESet::KeyRowClick(int row) {
  if (row < 1 || row > network::kKeyCount) return;
  ButtonDeleteKey->setEnabled(true);
  ButtonChangeKey->setEnabled(true);
  if (family_ == 2) {
    // For version 2 with a minor number above 3, the first rows up to the count are arming keys: a
    // count of 3 covers rows 1 to 3.
    const bool security = found_.VersionH == 2 && found_.VersionL > 3 && row - 1 < UpDownKeysOhranaCount->value();
    LabelKeyOhrana->setText(QString::fromUtf8("Ключ \"ОХРАНА\""));
    LabelKeyOhrana->setVisible(security);
  } else if (family_ == 3) {
    LabelKeyOhrana->setText(QString::fromUtf8("МАСТЕР-Ключ"));
    LabelKeyOhrana->setVisible(row == 1);
  }
}

// Edits the key of the current row in a dialog. A new code goes into the row and is marked for the
// block, while a change of the owner's name alone goes to the name store and sets no mark.
void TDrbfESet::ChangeKeyClick() {
  const int row = StringGridKeys->currentRow() + 1;
  if (row < 1) return;
  TTmKeyForm dialog(this);
  const SDs1990Key in_row = GetKeyRow(row - 1);
  // An empty or deleted row offers the key last presented to a controller.
  SDs1990Key key = IsValidDs1990Code(in_row.code) ? in_row : network::LastPresentedKey();
  // The name is looked up afresh by FindKeyName, so the field is wiped first and nothing of an
  // earlier name remains in it.
  std::memset(key.name, 0, sizeof key.name);
  network::FindKeyName(key);
  SetTmKeyFormKey(dialog, key);
  if (foundation::ExecModal(dialog) == QDialog::Accepted) {
    const SDs1990Key& edited = dialog.Key();
    // Compared with the row, not with the offered key: an offered key taken
    // as it is still goes into the row and to the block.
    if (std::memcmp(edited.code, in_row.code, 8) != 0) {
      ShowKeyInRow(row, edited);
      result_.key_changed[static_cast<size_t>(row - 1)] = 1;
    } else if (std::strncmp(edited.name, key.name, SDs1990Key::kNameSize) != 0) {
      // Reached when the code equals the row's, so nothing has to be written to the block and
      // key_changed stays untouched.
      network::StoreKeyName(edited);
      ShowKeyInRow(row, edited);
    }
  }
  KeyRowClick(StringGridKeys->currentRow() + 1);
}

// Replaces the code with eight 0xFF bytes and marks the row, so that the deletion is written as a
// change. The block itself is not touched before the caller acts on result_.
void TDrbfESet::DeleteKeyClick() {
  const int row = StringGridKeys->currentRow() + 1;
  if (row < 1) return;
  SDs1990Key erased;
  std::memset(erased.code, 0xFF, 8);
  ShowKeyInRow(row, erased);
  result_.key_changed[static_cast<size_t>(row - 1)] = 1;
  KeyRowClick(row);
}

// Saves the keys as they stand in the grid, with edits that have not been written to the block
// yet.
void TDrbfESet::SaveKeys(const std::string& file) {
  std::array<SDs1990Key, network::kKeyCount> keys{};
  for (int i = 0; i < network::kKeyCount; ++i) keys[static_cast<size_t>(i)] = GetKeyRow(i);
  std::string error;
  if (!network::SaveKeyFile(file, keys, &error)) Warn("Внимание!", error);
}

void TDrbfESet::LoadKeys(const std::string& file) {
  std::array<SDs1990Key, network::kKeyCount> keys{};
  // The present rows go in first, so LoadKeyFile can report in `changed` which of them the file
  // alters.
  for (int i = 0; i < network::kKeyCount; ++i) keys[static_cast<size_t>(i)] = GetKeyRow(i);
  std::array<uint8_t, network::kKeyCount> changed{};
  std::string error;
  if (!network::LoadKeyFile(file, keys, changed, &error)) {
    Warn("Внимание!", error);
    return;
  }
  // Reached after a successful load, so a failed one leaves grid and marks alone. Rows that were
  // not altered get no mark and are not written without need.
  for (int i = 0; i < network::kKeyCount; ++i) {
    if (!changed[static_cast<size_t>(i)]) continue;
    ShowKeyInRow(i + 1, keys[static_cast<size_t>(i)]);
    result_.key_changed[static_cast<size_t>(i)] = 1;
  }
  KeyRowClick(StringGridKeys->currentRow() + 1);
}

void TDrbfESet::SaveLoops(const std::string& file) {
  std::string error;
  if (!network::SaveLoopFile(file, Loops, loop_names_, &error)) Warn("Внимание!", error);
}

// Loads thresholds, types and names straight into Loops and loop_names_. A file can be taken in
// part: loops with values out of range are listed in `refused` with a reason, then coloured in the
// grid and named in one warning.
void TDrbfESet::LoadLoops(const std::string& file) {
  std::string error;
  std::array<std::string, 8> refused{};
  if (!network::LoadLoopFile(file, Loops, loop_names_, &error, &refused)) {
    Warn("Внимание!", error);
    return;
  }
  // Replaces the reasons of the previous load, so rows refused earlier lose their colour in the
  // refill below.
  loop_refused_ = refused;
  FillLoopGrid();
  std::string text;
  for (size_t i = 0; i < refused.size(); ++i)
    if (!refused[i].empty()) text += "Шлейф " + std::to_string(i + 1) + " не изменён: " + refused[i] + "\n";
  if (!text.empty()) Warn("Внимание!", "В файле " + file + " есть значения вне диапазона:\n" + text);
}

// Rebuilds all cells from Loops and loop_names_. Methods that change either of these call it
// afterwards instead of patching single cells.
void TDrbfESet::FillLoopGrid() {
  for (int i = 0; i < 8; ++i) {
    auto cell = [&](int column, const std::string& text) {
      StringGrid2->setItem(i, column, new QTableWidgetItem(U(text)));
    };
    auto threshold = [](uint8_t code) {
      return std::to_string(code) + " (" + network::LoopThresholdText(code) + ")";
    };
    cell(0, std::to_string(i + 1));
    // OhrMask holds a lower and an upper threshold for each loop side by side: loop 3 (i = 2) has
    // them at 4 and 5. SkMask has one middle threshold per loop.
    cell(1, threshold(Loops.OhrMask[2 * i]));
    cell(2, threshold(Loops.SkMask[i]));
    cell(3, threshold(Loops.OhrMask[2 * i + 1]));
    cell(4, network::LoopTypeName(Loops.ShType[i], found_.VersionL));
    cell(5, loop_names_[static_cast<size_t>(i)]);
    // A loop whose file values were refused keeps its own, and says so.
    const std::string& refused = loop_refused_[static_cast<size_t>(i)];
    if (refused.empty()) continue;
    for (int column = 0; column < StringGrid2->columnCount(); ++column) {
      QTableWidgetItem* item = StringGrid2->item(i, column);
      if (!item) StringGrid2->setItem(i, column, item = new QTableWidgetItem);
      item->setBackground(QColor(255, 198, 198));
      item->setToolTip(U(refused));
    }
  }
  LoopSharesKeeper->Apply();
}

// `loop` counts from 0; at() throws for an index outside the names.
std::string TDrbfESet::LoopName(int loop) const { return loop_names_.at(static_cast<size_t>(loop)); }

// The whole grid is refilled, so thresholds that the choice of a type may have altered in Loops
// are shown too.
void TDrbfESet::ChooseLoopType(int row, int type) {
  network::ChooseLoopType(Loops, row - 1, type);
  FillLoopGrid();
}

// Opens the editor that fits the block's minor version, above 3 or not, with copies of the loop's
// values. Cancelling therefore needs no undo.
void TDrbfESet::EditLoopClick(int row) {
  if (row < 1 || row > 8) return;
  const int i = row - 1;
  std::unique_ptr<TLoopEditorBase> editor;
  if (found_.VersionL > 3)
    editor = std::make_unique<TFEditR2>(this, Loops.OhrMask[2 * i], Loops.OhrMask[2 * i + 1], Loops.SkMask[i], Loops.ShType[i]);
  else
    editor = std::make_unique<TFEditR>(this, Loops.OhrMask[2 * i], Loops.OhrMask[2 * i + 1], Loops.SkMask[i], Loops.ShType[i]);
  editor->setWindowTitle(QString::fromUtf8("Настройки шлейфа ") + QString::number(row));
  if (foundation::ExecModal(*editor) != QDialog::Accepted) return;
  // Stores a value and raises the marker only on a real difference. A marker covers a table, not a
  // loop: changing the upper threshold of one loop sets ohr_changed for the thresholds of all
  // eight.
  auto set = [](uint8_t& at, uint8_t value, uint8_t& marker) {
    if (at == value) return;
    at = value;
    marker = 1;
  };
  set(Loops.OhrMask[2 * i], editor->Lower(), Loops.ohr_changed);
  set(Loops.OhrMask[2 * i + 1], editor->Upper(), Loops.ohr_changed);
  set(Loops.SkMask[i], editor->Middle(), Loops.sk_changed);
  set(Loops.ShType[i], editor->Type(), Loops.type_changed);
  FillLoopGrid();
}

// Completes result_ and closes if the values are accepted. On a refusal the window stays open with
// the text as typed, and a later OK starts again from the controls.
void TDrbfESet::BitBtnOKClick() {
  // Several controls, among them the temperature limits, the door times and the boxes of networks
  // 2 to 4, are not connected to MarkChanges; their edits are picked up here.
  MarkChanges();
  const network::DrbfFormValues f = ReadForm();
  if (strategy_shown_) {
    // Built on the bytes as read, so what the controls and frames don't cover is kept. Writing to
    // a copy leaves strategy_read intact for the comparison.
    std::array<uint8_t, 24> block = result_.strategy_read;
    for (size_t r = 0; r < FrameRele.size(); ++r) FrameRele[r]->Store(block, static_cast<int>(r));
    block[20] = static_cast<uint8_t>(UpDownKeysOhranaCount->value());
    // Only the two low bits are replaced: 0xF1 with the sound on and the light off becomes 0xF0 |
    // 2 = 0xF2.
    block[21] = static_cast<uint8_t>((block[21] & ~3) | (CheckBoxToOhranaSound->isChecked() ? 2 : 0) |
                                     (CheckBoxOhranaToRs->isChecked() ? 1 : 0));
    block[22] = static_cast<uint8_t>(UpDownAutoOhrana->value());
    block[23] = static_cast<uint8_t>(UpDownTrevogaDelay->value());
    result_.strategy_new = block;
    // Set after MarkChanges has refreshed the marks and before ApplyOk receives them. An edit that
    // was taken back gives an equal block and no mark.
    result_.marks.set(network::mStrategyBlock, block != result_.strategy_read);
  }
  std::string message;
  if (!network::ApplyOk(f, found_, family_, result_.values, result_.marks, &message, given_port_)) {
    Warn("Внимание!", message);
    return;
  }
  result_.server_address = f.server_address;
  // A port text that is not a number from 0 to 65535 falls back to the port given by SetServer.
  result_.server_port =
      static_cast<uint16_t>(foundation::ReadFieldInteger(f.server_port, 0, 65535).value_or(given_port_));
  // All rows are copied, changed or not; key_changed tells the caller which of them to write.
  for (int i = 0; i < network::kKeyCount; ++i) result_.keys[static_cast<size_t>(i)] = GetKeyRow(i);
  result_.loops = Loops;
  accept();
}

// OK, Cancel and closing the window all end here, so loop names are saved even when the other
// edits are dropped. They go under the address found at the start, not one typed since, and only
// if ShowFindInfo has run, as otherwise no names were read.
void TDrbfESet::done(int result) {
  if (loaded_ && family_ == 2 && shown_.new_loop_scheme && ParamsIni)
    for (int i = 0; i < 8; ++i)
      ParamsIni->WriteString(LoopSection(found_), "ShName" + std::to_string(i), loop_names_[static_cast<size_t>(i)]);
  QDialog::done(result);
}
