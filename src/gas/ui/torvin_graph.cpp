/*
 * Draws one sensor quantity over time in its own window and keeps the open windows in a list of
 * plain pointers. Values enter through AddPoint and go straight to the chart frame, while range
 * edits in the frame go back to the sensors window through the scale setters. A window leaves in
 * one of two ways: on closing it reports through on_close and frees itself, but when the list
 * deletes it, it goes silently.
 */
#include "gas/ui/torvin_graph.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/ui/frame_kio_graph.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "gas/ui/torvin_form.h"
#include "gas/ui/torvin_tile.h"

namespace gas_ui {

namespace {

const char* TorvinQuantityName(int kind) {
  switch (kind) {
    case 0: return "Температура ";
    case 1: return "Влажность ";
    case 2: return "Давление ";
    default: return "Качество связи ";
  }
}

std::string TorvinGraphTitle(int kind) {
  if (kind == 0) return "Температура,  °C";
  if (kind == 1) return "Влажность, %";
  if (kind == 3) return "Качество связи, %";
  const int unit = TorvinDPressureUnit();
  return unit == 1 ? "Давление, мБар" : unit == 2 ? "Давление, кПа" : "Давление, мм.рт.ст";
}

}  // namespace

std::string TorvinGraphCaption(const gas::TorvinSerial& serial, int kind) {
  return TorvinQuantityName(kind) + gas::NibblesToHexText(serial);
}

double TorvinNowDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  // The UTC offset is added so that the day fraction follows the local clock; 25569 is the number
  // of days from 1899-12-30 to 1970-01-01. At 09:00 UTC on 1970-01-01 with an offset of +3 h the
  // result is 25569 + 12/24 = 25569.5.
  const qint64 local_ms = now.toMSecsSinceEpoch() + static_cast<qint64>(now.offsetFromUtc()) * 1000;
  return 25569.0 + static_cast<double>(local_ms) / 86400000.0;
}

// The kind is clamped because it indexes the four suffixes below: 7 acts as 3, -1 as 0.
TFormTorvinDGraph::TFormTorvinDGraph(QWidget* owner, const gas::TorvinSerial& serial, int kind)
    : ormix_dialog(owner, Qt::Window), serial_(serial), kind_(std::clamp(kind, 0, 3)) {
  setObjectName("FormTorvinDGraph");
  const char* suffix[4] = {" (Температура)", " (Влажность)", " (Давление)", ""};
  setWindowTitle(foundation::U("Датчик номер " + gas::NibblesToHexText(serial_) + suffix[kind_]));
  resize(535, 341);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new TFrameKioGraph(this);
  frame_->StdRangeKind = kind_;
  frame_->OnMinChanged = [this](TFrameKioGraph*, double value) { SetTorvinDScaleMin(kind_, value); };
  frame_->OnMaxChanged = [this](TFrameKioGraph*, double value) { SetTorvinDScaleMax(kind_, value); };
  layout->addWidget(frame_);
  frame_->Chart->SetTitle(foundation::U(TorvinGraphTitle(kind_)), 16);
  // Humidity light yellow, pressure green, link quality light red; the
  // temperature keeps the frame's own colour.
  if (kind_ == 1) frame_->SetGradientEnd(QColor(0xFF, 0xFF, 0x80));
  if (kind_ == 2) frame_->SetGradientEnd(QColor(0x00, 0xFF, 0x80));
  if (kind_ == 3) frame_->SetGradientEnd(QColor(0xFF, 0x80, 0x80));
  LoadFormParams(this);
}

void TFormTorvinDGraph::AddPoint(double time, double value) { frame_->AddValue(time, value); }

void TFormTorvinDGraph::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  // The handler runs while the window is still whole, so its receiver can drop the pointer.
  // deleteLater frees the object only after this event is over; a direct delete would destroy it
  // in the middle of its own handler.
  if (on_close) on_close(this);
  event->accept();
  deleteLater();
}

void TFormTorvinDGraph::keyPressEvent(QKeyEvent* event) {
  // Escape goes through close() so that closeEvent runs; QDialog's own handling of the key would
  // reject the dialog instead.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

TFormTorvinDGraph* TORVIND_GRAPH_LIST::GetGraph(int index) const {
  return index >= 0 && index < Count() ? windows_[static_cast<size_t>(index)] : nullptr;
}

int TORVIND_GRAPH_LIST::IndexOf(const TFormTorvinDGraph* window) const {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

TFormTorvinDGraph* TORVIND_GRAPH_LIST::Find(const gas::TorvinSerial& serial, int kind) const {
  for (TFormTorvinDGraph* w : windows_)
    if (gas::NibblesEqual(w->serial(), serial) && w->kind() == kind) return w;
  return nullptr;
}

TFormTorvinDGraph* TORVIND_GRAPH_LIST::Open(const gas::TorvinSerial& serial, int kind) {
  if (TFormTorvinDGraph* w = Find(serial, kind)) return w;
  auto* w = new TFormTorvinDGraph(owner_, serial, kind);
  w->setObjectName("FormTorvinDGraph" + QString::number(++counter_));
  // The handler is copied at creation, so the list's on_close has to be set before the first Open.
  w->on_close = on_close;
  windows_.push_back(w);
  w->show();
  return w;
}

void TORVIND_GRAPH_LIST::Remove(TFormTorvinDGraph* window) {
  const int i = IndexOf(window);
  if (i >= 0) windows_.erase(windows_.begin() + i);
}

void TORVIND_GRAPH_LIST::DeleteAt(int index) {
  TFormTorvinDGraph* w = GetGraph(index);
  if (w == nullptr) return;
  // The pointer leaves the list before the object dies, and the cleared handler keeps this removal
  // from being reported as a close.
  windows_.erase(windows_.begin() + index);
  w->on_close = nullptr;
  delete w;
}

void TORVIND_GRAPH_LIST::DeleteOfSerial(const gas::TorvinSerial& serial) {
  // Goes backwards because each erase moves the later windows down by one; a forward loop would
  // skip the neighbour of a deleted window.
  for (int i = Count() - 1; i >= 0; --i)
    if (gas::NibblesEqual(windows_[static_cast<size_t>(i)]->serial(), serial)) DeleteAt(i);
}

void TORVIND_GRAPH_LIST::Clear() {
  while (!windows_.empty()) DeleteAt(Count() - 1);
}

}  // namespace gas_ui
