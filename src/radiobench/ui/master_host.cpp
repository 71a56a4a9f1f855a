// The workbench's side of the master devices: its "Радиосеть" page, the
// page's popup menu and the place of "Подтверждать пакеты ретр.", the send
// path, the zone definition and the shared tile counter; the received
// master messages go to them.

#include <QBoxLayout>

#include "radiobench/ui/gpne_form.h"
#include "radiocounters/ui/cnt_read.h"
#include "radio/masters/ui/master_devices.h"

void TGpnE::InstallMasters(QBoxLayout* panel) {
  TGpnEMasters::Host host;
  host.page = TabSheetNet;
  host.popup = PopupMenuNet;
  host.panel = panel;
  host.Ready = [this] { return send_path_.busy_countdown == 0; };
  host.SendPacket = [this](const TTDVE& route, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR& r) {
    return send_path_.SendPacket(route, p, n, r);
  };
  host.DefaultSendInfo = [this] { return send_path_.DefaultSendInfo(); };
  host.RunZoneDefinition = [this] { BitBtnSendZMClick(0, false); };
  host.NextTileNumber = [this] { return net_.NextTileNumber(); };
  host.Password = [this] { return tasks_.password; };
  host.ShowCounterRead = [this](uint32_t ip, int counters) {
    radio_counters_ui::ShowCounterRead(this, ip, counters, [this](uint16_t record, uint32_t master) {
      if (masters_) masters_->SendMasterRequest(record, master);
    });
  };
  masters_ = new TGpnEMasters(this, std::move(host));
  receive_.windows.MasterMessage = [this](const BUFFER_PACKET& p, const radio::RETRANS_ADDR& via, bool live) {
    masters_->OnMasterMessage(p, via, live);
  };
  receive_.windows.CounterRead = [](const BUFFER_PACKET& packet) {
    if (CntRead) CntRead->AddPacket(packet);
  };
  receive_.ConfirmingRetrans = [this] { return masters_->CheckBoxRecRetr && masters_->CheckBoxRecRetr->isChecked(); };
}
