// The channel view of the Modbus tool: the page " Каналы " with its tiles,
// the page " device.ini" with the recorder's description of the slave, the
// table's channel columns and the variable panel under the table.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "platform/safe_file.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/channel_tiles.h"
#include "modbus/ui/channel_tile_frame.h"
#include "modbus/ui/modbus_form.h"
#include "services/current_connection.h"

namespace {

// The table has 5 columns in the plain view and 7 in the channel view. The two extra ones hold the
// channel type (column 5) and the decoded value. pmRTypeNoClick and pmAddGkChansClick compare the
// grid's column count with this number to tell whether the channel view is on.
constexpr int kChanViewColumns = 7;
constexpr int kChanPlainColumns = 5;
const char kChanSection[] = "FModbus";

// Adds one item with a translated caption and an object name. The menu owns the returned action,
// so callers keep the pointer without deleting it.
QAction* ChanMenuAction(QMenu* menu, const char* text, const char* name) {
  QAction* action = menu->addAction(foundation::U(text));
  action->setObjectName(name);
  return action;
}

// The "Канал" sub-menu: each item sets the selected tile's register type
// and channel type (tile codes).
struct ChanTypeCommand {
  // Rows with the same group text must stand next to each other in the table below:
  // BuildChannelPages opens a new sub-menu whenever this text differs from the previous row's.
  const char* group;  // "Регистр" or "Два регистра"
  const char* text;
  const char* name;
  int32_t reg_type;
  int32_t chan_type;
};

// Register type and channel type are set as a pair. The same caption "В целое число" therefore
// stands twice: under "Регистр" it means one signed register (kRegS), under "Два регистра" a
// signed pair (kRegI).
constexpr ChanTypeCommand kChanTypeCommands[] = {
    {"Регистр", "В целое число", "pmChanRegInt", modbus::kRegS, modbus::kChanInteger},
    {"Регистр", "В тип WORD", "pmChanRegWord", modbus::kRegW, modbus::kChanWord},
    {"Регистр", "Один бит из регистра в BYTE", "pmChanRegBit", modbus::kRegW, modbus::kChanBit},
    {"Регистр", "В тип BOOLEAN", "pmChanRegBool", modbus::kRegW, modbus::kChanBoolean},
    {"Два регистра", "В целое число", "pmChanPairInt", modbus::kRegI, modbus::kChanInteger},
    {"Два регистра", "В беззнаковое целое число", "pmChanPairUInt", modbus::kRegU, modbus::kChanInteger},
    {"Два регистра", "В плавающее число", "pmChanPairFloat", modbus::kRegF, modbus::kChanSDouble},
};

// Makes a byte order box without connecting it. BuildChannelPages ties each box to its flag
// afterwards, once all four exist.
QCheckBox* ChanOrderBox(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* box = new QCheckBox(foundation::U(caption), parent);
  box->setObjectName(name);
  box->setToolTip(foundation::U(hint));
  return box;
}

}  // namespace

// Builds the widgets of the channel view once and connects them; ApplyChannelView later decides
// what is visible. The main menu with "mSetup", the page control with its register page,
// StringGrid1 and PopupMenu1 must exist before the call, since they are used here without a check.
void TFModbus::BuildChannelPages() {
  // Menu items of the view.
  QMenu* setup = MainMenu->findChild<QMenu*>("mSetup");
  setup->addSeparator();
  mGorKevServer = setup->addAction(foundation::U(EnglishUi ? "GorKev Server Channels" : "Каналы GorKev Server"));
  mGorKevServer->setObjectName("mGorKevServer");
  mGorKevServer->setCheckable(true);
  // The signal is triggered, not toggled: it fires on a user's click but not on setChecked, so
  // ApplyChannelView can set the check mark without running this handler again.
  connect(mGorKevServer, &QAction::triggered, this, [this] { mGorKevServerClick(); });

  // Page " Каналы ".
  TabSheetChannels = new QWidget(PageControl1);
  TabSheetChannels->setObjectName("TabSheetChannels");
  auto* channels_layout = new QVBoxLayout(TabSheetChannels);
  ScrollBox1 = new QScrollArea(TabSheetChannels);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidgetResizable(true);
  auto* content = new QWidget(ScrollBox1);
  content->setObjectName("ScrollBoxContent");
  ScrollBox1->setWidget(content);
  content->installEventFilter(this);
  // The tile list is built on the scroll area's content widget, so the tiles scroll with it. The
  // form holds the list itself through the unique pointer.
  tiles_ = std::make_unique<TFrameModBusChan_LIST>(content);
  channels_layout->addWidget(ScrollBox1, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(new QLabel(foundation::U("Индекс"), TabSheetChannels));
  UpDownIndex = new QSpinBox(TabSheetChannels);
  UpDownIndex->setObjectName("UpDownIndex");
  UpDownIndex->setRange(0, 255);
  UpDownIndex->setValue(1);
  bottom->addWidget(UpDownIndex);
  LabelChanError = new QLabel(TabSheetChannels);
  LabelChanError->setObjectName("LabelChanError");
  LabelChanError->setStyleSheet("color: red; font-weight: bold;");
  bottom->addWidget(LabelChanError, 1);
  ButtonClipboard = new QPushButton(foundation::U("Копировать описание в буфер обмена"), TabSheetChannels);
  ButtonClipboard->setObjectName("ButtonClipboard");
  bottom->addWidget(ButtonClipboard);
  channels_layout->addLayout(bottom);
  connect(ButtonClipboard, &QPushButton::clicked, this, [this] { ButtonClipboardClick(); });

  PopupMenuChan = new QMenu(this);
  PopupMenuChan->setObjectName("PopupMenuChan");
  pmAddChan = ChanMenuAction(PopupMenuChan, "Добавить канал", "pmAddChan");
  pmDelChan = ChanMenuAction(PopupMenuChan, "Удалить канал", "pmDelChan");
  pmNumber = ChanMenuAction(PopupMenuChan, "Изменить номер канала...", "pmNumber");
  pmChanCopy = ChanMenuAction(PopupMenuChan, "Создать копию...", "pmChanCopy");
  pmChanType = PopupMenuChan->addMenu(foundation::U("Канал"));
  pmChanType->setObjectName("pmChanType");
  {
    QMenu* group = nullptr;
    const char* group_name = "";
    for (const ChanTypeCommand& command : kChanTypeCommands) {
      // A new sub-menu starts at the first row and at each change of the group text. The seven
      // rows give two sub-menus, the first with four items and the second with three.
      if (!group || std::string(group_name) != command.group) {
        group_name = command.group;
        group = pmChanType->addMenu(foundation::U(command.group));
      }
      QAction* item = ChanMenuAction(group, command.text, command.name);
      // The two codes are copied into locals so that the lambda captures plain values and not a
      // reference to the loop's row.
      const int32_t reg_type = command.reg_type;
      const int32_t chan_type = command.chan_type;
      connect(item, &QAction::triggered, this, [this, reg_type, chan_type] { SetSelectedTileTypes(reg_type, chan_type); });
    }
  }
  PopupMenuChan->addSeparator();
  pmDelAllChan = ChanMenuAction(PopupMenuChan, "Удалить все каналы", "pmDelAllChan");
  pmSortChan = ChanMenuAction(PopupMenuChan, "Упорядочить", "pmSortChan");
  pmCompactAll = ChanMenuAction(PopupMenuChan, "Свернуть все", "pmCompactAll");
  pmExpandAll = ChanMenuAction(PopupMenuChan, "Развернуть все", "pmExpandAll");
  PopupMenuChan->addSeparator();
  mChanToText = ChanMenuAction(PopupMenuChan, "Сохранить в текстовый файл...", "mChanToText");
  connect(pmAddChan, &QAction::triggered, this, [this] { pmAddChanClick(); });
  connect(pmDelChan, &QAction::triggered, this, [this] { pmDelChanClick(); });
  connect(pmNumber, &QAction::triggered, this, [this] { pmNumberClick(); });
  connect(pmChanCopy, &QAction::triggered, this, [this] { pmChanCopyClick(); });
  connect(pmDelAllChan, &QAction::triggered, this, [this] { pmDelAllChanClick(); });
  connect(pmSortChan, &QAction::triggered, this, [this] { SortChannels(); });
  connect(pmCompactAll, &QAction::triggered, this, [this] { tiles_->SetCompactAll(true); });
  connect(pmExpandAll, &QAction::triggered, this, [this] { tiles_->SetCompactAll(false); });
  connect(mChanToText, &QAction::triggered, this, [this] { mChanToTextClick(); });
  // With the custom policy Qt only reports the request, in ScrollBox1's coordinates. The handler
  // refreshes the enabled items first and then maps the point to the screen for the popup.
  ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ScrollBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuChanPopup();
    PopupMenuChan->popup(ScrollBox1->mapToGlobal(at));
  });

  // Menu "&Каналы": the page's commands.
  ChannelsMenu = MainMenu->addMenu(foundation::U(EnglishUi ? "&Channels" : "&Каналы"));
  ChannelsMenu->setObjectName("ChannelsMenu");
  // The main menu shares the action objects of the popup menu, so a click does the same in both
  // places and one call to PopupMenuChanPopup sets the enabled state for both.
  ChannelsMenu->addActions({pmAddChan, pmDelChan, pmNumber, pmChanCopy, pmChanType->menuAction(), pmDelAllChan, pmSortChan, pmCompactAll,
                            pmExpandAll, mChanToText});
  // The selection may have changed since the menu was last opened, so the enabled states are
  // worked out again just before it is drawn.
  connect(ChannelsMenu, &QMenu::aboutToShow, this, [this] { PopupMenuChanPopup(); });
  // The byte order of the channel values, the same flags as the panel's
  // boxes.
  ChannelsMenu->addSeparator();
  // The rows stand in the order LEB, LER, LEBW, LED. The flag arrays in the handler below and in
  // ShowByteOrder use the same index, so a change of order here must be made in all of them.
  static const char* const kOrderMenus[4][3] = {{"Порядок байт (LEB)", "Byte order (LEB)", "mLEB"},
                                                {"Порядок регистров (LER)", "Registers order (LER)", "mLER"},
                                                {"Порядок байт в регистре (LEBW)", "Byte order in a register (LEBW)", "mLEBW"},
                                                {"Порядок байт double (LED)", "Byte order of double (LED)", "mLED"}};
  for (int flag = 0; flag < 4; ++flag) {
    QMenu* order = ChannelsMenu->addMenu(foundation::U(kOrderMenus[flag][EnglishUi ? 1 : 0]));
    order->setObjectName(kOrderMenus[flag][2]);
    // An action group is exclusive by default: checking "little-endian" unchecks "big-endian", and
    // ShowByteOrder needs to check just one item of the pair.
    auto* pair = new QActionGroup(order);
    for (int little = 0; little < 2; ++little) {
      QAction* item = order->addAction(little ? "little-endian" : "big-endian");
      item->setObjectName(QString("%1%2").arg(kOrderMenus[flag][2], little ? "Little" : "Big"));
      item->setCheckable(true);
      pair->addAction(item);
      // The second index is 0 for big-endian and 1 for little-endian, the value of the flag
      // itself. OrderItems[1][1] is thus the little-endian item of LER.
      OrderItems[flag][little] = item;
      connect(item, &QAction::triggered, this, [this, flag, little] {
        bool* const flags[4] = {&file_extra_.order.leb, &file_extra_.order.ler, &file_extra_.order.lebw,
                                &file_extra_.order.led};
        *flags[flag] = little != 0;
        // ShowByteOrder brings the panel's boxes in line with the menu, and ShowChannelVariable
        // then decodes the shown value again with the new order.
        ShowByteOrder();
        ShowChannelVariable();
      });
    }
  }

  // Page " device.ini".
  TabSheetDeviceIniShow = new QWidget(PageControl1);
  TabSheetDeviceIniShow->setObjectName("TabSheetDeviceIniShow");
  auto* ini_layout = new QVBoxLayout(TabSheetDeviceIniShow);
  Memo1 = new QPlainTextEdit(TabSheetDeviceIniShow);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  ini_layout->addWidget(Memo1);
  // The text is made anew each time the page is opened, so it takes in the changes made to tiles
  // and connection settings since the last visit.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabSheetDeviceIniShow) ShowDeviceIniText();
  });
  // The two pages are tabs only in the channel view (ApplyChannelView);
  // until then they are not drawn over the register page.
  TabSheetChannels->hide();
  TabSheetDeviceIniShow->hide();

  // The variable panel under the table.
  PanelVar = new QWidget(this);
  PanelVar->setObjectName("PanelVar");
  auto* var = new QGridLayout(PanelVar);
  // The caption over the fields: beside them it took a column of its own
  // and the fields no longer fitted the register page.
  var->addWidget(new QLabel(foundation::U("Переменная канала"), PanelVar), 0, 0, 1, 5);
  var->addWidget(new QLabel(foundation::U("Адрес"), PanelVar), 1, 0);
  var->addWidget(new QLabel(foundation::U("Функция"), PanelVar), 1, 1);
  var->addWidget(new QLabel(foundation::U("Тип данных в регистрах"), PanelVar), 1, 2);
  var->addWidget(new QLabel(foundation::U("Значение:"), PanelVar), 1, 3);
  EditVarAdr = new QLineEdit("0", PanelVar);
  EditVarAdr->setObjectName("EditVarAdr");
  ComboBoxMdbs = new QComboBox(PanelVar);
  ComboBoxMdbs->setObjectName("ComboBoxMdbs");
  // The index in this list is the table's variable type, one less than the number in the caption:
  // "HoldingRegisters (3)" has index 2. The grid's click handler sets the index straight from
  // table_.VariableType, so the order must not change.
  ComboBoxMdbs->addItems({"Coils (1)", "DiscreteInputs (2)", "HoldingRegisters (3)", "InputRegisters (4)"});
  ComboBoxGkChan = new QComboBox(PanelVar);
  ComboBoxGkChan->setObjectName("ComboBoxGkChan");
  // The index is the register type code plus one, as "Нет" takes index 0 and stands for -1. Index
  // 3, the float item, gives type 2. Readers of this box subtract 1 and writers add 1.
  for (const char* item : {"Нет", "W - 16 бит без знака", "S - 16 бит знаковый", "F - 32 бита float",
                           "I - 32 бита знаковый", "U - 32 бита без знака", "D - 64 бита double"}) {
    ComboBoxGkChan->addItem(foundation::U(item));
  }
  LabelVar = new QLabel("-", PanelVar);
  LabelVar->setObjectName("LabelVar");
  ButtonCreateChan = new QPushButton(foundation::U("Создать канал"), PanelVar);
  ButtonCreateChan->setObjectName("ButtonCreateChan");
  var->addWidget(EditVarAdr, 2, 0);
  var->addWidget(ComboBoxMdbs, 2, 1);
  var->addWidget(ComboBoxGkChan, 2, 2);
  var->addWidget(LabelVar, 2, 3);
  var->addWidget(ButtonCreateChan, 2, 4);
  auto* orders = new QHBoxLayout();
  CheckBoxLEBW = ChanOrderBox(PanelVar, "CheckBoxLEBW", "LEBW",
                              "Little Endian Byte Words - Установка порядка байтов в регистре для значений, "
                              "занимающих один регистр");
  CheckBoxLEB = ChanOrderBox(PanelVar, "CheckBoxLEB", "LEB",
                             "Little Endian Bytes - Установка порядка байтов в регистре для значений, занимающих "
                             "несколько регистров ");
  CheckBoxLER = ChanOrderBox(PanelVar, "CheckBoxLER", "LER",
                             "Little Endian Registers - Установка порядка регистров для значений, занимающих "
                             "несколько регистров");
  CheckBoxLED = ChanOrderBox(PanelVar, "CheckBoxLED", "LED",
                             "Little Endian Double - Установка порядка байтов переменной типа double");
  // Each box sets its own flag only: the others may be on their way from
  // a file or the menu.
  for (const auto& box_flag : {std::pair{CheckBoxLEBW, &file_extra_.order.lebw}, std::pair{CheckBoxLEB, &file_extra_.order.leb},
                                std::pair{CheckBoxLER, &file_extra_.order.ler}, std::pair{CheckBoxLED, &file_extra_.order.led}}) {
    QCheckBox* box = box_flag.first;
    bool* flag = box_flag.second;
    orders->addWidget(box);
    // The toggled signal also fires when code changes the box, which is why ShowByteOrder blocks
    // the boxes' signals while it fills them.
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
      *flag = on;
      ShowByteOrder();
      ShowChannelVariable();
    });
  }
  var->addLayout(orders, 3, 0, 1, 5);
  // Adding the panel to the register page's layout makes that page its parent, in place of the
  // form given at creation. It is then shown and hidden together with the page.
  PageControl1->widget(0)->layout()->addWidget(PanelVar);
  connect(EditVarAdr, &QLineEdit::textChanged, this, [this] { ShowChannelVariable(); });
  connect(ComboBoxMdbs, &QComboBox::currentIndexChanged, this, [this] { ShowChannelVariable(); });
  connect(ComboBoxGkChan, &QComboBox::currentIndexChanged, this, [this] { ShowChannelVariable(); });
  connect(ButtonCreateChan, &QPushButton::clicked, this, [this] { ButtonCreateChanClick(); });
  // The channel type menu of the table's column 5.
  PopupMenuRType = new QMenu(this);
  PopupMenuRType->setObjectName("PopupMenuRType");
  {
    static const char* const kRTypeItems[] = {
        "Нет",
        "W - 16-ти битное целое значение без знака",
        "S - 16-ти битное целое знаковое",
        "F - 32-х битное значение с плавающей точкой (одинарная точность)",
        "I - 32-х битное целое число со знаком",
        "U - 32-х битное целое число без знака",
        "D - 64-х битное значение с плавающей точкой (двойная точность)"};
    auto* types = new QActionGroup(PopupMenuRType);
    // The tag runs from -1 for "Нет" up to kRegD, so the text for a tag is at index tag + 1. The
    // list above needs one text for every code in that range, in code order.
    for (int32_t tag = -1; tag <= modbus::kRegD; ++tag) {
      QAction* item = PopupMenuRType->addAction(foundation::U(kRTypeItems[tag + 1]));
      item->setObjectName(tag < 0 ? QString("pmRTypeNo") : QString("pmRType") + foundation::U(modbus::RegTypeLetter(tag)));
      item->setCheckable(true);
      // The tag is kept in the action too, so that PopupRTypeMenu can find the item for a row's
      // present type.
      item->setData(tag);
      types->addAction(item);
      connect(item, &QAction::triggered, this, [this, tag] { pmRTypeNoClick(tag); });
    }
  }
  pmAddGkChans = PopupMenu1->addAction(foundation::U("Добавить таблицу в каналы"));
  pmAddGkChans->setObjectName("pmAddGkChans");
  connect(pmAddGkChans, &QAction::triggered, this, [this] { pmAddGkChansClick(); });
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
    // Grid row 0 is the heading, so variable i stands in grid row i + 1. A click on the heading
    // gives -1, which is left to IsVariable to turn down.
    const int32_t i = row - 1;
    if (!channel_columns_ || !table_.IsVariable(i)) return;
    // Each of the three fields runs ShowChannelVariable when its content changes, so the value in
    // the panel follows the click with no call here.
    EditVarAdr->setText(foundation::U(table_.Row(i).address));
    ComboBoxMdbs->setCurrentIndex(table_.VariableType(i));
    // A row without a channel type gives -1 and so selects index 0, "Нет".
    ComboBoxGkChan->setCurrentIndex(modbus::RowChannelType(table_, i) + 1);
  });
}

// --- the view switch ----------------------------------------------------------

void TFModbus::mGorKevServerClick() {
  channel_columns_ = mGorKevServer->isChecked();
  // The choice is kept in the settings when there is a settings file; without one the view still
  // switches for this run.
  if (ParamsIni) ParamsIni->WriteBool(kChanSection, "ShowVar", channel_columns_);
  ApplyChannelView();
  ShowTable();
  FormResize();
}

// Brings the whole window in line with channel_columns_. It can be called again with the same
// state: the tabs are added or removed only when their presence differs from the flag.
void TFModbus::ApplyChannelView() {
  mGorKevServer->setChecked(channel_columns_);
  PanelVar->setVisible(channel_columns_);
  ChannelsMenu->menuAction()->setVisible(channel_columns_);
  pmAddGkChans->setVisible(channel_columns_);
  ShowByteOrder();
  // The presence of the channel page in the tab control stands for both pages, since they are
  // added and removed together.
  const bool shown = PageControl1->indexOf(TabSheetChannels) >= 0;
  if (channel_columns_ && !shown) {
    PageControl1->addTab(TabSheetChannels, foundation::U(" Каналы "));
    PageControl1->addTab(TabSheetDeviceIniShow, foundation::U(" device.ini"));
  } else if (!channel_columns_ && shown) {
    // Going to the register page first means that neither of the removed pages is current, so the
    // tab control does not have to pick another page, and the device.ini text is not rebuilt on
    // the way.
    PageControl1->setCurrentIndex(0);
    // removeTab takes the page out of the control but does not delete it. The tiles and their
    // contents are still there when the view is switched on again.
    PageControl1->removeTab(PageControl1->indexOf(TabSheetDeviceIniShow));
    PageControl1->removeTab(PageControl1->indexOf(TabSheetChannels));
  }
  StringGrid1->setColumnCount(channel_columns_ ? kChanViewColumns : kChanPlainColumns);
  if (channel_columns_) {
    // The stored channel texts may be older than the present registers and byte order, so they are
    // computed again for all rows when the view comes on.
    ShowAllChannelValues();
    ShowChannelVariable();
  }
  FitColumns();
}

// Shows file_extra_.order in both places that can edit it, the "Каналы" menu and the panel's
// boxes. Call it after any change of the flags.
void TFModbus::ShowByteOrder() {
  const modbus::ByteOrder order = file_extra_.order;
  const bool flags[4] = {order.leb, order.ler, order.lebw, order.led};
  QCheckBox* const boxes[4] = {CheckBoxLEB, CheckBoxLER, CheckBoxLEBW, CheckBoxLED};
  for (int flag = 0; flag < 4; ++flag) {
    OrderItems[flag][flags[flag] ? 1 : 0]->setChecked(true);
    // Without the blocker setChecked would emit toggled, and the box's handler would call this
    // method again from inside its own loop. The blocker ends with each pass and restores the
    // signals.
    const QSignalBlocker quiet(boxes[flag]);
    boxes[flag]->setChecked(flags[flag]);
  }
}

// --- tiles ----------------------------------------------------------------------

TFrameModBusChan* TFModbus::AddChannelTile() {
  if (tiles_->Count() >= static_cast<int32_t>(modbus::kMaxTiles)) return nullptr;
  // The new tile gets the number after the highest one, so 12 is followed by 13. Once the highest
  // allowed number is taken, the new tile gets that same number.
  const int32_t number = std::min(tiles_->MaxNumber() + 1, modbus::kMaxChannelNumber);
  TFrameModBusChan* tile = tiles_->Add();
  tile->SetNumber(number);
  tile->OnSelect = [this](TFrameModBusChan* t) { tiles_->Select(t); };
  // A number edited in the tile changes its place in the list, so the list is sorted and checked
  // again at once.
  tile->OnNumberChanged = [this](TFrameModBusChan*) { SortChannels(); };
  SortChannels();
  return tile;
}

// Sorts the list, lays the tiles out in that order and shows the result of the number check in
// red. Called after each change that can affect numbers or positions; the label then follows the
// present state of the list.
void TFModbus::SortChannels() {
  tiles_->Sort();
  tiles_->Restack();
  LabelChanError->setText(foundation::U(tiles_->CheckNumbers()));
}

void TFModbus::pmAddChanClick() { AddChannelTile(); }

void TFModbus::pmDelChanClick() {
  TFrameModBusChan* tile = tiles_->Selected();
  if (!tile) return;
  if (!AskYesNo("Действительно удалить канал номер %d ...?", static_cast<int>(tile->Number()))) return;
  // Delete takes an index, which is looked up only after the question has been answered.
  tiles_->Delete(tiles_->IndexOf(tile));
  SortChannels();
}

void TFModbus::pmDelAllChanClick() {
  if (tiles_->Count() == 0) return;
  if (!AskYesNo("Действительно удалить все каналы ...?")) return;
  tiles_->Clear();
  // With the list empty this call lays out nothing but still refreshes the error label, which
  // could otherwise keep a message about deleted tiles.
  SortChannels();
}

void TFModbus::pmNumberClick() {
  TFrameModBusChan* tile = tiles_->Selected();
  if (tile && tile->AskNumber()) SortChannels();
}

void TFModbus::pmChanCopyClick() {
  TFrameModBusChan* source = tiles_->Selected();
  if (!source) return;
  // The source's record is taken before the new tile is added, because adding sorts the list and
  // lays it out again.
  const modbus::TileRecord from = source->Record();
  TFrameModBusChan* copy = AddChannelTile();
  if (!copy) return;
  // Starting from the copy's own record keeps the fields not listed below, such as the number it
  // has just been given. Assigning the whole source record would repeat the source's number.
  modbus::TileRecord to = copy->Record();
  to.address = from.address;
  to.func_type = from.func_type;
  to.reg_type = from.reg_type;
  to.chan_type = from.chan_type;
  to.mul = from.mul;
  to.add = from.add;
  to.bit_num = from.bit_num;
  to.comment = from.comment;
  copy->SetRecord(to);
  SortChannels();
}

void TFModbus::SetSelectedTileTypes(int32_t reg_type, int32_t chan_type) {
  TFrameModBusChan* tile = tiles_->Selected();
  if (!tile) return;
  tile->SetRegType(reg_type);
  tile->SetChanType(chan_type);
}

// Sets which commands make sense now: four need a selected tile, "Удалить все каналы" needs at
// least one tile. The handlers repeat these tests themselves, so a stale state does no harm.
void TFModbus::PopupMenuChanPopup() {
  const bool selected = tiles_->Selected() != nullptr;
  pmDelChan->setEnabled(selected);
  pmNumber->setEnabled(selected);
  pmChanCopy->setEnabled(selected);
  pmChanType->setEnabled(selected);
  pmDelAllChan->setEnabled(tiles_->Count() > 0);
}

// Copies the tiles into file_extra_, the counterpart of LoadTiles. Between the two calls edits
// live in the tiles alone, so this must run before file_extra_.tiles is used for saving.
void TFModbus::StoreTiles() { file_extra_.tiles = tiles_->Records(); }

// Replaces the present tiles by the records in file_extra_. Tiles not stored with StoreTiles
// before are lost. Loading stops at the tile limit and the records after it are not shown.
void TFModbus::LoadTiles() {
  tiles_->Clear();
  for (const modbus::TileRecord& record : file_extra_.tiles) {
    TFrameModBusChan* tile = AddChannelTile();
    if (!tile) break;
    // The record is set after the tile was added under a provisional number, so the order made by
    // AddChannelTile no longer holds. The sort after the loop puts the tiles in the order of their
    // loaded numbers.
    tile->SetRecord(record);
  }
  SortChannels();
}

// Reads the registers for all tiles in one call and hands the results back by position: reading i
// belongs to tile i. The order of the tiles must not change between taking the records and this
// loop.
void TFModbus::PollChannelTiles() {
  std::vector<modbus::TileReading> readings;
  session_.PollTiles(tiles_->Records(), table_.offset, &readings);
  for (int32_t i = 0; i < tiles_->Count() && i < static_cast<int32_t>(readings.size()); ++i) {
    TFrameModBusChan* tile = tiles_->Get(i);
    const modbus::TileReading& r = readings[static_cast<size_t>(i)];
    // A reading can be valid, carry an error text, or be neither. In the third case the tile keeps
    // what it showed before.
    if (r.valid) {
      // The registers go in first, since DecodeValue gets only the byte order and works on what
      // the tile holds.
      tile->SetRegisters(r.registers);
      tile->DecodeValue(file_extra_.order);
    } else if (!r.error.empty()) {
      tile->ShowError(r.error);
    }
  }
}

// --- the recorder text ------------------------------------------------------

void TFModbus::BuildDeviceIniText(std::vector<std::string>& lines) const {
  modbus::DeviceIniInputs in;
  in.tcp = session_.tcp;
  in.slave = SpinSlave->value();
  in.index = UpDownIndex->value();
  in.baud = session_.baud;
  in.timeout = session_.timeout;
  in.order = file_extra_.order;
  in.offset = table_.offset;
  // The cast gives null for any other kind of connection and for none at all. The host and port
  // are then left out of the inputs.
  auto* raw = dynamic_cast<TRawRS232Connection*>(session_.link());
  if (raw && raw->port_kind() == kPortRawTcp) {
    if (const auto* port = dynamic_cast<const TRemoteRawTcpCOM*>(raw->port())) {
      in.has_tcp_port = true;
      in.tcp_host = port->host();
      in.tcp_port = port->tcp_port();
    }
  }
  const std::vector<std::string> text = modbus::BuildDeviceIniText(in, tiles_->Records());
  lines.insert(lines.end(), text.begin(), text.end());
}

void TFModbus::ShowDeviceIniText() {
  std::vector<std::string> lines;
  BuildDeviceIniText(lines);
  QString text;
  for (const std::string& line : lines) text += foundation::U(line) + "\n";
  Memo1->setPlainText(text);
}

void TFModbus::ButtonClipboardClick() {
  std::vector<std::string> lines;
  BuildDeviceIniText(lines);
  // The lines are built afresh and not taken from Memo1, which may be out of date or may never
  // have been filled.
  CopyTextToClipboard(modbus::JoinDeviceIniText(lines));
}

void TFModbus::mChanToTextClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "Сохранить в текстовый файл...";
  request.text = "Текстовые файлы (*.txt)|*.txt";
  request.value = "txt";
  const DialogAnswer answer = foundation::RunDialog(request);
  // Leaving the dialog without OK, or with an empty name, ends here before any text is built or a
  // file touched.
  if (answer.button != IDOK || answer.value.empty()) return;
  std::vector<std::string> lines;
  BuildDeviceIniText(lines);
  if (!sys::WriteFileAtomically(answer.value, modbus::JoinDeviceIniText(lines))) {
    ShowErrorMessage("Не удалось записать файл %s", answer.value.c_str());
    return;
  }
  // Reached only after a successful write, so the viewer is not opened on a missing or old file.
  OpenFileInViewer(answer.value);
}

// --- the table's channel columns --------------------------------------------

void TFModbus::ShowRowChannelValue(int32_t i) {
  if (!table_.IsVariable(i)) return;
  table_.MutableRow(i).channel_value = modbus::RowChannelValueText(table_, i, file_extra_.order);
}

// Opens the channel type menu over column 5 of variable i, with the row's present type checked.
// The choice arrives in pmRTypeNoClick, which acts on the selected variable, so row i should be
// the selected one.
void TFModbus::PopupRTypeMenu(int32_t i) {
  if (!table_.IsVariable(i)) return;
  const int32_t type = modbus::RowChannelType(table_, i);
  for (QAction* item : PopupMenuRType->actions()) item->setChecked(item->data().toInt() == type);
  const QTableWidgetItem* cell = StringGrid1->item(i + 1, 5);
  // visualItemRect gives viewport coordinates, so the viewport maps them to the screen and not the
  // grid itself. If the cell has no item, the menu opens at the viewport's top left corner.
  const QPoint at = cell ? StringGrid1->visualItemRect(cell).center() : QPoint();
  PopupMenuRType->popup(StringGrid1->viewport()->mapToGlobal(at));
}

void TFModbus::pmRTypeNoClick(int32_t tag) {
  const int32_t i = SelectedVariable();
  if (i < 0 || StringGrid1->columnCount() != kChanViewColumns) return;
  // The row stores the type as a letter. "Нет" is stored as an empty text.
  table_.MutableRow(i).channel = tag < 0 ? std::string() : modbus::RegTypeLetter(tag);
  ComboBoxGkChan->setCurrentIndex(tag + 1);
  // The row's value is computed with the new type before ShowTable; the other way round the grid
  // would show the old value until the next drawing.
  ShowRowChannelValue(i);
  ShowTable();
}

void TFModbus::ShowAllChannelValues() {
  for (int32_t i = 0; i < table_.Count(); ++i) ShowRowChannelValue(i);
}

// Decodes the value at the typed address from the registers already in the table and writes it
// beside the fields. It reads nothing from the device, so it can run on every keystroke.
void TFModbus::ShowChannelVariable() {
  if (!LabelVar) return;
  LabelVar->clear();
  const int32_t type = ComboBoxGkChan->currentIndex() - 1;
  // Only the boxes that matter for the chosen type are shown: LEBW for one-register types, LEB and
  // LER for two-register types, LED for double. A hidden box keeps its flag.
  CheckBoxLEBW->setVisible(type == modbus::kRegW || type == modbus::kRegS);
  CheckBoxLEB->setVisible(type >= modbus::kRegF && type <= modbus::kRegU);
  CheckBoxLER->setVisible(type >= modbus::kRegF && type <= modbus::kRegU);
  CheckBoxLED->setVisible(type == modbus::kRegD);
  // Both "Нет" (index 0) and an empty selection (index -1) give a negative type here and leave the
  // value blank.
  if (type < 0) return;
  const std::optional<int64_t> address =
      foundation::ReadFieldInteger(EditVarAdr->text().toStdString(), 0, 65535, true);
  // A bad address is only hinted at in the label, because it is normal while the user is still
  // typing. ButtonCreateChanClick reports the same condition in a message box.
  if (!address) {
    LabelVar->setText(foundation::U("Адрес?"));
  } else if (ComboBoxMdbs->currentIndex() < 0) {
    LabelVar->setText(foundation::U("Тип MODBUS?"));
  } else {
    LabelVar->setText(foundation::U(modbus::ChannelValueText(table_, static_cast<int32_t>(*address),
                                                             ComboBoxMdbs->currentIndex(), type, file_extra_.order)));
  }
}

// Makes a tile from the panel's fields. All checks of type, address and register kind come before
// AddChannelTile, so refused input does not leave a half-filled tile behind.
void TFModbus::ButtonCreateChanClick() {
  const int32_t type = ComboBoxGkChan->currentIndex() - 1;
  const int32_t code = ComboBoxMdbs->currentIndex();
  if (type < 0) return;
  const std::string address_text = EditVarAdr->text().toStdString();
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(address_text, 0, 65535, true);
  if (!typed) {
    foundation::MessageBoxCaption("MODBUS", foundation::FieldRangeMessage(address_text, 0, 65535),
                                  MB_OK | MB_ICONWARNING);
    return;
  }
  const auto address = static_cast<int32_t>(*typed);
  const int32_t kind = modbus::TileKindFromRegisterType(code);
  if (kind < 0) return;
  TFrameModBusChan* tile = AddChannelTile();
  if (!tile) return;
  tile->SetAddress(address);
  tile->SetFuncType(kind);
  // The tile takes its comment from the first row with the same address, the same register type
  // and a description. A match with an empty description does not end the search.
  for (int32_t i = 0; i < table_.Count(); ++i) {
    if (table_.VariableAddress(i) == address && table_.VariableType(i) == code && !table_.Row(i).description.empty()) {
      tile->SetComment(table_.Row(i).description);
      break;
    }
  }
  tile->SetRegType(type);
  // The channel type is derived from the register type, so this must follow SetRegType.
  tile->ChanTypeFromRegType();
  tile->SetCompact(false);
  tiles_->Select(tile);
  SortChannels();
  PageControl1->setCurrentWidget(TabSheetChannels);
}

// Makes a tile for each table row that has a channel type. Tiles made before an error stay, and
// the list is sorted and shown in any case.
void TFModbus::pmAddGkChansClick() {
  // Offered on a variable row only, as the other row items are.
  if (StringGrid1->columnCount() != kChanViewColumns || SelectedVariable() < 0) return;
  // The question is asked only when there are tiles. Answering no keeps them, and the new tiles
  // are added to them.
  if (tiles_->Count() > 0 && AskYesNo("Удалить каналы, созданные ранее ?")) tiles_->Clear();
  for (int32_t i = 0; i < table_.Count(); ++i) {
    const int32_t type = modbus::RowChannelType(table_, i);
    if (type < 0) continue;
    const int32_t address = table_.VariableAddress(i);
    if (address < 0) {
      // The faulty row is selected before the message appears, so the user sees which one is
      // meant. The + 1 skips the heading row.
      SelectRow(i + 1);
      ShowErrorMessage("Ошибочный адрес: %d", static_cast<int>(address));
      break;
    }
    const int32_t code = table_.VariableType(i);
    // Coil rows make no tile here, even when they carry a channel type. The loop goes on with the
    // next row.
    if (code == modbus::kCoils) continue;
    const int32_t kind = modbus::TileKindFromRegisterType(code);
    if (kind < 0) continue;
    TFrameModBusChan* tile = AddChannelTile();
    if (!tile) {
      ShowErrorMessage("Не удалось создать каналы GorKev сервера");
      break;
    }
    tile->SetAddress(address);
    tile->SetFuncType(kind);
    if (!table_.Row(i).description.empty()) tile->SetComment(table_.Row(i).description);
    tile->SetRegType(type);
    tile->ChanTypeFromRegType();
    tile->SetCompact(false);
    // Each new tile becomes the selected one in turn, so after the loop the last one made is
    // selected.
    tiles_->Select(tile);
  }
  SortChannels();
  PageControl1->setCurrentWidget(TabSheetChannels);
}
