/*
 * Shows and controls a two-channel charger of radio cards, reached either through a serial port or
 * by radio. Timer1 drives the work in 50 ms ticks: when no request is pending and the pause has
 * run out it asks for the state, otherwise it counts down the time-out. The pending_ field holds
 * the code of the request awaiting an answer. Serial answers are collected by Timer1Timer from the
 * port's input queue, radio answers arrive through OnRadioPacket, and state answers from both end
 * in ShowState. Radio requests go to current_, while new_id_ holds a requested identifier until
 * the charger confirms it.
 */
#include "radiobench/ui/charger_form.h"
#include "foundation/ui/widget_functions.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "devkit/byte_exchange.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "link/raw_serial_connection.h"
#include "radiobench/ui/charger_graph.h"
#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radio/radio_requests.h"
#include "radio/send_path.h"

TGfa* Gfa = nullptr;

namespace {

constexpr const char* kGfaSection = radio::kChargerSection;
// These counts are Timer1 ticks, so changing the timer's interval in the constructor changes both
// durations.
constexpr int kGfaTimeoutTicks = 40;  // 2 s of 50 ms
constexpr int kGfaPauseTicks = 60;    // 3 s
constexpr int kGfaBaudIndex = 11;     // 115200
constexpr int kGfaTwoStopBits = 2;

void GfaPaint(QLabel* label, uint32_t color) {
  // A label does not fill its background by itself; without this the palette colour set below
  // would not show.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, foundation::WinColor(color));
  label->setPalette(palette);
}

QLabel* GfaLabel(QWidget* owner, const QString& name) {
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  return label;
}

void GfaRefuse(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONERROR);
}

}  // namespace

// Without `ini` the form falls back to ParamsIni, and since that may be null too, ini_ is tested
// before each use. The workbench may also be null: radio commands then send nothing.
TGfa::TGfa(QWidget* owner, radio::RadioSendPath* workbench, TFastIniFile* ini)
    : ormix_dialog(owner), workbench_(workbench), ini_(ini ? ini : ParamsIni) {
  setObjectName(kGfaSection);
  setWindowTitle(foundation::U("Зарядное устройство радиокарточек"));
  foundation::ShowOnTaskbar(this);
  auto* layout = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  layout->setMenuBar(menu_bar);
  QMenu* file = menu_bar->addMenu(foundation::U("Файл"));
  QAction* close_item = file->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("mClose");
  QMenu* setup = menu_bar->addMenu(foundation::U("Настройка"));
  // An action group is exclusive by default, so checking one access mode unchecks the other.
  // RadioMode relies on this and looks at mRadio alone.
  auto* modes = new QActionGroup(this);
  mRadio = setup->addAction(foundation::U("Доступ по радио"));
  mRadio->setObjectName("mRadio");
  mCom = setup->addAction(foundation::U("Доступ через COM порт"));
  mCom->setObjectName("mCom");
  for (QAction* a : {mRadio, mCom}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  mRadio->setChecked(true);
  setup->addSeparator();
  mSelectCom = setup->addAction(foundation::U("Выбрать COM порт ЗУ"));
  mSelectCom->setObjectName("mSelectCom");
  mSetId = setup->addAction(foundation::U("Задать радиоидентификатор ЗУ"));
  mSetId->setObjectName("mSetId");
  mChangeId = setup->addAction(foundation::U("Изменить радиоидентификатор в ЗУ"));
  mChangeId->setObjectName("mChangeId");
  mSearch = setup->addAction(foundation::U("Поиск ЗУ"));
  mSearch->setObjectName("mSearch");

  auto* body = new QHBoxLayout;
  for (size_t ch = 0; ch < 2; ++ch) {
    const QString n = QString::number(ch + 1);
    auto* group = new QGroupBox(foundation::U(ch == 0 ? "Канал 1" : "Канал 2"), this);
    group->setObjectName("GroupChannel" + n);
    auto* g = new QGridLayout(group);
    const char* const captions[6] = {"Частота: ", "Карточка: ", "U заряда: ", "U аккум: ", "Время: ", "Ток: "};
    // The assignments inside the initializer fill the members and, at the same time, list the
    // labels in the row order of `captions`. The two lists must keep the same order, or values
    // appear beside the wrong caption.
    std::array<QLabel*, 6> values = {
        LabelFreq[ch] = GfaLabel(group, "LabelFreq" + n),       LabelCard[ch] = GfaLabel(group, "LabelCard" + n),
        LabelCharge[ch] = GfaLabel(group, "LabelCharge" + n),   LabelBattery[ch] = GfaLabel(group, "LabelBattery" + n),
        LabelTime[ch] = GfaLabel(group, "LabelTime" + n),       LabelCurrent[ch] = GfaLabel(group, "LabelCurrent" + n)};
    for (int row = 0; row < 6; ++row) {
      g->addWidget(new QLabel(foundation::U(captions[row]), group), row, 0);
      g->addWidget(values[static_cast<size_t>(row)], row, 1);
    }
    ShapeActive[ch] = GfaLabel(group, "ShapeActive" + n);
    ShapeActive[ch]->setFixedSize(14, 14);
    ShapeReady[ch] = GfaLabel(group, "ShapeReady" + n);
    ShapeReady[ch]->setFixedSize(14, 14);
    GfaPaint(ShapeActive[ch], 0xFFFFFF);
    GfaPaint(ShapeReady[ch], 0xFFFFFF);
    g->addWidget(ShapeActive[ch], 0, 2);
    g->addWidget(ShapeReady[ch], 1, 2);
    ButtonOn[ch] = new QPushButton(foundation::U("Включить"), group);
    ButtonOn[ch]->setObjectName("ButtonOn" + n);
    ButtonOff[ch] = new QPushButton(foundation::U("Отключить"), group);
    ButtonOff[ch]->setObjectName("ButtonOff" + n);
    ButtonRenew[ch] = new QPushButton(foundation::U("Обновить"), group);
    ButtonRenew[ch]->setObjectName("ButtonRenew" + n);
    g->addWidget(ButtonOn[ch], 6, 0);
    g->addWidget(ButtonOff[ch], 6, 1);
    g->addWidget(ButtonRenew[ch], 6, 2);
    Graph[ch] = new TFrameGfaGraph(group);
    Graph[ch]->setObjectName("FrameGfaGraph" + n);
    g->addWidget(Graph[ch], 7, 0, 1, 3);
    body->addWidget(group);
    // Each channel has its own pair of switching codes: off is 4 and on is 5 for the first
    // channel, 6 and 7 for the second. `ch` is captured by value because the lambdas outlive the
    // loop.
    const auto code = [ch](uint8_t first) { return static_cast<uint8_t>(first + 2 * ch); };
    connect(ButtonRenew[ch], &QPushButton::clicked, this, [this, ch] { SendCommand(static_cast<uint8_t>(1 + ch)); });
    connect(ButtonOff[ch], &QPushButton::clicked, this, [this, code] { SendCommand(code(4)); });
    connect(ButtonOn[ch], &QPushButton::clicked, this, [this, code] { SendCommand(code(5)); });
  }
  auto* search = new QGroupBox(foundation::U("Поиск ЗУ"), this);
  auto* s = new QVBoxLayout(search);
  ButtonSearch = new QPushButton(foundation::U("Искать"), search);
  ButtonSearch->setObjectName("ButtonSearch");
  ListBoxFound = new QListWidget(search);
  ListBoxFound->setObjectName("ListBoxFound");
  s->addWidget(ButtonSearch);
  s->addWidget(ListBoxFound);
  body->addWidget(search);
  layout->addLayout(body, 1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  // The bar counts received bytes, so its full length is the size of a sweep answer.
  ProgressBar1->setRange(0, static_cast<int>(radio::kChargerSweepSize));
  layout->addWidget(ProgressBar1);
  auto* status = new QHBoxLayout;
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = GfaLabel(this, QString("StatusPanel%1").arg(i));
    status->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
  }
  layout->addLayout(status);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  // The click has already checked mRadio, so the form changes to radio access even if the
  // identifier question is cancelled.
  connect(mRadio, &QAction::triggered, this, [this] {
    if (current_.Value() == 0) AskCurrentId();
    ShowRadioMode();
  });
  connect(mCom, &QAction::triggered, this, [this] { OpenComPort(); });
  connect(mSelectCom, &QAction::triggered, this, [this] { AskComPort(); });
  // Only an identifier taken switches to radio access: a cancelled or
  // refused one leaves the serial port as it was.
  connect(mSetId, &QAction::triggered, this, [this] {
    if (AskCurrentId()) ShowRadioMode();
  });
  connect(mChangeId, &QAction::triggered, this, [this] { AskNewId(); });
  connect(mSearch, &QAction::triggered, this, [this] { ButtonSearchClick(); });
  connect(ButtonSearch, &QPushButton::clicked, this, [this] { ButtonSearchClick(); });
  connect(ListBoxFound, &QListWidget::itemDoubleClicked, this, [this] { FoundListDoubleClick(); });

  bool use_radio = true;
  std::string id_text = "0-0";
  if (ini_) {
    foundation::LoadForm(*ini_, kGfaSection, this);
    Graph[0]->LoadSettings(*ini_, "GraphGFA1");
    Graph[1]->LoadSettings(*ini_, "GraphGFA2");
    com_ = radio::ChargerStoredPort(*ini_);
    use_radio = ini_->ReadBool(kGfaSection, "UseRadio", true);
    id_text = ini_->ReadString(kGfaSection, "Id", "0-0");
  }
  // A stored identifier that cannot be read leaves current_ at its initial value.
  if (const std::optional<BLOCK_ID> id = radio::ReadChargerId(id_text)) current_ = *id;
  // Must exist before the branch below, as ShowRadioMode closes the port and OpenComPort opens it.
  port_ = std::make_unique<TRawRS232Connection>();
  if (use_radio) {
    ShowRadioMode();
  } else {
    mCom->setChecked(true);
    OpenComPort();
  }
  resize(760, 520);
  // Started last, so that the first tick finds the access mode, the identifier and the port
  // settled.
  Timer1->start();
}

TGfa::~TGfa() {
  // Clears the global pointer so that it does not dangle, but leaves it alone if it refers to
  // another form.
  if (Gfa == this) Gfa = nullptr;
}

bool TGfa::RadioMode() const { return mRadio->isChecked(); }

std::string TGfa::PanelText(int index) const {
  // An index outside 0..2 gives an empty text. SetPanel has no such check and needs a valid index
  // from its callers.
  return index >= 0 && index < 3 ? StatusBar1[static_cast<size_t>(index)]->text().toStdString() : std::string();
}

void TGfa::SetPanel(int index, const std::string& text) { StatusBar1[static_cast<size_t>(index)]->setText(foundation::U(text)); }

void TGfa::PaintActive(uint32_t color) {
  for (QLabel* shape : ShapeActive) GfaPaint(shape, color);
}

void TGfa::OpenComPort() {
  // Also unchecks mRadio through the action group, so RadioMode is false from here on, even if the
  // port then fails to open.
  mCom->setChecked(true);
  SetPanel(0, "COM" + std::to_string(com_));
  // 115200, 8 data bits, no parity, 2 stop bits.
  // No port when the stored one was damaged: the operator chooses one.
  port_open_ = com_ >= 1 && port_->AdapterOpen(com_, kGfaBaudIndex, kGfaTwoStopBits, 0, 0);
  if (!port_open_) {
    SetPanel(0, "COM" + std::to_string(com_) + " Ошибка");
    SetPanel(1, "");
  }
}

bool TGfa::HoldComPort() {
  // A port lost since it was opened (a pulled adapter) is opened again by
  // its name; one that never opened stays closed until the operator picks
  // the port again.
  if (port_open_ && port_->AdapterPortLost()) OpenComPort();
  return link_layer::AdapterPortHeld(port_open_, port_.get());
}

// Besides switching the mode, this refreshes the identifier in panel 1, which is why it is called
// again after current_ changes. The serial connection is replaced by a fresh closed one, and with
// port_open_ false HoldComPort will not try to reopen it.
void TGfa::ShowRadioMode() {
  mRadio->setChecked(true);
  port_->Close();
  port_ = std::make_unique<TRawRS232Connection>();
  port_open_ = false;
  SetPanel(0, "Радио");
  SetPanel(1, "Идентификатор: " + radio::BlockIdToText(current_));
  SetPanel(2, "");
}

// Needs a workbench; the callers test for it first. The route is the one by which the current
// charger was last heard, stored by OnRadioPacket, or the workbench's default until there is one.
// A length of 0 or less from the builder means there is no packet to send.
void TGfa::SendRadioParam(uint32_t addressee, uint8_t param, uint32_t value) {
  if (!radio::HasSendRoute(route_)) route_ = workbench_->DefaultSendInfo();
  radio::RequestArea packet{};
  const int length = radio::BuildParamWritePacket(packet, addressee, param, value, workbench_->password);
  if (length > 0) workbench_->SendPacket(route_, packet, static_cast<uint8_t>(length), radio::RETRANS_ADDR{});
}

// Codes 1 and 2 ask for a channel's sweep, 3 for the state, and 4 to 7 switch the channels. A
// serial request that cannot be sent returns before pending_ is set, so no answer is awaited for
// it.
void TGfa::SendCommand(uint8_t code) {
  if (!RadioMode()) {
    if (!HoldComPort()) return;
    // Timer1Timer decides by the number of bytes in the input queue, so leftovers of an earlier
    // answer must go before the new request.
    port_->AdapterPurge();
    ProgressBar1->setRange(0, static_cast<int>(radio::kChargerSweepSize));
    ProgressBar1->setValue(0);
    timeout_ = kGfaTimeoutTicks;
    devkit::ByteExchange exchange(port_.get());
    devkit::ExchangeOptions options;
    if (!exchange.Send(radio::ChargerRequest(code), options)) {
      SetPanel(2, "Ошибка чтения ответа...");
      return;
    }
    pending_ = code;
    if (code >= 3 && code <= 7) {
      // On the serial port the switching commands are answered with the state record, just as a
      // state request is. They share code 3 so that Timer1Timer reads them the same way.
      pending_ = 3;
      pause_ = kGfaPauseTicks;
      PaintActive(0xFFFFFF);
    }
    return;
  }
  // Set before the workbench test: without a workbench the idle poll then comes back every 3 s
  // instead of on every tick.
  pause_ = kGfaPauseTicks;
  timeout_ = kGfaTimeoutTicks;
  PaintActive(0xFFFFFF);
  if (!workbench_) return;
  // The command travels as a parameter value offset by 200, and the answer carries the same number
  // in byte 10. A state request sends 203, and OnRadioPacket looks for 203.
  SendRadioParam(current_.Value(), radio::kChargerCommandParam, 200u + code);
  pending_ = code;
}

void TGfa::Timer1Timer() {
  // The pause runs alongside the time-out, not after it. A state request without an answer is
  // given up after 40 ticks, and the remaining 20 of its 60 pass before the next poll.
  if (pause_ > 0) --pause_;
  if (pending_ == 0) {
    if (pause_ == 0) SendCommand(3);
    return;
  }
  if (timeout_ > 0) --timeout_;
  if (timeout_ == 0) {
    SetPanel(2, "Нет ответа...");
    // On the serial port code 3 also stands for the switching commands that SendCommand folded
    // into it.
    if (pending_ == 3) PaintActive(0x0000FF);
    pending_ = 0;
    return;
  }
  // By radio the tick does no more than watch the time-out; the answers come in through
  // OnRadioPacket.
  if (RadioMode()) return;
  int32_t k = 0;
  // A failed query counts as an empty queue, so the request keeps waiting until the time-out ends
  // it.
  if (!port_->AdapterGetInQueue(&k)) k = 0;
  ProgressBar1->setValue(std::min<int>(k, ProgressBar1->maximum()));
  SetPanel(2, "Принято:" + std::to_string(k));
  devkit::ByteExchange exchange(port_.get());
  // Takes exactly n bytes, and is called once the queue holds that many. It clears pending_ before
  // reading, so the request is over whether the read works or fails, and polling can go on.
  const auto take = [&](size_t n, std::vector<uint8_t>& answer) {
    answer.assign(n, 0);
    pending_ = 0;
    if (!exchange.Take(answer)) {
      SetPanel(2, "Ошибка чтения ответа...");
      return false;
    }
    return true;
  };
  std::vector<uint8_t> answer;
  switch (pending_) {
    case 1:
    case 2: {
      // With part of the answer in, pending_ stays set and the next tick looks again.
      if (static_cast<size_t>(k) < radio::kChargerSweepSize) return;
      // Copied first, because take() clears pending_ and the channel is still needed for parsing
      // and drawing.
      const int channel = pending_;
      if (!take(radio::kChargerSweepSize, answer)) return;
      radio::ChargerSweep sweep;
      if (radio::ParseChargerSweepAnswer(answer, static_cast<uint8_t>(channel), sweep) != radio::ChargerAnswerCheck::kOk) {
        SetPanel(2, "Ошибка в ответе...");
        return;
      }
      ShowSweep(channel - 1, sweep);
      SetPanel(2, "OK...");
      return;
    }
    case 3: {
      if (static_cast<size_t>(k) < radio::kChargerStateSize) return;
      if (!take(radio::kChargerStateSize, answer)) {
        GfaPaint(ShapeActive[0], 0x0000FF);
        return;
      }
      radio::ChargerState state;
      if (radio::ParseChargerStateAnswer(answer, state) != radio::ChargerAnswerCheck::kOk) {
        SetPanel(2, "Ошибка в ответе...");
        GfaPaint(ShapeActive[0], 0x0000FF);
        return;
      }
      ShowState(state);
      return;
    }
    case radio::kChargerIdChange: {
      if (k < 2) return;
      if (!take(2, answer)) {
        GfaPaint(ShapeActive[0], 0x0000FF);
        return;
      }
      if (radio::ParseChargerIdAnswer(answer) != radio::ChargerAnswerCheck::kOk) {
        SetPanel(2, "Ошибка в ответе...");
        GfaPaint(ShapeActive[0], 0x0000FF);
        return;
      }
      // The new identifier replaces the current one after the charger's good answer; a failed or
      // unanswered change keeps the old one.
      current_ = new_id_;
      SetPanel(2, "OK...");
      return;
    }
    // A radio request leaves its own code in pending_, for example 5 for switching on. If the
    // operator changes to the serial port before the answer, that code ends up here and is
    // dropped, so polling resumes.
    default: pending_ = 0; return;
  }
}

// Shared by the serial and the radio path. For each channel exactly one of the two switching
// buttons is enabled, depending on may_switch_on.
void TGfa::ShowState(const radio::ChargerState& state) {
  const char sep = foundation::SystemDecimalSeparator();
  for (size_t ch = 0; ch < 2; ++ch) {
    const radio::ChargerChannelState& c = state[ch];
    LabelFreq[ch]->setText(foundation::U(radio::KilohertzText(c.frequency_hz, sep)));
    LabelCurrent[ch]->setText(foundation::U(std::to_string(radio::ChargerCurrentMa(c.current_code)) + " мА"));
    ButtonOn[ch]->setEnabled(c.may_switch_on);
    ButtonOff[ch]->setEnabled(!c.may_switch_on);
    if (c.card) {
      LabelCard[ch]->setText(QString::number(c.card_number));
      LabelCharge[ch]->setText(foundation::U(radio::ChargerVoltsText(c.charge_cv, sep)));
      LabelBattery[ch]->setText(foundation::U(radio::ChargerVoltsText(c.battery_cv, sep)));
      LabelTime[ch]->setText(foundation::U(radio::ChargerTimeText(c.charge_seconds)));
      GfaPaint(ShapeReady[ch], c.ready ? 0x00FF00 : 0xFFFFFF);
      ShapeReady[ch]->setVisible(true);
    } else {
      // Without a card the fields are emptied, so that the readings of a removed card do not stay
      // on screen.
      LabelCard[ch]->clear();
      LabelCharge[ch]->clear();
      LabelBattery[ch]->clear();
      LabelTime[ch]->clear();
      ShapeReady[ch]->setVisible(false);
    }
  }
  SetPanel(2, "OK...");
  ++answers_;
  // The colour alternates with each answer, 0x008000 on odd counts and 0x00FF00 on even ones, so
  // the operator sees that fresh answers keep arriving even when the readings stand still.
  PaintActive(answers_ % 2 ? 0x008000 : 0x00FF00);
  ProgressBar1->setValue(ProgressBar1->maximum());
}

// Takes the channel counted from 0, whereas the request codes count from 1. Points 0 and 64 of the
// sweep give the ends of the frequency axis.
void TGfa::ShowSweep(int channel, const radio::ChargerSweep& sweep) {
  TFrameGfaGraph* graph = Graph[static_cast<size_t>(channel)];
  graph->values = sweep.ma;
  graph->frequencies = sweep.hz;
  graph->SetMaximumMark(sweep.max_x);
  graph->SetLeftFrequency(sweep.hz[0]);
  graph->SetRightFrequency(sweep.hz[64]);
  graph->Repaint();
}

// Handles two kinds of packet: '+' announcements, accepted from any charger, and 'p' answers from
// the current one. A packet without a block identifier is ignored.
void TGfa::OnRadioPacket(const BUFFER_PACKET& packet) {
  const std::span<const uint8_t> bytes = packet.Bytes();
  const std::optional<BLOCK_ID> from = radio::PacketBlockId(bytes);
  if (!from) return;
  if (packet.Type() == '+') {
    // An announcement under the requested new identifier confirms a change made by ChangeId. Zero
    // is excluded, so an unset new_id_ cannot match.
    if (from->Value() == new_id_.Value() && new_id_.Value() != 0) {
      current_ = *from;
      ShowRadioMode();
    }
    bool listed = false;
    for (int i = 0; i < ListBoxFound->count(); ++i) {
      // Compares parsed identifiers, so a charger that answers a search several times is listed
      // once.
      const std::optional<BLOCK_ID> id = radio::ReadChargerId(ListBoxFound->item(i)->text().toStdString());
      if (id && id->Value() == from->Value()) listed = true;
    }
    if (!listed) ListBoxFound->addItem(foundation::U(radio::BlockIdToText(*from)));
    SetPanel(1, "Найдено ЗУ: " + std::to_string(ListBoxFound->count()));
    return;
  }
  // Comes after the '+' branch, because search replies are expected from chargers other than the
  // current one.
  if (from->Value() != current_.Value()) return;
  // Remembered from any packet of the current charger, whatever its type, so that the next command
  // leaves by the route on which the charger was heard.
  route_ = packet.Info;
  // Byte 10 is read next, hence at least 11 bytes. With exactly 11 the record taken by subspan(11)
  // below is empty, which is still a valid span.
  if (packet.Type() != 'p' || bytes.size() < 11) return;
  const uint8_t code = bytes[10];
  if (code == 201 || code == 202) {
    const int channel = code - 201;
    radio::ChargerSweep& sweep = radio_sweep_[channel];
    radio::ChargerSweepClose closing;
    // A sweep comes by radio in parts, which add up in the channel's radio_sweep_ entry. The graph
    // is redrawn after each accepted part; part 0x40 brings the axis limits and ends the request.
    // A rejected part changes neither the graph nor pending_.
    const std::optional<uint8_t> part = radio::ApplyChargerRadioSweep(bytes, sweep, &closing);
    if (!part) return;
    TFrameGfaGraph* graph = Graph[static_cast<size_t>(channel)];
    graph->values = sweep.ma;
    graph->frequencies = sweep.hz;
    if (*part == 0x40) {
      graph->SetMaximumMark(closing.max_x);
      graph->SetLeftFrequency(closing.start_hz);
      graph->SetRightFrequency(closing.end_hz);
      SetPanel(2, "OK...");
      pending_ = 0;
    }
    graph->Repaint();
    return;
  }
  if (code >= 203 && code <= 207) {
    if (const std::optional<radio::ChargerState> state = radio::ParseChargerRecord(bytes.subspan(11))) ShowState(*state);
  }
  // Reached by every other 'p' answer, so a state record that does not parse still ends the
  // request and lets polling continue.
  pending_ = 0;
}

void TGfa::ButtonSearchClick() {
  // The list is emptied first, so entries of an earlier search do not mix with the new replies.
  // Those arrive later as '+' packets and are added by OnRadioPacket. With serial access the click
  // just clears the list.
  ListBoxFound->clear();
  if (!RadioMode() || !workbench_) return;
  SendRadioParam(0xFFFFFFu, radio::kChargerSearchParam, 0);
}

void TGfa::SetCurrentId(const BLOCK_ID& id) {
  current_ = id;
  ShowRadioMode();
}

void TGfa::ChangeId(const BLOCK_ID& id) {
  // Stored before sending, because both confirmation paths compare with it or copy it. The radio
  // request is still addressed to the old identifier and carries the new one packed: 10-125 goes
  // out as 655485.
  new_id_ = id;
  if (RadioMode()) {
    if (!workbench_) return;
    SendRadioParam(current_.Value(), radio::kChargerIdParam, id.Value());
    return;
  }
  if (!HoldComPort()) return;
  port_->AdapterPurge();
  devkit::ByteExchange exchange(port_.get());
  if (!exchange.Send(radio::ChargerIdRequest(id), devkit::ExchangeOptions{})) return;
  pending_ = radio::kChargerIdChange;
  timeout_ = kGfaTimeoutTicks;
  // The answer to an identifier change is 2 bytes long, so the bar is rescaled; SendCommand
  // restores the sweep scale.
  ProgressBar1->setRange(0, 2);
  ProgressBar1->setValue(0);
}

// True means that current_ was replaced. Cancel and a refused text both return false and leave it
// untouched, which the mSetId handler relies on to keep the serial port open.
bool TGfa::AskCurrentId() {
  std::string text = radio::BlockIdToText(current_);
  if (InputStringWithPrompt("Радиоидентификатор", "Введите идентификатор, например 10-125", text, 0, 0, false,
                            false) != IDOK)
    return false;
  const std::optional<BLOCK_ID> id = radio::ReadChargerId(text);
  if (!id) {
    GfaRefuse("Радиоидентификатор", "Идентификатор «" + text + "» не принят: введите год 0..255, \"-\" и номер 0..65535");
    return false;
  }
  current_ = *id;
  return true;
}

void TGfa::AskNewId() {
  std::string text = radio::BlockIdToText(current_);
  if (InputStringWithPrompt("Радиоидентификатор", "Введите новый идентификатор, например 10-125", text, 0, 0, false,
                            false) != IDOK)
    return;
  const std::optional<BLOCK_ID> id = radio::ReadChargerId(text);
  if (!id) {
    GfaRefuse("Радиоидентификатор", "Идентификатор «" + text + "» не принят: введите год 0..255, \"-\" и номер 0..65535");
    return;
  }
  ChangeId(*id);
}

void TGfa::AskComPort() {
  std::string text = std::to_string(com_);
  if (InputStringWithPrompt("СОМ порт", "Введите номер порта 1..255", text, 0, 0, false, false) != IDOK) return;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 1, 255);
  if (!number) {
    GfaRefuse("СОМ порт", foundation::FieldRangeMessage(text, 1, 255));
    return;
  }
  // The old port is closed after the number has been accepted, so a refused entry leaves the
  // working connection alone. com_ must be set before OpenComPort, which reads it.
  port_->Close();
  port_ = std::make_unique<TRawRS232Connection>();
  com_ = static_cast<int>(*number);
  OpenComPort();
}

void TGfa::FoundListDoubleClick() {
  QListWidgetItem* item = ListBoxFound->currentItem();
  if (!item) return;
  // The list holds identifiers as text, so the choice is parsed back. With serial access the
  // identifier is just remembered and the port stays open.
  if (const std::optional<BLOCK_ID> id = radio::ReadChargerId(item->text().toStdString())) current_ = *id;
  if (RadioMode()) ShowRadioMode();
}

void TGfa::closeEvent(QCloseEvent* event) {
  // The guard makes a repeated close event skip saving and the on_closed call.
  if (!closed_) {
    closed_ = true;
    // Stopped first, so that no tick sends a request or reads the port while it is being closed.
    Timer1->stop();
    if (ini_) {
      foundation::StoreForm(*ini_, kGfaSection, this);
      Graph[0]->SaveSettings(*ini_, "GraphGFA1");
      Graph[1]->SaveSettings(*ini_, "GraphGFA2");
      ini_->WriteInteger(kGfaSection, "Com", com_);
      ini_->WriteBool(kGfaSection, "UseRadio", RadioMode());
      ini_->WriteString(kGfaSection, "Id", radio::BlockIdToText(current_));
    }
    port_->Close();
    // The base class handler still runs on this form afterwards, so the callback must not delete
    // the form directly; a deferred deletion is fine.
    if (on_closed) on_closed();
  }
  QDialog::closeEvent(event);
}
