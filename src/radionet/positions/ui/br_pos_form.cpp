/*
 * Shows a plan with the radio receivers on it and the estimated place of the key fob chosen in the
 * list. A worker polls the receivers; its callbacks only post window messages, and event() handles
 * them on the window's side. A packet message moves one packet from queue_ to its receiver, and an
 * end-of-cycle message turns the collected records into list entries and a repaint. Painting
 * itself runs the estimator, so the picture follows the current receivers, calibration and
 * settings. The constructor talks on the line directly and must finish that before FormCreate
 * starts the worker. Closing through done() saves the settings, and the destructor then stops the
 * worker.
 */
#include "radionet/positions/ui/br_pos_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/picture_file.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "link/serial_log.h"
#include "radio/bench/tdve_workbench.h"
#include "radio/levels.h"
#include "radio/tdve/tdve_thread.h"
#include "radionet/positions/ui/position_dialogs.h"
#include "radionet/positions/ui/position_pictures.h"
#include "services/current_connection.h"

// The constructor sets this as its last step, and the destructor clears it only if it still points
// to the window being destroyed.
TBrPos* BrPos = nullptr;

using foundation::U;
using namespace radionet_positions;

namespace {

// Numbers of the window messages that the worker's callbacks post and event() tells apart.
constexpr uint32_t kNewPacket = 1025;
constexpr uint32_t kWorkerError = 1026;
constexpr uint32_t kWorkerCounters = 1027;
constexpr uint32_t kSilentCommand = 1028;
constexpr uint32_t kCycleEnd = 1032;
constexpr const char* kBrPosGraphSection = "GraphBrPos";

// Gives the graph a text for a level. The returned pointer refers to a thread-local string, so it
// holds only until the next call on the same thread. Zero and below give an empty label, and
// values are capped at 255 before the cast to a byte: 300 would otherwise wrap to 44.
const char* BrPosLevelLabel(int32_t value, int32_t) {
  thread_local std::string text;
  text = value <= 0 ? std::string() : radio::RssiToText(static_cast<uint8_t>(std::min(value, 255)), false);
  return text.c_str();
}

// The plan's drawing surface, which keeps no picture of its own and asks the form for a new image
// at each paint. The opaque attribute tells Qt not to clear the background first, which holds
// because RenderPlan returns an image as large as the widget and filled with white.
class PaintBox final : public QWidget {
 public:
  PaintBox(TBrPos* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("PaintBox1");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, form_->RenderPlan());
  }
  void contextMenuEvent(QContextMenuEvent* e) override { form_->PopupMenu1->popup(e->globalPos()); }

 private:
  TBrPos* form_;
};

}  // namespace

// Builds a ready, polling window. A null connection or ini falls back to the program's global one.
// The controls must exist before the first LineCommand, which writes to the status bar, and the
// log must exist before FormCreate starts the worker, since the message handlers use log_ without
// testing it.
TBrPos::TBrPos(QWidget* owner, int site_index, TZVDConnection* connection, TFastIniFile* ini,
               const std::string& data_folder, uint32_t poll_period_ms)
    : QDialog(owner),
      site_index_(site_index),
      connection_(connection ? connection : CurrentConnection),
      ini_(ini ? ini : ParamsIni),
      poll_period_ms_(poll_period_ms) {
  setObjectName("BrPos");
  setWindowTitle(U("Положение объектов"));
  // Remembers whether this window's BeginUse succeeded, so that the destructor calls EndUse only
  // in that case.
  if (connection_) marked_busy_ = connection_->BeginUse();
  BuildForm();
  // The window's own identification, before its worker takes the line.
  if (LineCommand(0, 255)) {
    // The first exchange sets the quality outright to 100 or 0, replacing the value LineCommand
    // has just stepped to. The version request below then steps on from 100.
    link_quality = 100;
    // The second answer byte is shown first: answers 4 and 2 read as version 2.4.
    if (LineCommand(0, 248))
      StatusBar1[1]->setText(U("Версия ПО: " + std::to_string(answer_[1]) + "." + std::to_string(answer_[0])));
  } else {
    link_quality = 0;
  }
  log_ = std::make_unique<SERIAL_LOG>((data_folder.empty() ? DataFolder : data_folder + "/") + "ТДВ-Э.log");
  log_->show_characters = 1;
  FormCreate();
  BrPos = this;
}

// The order matters: closed_ makes event() drop messages still under way, then the worker goes
// while the log and the connection are still there, and only after that is the use of the line
// given up. Settings are not saved here but in done().
TBrPos::~TBrPos() {
  closed_ = true;
  Timer1->stop();
  if (worker_) {
    worker_->Terminate();
    worker_.reset();
  }
  log_.reset();
  if (marked_busy_ && connection_) connection_->EndUse();
  // Another window may have put itself into the global since, and its pointer must stay.
  if (BrPos == this) BrPos = nullptr;
}

void TBrPos::BuildForm() {
  resize(900, 640);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  auto* top = new QWidget(splitter);
  auto* middle = new QHBoxLayout(top);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  PaintBox1 = new PaintBox(this, top);
  middle->addWidget(PaintBox1, 1);
  PanelCtrl = new foundation::TGrayGradientPanel(top);
  PanelCtrl->setObjectName("PanelCtrl");
  PanelCtrl->setFixedWidth(87);
  auto* side = new QVBoxLayout(PanelCtrl);
  // The 3-pixel margins on both sides are the 6 added to each control's width when the panel is
  // widened below.
  side->setContentsMargins(3, 3, 3, 3);
  ImageLed = new QLabel(PanelCtrl);
  ImageLed->setObjectName("ImageLed");
  ImageLed->setPixmap(radionet_positions_ui::LedPicture());
  ImageLed->hide();
  side->addWidget(ImageLed);
  auto* heard = new QLabel(U("Доступны"), PanelCtrl);
  side->addWidget(heard);
  ListBoxBrelokId = new QListWidget(PanelCtrl);
  ListBoxBrelokId->setObjectName("ListBoxBrelokId");
  side->addWidget(ListBoxBrelokId, 1);
  const auto speed_button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(U(caption), PanelCtrl);
    b->setObjectName(name);
    b->setFlat(true);
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    b->setPalette(palette);
    // The filter gives the buttons their hover colour and also lets arrow keys through to the plan
    // while a button has the focus.
    b->installEventFilter(this);
    return b;
  };
  SpeedButtonSetup = speed_button("SpeedButtonSetup", "Настройки");
  SpeedButtonClose = speed_button("SpeedButtonClose", "Закрыть");
  side->addWidget(SpeedButtonSetup);
  side->addWidget(SpeedButtonClose);
  // The panel is as wide as its widest control.
  PanelCtrl->setFixedWidth(std::max({87, heard->sizeHint().width() + 6, SpeedButtonSetup->sizeHint().width() + 6,
                                     SpeedButtonClose->sizeHint().width() + 6}));
  middle->addWidget(PanelCtrl);
  PanelGraph = new QWidget(splitter);
  PanelGraph->setObjectName("PanelGraph");
  PanelGraph->setMinimumHeight(108);
  auto* graph_layout = new QVBoxLayout(PanelGraph);
  graph_layout->setContentsMargins(0, 0, 0, 0);
  Graph = new TFrameGraph(PanelGraph);
  Graph->setObjectName("FrameGraph");
  graph_layout->addWidget(Graph);
  // Extra height goes to the plan; the graph below keeps its size when the window grows.
  splitter->setStretchFactor(0, 1);
  outer->addWidget(splitter, 1);
  auto* status = new QWidget(this);
  status->setObjectName("StatusBar1");
  status->setFixedHeight(20);
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(2, 0, 2, 0);
  // These serve as stretch factors, and doubled as upper limits of the widths. With the Ignored
  // policy a long message does not widen the window.
  const int widths[4] = {300, 200, 250, 50};
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(status);
    StatusBar1[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusBar1[i]->setMaximumWidth(widths[i] * 2);
    StatusBar1[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1[i]->setFrameShape(QFrame::StyledPanel);
    status_layout->addWidget(StatusBar1[i], widths[i]);
  }
  outer->addWidget(status);
  PopupMenu1 = new QMenu(this);
  pmSetup = PopupMenu1->addAction(U("Настройка"));
  pmSetup->setObjectName("pmSetup");
  connect(pmSetup, &QAction::triggered, this, [this] { pmSetupClick(); });
  connect(SpeedButtonSetup, &QPushButton::clicked, this, [this] { pmSetupClick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { SpeedButtonCloseClick(); });
  connect(ListBoxBrelokId, &QListWidget::itemClicked, this, [this] { ListBoxBrelokIdClick(); });
  // Without the filter the list would use up the arrow keys before the window saw them.
  ListBoxBrelokId->installEventFilter(this);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

bool TBrPos::eventFilter(QObject* watched, QEvent* event) {
  // Key presses reach the window first: the arrow keys move the block
  // under the mouse whichever control has the focus.
  if (event->type() == QEvent::KeyPress && watched != this) {
    const QPoint at = PaintBox1->mapFromGlobal(QCursor::pos());
    // Only a key that really moved a receiver is swallowed. Otherwise the event goes on, so the
    // arrows still walk through the list when the mouse is not over a receiver.
    if (MoveReceiverUnderMouse(static_cast<QKeyEvent*>(event)->key(), at.x(), at.y())) return true;
  }
  if ((watched == SpeedButtonSetup || watched == SpeedButtonClose) &&
      (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    auto* button = static_cast<QPushButton*>(watched);
    QPalette palette = button->palette();
    const QColor colour = event->type() == QEvent::Enter ? Qt::black : Qt::white;
    // The palette is set only when the colour differs, which spares needless style updates.
    if (palette.color(QPalette::ButtonText) != colour) {
      palette.setColor(QPalette::ButtonText, colour);
      button->setPalette(palette);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Sends one command on the line and leaves the two answer bytes in answer_. The quality is stepped
// on success and failure alike, and a missing connection counts as no answer. It uses the line
// directly, so it belongs before the worker's start.
bool TBrPos::LineCommand(uint8_t data, uint8_t command) {
  bool answered = false;
  if (connection_) {
    const int32_t attempts = link_layer::TestOprosAttempts();
    answered = connection_->LineExchange(0, data, command, 0, &answer_[0], &answer_[1], attempts, 1);
  }
  link_quality = radio::NextExchangeQuality(link_quality, answered);
  StatusBar1[2]->setText(U("Качество РУФ обмена : " + std::to_string(static_cast<int>(link_quality)) + " %"));
  return answered;
}

// Loads the saved state, applies it to the controls and starts the worker. The settings come first
// because the background, the panels' visibility and the worker's address map are all taken from
// them.
void TBrPos::FormCreate() {
  Graph->MaxValue = 127;
  Graph->GetLabelText = &BrPosLevelLabel;
  if (ini_) {
    foundation::LoadForm(*ini_, kObjectSection, this);
    Graph->LoadSettings(kBrPosGraphSection, ini_);
    // A damaged number keeps what the window starts with and is reported
    // naming the file's line.
    foundation::SavedFileCheck check(ini_->FileName(), ini_->ToFileBytes());
    // The same bytes are given to the checker so that it can name the line of a damaged number.
    // The window opens in either case.
    if (!LoadObjectSettings(*ini_, kObjectSection, settings, receivers, calibration, &check))
      foundation::MessageBoxText(check.error(), MB_OK | MB_ICONERROR);
  }
  LoadBackground();
  // Logging starts switched off in each new window, whatever the loaded settings held; the setup
  // dialog turns it on.
  settings.log = false;
  PanelGraph->setVisible(settings.show_graph);
  PanelCtrl->setVisible(settings.panel_control);
  // The callbacks touch no control or receiver. They post messages, and the work is done in
  // event(), where widgets may be used.
  radio_tdve::TdveEvents events;
  events.new_packet = [this] { foundation::PostWindowMessage(this, kNewPacket); };
  events.error = [this](uint8_t, uint8_t address, const char* text) {
    // Only the pointer travels in the message, so the text has to stay alive until event() has
    // read it.
    foundation::PostWindowMessage(this, kWorkerError, address, reinterpret_cast<intptr_t>(text));
  };
  events.silent = [this](uint8_t index, uint8_t address, uint8_t command) {
    // Packs three bytes into one number: command in bits 0-7, address in 16-23, index in 24-31.
    // Index 2, address 5 and command 16 give 0x02050010. The index is widened to unsigned first,
    // because a shift by 24 could reach the sign bit of an int.
    foundation::PostWindowMessage(this, kSilentCommand, 0,
                                  static_cast<intptr_t>(command | address << 16 | static_cast<uint32_t>(index) << 24));
  };
  events.cycle = [this](uint8_t, uint32_t) { foundation::PostWindowMessage(this, kCycleEnd); };
  // The worker keeps a pointer to queue_, which ProcessPacket empties, so the queue must outlive
  // it.
  worker_ = std::make_unique<radio_tdve::TThreadTdvE>(connection_, &queue_, std::move(events),
                                                      static_cast<uint8_t>(site_index_));
  worker_->post_cycles = true;
  worker_->receive_enabled = true;
  worker_->period_ms = poll_period_ms_;
  worker_->SetCurrentAddress(0);
  worker_->SetQuality(link_quality);
  worker_->read_crc_errors = false;
  worker_->address_map[0] = 0;
  // The map is written directly because the worker is not running yet; later changes go through
  // SetMapEntry in SetPollAddresses. Address 0 means a receiver without an address and is not
  // polled.
  for (int i = 0; i < receivers.Count(); ++i)
    if (const uint8_t a = receivers.Get(i)->address) worker_->address_map[a] = 1;
  estimator.HideHat();
  worker_->Start();
  Timer1->start();
}

// Brings the running worker's address map in line with the receivers after they were edited. All
// entries from 1 to 255 are set, so removed addresses are switched off too: with receivers at 3
// and 7, those two become true and the rest false. Entry 0 is left out.
void TBrPos::SetPollAddresses() {
  if (!worker_) return;
  std::array<bool, 256> wanted{};
  for (int i = 0; i < receivers.Count(); ++i) wanted[receivers.Get(i)->address] = true;
  for (int a = 1; a < 256; ++a) worker_->SetMapEntry(static_cast<uint8_t>(a), wanted[static_cast<size_t>(a)]);
}

// Saves the form's placement, settings, receivers, calibration and graph. It must run while the
// controls still exist.
void TBrPos::FormClose() {
  Timer1->stop();
  if (!ini_) return;
  foundation::StoreForm(*ini_, kObjectSection, this);
  // isHidden tells whether the panel itself was hidden. isVisible would also be false when merely
  // the window around it is not shown, and the panel would be saved as switched off.
  settings.show_graph = !PanelGraph->isHidden();
  settings.panel_control = !PanelCtrl->isHidden();
  SaveObjectSettings(*ini_, kObjectSection, settings, receivers, calibration);
  Graph->SaveSettings(kBrPosGraphSection, ini_);
}

// Accepting, rejecting and closing a dialog end up here, so this is where saving is hooked in.
// closed_ makes it happen once and also stops event() from handling messages of the worker, which
// runs on until the destructor.
void TBrPos::done(int result) {
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  QDialog::done(result);
}

// The old picture is dropped first, so an empty path or a file that fails to load leaves a plan
// without a background.
void TBrPos::LoadBackground() {
  background_.reset();
  if (settings.background.empty()) return;
  auto image = std::make_unique<QImage>();
  if (foundation::LoadPictureFile(settings.background, *image)) background_ = std::move(image);
}

// Receives the worker's messages and passes other events to QDialog. After closing, messages are
// consumed without being handled.
bool TBrPos::event(QEvent* event) {
  if (event->type() == TWindowMessageEvent::EventType()) {
    if (closed_) return true;
    const auto* m = static_cast<const TWindowMessageEvent*>(event);
    switch (m->Message()) {
      case kNewPacket: ProcessPacket(); break;
      case kWorkerError: {
        const char* text = reinterpret_cast<const char*>(m->LParam());
        log_->write_text("Руф адрес: " + std::to_string(m->WParam() & 0xFF) + ": ");
        log_->write_line(text ? text : "");
        StatusBar1[0]->setText(U(text ? text : ""));
        break;
      }
      case kSilentCommand: {
        // Undoes the packing done in FormCreate's silent callback. The cast to 32 unsigned bits
        // keeps the shifts free of sign extension.
        const auto l = static_cast<uint32_t>(m->LParam());
        char text[128];
        std::snprintf(text, sizeof(text), "Нет ответа на команду %d адрес %d (индекс %d)", l & 0xFF, (l >> 16) & 0xFF,
                      (l >> 24) & 0xFF);
        log_->write_line(text);
        StatusBar1[0]->setText(U(text));
        break;
      }
      case kCycleEnd: TakeKeyFobRecords(); break;
      case kWorkerCounters:
      default: break;
    }
    return true;
  }
  return QDialog::event(event);
}

// Takes one packet from the queue for one kNewPacket message. The level goes to the graph and,
// when logging is on, the packet to the log, before the receiver is looked up. A packet from an
// address with no receiver is therefore still graphed and logged, but goes no further.
void TBrPos::ProcessPacket() {
  BUFFER_PACKET packet;
  if (!queue_.Pop(packet)) {
    StatusBar1[0]->setText(U("Ошибка выбора пакета из буфера..."));
    return;
  }
  // Tells Timer1Timer that this interval has a real level, so it adds no zero to the graph.
  packet_flag = true;
  Graph->AddValue(packet.Info.Level, frame_graph::kNoColor);
  if (log_->on()) {
    log_->write_line((" Принят пакет от ТДВ-Э:" + radio::PacketSourceText(packet.Info, {}) +
                      " длиной: " + std::to_string(packet.Length()) + " Уровень: " + std::to_string(packet.Info.Level) +
                      " (" + radio::RssiToText(packet.Info.Level, true) + ")")
                         .c_str());
    // The length is capped at the size of the packet's storage, so a greater stated length does
    // not make the log read past it.
    log_->write_in_bytes(packet.Packet, packet.Length() < BUFFER_PACKET::kAreaSize ? packet.Length() : BUFFER_PACKET::kAreaSize);
  }
  TDVE* receiver = receivers.FindByAddress(packet.Info.Address);
  if (!receiver) return;
  // Records are only collected here; they take effect together at the end of the cycle, in
  // TakeKeyFobRecords.
  if (const auto record = KeyFobRecordOf(packet)) receiver->PushKeyFobRecord(*record);
}

// Returns the key fob selected in the list, or nothing when no row is current. Callers rely on the
// difference between nothing and key 0.
std::optional<uint32_t> TBrPos::ChosenKey() const {
  const QListWidgetItem* item = ListBoxBrelokId->currentItem();
  if (!item || ListBoxBrelokId->currentRow() < 0) return std::nullopt;
  // The entries are the program's own decimal texts; an entry that is not
  // a number selects key 0.
  const auto key = foundation::ReadFieldInteger(item->text().toStdString(), 0, 0xFFFFFFFFLL);
  return key ? static_cast<uint32_t>(*key) : 0u;
}

// Runs at the end of each polling cycle. It takes the records gathered by ProcessPacket, adds keys
// not listed before, and lights the lamp if there were records at all. The plan is repainted only
// when the chosen fob was heard, since painting repeats the whole estimate.
void TBrPos::TakeKeyFobRecords() {
  const KeyFobCycle cycle = radionet_positions::TakeKeyFobRecords(receivers, listed_keys, ChosenKey());
  for (uint32_t key : cycle.new_keys) ListBoxBrelokId->addItem(QString::number(key));
  ImageLed->setVisible(cycle.taken > 0);
  if (cycle.chosen_heard) PaintBox1->update();
}

// The stored levels belong to the fob chosen before. They are zeroed and the hat is hidden, so
// that the old fob's circles and place are not shown for the new one until it is heard.
void TBrPos::ListBoxBrelokIdClick() {
  for (int i = 0; i < receivers.Count(); ++i) receivers.Get(i)->fob_level = 0;
  estimator.HideHat();
  PaintBox1->update();
}

// Refreshes the quality from the worker and keeps the graph moving: an interval without packets
// adds a 0, while one with packets only clears the flag, as ProcessPacket has already added their
// levels.
void TBrPos::Timer1Timer() {
  if (worker_) link_quality = worker_->quality();
  StatusBar1[2]->setText(U("Качество РУФ обмена: " + std::to_string(static_cast<int>(link_quality)) + " %"));
  if (packet_flag)
    packet_flag = false;
  else
    Graph->AddValue(0, frame_graph::kNoColor);
}

// Draws the plan into a new image of the widget's size. A size of 0 is raised to 1, because an
// image without pixels could not be painted on. If drawing throws, the image is returned with what
// was drawn so far.
QImage TBrPos::RenderPlan() {
  const int w = std::max(PaintBox1->width(), 1);
  const int h = std::max(PaintBox1->height(), 1);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  try {
    // The painter lives inside the try block so that it has let go of the image before the image
    // is returned.
    QPainter painter(&image);
    PaintBox1Paint(painter, w, h);
  } catch (...) {
    // A paint that fails ends here.
  }
  return image;
}

// Estimates the fob's place and draws the layers from bottom to top: the level field or
// background, grid lines, receivers with their circles, hat, maxima and point. The estimate runs
// first because the later layers read its results.
void TBrPos::PaintBox1Paint(QPainter& painter, int width, int height) {
  // The scale is a divisor throughout, so it must be above zero before anything else happens.
  if (settings.scale <= 0) settings.scale = 50;
  estimator.Estimate(receivers, calibration, width, height, settings.scale, settings.cell, settings.velocity,
                     ChosenKey().has_value());
  const int scale = settings.scale;
  const int cell = settings.cell;
  // Whole pixels per cell: cell 100 at scale 50 gives 2. A cell smaller than the scale gives 0,
  // and its rectangles then draw nothing.
  const int cell_px = cell / scale;
  if (settings.mode == 1) {
    // k runs along the rows in step with both loops, the same row-by-row numbering that the maxima
    // use further down.
    size_t k = 0;
    for (int j = 0; j < estimator.rows; ++j)
      for (int c = 0; c < estimator.cols; ++c, ++k) {
        // A stronger value is darker: 0 is white, 55 gives grey 200, and 255 or more is black.
        const int g = 255 - std::min<int>(estimator.grid[k], 255);
        // Each edge is worked out from the whole product, so rounding does not add up: with cell
        // 75 and scale 50, column 3 starts at pixel 4, not at 3 times 1. The 64-bit product avoids
        // overflow.
        painter.fillRect(static_cast<int>(int64_t{c} * cell / scale), static_cast<int>(int64_t{j} * cell / scale), cell_px,
                         cell_px, QColor(g, g, g));
      }
  } else if (background_) {
    painter.drawImage(0, 0, *background_);
  }
  if (settings.grid_spacing != 0) {
    const int step = settings.grid_spacing / scale;
    // A spacing below the scale, such as 40 at scale 50, gives step 0, and the loops below would
    // not end.
    if (step > 0) {
      painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
      for (int y = 0; y < height; y += step) painter.drawLine(0, y, width, y);
      for (int x = 0; x < width; x += step) painter.drawLine(x, 0, x, height);
    }
  }
  const QPixmap tdve = radionet_positions_ui::TdvePicture();
  const QFontMetrics metrics = painter.fontMetrics();
  for (int i = 0; i < receivers.Count(); ++i) {
    const TDVE& r = *receivers.Get(i);
    if (r.address == 0) continue;
    // Positions are finite (the settings and the dialog see to it).
    const int cx = static_cast<int>(std::clamp(std::trunc(r.x * 100 / scale), -1.0e8, 1.0e8));
    // Example: a coordinate of 12.5 at scale 50 gives 1250 / 50 = pixel 25. The limit comes before
    // the cast, since converting a double outside the range of int is undefined, and it leaves
    // room for the offsets added later.
    const int cy = static_cast<int>(std::clamp(std::trunc(r.y * 100 / scale), -1.0e8, 1.0e8));
    painter.drawPixmap(cx - tdve.width() / 2, cy - tdve.height() / 2, tdve);
    painter.setPen(Qt::black);
    const QString name = U(r.Name());
    // drawText takes the baseline, so the ascent is added to put the name wholly below the
    // picture.
    int y = cy + tdve.height() / 2 + metrics.ascent();
    painter.drawText(cx - metrics.horizontalAdvance(name) / 2, y, name);
    if (settings.show_signal) {
      const QString signal = settings.signal_db ? U("P:" + radio::RssiToText(r.fob_level, false) + " дб")
                                                : QString("P:%1").arg(r.fob_level);
      y += metrics.height();
      painter.drawText(cx - metrics.horizontalAdvance(signal) / 2, y, signal);
    }
    if (r.fob_level != 0 && settings.mode == 0) {
      // The calibration is indexed by level; levels above 127 share entry 127.
      const radio::LevelDistance& e = calibration[std::min<size_t>(r.fob_level, 127)];
      const int rr = static_cast<int>(std::clamp(std::trunc(e.Distance * 100.0 / scale), -1.0e7, 1.0e7));
      const auto circle = [&](int radius, int pen, uint32_t colour) {
        painter.setPen(QPen(foundation::WinColor(colour), pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(QPoint(cx - radius, cy - radius), QPoint(cx + radius, cy + radius)));
      };
      if (settings.pens[0] != 0) circle(rr, settings.pens[0], settings.colours[0]);
      const int nr = static_cast<int>(std::clamp(std::trunc(e.Near * 100.0 / scale), -1.0e7, 1.0e7));
      // The near deviation is taken off the radius and the far one added. Distance 10, Near 2 and
      // Far 3 at scale 50 give radii of 20, 16 and 26 pixels. A pen of 0 switches a circle off,
      // and a zero deviation is skipped because it would repeat the main circle.
      if (settings.pens[1] != 0 && nr != 0) circle(rr - nr, settings.pens[1], settings.colours[1]);
      const int fr = static_cast<int>(std::clamp(std::trunc(e.Far * 100.0 / scale), -1.0e7, 1.0e7));
      if (settings.pens[2] != 0 && fr != 0) circle(rr + fr, settings.pens[2], settings.colours[2]);
    }
  }
  // Stays -1 unless a hat is drawn in this very paint.
  hat_picture = -1;
  if (settings.show_fob) {
    StatusBar1[3]->setText(U(HatStatusText(estimator.hat_acceleration)));
    // The accelerations whole: the panel grows to its text, never shrinks.
    StatusBar1[3]->setMinimumWidth(std::max(StatusBar1[3]->minimumWidth(), StatusBar1[3]->sizeHint().width()));
    const int picture = HatPicture(estimator.hat_acceleration, estimator.hat_x, estimator.previous_hat_x);
    // A negative hat_x means there is no place to show; the status text above is updated even so.
    if (estimator.hat_x >= 0) {
      painter.drawPixmap(estimator.hat_x / scale - 24, estimator.hat_y / scale - 27,
                         radionet_positions_ui::HatPicture(picture));
      hat_picture = picture;
    }
  }
  // The column count is a divisor below, so an empty grid must be ruled out.
  if (settings.show_maxima && estimator.cols > 0) {
    for (int i = 0; i < estimator.used_maxima; ++i) {
      const int m = estimator.maxima[static_cast<size_t>(i)];
      // Zero and below count as no maximum, so the cell with index 0 is not marked. Otherwise the
      // index splits by columns: 23 with 10 columns is column 3, row 2.
      if (m <= 0) continue;
      painter.fillRect(static_cast<int>(int64_t{m % estimator.cols} * cell / scale),
                       static_cast<int>(int64_t{m / estimator.cols} * cell / scale), cell_px, cell_px, QColor(255, 255, 0));
    }
  }
  if (settings.show_point)
    painter.fillRect(estimator.point_x / scale, estimator.point_y / scale, cell_px, cell_px, QColor(0, 255, 0));
}

// Moves the receiver under the given point of the plan by an arrow key and tells whether one
// moved. The point is in PaintBox1's coordinates. False lets the callers pass the key on to its
// usual handling.
bool TBrPos::MoveReceiverUnderMouse(int key, int mouse_x, int mouse_y) {
  ArrowKey arrow;
  QPoint shift;
  switch (key) {
    case Qt::Key_Left: arrow = ArrowKey::kLeft; shift = {-10, 0}; break;
    case Qt::Key_Up: arrow = ArrowKey::kUp; shift = {0, -10}; break;
    case Qt::Key_Right: arrow = ArrowKey::kRight; shift = {10, 0}; break;
    case Qt::Key_Down: arrow = ArrowKey::kDown; shift = {0, 10}; break;
    default: return false;
  }
  const QPixmap tdve = radionet_positions_ui::TdvePicture();
  if (!MoveReceiverByKey(receivers, arrow, mouse_x, mouse_y, tdve.width(), tdve.height(), settings.scale,
                         PaintBox1->width(), PaintBox1->height()))
    return false;
  // The pointer follows in the arrow's direction, because the next press again finds the receiver
  // by the mouse position. QCursor works in screen coordinates, so the shift is added to the
  // global position.
  QCursor::setPos(QCursor::pos() + shift);
  PaintBox1->update();
  return true;
}

// Handles keys that come to the window itself; those sent to the buttons and the list are caught
// earlier in eventFilter.
void TBrPos::keyPressEvent(QKeyEvent* event) {
  const QPoint at = PaintBox1->mapFromGlobal(QCursor::pos());
  if (MoveReceiverUnderMouse(event->key(), at.x(), at.y())) return;
  QDialog::keyPressEvent(event);
}

// Fills the setup dialog with copies of the current state and takes them back only on acceptance,
// so cancelling leaves settings and receivers as they were. The dialog borrows the log pointer;
// the window keeps ownership.
void TBrPos::pmSetupClick() {
  radionet_positions_ui::TBrPoSet dialog(this);
  dialog.receivers.Assign(receivers);
  dialog.EditScale->setText(QString::number(settings.scale));
  dialog.EditSetka->setText(QString::number(settings.grid_spacing));
  dialog.EditVelocity->setText(QString::number(settings.velocity));
  dialog.EditLocSetka->setText(QString::number(settings.cell));
  dialog.EditPodl->setText(U(settings.background));
  dialog.ShowCalibration(calibration);
  dialog.SetMode(settings.mode);
  dialog.CheckBoxShowKind->setChecked(settings.show_fob);
  for (int i = 0; i < 3; ++i) {
    dialog.UpDownPen[static_cast<size_t>(i)]->setValue(settings.pens[static_cast<size_t>(i)]);
    dialog.SetColour(i, settings.colours[static_cast<size_t>(i)]);
  }
  dialog.CheckBoxShowPoint->setChecked(settings.show_point);
  dialog.CheckBoxShowMax->setChecked(settings.show_maxima);
  dialog.CheckBoxLog->setChecked(settings.log);
  dialog.CheckBoxGraph->setChecked(!PanelGraph->isHidden());
  dialog.CheckBoxPanel->setChecked(!PanelCtrl->isHidden());
  dialog.CheckBoxShowSignal->setChecked(settings.show_signal);
  dialog.CheckBoxSignalDb->setChecked(settings.signal_db);
  dialog.log = log_.get();
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  receivers.Assign(dialog.receivers);
  // A scale of 0 keeps the old one, as it is used as a divisor. The cell size below is treated the
  // same way, and a zero velocity becomes 50.
  if (dialog.scale != 0) settings.scale = dialog.scale;
  settings.grid_spacing = dialog.grid_spacing;
  const std::string background = dialog.EditPodl->text().toStdString();
  // The picture file is read again only when its path has changed.
  if (background != settings.background) {
    settings.background = background;
    LoadBackground();
  }
  // Must come after the receivers were replaced, since the worker's new address map is built from
  // them.
  SetPollAddresses();
  settings.mode = dialog.Mode();
  settings.show_fob = dialog.CheckBoxShowKind->isChecked();
  for (int i = 0; i < 3; ++i) {
    settings.pens[static_cast<size_t>(i)] = dialog.UpDownPen[static_cast<size_t>(i)]->value();
    settings.colours[static_cast<size_t>(i)] = dialog.Colour(i);
  }
  SetCalibrationPoints(calibration, dialog.points);
  if (dialog.cell != 0) settings.cell = dialog.cell;
  settings.show_point = dialog.CheckBoxShowPoint->isChecked();
  settings.show_maxima = dialog.CheckBoxShowMax->isChecked();
  settings.velocity = dialog.velocity == 0 ? 50 : dialog.velocity;
  settings.log = dialog.CheckBoxLog->isChecked();
  log_->enable(settings.log);
  // Visibility is applied to the panels directly; FormClose reads it back from them when saving.
  PanelGraph->setVisible(dialog.CheckBoxGraph->isChecked());
  PanelCtrl->setVisible(dialog.CheckBoxPanel->isChecked());
  settings.show_signal = dialog.CheckBoxShowSignal->isChecked();
  settings.signal_db = dialog.CheckBoxSignalDb->isChecked();
  PaintBox1->update();
}

namespace radionet_positions_ui {

// The window lives on the stack for the length of the modal run. Settings are saved as it closes,
// and leaving this function destroys it, which stops the worker and gives up the line.
int ShowObjectPositions(QWidget* owner, int32_t site_index, uint8_t /*line_address*/) {
  TBrPos window(owner, site_index);
  return foundation::ExecModal(window);
}

}  // namespace radionet_positions_ui
