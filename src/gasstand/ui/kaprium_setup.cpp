/*
 * Builds the stand's settings dialog, carries values between records and widgets, and applies the
 * accepted result to the stand window. mSetupClick fills the dialog through SetConnection,
 * SetSettings and SetPassword; GetSettings and GetConnection read the texts back, and a refused
 * field makes them return nothing. The member settings_ holds the whole record in between, so
 * parts without a widget pass through unchanged. OK ends the dialog with 1, the one result
 * mSetupClick acts on. Operators take another path: the dialog loads and saves them in ParamsIni
 * itself. Export and import gather the same widgets into one StandSetupData.
 */
#include "gasstand/ui/kaprium_setup.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>
#include <cstdint>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/file_association.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/kaprium_poverka.h"
#include "gasstand/ui/stand_dialogs.h"
#include "services/program_helpers.h"

namespace gasstand_ui {

using foundation::U;
using gasstand::STAND_SETTINGS;

namespace {

constexpr const char* kSettingsFilter = "Файл настроек (*.ini)|*.ini";
constexpr const char* kDefaultAddress = "192.168.1.100";
// Connection types as the link record keeps them, not page numbers: types 2, 3 and 4 are shown on
// pages 1, 2 and 3, and the local port page gives type 0.
constexpr int kTypeUdp = 2, kTypeTcp = 3, kTypeVortanUdp = 4;

// A value in the dialog's display pattern: `decimals` digits after the
// user's decimal separator.
std::string Pattern(double value, int decimals) {
  // The text is made with a point and the point is then replaced, so 1.5 with 2 decimals reads
  // "1,50" where the user's separator is a comma.
  std::string text = foundation::FormatFixedPoint(value, decimals);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Trimmed, so a stray space does not get a number refused. The ramp name and the password are read
// without this helper and keep their spaces.
std::string Text(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

void Box(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

}  // namespace

// One floating field of the record: its edit, its place in the record,
// the decimals it is shown with and the numbers it takes.
struct TKapriumSetup::Field {
  QLineEdit* edit;
  // Points into the working copy inside GetSettings, so a Field is of no use after that call.
  double* value;
  // GetSettings uses this only to word the refusal; the digits shown come from SetSettings, which
  // must be changed along with it.
  int decimals;
  double min, max;
};

// The owner is the window the dialog belongs to; the stand may be null, and then the shortcut, the
// stand calibration and the sensor tables are passed over.
TKapriumSetup::TKapriumSetup(QWidget* owner, TIrbasStend* stand)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      stand_(stand) {
  setObjectName("KapriumSetup");
  setWindowTitle(U("Настройки стенда \"KAPRIUM\""));
  resize(491, 577);
  // Comes first: the port rows and the operators below go into widgets made here.
  BuildPages();
  // The local ports, the port number kept with each row.
  TStringList ports;
  GetUsablePorts(ports);
  for (int i = 0; i < ports.Count(); ++i) {
    auto* row = new QTreeWidgetItem(ListView);
    row->setText(0, QString("COM%1").arg(ports.Objects(i)));
    row->setText(1, U(ports.Strings(i)));
    // SelectComPort and GetComPort use this number and need not parse "COM7" back.
    row->setData(0, Qt::UserRole, static_cast<int>(ports.Objects(i)));
  }
  // The operators are no part of the record that SetSettings takes, so they are read here; without
  // ParamsIni the list starts empty.
  if (ParamsIni) LoadOperators(*ParamsIni, gasstand::kOperatorSection);
  PageControl1->setCurrentIndex(0);
}

// Each block makes one page, and the tabs stand in the order of the blocks. Refuse climbs from a
// field through its parents to find the page, so a field has to stay inside the page it is shown
// on.
void TKapriumSetup::BuildPages() {
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1, 1);

  auto edit = [](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
  };
  auto check = [](QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(U(caption), parent);
    c->setObjectName(name);
    return c;
  };
  auto group = [](QWidget* parent, QBoxLayout* layout, const char* title, QLineEdit* e, const char* unit) {
    auto* g = new QGroupBox(U(title), parent);
    auto* row = new QHBoxLayout(g);
    // The edit was made on the page and moves into its group box here. A null unit leaves the
    // label out.
    e->setParent(g);
    row->addWidget(e);
    if (unit) row->addWidget(new QLabel(U(unit), g));
    layout->addWidget(g);
  };

  {  // "Калибровка"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    EditRampaText = edit(page, "EditRampaText");
    group(page, layout, "Название рампы", EditRampaText, nullptr);
    auto* flows = new QHBoxLayout;
    auto* volumes = new QHBoxLayout;
    EditQmax = edit(page, "EditQmax");
    EditQmid = edit(page, "EditQmid");
    EditQmin = edit(page, "EditQmin");
    group(page, flows, "Расход Qmax", EditQmax, "м3/ч");
    group(page, flows, "Расход 0.2 Qmax", EditQmid, "м3/ч");
    group(page, flows, "Расход Qmin", EditQmin, "м3/ч");
    EditVolumeQmax = edit(page, "EditVolumeQmax");
    EditVolume02Qmax = edit(page, "EditVolume02Qmax");
    EditVolumeQmin = edit(page, "EditVolumeQmin");
    group(page, volumes, "Объём Qmax", EditVolumeQmax, "л");
    group(page, volumes, "Объём 0,2 Qmax", EditVolume02Qmax, "л");
    group(page, volumes, "Объём Qmin", EditVolumeQmin, "л");
    layout->addLayout(flows);
    layout->addLayout(volumes);
    CheckBoxEnableHerm = check(page, "CheckBoxEnableHerm", "Выполнять проверку герметичности");
    CheckBoxEnableQmax = check(page, "CheckBoxEnableQmax", "Выполнять калибровку на расходе Qmax");
    CheckBoxEnable02Qmax = check(page, "CheckBoxEnable02Qmax", "Выполнять калибровку на расходе 0.2 Qmax");
    CheckBoxEnableQmin = check(page, "CheckBoxEnableQmin", "Выполнять калибровку на расходе Qmin");
    CheckBoxEnableRampaUp = check(page, "CheckBoxEnableRampaUp", "Автоматически поднимать рампу после калибровки");
    CheckBoxEnableCorrToCnt = check(page, "CheckBoxEnableCorrToCnt", "Записывать коррекцию в счётчики");
    CheckBoxOpenClapans = check(page, "CheckBoxOpenClapans", "Открывать клапаны перед стартом");
    for (QCheckBox* c : {CheckBoxEnableHerm, CheckBoxEnableQmax, CheckBoxEnable02Qmax, CheckBoxEnableQmin,
                         CheckBoxEnableRampaUp, CheckBoxEnableCorrToCnt, CheckBoxOpenClapans})
      layout->addWidget(c);
    ButtonDefault = new QPushButton(U("Установить типовые значения"), page);
    ButtonDefault->setObjectName("ButtonDefault");
    connect(ButtonDefault, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });
    layout->addWidget(ButtonDefault);
    layout->addStretch();
    PageControl1->addTab(page, U("Калибровка"));
  }
  {  // "Коррекция"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(U("Ожидаемые погрешности после коррекции"), page));
    EditWaitQmax = edit(page, "EditWaitQmax");
    EditWait02Qmax = edit(page, "EditWait02Qmax");
    EditWaitQmin = edit(page, "EditWaitQmin");
    group(page, layout, "На расходе Qmax", EditWaitQmax, "%");
    group(page, layout, "На расходе 0.2 Qmax", EditWait02Qmax, "%");
    group(page, layout, "На расходе Qmin", EditWaitQmin, "%");
    layout->addStretch();
    PageControl1->addTab(page, U("Коррекция"));
  }
  {  // "Погрешности места"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    auto* inner = new QTabWidget(page);
    inner->setObjectName("PageControlPog");
    const char* const flow_pages[3] = {"Расход Qmax", "Расход 0.2 Qmax", "Расход Qmin"};
    const char* const flow_names[3] = {"Qmax", "02Qmax", "Qmin"};
    for (int flow = 0; flow < 3; ++flow) {
      auto* flow_page = new QWidget(inner);
      auto* grid = new QGridLayout(flow_page);
      for (int ramp = 0; ramp < 2; ++ramp) {
        grid->addWidget(new QLabel(U(ramp == 0 ? "Погрешность рампа 1" : "Погрешность рампа 2"), flow_page), 0,
                        ramp * 2 + 1);
        for (int place = 0; place < 8; ++place) {
          // The ramp counts from 1 in the name and the place from 0: ramp 2, flow Qmin, place 7 is
          // EditPogQmin2_7, labelled as place 8.
          const std::string name =
              std::string("EditPog") + flow_names[flow] + std::to_string(ramp + 1) + "_" + std::to_string(place);
          QLineEdit* e = edit(flow_page, name.c_str());
          // Ramp first, then flow, then place: ramp 1, flow 2, place 7 gives 24 + 16 + 7 = 47, the
          // last of 48. SetSettings and GetSettings use the same formula and must change together
          // with it.
          EditPog[static_cast<size_t>(ramp * 24 + flow * 8 + place)] = e;
          // Row 0 holds the headings, so places start at row 1. Ramp 1 takes columns 0 and 1, ramp
          // 2 takes columns 2 and 3.
          grid->addWidget(new QLabel(U("Место " + std::to_string(place + 1)), flow_page), place + 1, ramp * 2);
          grid->addWidget(e, place + 1, ramp * 2 + 1);
        }
      }
      inner->addTab(flow_page, U(flow_pages[flow]));
    }
    layout->addWidget(inner, 1);
    BitBtnKapKalib = new QPushButton(U("Калибровка стенда"), page);
    BitBtnKapKalib->setObjectName("BitBtnKapKalib");
    connect(BitBtnKapKalib, &QPushButton::clicked, this, [this] { BitBtnKapKalibClick(); });
    layout->addWidget(BitBtnKapKalib);
    PageControl1->addTab(page, U("Погрешности места"));
  }
  {  // "Давление"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(U("Проверка герметичности счётчиков"), page));
    EditPumpTime = edit(page, "EditPumpTime");
    EditPressureTime = edit(page, "EditPressureTime");
    EditAtmAddon = edit(page, "EditAtmAddon");
    EditPressureProcent = edit(page, "EditPressureProcent");
    group(page, layout, "Длительность накачки давления", EditPumpTime, "c");
    group(page, layout, "Длительность выдержки", EditPressureTime, "c");
    group(page, layout, "Минимальная добавка к атмосферному", EditAtmAddon, "ед.");
    auto* drop = new QGroupBox(U("Допустимое падение давления при выдержке"), page);
    auto* drop_row = new QHBoxLayout(drop);
    drop_row->addWidget(new QLabel(U("не более"), drop));
    EditPressureProcent->setParent(drop);
    drop_row->addWidget(EditPressureProcent);
    drop_row->addWidget(new QLabel(U("%"), drop));
    layout->addWidget(drop);
    layout->addStretch();
    PageControl1->addTab(page, U("Давление"));
  }
  {  // "Подключение"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    // The order of these tabs is a rule: the local port is page 0, then UDP, TCP and Vortan UDP.
    // SetConnectionType, GetConnectionType, ShownPortEdit and ShownAddressEdit all go by these
    // numbers.
    PageControlConnection = new QTabWidget(page);
    PageControlConnection->setObjectName("PageControlConnection");
    auto* local = new QWidget(PageControlConnection);
    auto* local_layout = new QVBoxLayout(local);
    ListView = new QTreeWidget(local);
    ListView->setObjectName("ListView");
    ListView->setHeaderLabels({U("Порт"), U("Устройство")});
    ListView->setColumnWidth(0, 70);
    ListView->setColumnWidth(1, 160);
    ListView->setRootIsDecorated(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    local_layout->addWidget(ListView);
    PageControlConnection->addTab(local, U("Локальный порт"));
    const struct {
      const char* title;
      const char* note;
      const char* adr_name;
      const char* port_name;
      // The port the page starts with. SetRemotePort overwrites it on the shown page alone, and
      // not when the stored port is 0.
      const char* port;
      // Addresses of the dialog's members, so one loop can create three pairs of edits and leave
      // each in its own member.
      QLineEdit** adr;
      QLineEdit** port_edit;
    } nets[] = {{"UDP", nullptr, "EditUdpAdr", "EditUdpPort", "5001", &EditUdpAdr, &EditUdpPort},
                {"TCP", "Наиболее часто используется порт номер 4001", "EditTcpAdr", "EditTcpPort", "4001",
                 &EditTcpAdr, &EditTcpPort},
                {"Vortan UDP", "Используется порт номер 1030", "EditVortanUdpAdr", "EditVortanUdpPort", "1030",
                 &EditVortanUdpAdr, &EditVortanUdpPort}};
    for (const auto& n : nets) {
      auto* net = new QWidget(PageControlConnection);
      auto* net_layout = new QVBoxLayout(net);
      auto* params = new QGroupBox(U("Параметры"), net);
      auto* grid = new QGridLayout(params);
      *n.adr = edit(params, n.adr_name);
      (*n.adr)->setText(U(kDefaultAddress));
      (*n.adr)->setMaxLength(99);
      *n.port_edit = edit(params, n.port_name);
      (*n.port_edit)->setText(U(n.port));
      (*n.port_edit)->setMaxLength(5);
      grid->addWidget(new QLabel(U("Адрес узла:"), params), 0, 0);
      grid->addWidget(*n.adr, 0, 1);
      grid->addWidget(new QLabel(U("Порт:"), params), 1, 0);
      grid->addWidget(*n.port_edit, 1, 1);
      net_layout->addWidget(params);
      if (n.note) net_layout->addWidget(new QLabel(U(n.note), net));
      net_layout->addStretch();
      PageControlConnection->addTab(net, U(n.title));
    }
    layout->addWidget(PageControlConnection);
    PageControl1->addTab(page, U("Подключение"));
  }
  {  // "Дополнительно"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    ButtonAssociateRMP = new QPushButton(U("Открывать файлы *.rmp программой ORMIX"), page);
    ButtonAssociateRMP->setObjectName("ButtonAssociateRMP");
    connect(ButtonAssociateRMP, &QPushButton::clicked, this, [this] { ButtonAssociateRMPClick(); });
    layout->addWidget(ButtonAssociateRMP);
    CheckBoxDebugMode = check(page, "CheckBoxDebugMode", "Отладочный режим");
    layout->addWidget(CheckBoxDebugMode);
    auto* fob = new QGroupBox(U("Радиобрелок"), page);
    auto* fob_layout = new QVBoxLayout(fob);
    CheckBoxUseBrelok = check(fob, "CheckBoxUseBrelok", "Использовать радиобрелок");
    fob_layout->addWidget(CheckBoxUseBrelok);
    EditBrelokNum = edit(fob, "EditBrelokNum");
    group(fob, fob_layout, "Номер радиобрелка", EditBrelokNum, nullptr);
    layout->addWidget(fob);
    ButtonShortCut = new QPushButton(U("Создать ярлык запуска на рабочем столе"), page);
    ButtonShortCut->setObjectName("ButtonShortCut");
    connect(ButtonShortCut, &QPushButton::clicked, this, [this] { ButtonShortCutClick(); });
    layout->addWidget(ButtonShortCut);
    CheckBoxPlaySound = check(page, "CheckBoxPlaySound", "Звуковые сигналы");
    CheckBoxEnableKapriumButtons = check(page, "CheckBoxEnableKapriumButtons", "Кнопки стенда подключены");
    layout->addWidget(CheckBoxPlaySound);
    layout->addWidget(CheckBoxEnableKapriumButtons);
    layout->addStretch();
    PageControl1->addTab(page, U("Дополнительно"));
  }
  {  // "Операторы"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    ValueListEditor1 = new QTableWidget(0, 2, page);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({U("Оператор"), U("Пароль")});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(ValueListEditor1, 1);
    ButtonAddOperator = new QPushButton(U("Добавить"), page);
    ButtonAddOperator->setObjectName("ButtonAddOperator");
    connect(ButtonAddOperator, &QPushButton::clicked, this, [this] { ButtonAddOperatorClick(); });
    layout->addWidget(ButtonAddOperator);
    CheckBoxSelOperatorOnStart = check(page, "CheckBoxSelOperatorOnStart", "Выбирать оператора при запуске программы");
    layout->addWidget(CheckBoxSelOperatorOnStart);
    PageControl1->addTab(page, U("Операторы"));
  }
  {  // "Вид"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    CheckBoxStendKAPRIUM = check(page, "CheckBoxStendKAPRIUM", "Показывать панель стенда KAPRIUM");
    CheckBoxPanelInfo = check(page, "CheckBoxPanelInfo", "Показывать панель состояния");
    CheckBoxPodrobno = check(page, "CheckBoxPodrobno", "Показывать подробные результаты калибровки");
    CheckBoxShowPressureIzb = check(page, "CheckBoxShowPressureIzb", "Показывать поле ввода избыточного давления");
    for (QCheckBox* c : {CheckBoxStendKAPRIUM, CheckBoxPanelInfo, CheckBoxPodrobno, CheckBoxShowPressureIzb})
      layout->addWidget(c);
    layout->addStretch();
    PageControl1->addTab(page, U("Вид"));
  }
  {  // "Администратор"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    EditPassword = edit(page, "EditPassword");
    group(page, layout, "Пароль администратора (вход в настройки)", EditPassword, nullptr);
    layout->addStretch();
    PageControl1->addTab(page, U("Администратор"));
  }
  {  // "Компенсация атм. давления"
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    auto* columns = new QHBoxLayout;
    // Kept in the order ramp * 3 + flow: ramp 1 and row 1 give index 4,
    // EditCompensation02QMaxRamp2. The value arrays in SetSettings and GetSettings follow the same
    // order, and ButtonZeroClick relies on it.
    const char* const names[6] = {"EditCompensationQMaxRamp1", "EditCompensation02QMaxRamp1",
                                  "EditCompensationQMinRamp1", "EditCompensationQMaxRamp2",
                                  "EditCompensation02QMaxRamp2", "EditCompensationQMinRamp2"};
    const char* const rows[3] = {"QMax", "0,2 QMax", "QMin"};
    for (int ramp = 0; ramp < 2; ++ramp) {
      auto* g = new QGroupBox(U(ramp == 0 ? "Рампа 1" : "Рампа 2"), page);
      auto* grid = new QGridLayout(g);
      for (int r = 0; r < 3; ++r) {
        QLineEdit* e = edit(g, names[ramp * 3 + r]);
        EditCompensation[static_cast<size_t>(ramp * 3 + r)] = e;
        grid->addWidget(new QLabel(U(rows[r]), g), r, 0);
        grid->addWidget(e, r, 1);
      }
      auto* zero = new QPushButton(U("Обнулить"), g);
      zero->setObjectName(ramp == 0 ? "ButtonZero1" : "ButtonZero2");
      // The loop counts ramps from 0, ButtonZeroClick from 1.
      connect(zero, &QPushButton::clicked, this, [this, ramp] { ButtonZeroClick(ramp + 1); });
      grid->addWidget(zero, 3, 0, 1, 2);
      columns->addWidget(g);
    }
    layout->addLayout(columns);
    auto* steps = new QHBoxLayout;
    for (const bool up : {false, true}) {
      auto* b = new QPushButton(U(up ? "     Увеличить на 0,01 %" : "     Уменьшить на 0,01 %"), page);
      b->setObjectName(up ? "BitBtnPlus" : "BitBtnMinus");
      // One press steps all six compensation fields, not just the focused one.
      connect(b, &QPushButton::clicked, this, [this, up] { StepEditValue(up ? 0.01 : -0.01); });
      steps->addWidget(b);
    }
    layout->addLayout(steps);
    CheckBoxClearComensationOnStart = check(page, "CheckBoxClearComensationOnStart",
                                            "Обнулять компенсацию атмосферного давления при запуске программы");
    layout->addWidget(CheckBoxClearComensationOnStart);
    layout->addStretch();
    PageControl1->addTab(page, U("Компенсация атм. давления"));
  }

  // This panel has no layout: the two tool buttons get fixed places here, while OK and Cancel are
  // placed by resizeEvent whenever the width changes.
  auto* bottom = new QWidget(this);
  bottom->setObjectName("PanelBottom");
  bottom->setFixedHeight(40);
  SpeedButtonExport = new QToolButton(bottom);
  SpeedButtonExport->setObjectName("SpeedButtonExport");
  SpeedButtonExport->setAutoRaise(true);
  SpeedButtonExport->setText(U("Экспорт"));
  SpeedButtonExport->setToolTip(U("Экспорт всех настроек в файл..."));
  SpeedButtonExport->setGeometry(4, 6, 60, 28);
  connect(SpeedButtonExport, &QToolButton::clicked, this, [this] { SpeedButtonExportClick(); });
  SpeedButtonImport = new QToolButton(bottom);
  SpeedButtonImport->setObjectName("SpeedButtonImport");
  SpeedButtonImport->setAutoRaise(true);
  SpeedButtonImport->setText(U("Импорт"));
  SpeedButtonImport->setToolTip(U("Импорт всех настроек из файла..."));
  SpeedButtonImport->setGeometry(66, 6, 60, 28);
  connect(SpeedButtonImport, &QToolButton::clicked, this, [this] { SpeedButtonImportClick(); });
  ButtonOK = new QPushButton(U("ОК"), bottom);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  ButtonCancel = new QPushButton(U("Отмена"), bottom);
  ButtonCancel->setObjectName("ButtonCancel");
  // Any result but 1 leaves the stand's settings alone, so Cancel needs no undoing of the widgets.
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
  outer->addWidget(bottom);
}

void TKapriumSetup::resizeEvent(QResizeEvent* event) {
  // The constructor calls resize before the buttons exist. Qt holds the event of a hidden widget
  // back until it is shown, so both pointers are set by the time this runs.
  QDialog::resizeEvent(event);
  // OK ends 8 pixels left of the middle, Cancel begins 8 pixels right of it.
  const int middle = width() / 2;
  // At a width of 491 the middle is 245: OK spans 147 to 237 and Cancel starts at 253.
  ButtonOK->setGeometry(middle - 8 - 90, 6, 90, 28);
  ButtonCancel->setGeometry(middle + 8, 6, 90, 28);
}

// The connection.

void TKapriumSetup::SetConnectionType(int type) {
  // A type not listed here, 0 included, shows the local port page, and GetConnectionType then
  // gives it back as 0.
  const int page = type == kTypeUdp ? 1 : type == kTypeTcp ? 2 : type == kTypeVortanUdp ? 3 : 0;
  PageControlConnection->setCurrentIndex(page);
}

int TKapriumSetup::GetConnectionType() const {
  switch (PageControlConnection->currentIndex()) {
    case 1: return kTypeUdp;
    case 2: return kTypeTcp;
    case 3: return kTypeVortanUdp;
    default: return 0;
  }
}

// Without a row of that number the current row stays as it was; the port is then kept by
// given_com_port_, not by the list.
void TKapriumSetup::SelectComPort(int port) {
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView->topLevelItem(i);
    if (row->data(0, Qt::UserRole).toInt() != port) continue;
    ListView->setCurrentItem(row);
    return;
  }
}

int TKapriumSetup::GetComPort() const {
  const QTreeWidgetItem* row = ListView->currentItem();
  // -1 means that no row is current, which GetConnection takes as "keep the port that was given".
  return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

void TKapriumSetup::SetRemoteAddress(const std::string& address) {
  // All three pages get the address, so changing the page keeps it. On reading, only the edit
  // named by ShownAddressEdit counts.
  for (QLineEdit* e : {EditUdpAdr, EditTcpAdr, EditVortanUdpAdr}) e->setText(U(address));
}

// Null on the local port page, which has no such field; callers must check.
QLineEdit* TKapriumSetup::ShownPortEdit() const {
  switch (PageControlConnection->currentIndex()) {
    case 1: return EditUdpPort;
    case 2: return EditTcpPort;
    case 3: return EditVortanUdpPort;
    default: return nullptr;
  }
}

// Unlike ShownPortEdit this is never null once the pages are built, so an address survives an OK
// on the local port page.
QLineEdit* TKapriumSetup::ShownAddressEdit() const {
  switch (PageControlConnection->currentIndex()) {
    case 1: return EditUdpAdr;
    case 2: return EditTcpAdr;
    default: return EditVortanUdpAdr;  // the local-port page too
  }
}

void TKapriumSetup::SetRemotePort(int port) {
  QLineEdit* edit = ShownPortEdit();
  // A port of 0 stands for none stored and leaves the page's default text. The edit is chosen by
  // the shown page, so the connection type has to be set before this call.
  if (port == 0 || !edit) return;
  edit->setText(QString::number(port));
}

void TKapriumSetup::SetConnection(const gasstand::LINK_SETTINGS& link) {
  // Remembered because the list may have no row for it; GetConnection falls back on it.
  given_com_port_ = link.ComPort;
  // Must come before SetRemotePort, which writes into the page shown at that moment; in the other
  // order the port would land on the wrong page or nowhere.
  SetConnectionType(link.ConnectionType);
  SelectComPort(link.ComPort);
  SetRemoteAddress(link.GetRemoteAdr());
  SetRemotePort(link.RemotePort);
}

std::optional<gasstand::LINK_SETTINGS> TKapriumSetup::GetConnection() {
  // Built anew from the widgets, with nothing stored in the dialog, so it can be called
  // repeatedly: once as a check at OK and again by mSetupClick for the value.
  gasstand::LINK_SETTINGS link;
  link.ConnectionType = static_cast<uint8_t>(GetConnectionType());
  link.SetRemoteAdr(Text(ShownAddressEdit()));
  // A listed port beyond the adapter's COM1..COM255 (a port map may name
  // one) is refused, never cut to another port's number.
  const int chosen = GetComPort();
  // -1 passes, since no row is picked then; a row numbered 0 is refused like one above the limit.
  if (chosen >= 0 && (chosen < 1 || chosen > gasstand::kLargestComPort)) {
    Box("Внимание", foundation::FieldRangeMessage("COM" + std::to_string(chosen), 1, gasstand::kLargestComPort),
        MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  // A port not in the list now (its adapter unplugged) stays chosen unless
  // another row is picked: an OK for other settings must not lose it.
  link.ComPort = chosen >= 0 ? chosen : given_com_port_;
  // Stays 0 on the local port page, and SetRemotePort passes over that 0 when the record is shown
  // again.
  link.RemotePort = 0;
  if (QLineEdit* edit = ShownPortEdit()) {
    const std::string text = Text(edit);
    const std::optional<int64_t> port = foundation::ReadFieldInteger(text, 0, 65535);
    if (!port) {
      Refuse(edit, foundation::FieldRangeMessage(text, 0, 65535));
      return std::nullopt;
    }
    link.RemotePort = static_cast<int32_t>(*port);
  }
  return link;
}

// The record.

void TKapriumSetup::SetSettings(const STAND_SETTINGS& s) {
  // The whole record is kept, not just what has a widget: GetSettings starts from this copy and
  // overwrites the shown parts.
  settings_ = s;
  EditRampaText->setText(U(s.GetRampText()));
  // The digits shown here are the precision that survives, because GetSettings reads the text
  // back: an error of 1.236 shown with 2 decimals returns as 1.24 even if nobody touched it.
  EditQmax->setText(U(Pattern(s.Qmax, 5)));
  EditQmid->setText(U(Pattern(s.Qmid, 6)));
  EditQmin->setText(U(Pattern(s.Qmin, 7)));
  // Two ramps by three flows, each entry an array of eight places. GetSettings repeats this order;
  // a swap in one of them would exchange values at every OK.
  const double* pog[2][3] = {{s.PogMax, s.Pog02Max, s.PogMin}, {s.PogMax2, s.Pog02Max2, s.PogMin2}};
  for (int ramp = 0; ramp < 2; ++ramp)
    for (int flow = 0; flow < 3; ++flow)
      for (int place = 0; place < 8; ++place)
        EditPog[static_cast<size_t>(ramp * 24 + flow * 8 + place)]->setText(U(Pattern(pog[ramp][flow][place], 2)));
  const double comp[6] = {s.CompensationQMaxRamp1, s.Compensation02QMaxRamp1, s.CompensationQMinRamp1,
                          s.CompensationQMaxRamp2, s.Compensation02QMaxRamp2, s.CompensationQMinRamp2};
  // Same index order as the names in BuildPages: three flows of ramp 1, then three of ramp 2.
  for (size_t i = 0; i < 6; ++i) EditCompensation[i]->setText(U(Pattern(comp[i], 2)));
  EditWaitQmax->setText(U(Pattern(s.WaitQmax, 2)));
  EditWait02Qmax->setText(U(Pattern(s.Wait02Qmax, 2)));
  EditWaitQmin->setText(U(Pattern(s.WaitQmin, 2)));
  CheckBoxEnableHerm->setChecked(s.EnableHerm);
  CheckBoxEnableQmax->setChecked(s.EnableQmax);
  CheckBoxEnable02Qmax->setChecked(s.Enable02Qmax);
  CheckBoxEnableQmin->setChecked(s.EnableQmin);
  CheckBoxEnableCorrToCnt->setChecked(s.EnableCorrToCnt);
  CheckBoxEnableRampaUp->setChecked(s.EnableRampaUp);
  EditVolumeQmax->setText(U(Pattern(s.VolumeQmax, 2)));
  EditVolume02Qmax->setText(U(Pattern(s.Volume02Qmax, 2)));
  EditVolumeQmin->setText(U(Pattern(s.VolumeQmin, 2)));
  EditPumpTime->setText(U(Pattern(s.PumpTime, 2)));
  EditPressureTime->setText(U(Pattern(s.PressureTime, 2)));
  // Shown without a sign: a stored -1 reads 65535, and GetSettings turns it back the same way.
  EditAtmAddon->setText(QString::number(static_cast<uint16_t>(s.AtmAddon)));
  EditPressureProcent->setText(U(Pattern(s.PressureProcent, 2)));
  CheckBoxDebugMode->setChecked(s.DebugMode);
  CheckBoxSelOperatorOnStart->setChecked(s.SelOperatorOnStart);
  CheckBoxUseBrelok->setChecked(s.UseBrelok);
  EditBrelokNum->setText(QString::number(s.BrelokNum));
  CheckBoxPlaySound->setChecked(s.PlaySound);
  CheckBoxEnableKapriumButtons->setChecked(s.EnableKapriumButtons);
  CheckBoxClearComensationOnStart->setChecked(s.ClearComensationOnStart);
  CheckBoxOpenClapans->setChecked(s.OpenClapans);
}

bool TKapriumSetup::Refuse(QLineEdit* edit, const std::string& message) {
  // The page of the field is shown and the field focused for mending.
  for (QWidget* w = edit; w; w = w->parentWidget()) {
    // QTabWidget keeps its pages in an inner stack, so the tab widget is the grandparent of a
    // page. The climb goes on after a hit, which opens nested pages: for EditPogQmin2_3 first the
    // flow tab, then the tab of the place errors.
    if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
      const int index = tabs->indexOf(w);
      if (index >= 0) tabs->setCurrentIndex(index);
    }
  }
  // Page and focus are set before the message, so the field is already visible behind it and ready
  // for typing once it is closed.
  edit->setFocus();
  edit->selectAll();
  Box("Внимание", message, MB_OK | MB_ICONWARNING);
  return false;
}

std::optional<STAND_SETTINGS> TKapriumSetup::GetSettings() {
  // Work goes on in a copy; settings_ takes it only at the end, so a refused field leaves the last
  // good record whole.
  STAND_SETTINGS s = settings_;
  // The entries point into s, so s has to stay in place while the list is used. The fields are
  // checked in list order, and the first bad one ends the check with a single message.
  std::vector<Field> fields = {{EditQmax, &s.Qmax, 5, 0, 1000},
                               {EditQmid, &s.Qmid, 6, 0, 1000},
                               {EditQmin, &s.Qmin, 7, 0, 1000}};
  // The same ramp and flow order as in SetSettings, here with pointers that can be written
  // through.
  double* pog[2][3] = {{s.PogMax, s.Pog02Max, s.PogMin}, {s.PogMax2, s.Pog02Max2, s.PogMin2}};
  for (int ramp = 0; ramp < 2; ++ramp)
    for (int flow = 0; flow < 3; ++flow)
      for (int place = 0; place < 8; ++place)
        fields.push_back({EditPog[static_cast<size_t>(ramp * 24 + flow * 8 + place)], &pog[ramp][flow][place], 2,
                          -100, 100});
  // Matches the order of EditCompensation, so index 4 is the 0.2 Qmax value of ramp 2 in both.
  double* comp[6] = {&s.CompensationQMaxRamp1, &s.Compensation02QMaxRamp1, &s.CompensationQMinRamp1,
                     &s.CompensationQMaxRamp2, &s.Compensation02QMaxRamp2, &s.CompensationQMinRamp2};
  for (size_t i = 0; i < 6; ++i) fields.push_back({EditCompensation[i], comp[i], 2, -100, 100});
  for (const Field& f : std::initializer_list<Field>{{EditWaitQmax, &s.WaitQmax, 2, -100, 100},
                                                     {EditWait02Qmax, &s.Wait02Qmax, 2, -100, 100},
                                                     {EditWaitQmin, &s.WaitQmin, 2, -100, 100},
                                                     {EditVolumeQmax, &s.VolumeQmax, 2, 0, 100000},
                                                     {EditVolume02Qmax, &s.Volume02Qmax, 2, 0, 100000},
                                                     {EditVolumeQmin, &s.VolumeQmin, 2, 0, 100000},
                                                     {EditPumpTime, &s.PumpTime, 2, 0, 86400},
                                                     {EditPressureTime, &s.PressureTime, 2, 0, 86400},
                                                     {EditPressureProcent, &s.PressureProcent, 2, 0, 100}})
    fields.push_back(f);
  // A field that is no number of its range is refused with its range, not
  // taken as 0: a flow or volume of 0 would spoil every run after it.
  for (const Field& f : fields) {
    const std::string text = Text(f.edit);
    // Both bounds come from the entry: errors and compensations may be negative down to -100,
    // while flows, volumes and times start at 0.
    const std::optional<double> v = foundation::ReadFieldDecimal(text, f.min, f.max);
    if (!v) {
      Refuse(f.edit, foundation::FieldRangeMessage(text, f.min, f.max, f.decimals));
      return std::nullopt;
    }
    *f.value = *v;
  }
  const std::string atm = Text(EditAtmAddon);
  const std::optional<int64_t> atm_value = foundation::ReadFieldInteger(atm, 0, 65535);
  if (!atm_value) {
    Refuse(EditAtmAddon, foundation::FieldRangeMessage(atm, 0, 65535));
    return std::nullopt;
  }
  // Goes through the unsigned type to keep the 16 bits: 40000 is stored as -25536, and SetSettings
  // shows it as 40000 again.
  s.AtmAddon = static_cast<int16_t>(static_cast<uint16_t>(*atm_value));
  const std::string fob = Text(EditBrelokNum);
  // The range is that of the field itself, so the cast below loses nothing.
  const std::optional<int64_t> fob_value = foundation::ReadFieldInteger(fob, INT32_MIN, INT32_MAX);
  if (!fob_value) {
    Refuse(EditBrelokNum, foundation::FieldRangeMessage(fob, INT32_MIN, INT32_MAX));
    return std::nullopt;
  }
  s.BrelokNum = static_cast<int32_t>(*fob_value);
  s.SetRampText(EditRampaText->text().toStdString());
  s.EnableHerm = CheckBoxEnableHerm->isChecked();
  s.EnableQmax = CheckBoxEnableQmax->isChecked();
  s.Enable02Qmax = CheckBoxEnable02Qmax->isChecked();
  s.EnableQmin = CheckBoxEnableQmin->isChecked();
  s.EnableCorrToCnt = CheckBoxEnableCorrToCnt->isChecked();
  s.EnableRampaUp = CheckBoxEnableRampaUp->isChecked();
  s.DebugMode = CheckBoxDebugMode->isChecked();
  s.SelOperatorOnStart = CheckBoxSelOperatorOnStart->isChecked();
  s.UseBrelok = CheckBoxUseBrelok->isChecked();
  s.PlaySound = CheckBoxPlaySound->isChecked();
  s.EnableKapriumButtons = CheckBoxEnableKapriumButtons->isChecked();
  s.ClearComensationOnStart = CheckBoxClearComensationOnStart->isChecked();
  s.OpenClapans = CheckBoxOpenClapans->isChecked();
  // Runs on the finished record and before it is stored, so settings_ and the caller get the same
  // volumes. They may therefore differ from the texts in the fields.
  gasstand::ApplyVolumeMinimums(s);
  settings_ = s;
  return s;
}

// Kept apart from the settings record: mSetupClick takes the password from the window part of the
// store and puts it back there.
void TKapriumSetup::SetPassword(const std::string& password) { EditPassword->setText(U(password)); }
std::string TKapriumSetup::GetPassword() const { return EditPassword->text().toStdString(); }

// The buttons.

void TKapriumSetup::ButtonDefaultClick() {
  // Writes into the widgets only; the record follows when GetSettings next runs, and Cancel still
  // drops it all. The middle flow of 1,200 is 0.2 of 6,000, so a new Qmax here needs a new middle
  // value too.
  EditQmax->setText(U("6,000"));
  EditQmid->setText(U("1,200"));
  EditQmin->setText(U("0,040"));
  EditVolumeQmax->setText(U("50,0"));
  EditVolume02Qmax->setText(U("20,0"));
  EditVolumeQmin->setText(U("3,5"));
  for (QCheckBox* c : {CheckBoxEnableHerm, CheckBoxEnableQmax, CheckBoxEnable02Qmax, CheckBoxEnableQmin,
                       CheckBoxEnableCorrToCnt})
    c->setChecked(true);
  // Raising the ramp is the one step switched off; opening the valves, the expected errors and the
  // compensations are left as they are.
  CheckBoxEnableRampaUp->setChecked(false);
}

void TKapriumSetup::ButtonZeroClick(int ramp) {
  // The ramp counts from 1: ramp 2 clears the fields 3 to 5.
  for (int i = 0; i < 3; ++i) EditCompensation[static_cast<size_t>((ramp - 1) * 3 + i)]->setText(U("0,00"));
}

void TKapriumSetup::StepEditValue(double step) {
  for (QLineEdit* e : EditCompensation) {
    // A field that is no number stays as typed for the operator to mend.
    const std::optional<double> v = foundation::ReadFieldDecimal(Text(e), -100, 100);
    if (!v) continue;
    // Rounding to two digits at each step keeps the binary error of 0.01 from adding up: 0,25
    // becomes 0,26 exactly as shown. The range is tested on the value read and not on the sum;
    // GetSettings tests the result at OK.
    e->setText(U(Pattern(*v + step, 2)));
  }
}

void TKapriumSetup::ButtonAssociateRMPClick() {
  gasstand::FileAssociation association;
  // The path of the running program is what gets registered for the extension.
  association.program = GetExeFileName();
  association.extension = ".rmp";
  association.type_name = "RMP_file";
  association.description = "Файл калибровки на стенде KAPRIUM";
  std::string failed;
  // On failure the second argument supplies the file name for the message.
  if (!gasstand::RegisterFileAssociation(association, &failed)) {
    Box("Ошибка", "Не удалось записать файл " + failed, MB_OK | MB_ICONERROR);
    return;
  }
  Box("Сообщение", "Файлы RMP теперь можно открывать двойным щелчком мышки...", MB_OK);
}

void TKapriumSetup::ButtonShortCutClick() {
  // Without the radio block window there is no connection to name.
  if (stand_) stand_->CreateShortcut("Калибровка KAPRIUM", " -irbaskap");
}

void TKapriumSetup::ButtonAddOperatorClick() {
  const int row = ValueListEditor1->rowCount();
  // The row exists only in the grid until OK, and one left without name and password is dropped by
  // OperatorRows. The items are created so that both cells exist at once, and the cursor goes to
  // the name.
  ValueListEditor1->insertRow(row);
  ValueListEditor1->setItem(row, 0, new QTableWidgetItem);
  ValueListEditor1->setItem(row, 1, new QTableWidgetItem);
  ValueListEditor1->setCurrentCell(row, 0);
}

void TKapriumSetup::LoadOperators(const TFastIniFile& ini, const std::string& section) {
  // The list is replaced, not added to.
  ValueListEditor1->setRowCount(0);
  // Keys are counted from Operator0 without gaps, and the first missing or blank name ends the
  // list. That blank is the mark SaveOperators writes, so entries of an older, longer list behind
  // it are not read.
  for (int n = 0;; ++n) {
    const std::string key = "Operator" + std::to_string(n);
    if (!ini.ValueExists(section, key)) break;
    const QString name = U(ini.ReadString(section, key, ""));
    if (name.trimmed().isEmpty()) break;
    const int row = ValueListEditor1->rowCount();
    ValueListEditor1->insertRow(row);
    ValueListEditor1->setItem(row, 0, new QTableWidgetItem(name));
    ValueListEditor1->setItem(row, 1, new QTableWidgetItem(U(ini.ReadString(section, "Pass" + std::to_string(n), ""))));
  }
}

namespace {

// The operator rows as "name=password" texts cut to 127 characters; a row
// with neither name nor password has no "=" and is left out.
std::vector<std::pair<std::string, std::string>> OperatorRows(const QTableWidget* table) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int row = 0; row < table->rowCount(); ++row) {
    const QTableWidgetItem* name = table->item(row, 0);
    const QTableWidgetItem* pass = table->item(row, 1);
    const QString n = name ? name->text() : QString(), p = pass ? pass->text() : QString();
    if (n.isEmpty() && p.isEmpty()) continue;
    // The limit covers name, "=" and password together: a name of 100 characters leaves 26 for the
    // password.
    const QString text = (n + "=" + p).left(127);
    // The split is at the first "=", so a name cannot hold one: name "a=b" with password "c" comes
    // back as "a" and "b=c".
    const qsizetype eq = text.indexOf('=');
    rows.emplace_back(text.left(eq).toStdString(), text.mid(eq + 1).toStdString());
  }
  return rows;
}

}  // namespace

void TKapriumSetup::SaveOperators() {
  if (!ParamsIni) return;
  // Empty rows are already gone, so the numbers written below have no gaps at which LoadOperators
  // would stop early.
  const auto rows = OperatorRows(ValueListEditor1);
  size_t n = 0;
  for (; n < rows.size(); ++n) {
    ParamsIni->WriteString(gasstand::kOperatorSection, "Operator" + std::to_string(n), rows[n].first);
    ParamsIni->WriteString(gasstand::kOperatorSection, "Pass" + std::to_string(n), rows[n].second);
  }
  // The end mark. When five operators shrink to three, Operator3 becomes blank and the old
  // Operator4 is never reached.
  ParamsIni->WriteString(gasstand::kOperatorSection, "Operator" + std::to_string(n), "");
}

// GetSettings is asked first, and if it refuses, GetConnection is not called, so one press brings
// one message at most.
void TKapriumSetup::ButtonOKClick() {
  // A refused field keeps the dialog open for mending.
  if (!GetSettings() || !GetConnection()) return;
  // Written after both checks have passed, so a refused field leaves the stored operators as they
  // were.
  SaveOperators();
  // The value that mSetupClick compares with.
  done(1);
}

void TKapriumSetup::BitBtnKapKalibClick() {
  if (stand_) stand_->OpenCompensationCalibration();
  // Ends like Cancel: edits made in the dialog are dropped, since mSetupClick takes a result of 1
  // only.
  done(2);
}

// Export and import.

gasstand::StandSetupData TKapriumSetup::SetupData() {
  gasstand::StandSetupData data;
  // Taken from the last stored record, not from the fields. The export calls GetSettings first to
  // bring it up to date; the import does not and uses it as a base.
  data.settings = settings_;
  data.password = GetPassword();
  data.stend_kaprium = CheckBoxStendKAPRIUM->isChecked();
  data.panel_info = CheckBoxPanelInfo->isChecked();
  data.podrobno = CheckBoxPodrobno->isChecked();
  data.show_pressure_izb = CheckBoxShowPressureIzb->isChecked();
  data.com_port = GetComPort();
  data.type = GetConnectionType();
  data.remote_adr = Text(ShownAddressEdit());
  const QLineEdit* port = ShownPortEdit();
  // A port that cannot be read counts as 0 here instead of being refused, because the import gets
  // to this point without a check. For the export GetConnection has already passed the text.
  data.remote_port = port ? static_cast<int>(foundation::ReadFieldInteger(Text(port), 0, 65535).value_or(0)) : 0;
  data.operators = OperatorRows(ValueListEditor1);
  return data;
}

bool TKapriumSetup::SpeedButtonExportClick() {
  DialogRequest save;
  save.kind = "savefile";
  save.caption = "Экспорт всех настроек в файл...";
  save.text = kSettingsFilter;
  save.value = "ini";
  save.flags = MB_OKCANCEL;
  const DialogAnswer chosen = foundation::RunDialog(save);
  if (chosen.button != IDOK || chosen.value.empty()) return false;
  // The file carries what the fields show: a refused field writes nothing.
  if (!GetSettings() || !GetConnection()) return false;
  // Relies on the GetSettings call just above, which stored the checked fields in settings_.
  gasstand::StandSetupData data = SetupData();
  gasstand::SensorTables tables;
  if (stand_) {
    // These point at the stand's own tables, so the export carries what is in use there, without
    // rows typed in the sensors window and not applied.
    tables.temp1 = &stand_->Store().temp1_table;
    tables.temp2 = &stand_->Store().temp2_table;
    tables.pressure = &stand_->Store().pressure_table;
  }
  if (!gasstand::ExportStandSettings(chosen.value, data, tables)) {
    // A full disk leaves a file of that name as it was.
    Box("Ошибка", "Не удалось записать файл " + chosen.value, MB_OK | MB_ICONERROR);
    return false;
  }
  // The dialog stays open; true tells the caller that the file was written.
  return true;
}

void TKapriumSetup::ShowSetupData(const gasstand::StandSetupData& data) {
  SetSettings(data.settings);
  SetPassword(data.password);
  CheckBoxStendKAPRIUM->setChecked(data.stend_kaprium);
  CheckBoxPanelInfo->setChecked(data.panel_info);
  CheckBoxPodrobno->setChecked(data.podrobno);
  CheckBoxShowPressureIzb->setChecked(data.show_pressure_izb);
  SelectComPort(data.com_port);
  // Before the port: ShownPortEdit below picks the field by the page that is shown.
  SetConnectionType(data.type);
  SetRemoteAddress(data.remote_adr);
  // Null on the local port page, where the imported port has no field to go to.
  if (QLineEdit* port = ShownPortEdit()) port->setText(QString::number(data.remote_port));
  // The imported operators take the place of the listed ones, but only in the grid; ParamsIni gets
  // them at OK.
  ValueListEditor1->setRowCount(0);
  for (const auto& [name, pass] : data.operators) {
    const int row = ValueListEditor1->rowCount();
    ValueListEditor1->insertRow(row);
    ValueListEditor1->setItem(row, 0, new QTableWidgetItem(U(name)));
    ValueListEditor1->setItem(row, 1, new QTableWidgetItem(U(pass)));
  }
}

bool TKapriumSetup::SpeedButtonImportClick() {
  DialogRequest open;
  open.kind = "openfile";
  open.caption = "Импорт всех настроек из файла...";
  open.text = kSettingsFilter;
  open.flags = MB_OKCANCEL;
  const DialogAnswer chosen = foundation::RunDialog(open);
  // A cancelled dialog and an empty name both end here before anything is read.
  if (chosen.button != IDOK || chosen.value.empty()) return false;
  if (!QFileInfo(U(chosen.value)).isFile()) {
    Box("ВНИМАНИЕ", "Файл \"" + chosen.value + "\" не найден", MB_OK | MB_ICONWARNING);
    return false;
  }
  // Read only: the chosen file is never written back.
  TFastIniFile file(chosen.value);
  // The import fills this local copy, so each of the failures below can return with the widgets
  // untouched.
  gasstand::StandSetupData data = SetupData();
  // The defaults of the missing keys: the values as last filled or
  // exported, not the edits made since.
  if (!gasstand::ImportStandSettings(file, data)) {
    Box("ВНИМАНИЕ", gasstand::kNoSettingsDataText, MB_OK | MB_ICONWARNING);
    return false;
  }
  // A damaged file is taken whole or not at all.
  const std::string damaged = gasstand::DamagedSettingsValue(file);
  if (!damaged.empty()) {
    Box("ВНИМАНИЕ",
        "Файл настроек повреждён: значение " + damaged + " не является числом.\nНастройки не изменены.",
        MB_OK | MB_ICONWARNING);
    return false;
  }
  // The first change to the dialog, made after all the checks. The stand's settings still wait for
  // OK.
  ShowSetupData(data);
  // Asked separately because the answer acts at once: on yes the tables are read straight into the
  // stand's store, and a later Cancel does not bring the old ones back. On no the imported
  // settings stay in the dialog all the same.
  if (gasstand::HasSensorTables(file) && stand_) {
    DialogRequest ask;
    ask.caption = "ВНИМАНИЕ";
    ask.text = "Загружать калибровочные данные датчиков?...";
    ask.flags = MB_YESNO | MB_ICONQUESTION;
    if (foundation::RunDialog(ask).button == IDYES)
      gasstand::ImportSensorTables(file, {&stand_->Store().temp1_table, &stand_->Store().temp2_table,
                                          &stand_->Store().pressure_table});
  }
  return true;
}

// The stand window's side.

void TIrbasStend::mSetupClick() {
  // The same gate as for the sensors window: one confirmation opens both.
  if (!SetupPasswordConfirmed()) return;
  // The record taken back carries the meter type as typed, even when its
  // edit was not left yet.
  EditTypeExit();
  // Lives on the stack past ExecModal, so its widgets can still be read after it has closed.
  TKapriumSetup dialog(this, this);
  dialog.SetConnection(store_.link);
  dialog.SetSettings(store_.settings);
  dialog.SetPassword(store_.window.SetupPassword);
  dialog.CheckBoxStendKAPRIUM->setChecked(store_.window.PanelKAPRIUM);
  dialog.CheckBoxPanelInfo->setChecked(store_.window.PanelInfo);
  dialog.CheckBoxPodrobno->setChecked(store_.window.Podrobno);
  dialog.CheckBoxShowPressureIzb->setChecked(store_.window.ShowPressureIzb);
  // 1 comes from ButtonOKClick alone. Cancel and the stand calibration button give 2, and closing
  // the window gives 0.
  if (foundation::ExecModal(dialog) != 1) return;
  // ButtonOKClick has already passed the same texts; they are read again because the dialog hands
  // back only a number. The test below keeps an empty optional from being used.
  const std::optional<gasstand::STAND_SETTINGS> settings = dialog.GetSettings();
  const std::optional<gasstand::LINK_SETTINGS> link = dialog.GetConnection();
  if (!settings || !link) return;
  // Nothing in the store has changed up to here, so leaving earlier keeps every setting.
  store_.window.PanelKAPRIUM = dialog.CheckBoxStendKAPRIUM->isChecked();
  store_.window.PanelInfo = dialog.CheckBoxPanelInfo->isChecked();
  store_.window.Podrobno = dialog.CheckBoxPodrobno->isChecked();
  store_.window.ShowPressureIzb = dialog.CheckBoxShowPressureIzb->isChecked();
  // Reads the four switches from the store, so it has to follow their assignment.
  ApplyViewSwitches();
  store_.window.SetupPassword = dialog.GetPassword();
  store_.settings = *settings;
  // The run keeps its own copy of the settings and would otherwise go on with the old ones.
  run_->settings = store_.settings;
  // A reference, not a copy: the comparison has to be finished before store_.link is overwritten.
  const gasstand::LINK_SETTINGS& old = store_.link;
  // The link is rebuilt only if one of the four parts differs, so an OK for other settings does
  // not break a running connection.
  if (link->ConnectionType != old.ConnectionType || link->GetRemoteAdr() != old.GetRemoteAdr() ||
      link->ComPort != old.ComPort || link->RemotePort != old.RemotePort) {
    store_.link = *link;
    // The new settings go in before the reconnect is asked for, so that it finds them.
    link_->SetSettings(store_.link);
    link_->RequestReconnect();
  }
  link_->SetButtonSwitch(store_.settings.EnableKapriumButtons);
  places_->SetOpenValves(store_.settings.OpenClapans);
  // First on for the ordinary case. While KapriumPoverka exists the call below turns them off
  // again and the run's EnableCorrToCnt is forced to 0, whatever the dialog was set to.
  ShowCorrToCntChecks(true);
  if (KapriumPoverka) {
    ShowCorrToCntChecks(false);
    run_->run.EnableCorrToCnt = 0;
  }
}

void TIrbasStend::ApplyViewSwitches() {
  const bool picture = !PanelStend->picture.isNull();
  // The switch alone is not enough: without a loaded picture the stand tab stays hidden even when
  // it is asked for.
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetKaprium), picture && store_.window.PanelKAPRIUM);
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetPodrobno), store_.window.Podrobno);
  // PanelInfo gives way to PanelLoaded. isHidden tells whether the panel itself was hidden;
  // !isVisible would also be true while the whole window is not shown yet.
  PanelInfo->setVisible(store_.window.PanelInfo && PanelLoaded->isHidden());
  EditPressIzb->setVisible(store_.window.ShowPressureIzb);
  LabelPressIzb->setVisible(store_.window.ShowPressureIzb);
}

void TIrbasStend::OpenCompensationCalibration() { OpenCompensation(true); }

bool TIrbasStend::CreateShortcut(const std::string& name, const std::string& extra) {
  // With no shortcut handler set the answer is false and nothing is called.
  return options_.shortcut && options_.shortcut(name, extra);
}

// Finds the menu by its caption, the same text InstallSensorsMenu uses, so a new caption must be
// changed in both. Null comes back only when there is no menu bar; a missing menu is added.
QMenu* TIrbasStend::SetupMenuOfBar() {
  auto* bar = findChild<QMenuBar*>("MainMenu1");
  if (!bar) return nullptr;
  QMenu* menu = nullptr;
  for (QAction* a : bar->actions())
    if (a->menu() && a->text() == U("Настройка")) menu = a->menu();
  return menu ? menu : bar->addMenu(U("Настройка"));
}

void TIrbasStend::InstallSetupMenu() {
  QMenu* menu = SetupMenuOfBar();
  if (!menu) return;
  // Null for an empty menu, in which case insertAction appends.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  auto* item = new QAction(U("&Настройки программы..."), menu);
  item->setObjectName("mSetup");
  menu->insertAction(first, item);
  connect(item, &QAction::triggered, this, [this] { mSetupClick(); });
  // Added at the end: with the sensors item already in place the menu reads settings, sensors,
  // operator.
  QAction* op = menu->addAction(U("&Оператор..."));
  op->setObjectName("mSelOperator");
  connect(op, &QAction::triggered, this, [this] { mSelOperatorClick(); });
}

}  // namespace gasstand_ui
