/*
 * Runs the modal workbench of a TDV-E radio block: it shows the packets heard, queues tasks and
 * draws the retransmitter network. The constructor builds widgets and menus and identifies the
 * block; FormCreate then loads the settings, joins send path, task queue, answer handler, receive
 * path and programmer by callbacks, and starts the receivers and timers near its end. Receivers
 * post their events to the window, where TakePackets empties the shared ring into the receive path
 * and on to the companion windows. Timer1Timer paces sending and time-outs. FormClose stores the
 * settings while the widgets still exist, and the receivers stop before the members they use go.
 */
#include "devkit/device_write.h"
#include "radiobench/ui/gpne_form.h"
#include "platform/ticks.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/counter_dialogs.h"
#include "radiocounters/ui/cnt_windows.h"
#include "radiocounters/ui/graph_fon.h"
#include "radiocounters/fobs/ui/breloks_form.h"
#include "foundation/ui/widget_functions.h"

#include "controllers/firmware_files.h"
#include "foundation/access_password.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasverify/meter_commands.h"
#include "gasverify/ui/archive_upload_form.h"
#include "gasverify/ui/flow_measure_form.h"
#include "gasverify/ui/fan_drive_form.h"
#include "gasverify/ui/kalib_form.h"
#include "gasverify/ui/temperature_test_form.h"
#include "radiobench/ui/retrans_setup_forms.h"
#include "radio/bench/retrans_setup_merge.h"
#include "radio/counters/tile_block_write.h"
#include "radiobench/ui/tdvk_counter_write.h"
#include "radiobench/ui/fnvpk_page.h"
#include "radio/frames/block_id_field.h"
#include "radio/packet_fanout.h"
#include "radionet/scanner/ui/frscan_form.h"
#include "radio/frames/rtr_meters.h"
#include "radio/frames/ui/retrans_tile.h"
#include "platform/safe_file.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/text_view_form.h"
#include "radio/radio_requests.h"
#include "radiobench/ui/tdve_setup_page.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "foundation/ui/gradients.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/process_functions.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/sound/wave_playback.h"
#include "foundation/stored_number.h"
#include "radio/packet_catalogue.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "electricity/ui/merc_radio_forms.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "radio/bench/device_tdve.h"
#include "radio/bench/packet_file_io.h"
#include "radio/bench/task_from_packet.h"
#include "radio/packet_files.h"
#include "radio/server/radio_server.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/packet_grid_delegate.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/paint_box.h"
#include "radiobench/ui/gpne_log.h"
#include "radiobench/ui/tdve_porog.h"
#include "radiobench/ui/tdvk_gpnr.h"
#include "radio/bench/tdvk_serial_list.h"
#include "radio/frames/ui/workbench_tiles.h"
#include "foundation/https/ftp_transfer.h"
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include "radiobench/ui/register_radio.h"
#include "radiobench/ui/tdve_lst.h"
#include "radio/server/ui/radio_server_test.h"
#include "radio/server/ui/server_tools.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "site/site_list.h"

namespace {
// Describes the threshold write to devkit::SendWrite; mPorogClick passes it together with the
// lambda that does the writing.
DEVKIT_WRITE_ACTION(kTdveThresholdWrite, "radio", "tdve_threshold", "Настройка порога блока ТДВ-Э", "Записать");
}  // namespace

// Set by ShowTdveWorkbench after the constructor has returned and cleared after the form is
// destroyed, so it is still null while FormCreate runs. The stand's callbacks and the meter radio
// look it up at call time and must accept null.
TGpnE* GpnE = nullptr;

namespace {
// The engineer's surname is confirmed once in a run of the program.
bool gpne_naladchik_confirmed = false;
}  // namespace

namespace {

// The two keys RegisterRadio files the workbench under: the instrument type for the window opener,
// the kind for the line block's test command.
constexpr uint32_t kGpnETdveInstrumentType = 21;
constexpr uint8_t kGpnETdveKind = 41;

// Section of the graph's own settings. When the file does not have it yet, FormCreate gives the
// graph kind 2 instead of a stored one.
constexpr const char* kGpnEGraphSection = "GraphGPNE";

// Shows a message box through the program's dialog runner and returns the button pressed, so
// callers compare the result with IDYES. The text comes first and the caption second.
int GpnEBox(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest box;
  box.caption = caption;
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

// The graph's value labels: the level text of the workbench's level mode
// (the graph's tag).
const char* GpnELevelLabel(int32_t value, int32_t mode) {
  // The text lives in a thread-local string because a bare pointer is returned: it stays good
  // until the next call on the same thread. The upper bound is applied before the cast, so a value
  // of 300 is labelled as 255 and not as 44; zero and negative values get an empty label.
  thread_local std::string text;
  text = value <= 0 ? std::string() : radio::RssiByKindText(static_cast<uint8_t>(std::min(value, 255)), mode);
  return text.c_str();
}

// The quality of the received packets in percent with three decimals and
// the user's separator; below 1 % the integer digit is left out.
std::string GpnEQualityText(double percent) {
  // With a comma as separator 0.532 is formatted as "0,532" and comes out as ",532 %", while 95
  // keeps its digits as "95,000 %". The test looks for a zero directly followed by the separator,
  // so a leading zero is dropped in that one form.
  std::string text = FormatFloat3(static_cast<float>(percent));
  if (text.size() > 1 && text[0] == '0' && text[1] == foundation::SystemDecimalSeparator()) text.erase(0, 1);
  return text + " %";
}

// An index outside the site table gives an empty name. That includes the -1 RegisterRadio passes
// for a window opened without a site, so callers can append the result without testing the index
// first.
std::string GpnESiteName(int index) {
  return index >= 0 && index < SiteCount ? SiteRecords[index].Name : std::string();
}

}  // namespace

// A null connection or ini and an empty folder are replaced by the program's own ones. The ini
// pointer is kept and used again when FormClose stores the settings, so the file object has to
// outlive the window. A negative site index stands for no site.
TGpnE::TGpnE(QWidget* owner, uint8_t line_address, int site_index, TZVDConnection* connection, TFastIniFile* ini,
             const std::string& program_folder, const std::string& data_folder)
    : QDialog(owner),
      bench_(connection ? connection : CurrentConnection, line_address),
      site_index_(site_index),
      ini_(ini ? ini : ParamsIni),
      program_folder_(program_folder.empty() ? ProgramFolder : program_folder),
      data_folder_(data_folder.empty() ? DataFolder : data_folder) {
  setObjectName(radio::kWorkbenchSection);
  setWindowTitle(foundation::U("ТДВ-Э  (Этажный)"));
  // The whole command line is copied, the program itself included, which is why the searches in
  // FormShow, FormClose and mDMClick begin at index 1.
  for (const QString& argument : QCoreApplication::arguments()) start_arguments.push_back(argument.toStdString());
  foundation::ShowOnTaskbar(this);
  // The form comes before the menus: BuildMenus fills MainMenu1 and connects actions to panels
  // made here. FormCreate, called at the end of the constructor, needs both, as it sets the menu
  // marks and the panels from the settings.
  BuildForm();
  BuildMenus();

  // The block's identification; a silent block leaves the caption as it is.
  if (bench_.Identify()) {
    setWindowTitle(windowTitle() + foundation::U(bench_.caption_suffix()));
    StatusBar1[1]->setText(foundation::U(bench_.version_text()));
  }
  StatusBar1[2]->setText(foundation::U(bench_.QualityText()));
  // The send page starts hidden to match the mShowSend mark, which is created unticked. Opening on
  // the state page also means that Timer1Timer keeps reception off until the operator turns to
  // another page.
  SetPageVisible(TabSheetSend, false);
  PageControl1->setCurrentWidget(TabSheetState);

  // The log has to exist before FormCreate, which may clear it and switch it on, and before the
  // callbacks set there, which use log_ without testing the pointer.
  log_ = std::make_unique<SERIAL_LOG>(data_folder_ + "ТДВ-К.log");
  log_->show_characters = 1;
  // FormCreate copies this path into the receive path, so it is set first. mSaveToFileClick and
  // ReplayPackets work on the same file later.
  packets_path_ = data_folder_ + "Packets.dat";
  radio::RotatePacketStore(data_folder_);
  radio::WriteTestResHeader(program_folder_, QDate::currentDate());
  FormCreate();
}

TGpnE::~TGpnE() {
  // FormDestroy: the threads go before the ring and the lists they use.
  if (!closed_) FormClose();
  // Removing the host returns the one that was installed. If that belongs to another window it is
  // put back, so this form takes away its own viewer commands and nobody else's.
  if (const auto* other = radio_viewer_ui::SetViewerCommandHost(nullptr); other != &viewer_commands_)
    radio_viewer_ui::SetViewerCommandHost(other);
  // With the server gone ServerRunning answers false. It goes before the receivers and the log
  // because its handler passes clients' lines into send_path_, which works through both.
  server_.reset();
  // The register page writes its profile list into the profiles file, which
  // goes with the members.
  delete FnvPkPage;
  FnvPkPage = nullptr;
  if (receivers_) receivers_->StopAll();
  receivers_.reset();
  log_.reset();
}

// Creates the pages and panels and connects their signals. Stored values come later, in
// FormCreate, whose setChecked and setText calls then run the handlers connected here; a handler
// added here must therefore cope with a window that is still being set up.
void TGpnE::BuildForm() {
  resize(1016, 588);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  top->setMenuBar(MainMenu1);
  auto* middle = new QHBoxLayout();
  top->addLayout(middle, 1);

  Panel1 = new foundation::TGrayGradientPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(121);
  auto* left = new QVBoxLayout(Panel1);
  SpeedButtonClose =
      devkit::MakeSpeedButton(Panel1, "SpeedButtonClose", "Закрыть", QStyle::SP_DialogCloseButton, this);
  left->addWidget(SpeedButtonClose);
  left->addWidget(new QLabel(foundation::U("Фильтр"), Panel1));
  CheckBoxFilter = new QCheckBox(foundation::U("Включить"), Panel1);
  CheckBoxFilter->setObjectName("CheckBoxFilter");
  CheckBoxFilter->setToolTip(foundation::U("Отображать пакеты только от одного блока..."));
  left->addWidget(CheckBoxFilter);
  EditFilter1 = new QLineEdit("8", Panel1);
  EditFilter1->setObjectName("EditFilter1");
  left->addWidget(EditFilter1);
  EditFilter2 = new QLineEdit("000", Panel1);
  EditFilter2->setObjectName("EditFilter2");
  left->addWidget(EditFilter2);
  // The validator just keeps the four arithmetic signs out of the two fields. Whether the text is
  // a number in range is decided in ReadFilter, which runs on each change of the text.
  for (QLineEdit* edit : {EditFilter1, EditFilter2})
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[^*+/-]*"), edit));
  connect(CheckBoxFilter, &QCheckBox::toggled, this, [this] { ReadFilter(); });
  connect(EditFilter1, &QLineEdit::textChanged, this, [this] { ReadFilter(); });
  connect(EditFilter2, &QLineEdit::textChanged, this, [this] { ReadFilter(); });
  left->addWidget(new QLabel(foundation::U("Пакетов"), Panel1));
  LabelPacketCounter = new QLabel("0", Panel1);
  LabelPacketCounter->setObjectName("LabelPacketCounter");
  left->addWidget(LabelPacketCounter);
  PanelErrorCRC = new QWidget(Panel1);
  PanelErrorCRC->setObjectName("PanelErrorCRC");
  auto* crc = new QVBoxLayout(PanelErrorCRC);
  crc->addWidget(new QLabel(foundation::U("Ошибок CRC"), PanelErrorCRC));
  LabelErrorCRC = new QLabel("0", PanelErrorCRC);
  LabelErrorCRC->setObjectName("LabelErrorCRC");
  crc->addWidget(LabelErrorCRC);
  left->addWidget(PanelErrorCRC);
  left->addStretch();
  middle->addWidget(Panel1);

  auto* right = new QVBoxLayout();
  middle->addLayout(right, 1);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  right->addWidget(PageControl1, 1);
  // Adds a page at the end of the tab control, so the order of the calls below is the order of the
  // tabs.
  auto page = [this](const char* name, const char* caption) {
    auto* w = new QWidget(PageControl1);
    w->setObjectName(name);
    PageControl1->addTab(w, foundation::U(caption));
    return w;
  };
  TabSheetState = page("TabSheetState", "Состояние");
  TabSheetPackets = page("TabSheetPackets", "Прием пакетов");
  TabSheetTdve = page("TabSheetTdve", "Настройка ТДВ-Э");
  TabSheetFnvPk = page("TabSheetFnvPk", "Настройка ФНВ-ПК-RF");
  TabSheetSend = page("TabSheetSend", "Послать радиопакет");
  TabSheetNet = page("TabSheetNet", "Радиосеть");

  // "Настройка ТДВ-Э": the receiver gives the line up for each exchange
  // (without receivers the line is the window's own).
  radio::TdveRadioSetup::Line setup_line;
  // The paused receiver is remembered, so resume releases that same one even if the default route
  // has changed in between. When there are receivers but none could be paused, false tells the
  // caller that the line is not free.
  setup_line.pause = [this] {
    if (!receivers_) return true;
    setup_paused_ = send_path_.PauseReceiverOf(send_path_.DefaultSendInfo());
    return setup_paused_ != nullptr;
  };
  setup_line.resume = [this] {
    if (setup_paused_) setup_paused_->SetPauseRequest(false);
    setup_paused_ = nullptr;
  };
  TdveSetupPage = new TTdveSetupPage(TabSheetTdve, bench_, std::move(setup_line),
                                     [this](const std::string& text) { ShowStatus(text); });
  auto* setup_layout = new QVBoxLayout(TabSheetTdve);
  setup_layout->setContentsMargins(0, 0, 0, 0);
  setup_layout->addWidget(TdveSetupPage);
  // "Настройка ФНВ-ПК-RF": the same EPROM access; profiles in
  // fnv-pk-profiles.ini of the program folder.
  fnvpk_profiles_ = std::make_unique<TFastIniFile>(program_folder_ + "fnv-pk-profiles.ini");
  TFnvPkPage::Host fnvpk;
  // Both accesses go through the setup object of the ТДВ-Э page, which was given the line
  // callbacks above. TdveSetupPage therefore has to exist whenever the register page reads or
  // writes, even on a block for which the ТДВ-Э tab is hidden.
  fnvpk.read_eprom = [this](uint8_t address, uint8_t& value) {
    return TdveSetupPage->setup().ReadEpromByte(address, value);
  };
  fnvpk.write_eprom = [this](uint8_t address, uint8_t value) {
    return TdveSetupPage->setup().WriteEpromByte(address, value);
  };
  fnvpk.status = [this](const std::string& text) { ShowStatus(text); };
  fnvpk.profiles = fnvpk_profiles_.get();
  FnvPkPage = new TFnvPkPage(TabSheetFnvPk, std::move(fnvpk));
  auto* fnvpk_layout = new QVBoxLayout(TabSheetFnvPk);
  fnvpk_layout->setContentsMargins(0, 0, 0, 0);
  fnvpk_layout->addWidget(FnvPkPage);
  // Both setup pages load when their tab comes forward. The null test goes with the destructor,
  // which deletes the register page and clears the pointer while the tab control still exists.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheetTdve) TabSheetSetupShow();
    if (PageControl1->widget(index) == TabSheetFnvPk && FnvPkPage) FnvPkPage->TabSheetFnvPkSetupShow();
  });

  // "Радиосеть": the zone determination packets of three groups.
  auto* net = new QHBoxLayout(TabSheetNet);
  auto* net_panel = new QWidget(TabSheetNet);
  net_panel->setObjectName("PanelNetLeft");
  net_panel->setFixedWidth(240);
  auto* net_left = new QVBoxLayout(net_panel);
  net_left->setContentsMargins(0, 0, 0, 0);
  net->addWidget(net_panel);
  net->addStretch();
  // The zone groups live on the send page's "Зона маршрутизации"
  // (InstallSendPages); "Определить зоны" stays on this page.
  auto* zones = new QGroupBox(foundation::U("Определение зон"), TabSheetNet);
  zones->setObjectName("GroupBoxZona");
  GroupBoxZona = zones;
  auto* zone_grid = new QGridLayout(zones);
  zone_grid->addWidget(new QLabel(foundation::U("Номер блока"), zones), 0, 0);
  zone_grid->addWidget(new QLabel(foundation::U("Зона"), zones), 0, 1);
  zone_grid->addWidget(new QLabel(foundation::U("Уровень"), zones), 0, 2);
  const char* const zone_buttons[3] = {"BitBtnSendZM", "BitBtn6", "BitBtn7"};
  for (int g = 0; g < 3; ++g) {
    EditId[g] = new QLineEdit("0-0", zones);
    EditId[g]->setObjectName(QString("EditId%1").arg(g));
    UpDownZona[g] = new QSpinBox(zones);
    UpDownZona[g]->setObjectName(QString("UpDownZona%1").arg(g));
    // The ranges of these boxes and of the master number below fit one byte, since
    // BitBtnSendZMClick casts the values to uint8_t when it builds the zone packet.
    UpDownZona[g]->setRange(0, 255);
    UpDownLevel[g] = new QSpinBox(zones);
    UpDownLevel[g]->setObjectName(QString("UpDownLevel%1").arg(g));
    UpDownLevel[g]->setRange(0, 127);
    auto* send = new QPushButton(foundation::U("Послать"), zones);
    send->setObjectName(zone_buttons[g]);
    connect(send, &QPushButton::clicked, this, [this, g] { BitBtnSendZMClick(g); });
    zone_grid->addWidget(EditId[g], g + 1, 0);
    zone_grid->addWidget(UpDownZona[g], g + 1, 1);
    zone_grid->addWidget(UpDownLevel[g], g + 1, 2);
    zone_grid->addWidget(send, g + 1, 3);
  }
  zone_grid->addWidget(new QLabel(foundation::U("Номер мастера"), zones), 4, 0);
  UpDownMasterNum = new QSpinBox(zones);
  UpDownMasterNum->setObjectName("UpDownMasterNum");
  UpDownMasterNum->setRange(0, 255);
  zone_grid->addWidget(UpDownMasterNum, 4, 1);
  ButtonZona = new QPushButton(foundation::U("Определить зоны"), TabSheetNet);
  ButtonZona->setObjectName("ButtonZona");
  // Uses the first of the three rows: its block number, zone and level go out, together with the
  // common master number. The diagram menu's item does the same.
  connect(ButtonZona, &QPushButton::clicked, this, [this] { BitBtnSendZMClick(0); });
  net_left->addWidget(ButtonZona);
  CheckBoxDoDiagram = new QCheckBox(foundation::U("Диаграмма радиосети"), TabSheetNet);
  CheckBoxDoDiagram->setObjectName("CheckBoxDoDiagram");
  connect(CheckBoxDoDiagram, &QCheckBox::toggled, this, [this](bool on) { net_.do_diagram = on; });
  net_left->addWidget(CheckBoxDoDiagram);
  ShapeMaster = new QLabel(foundation::U("  Мастер  \n  00-0000  "), TabSheetNet);
  ShapeMaster->setObjectName("ShapeMaster");
  ShapeMaster->setAlignment(Qt::AlignCenter);
  ShapeMaster->installEventFilter(this);
  net_left->addWidget(ShapeMaster);
  LabelMasterInfo = new QLabel("---", TabSheetNet);
  LabelMasterInfo->setObjectName("LabelMasterInfo");
  net_left->addWidget(LabelMasterInfo);
  TabSheetNet->installEventFilter(this);
  TabSheetNet->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenuNet = new QMenu(TabSheetNet);
  PopupMenuNet->setObjectName("PopupMenuNet");
  const auto net_item = [this](const char* name, const char* caption, auto handler) {
    QAction* a = PopupMenuNet->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // An empty route and a cleared address leave both choices to AskRetransTable: it asks the
  // operator for a retransmitter and sends through the default receiver.
  pmAskRtrTable = net_item("pmAskRtrTable", "Запрос ретранслятора",
                           [this] { AskRetransTable(TTDVE{}, radio::ClearRetransAddr()); });
  pmDoDiagram = net_item("pmDoDiagram", "Определить зоны", [this] { BitBtnSendZMClick(0); });
  net_item("pmClearDiagram", "Очистить диаграмму сети", [this] { ClearRetransFrames(); });
  net_item("pmRepRetr", "Отчет по ретрансляторам", [this] { ShowNetReport(false); });
  net_item("pmRepCnt", "Отчет по радиоблокам", [this] { ShowNetReport(true); });
  // The two items that send are judged afresh at each opening: they stay grey until the start-up
  // count of the send path has reached 0. The reports and the clearing of the diagram need no
  // radio and stay available.
  connect(TabSheetNet, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const bool ready = send_path_.busy_countdown == 0;
    pmAskRtrTable->setEnabled(ready);
    pmDoDiagram->setEnabled(ready);
    PopupMenuNet->popup(TabSheetNet->mapToGlobal(at));
  });
  // The column is handed over before its stretch is added, so what InstallMasters puts into it
  // stands above the free space.
  InstallMasters(net_left);
  net_left->addStretch();
  ClearNetMarks();

  auto* state = new QVBoxLayout(TabSheetState);
  const char* const state_texts[8] = {"Крышка блока закрыта",
                                      "Не получен байт из приемного буфера",
                                      "Внешний тампер замкнут",
                                      "Есть байты в приемнике",
                                      "Есть байты в передатчике",
                                      "Принимался пакет с ошибочной CRC",
                                      "Радиоинтерфейс инициализирован",
                                      "Переполнен буфер приемника  (утерян пакет)"};
  for (int i = 0; i < 8; ++i) {
    StateBits[i] = new QLabel(foundation::U(state_texts[i]), TabSheetState);
    // Rows 0 and 2 are the tamper contacts, whose texts ShowTdveState rewrites with each state;
    // the other six keep the captions above and change colour alone. The index here is also the
    // index into the indicators that ShowTdveState receives.
    StateBits[i]->setObjectName(i == 0 ? "LabelTamperKont" : i == 2 ? "LabelTamperEx" : QString("LabelState%1").arg(i));
    StateBits[i]->setAutoFillBackground(true);
    state->addWidget(StateBits[i]);
  }
  // The bytes waiting in the block's receiver and transmitter.
  auto counter = [this, state](const char* caption, const char* label_name, const char* bar_name, QLabel*& label,
                               QProgressBar*& bar) {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(foundation::U(caption), TabSheetState));
    label = new QLabel("0", TabSheetState);
    label->setObjectName(label_name);
    row->addWidget(label);
    bar = new QProgressBar(TabSheetState);
    bar->setObjectName(bar_name);
    bar->setRange(0, 256);
    bar->setValue(0);
    bar->setTextVisible(false);
    row->addWidget(bar, 1);
    state->addLayout(row);
  };
  counter("Байт в приемнике", "LabelInRx", "ProgressBarInRx", LabelInRx, ProgressBarInRx);
  counter("Байт в передатчике", "LabelInTx", "ProgressBarInTx", LabelInTx, ProgressBarInTx);
  state->addStretch();

  auto* packets = new QHBoxLayout(TabSheetPackets);
  // Row 0 is the header, filled by FormResize and SetLevelMode, and packets start at row 1. That
  // is why the row handlers refuse row 0 and why a current row of 0 means that no packet has been
  // shown yet.
  StringGrid1 = new QTableWidget(101, 7, TabSheetPackets);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double-click on a packet opens it in a packet viewer.
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ViewPacketAtRow(row); });
  packets->addWidget(StringGrid1, 1);
  GridPainter = new TGpnEGridDelegate(StringGrid1);
  // The actions these callbacks test are made later, in BuildMenus, so a paint before that must
  // find a null pointer and not a stray one.
  GridPainter->UseColor = [this] { return mUseColor && mUseColor->isChecked(); };
  GridPainter->NewestRow = [this] { return receive_.current_row(); };
  // Gives the painter a pointer into the receive path's own row, with no copy made. It is meant
  // for the paint in progress, as the row is overwritten when its turn comes for another packet.
  // The header and rows beyond the store give null.
  GridPainter->RowPacket = [this](int row) -> const BUFFER_PACKET* {
    return row > 0 && row < radio::RadioReceivePath::kRows ? &receive_.row(row).packet : nullptr;
  };
  GridPainter->BlockMark = [this](int row) {
    return row > 0 && row < radio::RadioReceivePath::kRows && receive_.row(row).block_mark;
  };
  GridPainter->Relative = [this] { return mLevelLine2 && mLevelLine2->isChecked(); };
  GridPainter->Reference = [this] { return static_cast<uint8_t>(std::clamp(Graph->Level2Value, 0, 128)); };
  StringGrid1->setItemDelegate(GridPainter);
  StringGrid1->viewport()->installEventFilter(this);
  // Without tracking, Qt reports moves only while a button is held; eventFilter needs the others
  // as well to change the cursor near the level line.
  StringGrid1->viewport()->setMouseTracking(true);
  foundation::KeepColumnsInView(StringGrid1);
  PanelDevice = new QWidget(TabSheetPackets);
  PanelDevice->setObjectName("PanelDevice");
  PanelDevice->hide();
  packets->addWidget(PanelDevice);
  PanelTasks = new QWidget(TabSheetPackets);
  PanelTasks->setObjectName("PanelTasks");
  PanelTasks->setFixedWidth(180);
  packets->addWidget(PanelTasks);
  // The task panel: its two deletion buttons above the tiles, and its
  // pop-up menu (built with the menus).
  auto* task_column = new QVBoxLayout(PanelTasks);
  task_column->setContentsMargins(0, 0, 0, 0);
  task_column->setSpacing(2);
  auto task_button = [this, task_column](const char* name, const char* caption) {
    auto* button = new QPushButton(foundation::U(caption), PanelTasks);
    button->setObjectName(name);
    button->setFlat(true);
    button->setToolTip(foundation::U(caption));
    task_column->addWidget(button);
    return button;
  };
  SpeedButtonDelAll = task_button("SpeedButtonDelAll", "Удалить все задания");
  SpeedButtonDelOK = task_button("SpeedButtonDelOK", "Удалить выполненные задания");
  connect(SpeedButtonDelAll, &QPushButton::clicked, this, [this] { pmTaskClearClick(); });
  connect(SpeedButtonDelOK, &QPushButton::clicked, this, [this] { pmDeleteTaskReadyClick(); });
  // The panel is as wide as its widest button's caption.
  PanelTasks->setFixedWidth(
      std::max({180, SpeedButtonDelAll->sizeHint().width(), SpeedButtonDelOK->sizeHint().width()}));
  // This panel has no layout of its own: SyncTaskTiles sets each tile's geometry from the position
  // the queue computed. Adding a layout here would fight with that.
  PanelTaskTiles = new QWidget(PanelTasks);
  PanelTaskTiles->setObjectName("PanelTaskTiles");
  task_column->addWidget(PanelTaskTiles, 1);

  PanelGraph = new QWidget(this);
  PanelGraph->setObjectName("PanelGraph");
  PanelGraph->setFixedHeight(187);
  right->addWidget(PanelGraph);
  auto* graph_box = new QVBoxLayout(PanelGraph);
  graph_box->setContentsMargins(0, 0, 0, 0);
  Graph = new TFrameGraph(PanelGraph);
  Graph->setObjectName("FrameGraph");
  Graph->MaxValue = 127;
  graph_box->addWidget(Graph);
  Graph->PaintBox1->OnMouseMove = [this](QMouseEvent* e) { PanelGraphMouseMove(static_cast<int>(e->position().x())); };
  Graph->PaintBox1->OnMouseDown = [this](QMouseEvent* e) { PanelGraphMouseDown(static_cast<int>(e->position().x())); };

  auto* status = new QHBoxLayout();
  // Label 0 holds the passing status messages, 1 the packet count, reading progress and graph
  // times, 2 the exchange quality, 3 levels and noise. Label 3 takes the spare width.
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    status->addWidget(StatusBar1[i], i == 3 ? 1 : 0);
  }
  top->addLayout(status);

  Timer1 = new QTimer(this);
  // The tick counts elsewhere rest on this interval: the 30 ticks of a status message, or of the
  // wait before sending, are about 3 seconds. Both timers are started at the end of FormCreate,
  // when the callbacks they lead to are set.
  Timer1->setInterval(100);
  Timer2 = new QTimer(this);
  Timer2->setInterval(3000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QDialog::reject);
}

// The mark is set before the caller connects anything, so the starting state runs no handler.
// Where that state needs an effect, FormCreate has to bring it about.
QAction* TGpnE::AddCheck(QMenu* menu, const char* name, const char* caption, bool checked) {
  QAction* a = menu->addAction(foundation::U(caption));
  a->setObjectName(name);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

// Builds the main menu, the task panel's menu and the grid's actions. The choice between triggered
// and toggled matters here: a click raises both, setChecked raises toggled alone and just on a
// real change. Actions that ask the operator something are therefore tied to triggered, marks that
// simply mirror a setting to toggled.
void TGpnE::BuildMenus() {
  mFile = MainMenu1->addMenu(foundation::U("&Файл"));
  mFile->setObjectName("mFile");
  QAction* save = mFile->addAction(foundation::U("Записать в файл..."));
  save->setObjectName("mSaveToFile");
  connect(save, &QAction::triggered, this, [this] { mSaveToFileClick(); });
  QAction* open = mFile->addAction(foundation::U("Открыть файл..."));
  open->setObjectName("mOpenFile");
  connect(open, &QAction::triggered, this, [this] { mOpenFileClick(); });
  QAction* shortcut = mFile->addAction(foundation::U("Создать ярлык окна на рабочем столе"));
  shortcut->setObjectName("mShortCut");
  connect(shortcut, &QAction::triggered, this, [this] { mShortCutClick(); });
  mFile->addSeparator();
  QAction* exit = mFile->addAction(foundation::U("Выход"));
  exit->setObjectName("mExit");
  connect(exit, &QAction::triggered, this, &QDialog::reject);

  mView = MainMenu1->addMenu(foundation::U("Просмотр"));
  mView->setObjectName("mView");
  mPanelTasks = AddCheck(mView, "mPanelTasks", "Панель заданий", true);
  mPanelGraph = AddCheck(mView, "mPanelGraph", "График", true);
  // Showing or hiding the task panel changes the width left to the packet grid, so its columns are
  // fitted again.
  connect(mPanelTasks, &QAction::toggled, this, [this](bool on) {
    PanelTasks->setVisible(on);
    FormResize();
  });
  connect(mPanelGraph, &QAction::toggled, PanelGraph, &QWidget::setVisible);
  mView->addSeparator();
  mShowLevel = mView->addMenu(foundation::U("Показывать уровень приема"));
  mShowLevel->setObjectName("mShowLevel");
  const char* const level_items[4] = {"в децибелах", "в децибелах точно", "в вольтах", "в кодах"};
  for (int mode = 0; mode < 4; ++mode) {
    mLevelModes[static_cast<size_t>(mode)] =
        AddCheck(mShowLevel, ("mLevelMode" + std::to_string(mode)).c_str(), level_items[mode], mode == 0);
    // The four marks form no exclusive group; SetLevelMode sets them all. It is tied to triggered,
    // as its own setChecked calls would otherwise call it again.
    connect(mLevelModes[static_cast<size_t>(mode)], &QAction::triggered, this, [this, mode] { SetLevelMode(mode); });
  }
  mLevelLine2 = AddCheck(mView, "mLevelLine2", "Показать уровень...", false);
  connect(mLevelLine2, &QAction::triggered, this, [this] {
    // The handler decides the check mark itself.
    mLevelLine2->setChecked(!mLevelLine2->isChecked());
    mLevelLine2Click();
  });
  mFonLevel = AddCheck(mView, "mFonLevel", "Показывать уровень фона", false);
  connect(mFonLevel, &QAction::toggled, this, [this] { noise_ticks_.Reset(); });
  mErrorCRC = AddCheck(mView, "mErrorCRC", "Показывать количество пакетов с ошибочной CRC", false);
  connect(mErrorCRC, &QAction::toggled, this, [this](bool on) {
    PanelErrorCRC->setVisible(on);
    // During FormCreate there are no receivers yet; the same setting then reaches them in the
    // setup for StartMain.
    if (receivers_) receivers_->SetCountCrcErrors(on);
  });
  mUseColor = AddCheck(mView, "mUseColor", "Цветовая раскраска таблицы", true);
  mView->addSeparator();
  mFonGraph = mView->addAction(foundation::U("Окно уровня фона"));
  mFonGraph->setObjectName("mFonGraph");
  mFonGraph->setShortcut(Qt::Key_F7);
  connect(mFonGraph, &QAction::triggered, this, [this] { mFonGraphClick(); });
  InstallCharger();
  mDebugWindow = mView->addAction(foundation::U("Отладочное окно..."));
  mDebugWindow->setObjectName("mDebugWindow");
  connect(mDebugWindow, &QAction::triggered, this, [this] { mDebugWindowClick(); });
  connect(mUseColor, &QAction::toggled, this, [this] { StringGrid1->viewport()->update(); });

  mSettings = MainMenu1->addMenu(foundation::U("&Настройки"));
  mSettings->setObjectName("mSettings");
  mNewPacket = AddCheck(mSettings, "mNewPacket", "Перемещать указатель на последний пакет", true);
  mLog = AddCheck(mSettings, "mLog", "Вести журнал принимаемых пакетов", false);
  mSendEND = AddCheck(mSettings, "mSendEND", "Посылать \"Завершение сеанса\" на сервисный пакет", false);
  mBeep = AddCheck(mSettings, "mBeep", "Звук при приеме пакета", false);
  mAutoWindow = AddCheck(mSettings, "mAutoWindow", "Автоматически открывать дополнительные окна", false);
  mClearLogOnStart = AddCheck(mSettings, "mClearLogOnStart", "Очищать журнал при запуске программы", true);
  mEnableRetrans = AddCheck(mSettings, "mEnableRetrans", "Принимать радиопакеты от ретрансляторов", true);
  mSettings->addSeparator();
  mFr1 = AddCheck(mSettings, "mFr1", "Частота просыпания 1 (439.00 мГц)", true);
  mFr2 = AddCheck(mSettings, "mFr2", "Частота просыпания 2  (434.32 мГц)", false);
  // The two frequencies act as a pair of radio buttons: each handler sets both marks, so picking
  // the marked one again leaves it marked. Setting the marks from code raises no triggered signal,
  // which is why FormCreate also sets first_wake_frequency itself.
  connect(mFr1, &QAction::triggered, this, [this] {
    mFr1->setChecked(true);
    mFr2->setChecked(false);
    send_path_.first_wake_frequency = true;
  });
  connect(mFr2, &QAction::triggered, this, [this] {
    mFr2->setChecked(true);
    mFr1->setChecked(false);
    send_path_.first_wake_frequency = false;
  });
  mSettings->addSeparator();
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TGpnE::*run)()) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return a;
  };
  item(mSettings, "mPassword", "Пароль...", &TGpnE::mPasswordClick);
  mNaladka = mSettings->addMenu(foundation::U("Наладка"));
  mNaladka->setObjectName("mNaladka");
  item(mNaladka, "pmNaladchik", "Фамилия наладчика...", &TGpnE::pmNaladchikClick);
  item(mNaladka, "pmPassFTP", "Пароль FTP...", &TGpnE::pmPassFTPClick);
  item(mSettings, "mPeriod", "Период опроса...", &TGpnE::mPeriodClick);
  mTdveList = item(mSettings, "mTdveList", "Дополнительные приёмники ТДВ-Э...", &TGpnE::mTdveListClick);
  mOprosTdve = AddCheck(mSettings, "mOprosTdve", "Выполнять опрос дополнительных приёмников ТДВ-Э", false);
  connect(mOprosTdve, &QAction::triggered, this, [this] { mOprosTdveClick(); });
  mNeedRetrans = AddCheck(mSettings, "mNeedRetrans", "Доступ через ретранслятор", false);
  mSettings->addSeparator();
  mPorog = item(mSettings, "mPorog", "Настройка порога ТДВ-Э...", &TGpnE::mPorogClick);
  mProcha = item(mSettings, "mProcha", "Выбрать файл прошивки...", &TGpnE::mProchaClick);
  // "Сервер радиопакетов..." opens the server's settings and carries its
  // enabled mark; the server menu starts and stops it and opens the settings
  // on their first or their clients' page.
  mPacketsServer = mSettings->addAction(foundation::U("Сервер радиопакетов..."));
  mPacketsServer->setObjectName("mRadioServer");
  // A click flips this mark, although the item just opens the settings. ShowRadioServerDialog ends
  // in UpdateRadioServerControls, which sets the mark back to whether the server is enabled.
  mPacketsServer->setCheckable(true);
  connect(mPacketsServer, &QAction::triggered, this, [this] { ShowRadioServerDialog(0); });
  QMenu* server_menu = mSettings->addMenu(foundation::U("Сервер радиопакетов"));
  server_menu->setObjectName("mServerMenu");
  pmServerStartStop = item(server_menu, "pmServerStartStop", "Запустить север радиопакетов",
                           &TGpnE::pmServerStartStopClick);
  QAction* configure = server_menu->addAction(foundation::U("Настроить сервер"));
  configure->setObjectName("pmServerSettings");
  connect(configure, &QAction::triggered, this, [this] { ShowRadioServerDialog(0); });
  QAction* clients = server_menu->addAction(foundation::U("Подключённые клиенты"));
  clients->setObjectName("pmServerClients");
  connect(clients, &QAction::triggered, this, [this] { ShowRadioServerDialog(2); });

  mRun = MainMenu1->addMenu(foundation::U("&Выполнить"));
  mRun->setObjectName("mRun");
  item(mRun, "mRtrAskRadio", "Настройка радиоинтерфейса", &TGpnE::mRtrAskRadioClick);
  item(mRun, "mRtrChgNum", "Изменить серийный номер", &TGpnE::mRtrChgNumClick);
  item(mRun, "mStatRF", "Статистика по радиопакетам в ТДВ-Э", &TGpnE::mStatRFClick);
  mSearch = item(mRun, "mSearch", "Поиск", &TGpnE::mSearchClick);
  mWrTdvkCnt = item(mRun, "mWrTdvkCnt", "Записать значение в канал ТДВ-К", &TGpnE::mWrTdvkCntClick);
  mAutoRead = AddCheck(mRun, "mAutoRead", "Считывание данных", false);
  // Clears the progress text and nothing more. Timer1Timer looks at the mark on its next tick and
  // starts or stops the reading there.
  connect(mAutoRead, &QAction::triggered, this, [this] { StatusBar1[1]->clear(); });
  mShowSend = AddCheck(mRun, "mShowSend", "Послать радиопакет", false);
  connect(mShowSend, &QAction::triggered, this, [this] { mShowSendClick(); });

  mJournal = MainMenu1->addMenu(foundation::U("&Журнал"));
  mJournal->setObjectName("mJournal");
  QAction* view = mJournal->addAction(foundation::U("Просмотр журнала"));
  view->setObjectName("mLogView");
  connect(view, &QAction::triggered, this,
          [this] { log_->show(this, "Журнал ТДВ-К и принятых пакетов ..."); });
  QAction* clear = mJournal->addAction(foundation::U("Очистить журнал"));
  clear->setObjectName("mLogClear");
  connect(clear, &QAction::triggered, this, [this] { log_->clear(); });
  connect(mLog, &QAction::toggled, this, [this](bool on) { log_->enable(on); });

  // The task panel's pop-up menu (a tile has its own).
  PopupMenuTasks = new QMenu(PanelTasks);
  PopupMenuTasks->setObjectName("PopupMenuTasks");
  pmTaskClear = item(PopupMenuTasks, "pmTaskClear", "Очистить панель заданий", &TGpnE::pmTaskClearClick);
  pmDeleteTaskReady =
      item(PopupMenuTasks, "pmDeleteTaskReady", "Удалить выполненные задания", &TGpnE::pmDeleteTaskReadyClick);
  PopupMenuTasks->addSeparator();
  pmAutoDeleteTask = AddCheck(PopupMenuTasks, "pmAutoDeleteTask", "Автоматически удалять выполненные задания", true);
  pmAutoDel3Min = AddCheck(PopupMenuTasks, "pmAutoDel3Min", "Удалять выполненные задания через 3 минуты", false);
  // The check marks are the queue's switches; other windows set the first
  // one on the queue, and its mark follows.
  connect(pmAutoDeleteTask, &QAction::toggled, this, [this](bool on) { tasks_.auto_delete_done = on; });
  connect(pmAutoDel3Min, &QAction::toggled, this, [this](bool on) { tasks_.auto_delete_after_3min = on; });
  // The binding runs both ways without going round in circles: a change on the queue sets the
  // mark, the mark sets the queue, and a setChecked with the value already shown raises no further
  // signal.
  tasks_.auto_delete_done.Changed = [this](bool on) { pmAutoDeleteTask->setChecked(on); };
  tasks_.auto_delete_after_3min.Changed = [this](bool on) { pmAutoDel3Min->setChecked(on); };
  PanelTasks->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PanelTasks, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuTasks->popup(PanelTasks->mapToGlobal(at)); });

  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* clear_grid = new QAction(foundation::U("Очистить таблицу"), StringGrid1);
  clear_grid->setObjectName("mSGClear");
  StringGrid1->addAction(clear_grid);
  connect(clear_grid, &QAction::triggered, this, [this] { mSGClearClick(); });
  pmToFilter = new QAction(foundation::U("В фильтр (только от одного блока)"), StringGrid1);
  pmToFilter->setObjectName("pmToFilter");
  StringGrid1->addAction(pmToFilter);
  connect(pmToFilter, &QAction::triggered, this, [this] { pmToFilterClick(); });
  auto* export_menu = new QMenu(foundation::U("Экспорт"), StringGrid1);
  export_menu->setObjectName("pmExport");
  pmToText = export_menu->addAction(foundation::U("в текстовый файл"));
  pmToText->setObjectName("pmToText");
  connect(pmToText, &QAction::triggered, this, [this] { pmToTextClick(); });
  pmToExcel = export_menu->addAction(foundation::U("в CSV - файл для Microsoft Excel"));
  pmToExcel->setObjectName("pmToExcel");
  connect(pmToExcel, &QAction::triggered, this, [this] { pmToExcelClick(); });
  pmMicrosoftEcxel = export_menu->addAction(foundation::U("в Microsoft Ecxel"));
  pmMicrosoftEcxel->setObjectName("pmMicrosoftEcxel");
  connect(pmMicrosoftEcxel, &QAction::triggered, this, [this] { pmMicrosoftEcxelClick(); });
  StringGrid1->addAction(export_menu->menuAction());
}

// Called once, at the end of the constructor. The order counts: settings are loaded first, then
// copied into the send path, queue and receive path, then the callbacks and companion windows are
// set up, and the receivers start after that, so that a packet finds its way prepared. The timers
// come last.
void TGpnE::FormCreate() {
  // Holds back the reading commands and the zone determination. The count goes down by one for
  // each tick spent off the state page, so at 100 ms a tick it lasts about 3 seconds.
  send_path_.busy_countdown = 30;
  InstallTaskPanelButtons();
  if (ini_) {
    Graph->LoadSettings(kGpnEGraphSection, ini_);
    // Kind 2 is the starting look of the graph, used when its section has never been stored and,
    // below, when there is no settings file.
    if (!ini_->SectionExists(kGpnEGraphSection)) Graph->SetKind(2);
    foundation::LoadForm(*ini_, this);
    // A damaged number keeps the settings the window starts with and is
    // reported naming the file's line.
    foundation::SavedFileCheck check(ini_->FileName(), ini_->ToFileBytes());
    if (!settings_.Load(*ini_, &check)) foundation::MessageBoxText(check.error(), MB_OK | MB_ICONERROR);
    // The text CheckAccess offers is shared by the program's windows. It is filled from the
    // settings here, and FormClose puts it back into them.
    foundation::ServiceAccessKept() = settings_.kalib_pass;
  } else {
    Graph->SetKind(2);
  }
  // The user data set next comes back to this function as its mode, so the labels follow the level
  // unit. SetLevelMode has to update both the number and the drawing.
  Graph->GetLabelText = &GpnELevelLabel;
  Graph->SetUserData(settings_.show_level);
  if (settings_.level_line2) {
    Graph->Level2On = true;
    Graph->Level2Color = 255;
    Graph->Level2Value = settings_.level_line2_value;
  }
  mNewPacket->setChecked(settings_.new_packet);
  mLog->setChecked(settings_.log);
  mBeep->setChecked(settings_.beep);
  mSendEND->setChecked(settings_.send_end);
  mAutoWindow->setChecked(settings_.auto_window);
  mClearLogOnStart->setChecked(settings_.clear_log_on_start);
  if (settings_.clear_log_on_start) log_->clear();
  mFr1->setChecked(settings_.fr1);
  mFr2->setChecked(!settings_.fr1);
  mOprosTdve->setChecked(settings_.opros_tdve);
  mNeedRetrans->setChecked(settings_.need_retrans);
  mPanelTasks->setChecked(settings_.panel_tasks);
  mPanelGraph->setChecked(settings_.panel_graph);
  PanelTasks->setVisible(settings_.panel_tasks);
  PanelGraph->setVisible(settings_.panel_graph);
  // A stored width of 0 or less keeps the width the grid already has. Column 0 takes no stored
  // width: it is sized for the longest row label with its mark in the present font.
  for (int c = 1; c < 6; ++c)
    if (settings_.col_width[c] > 0) StringGrid1->setColumnWidth(c, settings_.col_width[c]);
  StringGrid1->setColumnWidth(0, StringGrid1->fontMetrics().horizontalAdvance("   99>>  "));

  // The TDV-K channel write is for the maker's service copies only.
  if (IsServiceCopy()) {
    mJournal->menuAction()->setVisible(true);
    mWrTdvkCnt->setVisible(true);
  } else {
    // Outside a service copy the log mark is cleared whatever the settings say, and FormClose then
    // stores it cleared. This has to come before the mark is read below to switch the log on.
    mLog->setChecked(false);
    mJournal->menuAction()->setVisible(false);
    mWrTdvkCnt->setVisible(false);
    mNaladka->menuAction()->setVisible(true);
  }
  if (mLog->isChecked()) log_->enable(true);

  // The send path and the task queue of this window.
  send_path_.line_address = bench_.line_address();
  send_path_.firmware_major = bench_.firmware_major();
  send_path_.first_wake_frequency = settings_.fr1;
  // The password is copied into the send path, the task queue and the receive path. A change must
  // reach all three, as in mPasswordClick; otherwise requests would go out with one password and
  // packets be read with another.
  send_path_.password = settings_.password;
  send_path_.send_color = static_cast<uint32_t>(settings_.send_packet_color);
  // The source is a single byte, so the -1 of a window without a site is turned into 0 first; cast
  // as it is, it would become 255.
  send_path_.default_source = static_cast<uint8_t>(site_index_ < 0 ? 0 : site_index_);
  // The receiver is looked up at each call, because receivers_ is made further down and can stay
  // null. Null is a valid answer: PauseReceiverOf then gives nothing and its callers stop or
  // report it.
  send_path_.FindReceiver = [this](uint8_t source) -> radio::TdveSender* {
    return receivers_ ? receivers_->FindReceiver(source) : nullptr;
  };
  send_path_.FindClient = [this](std::string_view name) -> radio::RadioClientSender* {
    return receivers_ ? receivers_->FindClient(name) : nullptr;
  };
  send_path_.ShowStatus = [this](const std::string& text) { ShowStatus(text); };
  // The tile of a retransmitter on the network page gives the zone of a
  // packet sent through it when the caller names none.
  send_path_.RetransZoneOf = [this](const BLOCK_ID& id) { return net_.ZoneOf(id); };
  send_path_.LogLine = [this](const std::string& text) {
    if (log_->on()) log_->write_text(text);
  };
  send_path_.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  tasks_.password = settings_.password;
  pmAutoDeleteTask->setChecked(settings_.auto_delete_task);
  pmAutoDel3Min->setChecked(settings_.auto_del_3min);
  tasks_.Tick = &sys::GetTickCount;
  tasks_.SendPacket = [this](const TTDVE& route, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR& r) {
    return send_path_.SendPacket(route, p, n, r);
  };
  tasks_.DefaultSendInfo = [this] { return send_path_.DefaultSendInfo(); };
  tasks_.ShowPacketsPage = [this] { PageControl1->setCurrentWidget(TabSheetPackets); };
  tasks_.ChooseRetransmitter = [this](const radio::RETRANS_ADDR& r) { return ChooseTargetRetransmitter(r); };
  // The network model sees a packet first as a retransmitter's own. One of type 'R' is then also
  // entered as forwarded, with its level, and redraws the tiles in each case; other packets redraw
  // them when the model reports a change.
  receive_.windows.RetransTiles = [this](const BUFFER_PACKET& p, bool live) {
    const auto bytes = p.Bytes();
    bool changed = net_.OnRetransPacket(bytes, live);
    if (p.Type() == 'R') {
      net_.OnForwarded(bytes, p.Info.Level, live);
      changed = true;
    }
    if (changed) SyncRetransTiles();
  };
  // The model computes where the tiles stand, so it needs their size; SyncRetransTiles adds the
  // page width, lets it lay them out and moves the widgets there.
  net_.tile_width = TFrameRtr::kWidth;
  net_.tile_height = TFrameRtr::kHeight;
  net_.AskTable = [this](const BLOCK_ID& id, uint8_t zone) {
    // The count tells Timer1Timer that the model's tick has sent a request, so that the tiles are
    // redrawn. AskRetransTable itself reports nothing back to the model here.
    ++net_asked_;
    radio::RETRANS_ADDR to = radio::MakeRetransAddr(id.Value(), zone);
    AskRetransTable(TTDVE{}, to);
  };
  // Programming by radio: the steps driven by the device's packets, its
  // confirmations and the time-out scan.
  tasks_.ProgramBlockStep = [this](radio::RF_TASK& t, const TTDVE& route) { ProgramBlockStep(t, route); };
  // This is a copy of the queue's callback, so the queue's has to be set first. Steps caused by an
  // answer and steps caused by a time-out thus run through the same function.
  answers_.ProgramBlockStep = tasks_.ProgramBlockStep;
  programmer_.Log = [this](const std::string& line) {
    if (mLog->isChecked()) log_->write_line(line.c_str());
  };
  programmer_.SetReceiverPeriod = [this](const TTDVE& route, uint32_t ms) {
    if (receivers_) receivers_->SetReceiverPeriod(route.Source, ms);
  };
  programmer_.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  programmer_.Refuse = [](const std::string& text) { GpnEBox(text, "ВНИМАНИЕ", MB_OK | MB_ICONWARNING); };
  answers_.retrans.UpdateDgbFirmware = [this](const radio::RETRANS_ADDR& r) { UpdateDgbFirmware(TTDVE{}, r); };
  answers_.Log = programmer_.Log;
  // Undoes the period the programmer set on the receiver. The settings are read at the time of the
  // call, so a period changed by the operator during the programming is the one restored.
  answers_.RestoreReceiverPeriod = [this](const TTDVE& route) {
    if (receivers_) receivers_->SetReceiverPeriod(route.Source, static_cast<uint32_t>(settings_.period));
  };
  answers_.RetransRenumbered = [this](uint32_t old_id, uint32_t new_id) {
    if (net_.Renumber(BLOCK_ID::FromValue(old_id), BLOCK_ID::FromValue(new_id))) SyncRetransTiles();
  };
  // Cancel gives no value, which the queue can tell from an empty password. The text is returned
  // as typed, its length untested here.
  tasks_.AskPassword = [](const std::string& current) -> std::optional<std::string> {
    DialogRequest request;
    request.kind = "input";
    request.caption = "Введите восемь символов!";
    request.text = "Ошибка длины пароля";
    request.value = current;
    const DialogAnswer answer = foundation::RunDialog(request);
    if (answer.button != IDOK) return std::nullopt;
    return answer.value;
  };

  // The automatic reading.
  auto_read_.Tick = &sys::GetTickCount;
  // The automatic reading sees just two facts of the radio, whether the wake-up could be started
  // and whether the main receiver is still sending. Without receivers the second is false.
  auto_read_.StartTransmission = [this] { return StartWakeTransmission(); };
  auto_read_.Transmitting = [this] { return receivers_ && receivers_->MainTransmitting(); };

  // The receive path.
  receive_.store_path = packets_path_;
  for (int i = 0; i < SiteCount; ++i) receive_.site_names.push_back(SiteRecords[i].Name);
  receive_.password = settings_.password;
  receive_.tasks = &tasks_;
  receive_.sender = &send_path_;
  receive_.enable_retrans = mEnableRetrans->isChecked();
  receive_.send_end = mSendEND->isChecked();
  // Writes three entries for a packet: length with level and source, the name of its type, and the
  // bytes. The mark and the log's own switch must both be on.
  receive_.LogPacket = [this](const BUFFER_PACKET& p) {
    if (!mLog->isChecked() || !log_->on()) return;
    log_->write_text(" Принят пакет длиной: " + std::to_string(p.Length()) + " Уровень: " +
                     std::to_string(p.Info.Level) + " (" + radio::RssiToText(p.Info.Level, true) + ") от " +
                     radio::PacketSourceText(p.Info, receive_.site_names));
    log_->write_text(" Описание: " + radio::PacketTypeNameOf(p.Bytes()));
    log_->write_in_bytes(p.Packet, p.Bytes().size());
  };
  connect(mEnableRetrans, &QAction::toggled, this, [this](bool on) { receive_.enable_retrans = on; });
  receive_.GraphValue = [this](uint8_t level) { Graph->AddValue(level, frame_graph::kNoColor); };
  receive_.Beep = [this] {
    if (mBeep->isChecked()) PlayWaveFile("Packet.wav");
  };
  receive_.LevelText = [this](uint8_t level) { return LevelText(level); };
  receive_.StoreFull = [this](const std::string& text) {
    // Stays in the status bar: the packets that follow are not stored.
    StatusBar1[0]->setText(foundation::U(text));
    // A count of 0 keeps Timer1Timer from clearing the label. A later ShowStatus still writes over
    // it and starts a new count.
    status_countdown_ = 0;
    if (log_->on()) log_->write_text(" " + text);
  };
  send_path_.MarkGraph = [this](uint8_t value, uint32_t marker) { Graph->AddValue(value, marker); };
  tasks_.TilesChanged = [this] {
    // Coalesced: the queue may change many tasks in one go.
    if (tiles_pending_) return;
    tiles_pending_ = true;
    QMetaObject::invokeMethod(this, [this] { SyncTaskTiles(); }, Qt::QueuedConnection);
  };
  answers_.send_end = receive_.send_end;
  answers_.NowMs = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  receive_.windows.TaskAnswer = [this](const BUFFER_PACKET& p, bool, const radio::RETRANS_ADDR& via) {
    answers_.OnPacket(p, via);
  };
  answers_.retrans.EditRetransRadio = [this](const radio::RETRANS_ADDR& r, std::span<const uint8_t> bytes) {
    EditRetransRadio(r, bytes);
  };
  answers_.retrans.EditRetransRadio105 = [this](const radio::RETRANS_ADDR& r, std::span<const uint8_t> kept,
                                                std::span<const uint8_t> bytes) { EditRetransRadio105(r, kept, bytes); };
  answers_.retrans.EditRetransParams = [this](const radio::RETRANS_ADDR& r, std::span<const uint8_t> bytes) {
    EditRetransParams(r, bytes, false);
  };
  answers_.retrans.EditRetransParamsTail = [this](const radio::RETRANS_ADDR& r, std::span<const uint8_t> kept,
                                                  std::span<const uint8_t> bytes) {
    // The two parts are joined in reading order into one block for the dialog. The true passed on
    // makes the write read the block again in the same two parts.
    std::vector<uint8_t> block(kept.begin(), kept.end());
    block.insert(block.end(), bytes.begin(), bytes.end());
    EditRetransParams(r, block, true);
  };
  answers_.retrans.MercurySettings = [this](const radio::RETRANS_ADDR& r, std::span<const uint8_t> settings) {
    // What the retransmitter holds is kept before the editor opens, whatever
    // the operator then does with it.
    MercRadioRecord held;
    // The record is filled with 0xFF first, so a shorter answer leaves the rest at that value and
    // not undefined; a longer one is cut at the record's size.
    std::fill(std::begin(held.bytes), std::end(held.bytes), 0xFF);
    std::copy_n(settings.begin(), std::min(settings.size(), kMercRadioRecordSize), held.bytes);
    // A file that cannot be written is reported, but the editor still opens: the write to the
    // retransmitter does not depend on the copy.
    if (!SaveMercuryRadioSettings(r.Id, held))
      GpnEBox("Не удалось сохранить файл " + data_folder_ + kMercRadioFile, "Ошибка", MB_OK | MB_ICONERROR);
    WriteMercurySettings(r, settings, true);
  };
  answers_.retrans.ShowMessage = [](const std::string& text, const std::string& caption) {
    GpnEBox(text, caption, MB_OK | MB_ICONINFORMATION);
  };
  // Answer handler and receive path each hold this switch, so both are set together. The scanner
  // also changes the mark while it is open, and its change arrives here in the same way.
  connect(mSendEND, &QAction::toggled, this, [this](bool on) { receive_.send_end = answers_.send_end = on; });
  // The view options.
  mFonLevel->setChecked(settings_.fon_level);
  mErrorCRC->setChecked(settings_.error_crc);
  mUseColor->setChecked(settings_.use_color);
  // Setting the mark from code raises no triggered signal, so restoring the line does not open its
  // input box. SetLevelMode comes after it because it reads the mark when it recomputes the level
  // column.
  mLevelLine2->setChecked(settings_.level_line2);
  SetLevelMode(settings_.show_level);

  // The radio packet server (other copies hear what this one hears), made
  // from the settings and started when it is enabled.
  server_ = std::make_unique<radio_server_ui::WorkbenchServer>(
      this, ini_, program_folder_, [this](const std::string& block) { send_path_.HandleServerSendLine(block); });
  receive_.ServerRunning = [this] { return server_ && server_->Running(); };
  receive_.SendToAll = [this](const std::string& line) { server_->SendToAll(line); };
  UpdateRadioServerControls();

  CheckBoxFilter->setChecked(settings_.filter);
  EditFilter1->setText(QString::number(settings_.filter1));
  EditFilter2->setText(QString::number(settings_.filter2));
  // The signals of the three fields have already called ReadFilter for the values that changed. A
  // text equal to the present one raises no signal, so this call makes sure that the stored filter
  // is taken in full.
  ReadFilter();

  InstallViewerCommands();
  InstallDevicePanel();
  InstallPeriodicPage();
  InstallSendPages();
  InstallCounters();
  InstallKeyFobs();
  InstallRadioPos();
  InstallGdu();
  // The calibration stand, once, after the access code of the calibration
  // menus; it takes the received packets from the program's fan-out.
  QAction* stand = mView->addAction(foundation::U("Технологическая  калибровка KAPRIUM"));
  stand->setObjectName("mStend");
  stand->setShortcut(Qt::Key_F10);
  connect(stand, &QAction::triggered, this, [this] {
    if (!CheckAccess()) return;
    gasstand_ui::StandOptions options;
    // The stand's writes into meters go through this window's task queue.
    options.tasks = []() -> radio::RadioTaskQueue* { return GpnE ? &GpnE->tasks() : nullptr; };
    // Like the task queue above, the shortcut service is found through GpnE at the moment of the
    // call. The stand can ask at a time when no workbench is open; it then gets false and touches
    // no destroyed window.
    options.shortcut = [](const std::string& name, const std::string& extra) {
      return GpnE && GpnE->CreateObjectShortcut(name, extra);
    };
    // Its calibration files go into this site's "Kaprium" folder.
    options.kaprium_folder = GetObjectFilePath(site_index_, "Kaprium", 0);
    gasstand_ui::OpenIrbasStend(this, {}, options);
    PageControl1->setCurrentWidget(TabSheetPackets);
    gasstand_ui::IrbasStend->raise();
  });
  // The stand listens on the program's packet fan-out: the packets it is
  // given here (gas meters, their acknowledgements, key fobs) go there while
  // it is open.
  receive_.windows.CalibrationStand = [](const BUFFER_PACKET& packet) {
    if (gasstand_ui::IrbasStend) radio::ReceivedPacketFanOut().Publish(packet);
  };
  // The verification window's desktop shortcuts and automatic saves go
  // through this window's shortcut service and the folder of its site.
  gasverify_ui::KalibShortcutService = [bench = QPointer<TGpnE>(this)](const std::string& name,
                                                                       const std::string& extra) {
    // The verification services are kept outside this window and can be called after it is gone.
    // The QPointer then reads null, and the call gives false here and an empty folder below.
    return bench ? bench->CreateObjectShortcut(name, extra) : false;
  };
  gasverify_ui::KalibSiteFolder = [bench = QPointer<TGpnE>(this)] {
    return bench ? GetObjectFilePath(bench->site_index_, "", 0) : std::string();
  };
  // The verification window's writes into meters go through this window's
  // task queue.
  static gasverify::WorkbenchMeterRadio meter_radio(
      []() -> radio::RadioTaskQueue* { return GpnE ? &GpnE->tasks() : nullptr; });
  // The verification window takes its packets (gas meters, key fobs) in its
  // own queue. A gas meter under test opens it by itself when the operator
  // asked for the companion windows to open and the access code is given
  // (asked once at a time: packets heard while the code box is open wait).
  receive_.windows.Verification = [this, asking = std::make_shared<bool>(false)](const BUFFER_PACKET& packet) {
    const auto bytes = packet.Bytes();
    if (!gasverify_ui::Kalib && bytes.size() > 1 && bytes[1] == 'g' && mAutoWindow->isChecked() && !*asking) {
      *asking = true;
      const bool granted = CheckAccess();
      *asking = false;
      // The window is looked for again, since it may have been opened from the menu while the code
      // box was running its own event loop.
      if (granted && !gasverify_ui::Kalib) gasverify_ui::OpenKalib(this, false, &meter_radio);
    }
    // Comes after the opening, so the packet that caused the window to open is also the first one
    // it receives.
    if (gasverify_ui::Kalib) gasverify_ui::Kalib->HandOver(packet);
    // The impulse packets also go to every open flow measurement window,
    // with the radio block that heard them (its corrections go back there).
    gasverify_ui::FeedGasRashodWindows(packet, radio::LocalTDateTimeNow());
  };
  // The verification window, after the same access code; "Индивидуальная
  // поверка" opens it with reference volumes per meter.
  for (const bool individual : {false, true}) {
    QAction* verify = mView->addAction(foundation::U(individual ? "Индивидуальная поверка" : "Поверка"));
    verify->setObjectName(individual ? "mPoverkaInd" : "mPoverka");
    verify->setShortcut(individual ? Qt::Key_F11 : Qt::Key_F9);
    connect(verify, &QAction::triggered, this, [this, individual] {
      // Noted before the access code is asked, so even a refused code makes verification the
      // window that a start with Ctrl opens.
      settings_.last_start = 0;
      if (!CheckAccess()) return;
      // The meter radio is a static object, so the pointer passed here stays good after this form
      // is gone. It looks for the task queue through GpnE at each use.
      gasverify_ui::OpenKalib(this, individual, &meter_radio);
      // The window lives on the packets heard: the receivers read the block
      // only off the state page, so the packet page comes forward.
      PageControl1->setCurrentWidget(TabSheetPackets);
    });
  }
  // The archive upload window with no data yet: it is loaded from a file.
  QAction* upload = mView->addAction(foundation::U("Отправить данные в FumeVault..."));
  upload->setObjectName("mFumeVault");
  connect(upload, &QAction::triggered, this, [this] { gasverify_ui::OpenFumeVault(window(), ""); });
  // The temperature test window takes the 'G' and 'g' packets while it
  // exists; its desktop shortcut is this window's with " -irbastemp".
  QAction* temperature = mView->addAction(foundation::U("Окно температурных испытаний"));
  temperature->setObjectName("mRadioTemp");
  temperature->setShortcut(Qt::Key_F8);
  connect(temperature, &QAction::triggered, this, [this] { OpenTemperatureTest(); });
  receive_.windows.TemperatureTest = [](const BUFFER_PACKET& packet) {
    if (gasverify_ui::RadioTemperature) gasverify_ui::RadioTemperature->AddPacket(packet.Area());
  };
  QAction* fan = mView->addAction(foundation::U("Управления вентилятором"));
  fan->setObjectName("mPomp");
  connect(fan, &QAction::triggered, this, [this] { gasverify_ui::OpenFPomp(this); });

  // The receivers, through the seam their threads plug into.
  receivers_ = radio::MakeReceiverHost();
  PanelErrorCRC->setVisible(settings_.error_crc);
  // The receiver host can be missing. The window then still opens, shows files and lets its tasks
  // time out, but it hears and sends nothing, and the status bar says so.
  if (receivers_) {
    radio::MainReceiverSetup setup;
    setup.site_index = site_index_;
    setup.site_name = GpnESiteName(site_index_).substr(0, 40);
    setup.line_address = bench_.line_address();
    setup.connection = bench_.connection();
    setup.ring = &ring_;
    setup.quality = bench_.quality();
    setup.count_crc_errors = settings_.error_crc;
    setup.poll_period_ms = settings_.period;
    // The callbacks given to the receivers just post to the window: with a queued connection the
    // handler runs in the window's thread, so widgets and the receive path are not touched from a
    // receiver. Posted calls still waiting when the window is destroyed are dropped by Qt. Values
    // are captured by copy, as the receiver's own are gone by then.
    setup.packets_ready = [this] { QMetaObject::invokeMethod(this, [this] { TakePackets(); }, Qt::QueuedConnection); };
    setup.error = [this](int receiver, uint8_t address, const std::string& text) {
      QMetaObject::invokeMethod(
          this, [this, receiver, address, text] { OnReceiverError(receiver, address, text); }, Qt::QueuedConnection);
    };
    setup.counters = [this](int receiver, uint8_t address, uint8_t state, uint16_t in_rx, uint16_t in_tx) {
      QMetaObject::invokeMethod(
          this, [=, this] { OnReceiverCounters(receiver, address, state, in_rx, in_tx); }, Qt::QueuedConnection);
    };
    setup.no_answer = [this](int receiver, uint8_t address, uint8_t command) {
      QMetaObject::invokeMethod(
          this, [=, this] { OnReceiverNoAnswer(receiver, address, command); }, Qt::QueuedConnection);
    };
    setup.noise = [this](int receiver, uint8_t address, uint16_t word) {
      QMetaObject::invokeMethod(this, [=, this] { OnReceiverNoise(receiver, address, word); }, Qt::QueuedConnection);
    };
    setup.server_notice = [this](const std::string& text) {
      QMetaObject::invokeMethod(this, [this, text] { if (server_) server_->ShowNotice(text); }, Qt::QueuedConnection);
    };
    receivers_->StartMain(setup);
    if (settings_.opros_tdve) StartListPolling();
  } else {
    StatusBar1[3]->setText(foundation::U("Приемники радиопакетов не подключены"));
  }
  // Which setup page is offered depends on the block's variant: the register page for the
  // ФНВ-ПК-RF, the ТДВ-Э page for the others. The page that is hidden still exists, and the
  // register page uses the other one's setup object.
  if (bench_.fnv_pk_rf()) {
    SetPageVisible(TabSheetTdve, false);
    // The radio variant's receiver holds up to 32 KB.
    ProgressBarInRx->setMaximum(32768);
  } else {
    SetPageVisible(TabSheetFnvPk, false);
  }
  InstallKeyPreview();
  FormResize();
  // The timers start last, since a tick uses widgets made by the Install calls, such as the
  // periodic stop button, and the receivers.
  Timer1->start();
  Timer2->start();
}

// Shows or hides a tab while its widget lives on, so code may use a hidden page freely. The index
// is looked up from the page at each call.
void TGpnE::SetPageVisible(QWidget* page, bool visible) {
  PageControl1->setTabVisible(PageControl1->indexOf(page), visible);
  // A page whose tab is hidden asks for no room: the window's least size
  // is that of the pages it shows (the ФНВ-ПК-RF page alone made the ТДВ-Э
  // workbench taller than a 1000-px screen).
  const QSizePolicy::Policy policy = visible ? QSizePolicy::Preferred : QSizePolicy::Ignored;
  page->setSizePolicy(policy, policy);
}

void TGpnE::StartListPolling() {
  if (!receivers_ || !ini_) return;
  std::vector<std::string> names;
  for (int i = 0; i < SiteCount; ++i) names.push_back(SiteRecords[i].Name);
  std::string refused;
  // Both plans come from the settings file. Refused entries give a text, yet polling starts with
  // what the plans do hold, and the text is shown afterwards.
  const auto plan =
      radio::PlanTdveReceivers(*ini_, GpnESiteName(site_index_), bench_.line_address(), names, &refused);
  std::string clients_refused;
  receivers_->StartListPolling(plan, radio::PlanRadioClients(*ini_, &clients_refused));
  // One box at the end is enough: a refusal in the receiver list is shown first, and one in the
  // client list appears when the receiver list had none.
  if (refused.empty()) refused = clients_refused;
  if (!refused.empty()) GpnEBox(refused, "ВНИМАНИЕ", MB_OK | MB_ICONWARNING);
  ShowDevicePanel(true);
}

void TGpnE::ReadFilter() {
  // The switch takes effect before the numbers are checked. A wrong number therefore keeps the
  // block filtered until now, while the filter can still be turned on or off.
  receive_.filter_on = CheckBoxFilter->isChecked();
  // A block is year 0..255 and number 0..65535: a text that is not one such
  // number leaves the filter as it was and the status line says why.
  const std::string year_text = EditFilter1->text().toStdString();
  const std::string number_text = EditFilter2->text().toStdString();
  const std::optional<int64_t> year = foundation::ReadFieldInteger(year_text, 0, 255);
  const std::optional<int64_t> number = foundation::ReadFieldInteger(number_text, 0, 65535);
  if (!year) ShowStatus(foundation::FieldRangeMessage(year_text, 0, 255));
  else if (!number) ShowStatus(foundation::FieldRangeMessage(number_text, 0, 65535));
  if (!year || !number) return;
  receive_.filter_year = static_cast<int>(*year);
  receive_.filter_number = static_cast<int>(*number);
}

// Opens the packet of a grid row in a viewer. The header, a row outside the store and a row
// without a packet do nothing, so a double-click anywhere on the grid may call this.
void TGpnE::ViewPacketAtRow(int row) {
  if (row <= 0 || row >= radio::RadioReceivePath::kRows) return;
  const radio::ReceivedRow& at = receive_.row(row);
  if (at.packet.Length() == 0) return;
  TFormViewPacket* viewer = radio_viewer_ui::ShowPacketViewer(this, at.packet, settings_.password);
  viewer->LabelTime->setText(foundation::U(at.cells[1]));
  // The level in dB whatever unit the grid shows, without the difference
  // to the level line.
  viewer->LabelLevel->setText(foundation::U(radio::RssiToText(at.packet.Info.Level, true) + " дБ"));
}

// Copies the texts the receive path prepared for a row into the grid. setItem takes ownership and
// deletes the item it replaces, so a row can be rewritten any number of times.
void TGpnE::ShowRow(int row) {
  const auto& cells = receive_.row(row).cells;
  for (int c = 0; c < 7; ++c) StringGrid1->setItem(row, c, new QTableWidgetItem(foundation::U(cells[c])));
  // A packet's data whole: the columns grow to their texts and keep in
  // view, the window widening with them.
  foundation::FitColumnsInViewNow(StringGrid1);
}

// Runs in the window's thread after a receiver has posted that packets are ready. One call empties
// the ring, so several notices for packets already taken find it empty and just refresh the
// counters.
void TGpnE::TakePackets() {
  // Whatever goes wrong with one packet on its way through the windows ends
  // this round with a box; the packets left in the ring wait for the next.
  try {
    BUFFER_PACKET packet;
    while (ring_.Pop(packet)) {
      // The row that was newest until now is remembered, as its number column goes back to the
      // plain number when another packet is taken. A value of 0 means there was none, and it keeps
      // the header from being touched.
      const int before = receive_.current_row();
      // False means that the receive path has no row to show for this packet; the loop goes on
      // with the next one.
      if (!receive_.ReceivePacket(packet, radio::LocalTDateTimeNow())) continue;
      if (before > 0) StringGrid1->item(before, 0)->setText(QString::number(before));
      ShowRow(receive_.current_row());
      if (mNewPacket->isChecked()) StringGrid1->setCurrentCell(receive_.current_row(), 0);
    }
    const int count = receive_.received_count();
    LabelPacketCounter->setText(QString::number(count));
    if (!mErrorCRC->isChecked()) {
      StatusBar1[1]->setText(foundation::U("Принято пакетов: " + std::to_string(count)));
    } else if (count != 0) {
      // The share of good packets among those heard: 190 received and 10 with a wrong CRC give 190
      // * 100 / 200, shown as 95 with three decimals. The test for a count of 0 above avoids
      // dividing 0 by 0, and the sum is done in double, so two large counters cannot overflow.
      const uint32_t crc = receivers_ ? receivers_->MainCrcErrors() : 0;
      StatusBar1[1]->setText(
          foundation::U("Качество RF: " + GpnEQualityText(count * 100.0 / (count + static_cast<double>(crc)))));
    }
  } catch (...) {
    GpnEBox("WM_NEWBUFPACKET...", "Ошибка", MB_OK | MB_ICONWARNING);
  }
}

// Shows a message for 30 ticks of Timer1, about 3 seconds. A new message replaces the old one and
// starts the count again.
void TGpnE::ShowStatus(const std::string& text) {
  StatusBar1[0]->setText(foundation::U(text));
  status_countdown_ = 30;
}

// The 100 ms heartbeat: it ages the network tiles, serves the server's clients, drives the
// automatic reading, lets the start-up wait run out, switches reception with the page, draws the
// graph and checks the task time-outs. The early return without receivers has to keep calling the
// time-out check, or tasks would wait for ever.
void TGpnE::Timer1Timer() {
  if (closed_) return;
  // Tiles without a table ask for it again.
  const size_t asked_before = net_asked_;
  // The model's tick can send table requests through AskTable, which raises net_asked_. The tiles
  // are rebuilt only when that happened or when marks have run out, and not ten times a second.
  const bool marks_ended = net_.Tick();
  if (net_asked_ != asked_before || marks_ended) SyncRetransTiles();
  // The built-in server's clients: the ended ones go, waiting ones come in,
  // their blocks are sent.
  if (server_) server_->server().ServeClients();
  // Automatic reading: wake-up transmission, then 64 s of listening.
  if (mAutoRead->isChecked()) {
    // A step gives a text when there is something new to show; otherwise the label keeps its last
    // one. Without receivers the step is told so.
    if (const auto progress = auto_read_.Step(receivers_ != nullptr)) StatusBar1[1]->setText(foundation::U(*progress));
  } else {
    // The mark was cleared while a reading was under way. The reading is stopped here, once,
    // because the state is 0 from then on and the branch is passed over.
    if (auto_read_.state() != 0) {
      auto_read_.Stop();
      ShowPeriodicRunning(false);
    }
    // A periodic transmission running: the time it has left, from the
    // period word the sending receiver counts down; 0 when it ended.
    if (BitBtnStopPeriodic->isEnabled()) {
      // No value means that the period could not be learnt; text and buttons then stay as they are
      // until a later tick. Just a word that was read and is 0 ends the display.
      if (const std::optional<uint16_t> word = GetPeriodicPeriod(send_path_.DefaultSendInfo())) {
        if (*word == 0) {
          ShowPeriodicRunning(false);
          StatusBar1[1]->clear();
        } else {
          // The word runs at 9.6 counts a second: a word of 333 gives 3330 / 96, shown as 34
          // seconds with the fraction dropped.
          StatusBar1[1]->setText(foundation::U("Считывание...ещё " + std::to_string(*word * 10 / 96) + " c"));
        }
      }
    }
  }
  // The readings and the zone determination wait for the start-up ticks.
  for (QAction* item : {mAutoRead, pmAutoReadOne, pmReadOne}) item->setEnabled(send_path_.busy_countdown == 0);
  ButtonZona->setEnabled(send_path_.busy_countdown == 0);
  // The count is lowered just while it is above 0 and the label cleared at the step from 1 to 0. A
  // label written directly, with the count at 0, is left standing.
  if (status_countdown_ > 0 && --status_countdown_ == 0) StatusBar1[0]->clear();
  if (!receivers_) {
    // Without receivers nothing is heard or sent; the tasks still time out.
    if (send_path_.busy_countdown > 0 && PageControl1->currentWidget() != TabSheetState) --send_path_.busy_countdown;
    tasks_.CheckTaskTimeouts();
    return;
  }
  // Reception is on for each page but the state page. Going back there stops the start-up count
  // without starting it again, so 20 ticks already waited still count when the operator leaves the
  // page.
  if (PageControl1->currentWidget() != TabSheetState) {
    // Sending waits until 30 ticks were spent off the state page.
    if (send_path_.busy_countdown > 0) --send_path_.busy_countdown;
    receivers_->SetReceiveFlag(true);
    // While bit 0x08 of the last state is set the graph gets no filling sample from here; the
    // values of received packets arrive through GraphValue.
    if (!(last_state_ & 0x08)) {
      if (receivers_->MainTransmitting()) {
        const uint32_t color = static_cast<uint32_t>(settings_.send_packet_color);
        // A transmission is drawn at full height, 127 being the graph's maximum. The colour
        // changes between the chosen one and its 0x3F3F3F variant on each tick, which gives
        // stripes and not a solid block.
        Graph->AddValue(127, (blink_++ & 1) ? (color ^ 0x3F3F3F) : color);
      } else {
        Graph->AddValue(0, frame_graph::kNoColor);
      }
    }
  } else {
    receivers_->SetReceiveFlag(false);
    Graph->AddValue(0, frame_graph::kNoColor);
  }
  tasks_.CheckTaskTimeouts();
  StatusBar1[2]->setText(foundation::U(
      "Качество РУФ обмена: " + std::to_string(static_cast<int>(receivers_->MainQuality())) + " %"));
  if (PanelErrorCRC->isVisible()) LabelErrorCRC->setText(QString::number(receivers_->MainCrcErrors()));
  // The divider lets a noise request through on some of the ticks. It is asked just while the mark
  // is set, as the second half of the condition is not evaluated otherwise.
  if (mFonLevel->isChecked() && noise_ticks_.Tick()) receivers_->RequestNoise();
}

// The level in the unit chosen in the menu. A level of 0 gives an empty text and not the lowest
// value of the scale.
std::string TGpnE::LevelText(uint8_t level) const {
  return level == 0 ? std::string() : radio::RssiByKindText(level, level_mode_);
}

// The number may come from the settings file, so LevelModeOf turns it into a valid mode first.
// Marks, header, graph labels and the level column then all take the same level_mode_; leaving one
// out would show two units side by side.
void TGpnE::SetLevelMode(int mode) {
  level_mode_ = radio::LevelModeOf(mode);
  for (int m = 0; m < 4; ++m) mLevelModes[static_cast<size_t>(m)]->setChecked(m == level_mode_);
  StringGrid1->setItem(0, 2, new QTableWidgetItem(foundation::U(radio::LevelHeader(level_mode_))));
  Graph->SetUserData(level_mode_);
  Graph->PaintBox1->update();
  RefreshLevelColumn();
}

// Passes the state of the level line to the receive path, which works out the texts of the level
// column anew, and copies that column into the grid. Call it after a change of the unit, the
// line's value or the line's mark.
void TGpnE::RefreshLevelColumn() {
  ReadFilter();
  receive_.level_line_on = mLevelLine2->isChecked();
  // Limited before the cast to one byte: a value of -5 becomes 0 and not 251.
  receive_.level_line = static_cast<uint8_t>(std::clamp(Graph->Level2Value, 0, 255));
  receive_.RefreshLevelColumn();
  for (int r = 1; r < radio::RadioReceivePath::kRows; ++r) {
    const std::string& text = receive_.row(r).cells[2];
    // An existing cell keeps its item and gets a new text. Rows without an item get one just when
    // there is a text to show, so empty rows stay empty.
    if (QTableWidgetItem* cell = StringGrid1->item(r, 2))
      cell->setText(foundation::U(text));
    else if (!text.empty())
      StringGrid1->setItem(r, 2, new QTableWidgetItem(foundation::U(text)));
  }
  StringGrid1->viewport()->update();
}

// Moves the level line to a mouse position. The x must be counted from the left edge of column 0,
// as the widths of the first three columns are used to find the place inside the level column;
// eventFilter subtracts the scrolled position for that. A place without a level code changes
// nothing.
void TGpnE::SetLevelLineFromX(int x) {
  const auto code = radio::LevelCodeFromX(x, StringGrid1->columnWidth(0), StringGrid1->columnWidth(1),
                                          StringGrid1->columnWidth(2));
  if (!code) return;
  Graph->Level2Value = *code;
  StringGrid1->viewport()->update();
  StatusBar1[3]->setText(foundation::U(
      "Уровень: " + radio::RssiToText(static_cast<uint8_t>(std::clamp(*code, 0, 255)), false) + " дБ"));
  RefreshLevelColumn();
}

// Expects the mark in its state from before the click. A line that is on is switched off at once;
// a line that is off is first asked for its value, and the mark is set when that value has been
// accepted. Cancel, a number outside -100 to -50 or a value without a code leave it off.
void TGpnE::mLevelLine2Click() {
  if (mLevelLine2->isChecked()) {
    mLevelLine2->setChecked(false);
    Graph->Level2On = false;
    Graph->PaintBox1->update();
    RefreshLevelColumn();
    return;
  }
  // The box starts with the line's last value in decibels, or with -60 when it has none yet.
  std::string text = Graph->Level2Value != 0
                         ? radio::RssiToText(static_cast<uint8_t>(std::clamp(Graph->Level2Value, 0, 255)), false)
                         : std::string("-60");
  if (InputStringWithPrompt("Линия уровня", "Введите значение в децибелах (-100...-50)", text, 400, 0, false,
                            false) != IDOK)
    return;
  const std::optional<int64_t> db = foundation::ReadFieldInteger(text, -100, -50);
  if (!db) {
    GpnEBox(foundation::FieldRangeMessage(text, -100, -50), "Внимание", MB_OK | MB_ICONWARNING);
    return;
  }
  const auto code = radio::LevelLineCodeFromDb(static_cast<long>(*db));
  if (!code) return;
  mLevelLine2->setChecked(true);
  Graph->Level2On = true;
  Graph->Level2Color = 255;
  Graph->Level2Value = *code;
  Graph->PaintBox1->update();
  RefreshLevelColumn();
}

// Lets the keyboard move the level line while it is shown. Keys that LevelLineKey does not know
// give no code and change nothing.
void TGpnE::FormKeyPress(char key) {
  if (!mLevelLine2->isChecked()) return;
  const auto code = radio::LevelLineKey(Graph->Level2Value, key);
  if (!code) return;
  Graph->Level2Value = *code;
  ShowStatus("Линия уровня=" + radio::RssiToText(static_cast<uint8_t>(*code), true));
  Graph->PaintBox1->update();
  RefreshLevelColumn();
}

void TGpnE::keyPressEvent(QKeyEvent* event) {
  // FormKeyDown has seen the key already (the window previews the keys of
  // its controls, KeyPreview).
  const QString text = event->text();
  // The character is narrowed to a char, so anything beyond ASCII, a Cyrillic letter for example,
  // is left out first; cut to one byte it could pass for another key. The event then goes on to
  // QDialog, which handles Escape and Enter.
  if (text.size() == 1 && text[0].unicode() < 128) FormKeyPress(static_cast<char>(text[0].unicode()));
  QDialog::keyPressEvent(event);
}

// Brings the menu marks, the start and stop text and the button's globe in line with the server,
// and then has the server apply settings that were changed. The button is tested for null because
// the server also works without it.
void TGpnE::UpdateRadioServerControls() {
  if (!server_) return;
  radio_server::RADIOSERVER& server = server_->server();
  const bool enabled = server.GetEnabled();
  mPacketsServer->setChecked(enabled);
  pmServerStartStop->setText(foundation::U(enabled ? "Остановить север радиопакетов" : "Запустить север радиопакетов"));
  if (SpeedButtonRadioServer) SpeedButtonRadioServer->setIcon(enabled ? ImageGlobe16 : ImageGlobe16Gray);
  if (server.Changed()) server.ApplySettings();
}

void TGpnE::pmServerStartStopClick() {
  if (!server_) return;
  server_->server().SetEnabled(!server_->server().GetEnabled());
  UpdateRadioServerControls();
}

radio_server::RADIOSERVER* TGpnE::RadioServer() { return server_ ? &server_->server() : nullptr; }

// Refreshes the controls after the dialog in each case, since the click that led here may have
// flipped the item's check mark.
void TGpnE::ShowRadioServerDialog(int page) {
  if (server_) server_->OpenSettings(page);
  UpdateRadioServerControls();
}

// Edits the radio settings read from a retransmitter. The state `shown` is taken from the filled
// dialog and not from the bytes, so a value the dialog itself adjusts is not mistaken for an edit.
// OK writes nothing yet: the queued write reads the ten bytes at address 6 again and lays the
// operator's changes over them. If another bench has changed a second field meanwhile, that change
// stays.
void TGpnE::EditRetransRadio(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> bytes) {
  TRadioSetup dialog(this);
  dialog.setWindowTitle(foundation::U("Настройка приемопередатчика ретр. " + radio::BlockIdToText(retrans.Id)));
  dialog.SetSettings(radio::DecodeRetransRadio(bytes));
  const auto shown = radio::EncodeRetransRadio(dialog.GetSettings());
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const auto edited = radio::EncodeRetransRadio(dialog.GetSettings());
  RetransSetupWrite write;
  write.through = retrans;
  write.reads = {{6, 10}};
  write.address = 6;
  write.text = "Запись настроек радиоинтерфейса";
  // Runs later, when the fresh bytes have come, so the two states are captured by value: the
  // dialog is gone by then. The fresh bytes pass through a second, unseen dialog, so that all
  // three states have the same encoding and can be compared field by field.
  write.build = [this, shown, edited](std::span<const uint8_t> read_now) {
    TRadioSetup untouched(this);
    untouched.SetSettings(radio::DecodeRetransRadio(read_now));
    const auto now = radio::EncodeRetransRadio(untouched.GetSettings());
    return radio::MergeEditedFields(now, shown, edited, radio::kRetransRadioFields);
  };
  QueueRetransSetupWrite(std::move(write));
}

// The same scheme as EditRetransRadio for retransmitters that send these settings in two answers:
// `kept` is the first part, `bytes` the second. Both are needed to decode them.
void TGpnE::EditRetransRadio105(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> kept,
                                std::span<const uint8_t> bytes) {
  TRadioSetup_105 dialog(this);
  dialog.setWindowTitle(foundation::U("Настройка приемопередатчика ретр. " + radio::BlockIdToText(retrans.Id) + " v" +
                                      std::to_string(retrans.Version)));
  dialog.SetSettings(radio::DecodeTrc105(kept, bytes));
  const auto shown = radio::EncodeTrc105(dialog.GetSettings());
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const auto edited = radio::EncodeTrc105(dialog.GetSettings());
  RetransSetupWrite write;
  write.through = retrans;
  write.reads = {{36, 6}, {42, 8}};
  write.address = 36;
  write.text = "Запись настроек радиоинтерфейса";
  write.build = [this, shown, edited](std::span<const uint8_t> read_now) -> std::vector<uint8_t> {
    // Six bytes from address 36 and eight from 42 lie side by side and make 14. With another
    // length the split below would be wrong, so no bytes are given.
    if (read_now.size() != 14) return {};
    TRadioSetup_105 untouched(this);
    untouched.SetSettings(radio::DecodeTrc105(read_now.first(6), read_now.subspan(6)));
    const auto now = radio::EncodeTrc105(untouched.GetSettings());
    return radio::MergeEditedFields(now, shown, edited, radio::kRetransTrc105Fields);
  };
  QueueRetransSetupWrite(std::move(write));
}

// The parameter dialog works on raw bytes, so it gives `shown`, `edited` and the fresh state
// directly. As with the radio settings, `shown` is read back from the dialog before the operator
// sees it, and the write merges his changes into what the device holds at that time.
void TGpnE::EditRetransParams(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> bytes, bool in_two_reads) {
  TRetransParams dialog(this);
  dialog.setWindowTitle(dialog.windowTitle() + foundation::U(radio::BlockIdToText(retrans.Id)));
  dialog.SetBytes(bytes);
  const std::vector<uint8_t> shown = dialog.GetBytes();
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // An unchanged block may still be written, but only after a question. The merge then finds no
  // differences, and the present contents of the device are written back.
  if (!dialog.Changed() &&
      GpnEBox("Параметры не изменены! Действительно записать в ретранслятор?", "Внимание",
              MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const std::vector<uint8_t> edited = dialog.GetBytes();
  RetransSetupWrite write;
  write.through = retrans;
  // Newer retransmitters answer the block in two parts, as it was read
  // for the dialog.
  if (in_two_reads) {
    // Addresses 15 to 24 and 25 to 31 are together the same 17 bytes as the single read of the
    // other branch, so the merge below works for both.
    write.reads = {{15, 10}, {25, 7}};
  } else {
    write.reads = {{15, 17}};
  }
  write.address = radio::kRetransParamsAddress;
  write.text = "Запись настроек ретранслятора";
  write.build = [this, shown, edited](std::span<const uint8_t> read_now) {
    TRetransParams untouched(this);
    untouched.SetBytes(read_now);
    return radio::MergeEditedFields(untouched.GetBytes(), shown, edited, radio::kRetransParamsFields);
  };
  QueueRetransSetupWrite(std::move(write));
}

// Serves two cases. A record read from the device is merged with its contents at the time of
// writing; a record kept in the file is written whole, as the operator saw it. The dialog's record
// is optional, because a period that is not whole gives none.
void TGpnE::WriteMercurySettings(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> settings,
                                 bool read_from_device) {
  MercRadioRecord shown;
  std::copy_n(settings.begin(), std::min(settings.size(), kMercRadioRecordSize), shown.bytes);
  TFormMercRadioSet dialog(this);
  const std::string id_text = radio::BlockIdToText(retrans.Id);
  dialog.Fill(id_text, shown);
  const std::optional<MercRadioRecord> shown_record = dialog.Record();
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<MercRadioRecord> fresh_record = dialog.Record();
  // OK takes only a whole period; the record of the fill is the device's.
  if (!shown_record || !fresh_record) return;
  const MercRadioRecord untouched_shown = *shown_record;
  const MercRadioRecord fresh = *fresh_record;
  // The comparison is with the record that came in, not with what the dialog made of it, so an
  // adjustment by the dialog also counts as a change. A record from the file is written without
  // the question: it is sent just because the operator asked for that.
  const bool go = !read_from_device || !(fresh == shown) ||
                  GpnEBox("Настройки не изменены! Действительно записать в ретранслятор?", "Внимание",
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (go && read_from_device) {
    // Read from the retransmitter: what it holds now, with the operator's
    // changes over it.
    RetransSetupWrite write;
    write.through = retrans;
    write.reads = {{35, static_cast<uint8_t>(kMercRadioRecordSize)}};
    write.address = 35;
    write.text = "Запись настроек работы с электросчётчиками";
    // The builder gives no bytes when the answer has the wrong length or the dialog cannot make a
    // whole record of it, so there is nothing to write from a doubtful reading.
    write.build = [this, id_text, untouched_shown, fresh](std::span<const uint8_t> read_now) -> std::vector<uint8_t> {
      if (read_now.size() != kMercRadioRecordSize) return {};
      MercRadioRecord held;
      std::copy_n(read_now.begin(), kMercRadioRecordSize, held.bytes);
      TFormMercRadioSet untouched(this);
      untouched.Fill(id_text, held);
      const std::optional<MercRadioRecord> now = untouched.Record();
      if (!now) return {};
      return radio::MergeEditedFields(now->bytes, untouched_shown.bytes, fresh.bytes, radio::kRetransMercuryFields);
    };
    QueueRetransSetupWrite(std::move(write));
  } else if (go && retrans.Enabled) {
    // The record kept in merc203.ini, every byte shown in the dialog.
    radio::RETRANS_ADDR through = retrans;
    through.Zone = 0;
    if (radio::RF_TASK* task = tasks_.QueueEpromWrite(send_path_.DefaultSendInfo(), retrans.Id.Value(), 35, fresh.bytes,
                                                      through, "Запись настроек работы с электросчётчиками", 0))
      task->answerTimeout = 20000;
  }
  // Reached after the operator declined the write as well, and before a queued write has been
  // answered. The file therefore holds what the dialog was left with, which need not be what the
  // device has.
  if (!SaveMercuryRadioSettings(retrans.Id, fresh))
    GpnEBox("Не удалось сохранить файл " + data_folder_ + kMercRadioFile, "Ошибка", MB_OK | MB_ICONERROR);
}

// Three outcomes: a damaged file is reported and gives nothing, a block without an entry gives a
// default record, and a stored one is returned. The caller opens the editor for the last two.
std::optional<MercRadioRecord> TGpnE::LoadMercuryRadioSettings(const BLOCK_ID& id) const {
  std::string refusal;
  const std::optional<MercRadioRecord> kept = radio_frames::LoadMercuryRadioSettings(data_folder_, id, &refusal);
  if (!refusal.empty()) {
    GpnEBox(refusal, "Ошибка", MB_OK | MB_ICONERROR);
    return std::nullopt;
  }
  return kept.value_or(MercRadioRecord{});
}

bool TGpnE::SaveMercuryRadioSettings(const BLOCK_ID& id, const MercRadioRecord& record) {
  return radio_frames::SaveMercuryRadioSettings(data_folder_, id, record);
}

// Makes a shortcut that starts the program for this site and line address. It needs a chosen site,
// since the argument names one. The result is told to the operator here, so callers need no
// message of their own.
bool TGpnE::CreateObjectShortcut(const std::string& name, const std::string& extra) {
  if (site_index_ < 0 || site_index_ >= SiteCount) {
    GpnEBox("Не выбран объект подключения в основном окне...", "Внимание", MB_OK | MB_ICONWARNING);
    return false;
  }
  // A folder set in shortcut_folder goes before the desktop; if neither gives a path, the creation
  // counts as failed.
  std::string folder = shortcut_folder;
  if (folder.empty()) folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  // The site is counted from 1 in the argument: site index 0 at address 5 gives "obj1 -connect
  // -adr5". The extra text is appended directly, so it has to bring its own leading space, as "
  // -irbastemp" does.
  const std::string arguments =
      foundation::CFormat("obj%d -connect -adr%d", site_index_ + 1, bench_.line_address()) + extra;
  const bool ok = !folder.empty() &&
                  CreateShellLink(QCoreApplication::applicationFilePath().toStdString(), program_folder_,
                                  folder + "/" + name + ".lnk", "", arguments) == S_OK_;
  if (!ok) {
    GpnEBox("Ошибка создания ярлыка \"" + name + "\"", "Ошибка", MB_OK | MB_ICONERROR);
    return false;
  }
  GpnEBox("Ярлык \"" + name + "\" успешно создан", "Информация", MB_OK | MB_ICONINFORMATION);
  return true;
}

void TGpnE::mShortCutClick() {
  std::vector<std::string> names;
  for (int i = 0; i < SiteCount; ++i) names.push_back(SiteRecords[i].Name);
  CreateObjectShortcut("ТДВ-Э " + radio::PacketSourceText(send_path_.DefaultSendInfo(), names), "");
}

// Starts the wake-up as a periodic packet of the single byte 255. The buttons switch to the
// running state after a successful start alone; on false the automatic reading learns that nothing
// is being sent.
bool TGpnE::StartWakeTransmission() {
  const std::array<uint8_t, 1> wake{255};
  // The period word is 0xE140 for firmware 5 and 0xE14D for the others.
  const uint16_t period = static_cast<uint16_t>(0xE000 + (bench_.firmware_major() == 5 ? 320 : 333));
  if (!send_path_.StartPeriodicPacket(send_path_.DefaultSendInfo(), wake, period)) return false;
  ShowPeriodicRunning(true);
  return true;
}

void TGpnE::RefuseBlockIdText(const std::string& text) {
  GpnEBox(radio_frames::BlockIdFieldRefusal(text), "Внимание", MB_OK | MB_ICONWARNING);
}

// Sends one search packet for a block mask and does not wait: whatever answers appears in the grid
// like other packets. The preset 255-65535 is the largest year and number.
void TGpnE::mSearchClick() {
  std::string text = "255-65535";
  if (InputStringWithPrompt("Маска поиска", "Введите маску", text, 400, 0, false, false) != IDOK) return;
  const std::optional<BLOCK_ID> mask = radio_frames::ReadBlockIdField(text);
  if (!mask) {
    RefuseBlockIdText(text);
    return;
  }
  const BLOCK_ID id = *mask;
  // Length, type, number with its low byte first, year and two zero bytes. The preset mask gives
  // 7, 201, 255, 255, 255, 0, 0.
  std::array<uint8_t, 7> packet{7, 201, static_cast<uint8_t>(id.Number & 0xFF), static_cast<uint8_t>(id.Number >> 8),
                                id.Year, 0, 0};
  send_path_.SendPacket(send_path_.DefaultSendInfo(), packet, 7, radio::ClearRetransAddr());
}

// Takes the sender of the selected packet as the filter. Setting the fields is enough for that, as
// their signals lead to ReadFilter.
void TGpnE::pmToFilterClick() {
  const int row = StringGrid1->currentRow();
  if (row <= 0 || row >= radio::RadioReceivePath::kRows) return;
  const BUFFER_PACKET& p = receive_.row(row).packet;
  if (p.Length() == 0) return;
  EditFilter1->setText(QString::number(p.Packet[4]));
  // The number stands low byte first: 0x39 and 0x30 give 0x3039, which is 12345. The year is the
  // byte after it.
  EditFilter2->setText(QString::number(p.Packet[2] | p.Packet[3] << 8));
  CheckBoxFilter->setChecked(true);
  RefreshLevelColumn();
}

// Watches several widgets, told apart in this order: the close button, the device panel, the
// network page with its master shape, and then the grid. The network page's filter is installed
// before the grid exists, so its test has to stay ahead of the first use of StringGrid1.
bool TGpnE::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SpeedButtonClose) {
    devkit::TrackSpeedButtonHover(watched, event);
    return QDialog::eventFilter(watched, event);
  }
  // Asked for a press on any watched widget. When the device panel takes the press as its own the
  // event ends here.
  if (event->type() == QEvent::MouseButtonPress && DevicePanelMouseDown(watched)) return true;
  // The network page and its master shape are watched from their creation
  // on, before the packet grid exists.
  if (watched == TabSheetNet || watched == ShapeMaster) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      if (watched == ShapeMaster) {
        ShapeMasterMouseDown();
      } else {
        ClearNetMarks();
      }
    }
    return QDialog::eventFilter(watched, event);
  }
  if (watched != StringGrid1->viewport()) return QDialog::eventFilter(watched, event);
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
      type != QEvent::Leave)
    return QDialog::eventFilter(watched, event);
  // Leaving the grid ends a drag, because the release may then happen where this filter does not
  // see it.
  if (type == QEvent::Leave) {
    dragging_line_ = false;
    return QDialog::eventFilter(watched, event);
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  const int x = static_cast<int>(mouse->position().x());
  const int column = StringGrid1->columnAt(x);
  // The line can be caught within 8 pixels on either side, inside the level column. A negative
  // position from the painter means that no line has been drawn, so there is nothing to catch.
  const bool near_line = mLevelLine2->isChecked() && GridPainter->DrawnReferenceX() >= 0 &&
                         std::abs(x - GridPainter->DrawnReferenceX()) <= 8 && column == 2;
  // A release is swallowed when it ends a drag; any other goes on to the grid, which needs it for
  // its selection.
  if (type == QEvent::MouseButtonRelease) {
    const bool was = dragging_line_;
    dragging_line_ = false;
    if (was) return true;
  } else if (type == QEvent::MouseButtonPress && near_line && mouse->button() == Qt::LeftButton) {
    dragging_line_ = true;
    // The event's x belongs to the visible area. Subtracting the position of column 0, which is
    // negative when the grid is scrolled, gives the distance from the left edge of the table that
    // SetLevelLineFromX expects.
    SetLevelLineFromX(x - StringGrid1->columnViewportPosition(0));
    return true;
  } else if (type == QEvent::MouseMove) {
    // Moving into another column ends the drag even with the button still down; coming back does
    // not resume it without a new press.
    if (column != 2) dragging_line_ = false;
    if (dragging_line_) {
      SetLevelLineFromX(x - StringGrid1->columnViewportPosition(0));
      return true;
    }
    if (mLevelLine2->isChecked() && column == 2)
      StringGrid1->viewport()->setCursor(near_line ? Qt::SplitHCursor : Qt::ArrowCursor);
  }
  return QDialog::eventFilter(watched, event);
}

bool TGpnE::IsMainReceiver(int receiver) const { return receiver == site_index_; }

// An error of any receiver goes to the log, the status bar and, if it is open, the debug window.
// The name of the receiver's site is added, so that several receivers can be told apart.
void TGpnE::OnReceiverError(int receiver, uint8_t, const std::string& text) {
  if (log_->on()) log_->write_text(text + GpnESiteName(receiver));
  ShowStatus(text);
  if (FormGpneLog) {
    // The date in the user's short form, then the time.
    const QDateTime now = QDateTime::currentDateTime();
    const QString when = QLocale::system().toString(now.date(), QLocale::ShortFormat) + " " + now.toString("hh:mm:ss");
    FormGpneLog->AddLine(when.toStdString() + ": " + GpnESiteName(receiver) + ": " + text);
  }
}

// The result of new is not stored here: the next line relies on the constructor having set
// FormGpneLog.
void TGpnE::mDebugWindowClick() {
  if (!FormGpneLog) new TFormGpneLog(this, ini_);
  FormGpneLog->show();
}

// The state page shows the main receiver alone; counters of the additional ones are passed over.
void TGpnE::OnReceiverCounters(int receiver, uint8_t, uint8_t state, uint16_t in_rx, uint16_t in_tx) {
  if (!IsMainReceiver(receiver)) return;
  ShowTdveState(state);
  LabelInRx->setText(QString::number(in_rx));
  // QProgressBar ignores a value beyond its maximum and would keep showing the old one. Limited
  // like this, an overfull buffer shows as a full bar, while the label beside it has the true
  // number.
  ProgressBarInRx->setValue(std::min<int>(in_rx, ProgressBarInRx->maximum()));
  LabelInTx->setText(QString::number(in_tx));
  ProgressBarInTx->setValue(std::min<int>(in_tx, ProgressBarInTx->maximum()));
}

// Reports the silence in the log and the status bar for each receiver. The receiver number selects
// the site's name, the address goes into the text.
void TGpnE::OnReceiverNoAnswer(int receiver, uint8_t address, uint8_t command) {
  const std::string text = foundation::CFormat("Нет ответа на команду %d (А=%d)", command, address);
  if (log_->on()) log_->write_text(text + GpnESiteName(receiver));
  ShowStatus(text);
  // When the main receiver gets no answer to command 41 the indicators turn yellow, as what they
  // show is no longer known. The next answered state paints them green or grey again in
  // ShowTdveState.
  if (command != 41 || !IsMainReceiver(receiver)) return;
  for (QLabel* bit : StateBits) {
    QPalette palette = bit->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    bit->setPalette(palette);
  }
}

// Turns a noise word into the status text, the graph's first level line and a point of the noise
// window. This detail is for the block of this window; a word from another receiver or address
// just refreshes the device tiles.
void TGpnE::OnReceiverNoise(int receiver, uint8_t address, uint16_t noise_word) {
  // The code is the upper nine bits of the word: 25600 gives 200, and 65535 gives the limit of
  // 511. Words below 128 give 0 and are ignored. A code of 200 is shown as 200 * 5 / 512, that is
  // 1.95 volts.
  const int noise = noise_word / 128;
  if (noise == 0) return;
  if (!IsMainReceiver(receiver) || address != bench_.line_address()) {
    RefreshDeviceTiles();
    return;
  }
  // The code reaches 511: shown whole, never cut to a byte.
  StatusBar1[3]->setText(foundation::U("Уровень фона: " + radio::RssiValueToText(noise, false, false) +
                                       " дБ  (Код=" + std::to_string(noise) +
                                       ", U=" + FormatFloat2(static_cast<float>(noise * 5.0 / 512.0)) + " B)"));
  if (mFonLevel->isChecked()) {
    Graph->Level1On = true;
    Graph->Level1Color = 255;
    Graph->Level1Value = noise;
    Graph->PaintBox1->update();
  }
  // A straight line from code to decibels through two points: code 34 gives -97 and code 113 gives
  // -52, as the difference of 79 codes stands for 45 dB.
  if (GraphFon) GraphFon->AddNoiseLevel((static_cast<float>(noise) - 34.0f) * 45.0f / 79.0f - 97.0f);
}

void TGpnE::mFonGraphClick() {
  if (!GraphFon) {
    GraphFon = new TGraphFon(this);
    GraphFon->setWindowTitle(foundation::U("Уровень фона"));
    GraphFon->AxisTitle = foundation::U("Уровень фона, дБ");
  }
  GraphFon->show();
}

// Writes the header and the row numbers anew and fits the columns. The call from FormCreate is
// also what gives column 0 its items; TakePackets changes their text without testing for null.
void TGpnE::FormResize() {
  const char* const titles[] = {"№", "Время", "Уровень", "ID", " Данные", " Пров.", "Приемник"};
  for (int c = 0; c < 7; ++c)
    StringGrid1->setItem(0, c, new QTableWidgetItem(foundation::U(c == 2 ? radio::LevelHeader(level_mode_) : titles[c])));
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
  foundation::FitColumnsInViewNow(StringGrid1);
  // The retransmitter columns follow the page's width.
  SyncRetransTiles();
}

// Qt sends a show event each time the window reappears. The start-up actions of FormShow belong to
// the first one, hence the flag, which is set before they run.
void TGpnE::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TGpnE::OpenTemperatureTest() {
  gasverify_ui::TRadioTemperature* form = gasverify_ui::OpenRadioTemperature(this);
  form->create_shortcut = [this](const std::string& title, const std::string& extra) {
    CreateObjectShortcut(title, extra);
  };
  PageControl1->setCurrentWidget(TabSheetPackets);
}

// Opens the companion windows that the Ctrl key or the command line asks for. Those that need an
// access code are opened through queued calls, so that the box appears when the workbench itself
// is already up.
void TGpnE::FormShow() {
  // A Ctrl start opens the companion window opened last: the key fobs (or
  // counters), or the verification window in verification.
  if (ShiftState & kCtrlBit) {
    if (settings_.last_start == 1) {
      QMetaObject::invokeMethod(this, [this] { mBrelok->trigger(); }, Qt::QueuedConnection);
    } else if (settings_.last_start == 0) {
      QMetaObject::invokeMethod(
          this,
          [this] {
            // The menu item is used so that its access code is asked. If the code is refused there
            // is no window, hence the test before switching it to verification.
            if (QAction* item = mView->findChild<QAction*>("mPoverka")) item->trigger();
            if (gasverify_ui::Kalib) gasverify_ui::Kalib->mPoverkaClick();
          },
          Qt::QueuedConnection);
    }
  }
  // Looks for a switch among the arguments, regardless of case and as the beginning of an
  // argument, so "-DM" and "-dm1" both count for "-dm". The program's own name at index 0 is
  // skipped.
  const auto given = [this](const char* name) {
    const QString wanted = QString::fromLatin1(name);
    for (size_t i = 1; i < start_arguments.size(); ++i)
      if (QString::fromStdString(start_arguments[i]).startsWith(wanted, Qt::CaseInsensitive)) return true;
    return false;
  };
  // Each comes to the front as it opens.
  if (given("-cnts")) ShowCountersWindow();
  if (given("-brel")) ShowKeyFobsWindow();
  if (given("-radiopos")) mRadioPosClick();
  if (given("-irbastemp")) {
    // Started for the window alone: the program ends when it closes.
    OpenTemperatureTest();
    // Tied to the destruction of the window, not to its closing. The workbench then closes through
    // a queued call, after the destruction has finished.
    connect(gasverify_ui::RadioTemperature, &QObject::destroyed, this, [this] { close(); }, Qt::QueuedConnection);
  }
  if (given("-irbaskap")) {
    // The calibration stand through its menu item (and its access code),
    // once the window is up; started for the stand alone, the program ends
    // when it closes.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (QAction* stand = findChild<QAction*>("mStend")) stand->trigger();
          if (gasstand_ui::IrbasStend)
            connect(gasstand_ui::IrbasStend, &QObject::destroyed, this, [this] { close(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  }
  if (given("-dm")) mDMClick();
  // The verification window of a desktop shortcut, through its menu item
  // (and its access code) in the shortcut's mode; started for it alone, the
  // program ends when it closes.
  struct VerifySwitch {
    const char* name;
    const char* action;
    bool verification;
  };
  // The first switch found decides and the loop ends, so one verification window is opened even if
  // several switches are given. None of the four is the beginning of another, so the comparison by
  // beginning cannot mix them up.
  for (const VerifySwitch& s : {VerifySwitch{"-irbaspov", "mPoverka", true}, VerifySwitch{"-iirbaspov", "mPoverkaInd", true},
                                VerifySwitch{"-kalib", "mPoverka", false}, VerifySwitch{"-ikalib", "mPoverkaInd", false}}) {
    if (!given(s.name)) continue;
    QMetaObject::invokeMethod(
        this,
        [this, s] {
          if (QAction* item = mView->findChild<QAction*>(s.action)) item->trigger();
          if (!gasverify_ui::Kalib) return;
          if (s.verification) gasverify_ui::Kalib->mPoverkaClick();
          else gasverify_ui::Kalib->mKalibrovkaClick();
          connect(gasverify_ui::Kalib, &QObject::destroyed, this, [this] { close(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    break;
  }
}

void TGpnE::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

// Can return an address that is not enabled, which means sending without a retransmitter. No value
// means that the dialog was cancelled.
std::optional<radio::RETRANS_ADDR> TGpnE::ChooseRetransmitter(const radio::RETRANS_ADDR& current) {
  TSelRetrans dialog(this, current, ini_);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.GetRetransAddr();
}

// For commands addressed to a retransmitter itself: here an answer without one is no choice
// either, and the caller gives up as it does on cancel.
std::optional<radio::RETRANS_ADDR> TGpnE::ChooseTargetRetransmitter(const radio::RETRANS_ADDR& current) {
  const std::optional<radio::RETRANS_ADDR> chosen = ChooseRetransmitter(current);
  if (!chosen || !chosen->Enabled) return std::nullopt;
  return chosen;
}

// Supplies the dialogs for the task builder, which decides by the packet which of them it needs.
// The lambdas refer to this window and serve for the length of this call. A cancelled dialog gives
// no value, so no task is made from it.
int TGpnE::AddTaskFromPacket(const TTDVE& route, std::span<const uint8_t> packet,
                             const radio::RETRANS_ADDR& retrans) {
  radio::TaskFromPacketDialogs dialogs;
  dialogs.AskNewId = [this](uint32_t proposed,
                            const radio::RETRANS_ADDR& r) -> std::optional<radio::TaskIdChoice> {
    TAskId dialog(this);
    dialog.SetBlockId(proposed);
    dialog.FrameRetrans1->SetRetransAddr(r);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return radio::TaskIdChoice{dialog.GetBlockId().Value(), dialog.FrameRetrans1->GetRetransAddr()};
  };
  dialogs.AskParams = [this](std::span<const uint8_t> p, const std::string& password,
                             const radio::RETRANS_ADDR& r) -> std::optional<radio::TaskParamsChoice> {
    TTdvkPar dialog(this);
    dialog.SetParams(p, password);
    dialog.SetRetransAddr(r);
    radio::TaskParamsChoice choice;
    // The dialog works on 20 bytes: a longer parameter block is cut, a shorter one filled up with
    // zeros. A packet with 12 bytes thus gives those 12 and eight zeros.
    choice.params.assign(p.begin(), p.begin() + std::min<size_t>(p.size(), 20));
    choice.params.resize(20, 0);
    // The dialog's boxes have their own limits: what it gives back untouched
    // is what it showed.
    choice.shown = choice.params;
    std::string shown_password;
    dialog.GetParams(choice.shown, shown_password);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    dialog.GetParams(choice.params, choice.password);
    choice.retrans = dialog.GetRetransAddr();
    return choice;
  };
  dialogs.WriteParams = [this](const radio::TaskParamsWrite& w) {
    radio_counters::TileBlockWrite block;
    block.info = w.route;
    block.id = w.id;
    block.route = w.retrans;
    block.address = w.address;
    block.shown.assign(w.shown.begin(), w.shown.end());
    block.edited.assign(w.edited.begin(), w.edited.end());
    block.fields = radio_counters::kTileParamFields;
    block.text = w.text;
    block.number = radio::BlockIdToText(BLOCK_ID::FromValue(w.id));
    return radio_counters::QueueTileBlockWrite(tasks_, std::move(block));
  };
  // TakeNextSerialFromFtp reports each kind of failure as 0, which is turned into "no value" here,
  // so 0 cannot be used as a serial number.
  dialogs.NextSerialFromFtp = [this]() -> std::optional<uint32_t> {
    const uint32_t id = TakeNextSerialFromFtp(0);
    if (id == 0) return std::nullopt;
    return id;
  };
  return radio::AddTaskFromPacket(tasks_, route, packet, retrans, dialogs);
}

namespace {

// The colour of a task tile's picture (0x00BBGGRR).
uint32_t GpnETaskPictureColor(radio::TaskPicture picture) {
  switch (picture) {
    case radio::TaskPicture::Queued: return 0xC0C0C0;
    case radio::TaskPicture::Working: return 0x00FFFF;
    case radio::TaskPicture::Ok: return 0x00FF00;
    case radio::TaskPicture::Error: return 0x0000FF;
    case radio::TaskPicture::Programming: return 0xFF8000;
    case radio::TaskPicture::Restart: return 0x0080FF;
  }
  return 0xC0C0C0;
}

}  // namespace

void TGpnE::pmTaskClearClick() { tasks_.ClearTasks(); }

void TGpnE::pmDeleteTaskReadyClick() { tasks_.DeleteFinishedTasks(); }

// The slow tick, every 3 seconds, for the device panel and the parts of the queue that need no
// more.
void TGpnE::Timer2Timer() {
  if (closed_) return;
  RefreshDevicePanel();
  tasks_.Timer2Tick();
}

// The tiles in use. Those marked as gone stay children of the panel until Qt deletes them, so they
// have to be left out here.
std::vector<TFrameTask*> TGpnE::TaskTiles() const {
  std::vector<TFrameTask*> tiles;
  for (TFrameTask* tile : PanelTaskTiles->findChildren<TFrameTask*>(QString(), Qt::FindDirectChildrenOnly))
    if (!tile->property("gpneGone").toBool()) tiles.push_back(tile);
  return tiles;
}

// Brings the tiles in line with the queue: it collects the tasks that have a tile, makes the
// number of widgets equal and fills them in order. A widget is not tied to one task and can show
// another after each pass.
void TGpnE::SyncTaskTiles() {
  // Cleared before the work, so that a change arriving while the tiles are filled orders another
  // pass and is not lost.
  tiles_pending_ = false;
  std::vector<radio::RF_TASK*> shown;
  for (const auto& task : tasks_.Tasks())
    if (task->tile) shown.push_back(task.get());
  // Tiles are kept and reused; the surplus ones go once their events are done.
  std::vector<TFrameTask*> tiles;
  for (TFrameTask* tile : PanelTaskTiles->findChildren<TFrameTask*>(QString(), Qt::FindDirectChildrenOnly))
    if (!tile->property("gpneGone").toBool()) tiles.push_back(tile);
  while (tiles.size() > shown.size()) {
    TFrameTask* tile = tiles.back();
    tiles.pop_back();
    // The mark is needed because a tile waiting for deleteLater is still found by findChildren;
    // without it the next pass would take the dying tile into use again.
    tile->setProperty("gpneGone", true);
    tile->hide();
    tile->deleteLater();
  }
  std::vector<std::string> site_names;
  for (int i = 0; i < SiteCount; ++i) site_names.push_back(SiteRecords[i].Name);
  while (tiles.size() < shown.size()) {
    auto* tile = new TFrameTask(PanelTaskTiles);
    tile->SiteNames = site_names;
    // A tile knows its task by its object name alone, which is rewritten in each pass. The task is
    // looked up at the moment of a click, so one that has left the queue in the meantime is not
    // reached through an old pointer.
    tile->FindTaskOfFrame = [this](TFrameTask* frame) {
      return tasks_.FindTaskOfTile(frame->objectName().toStdString());
    };
    tile->Receivers = [this] { return &receive_.heard(); };
    tile->ChooseRetrans = [this](const radio::RETRANS_ADDR& r) { return ChooseRetransmitter(r); };
    tile->SendTaskPacket = [this](radio::RF_TASK& task) {
      // A task that already has a route goes out the same way again; one without a route takes the
      // default receiver.
      const TTDVE route = radio::HasSendRoute(task.route) ? task.route : send_path_.DefaultSendInfo();
      tasks_.SendTaskPacket(task, route, "");
    };
    tile->DeleteTaskTile = [this](TFrameTask* frame) {
      if (radio::RF_TASK* task = tasks_.FindTaskOfTile(frame->objectName().toStdString())) tasks_.DeleteTask(task);
    };
    tile->ShowTaskPacket = [this](radio::RF_TASK& task) {
      // The answer with the time it came and its level; the workbench comes
      // to the front with the viewer it owns.
      TFormViewPacket* viewer = radio_viewer_ui::ShowPacketViewer(this, task.answer, settings_.password);
      const QTime at = QDateTime::fromMSecsSinceEpoch(task.answerTime).time();
      viewer->LabelTime->setText(
          QString::asprintf("%02d:%02d:%02d.%03d", at.hour(), at.minute(), at.second(), at.msec()));
      viewer->LabelLevel->setText(foundation::U(LevelText(task.answer.Info.Level)));
      raise();
      activateWindow();
    };
    tiles.push_back(tile);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const radio::TaskTile& look = *shown[i]->tile;
    TFrameTask* tile = tiles[i];
    tile->setObjectName(QString::fromStdString(look.name));
    // A tile without a caption of its own shows the first line of the task's text. With no line
    // break in it, find gives npos and the whole text is taken.
    tile->setTitle(foundation::U(look.caption.empty() ? shown[i]->text.substr(0, shown[i]->text.find('\n'))
                                                        : look.caption));
    tile->LabelBlockId->setText(foundation::U(look.block_label));
    tile->setToolTip(foundation::U(look.hint));
    const uint32_t c = GpnETaskPictureColor(look.picture);
    // The colour has red in its lowest byte: 0x0000FF for an error becomes rgb(255,0,0), and
    // 0xFF8000 for programming becomes rgb(0,128,255).
    tile->Image1->setStyleSheet(QString("background-color: rgb(%1,%2,%3);").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg(c >> 16));
    tile->ImageResult->setVisible(look.result_visible);
    tile->ProgressBar1->setVisible(look.progress >= 0);
    // A negative progress means that the task has none; bar and info line are then hidden and the
    // bar keeps its old value unseen.
    if (look.progress >= 0) tile->ProgressBar1->setValue(look.progress);
    tile->LabelInfo->setVisible(look.progress >= 0);
    tile->LabelInfo->setText(foundation::U(look.info));
    // The tile is 2 pixels lower than the step between tiles, which leaves the gap to the next
    // one.
    tile->setGeometry(0, look.top, PanelTaskTiles->width(), radio::RadioTaskQueue::kTileStep - 2);
    tile->show();
  }
}

void TGpnE::mTdveListClick() {
  TTdveLst list(this, ini_);
  foundation::ExecModal(list);
}

// A new password goes to the settings and to the three users FormCreate gave a copy, in one step.
// It is taken as typed; the text for eight characters is just a prompt.
void TGpnE::mPasswordClick() {
  std::string text = settings_.password;
  if (InputStringWithPrompt("Пароль", "Введите пароль - 8 символов", text, 400, 0, false, false) != IDOK) return;
  settings_.password = text;
  send_path_.password = tasks_.password = receive_.password = text;
}

void TGpnE::pmNaladchikClick() {
  std::string text = settings_.naladchik;
  if (InputStringWithPrompt("Фамилия", "Введите фамилию наладчика...", text, 400, 0, false, false) != IDOK) return;
  settings_.naladchik = text;
}

void TGpnE::pmPassFTPClick() {
  std::string text;
  if (InputStringWithPrompt("FTP " + settings_.ftp_user, "Введите пароль доступа...", text, 400, 0, false, true) != IDOK) return;
  settings_.ftp_password = text;
}

void TGpnE::mPeriodClick() {
  std::string text = std::to_string(settings_.period);
  if (InputStringWithPrompt("Период опроса", "Введите значение в миллисекундах (50...1000)", text, 400, 4, true,
                            false) != IDOK)
    return;
  // At least 50 ms and within a day (a longer one polls no more). Anything
  // else leaves the period as it is.
  const auto value =
      foundation::ReadFieldInteger(text, radio::kWorkbenchLeastPollPeriodMs, foundation::kLongestPollPeriodMs, false);
  if (!value) return;
  settings_.period = static_cast<int>(*value);
  if (receivers_) receivers_->SetPollPeriod(static_cast<uint32_t>(*value));
}

void TGpnE::mRtrAskRadioClick() {
  tasks_.QueueRetransParamsRequest(send_path_.DefaultSendInfo(), radio::ClearRetransAddr());
}

void TGpnE::mRtrChgNumClick() { ChangeRetransSerial(radio::ClearRetransAddr()); }

void TGpnE::mShowSendClick() { SetPageVisible(TabSheetSend, mShowSend->isChecked()); }


void TGpnE::mSaveToFileClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = "Файлы радиопакетов (*.rpk)|*.rpk";
  ask.value = "rpk";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  // The file is made from the packet store on disk, not from the rows of the grid.
  if (radio::SavePacketFile(packets_path_, chosen.value) == radio::PacketSaveResult::kCreateFailed)
    GpnEBox("Не удается создать файл...", chosen.value, MB_OK | MB_ICONERROR);
}

void TGpnE::mOpenFileClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = "Файлы радиопакетов (*.rpk)|*.rpk|Файлы данных (*.dat)|*.dat";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  ReplayPackets(chosen.value);
}

// Plays a packet file back. An .rpk file goes through the receive path as if heard, with its own
// times and marked as not live, so its packets appear in the grid; a raw file goes past the grid.
// A file that cannot be opened changes nothing.
void TGpnE::ReplayPackets(const std::string& path) {
  radio::OpenedPacketFile file;
  const radio::PacketOpenResult result = radio::OpenPacketFile(path, file);
  if (result != radio::PacketOpenResult::kOpened) {
    GpnEBox(radio::PacketOpenErrorText(result), path, MB_OK | MB_ICONERROR);
    return;
  }
  if (!file.rpk) {
    // Raw records go to the open windows only; the file then becomes the
    // current packet store.
    for (const auto& p : file.packets) receive_.DispatchPacket(p.packet, false, radio::ClearRetransAddr());
    std::string bytes;
    // The whole file is read before the store is replaced, and the replacement is atomic, so a
    // failure leaves the old store as it was.
    if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes) || !sys::WriteFileAtomically(packets_path_, bytes))
      GpnEBox("Не удалось сохранить файл " + packets_path_, "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  // The menus are closed because the loop below lets events through: the operator could otherwise
  // open a second file in the middle of this one.
  for (QMenu* menu : {mFile, mView, mSettings, mRun, mJournal}) menu->setEnabled(false);
  for (const auto& p : file.packets) {
    const int before = receive_.current_row();
    if (receive_.ReceivePacket(p.packet, p.time, false)) {
      if (before > 0) StringGrid1->item(before, 0)->setText(QString::number(before));
      ShowRow(receive_.current_row());
    }
    // Keeps the window drawing during a long file. Timers and receiver notices run here as well,
    // so rows of live packets can come between the replayed ones.
    QCoreApplication::processEvents();
  }
  LabelPacketCounter->setText(QString::number(receive_.received_count()));
  for (QMenu* menu : {mFile, mView, mSettings, mRun, mJournal}) menu->setEnabled(true);
}

// The statistics are read over the same line that the receiver polls, so that receiver is paused
// first. If it cannot be paused nothing is read.
void TGpnE::mStatRFClick() {
  radio::TdveSender* paused = nullptr;
  if (receivers_) {
    paused = send_path_.PauseReceiverOf(send_path_.DefaultSendInfo());
    if (!paused) {
      GpnEBox("Нет доступа к потоку...", "ВНИМАНИЕ", MB_OK | MB_ICONWARNING);
      return;
    }
  }
  const auto stats = radio::ReadRadioStatistics(bench_);
  // Released before the result is looked at, so that both the failure and the success path leave
  // reception running and the message box does not hold it up.
  if (paused) paused->SetPauseRequest(false);
  if (!stats) {
    StatusBar1[0]->setText(foundation::U("Не удается прочитать данные ..."));
    return;
  }
  GpnEBox(radio::RadioStatisticsText(stats->good, stats->bad_crc, stats->lost),
          "Статистика радиоприема в блоке ТДВ-Э", MB_OK | MB_ICONINFORMATION);
}

void TGpnE::PanelGraphMouseMove(int x) {
  // A negative position, from a mouse dragged past the left edge, would turn into a huge sample
  // number in the cast below.
  if (x < 0) return;
  StatusBar1[1]->setText(foundation::U("Время: " + Graph->SampleTimeText(static_cast<uint32_t>(x))));
}

void TGpnE::PanelGraphMouseDown(int x) {
  if (x < 0) return;
  StatusBar1[1]->setText(foundation::U("Расстояние: " + Graph->SampleAgeText(static_cast<uint32_t>(x))));
}

// The receiver is paused twice, for the reading before the dialog and for the writing after it,
// and works in between. The dialog can thus stay open for a long time without packets being
// missed.
void TGpnE::mPorogClick() {
  TFormTdvePorog dialog(this);
  // The stored item and its complement; the receiver gives the line up for
  // the reads (without receivers the line is the window's own).
  const auto pause = [this](radio::TdveSender*& paused) {
    // Cleared first, so that after a failed attempt, or without receivers, the later tests of this
    // pointer release nothing.
    paused = nullptr;
    if (!receivers_) return true;
    paused = send_path_.PauseReceiverOf(send_path_.DefaultSendInfo());
    return paused != nullptr;
  };
  const auto read_stored = [this](int& shown) {
    uint8_t item = 0, check = 0;
    if (!bench_.ReadEpromByte(radio::kTdveEpromThreshold, item) ||
        !bench_.ReadEpromByte(radio::kTdveEpromThresholdCheck, check)) {
      return false;
    }
    shown = radio::ThresholdPreselect(item, check);
    return true;
  };
  radio::TdveSender* paused = nullptr;
  // An item never read is not offered: the operator chooses one himself.
  int shown = -1;
  if (pause(paused)) read_stored(shown);
  if (paused) paused->SetPauseRequest(false);
  dialog.SetItemIndex(shown);
  if (foundation::ExecModal(dialog) != QDialog::Accepted || dialog.ItemIndex() < 0) return;
  // Without the line nothing is written and the operator's choice is dropped.
  if (!pause(paused)) return;
  int item = dialog.ItemIndex();
  // An unchanged choice is not an order to restore the old value. Reading again replaces it with
  // what the block holds now: if it was shown as 3 and another bench has set 5, then 5 is written.
  if (item == shown) {
    // The item left as it was shown: the block's present one goes (another
    // bench may have set it meanwhile), or nothing when it cannot be read.
    if (!read_stored(item)) {
      if (paused) paused->SetPauseRequest(false);
      foundation::MessageBoxCaption("Ошибка", "Не удалось прочитать порог ТДВ-Э перед записью.\nНичего не записано.",
                                    MB_OK | MB_ICONERROR);
      return;
    }
  }
  devkit::SendWrite(kTdveThresholdWrite, [&] { bench_.WriteThreshold(static_cast<uint8_t>(item)); });
  if (paused) paused->SetPauseRequest(false);
}

namespace {
void GpnEFtpError(QLabel* status, const foundation::SFtpConnection& connection, const foundation::SFtpResult& result) {
  status->setText(foundation::U("Не установлено FTP соединение..."));
  foundation::MessageBoxCaption("FTP сообщение",
                                foundation::FtpFailureText("Не удалось подсодиниться к FTP...", connection, result),
                                MB_OK | MB_ICONWARNING);
}
}  // namespace

// Takes the next serial number from the list on the server: download, insert the number with time
// and surname, save copies, upload. Each way out before the end returns 0, and the caller then
// assigns no number.
uint32_t TGpnE::TakeNextSerialFromFtp(int kind) {
  if (kind != 0) return 0;
  // The surname is asked on the first call of a program run even when one is stored, and again
  // whenever it is empty. It goes into the list beside the number, so an empty one ends the
  // operation.
  if (!gpne_naladchik_confirmed || settings_.naladchik.empty()) {
    pmNaladchikClick();
    gpne_naladchik_confirmed = true;
  }
  if (settings_.naladchik.empty()) return 0;
  if (settings_.ftp_password.empty()) pmPassFTPClick();
  if (settings_.ftp_password.empty()) return 0;
  const foundation::SFtpConnection connection{settings_.ftp_host, settings_.ftp_user, settings_.ftp_password, 5000};
  const std::string local = data_folder_ + radio::kTdvkSerialListLocal;
  const std::string backup = data_folder_ + radio::kTdvkSerialListBackup;
  std::string list;
  // Limited to 1 MiB. A lost connection and a failed transfer are separate flags, and either one
  // ends the operation.
  const foundation::SFtpResult got = foundation::FtpGetFile(connection, radio::kTdvkSerialListRemote, 1024 * 1024, list);
  if (!got.connected || !got.ok) {
    GpnEFtpError(StatusBar1[1], connection, got);
    return 0;
  }
  if (!sys::WriteFileAtomically(local, list)) return 0;
  uint32_t next = 0;
  const std::string when = QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
  // The new list is returned and the number comes back through the last argument; 0 there means
  // that none could be found.
  const std::string updated = radio::InsertNextTdvkSerial(list, when, settings_.naladchik, next);
  if (next == 0) return 0;
  // The list as it came becomes the backup; the server's list is replaced
  // only once the new one is whole.
  if (!sys::WriteFileAtomically(backup, list) || !sys::WriteFileAtomically(local, updated)) return 0;
  const foundation::SFtpResult put = foundation::FtpPutFile(connection, radio::kTdvkSerialListRemote, updated);
  // The number is given out after the server has taken the new list. If the upload fails it stays
  // unused, as the next download would offer it to somebody else.
  if (!put.connected || !put.ok) {
    GpnEFtpError(StatusBar1[1], connection, put);
    return 0;
  }
  return next;
}

// Empties the receive path's rows and the grid together. New items are put into the cells, so that
// column 0 keeps the items whose text TakePackets changes.
void TGpnE::mSGClearClick() {
  receive_.ClearRows();
  for (int r = 1; r < StringGrid1->rowCount(); ++r) {
    StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    for (int c = 1; c < 7; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem());
  }
  StringGrid1->setCurrentCell(1, 0);
}

void TGpnE::pmToTextClick() { ExportGridToFile(this, StringGrid1, false); }

void TGpnE::pmToExcelClick() { ExportGridToFile(this, StringGrid1, true); }

void TGpnE::pmMicrosoftEcxelClick() { ExportGridToExcel(this, StringGrid1, ""); }

// Remembers the state for Timer1Timer, which looks at bit 0x08 before it adds a sample to the
// graph, and then colours the eight indicators: green for lit, grey for the rest. The two tamper
// rows also get the text that fits the state.
void TGpnE::ShowTdveState(uint8_t state) {
  last_state_ = state;
  const auto view = radio::TdveStateIndicators(state);
  for (int i = 0; i < 8; ++i) {
    QPalette palette = StateBits[i]->palette();
    palette.setColor(QPalette::Window, view.lit[i] ? QColor(0x00, 0xFF, 0x00) : QColor(0x80, 0x80, 0x80));
    StateBits[i]->setPalette(palette);
  }
  StateBits[0]->setText(foundation::U(view.tamper_cover));
  StateBits[2]->setText(foundation::U(view.tamper_external));
}

// Runs once for a window, from done() or, failing that, from the destructor; both look at closed_.
// The flag is set first, so that a timer tick during the closing returns at once.
void TGpnE::FormClose() {
  closed_ = true;
  // The scanner closes first: a block left on another frequency gets its
  // standard one queued, and "Завершение сеанса" is put back.
  if (FrScan && FrScan->parentWidget() == this) FrScan->close();
  if (Cnts) Cnts->close();
  if (Breloks) Breloks->close();
  CloseRadioPos();
  CloseGdu();
  // The verification and stand windows this window owns are closed, not
  // just destroyed with it, so that they store their settings as on any
  // close.
  if (gasverify_ui::Kalib && gasverify_ui::Kalib->parentWidget() == this && gasverify_ui::Kalib->isVisible())
    gasverify_ui::Kalib->close();
  if (gasstand_ui::IrbasStend && gasstand_ui::IrbasStend->parentWidget() == this &&
      gasstand_ui::IrbasStend->isVisible())
    gasstand_ui::IrbasStend->close();
  if (gasverify_ui::RadioTemperature) gasverify_ui::RadioTemperature->close();
  if (gasverify_ui::FPomp) gasverify_ui::FPomp->close();
  Timer1->stop();
  Timer2->stop();
  // The marks are read after the companion windows have closed, because the scanner's closing can
  // still put the "Завершение сеанса" mark back.
  settings_.new_packet = mNewPacket->isChecked();
  settings_.log = mLog->isChecked();
  settings_.beep = mBeep->isChecked();
  settings_.send_end = mSendEND->isChecked();
  settings_.auto_window = mAutoWindow->isChecked();
  settings_.clear_log_on_start = mClearLogOnStart->isChecked();
  settings_.fr1 = mFr1->isChecked();
  settings_.opros_tdve = mOprosTdve->isChecked();
  settings_.need_retrans = mNeedRetrans->isChecked();
  settings_.panel_tasks = mPanelTasks->isChecked();
  settings_.panel_graph = mPanelGraph->isChecked();
  settings_.auto_delete_task = pmAutoDeleteTask->isChecked();
  settings_.auto_del_3min = pmAutoDel3Min->isChecked();
  for (int c = 0; c < 6; ++c) settings_.col_width[c] = StringGrid1->columnWidth(c);
  settings_.filter = CheckBoxFilter->isChecked();
  // The stored filter is the last valid one held by the receive path, not the text of the fields,
  // which may be half typed or out of range.
  settings_.filter1 = receive_.filter_year;
  settings_.filter2 = receive_.filter_number;
  settings_.level_line2_value = Graph->Level2Value;
  settings_.level_line2 = mLevelLine2->isChecked();
  settings_.show_level = level_mode_;
  settings_.fon_level = mFonLevel->isChecked();
  settings_.error_crc = mErrorCRC->isChecked();
  settings_.use_color = mUseColor->isChecked();
  settings_.edit_periodic_packet = EditPeriodicPacket->text().toStdString();
  StoreSendPages();
  settings_.periodic_crc = CheckBoxPeriodicCrc->isChecked();
  settings_.kalib_pass = foundation::ServiceAccessKept();
  // Without a settings file the values stay in settings_ and go with the window. The form's place,
  // the settings, the graph and the server each write their own part.
  if (ini_) {
    foundation::StoreForm(*ini_, this);
    settings_.Store(*ini_);
    Graph->SaveSettings(kGpnEGraphSection, ini_);
    if (server_) radio_server::StoreRadioServerSettings(server_->server(), *ini_);
  }
  tasks_.ClearTasks();
  // Closed with Ctrl held: the window it was opened from closes too.
  if ((ShiftState & kCtrlBit) && parentWidget())
    QMetaObject::invokeMethod(parentWidget(), "close", Qt::QueuedConnection);
  // Started for one of its windows (a desktop shortcut's switch): the
  // windows it was opened from close with it, up to the main window, so
  // that the program ends.
  for (const char* name : {"-irbaskap", "-irbaspov", "-iirbaspov", "-kalib", "-ikalib", "-cnts", "-irbastemp",
                           "-brel", "-radiopos", "-dm"}) {
    bool given = false;
    for (size_t i = 1; i < start_arguments.size() && !given; ++i)
      given = QString::fromStdString(start_arguments[i]).startsWith(QString::fromLatin1(name), Qt::CaseInsensitive);
    if (!given) continue;
    for (QWidget* owner = parentWidget(); owner; owner = owner->parentWidget())
      QMetaObject::invokeMethod(owner, "close", Qt::QueuedConnection);
    break;
  }
}

// The close button, the exit item, Escape and the window frame lead here through QDialog::reject,
// which makes this the place where closing can be refused: returning without calling QDialog::done
// keeps the window open. The questions come before FormClose, because that step clears the task
// queue and cannot be undone.
void TGpnE::done(int result) {
  if (tasks_.HasPendingFrequencyRestore()) {
    const std::string first =
        "Есть незавершенные задания по установке стандартной частоты...\nЕсли завершить программу прямо сейчас, то "
        "радиоблок(и) могут стать недоступными...\nДействительно завершить программу?...";
    DialogRequest ask;
    ask.caption = "Внимание";
    ask.text = first;
    ask.flags = MB_YESNO | MB_ICONWARNING;
    if (foundation::RunDialog(ask).button != IDYES) return;
    // The last three characters of the first text, its closing dots, are cut off and the second
    // question is put in their place.
    ask.text = first.substr(0, first.size() - 3) + " Вы уверены?...";
    if (foundation::RunDialog(ask).button != IDYES) return;
  }
  // Verification results not yet saved: when the operator keeps them, this
  // window stays open too.
  if (gasverify_ui::Kalib && gasverify_ui::Kalib->parentWidget() == this && gasverify_ui::Kalib->isVisible() &&
      !gasverify_ui::Kalib->close())
    return;
  if (!closed_) FormClose();
  QDialog::done(result);
}

namespace radio_ui {

// Runs the workbench and returns its dialog result. A second one is refused while the first is
// open, since GpnE can name just one window.
int ShowTdveWorkbench(QWidget* owner, int32_t site_index, uint8_t line_address) {
  if (GpnE) return QDialog::Rejected;
  auto form = std::make_unique<TGpnE>(owner, line_address, site_index);
  GpnE = form.get();
  const int result = foundation::ExecModal(*form);
  // The form is destroyed before GpnE is cleared, so that callbacks that look for the workbench
  // during its closing still find it.
  form.reset();
  GpnE = nullptr;
  return result;
}

// Enters the radio windows in the program's registries and opens nothing. The workbench is entered
// twice, under the block's test command and as the opener for its instrument type.
void RegisterRadio() {
  SetRadioServerTester(&radio_server_ui::TestRadioServer);
  RegisterTdvkWindow();
  radio::RegisterTdveDeviceClass();
  RegisterPositionsWindows();
  devkit::AddLineBlockWindow(kGpnETdveKind, devkit::LineBlockCommand::kTest, &ShowTdveWorkbench);
  devkit::AddWindowOpener(kGpnETdveInstrumentType, [](QWidget* main_window, rs_device&, int32_t line) {
    // Opened from the instrument there is no site, hence -1: the site name stays empty, and
    // CreateObjectShortcut will ask for a chosen site.
    ShowTdveWorkbench(main_window, -1, static_cast<uint8_t>(line));
  });
}

}  // namespace radio_ui

void TGpnE::TabSheetSetupShow() {
  TdveSetupPage->TabSheetSetupShow(GpnESiteName(site_index_) + " " + bench_.caption_suffix());
}

bool TGpnE::SetFrequencyDivider(uint16_t divider) { return TdveSetupPage->SetFrequencyDivider(divider); }

// Makes sure that an image is in memory and returns false when there is none. An image already
// loaded is offered first, then the file remembered in the settings, and after that a new one is
// chosen. Files that no longer exist are not offered.
bool TGpnE::ChooseFirmwareFile() {
  radio::FirmwareImage& image = programmer_.image;
  const auto exists = [](const std::string& path) { return !path.empty() && std::filesystem::exists(path); };
  if (image.loaded && exists(image.file)) {
    if (GpnEBox("Уже загружен файл: " + image.file + "\nИспользовать его для обновления ПО ?", "ВНИМАНИЕ",
                MB_YESNO | MB_ICONQUESTION) == IDYES)
      return true;
    // A no means another file is wanted, so both the image and the remembered path go; otherwise
    // the next question would offer the same file once more.
    image.Forget();
    settings_.firmware.clear();
  }
  if (!image.loaded && exists(settings_.firmware) &&
      GpnEBox("Ранее выбирался файл: " + settings_.firmware + "\nИспользовать его для обновления ПО ?", "ВНИМАНИЕ",
              MB_YESNO | MB_ICONQUESTION) != IDYES)
    settings_.firmware.clear();
  // Emptied before reading, so that a failed or cancelled selection leaves no image marked as
  // loaded.
  image.Forget();
  std::string path = settings_.firmware;
  // Goes in as the room in the buffer and comes back as the length read. The buffer in the image
  // must hold kFirmwareRoom bytes.
  uint32_t length = radio::kFirmwareRoom;
  if (!SelectFirmwareFile(256, path, image.bytes.data(), length, exists(path))) {
    programmer_.Log("Не удается загрузить прошивку из файла...");
    return false;
  }
  image.length = length;
  image.file = settings_.firmware = path;
  image.loaded = true;
  programmer_.Log("Загружена прошивка длиной: " + std::to_string(length));
  return true;
}

// The menu's choice always asks for a new file: with image and path forgotten, ChooseFirmwareFile
// has nothing to offer for reuse.
void TGpnE::mProchaClick() {
  programmer_.image.Forget();
  settings_.firmware.clear();
  ChooseFirmwareFile();
}

// Starts nothing without an image. A null result means that nothing was queued, and callers such
// as the alarm window's host test for it.
radio::RF_TASK* TGpnE::QueueProgramming(const TTDVE& route, const radio::RETRANS_ADDR& retrans, uint32_t id) {
  if (!ChooseFirmwareFile()) return nullptr;
  return programmer_.QueueProgramming(route, retrans, id, radio::kProgramBaseBlock, "Программирование ...");
}

void TGpnE::ProgramBlockStep(radio::RF_TASK& task, const TTDVE& route) {
  programmer_.ProgramBlockStep(task, route);
  // Shares the pending flag with the queue's TilesChanged, so a series of programming steps leads
  // to one redraw. The step may also have been called from a tile or an answer, and the queued
  // call lets that finish first.
  if (!tiles_pending_) {
    tiles_pending_ = true;
    QMetaObject::invokeMethod(this, [this] { SyncTaskTiles(); }, Qt::QueuedConnection);
  }
}

// Queues the programming of a retransmitter's own firmware. Target, confirmation and file are
// settled in this order, and giving up at any of them returns null with nothing queued. An empty
// route is replaced by the default receiver.
radio::RF_TASK* TGpnE::UpdateRetransFirmware(const TTDVE& route, const radio::RETRANS_ADDR& retrans) {
  radio::RETRANS_ADDR chosen = retrans;
  if (!chosen.Enabled) {
    const auto picked = ChooseTargetRetransmitter(chosen);
    if (!picked) return nullptr;
    chosen = *picked;
  }
  if (GpnEBox("Действительно обновить ПО ретранслятора?...", "ВНИМАНИЕ", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return nullptr;
  if (!ChooseFirmwareFile()) return nullptr;
  const TTDVE through = radio::HasSendRoute(route) ? route : send_path_.DefaultSendInfo();
  return programmer_.QueueProgramming(through, chosen, chosen.Id.Value(), radio::kProgramBaseRetrans,
                                      "Программирование ретранслятора...");
}

// Sends the restart packet that begins the update on the device and no firmware: no file is chosen
// here. The result tells whether the packet was sent, not whether the device has obeyed.
bool TGpnE::StartRetransFirmwareUpdate(const TTDVE& route, const radio::RETRANS_ADDR& retrans) {
  radio::RETRANS_ADDR chosen = retrans;
  if (!chosen.Enabled) {
    const auto picked = ChooseTargetRetransmitter(chosen);
    if (!picked) return false;
    chosen = *picked;
  }
  if (GpnEBox("Действительно запустить обновление ПО ретранслятора?...", "ВНИМАНИЕ", MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return false;
  radio::RequestArea packet{};
  radio::BuildRestartPacket(packet, chosen.Id.Value(), tasks_.password);
  programmer_.Log("Посылка пакета перепрограммирования...");
  const TTDVE through = radio::HasSendRoute(route) ? route : send_path_.DefaultSendInfo();
  return send_path_.SendPacket(through, packet, packet[0], chosen);
}

// Unlike the retransmitter's update this one does not ask for a target: without an enabled address
// it gives up. The task is addressed to the retransmitter's number but uses the base of an
// ordinary block.
radio::RF_TASK* TGpnE::UpdateDgbFirmware(const TTDVE& route, const radio::RETRANS_ADDR& retrans) {
  if (!retrans.Enabled) return nullptr;
  if (GpnEBox("Действительно обновить ПО ДГБ?...", "ВНИМАНИЕ", MB_YESNO | MB_ICONQUESTION) != IDYES) return nullptr;
  if (!ChooseFirmwareFile()) return nullptr;
  const TTDVE through = radio::HasSendRoute(route) ? route : send_path_.DefaultSendInfo();
  return programmer_.QueueProgramming(through, retrans, retrans.Id.Value(), radio::kProgramBaseBlock,
                                      "Программирование ДГБ...");
}

// True when the access code is right. A cancelled box gives no text, which is kept apart from an
// empty entry.
bool TGpnE::CheckAccess() {
  // The last entry, right or wrong, is offered as the initial text.
  return foundation::CheckAccessPassword(
      foundation::ServiceAccessKept(), [](const std::string& kept) -> std::optional<std::string> {
        std::string typed = kept;
        if (InputStringWithPrompt("Проверка доступа", "Введите пароль для доступа", typed, 400, 0, false, true) != IDOK)
          return std::nullopt;
        return typed;
      });
}

// Writes a pulse value into a channel of a block as a queued parameter write. The access code
// comes before the dialog, and both numbers are checked before the task is made, so a wrong one
// queues nothing.
void TGpnE::mWrTdvkCntClick() {
  if (!CheckAccess()) return;
  radio_bench_ui::TFWrCnt dialog(this, ini_, true);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // The block's year and number as typed: 256 is refused, not year 0.
  const std::string year_text = dialog.EditYear->text().toStdString();
  const std::string number_text = dialog.EditNum->text().toStdString();
  const std::optional<int64_t> year = foundation::ReadFieldInteger(year_text, 0, 255);
  const std::optional<int64_t> number = foundation::ReadFieldInteger(number_text, 0, 65535);
  if (!year || !number) {
    GpnEBox(!year ? foundation::FieldRangeMessage(year_text, 0, 255) : foundation::FieldRangeMessage(number_text, 0, 65535),
            "Внимание", MB_OK | MB_ICONWARNING);
    return;
  }
  BLOCK_ID id;
  id.Year = static_cast<uint8_t>(*year);
  id.Number = static_cast<uint16_t>(*number);
  // The channels' parameters start at 3: the first entry of the list, index 0, is parameter 3, the
  // second is 4.
  const auto channel = static_cast<uint8_t>(dialog.ComboBoxCntNum->currentIndex() + 3);
  tasks_.QueueParamWrite(send_path_.DefaultSendInfo(), id.Value(), channel, static_cast<uint32_t>(dialog.Pulses),
                         radio::ClearRetransAddr());
}

// Sends the zone determination packet of one of the three rows. A wrong block number is told in a
// box, or in the status line when `tell` is false, so a caller without an operator in front of it
// is not stopped by a dialog.
bool TGpnE::BitBtnSendZMClick(int group, bool tell) {
  if (group < 0 || group > 2) return false;
  // The block as typed, year and number whole; a slip sends nothing and
  // leaves the window as it was.
  const std::string text = EditId[group]->text().toStdString();
  const std::optional<BLOCK_ID> block = radio_frames::ReadBlockIdField(text);
  if (!block) {
    if (tell)
      RefuseBlockIdText(text);
    else
      ShowStatus("Неверный номер радиоблока: " + text);
    return false;
  }
  const BLOCK_ID id = *block;
  // Reception from retransmitters is switched on, because the tiles are made from their packets;
  // the mark's handler passes it to the receive path. The diagram is cleared so that it shows the
  // answers to this request.
  mEnableRetrans->setChecked(true);
  ClearRetransFrames();
  radio::RequestArea packet{};
  radio::BuildZonePacket(packet, id.Value(), static_cast<uint8_t>(UpDownMasterNum->value()),
                         static_cast<uint8_t>(UpDownZona[group]->value()),
                         static_cast<uint8_t>(UpDownLevel[group]->value()), tasks_.password);
  return send_path_.SendPacket(send_path_.DefaultSendInfo(), packet, packet[0], radio::ClearRetransAddr());
}

// Asks a retransmitter for its table. The result tells just that the request went out; the table
// arrives later as a packet and reaches the tiles through RetransTiles.
bool TGpnE::AskRetransTable(const TTDVE& route, const radio::RETRANS_ADDR& retrans) {
  radio::RETRANS_ADDR to = retrans;
  if (!to.Enabled) {
    const auto picked = ChooseTargetRetransmitter(to);
    if (!picked) return false;
    to = *picked;
  }
  radio::RequestArea q{};
  radio::BuildRetransTableRequest(q, to.Id.Value(), to.Zone, tasks_.password);
  radio::RequestArea r{};
  // The request is wrapped into a packet for the retransmitter here. Its first byte is its length,
  // which limits what is copied, and the sending below names no retransmitter since the wrapping
  // already does.
  radio::WrapRetransRequest(r, to.Id.Value(), to.Zone, std::span<const uint8_t>(q.data(), q[0]));
  const TTDVE through = radio::HasSendRoute(route) ? route : send_path_.DefaultSendInfo();
  return send_path_.SendPacket(through, r, r[0], radio::ClearRetransAddr());
}

// Brings the widgets in line with the network model. The width has to be set before Layout, which
// uses it to arrange the columns; the widgets are then matched to the model by index, so a widget
// can stand for another retransmitter after a change.
void TGpnE::SyncRetransTiles() {
  net_.client_width = TabSheetNet->width();
  net_.Layout();
  std::vector<TFrameRtr*> tiles;
  for (TFrameRtr* t : TabSheetNet->findChildren<TFrameRtr*>(QString(), Qt::FindDirectChildrenOnly))
    if (!t->property("gpneGone").toBool()) tiles.push_back(t);
  const auto& model = net_.tiles();
  // Surplus tiles are hidden and deleted later, not at once, as this function is also called from
  // a tile's own click handler.
  while (tiles.size() > model.size()) {
    tiles.back()->setProperty("gpneGone", true);
    tiles.back()->hide();
    tiles.back()->deleteLater();
    tiles.pop_back();
  }
  while (tiles.size() < model.size()) {
    auto* tile = new TFrameRtr(TabSheetNet);
    tile->Clicked = [this](TFrameRtr* t) {
      // Marks the neighbours in the model, and the redraw at the end shows them. A value means
      // that the master is among them: its shape gets the green frame and its text is shown.
      const auto master = net_.ShowNeighbours(t->BlockId());
      ShapeMaster->setStyleSheet(master ? "background-color: #FFFFFF; border: 3px solid #00FF00;"
                                        : "background-color: #CCE6FF; border: 1px solid black;");
      LabelMasterInfo->setVisible(master.has_value());
      if (master) LabelMasterInfo->setText(foundation::U(*master));
      SyncRetransTiles();
    };
    tile->Command = [this](TFrameRtr* t, const std::string& item) { RetransTileCommand(t->BlockId(), item); };
    tile->InfoClicked = [this](TFrameRtr* t) { ShowRetransInfo(t->BlockId()); };
    tiles.push_back(tile);
  }
  for (size_t i = 0; i < model.size(); ++i) {
    tiles[i]->SetTile(model[i]);
    tiles[i]->move(model[i].left, model[i].top);
    tiles[i]->show();
  }
}

// Shows the lines collected for a retransmitter in a small window beside its tile. They are marked
// as seen first, and the final redraw lets the tile show that.
void TGpnE::ShowRetransInfo(const BLOCK_ID& id) {
  radio::RetransTile* tile = net_.Find(id);
  if (!tile) return;
  tile->dgb_seen = true;
  auto* window = new TCntMsg(this);
  window->ShowLines(tile->dgb_info);
  window->setWindowTitle(foundation::U(tile->dgb_title));
  window->move(geometry().left() + tile->left + 8, geometry().top() + tile->top + 56);
  window->show();
  SyncRetransTiles();
}

// Carries out a command of a tile's menu. The command is known by its caption, so a text here must
// match the menu's letter for letter, and one that matches nothing is ignored. Settings are not
// opened here: these commands queue a read, and the editor opens when the answer arrives.
void TGpnE::RetransTileCommand(const BLOCK_ID& id, const std::string& item) {
  const radio::RETRANS_ADDR r = radio::MakeRetransAddr(id.Value(), net_.ZoneOf(id));
  const radio::RetransTile* tile = net_.Find(id);
  // A retransmitter without a tile counts as firmware 0 and is asked in the older way.
  const uint8_t firmware = tile ? tile->firmware : 0;
  const TTDVE route = send_path_.DefaultSendInfo();
  if (item == "Запросить таблицу ретрансляции") {
    AskRetransTable(route, r);
  } else if (item == "Изменить серийный номер") {
    ChangeRetransSerial(r);
  } else if (item == "Изменить настройки радиоинтерфейса") {
    // From firmware 20 on another kind of request is used, whose answers come in two parts and
    // open the editors for joined blocks.
    if (firmware >= 20) tasks_.QueueRetransRequestKind1(route, r);
    else tasks_.QueueRetransParamsRequest(route, r);
  } else if (item == "Изменить настройки") {
    if (firmware >= 20) tasks_.QueueRetransRequestKind3(route, r);
    else tasks_.QueueRetransRequestKind2(route, r);
  } else if (item == "Запросить количество перезапусков") {
    tasks_.QueueRetransRestartsRequest(route, r);
  } else if (item == "Изменить настройки электросчётчиков") {
    tasks_.QueueRetransMercuryRequest(route, r);
  } else if (item == "Записать настройки электросчётчиков") {
    radio::RETRANS_ADDR through = r;
    through.Zone = 0;
    if (const std::optional<MercRadioRecord> kept = LoadMercuryRadioSettings(id))
      WriteMercurySettings(through, kept->bytes, false);
  } else if (item == "Включить реле электросчётчика" || item == "ВЫКЛЮЧИТЬ реле электросчётчика") {
    // The last argument is 0x00 for switching the relay on and 0xAA for switching it off.
    AskMeterRelay(r, item == "Включить реле электросчётчика" ? 0x00 : 0xAA);
  } else if (item == "Включить реле (замкнуть)" || item == "Выключить реле (разомкнуть)") {
    QueueRetransRelay(r, item == "Включить реле (замкнуть)");
  } else if (item == "Перезапуск ретранслятора") {
    tasks_.QueueParamWrite(route, id.Value(), 253, 30, r);
  } else if (item == "Выполнить однократное считывание данных") {
    // The parameter follows the wake-up frequency chosen in the menu: 251 for the first, 250 for
    // the second. The reading of a single block below chooses in the same way.
    tasks_.QueueRetransParamWrite(TTDVE{}, id.Value(), mFr1->isChecked() ? 251 : 250, 240, r);
  } else if (item == "Считывание данных с одного радиоблока") {
    std::string text = settings_.one_id;
    if (InputStringWithPrompt("Номер радиоблока", "Введите номер", text, 400, 0, false, false) != IDOK) return;
    const std::optional<BLOCK_ID> block = radio_frames::ReadBlockIdField(text);
    if (!block) {
      RefuseBlockIdText(text);
      return;
    }
    settings_.one_id = radio::BlockIdToText(*block);
    // Packs the command 5 and the block number into one value, lowest byte first. Block 8-1000 has
    // the number 0x03E8 and gives 0x0803E805: command 05, then E8 and 03, with the year 08 on top.
    const uint32_t value = 5u | static_cast<uint32_t>(block->Number & 0xFF) << 8 |
                           static_cast<uint32_t>(block->Number >> 8) << 16 | static_cast<uint32_t>(block->Year) << 24;
    tasks_.QueueParamWrite(TTDVE{}, id.Value(), mFr1->isChecked() ? 251 : 250, value, r);
  } else if (item == "Запросить состояние ДГБ Kenit") {
    tasks_.QueueDgbParamsRequest(TTDVE{}, id.Value(), 250, 0, r);
  } else if (item == "однократное считывание данных ДГБ Kenit") {
    static constexpr std::array<uint8_t, 7> kDgbWake{0xC1, 0x40, 0x8F, 0x38, 0x23, 0x01, 0xFF};
    tasks_.QueueParamCommand(TTDVE{}, id.Value(), 251, kDgbWake, r);
  } else if (item == "Обновление ПО ДГБ Kenit") {
    tasks_.QueueDgbParamsRequest(TTDVE{}, id.Value(), 249, 0, r);
  } else if (item == "Обновление ПО") {
    UpdateRetransFirmware(route, r);
  } else if (item == "Запуск обновления ПО") {
    StartRetransFirmwareUpdate(route, r);
  } else if (item == "Удалить") {
    net_.Delete(id);
    SyncRetransTiles();
  }
}

// Gives a retransmitter a new number by writing its record to address 2, still sent to the old
// number. True means that the task was queued; cancelling or having no target gives false.
bool TGpnE::ChangeRetransSerial(const radio::RETRANS_ADDR& retrans) {
  radio::RETRANS_ADDR through = retrans;
  if (!through.Enabled) {
    const auto picked = ChooseTargetRetransmitter(through);
    if (!picked) return false;
    through = *picked;
  }
  TAskId dialog(this);
  dialog.setWindowTitle(foundation::U("Новый номер ретранслятора"));
  dialog.SetBlockId(through.Id.Value());
  dialog.PanelRetrans->hide();
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return false;
  const BLOCK_ID fresh = dialog.GetBlockId();
  // The number already in use is not written again, which also covers an OK without a change.
  if (fresh.Value() == through.Id.Value()) return false;
  const auto record = radio::RetransIdRecord(fresh);
  radio::RF_TASK* task =
      tasks_.QueueEpromWrite(send_path_.DefaultSendInfo(), through.Id.Value(), 2, record, through, "", 0);
  // Tells the queue that the device will answer under another number, so the answer is not
  // expected from the old one.
  if (task) task->newIdWrite = true;
  return task != nullptr;
}

void TGpnE::ClearRetransFrames() {
  net_.Clear();
  SyncRetransTiles();
}

// Takes the marks off the tiles and gives the master its plain look. It also runs at the end of
// building the network page, which sets the first appearance.
void TGpnE::ClearNetMarks() {
  net_.ClearMarks();
  ShapeMaster->setStyleSheet("background-color: #CCE6FF; border: 1px solid black;");
  LabelMasterInfo->hide();
  SyncRetransTiles();
}

// Marks the retransmitters that hear the master. The master's text belongs to a selected tile and
// is therefore hidden.
void TGpnE::ShapeMasterMouseDown() {
  net_.MarkMasterHearers();
  ShapeMaster->setStyleSheet("background-color: #D0FFD0; border: 3px solid #FF0000;");
  LabelMasterInfo->hide();
  SyncRetransTiles();
}

bool TGpnE::ShowNetReport(bool blocks) {
  const std::string path = program_folder_ + "Report.txt";
  // Both kinds of report use the same file, so the later one replaces the earlier. The viewer
  // reads it from disk, hence nothing is shown when it could not be written.
  if (!sys::WriteFileAtomically(path, blocks ? net_.BlockReport() : net_.RetransReport())) return false;
  auto* viewer = new TTextViewForm(this, "Отчет по ретрансляторам", path, false);
  viewer->setObjectName("NetReportView");
  viewer->show();
  return true;
}
