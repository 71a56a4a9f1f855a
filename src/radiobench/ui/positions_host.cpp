// The workbench's side of the radio device positions window: its menu
// item, the copies of the packets it hands over, the receivers heard for
// "Добавить блок ТДВ-Э на карту", the desktop shortcut and the close of a
// program started for the window alone ("-radiopos"); and the object
// positions window the line search opens for a ТДВ-Э with Ctrl and Alt
// held.

#include <QAction>
#include <QMenu>
#include <QTabWidget>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/qt_text.h"
#include "radiobench/ui/gpne_form.h"
#include "radionet/positions/positions_workbench.h"
#include "radionet/positions/ui/br_pos_form.h"
#include "radionet/positions/ui/radio_pos_form.h"
#include "site/site_list.h"

namespace {

bool StartedForPositions(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (QString::fromStdString(arguments[i]).startsWith("-radiopos", Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

class TGpnEPositionsHost final : public radionet_positions::PositionsWorkbench {
 public:
  explicit TGpnEPositionsHost(TGpnE& form) : form_(form) {}

  std::vector<TTDVE> HeardReceivers() const override {
    std::vector<TTDVE> heard;
    const radio::TTDVE_LIST& list = form_.receive_path().heard();
    for (int i = 0; i < list.Count(); ++i) heard.push_back(*list.Get(i));
    return heard;
  }
  std::vector<std::string> SiteNames() const override {
    std::vector<std::string> names;
    for (int i = 0; i < SiteCount; ++i) names.push_back(SiteRecords[i].Name);
    return names;
  }
  bool CreateObjectShortcut(const std::string& caption, const std::string& extra) override {
    return form_.CreateObjectShortcut(caption, extra);
  }
  void RadioPosClosed() override {
    // Started for the positions window alone: the program ends with it.
    QMetaObject::invokeMethod(&form_, [form = &form_] { form->close(); }, Qt::QueuedConnection);
  }

 private:
  TGpnE& form_;
};

void TGpnE::InstallRadioPos() {
  positions_host_ = std::make_unique<TGpnEPositionsHost>(*this);
  mRadioPos = mView->addAction(foundation::U("Окно положения радиоустройств"));
  mRadioPos->setObjectName("mRadioPos");
  mRadioPos->setShortcut(Qt::Key_F6);
  connect(mRadioPos, &QAction::triggered, this, [this] { mRadioPosClick(); });
  receive_.windows.Positions = [this](const BUFFER_PACKET& packet) {
    if (RadioPos && RadioPos->parentWidget() == this) RadioPos->PushPacket(packet);
  };
}

TRadioPos* TGpnE::mRadioPosClick() {
  PageControl1->setCurrentWidget(TabSheetPackets);
  return radionet_positions_ui::ShowRadioPos(this, *positions_host_, StartedForPositions(start_arguments), ini_,
                                             data_folder_);
}

void TGpnE::CloseRadioPos() {
  if (RadioPos && RadioPos->parentWidget() == this) RadioPos->close();
}

namespace radio_ui {

void RegisterPositionsWindows() {
  devkit::AddLineBlockWindowClass("TBrPos", &radionet_positions_ui::ShowObjectPositions);
}

}  // namespace radio_ui
