/*
 * Shows a table of MODBUS registers, polls the device on a timer or on request, and lets the user
 * edit rows and write coils and registers. The constructor builds the widgets, then loads the
 * settings and the last register list; closing runs through done(), which stores both again. A
 * poll goes from Timer1 or the renew button to the session, which fills table_, and ShowTable then
 * copies table_ into the grid. Edits also change table_ first and redraw the grid afterwards, so
 * the grid is never the source of data. Grid row 0 holds the heads, so variable i stands in grid
 * row i + 1.
 */
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/stored_number.h"
#include "modbus/ui/modbus_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/input_dialogs.h"
#include "foundation/interface_language.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "lines/line_test_conventions.h"
#include "link/controller_connection.h"
#include "link/serial_modbus.h"
#include "modbus/ui/channel_tile_frame.h"
#include "modbus/ui/modbus_dialogs.h"
#include "platform/folders.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace {

// Serves both as the settings section and as the window's object name. The numbers of the write
// dialogs are kept apart, in the section "MODBUS".
const char kSection[] = "FModbus";
// The columns the table has without the channel view. Code below compares columnCount() with this
// to learn whether columns 5 and 6 exist.
constexpr int kColumns = 5;
// Each speed becomes a menu item named "m" plus the number, such as "m9600"; FormCreate finds the
// item to check by that name.
const int32_t kSpeeds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The language is chosen at the moment of the call, so widgets keep the language that was set when
// they were built.
QString ModbusFormText(const char* ru, const char* en) { return QString::fromUtf8(EnglishUi ? en : ru); }

// A typed number refused: the message names the text and the range.
void ModbusRefuse(const std::string& text) {
  foundation::MessageBoxCaption("MODBUS", text, MB_OK | MB_ICONWARNING);
}
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The head of a table column, shown in its fixed row 0.
QString ColumnHead(int column) {
  // The index is the grid column, so the order here must match the column numbers that ShowRow
  // fills. Entries 5 and 6 are used only with the channel columns.
  static const char* const kHeads[][2] = {{"Адрес", "Address"}, {"Значение", "Value"}, {"Описание", "Description"},
                                          {"Тип", "Type"},      {"Группа", "Group"},   {"Канал", "Chan"},
                                          {"Значение канала ", "Channel value "}};
  if (column < 0 || column >= static_cast<int>(std::size(kHeads))) return QString();
  return ModbusFormText(kHeads[column][0], kHeads[column][1]);
}

// Takes 0xRRGGBB: 0xF0F000 gives red 240, green 240, blue 0.
QColor Rgb(uint32_t value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// Cells drawn by the window while "Цветовая раскраска" is on.
class ColorDelegate final : public QStyledItemDelegate {
 public:
  // The form is the parent and so deletes the delegate. The action is read at each paint, so it
  // must exist before the delegate is made and live as long as it.
  ColorDelegate(TFModbus* form, QAction* color) : QStyledItemDelegate(form), form_(form), color_(color) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // With colouring off the standard drawing is used, heads included. The check is made per cell,
    // so switching the menu item needs nothing more than a repaint.
    if (!color_->isChecked()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int row = index.row();
    const int column = index.column();
    const QColor c = Rgb(form_->CellColor(row, column));
    // Row 0 and the address column play the part of fixed cells: bold, centred and never drawn as
    // selected.
    const bool fixed = row == 0 || column == 0;
    const bool selected = !fixed && (option.state & QStyle::State_Selected);
    // The view uses one painter for many cells, so the font and pen set here must be undone by
    // restore() below, or they would leak into the next cell.
    painter->save();
    // A selected cell swaps its colours: blue ground, and the text in the colour the ground would
    // have had. A row's read state thus stays visible while it is selected.
    painter->fillRect(option.rect, selected ? QColor(0, 0, 255) : c);
    QFont font = option.font;
    font.setBold(fixed);
    painter->setFont(font);
    painter->setPen(selected ? c : QColor(0, 0, 0));
    const QString text = index.data().toString();
    // The description, column 2, is the one column set to the left; the others are centred.
    const bool centred = fixed || column == 1 || column >= 3;
    const int width = painter->fontMetrics().horizontalAdvance(text);
    QRect rect = option.rect;
    // Text wider than its cell is not centred, since that would cut off both ends; drawn from the
    // left it keeps its beginning visible.
    if (centred && width < rect.width()) {
      painter->drawText(rect, Qt::AlignCenter, text);
    } else {
      rect.adjust(3, 0, 0, 0);
      painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
  }

 private:
  TFModbus* form_;
  QAction* color_;
};

// Handlers are connected to triggered, which Qt sends for a user's choice but not for
// setChecked(). Code that checks an item itself must therefore also set the matching field or call
// the handler, as FormCreate does.
QAction* AddCheck(QMenu* menu, const QString& caption, const char* name) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  action->setCheckable(true);
  return action;
}

}  // namespace

// The order matters: on_status leads to SetStatus, which writes into labels made by BuildWindow,
// and FormCreate fills widgets and may report status at once. BeginUse is paired with EndUse in
// the destructor.
TFModbus::TFModbus(QWidget* owner, uint8_t port_address)
    : QDialog(owner), journal_(DataFolder + "Modbus.log") {
  setObjectName(kSection);
  if (CurrentConnection) CurrentConnection->BeginUse();
  session_.port_address = port_address;
  session_.on_status = [this](int32_t panel, const std::string& text) { SetStatus(panel, text); };
  BuildWindow();
  PageControl1->setCurrentIndex(0);
  FormCreate();
}

TFModbus::~TFModbus() {
  if (CurrentConnection) CurrentConnection->EndUse();
  journal_.close();
}

// Creates the widgets and connects them, but reads no settings. Several steps depend on earlier
// ones: the delegate needs pmColor from BuildPopup, and the slider is connected after Timer1
// exists.
void TFModbus::BuildWindow() {
  setWindowTitle(ModbusFormText("MODBUS переменные...", "MODBUS variables"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  // Never narrower than 200 pixels: the layout's least width (the table's
  // columns) is more; an explicit least width would stop the layout from
  // widening the window for the channel columns.
  resize(820, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  layout->setMenuBar(MainMenu);
  BuildMenus();

  auto* body = new QHBoxLayout();
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto* registers = new QWidget(PageControl1);
  registers->setObjectName("TabRegisters");
  auto* registers_layout = new QVBoxLayout(registers);
  // Two rows are the head and one blank row, the same shape ShowTable gives an empty table.
  StringGrid1 = new QTableWidget(2, kColumns, registers);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The grid is watched for key presses and its viewport for resizing; eventFilter tells them
  // apart by the watched object.
  StringGrid1->installEventFilter(this);
  StringGrid1->viewport()->installEventFilter(this);
  registers_layout->addWidget(StringGrid1);
  PageControl1->addTab(registers, ModbusFormText(" Регистры ", "Registers"));
  body->addWidget(PageControl1, 1);

  auto* right = new QVBoxLayout();
  BitBtnRenew = new QPushButton(ModbusFormText("     Обновить ", "     Renew "), this);
  BitBtnRenew->setObjectName("BitBtnRenew");
  CheckBoxAuto = new QCheckBox(ModbusFormText("Автообновление", "Auto update"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  // The slider's value is the poll period in milliseconds and goes to Timer1 unchanged.
  TrackBar1->setRange(100, 5000);
  TrackBar1->setTickInterval(200);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  // Set before the slider is connected, so this does not reach ApplyPeriod while Timer1 is still
  // null.
  TrackBar1->setValue(1000);
  auto* slave_label = new QLabel(ModbusFormText("Адрес Slave", "Slave address"), this);
  SpinSlave = new QSpinBox(this);
  SpinSlave->setObjectName("SpinSlave");
  // The range equals that of uint8_t, so the casts to session_.slave lose nothing.
  SpinSlave->setRange(0, 255);
  BitBtnAdd = new QPushButton(ModbusFormText("Добавить", "Add register"), this);
  BitBtnAdd->setObjectName("BitBtnAdd");
  BitBtnChange = new QPushButton(ModbusFormText("Изменить", "Edit register"), this);
  BitBtnChange->setObjectName("BitBtnChange");
  BitBtnDel = new QPushButton(ModbusFormText("Удалить", "Delete register"), this);
  BitBtnDel->setObjectName("BitBtnDel");
  GroupBoxLink = new QGroupBox(ModbusFormText("Подключение", "Connection"), this);
  GroupBoxLink->setObjectName("GroupBoxLink");
  auto* link_layout = new QVBoxLayout(GroupBoxLink);
  LabelLink = new QLabel(GroupBoxLink);
  LabelLink->setObjectName("LabelLink");
  LabelLink->setWordWrap(true);
  link_layout->addWidget(LabelLink);
  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFixedSize(16, 16);
  Shape1->setAutoFillBackground(true);
  BitBtnClose = new QPushButton(ModbusFormText("       Закрыть", "       Close"), this);
  BitBtnClose->setObjectName("BitBtnClose");
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtnRenew, CheckBoxAuto, TrackBar1, slave_label, SpinSlave,
                                                    BitBtnAdd, BitBtnChange, BitBtnDel, GroupBoxLink, Shape1}) {
    right->addWidget(w);
  }
  right->addStretch();
  right->addWidget(BitBtnClose);
  body->addLayout(right);
  layout->addLayout(body, 1);

  auto* status = new QHBoxLayout();
  const int widths[5] = {110, 170, 230, 90, 190};
  for (int k = 0; k < 5; ++k) {
    StatusPanel[k] = new QLabel(this);
    StatusPanel[k]->setObjectName(QString("StatusPanel%1").arg(k));
    StatusPanel[k]->setFrameShape(QFrame::Panel);
    StatusPanel[k]->setFrameShadow(QFrame::Sunken);
    StatusPanel[k]->setMinimumWidth(widths[k]);
    // The last panel takes the spare width; the others stay near their least widths.
    status->addWidget(StatusPanel[k], k == 4 ? 1 : 0);
  }
  layout->addLayout(status);
  BuildPopup();
  // Must come after BuildPopup, which creates pmColor; otherwise the delegate would hold a null
  // action.
  StringGrid1->setItemDelegate(new ColorDelegate(this, pmColor));
  BuildChannelPages();
  BuildToolMenus();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { ApplyPeriod(); });
  connect(BitBtnRenew, &QPushButton::clicked, this, [this] { BitBtnRenewClick(); });
  connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
  connect(BitBtnChange, &QPushButton::clicked, this, [this] { BitBtnChangeClick(); });
  connect(BitBtnDel, &QPushButton::clicked, this, [this] { BitBtnDelClick(); });
  // reject() ends in done(), so the button, the Exit item and Esc all save the settings in the
  // same way.
  connect(BitBtnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { StringGrid1DblClick(r, c); });
  // The items are enabled for the current row just before the menu opens. For a scroll area Qt
  // gives the point in viewport coordinates, hence the mapping through the viewport and not the
  // grid.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu1Popup();
    PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at));
  });
  connect(SpinSlave, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int value) { session_.slave = static_cast<uint8_t>(value); });
}

// Items that stand for a number carry it in their object name or in their place within the group,
// and FormCreate uses these to check the stored choice. Renaming or reordering them changes what
// is restored.
void TFModbus::BuildMenus() {
  QMenu* file = MainMenu->addMenu(ModbusFormText("&Файл", "&File"));
  file->setObjectName("mFile");
  mLoad = file->addAction(ModbusFormText("Загрузить список переменных ...", "Load a list of variables ..."));
  mLoad->setObjectName("mLoad");
  mSave = file->addAction(ModbusFormText("Сохранить список переменных ...", "Save a list of variables ..."));
  mSave->setObjectName("mSave");
  file->addSeparator();
  mExit = file->addAction(ModbusFormText("Выход", "Exit"));
  mExit->setObjectName("mExit");
  connect(mExit, &QAction::triggered, this, [this] { reject(); });
  connect(mLoad, &QAction::triggered, this, [this] {
    DialogRequest request;
    request.kind = "openfile";
    request.caption = ModbusFormText("Загрузить список переменных ...", "Load a list of variables ...").toStdString();
    request.text = "MODBUS переменные (*.modbus)|*.modbus";
    request.value = DataFolder;
    const DialogAnswer answer = foundation::RunDialog(request);
    // A cancelled dialog or an empty name leaves the present list alone.
    if (answer.button == IDOK && !answer.value.empty()) LoadVariables(answer.value);
  });
  connect(mSave, &QAction::triggered, this, [this] {
    DialogRequest request;
    request.kind = "savefile";
    request.caption = ModbusFormText("Сохранить список переменных ...", "Save a list of variables ...").toStdString();
    request.text = "MODBUS переменные (*.modbus)|*.modbus";
    request.value = "modbus";
    const DialogAnswer answer = foundation::RunDialog(request);
    // Returns on cancel, on an empty name and also after a successful save; what follows is
    // reached only when the write failed.
    if (answer.button != IDOK || answer.value.empty() || SaveVariables(answer.value)) return;
    // Not written (a full disk, a folder without the right to write): the
    // list saved before under that name is still whole.
    DialogRequest box;
    box.caption = "MODBUS";
    box.text = ModbusFormText("Ошибка записи в файл \"", "Error writing the file \"").toStdString() + answer.value + "\" !";
    box.flags = MB_OK | MB_ICONERROR;
    foundation::RunDialog(box);
  });

  QMenu* setup = MainMenu->addMenu(ModbusFormText("&Настройка", "&Setup"));
  setup->setObjectName("mSetup");
  mTimeOut = setup->addAction(ModbusFormText("Таймаут ...", "&Timeout ..."));
  mTimeOut->setObjectName("mTimeOut");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  QMenu* baud = setup->addMenu(ModbusFormText("Скорость", "Baud"));
  baud->setObjectName("mBaud");
  // An action group is exclusive by default, so checking one speed unchecks the one before.
  BaudGroup = new QActionGroup(this);
  for (int32_t speed : kSpeeds) {
    QAction* item = AddCheck(baud, QString::number(speed), "");
    // Replaces the empty name given by AddCheck; FormCreate looks the item up under this one.
    item->setObjectName(QString("m%1").arg(speed));
    item->setData(speed);
    BaudGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, speed] { SetBaud(speed); });
  }
  QMenu* parity = setup->addMenu(ModbusFormText("Четность", "Parity"));
  parity->setObjectName("mParity");
  ParityGroup = new QActionGroup(this);
  const char* const kParityNames[] = {"None", "Odd", "Even", "Mark", "Space"};
  const char* const kParityObjects[] = {"mPaNone", "mPaOdd", "mPaEven", "mPaMark", "mPaSpace"};
  // The position is the parity code, 0 for None up to 4 for Space. FormCreate indexes the group's
  // actions with the stored code, so items must be added in this order.
  for (int32_t k = 0; k < 5; ++k) {
    QAction* item = AddCheck(parity, kParityNames[k], kParityObjects[k]);
    item->setData(k);
    ParityGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, k] { SetParity(k); });
  }
  QMenu* stop = setup->addMenu(ModbusFormText("Стоповые биты", "Stop Bits"));
  stop->setObjectName("mStopBits");
  StopGroup = new QActionGroup(this);
  const char* const kStopNames[] = {"1", "1.5", "2"};
  const char* const kStopObjects[] = {"mStop1", "mStop15", "mStop2"};
  // The code is the position, not the number of bits: 0 is one stop bit, 1 is one and a half, 2 is
  // two.
  for (int32_t k = 0; k < 3; ++k) {
    QAction* item = AddCheck(stop, kStopNames[k], kStopObjects[k]);
    item->setData(k);
    StopGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, k] { SetStopBits(k); });
  }
  setup->addSeparator();
  mGroup = AddCheck(setup, ModbusFormText("Групповое чтение", "Group reading"), "mGroup");
  connect(mGroup, &QAction::triggered, this, [this](bool on) { session_.group_read = on; });
  mOffset = AddCheck(setup, ModbusFormText("Адреса регистров смещены на +1", "Register addresses are offset by +1"), "mOffset");
  connect(mOffset, &QAction::triggered, this, [this](bool on) { table_.offset = on; });
  mHexReg = AddCheck(setup, ModbusFormText("Показывать HEX значение регистра", "Show HEX register value"), "mHexReg");
  // The cells are copies of the table's texts, so the grid has to be filled again after the table
  // changes its form of display.
  connect(mHexReg, &QAction::triggered, this, [this](bool on) {
    table_.SetHexValue(on);
    ShowTable();
  });
  mHexAdr = AddCheck(setup, ModbusFormText("Показывать HEX адрес", "Show HEX address"), "mHexAdr");
  connect(mHexAdr, &QAction::triggered, this, [this](bool on) {
    table_.SetHexAddress(on);
    ShowTable();
  });

  QMenu* mode = MainMenu->addMenu(ModbusFormText("Режим", "&Mode"));
  mode->setObjectName("mMode");
  auto* modes = new QActionGroup(this);
  mMODBUS = AddCheck(mode, "MODBUS", "mMODBUS");
  mMODBUSTCP = AddCheck(mode, "MODBUS/TCP", "mMODBUSTCP");
  modes->addAction(mMODBUS);
  modes->addAction(mMODBUSTCP);
  mode->addSeparator();
  // A group of its own, because the kind of link is chosen independently of the protocol above.
  auto* links = new QActionGroup(this);
  mLinkConst = AddCheck(mode, ModbusFormText("Постоянное подключение", "Permanent TCP connection"), "mLinkConst");
  mLinkSeans = AddCheck(mode, ModbusFormText("Сеансовое подключение", "Session TCP connection"), "mLinkSeans");
  links->addAction(mLinkConst);
  links->addAction(mLinkSeans);
  connect(mMODBUS, &QAction::triggered, this, [this] { mMODBUSClick(); });
  connect(mMODBUSTCP, &QAction::triggered, this, [this] { mMODBUSTCPClick(); });
  connect(mLinkConst, &QAction::triggered, this, [this] { mLinkConstClick(); });
  connect(mLinkSeans, &QAction::triggered, this, [this] { mLinkSeansClick(); });

  QMenu* write = MainMenu->addMenu(ModbusFormText("&Запись", "Write"));
  write->setObjectName("mWrite");
  mCmd5 = write->addAction(ModbusFormText("Запись флага (функция 5)", "Write coil (Func 5)"));
  mCmd5->setObjectName("mCmd5");
  mCmd6 = write->addAction(ModbusFormText("Запись одного регистра хранения (функция 6)", "Write single holding register (Func 6)"));
  mCmd6->setObjectName("mCmd6");
  mCmd16Reg2 =
      write->addAction(ModbusFormText("Запись двух регистров хранения (функция 16)", "Write holding register pair (Func 16)"));
  mCmd16Reg2->setObjectName("mCmd16Reg2");
  mMulti = write->addAction(ModbusFormText("Запись множества регистров хранения (функция 16)", "Write holding registers (Func 16)"));
  mMulti->setObjectName("mMulti");
  connect(mCmd5, &QAction::triggered, this, [this] { mCmd5Click(); });
  connect(mCmd6, &QAction::triggered, this, [this] { mCmd6Click(); });
  connect(mCmd16Reg2, &QAction::triggered, this, [this] { mCmd16Reg2Click(); });
  connect(mMulti, &QAction::triggered, this, [this] { mMultiClick(); });

  // Kept as a member because FormCreate hides the whole menu in copies that are not service
  // copies, and keyPressEvent can bring it back.
  JournalMenu = MainMenu->addMenu(ModbusFormText("&Журнал обмена", "&Log"));
  JournalMenu->setObjectName("JournalMenu");
  mLog = AddCheck(JournalMenu,
                  EnglishUi ? QString("Use log (\"Modbus.log\")") : QString::fromUtf8("Вести журнал обмена  (\"Modbus.log\")"),
                  "mLog");
  mViewLog = JournalMenu->addAction(ModbusFormText("Просмотр журнала обмена", "View log"));
  mViewLog->setObjectName("mViewLog");
  mClearLog = JournalMenu->addAction(ModbusFormText("Очистить журнал обмена", "Clear log"));
  mClearLog->setObjectName("mClearLog");
  connect(mLog, &QAction::triggered, this, [this] { mLogClick(); });
  connect(mViewLog, &QAction::triggered, this,
          [this] { journal_.show(this, "Журнал обмена по протоколу MODBUS"); });
  connect(mClearLog, &QAction::triggered, this, [this] { mClearLogClick(); });
}

void TFModbus::BuildPopup() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Adds one item and connects it to a method without arguments. A null handler leaves the item
  // unconnected, for the exports and the colour switch, which are connected separately below.
  auto add = [this](const char* ru, const char* en, const char* name, void (TFModbus::*handler)()) {
    QAction* action = PopupMenu1->addAction(ModbusFormText(ru, en));
    action->setObjectName(name);
    if (handler) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  pmWrite6 = add("Записать в регистр ...", "Write register ...", "pmWrite6", &TFModbus::pmWrite6Click);
  PopupMenu1->addSeparator();
  pmCopy = add("Копировать", "Copy", "pmCopy", &TFModbus::pmCopyClick);
  pmPaste = add("Вставить", "Paste", "pmPaste", &TFModbus::pmPasteClick);
  // Shares the handler of the delete button, so both remove the selected variable in the same way.
  pmDelete = add("Удалить", "Delete", "pmDelete", &TFModbus::BitBtnDelClick);
  PopupMenu1->addSeparator();
  pmUp = add("Переместить вверх  SHIFT+UP", "Move up    SHIFT+UP", "pmUp", &TFModbus::pmUpClick);
  pmDown = add("Переместить вниз SHIFT+DOWN", "Move down  SHIFT+DOWN", "pmDown", &TFModbus::pmDownClick);
  PopupMenu1->addSeparator();
  pmIncAdr = add("Увеличить адрес регистра +", "Increment register address +", "pmIncAdr", &TFModbus::pmIncAdrClick);
  pmDecAdr = add("Уменьшить адрес регистра  -", "Decrement register address -", "pmDecAdr", &TFModbus::pmDecAdrClick);
  pmInsert = add("Вставить копию регистра с инкрементом адреса",
                 "Insert a copy of the register with address increment", "pmInsert", &TFModbus::pmInsertClick);
  PopupMenu1->addSeparator();
  pmClear = add("Очистить таблицу", "Clear table", "pmClear", &TFModbus::pmClearClick);
  PopupMenu1->addSeparator();
  pmExcel = add("Экспорт в Microsoft Excell", "Export to Microsoft Excel", "pmExcel", nullptr);
  pmText = add("Экспорт в текстовый файл", "Export to text file", "pmText", nullptr);
  pmCsv = add("Экспорт в CSV - файл для Microsoft Excel и Open Office",
              "Export to CSV file for Microsoft Excel and Open Office", "pmCsv", nullptr);
  connect(pmExcel, &QAction::triggered, this, [this] { ExportGridToExcel(this, StringGrid1, "Modbus"); });
  connect(pmText, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(pmCsv, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  PopupMenu1->addSeparator();
  pmColor = add("Цветовая раскраска", "Colorize", "pmColor", nullptr);
  pmColor->setCheckable(true);
  // A repaint is enough: the delegate reads the check mark itself, and the cell texts do not
  // change.
  connect(pmColor, &QAction::triggered, this, [this] { StringGrid1->viewport()->update(); });
}

// --- settings ---------------------------------------------------------------

void TFModbus::FormCreate() {
  // ParamsIni may be null; each setting below then takes its default and the window still works.
  TFastIniFile* ini = ParamsIni;
  auto read_bool = [ini](const char* key, bool def) { return ini ? ini->ReadBool(kSection, key, def) : def; };
  // The key holds the opposite of the field: "ComModbus" true means the serial protocol, so a
  // missing key gives tcp = false.
  session_.tcp = !read_bool("ComModbus", true);
  (session_.tcp ? mMODBUSTCP : mMODBUS)->setChecked(true);
  if (ini) foundation::LoadForm(*ini, kSection, this);
  const modbus::LineChoice line = ini ? modbus::LoadLineChoice(*ini, kSection) : modbus::LineChoice{};
  SpinSlave->setValue(line.slave);
  // Set by hand because the spin box sends no signal when the stored address equals the value it
  // already shows. Reading it back from the box also gives the value after clamping to 0..255.
  session_.slave = static_cast<uint8_t>(SpinSlave->value());
  session_.baud = line.baud;
  session_.parity = line.parity;
  session_.stop_bits = line.stop_bits;
  // A speed the menu does not have leaves "19200" checked and stays stored.
  QAction* speed_item = findChild<QAction*>(QString("m%1").arg(session_.baud));
  (speed_item ? speed_item : findChild<QAction*>("m19200"))->setChecked(true);
  // The stored code is used as an index without a check, so it relies on LoadLineChoice giving 0
  // to 4 here and 0 to 2 for the stop bits.
  ParityGroup->actions()[session_.parity]->setChecked(true);
  StopGroup->actions()[session_.stop_bits]->setChecked(true);
  ShowPortSettings();
  pmColor->setChecked(read_bool("Color", true));
  // Kept in a local until the kind of copy is known, so that the journal is not opened too early.
  bool log = read_bool("Log", false);
  // Within what the window's box lets through (taken as at least 50 ms).
  session_.timeout = ini ? foundation::ReadStoredBounded(*ini, kSection, "ExchangeTimeOut", 500, 50, 600000) : 500;
  const bool service = IsServiceCopy();
  JournalMenu->menuAction()->setVisible(service);
  // Outside a service copy a stored "on" is ignored. FormClose writes the state of mLog, so the
  // stored value becomes "off" too unless the user turns the journal on in this window.
  if (!service) log = false;
  mLog->setChecked(log);
  session_.group_read = read_bool("Group", true);
  mGroup->setChecked(session_.group_read);
  // setChecked() above does not run the handler, so it is called here to open the journal and hand
  // it to the session.
  if (log) mLogClick();
  session_.link_const = read_bool("LinkConst", false);
  (session_.link_const ? mLinkConst : mLinkSeans)->setChecked(true);
  EditVarAdr->setText(QString::fromStdString(ini ? ini->ReadString(kSection, "VarAdr", "") : std::string()));
  // The byte order flags and the display flags below are set before the list is loaded, because
  // LoadVariables is handed the same objects and may replace them with those of the file.
  file_extra_.order.leb = read_bool("LEB", false);
  file_extra_.order.ler = read_bool("LER", false);
  file_extra_.order.lebw = read_bool("LEBW", false);
  file_extra_.order.led = read_bool("LED", true);
  table_.offset = read_bool("Offset", false);
  table_.hex_value = read_bool("hexreg", false);
  table_.hex_address = read_bool("hexadr", false);
  mOffset->setChecked(table_.offset);
  mHexReg->setChecked(table_.hex_value);
  mHexAdr->setChecked(table_.hex_address);
  if (ini) UpDownIndex->setValue(foundation::ReadStoredBounded(*ini, kSection, "Index", 0, 0, 255));
  // True when Default.modbus exists but could not be loaded. FormClose then does not overwrite it
  // with an empty table. A file that is simply absent gives false, so the first list is saved
  // normally.
  default_refused_ = !LoadVariables(DataFolder + "Default.modbus") && sys::FileExists(DataFolder + "Default.modbus");
  // The setting can only add the channel columns, never remove them: a list with channel letters
  // has already switched them on during the load.
  if (read_bool("ShowVar", false)) channel_columns_ = true;
  ApplyChannelView();
  ShowTable();
  if (ini) UpDownPackets->setValue(foundation::ReadStoredBounded(*ini, kSection, "Packets", 1, 1, 10));
  // This starts Timer1. The ticks poll nothing until the auto update box is checked.
  ApplyPeriod();
  FormResize();
}

// Called once, from done(). The list is saved even without ParamsIni; only the settings after it
// need the file.
void TFModbus::FormClose() {
  // Skipped only if the default list was refused and the table is still empty, so the unread file
  // survives. If the user has added even one row, the new list replaces it.
  if (!default_refused_ || table_.Count() > 0) SaveVariables(DataFolder + "Default.modbus");
  TFastIniFile* ini = ParamsIni;
  if (!ini) return;
  foundation::StoreForm(*ini, kSection, this);
  // Inverted, to match the reading in FormCreate.
  ini->WriteBool(kSection, "ComModbus", !session_.tcp);
  ini->WriteInteger(kSection, "Slave", SpinSlave->value());
  ini->WriteInteger(kSection, "Baud", session_.baud);
  ini->WriteInteger(kSection, "Parity", session_.parity);
  ini->WriteInteger(kSection, "StopBit", session_.stop_bits);
  ini->WriteBool(kSection, "Color", pmColor->isChecked());
  ini->WriteBool(kSection, "Log", mLog->isChecked());
  ini->WriteInteger(kSection, "ExchangeTimeOut", session_.timeout);
  ini->WriteBool(kSection, "Group", mGroup->isChecked());
  ini->WriteBool(kSection, "LinkConst", mLinkConst->isChecked());
  ini->WriteBool(kSection, "LEB", file_extra_.order.leb);
  ini->WriteBool(kSection, "LER", file_extra_.order.ler);
  ini->WriteBool(kSection, "LEBW", file_extra_.order.lebw);
  ini->WriteBool(kSection, "LED", file_extra_.order.led);
  ini->WriteBool(kSection, "Offset", table_.offset);
  ini->WriteBool(kSection, "hexreg", table_.hex_value);
  ini->WriteBool(kSection, "hexadr", table_.hex_address);
  ini->WriteBool(kSection, "ShowVar", channel_columns_);
  ini->WriteString(kSection, "VarAdr", EditVarAdr->text().toStdString());
  ini->WriteInteger(kSection, "Index", UpDownIndex->value());
  ini->WriteInteger(kSection, "Packets", UpDownPackets->value());
}

// All ways of closing meet here, and closed_ keeps a second call from storing again. The timer is
// stopped first so that no automatic poll starts in a window that is closing.
void TFModbus::done(int result) {
  if (!closed_) {
    closed_ = true;
    Timer1->stop();
    FormClose();
  }
  QDialog::done(result);
}

// --- files ------------------------------------------------------------------

bool TFModbus::SaveVariables(const std::string& path) {
  // The tiles are stored before the write, as LoadTiles follows the read in LoadVariables; leaving
  // this out would save the list without their latest state.
  StoreTiles();
  return modbus::SaveVariables(path, table_, file_extra_, channel_columns_);
}

bool TFModbus::LoadVariables(const std::string& path) {
  // Starts from the present state and is handed to the loader, which can turn it on. The member
  // itself changes only after a successful load.
  bool channels = channel_columns_;
  std::string error;
  if (!modbus::LoadVariables(path, &table_, &file_extra_, &channels, &error)) {
    // Some failures come without a text; these return false silently and the caller decides what
    // that means.
    if (!error.empty()) ModbusRefuse(error);
    return false;
  }
  // Any list loaded with success, not just the default one, lifts the protection of
  // Default.modbus; from here on closing the window saves even an empty table there.
  default_refused_ = false;
  // Channel letters switch the channel columns on, so that they are kept.
  if (channels && !channel_columns_) {
    channel_columns_ = true;
    // Written at once and not left to FormClose, so FormCreate, which reads "ShowVar" right after
    // its load, finds the same answer.
    if (ParamsIni) ParamsIni->WriteBool(kSection, "ShowVar", true);
  }
  // The loaded list brings its own display flags, and the menu marks have to follow. No handler
  // runs from setChecked(), so the table is not converted a second time.
  mOffset->setChecked(table_.offset);
  mHexReg->setChecked(table_.hex_value);
  mHexAdr->setChecked(table_.hex_address);
  LoadTiles();
  ApplyChannelView();
  // Comes after ApplyChannelView because ShowTable fills whatever columns the grid has at that
  // moment.
  ShowTable();
  ShowVariableCount();
  return true;
}

// --- table view -------------------------------------------------------------

void TFModbus::ShowVariableCount() {
  SetStatus(modbus::kPanelCount, std::string(ModbusFormText("Регистров: ", "Registers: ").toStdString()) +
                                     std::to_string(table_.Count()));
}

// Copies one variable into its grid row. It may be called with i equal to the count, which blanks
// the spare row at the bottom.
void TFModbus::ShowRow(int32_t i) {
  const int row = i + 1;
  auto put = [this, row](int column, const std::string& text) {
    QTableWidgetItem* item = StringGrid1->item(row, column);
    if (!item) {
      item = new QTableWidgetItem();
      StringGrid1->setItem(row, column, item);
    }
    const QString value = Utf8(text);
    // Polling calls this for each cell at every tick; setting only changed texts avoids needless
    // change signals and redraws.
    if (item->text() != value) item->setText(value);
  };
  // Clears what a deleted or moved variable left in this row.
  if (!table_.IsVariable(i)) {
    for (int c = 0; c < StringGrid1->columnCount(); ++c) put(c, "");
    return;
  }
  const modbus::VariableRow& v = table_.Row(i);
  put(0, v.address);
  put(1, v.value);
  put(2, v.description);
  put(3, modbus::RegisterTypeText(v.type));
  put(4, v.group);
  // Columns 5 and 6 are touched only when present, as put() would otherwise create items outside
  // the grid.
  if (StringGrid1->columnCount() > kColumns) {
    put(5, v.channel);
    put(6, v.channel_value);
  }
}

void TFModbus::ShowTable() {
  // The head, the variables and one blank row: 3 variables give 5 rows, with the variables in rows
  // 1 to 3 and row 4 blank.
  const int rows = table_.Count() + 2;
  if (StringGrid1->rowCount() != rows) StringGrid1->setRowCount(rows);
  for (int c = 0; c < StringGrid1->columnCount(); ++c) {
    // A head is made once per column and then kept; the test also gives heads to columns added
    // later.
    if (!StringGrid1->item(0, c)) StringGrid1->setItem(0, c, new QTableWidgetItem(ColumnHead(c)));
  }
  // The limit is inclusive on purpose, so that the spare row is blanked as well. After a deletion
  // it would otherwise still show the old last variable.
  for (int32_t i = 0; i <= table_.Count(); ++i) ShowRow(i);
  ShowVariableCount();
  StringGrid1->viewport()->update();
}

// Gives the ground colour by read mark: white for 0 or a blank row, yellow for a negative mark,
// green for a positive one. Heads are grey before the table is asked at all.
uint32_t TFModbus::CellColor(int row, int column) const {
  if (row == 0 || column == 0) return 0xEFEFEF;
  const int32_t i = row - 1;
  const int32_t mark = table_.ReadMark(i);
  if (!table_.IsVariable(i) || mark == 0) return 0xFFFFFF;
  if (mark < 0) return 0xF0F000;
  const int32_t group = table_.VariableGroup(i);
  // Only the group column of a row with a positive mark gets a group colour, and group 0 stays
  // green. The four colours repeat: group 5 takes 5 % 4 = 1, that is 0xE0FFC1, the same as group
  // 1.
  if (column == 4 && group != 0) {
    static const uint32_t kGroupColors[4] = {0xFFE6FF, 0xE0FFC1, 0xF1FAFE, 0xFFFFCC};
    return kGroupColors[group % 4];
  }
  return 0x00FF00;
}

// Besides fitting the columns this drops the copied row, so a paste is not possible after the
// window was resized. Code that needs only the widths calls FitColumns instead.
void TFModbus::FormResize() {
  FitColumns();
  table_.ClearCopyBuffer();
}

void TFModbus::FitColumns() {
  const QFontMetrics metrics(font());
  StringGrid1->setColumnWidth(0, metrics.horizontalAdvance(ModbusFormText("     Адрес     ", "     Address     ")));
  StringGrid1->setColumnWidth(3, metrics.horizontalAdvance("  HoldingRegisters (3)  "));
  StringGrid1->setColumnWidth(1, 2 * metrics.horizontalAdvance(ModbusFormText(" Значение ", " Value ")) + 8);
  StringGrid1->setColumnWidth(4, 2 * metrics.horizontalAdvance(ModbusFormText("Группа", "Group")));
  // Gathers the widths of all columns but the description, which gets what is left over.
  int used = StringGrid1->columnWidth(0) + StringGrid1->columnWidth(1) + StringGrid1->columnWidth(3) +
             StringGrid1->columnWidth(4);
  // The channel columns as wide as their bold heads; the description takes
  // the rest of the grid's width, never less than its own head.
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics heads(bold);
  for (int c = kColumns; c < StringGrid1->columnCount(); ++c) {
    StringGrid1->setColumnWidth(c, heads.horizontalAdvance(ColumnHead(c)) + 16);
    used += StringGrid1->columnWidth(c);
  }
  const int least_description = heads.horizontalAdvance(ColumnHead(2)) + 16;
  // For example, a viewport of 800 with 500 used leaves 800 - 500 - 16 = 284 for the description.
  // With a viewport of 550 only 34 would be left, so its least width is taken instead.
  StringGrid1->setColumnWidth(2, std::max(least_description, StringGrid1->viewport()->width() - used - 16));
  // Never narrower than its columns at their least: with the channel
  // columns shown, "Значение канала " would otherwise stand behind the
  // scroll bar at the window's usual width. The least width does not
  // follow the description column, which takes what the grid is given.
  const int bar = StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1);
  // Built from the least description width, not the present one; with the present one the window
  // could be made wider but never narrower again.
  StringGrid1->setMinimumWidth(used + least_description + 16 + 2 * StringGrid1->frameWidth() + bar);
}

void TFModbus::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

int32_t TFModbus::SelectedVariable() const {
  // Without a current cell currentRow() is -1 and i becomes -2; the head gives -1 and the blank
  // row gives the count. None of these is a variable, so callers need to test only for a negative
  // result.
  const int32_t i = StringGrid1->currentRow() - 1;
  return table_.IsVariable(i) ? i : -1;
}

void TFModbus::SelectRow(int row) {
  // Takes a grid row, not a variable index, and ignores one outside the variables and the blank
  // row. The column is kept; when there is no current cell it is -1 and is raised to 0.
  if (row >= 1 && row < StringGrid1->rowCount()) StringGrid1->setCurrentCell(row, std::max(0, StringGrid1->currentColumn()));
}

// --- status -----------------------------------------------------------------

void TFModbus::SetStatus(int32_t panel, const std::string& text) {
  // The panel number is used as an index without a check and must be 0 to 4.
  StatusPanel[panel]->setText(Utf8(text));
  // The connection text has no report of its own, so it is refreshed together with the two panels
  // that change with the link.
  if (panel == modbus::kPanelExchange || panel == modbus::kPanelPort) LabelLink->setText(Utf8(session_.connection_text));
}

void TFModbus::ShowPortSettings() { session_.ShowPortSettings(); }

void TFModbus::ApplyLamp() {
  QPalette palette = Shape1->palette();
  // Bright green while the session's lamp is on, dark green otherwise. The lamp does not follow
  // the session by itself; this has to be called after a read.
  palette.setColor(QPalette::Window, session_.lamp ? QColor(0, 255, 0) : QColor(0, 128, 0));
  Shape1->setPalette(palette);
}

void TFModbus::ApplyPeriod() {
  const int period = TrackBar1->value();
  // Starting a running timer restarts it, so each move of the slider begins a full new period.
  Timer1->start(period);
  // Milliseconds are turned into seconds with two decimals, so 1500 is formatted from 1.5.
  const QString seconds = QString::fromStdString(foundation::FormatFixedPoint(period / 1000.0, 2));
  TrackBar1->setToolTip(ModbusFormText("Период обновления:  ", "Update period:  ") + seconds + ModbusFormText(" c", " s"));
}

// --- exchanges --------------------------------------------------------------

void TFModbus::SyncSessionFromControls() { session_.slave = static_cast<uint8_t>(SpinSlave->value()); }

void TFModbus::BitBtnRenewClick() {
  // A tick or click that arrives while a read is still running is dropped and not queued; without
  // this a second read could start inside the first. Each path that sets the flag must clear it
  // again.
  if (reading_) return;
  // With the channel page in front only its tiles are polled, and the register table keeps its old
  // values until its own page is shown.
  if (channel_columns_ && PageControl1->currentWidget() == TabSheetChannels) {
    reading_ = true;
    SyncSessionFromControls();
    PollChannelTiles();
    ApplyLamp();
    reading_ = false;
    return;
  }
  if (table_.Count() == 0) return;
  reading_ = true;
  SyncSessionFromControls();
  // The order below counts: registers are read first, the channel values are refreshed next, and
  // ShowTable then copies both into the cells.
  session_.ReadTable(&table_);
  ApplyLamp();
  if (StringGrid1->columnCount() > kColumns) ShowAllChannelValues();
  ShowTable();
  ShowChannelVariable();
  reading_ = false;
}

void TFModbus::Timer1Timer() {
  // The timer runs whether or not the box is checked, so checking it takes effect at the next tick
  // and not at once.
  if (CheckBoxAuto->isChecked()) BitBtnRenewClick();
}

void TFModbus::mTimeOutClick() {
  std::string value = std::to_string(session_.timeout);
  if (InputStringWithPrompt(ModbusFormText("Таймаут", "Timeout").toStdString(),
                            ModbusFormText("Задайте таймаут в мс...", "Enter timeout in ms").toStdString(), value, 400, 0, false,
                            false) != IDOK) {
    return;
  }
  // Anything from 0 to 600000 is accepted; a refused text leaves the old timeout in force.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, 0, 600000);
  if (!typed) {
    ModbusRefuse(foundation::FieldRangeMessage(value, 0, 600000));
    return;
  }
  // Small values are raised without a message: 20 becomes 50, while 700 stays 700. This matches
  // the lower bound used when the setting is read.
  session_.timeout = std::max<int32_t>(50, static_cast<int32_t>(*typed));
  if (ParamsIni) ParamsIni->WriteInteger(kSection, "ExchangeTimeOut", session_.timeout);
}

// Like the parity and stop bit setters, this changes the session at once and refreshes the shown
// port settings; the choice reaches the settings file when the window closes.
void TFModbus::SetBaud(int32_t baud) {
  session_.baud = baud;
  ShowPortSettings();
}

void TFModbus::SetParity(int32_t parity) {
  session_.parity = parity;
  ShowPortSettings();
}

void TFModbus::SetStopBits(int32_t stop_bits) {
  session_.stop_bits = stop_bits;
  ShowPortSettings();
}

void TFModbus::mMODBUSClick() {
  // Repeats what the menu has already done after a click, but keeps the marks right if the method
  // is called directly; the exclusive group unchecks the other protocol.
  mMODBUS->setChecked(true);
  session_.tcp = false;
  ShowPortSettings();
}

void TFModbus::mMODBUSTCPClick() {
  mMODBUSTCP->setChecked(true);
  session_.tcp = true;
  ShowPortSettings();
}

void TFModbus::mLinkConstClick() {
  mLinkConst->setChecked(true);
  session_.link_const = true;
}

void TFModbus::mLinkSeansClick() {
  mLinkSeans->setChecked(true);
  // The session makes this switch itself, whereas the permanent link above only sets its flag.
  session_.ChooseSessionLink();
}

void TFModbus::mLogClick() {
  journal_.enable(mLog->isChecked());
  // Follows the journal's real state, not the menu mark: if the journal is not on after enable(),
  // the session gets null and writes to none.
  session_.journal = journal_.on() ? &journal_ : nullptr;
}

void TFModbus::mClearLogClick() {
  // Remembered before close(), so that a journal which was off is not opened by clearing it.
  const bool was_on = journal_.on();
  journal_.close();
  // The session must lose the pointer before processEvents(): a timer tick handled there can start
  // an exchange, which would otherwise write to the closed journal.
  session_.journal = nullptr;
  QCoreApplication::processEvents();
  journal_.clear();
  if (was_on) {
    journal_.open();
    session_.journal = &journal_;
  }
}

// --- editing ----------------------------------------------------------------

void TFModbus::BitBtnAddClick() {
  TModbusAdr dialog(this);
  const int result = foundation::ExecModal(dialog);
  // Runs after cancel as well as after OK, before the result is looked at.
  dialog.FormClose();
  if (result != QDialog::Accepted) return;
  // The address decimal, hexadecimal ("0x10") or binary ("b101"), the count decimal and no
  // more than the registers left up to 65535; a slip is refused with its
  // range and adds nothing.
  const std::string start_text = dialog.EditAdr->text().toStdString();
  const std::optional<int64_t> start =
      foundation::ReadFieldInteger(start_text, 0, 65535, foundation::FieldForms::kHexOrBinary);
  if (!start) {
    ModbusRefuse(foundation::FieldRangeMessage(start_text, 0, 65535));
    return;
  }
  const std::string count_text = dialog.EditCnt->text().toStdString();
  // Keeps the last address within 65535: a start of 65530 allows 6 registers, 65530 to 65535, and
  // a start of 0 allows 65536.
  const int64_t most = 65536 - *start;
  // A count of 0 is accepted as a number; AddRange then has nothing to add, and the method ends
  // without a redraw.
  const std::optional<int64_t> n = foundation::ReadFieldInteger(count_text, 0, most);
  if (!n) {
    ModbusRefuse(foundation::FieldRangeMessage(count_text, 0, static_cast<double>(most)));
    return;
  }
  if (table_.AddRange(static_cast<int32_t>(*start), static_cast<int32_t>(*n), dialog.RegisterType(),
                      dialog.EditStr->text().toStdString()) == 0)
    return;
  ShowTable();
  // The count is also the grid row of the last variable, so the newest row becomes current.
  SelectRow(table_.Count());
}

void TFModbus::BitBtnChangeClick() {
  const int32_t i = SelectedVariable();
  if (i < 0) return;
  TModbusAdr dialog(this);
  // The dialog is filled from the row before it opens, so accepting it unchanged keeps the type,
  // address and description.
  dialog.SetRegisterType(table_.VariableType(i));
  dialog.EditAdr->setText(QString::number(table_.VariableAddress(i)));
  dialog.EditStr->setText(Utf8(table_.Row(i).description));
  const int result = foundation::ExecModal(dialog);
  dialog.FormClose();
  if (result != QDialog::Accepted) return;
  const std::string address_text = dialog.EditAdr->text().toStdString();
  const std::optional<int64_t> address =
      foundation::ReadFieldInteger(address_text, 0, 65535, foundation::FieldForms::kHexOrBinary);
  if (!address) {
    ModbusRefuse(foundation::FieldRangeMessage(address_text, 0, 65535));
    return;
  }
  table_.Change(i, static_cast<int32_t>(*address), dialog.EditStr->text().toStdString(), dialog.RegisterType());
  ShowRow(i);
  // ShowRow touches only cells whose text differs; the repaint also covers a change of colour.
  StringGrid1->viewport()->update();
}

void TFModbus::BitBtnDelClick() {
  const int32_t i = SelectedVariable();
  if (i < 0) return;
  table_.Delete(i);
  ShowTable();
}

// The column decides the action: address and description are edited in a small box, the value
// changes its form, the channel opens a menu, and the rest open the full dialog. Cases that break
// are redrawn by ShowRow at the end; those that return leave drawing to the method they call.
void TFModbus::StringGrid1DblClick(int row, int column) {
  const int32_t i = row - 1;
  if (!table_.IsVariable(i)) return;
  switch (column) {
    case 0: {
      std::string value = std::to_string(table_.VariableAddress(i));
      if (InputStringWithPrompt(ModbusFormText("Изменение переменной...", "Change variable").toStdString(),
                                ModbusFormText("Введите MODBUS адрес", "Enter MODBUS address").toStdString(), value, 400, 0,
                                false, false) == IDOK) {
        // Decimal, or hexadecimal after "0x" as the table can show it.
        const std::optional<int64_t> address = foundation::ReadFieldInteger(value, 0, 65535, true);
        if (address)
          table_.SetVariableAddress(i, static_cast<int32_t>(*address));
        else
          ModbusRefuse(foundation::FieldRangeMessage(value, 0, 65535));
      }
      break;
    }
    case 1: {
      bool hex = false;
      // Switches the shown value between decimal and hexadecimal without any exchange. "255"
      // becomes the hexadecimal word for 255, and hexadecimal text of 255 becomes "255". The mask
      // keeps 16 bits, so -1 is shown as the word for 65535.
      const int32_t value = foundation::ParseNumberText(table_.Row(i).value, &hex);
      table_.SetValueText(i, hex ? std::to_string(value) : modbus::HexWord(static_cast<uint32_t>(value) & 0xFFFF));
      break;
    }
    case 2: {
      std::string value = table_.Row(i).description;
      if (InputStringWithPrompt(ModbusFormText("Изменение переменной...", "Change variable").toStdString(),
                                ModbusFormText("Введите описание", "Enter description").toStdString(), value, 400, 0, false,
                                false) == IDOK) {
        table_.MutableRow(i).description = value;
      }
      break;
    }
    case 5:
      if (StringGrid1->columnCount() > kColumns) {
        // Makes the clicked row current before the menu opens, so that selection and menu refer to
        // the same variable.
        SelectRow(row);
        PopupRTypeMenu(i);
        return;
      }
      BitBtnChangeClick();
      return;
    default:
      BitBtnChangeClick();
      return;
  }
  ShowRow(i);
}

void TFModbus::pmCopyClick() {
  const int32_t i = SelectedVariable();
  if (i >= 0) table_.Copy(i);
}

void TFModbus::pmPasteClick() {
  const int32_t i = SelectedVariable();
  if (i < 0 || !table_.Paste(i)) return;
  ShowTable();
  // The new row follows the selected one: with i = 2 it has index 3 and stands in grid row 4,
  // which is i + 2.
  SelectRow(i + 2);
}

void TFModbus::pmInsertClick() {
  const int32_t i = SelectedVariable();
  if (i < 0 || !table_.InsertCopy(i)) return;
  ShowTable();
  SelectRow(i + 2);
}

void TFModbus::pmUpClick() {
  const int32_t i = SelectedVariable();
  // Covers both no selection, -1, and the first variable, which has nowhere to go.
  if (i < 1) return;
  table_.SwapRows(i, i - 1);
  ShowTable();
  // After the swap the variable has index i - 1 and so stands in grid row i; the selection follows
  // it, and repeated moves carry the same variable on.
  SelectRow(i);
}

void TFModbus::pmDownClick() {
  const int32_t i = SelectedVariable();
  if (i < 0 || i + 1 >= table_.Count()) return;
  table_.SwapRows(i, i + 1);
  ShowTable();
  SelectRow(i + 2);
}

void TFModbus::pmIncAdrClick() {
  const int32_t i = SelectedVariable();
  if (i < 0) return;
  table_.IncAddress(i);
  ShowRow(i);
}

void TFModbus::pmDecAdrClick() {
  const int32_t i = SelectedVariable();
  if (i < 0) return;
  table_.DecAddress(i);
  ShowRow(i);
}

void TFModbus::pmClearClick() {
  // Clears without asking. Closing the window afterwards saves the empty list as Default.modbus,
  // unless that file was refused at the start.
  table_.Clear();
  ShowTable();
}

void TFModbus::PopupMenu1Popup() {
  const int32_t i = SelectedVariable();
  const bool variable = i >= 0;
  for (QAction* a : {pmCopy, pmDelete, pmIncAdr, pmDecAdr, pmInsert}) a->setEnabled(variable);
  pmPaste->setEnabled(table_.copy_buffer.address >= 0 && (variable || StringGrid1->currentRow() == table_.Count() + 1));
  pmUp->setEnabled(variable && i > 0);
  pmDown->setEnabled(variable && i + 1 < table_.Count());
  // Hidden and not merely disabled for other register types, since the item writes a single
  // holding register.
  pmWrite6->setVisible(variable && table_.VariableType(i) == modbus::kHoldingRegisters);
  pmAddGkChans->setEnabled(variable && channel_columns_);
}

// Serves several watched objects in turn. Mouse clicks return false, so the widget still receives
// them; a handled key returns true, so the grid does not also act on it.
bool TFModbus::eventFilter(QObject* watched, QEvent* event) {
  // A click anywhere on the status bar resets the counters.
  if (event->type() == QEvent::MouseButtonPress &&
      std::find(std::begin(StatusPanel), std::end(StatusPanel), watched) != std::end(StatusPanel)) {
    StatusBar1Click();
    return false;
  }
  // A click on the empty channel scroll box clears every selection mark.
  if (ScrollBox1 && watched == ScrollBox1->widget() && event->type() == QEvent::MouseButtonPress) {
    tiles_->Select(nullptr);
    return false;
  }
  // The description column takes the rest of the grid's width once the
  // layout has sized the grid (its viewport is sized last).
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FitColumns();
  // From here on only key presses in the grid are left.
  if (watched != StringGrid1 || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const int32_t i = SelectedVariable();
  // Shift with Up or Down is consumed even when the variable cannot move further; otherwise the
  // grid would move its current cell instead.
  if (shift && i >= 0) {
    switch (key->key()) {
      case Qt::Key_Up: pmUpClick(); return true;
      case Qt::Key_Down: pmDownClick(); return true;
      case Qt::Key_Home:
        // Trades places with the first variable and does not shift the others: A B C D with D
        // selected becomes D B C A. Shift+End does the same with the last one.
        table_.SwapRows(i, 0);
        ShowTable();
        SelectRow(1);
        return true;
      case Qt::Key_End:
        table_.SwapRows(i, table_.Count() - 1);
        ShowTable();
        SelectRow(table_.Count());
        return true;
      default: break;
    }
  }
  if (ctrl && key->key() == Qt::Key_C) {
    pmCopyClick();
    return true;
  }
  if (ctrl && key->key() == Qt::Key_V) {
    pmPasteClick();
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Insert: pmInsertClick(); return true;
    case Qt::Key_Delete: BitBtnDelClick(); return true;
    case Qt::Key_Plus:
      // Only the keypad's plus and minus change the address; the same signs on the main keys go on
      // to the base class.
      if (key->modifiers() & Qt::KeypadModifier) {
        pmIncAdrClick();
        return true;
      }
      break;
    case Qt::Key_Minus:
      if (key->modifiers() & Qt::KeypadModifier) {
        pmDecAdrClick();
        return true;
      }
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void TFModbus::keyPressEvent(QKeyEvent* event) {
  // Brings back the journal menu that FormCreate hid. Nothing is stored, so the next window starts
  // hidden again unless it is a service copy.
  if (event->key() == Qt::Key_L && (event->modifiers() & Qt::ControlModifier) &&
      (event->modifiers() & Qt::ShiftModifier)) {
    JournalMenu->menuAction()->setVisible(true);
    return;
  }
  QDialog::keyPressEvent(event);  // Esc closes
}

// --- writes -----------------------------------------------------------------

namespace {

// The last value of a single write as its field shows it: 0 when none was
// stored, an empty field when the stored text is damaged.
QString StoredWriteText(const char* key) {
  // Without a settings file the result is a present 0, so the field shows "0"; an empty optional
  // stands for a damaged entry alone.
  const std::optional<uint16_t> value = ParamsIni ? modbus::LoadWriteDefault(*ParamsIni, key) : uint16_t{0};
  return value ? QString::number(*value) : QString();
}

void WriteParam(const char* section, const char* key, int value) {
  if (ParamsIni) ParamsIni->WriteInteger(section, key, value);
}

// A write field's number (modbus::ReadWriteField); a field that holds none
// is refused with its range in a box, and nothing is written: a typing slip
// or a number too big for its field never goes out as another number.
std::optional<uint16_t> Number(const QLineEdit* edit, uint16_t max = 65535) {
  const std::string text = edit->text().toStdString();
  // The optional keeps a refusal apart from a valid 0. Callers test whether a value is present, so
  // 0 passes as an address or a value.
  const std::optional<uint16_t> value = modbus::ReadWriteField(text, max);
  if (!value) modbus::ShowBox("MODBUS", foundation::FieldRangeMessage(text, 0, max), MB_ICONWARNING);
  return value;
}

}  // namespace

// Common end of the menu write and the write from a table row, which differ only in how they fill
// the address. Both fields are checked before anything is stored or sent.
void TFModbus::WriteRegisterFromDialog(TFormWrModbus& dialog) {
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<uint16_t> address = Number(dialog.EditAdr);
  if (!address) return;
  const std::optional<uint16_t> value = Number(dialog.EditVal);
  if (!value) return;
  // Stored before the exchange, so the typed numbers come back in the next dialog even if the
  // device does not answer.
  WriteParam("MODBUS", "Adr", *address);
  WriteParam("MODBUS", "Val", *value);
  SyncSessionFromControls();
  session_.WriteSingleRegister(*address, *value);
}

void TFModbus::mCmd6Click() {
  TFormWrModbus dialog(this);
  dialog.EditAdr->setText(StoredWriteText("Adr"));
  dialog.EditVal->setText(StoredWriteText("Val"));
  WriteRegisterFromDialog(dialog);
}

void TFModbus::pmWrite6Click() {
  const int32_t i = SelectedVariable();
  if (i < 0) return;
  TFormWrModbus dialog(this);
  // Offers the address as the table shows it, which may be hexadecimal, and not the last one used.
  // Once accepted it replaces the stored "Adr", so the menu write will offer it too.
  dialog.EditAdr->setText(Utf8(table_.Row(i).address));
  dialog.EditVal->setText(StoredWriteText("Val"));
  WriteRegisterFromDialog(dialog);
}

void TFModbus::mCmd5Click() {
  TFormWrModbus dialog(this);
  dialog.LabelAdr->setText(ModbusFormText("Адрес флага (coil):", "Coil address:"));
  dialog.LabelVal->setText(ModbusFormText("Значение флага (1/0):", "Coil value (1/0):"));
  dialog.EditAdr->setText(StoredWriteText("AdrCoil"));
  dialog.EditVal->setText(StoredWriteText("ValCoil"));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<uint16_t> address = Number(dialog.EditAdr);
  if (!address) return;
  // The upper limit of 1 refuses 2 or more with a message, where a plain test for non-zero would
  // have switched the coil on.
  const std::optional<uint16_t> value = Number(dialog.EditVal, 1);
  if (!value) return;
  // Coils have keys of their own, so a coil address never turns up in the register dialogs.
  WriteParam("MODBUS", "AdrCoil", *address);
  WriteParam("MODBUS", "ValCoil", *value);
  SyncSessionFromControls();
  session_.WriteCoil(*address, *value != 0);
}

void TFModbus::mCmd16Reg2Click() {
  TFormWrModbus dialog(this);
  dialog.LabelAdr->setText(ModbusFormText("Адрес регистра:", "Register address"));
  dialog.LabelVal->setText(ModbusFormText("Значение регистра 0:", "Register 0 value"));
  dialog.LabelVal1->setText(ModbusFormText("Значение регистра 1:", "Register 1 value"));
  // The dialog is shared with the single write; this call brings in the field for the second
  // register.
  dialog.ShowSecondValue();
  dialog.EditAdr->setText(StoredWriteText("Adr"));
  dialog.EditVal->setText(StoredWriteText("Val"));
  dialog.EditVal1->setText(StoredWriteText("Val1"));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<uint16_t> address = Number(dialog.EditAdr);
  if (!address) return;
  // The fields are checked in turn and the first bad one ends the method, so the user sees one
  // message and no part of the pair is sent.
  const std::optional<uint16_t> value0 = Number(dialog.EditVal);
  if (!value0) return;
  const std::optional<uint16_t> value1 = Number(dialog.EditVal1);
  if (!value1) return;
  // "Adr" and "Val" are shared with the single register write, so each of the two dialogs offers
  // what the other last used.
  WriteParam("MODBUS", "Adr", *address);
  WriteParam("MODBUS", "Val", *value0);
  WriteParam("MODBUS", "Val1", *value1);
  SyncSessionFromControls();
  session_.WriteRegisterPair(*address, *value0, *value1);
}

void TFModbus::mMultiClick() {
  TFormWrModbus dialog(this);
  dialog.SetMultiLayout();
  // Starts at 0 for the case without settings. The loader may empty it, and the address field is
  // then left blank for the user to fill.
  std::optional<uint16_t> address = 0;
  std::vector<std::string> stored;
  if (ParamsIni) stored = modbus::LoadMultiWriteLines(*ParamsIni, &address);
  dialog.EditAdr->setText(address ? QString::number(*address) : QString());
  QStringList memo;
  for (const std::string& line : stored) memo << Utf8(line);
  dialog.Memo->setPlainText(memo.join('\n'));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<uint16_t> start = Number(dialog.EditAdr);
  if (!start) return;
  std::vector<std::string> lines;
  // Blank lines are passed on too; ParseMultiWriteLines decides what each line means.
  for (const QString& line : dialog.Memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
  std::vector<std::string> texts;
  std::string refused;
  bool too_many = false;
  // Gives the numbers to send, the texts to remember and the reason for a refusal in one pass.
  // Both refusals below must be tested before values is used.
  const std::vector<uint16_t> values = modbus::ParseMultiWriteLines(lines, &texts, &refused, &too_many);
  if (too_many) {
    const std::string limit = std::to_string(COM_MODBUS::kMaxWriteRegisters);
    modbus::ShowBox("MODBUS",
                    EnglishUi ? "Values: at most " + limit + " registers"
                              : "Значения: " + foundation::ListLimitMessage(COM_MODBUS::kMaxWriteRegisters, "регистров"),
                    MB_ICONWARNING);
    return;
  }
  if (!refused.empty()) {
    modbus::ShowBox("MODBUS", foundation::FieldRangeMessage(refused, 0, 65535), MB_ICONWARNING);
    return;
  }
  // Keeps the texts given back by the parser, not the raw lines of the field, and only once the
  // whole list has been accepted.
  if (ParamsIni) modbus::StoreMultiWrite(*ParamsIni, *start, texts);
  SyncSessionFromControls();
  session_.WriteRegisters(*start, values);
}
