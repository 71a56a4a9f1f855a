/*
 * Turns menu clicks into master packets and received master messages into tiles, check box changes
 * and station answers. The outgoing path is a click handler, the address prompt,
 * GetLocalIpAddress, a packet builder and SendNow. Incoming messages go through OnMasterMessage
 * into model_, and SyncFrames then brings the widgets in line with it. frames_ and shown_revision_
 * run parallel to the model's tiles by index, so they may be resized only together. A command for
 * this station ends in Answer, called later from a timer.
 */
#include "radio/masters/ui/master_devices.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/ui/workbench_tiles.h"
#include "radio/packet_format.h"

namespace {

void MasterDevicesWarn(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK);
}

}  // namespace

TGpnEMasters::TGpnEMasters(QObject* parent, Host host) : QObject(parent), host_(std::move(host)) {
  setObjectName("GpnEMasters");
  model_.NextNumber = host_.NextTileNumber;
  // A lookup with just one of its two functions set is replaced whole, so name and address don't
  // come from different sources.
  if (!host_.lookup.HostName || !host_.lookup.Resolve) host_.lookup = radio_masters::SystemAddressLookup();
  // Without both a panel and a page there is no check box; CheckBoxRecRetr stays null and has to
  // be tested before use.
  if (host_.panel && host_.page) {
    CheckBoxRecRetr = new QCheckBox(foundation::U("Подтверждать пакеты ретр."), host_.page);
    CheckBoxRecRetr->setObjectName("CheckBoxRecRetr");
    host_.panel->addWidget(CheckBoxRecRetr);
  }
  if (host_.popup) {
    host_.popup->addSeparator()->setObjectName("N_Masters");
    // The menu owns the actions, while `this` as the connection's context cuts the link when this
    // object is destroyed before the menu.
    const auto item = [this](const char* name, const char* caption, void (TGpnEMasters::*handler)()) {
      QAction* a = host_.popup->addAction(foundation::U(caption));
      a->setObjectName(name);
      connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
      return a;
    };
    pmMasterFind = item("pmMasterFind", "Поиск мастер-устройств", &TGpnEMasters::pmMasterFindClick);
    pmMasterActivate =
        item("pmMasterActivate", "Активировать мастер-устройство", &TGpnEMasters::pmMasterActivateClick);
    pmMasterDeactivate =
        item("pmMasterDeactivate", "Деактивировать мастер-устройство", &TGpnEMasters::pmMasterDeactivateClick);
    pmMasterAsk = item("pmMasterAsk", "Запросить мастер устройство", &TGpnEMasters::pmMasterAskClick);
    // Enabled only once the start-up wait has run down.
    connect(host_.popup, &QMenu::aboutToShow, this, [this] {
      // Asked anew at each opening of the menu; a host without Ready counts as ready.
      const bool ready = !host_.Ready || host_.Ready();
      for (QAction* a : {pmMasterFind, pmMasterActivate, pmMasterDeactivate, pmMasterAsk}) a->setEnabled(ready);
    });
  }
}

TGpnEMasters::~TGpnEMasters() = default;

std::string TGpnEMasters::Password() const { return host_.Password ? host_.Password() : std::string("58302947"); }

// The warning is shown here, so the sending methods just stop on 0 without a message of their own.
uint32_t TGpnEMasters::GetLocalIpAddress() {
  const radio_masters::LocalAddress local = radio_masters::GetLocalIpAddress(host_.lookup);
  if (!local.error.empty()) MasterDevicesWarn(local.error);
  return local.ip;
}

// Byte 0 of a built packet is passed as its length, so the packet must be complete before this
// call.
bool TGpnEMasters::SendNow(radio::RequestArea& packet) {
  if (!host_.SendPacket) return false;
  const TTDVE route = host_.DefaultSendInfo ? host_.DefaultSendInfo() : TTDVE{};
  return host_.SendPacket(route, packet, packet[0], radio::ClearRetransAddr());
}

namespace {

// 0: the operator types it; nothing on cancel.
std::optional<uint32_t> MasterDevicesAddress(uint32_t ip) {
  if (ip != 0) return ip;
  std::string text = "0.0.0.0";
  if (InputStringWithPrompt("IP адрес мастера", "Введите адрес", text, 300, 0, false, false) != 1)
    return std::nullopt;
  // The address typed is taken whole: 10.0.0.300 is refused, not sent to
  // as 10.0.0.44.
  const std::optional<uint32_t> typed = radio_masters::MasterIpFromTypedText(text);
  // A refused address is reported here and a cancelled prompt stays silent; the callers see
  // nullopt in both cases.
  if (!typed) foundation::MessageBoxText("Неверный IP адрес: \"" + text + "\"", MB_OK | MB_ICONERROR);
  return typed;
}

}  // namespace

// The address comes first, so a cancelled prompt ends the command before the local lookup can
// raise a warning.
bool TGpnEMasters::SendMasterCommand(uint8_t command, uint8_t argument, uint32_t ip) {
  const std::optional<uint32_t> to = MasterDevicesAddress(ip);
  if (!to) return false;
  const uint32_t local = GetLocalIpAddress();
  if (local == 0) return false;
  radio::RequestArea packet{};
  radio::BuildMasterPacket(packet, command, argument, *to, local, Password());
  return SendNow(packet);
}

bool TGpnEMasters::SendMasterRequest(uint16_t argument, uint32_t ip) {
  const std::optional<uint32_t> to = MasterDevicesAddress(ip);
  if (!to) return false;
  const uint32_t local = GetLocalIpAddress();
  if (local == 0) return false;
  radio::RequestArea packet{};
  radio_masters::BuildMasterRequestPacket(packet, argument, *to, local, Password());
  return SendNow(packet);
}

// Old tiles are dropped only once the local address is known, and before the broadcast goes out,
// so that the answers fill an empty list. They stay cleared even if the send fails.
void TGpnEMasters::pmMasterFindClick() {
  const uint32_t everyone = radio_masters::MasterIpFromText("255.255.255.255");
  const uint32_t local = GetLocalIpAddress();
  if (local == 0) return;
  radio::RequestArea packet{};
  radio::BuildMasterPacket(packet, radio_masters::kMasterAsk, 0, everyone, local, Password());
  ClearMasterFrames();
  SendNow(packet);
}

TFrameMaster* TGpnEMasters::FindMasterFrame(uint32_t ip) const {
  for (TFrameMaster* f : frames_)
    if (f->MasterIp == ip) return f;
  return nullptr;
}

// SyncFrames has to run before the search, because a frame gets its MasterIp there.
TFrameMaster* TGpnEMasters::AddMasterFrame(uint32_t ip) {
  model_.Add(ip);
  SyncFrames();
  return FindMasterFrame(ip);
}

void TGpnEMasters::LayoutMasterFrames() {
  model_.Layout();
  for (size_t i = 0; i < frames_.size() && i < model_.tiles().size(); ++i)
    frames_[i]->move(model_.tiles()[i].left, model_.tiles()[i].top);
}

void TGpnEMasters::ClearMasterFrames() {
  model_.Clear();
  SyncFrames();
}

// The vector is a copy but the frames are not: a later SyncFrames may delete them, so callers
// shouldn't keep the pointers.
std::vector<TFrameMaster*> TGpnEMasters::MasterFrames() const { return frames_; }

// Frames are matched to tiles by index, not by address: surplus ones go from the end, and a
// remaining frame may take over another master's data.
void TGpnEMasters::SyncFrames() {
  const auto& tiles = model_.tiles();
  while (frames_.size() > tiles.size()) {
    frames_.back()->hide();
    // Deletion waits for the event loop, so a frame still running one of its own handlers isn't
    // destroyed under it; hide() takes it off the page at once.
    frames_.back()->deleteLater();
    frames_.pop_back();
    shown_revision_.pop_back();
  }
  while (frames_.size() < tiles.size()) {
    auto* frame = new TFrameMaster(host_.page);
    // The layout needs the real widget height, so it is stored before Layout() runs below.
    model_.tile_height = frame->height();
    frame->SendMasterCommand = [this](uint8_t kind, uint8_t value, uint32_t ip) {
      SendMasterCommand(kind, value, ip);
    };
    frame->ShowCounters = host_.ShowCounterRead;
    if (auto* report = frame->PopupMenu1->findChild<QAction*>("pmSpravka")) report->setEnabled(bool(host_.ShowCounterRead));
    frames_.push_back(frame);
    // -1 stands for nothing shown yet.
    shown_revision_.push_back(-1);
  }
  model_.Layout();
  for (size_t i = 0; i < tiles.size(); ++i) {
    TFrameMaster* f = frames_[i];
    const radio_masters::MasterTile& t = tiles[i];
    f->setObjectName(QString::fromStdString(t.name));
    f->move(t.left, t.top);
    // Name and position are refreshed on every pass, the contents only on a change. The address is
    // compared too, since a reused frame can meet another master's tile with the same revision
    // number.
    if (shown_revision_[i] == t.revision && f->MasterIp == t.ip) continue;
    shown_revision_[i] = t.revision;
    f->MasterIp = t.ip;
    f->MasterIdText = t.id_text;
    f->FirmwareText = t.software;
    f->CounterCount = t.counters;
    f->SetActive(t.state);
    f->UpdateInfo();
    // Qt keeps a child hidden when it is added to a page already visible, until show() is called.
    f->show();
    f->raise();
  }
}

void TGpnEMasters::OnMasterMessage(const BUFFER_PACKET& packet, const radio::RETRANS_ADDR& via, bool live) {
  const std::optional<radio_masters::MasterMessage> m = radio_masters::ReadMasterMessage(packet.Bytes());
  if (!m) return;
  // Replayed packets get this far as well; the tests below hold back everything that acts on this
  // station.
  if (model_.OnAnswer(*m)) SyncFrames();
  if (!live || m->IsAnswer()) return;
  // A command switches this station and is answered with its name: only a
  // master that signs with the workbench's radio password is obeyed.
  if (!radio::CheckPacketSignature(packet.Area(), Password())) return;
  const uint32_t local = GetLocalIpAddress();
  const std::optional<radio_masters::StationStep> step = radio_masters::StationStepFor(*m, local);
  if (!step) return;
  // Any other confirm value leaves the box as it is.
  if (CheckBoxRecRetr) {
    if (step->confirm == radio_masters::StationStep::Confirm::kCheck) CheckBoxRecRetr->setChecked(true);
    if (step->confirm == radio_masters::StationStep::Confirm::kUncheck) CheckBoxRecRetr->setChecked(false);
  }
  if (step->run_zones && host_.RunZoneDefinition) host_.RunZoneDefinition();
  const int delay = host_.AnswerDelayMs ? host_.AnswerDelayMs() : radio_masters::StationAnswerDelayMs();
  ++pending_answers_;
  // packet and via are references that may be gone when the timer fires, so the lambda holds
  // copies of what the answer needs.
  const TTDVE route = packet.Info;
  const radio_masters::MasterMessage asked = *m;
  const uint8_t kind = step->kind;
  // A negative delay counts as 0. With `this` as context, the timer doesn't call into a destroyed
  // object.
  QTimer::singleShot(delay < 0 ? 0 : delay, this, [this, asked, kind, local, route, via] {
    --pending_answers_;
    Answer(asked, kind, local, route, via);
  });
}

// Replies along the route and retransmitter address the command came with, not the default ones
// SendNow uses. The box is read now, after the delay: if two commands switch it within that time,
// both answers report the last state.
void TGpnEMasters::Answer(const radio_masters::MasterMessage& asked, uint8_t kind, uint32_t local, const TTDVE& route,
                          const radio::RETRANS_ADDR& via) {
  if (!host_.SendPacket) return;
  const std::optional<std::string> name = host_.lookup.HostName ? host_.lookup.HostName() : std::nullopt;
  radio::RequestArea packet{};
  const bool confirming = CheckBoxRecRetr && CheckBoxRecRetr->isChecked();
  radio_masters::BuildStationAnswer(packet, asked, kind, confirming, local, name, Password());
  host_.SendPacket(route, packet, packet[0], via);
}
