/*
 * Shows meter parameters in monitor and graph windows and keeps the lists through which live
 * packets reach them. ParameterWindows creates both kinds of window, replays the block's stored
 * packets into them and later feeds them new ones. Adding to a graph first runs the parameter
 * chooser, then the window chooser if a graph window is already open. The position of a window in
 * the graph list decides its number in the caption, so additions and removals are followed by a
 * renumbering. A graph window loads its placement and gradient when built and saves them when
 * closed.
 */
#include "radiocounters/ui/par_graphs.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "radio/counter_params.h"
#include "radio/counters/counter_packet_store.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/frame_par_graph.h"
#include "radiocounters/ui/par_monitor_form.h"
#include "radio/packet_format.h"

namespace {

// One section serves all graph windows, so with a shared ini the last one closed decides how the
// next one opens.
constexpr const char* kGraphsSection = "ParGraphs";

// Gives the chart frame its access to the radio code as callbacks. GetPacketParam turns a success
// flag with an output argument into an optional, so a packet without the parameter yields no value
// instead of 0.
TParGraphServices GraphServices() {
  TParGraphServices s;
  s.CounterParamTitle = [](int32_t n) { return radio_counters::CounterParamTitle(n); };
  s.BlockIdToText = [](BLOCK_ID id) { return radio::BlockIdToText(id); };
  s.GetPacketParam = [](const BUFFER_PACKET& packet, int32_t n) -> std::optional<double> {
    double value = 0;
    if (!radio::GetPacketParam(packet, n, value)) return std::nullopt;
    return value;
  };
  return s;
}

}  // namespace

// A given ini takes precedence over the global ParamsIni. If both are null, nothing is restored
// here and nothing is stored on closing.
TParGraphs::TParGraphs(QWidget* owner, TFastIniFile* ini) : QWidget(owner, Qt::Window), ini_(ini ? ini : ParamsIni) {
  setObjectName("ParGraphs");
  setWindowTitle(foundation::U("Графики параметров"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(700, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  FrameParGraph1 = new TFrameParGraph(this, GraphServices());
  FrameParGraph1->setObjectName("FrameParGraph1");
  layout->addWidget(FrameParGraph1);
  if (ini_) {
    foundation::LoadForm(*ini_, kGraphsSection, this);
    FrameParGraph1->SetGradient(ini_->ReadBool(kGraphsSection, "Gradient", true),
                                foundation::ReadStoredColour(*ini_, kGraphsSection, "StartColor", 0xFFFFFF),
                                foundation::ReadStoredColour(*ini_, kGraphsSection, "EndColor", 0xFFD7AE));
  }
}

TParGraphs::~TParGraphs() = default;

// Block ids are compared as 24-bit values, so the top byte is cut off: 0x12345678 becomes
// 0x345678.
void TParGraphs::AddSeries(uint32_t block, int32_t parameter) { FrameParGraph1->AddSeries(block & 0xFFFFFF, parameter); }

void TParGraphs::AddPacket(const BUFFER_PACKET& packet, double time) { FrameParGraph1->AddValue(packet, time); }

int32_t TParGraphs::CommonParam() const { return FrameParGraph1->CommonKind(); }

// The colours and the gradient switch are read back from the frame, so changes made while the
// window was open are kept. This comes before the base handler, while the frame still exists.
void TParGraphs::closeEvent(QCloseEvent* event) {
  if (ini_) {
    foundation::StoreForm(*ini_, kGraphsSection, this);
    ini_->WriteBool(kGraphsSection, "Gradient", FrameParGraph1->pmGradient->isChecked());
    ini_->WriteInteger(kGraphsSection, "StartColor", static_cast<int>(FrameParGraph1->GradientStart()));
    ini_->WriteInteger(kGraphsSection, "EndColor", static_cast<int>(FrameParGraph1->GradientEnd()));
  }
  QWidget::closeEvent(event);
}

TSelPar::TSelPar(QWidget* owner, uint8_t kind) : QDialog(owner) {
  setObjectName("SelPar");
  setWindowTitle(foundation::U("Выбор параметра"));
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);
  // The list lines are added in the order of Parameters, so a row number is also an index into it;
  // sorting the list box would break that.
  Parameters = radio_counters_ui::SelectableParameters(kind);
  for (int32_t n : Parameters) ListBox1->addItem(foundation::U(radio_counters::CounterParamTitle(n)));
  ButtonOK = new QPushButton(foundation::U("Выбрать"), this);
  ButtonOK->setObjectName("ButtonOK");
  auto* panel = new QHBoxLayout;
  panel->addStretch();
  panel->addWidget(ButtonOK);
  panel->addStretch();
  layout->addLayout(panel);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ButtonOKClick(); });
}

void TSelPar::ButtonOKClick() {
  const int row = ListBox1->currentRow();
  // With no line selected currentRow is -1 and the result is parameter 0, with the dialog still
  // accepted.
  Parameter = row >= 0 && row < static_cast<int>(Parameters.size()) ? Parameters[static_cast<size_t>(row)] : 0;
  accept();
}

void TSelPar::mouseDoubleClickEvent(QMouseEvent* event) {
  QDialog::mouseDoubleClickEvent(event);
  ButtonOKClick();
}

TSelGraph::TSelGraph(QWidget* owner) : QDialog(owner) {
  setObjectName("SelGraph");
  setWindowTitle(foundation::U("Выбор окна графиков"));
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);
  Button1 = new QPushButton(foundation::U("Добавить в выбранное окно графиков"), this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton(foundation::U("Добавить в новое окно графиков"), this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton(foundation::U("Отмена"), this);
  Button3->setObjectName("Button3");
  for (QPushButton* b : {Button1, Button2, Button3}) layout->addWidget(b);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelGraph::Button1Click() {
  // With no line selected this gives -1, the same as choosing a new window.
  Index = ListBox1->currentRow();
  accept();
}

void TSelGraph::Button2Click() {
  Index = -1;
  accept();
}

namespace radio_counters_ui {

// The two named kinds have fixed lists. Any other kind gets 4 followed by 10 to 44, 36 entries in
// all.
std::vector<int32_t> SelectableParameters(uint8_t kind) {
  if (kind == radio_counters::kKindIrbas) return {4, 10, 14, 18, 19, 20, 24, 25, 26, 30, 31, 32, 33, 40, 43, 44, 46, 47, 48};
  if (kind == radio_counters::kKindMerc203) return {4, 9, 10, 11, 12, 13};
  std::vector<int32_t> list{4};
  for (int32_t n = 10; n <= 44; ++n) list.push_back(n);
  return list;
}

// The first window, index 0, carries no number. Index 2 without a common parameter gives "Графики
// параметров 2"; parameter 0 counts as a common one, since only negative values are left out.
std::string ParGraphsCaption(int index, int32_t common_param) {
  std::string caption = "Графики параметров";
  if (index > 0) caption += " " + std::to_string(index);
  if (common_param >= 0) caption += ":" + radio_counters::CounterParamTitle(common_param);
  return caption;
}

ParameterWindows::ParameterWindows(QWidget* owner, std::function<std::string()> store_path, TFastIniFile* ini)
    : owner_(owner), store_path_(std::move(store_path)), ini_(ini) {}

// Deletes no windows: the lists hold plain pointers, and the windows have owner_ as their Qt
// parent.
ParameterWindows::~ParameterWindows() = default;

TParMonitor* ParameterWindows::OpenMonitor(uint32_t block, uint8_t kind) {
  auto* monitor = new TParMonitor(owner_, kind, block & 0xFFFFFF, ini_, monitor_folder);
  monitors_.push_back(monitor);
  // By the time destroyed is emitted the derived part of the monitor is gone, so the pointer is
  // only compared here and must not be used for calls.
  QObject::connect(monitor, &QObject::destroyed, &context_, [this, monitor] {
    monitors_.erase(std::remove(monitors_.begin(), monitors_.end(), monitor), monitors_.end());
  });
  monitor->show();
  // The path function may be unset, and calling an empty std::function would throw. An empty path
  // skips the history.
  const std::string store = store_path_ ? store_path_() : std::string();
  if (!store.empty())
    for (const radio::StoredPacket& s : radio_counters::ReadPacketHistory(store, block & 0xFFFFFF))
      monitor->AddPacket(s.packet, s.time);
  return monitor;
}

// Both dialogs run before anything is created or changed, so cancelling either one leaves the
// windows and their series as they were.
TParGraphs* ParameterWindows::AddToGraph(uint32_t block, uint8_t kind) {
  TSelPar choose(owner_, kind);
  if (foundation::ExecModal(choose) != QDialog::Accepted) return nullptr;
  TParGraphs* window = nullptr;
  if (!graphs_.empty()) {
    TSelGraph which(owner_);
    // Lines are added in the order of graphs_, which lets Index select the window directly.
    for (TParGraphs* g : graphs_) which.ListBox1->addItem(g->windowTitle());
    which.ListBox1->setCurrentRow(0);
    if (foundation::ExecModal(which) != QDialog::Accepted) return nullptr;
    // Index -1 fails this test and leaves window null, which leads to a new window below.
    if (which.Index >= 0 && which.Index < static_cast<int>(graphs_.size()))
      window = graphs_[static_cast<size_t>(which.Index)];
  }
  if (!window) {
    window = new TParGraphs(owner_, ini_);
    graphs_.push_back(window);
    // The windows left are numbered again from the top.
    QObject::connect(window, &QObject::destroyed, &context_, [this, window] {
      // The erase must precede Recaption, which calls into every window still listed. When the
      // first of three closes, those numbered 1 and 2 become the unnumbered one and 1.
      graphs_.erase(std::remove(graphs_.begin(), graphs_.end(), window), graphs_.end());
      Recaption();
    });
  }
  window->AddSeries(block, choose.Parameter);
  window->show();
  // Follows AddSeries because the caption depends on the parameters in the window: a second,
  // different parameter makes CommonParam -1 and removes the title after the colon.
  Recaption();
  const std::string store = store_path_ ? store_path_() : std::string();
  if (!store.empty())
    for (const radio::StoredPacket& s : radio_counters::ReadPacketHistory(store, block & 0xFFFFFF))
      window->AddPacket(s.packet, s.time);
  return window;
}

void ParameterWindows::Recaption() {
  for (size_t i = 0; i < graphs_.size(); ++i)
    graphs_[i]->setWindowTitle(foundation::U(ParGraphsCaption(static_cast<int>(i), graphs_[i]->CommonParam())));
}

void ParameterWindows::FeedMonitors(const BUFFER_PACKET& packet, double time) {
  // Runs over a copy, so a change to monitors_ during AddPacket cannot invalidate the iteration.
  for (TParMonitor* m : std::vector<TParMonitor*>(monitors_)) m->AddPacket(packet, time);
}

void ParameterWindows::FeedGraphs(const BUFFER_PACKET& packet, double time) {
  // Copied for the same reason: the destroyed handler erases from graphs_.
  for (TParGraphs* g : std::vector<TParGraphs*>(graphs_)) g->AddPacket(packet, time);
}

}  // namespace radio_counters_ui
