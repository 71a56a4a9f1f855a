/*
 * Opens, feeds and closes the windows that plot one value of one module over time. KIO_GRAPH_LIST
 * keeps at most one window per address and graph index as long as windows are made through Open().
 * After a poll, FeedKioGraphs() looks each graph up by that pair and hands the new point to its
 * chart frame, so a value with no open window is dropped. A window closed by the user calls
 * on_close and then deletes itself later; one destroyed by the list does neither.
 */
#include "gas/ui/kio_graph.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/ui/qt_text.h"
#include "foundation/ui/frame_kio_graph.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/window_params.h"

namespace gas_ui {

std::string KioGraphTitle(int index) {
  if (index < kKioGraphVoltage) return "Концентрация, %";
  if (index < kKioGraphCurrent) return "Напряжение, В";
  if (index < kKioGraphLink) return "Ток, мА";
  return "Качество связи, %";
}

namespace {
// Turns a graph index into a channel number counted from 1. Index 14 lies in the voltage range and
// gives 14 - 11 = 3, index 24 gives 24 - 23 = 1. The link-quality index has no channel, so callers
// test for it first.
int ChannelOf(int index) {
  if (index < kKioGraphVoltage) return index + 1;
  if (index < kKioGraphCurrent) return index - 11;
  return index - 23;
}
}  // namespace

std::string KioGraphCaption(int address, int index) {
  std::string caption = "КИО A=" + std::to_string(address);
  if (index < kKioGraphLink) caption += " (канал " + std::to_string(ChannelOf(index)) + ")";
  return caption;
}

std::string KioGraphMenuText(int address, int index) {
  std::string text;
  if (index < kKioGraphVoltage)
    text = "График концентрации в канале ";
  else if (index < kKioGraphCurrent)
    text = "График напряжения в канале ";
  else if (index < kKioGraphLink)
    text = "График тока в канале ";
  else
    text = "График качества связи";
  if (index < kKioGraphLink) text += std::to_string(ChannelOf(index));
  return text + " А=" + std::to_string(address);
}

double KioNowDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  // The UTC offset is added before dividing, which makes the day fraction local time. 25569 is
  // 1970-01-01 counted from 1899-12-30: 43200000 ms at UTC+3 becomes 54000000 ms, or 25569.625,
  // which is 15:00.
  const qint64 local_ms = now.toMSecsSinceEpoch() + static_cast<qint64>(now.offsetFromUtc()) * 1000;
  return 25569.0 + static_cast<double>(local_ms) / 86400000.0;
}

// ---------------------------------------------------------------- window

TFormKioGraph::TFormKioGraph(QWidget* owner, int index, int address)
    : ormix_dialog(owner, Qt::Window), address_(address), index_(std::clamp(index, 0, kKioGraphLink)) {
  setObjectName("FormKioGraph");
  setWindowTitle(foundation::U(KioGraphCaption(address_, index_)));
  resize(535, 341);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new TFrameKioGraph(this);
  layout->addWidget(frame_);
  frame_->Chart->SetTitle(foundation::U(KioGraphTitle(index_)), 16);
  LoadFormParams(this);
}

TFormKioGraph::~TFormKioGraph() = default;

void TFormKioGraph::AddPoint(double time, double value) { frame_->AddValue(time, value); }

void TFormKioGraph::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  // The callback runs while the window is still whole, so a handler can take it off its list.
  // deleteLater() postpones the destruction until this event has been handled.
  if (on_close) on_close(this);
  event->accept();
  deleteLater();
}

void TFormKioGraph::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- list

TFormKioGraph* KIO_GRAPH_LIST::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return windows_[static_cast<size_t>(index)];
}

int KIO_GRAPH_LIST::IndexOf(const TFormKioGraph* window) const {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

TFormKioGraph* KIO_GRAPH_LIST::Find(int address, int index) const {
  for (TFormKioGraph* w : windows_)
    if (w->address() == address && w->index() == index) return w;
  return nullptr;
}

void KIO_GRAPH_LIST::DeleteAt(int index) {
  TFormKioGraph* w = Get(index);
  if (w == nullptr) return;
  // The entry goes first, so the list holds no dangling pointer while the destructor runs.
  windows_.erase(windows_.begin() + index);
  delete w;
}

// Only forgets the pointer and leaves the window alive; an unlisted window is ignored.
void KIO_GRAPH_LIST::Remove(TFormKioGraph* window) {
  const int i = IndexOf(window);
  if (i >= 0) windows_.erase(windows_.begin() + i);
}

void KIO_GRAPH_LIST::Clear() {
  while (!windows_.empty()) DeleteAt(0);
}

TFormKioGraph* KIO_GRAPH_LIST::Open(int address, int index) {
  if (TFormKioGraph* w = Find(address, index)) return w;
  auto* w = new TFormKioGraph(owner_, index, address);
  w->setObjectName("FormKioGraph" + QString::number(++counter_));
  w->on_close = on_close;
  windows_.push_back(w);
  w->show();
  return w;
}

void FeedKioGraphs(const KIO_GRAPH_LIST& list, int address, bool polled, const gas::KioBlock& block,
                   double quality, double time) {
  if (polled) {
    for (int i = 0; i < gas::kKioChannels; ++i) {
      if (!gas::KioChannelValid(block, i)) continue;
      // The same channel i goes to three indices: i = 2 feeds graphs 2, 14 and 26.
      if (TFormKioGraph* w = list.Find(address, i)) w->AddPoint(time, gas::KioConcentration(block, i));
      if (TFormKioGraph* w = list.Find(address, kKioGraphVoltage + i)) w->AddPoint(time, gas::KioVoltage(block, i));
      if (TFormKioGraph* w = list.Find(address, kKioGraphCurrent + i)) w->AddPoint(time, gas::KioCurrent(block, i));
    }
  }
  if (TFormKioGraph* w = list.Find(address, kKioGraphLink)) w->AddPoint(time, polled ? quality : 0.0);
}

}  // namespace gas_ui
