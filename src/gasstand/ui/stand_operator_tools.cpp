// The stand window's tools around a run: the packet lists of the detail
// grids' meters.

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/list_text.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/packet_list_form.h"

namespace gasstand_ui {

using foundation::U;
using gasstand::FlowPoint;

void TIrbasStend::InstallOperatorTools() {
  // Each detail page gets the button "Показать радиосообщения" under its
  // grid; the page keeps its place and title.
  const struct {
    QTableWidget* grid;
    const char* name;
    FlowPoint point;
    QPushButton* TIrbasStend::*button;
  } details[] = {{StringGridAddQmax, "ButtonShowMaxPackets", FlowPoint::Qmax, &TIrbasStend::ButtonShowMaxPackets},
                 {StringGridAdd02Qmax, "ButtonShow02Qmax", FlowPoint::Q02max, &TIrbasStend::ButtonShow02Qmax},
                 {StringGridAddQmin, "ButtonShowMinPackets", FlowPoint::Qmin, &TIrbasStend::ButtonShowMinPackets}};
  for (const auto& d : details) {
    const int index = PageControlPodrobno->indexOf(d.grid);
    if (index < 0) continue;
    const QString title = PageControlPodrobno->tabText(index);
    PageControlPodrobno->removeTab(index);
    auto* page = new QWidget(PageControlPodrobno);
    auto* layout = new QVBoxLayout(page);
    d.grid->setParent(page);
    layout->addWidget(d.grid, 1);
    auto* button = new QPushButton(U("Показать радиосообщения"), page);
    button->setObjectName(d.name);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    PageControlPodrobno->insertTab(index, page, title);
    this->*d.button = button;
    const FlowPoint point = d.point;
    connect(button, &QPushButton::clicked, this, [this, point] { ShowRunMeterPackets(point); });
  }
}

TFormViewPacketg* TIrbasStend::ShowRunMeterPackets(FlowPoint point) {
  const bool ctrl = (ShiftState & kCtrlBit) || (QApplication::keyboardModifiers() & Qt::ControlModifier);
  ShiftState = 0;
  QTableWidget* grid = point == FlowPoint::Qmax     ? StringGridAddQmax
                       : point == FlowPoint::Q02max ? StringGridAdd02Qmax
                                                    : StringGridAddQmin;
  const int n = grid->currentRow();
  if (n < 0 || n >= gasstand::StandRun::kRows) return nullptr;
  const gasstand::RUN_METER& meter = places_->Run(n);
  if ((meter.Serial & 0xFFFFFF) == 0) return nullptr;
  // Everything from the run's copy of the settings, the place error from
  // the table of the ramp that ran last.
  const gasstand::STAND_SETTINGS& s = run_->run;
  const bool ramp1 = run_->ramp1;
  auto* form = new TFormViewPacketg(this);
  form->Incremental() = ctrl ? 1 : 0;
  form->K() = gasstand::TemperatureFactor(s.TemperatureRampa);
  const std::vector<gasstand::PacketHead>* packets = nullptr;
  switch (point) {
    case FlowPoint::Qmax:
      form->Q() = s.Qmax;
      form->E() = ramp1 ? s.PogMax[n] : s.PogMax2[n];
      packets = &meter.QmaxPackets;
      break;
    case FlowPoint::Q02max:
      form->Q() = s.Qmid;
      form->E() = ramp1 ? s.Pog02Max[n] : s.Pog02Max2[n];
      packets = &meter.Q02maxPackets;
      break;
    case FlowPoint::Qmin:
      form->Q() = s.Qmin;
      form->E() = ramp1 ? s.PogMin[n] : s.PogMin2[n];
      packets = &meter.QminPackets;
      break;
  }
  for (const gasstand::PacketHead& packet : *packets) form->AddPacket(packet);
  form->show();
  return form;
}

}  // namespace gasstand_ui
