/*
 * Builds, runs and stops the worker threads that fill one packet ring for the workbench. StartMain
 * stores the ring, the hooks and the period, and the extra workers and server clients that
 * StartListPolling adds reuse them, so StartMain comes first. Received packets go from a worker
 * straight into the ring; sends go the other way, through small adapters that FindReceiver looks
 * up by source index and FindClient by name. Stopping the list ends the extras and clients and
 * cuts the main worker back to its own address.
 */
#include "radio/tdve/tdve_receivers.h"

#include <cstring>
#include <utility>

#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "radio/received_packet.h"
#include "radio/server/radio_client.h"
#include "radio/tdve/tdve_thread.h"
#include "site/site_list.h"

namespace radio_tdve {

namespace {

// The send path's view of a worker.
class TdveWorkerSender : public radio::TdveSender {
 public:
  explicit TdveWorkerSender(TThreadTdvE& worker) : worker_(worker) {}
  uint8_t ReceiverIndex() const override { return worker_.index(); }
  // False does not mean sent: the worker clears the flag when it copies the packet out of its
  // mailbox, before the first byte goes to the device.
  bool PacketWaiting() const override { return worker_.send_pending(); }
  // False means that the worker's single mailbox still holds a packet or that a periodic
  // transmission is running; nothing is queued then.
  bool Send(std::span<const uint8_t> packet, uint8_t channel) override { return worker_.QueueSend(packet, channel); }
  bool StartPeriodic(std::span<const uint8_t> packet, uint8_t channel, uint16_t period, uint16_t wake) override {
    return worker_.QueuePeriodic(packet, channel, period, wake);
  }
  bool IsPaused() const override { return worker_.paused(); }
  // This only asks. The worker parks at the end of its cycle, after any periodic transmission has
  // finished, so the caller has to wait for PauseAcknowledged() before using the line.
  void SetPauseRequest(bool on) override { worker_.SetPause(on); }
  bool PauseAcknowledged() const override { return worker_.paused(); }
  void SetLineAddress(uint8_t address) override { worker_.SetCurrentAddress(address); }
  // Runs on the caller's thread, not the worker's. It uses the same current address and answer
  // bytes as the poll, so the worker must be parked before this call and before SetLineAddress.
  bool BlockCommand(uint8_t data, uint8_t command) override { return worker_.LineCommand(data, command); }

 private:
  TThreadTdvE& worker_;
};

// The send path's view of a server client.
class TdveClientSender : public radio::RadioClientSender {
 public:
  explicit TdveClientSender(radio_server::TRadioClientThread& client) : client_(client) {}
  std::string EntryName() const override { return radio_server::RadioServerEntryName(client_.entry()); }
  bool HasFullAccess() const override { return client_.full_access(); }
  bool QueueSend(std::string_view line) override { return client_.QueueSend(line); }

 private:
  radio_server::TRadioClientThread& client_;
};

// Member order matters: destruction runs from the bottom up, so the sender goes before the worker
// it refers to, and the worker joins its thread before its connection is freed. For the main
// receiver owned_connection stays null, because the caller keeps that connection and must let it
// outlive the worker.
struct TdveReceiver {
  std::unique_ptr<TZVDConnection> owned_connection;
  std::unique_ptr<TThreadTdvE> worker;
  std::unique_ptr<TdveWorkerSender> sender;
};

struct TdveClient {
  std::unique_ptr<radio_server::TRadioClientThread> thread;
  std::unique_ptr<TdveClientSender> sender;
};

// Port 0 becomes 3600. Login and password may fill their arrays with no terminator, so strnlen
// bounds the copy by the array size.
radio_server::RADIOCLIENT_ENTRY TdveClientEntry(const radio::RADIOCLIENT_ENTRY& e) {
  return radio_server::MakeRadioClientEntry(e.Port == 0 ? 3600 : e.Port, radio::RadioServerEntryName(e),
                                            radio::RadioServerEntryHost(e),
                                            std::string(e.Login, strnlen(e.Login, sizeof e.Login)),
                                            std::string(e.Password, strnlen(e.Password, sizeof e.Password)));
}

class TdveReceiverHost : public radio::ReceiverHost {
 public:
  explicit TdveReceiverHost(TdveHostOptions options) : options_(std::move(options)) {}
  ~TdveReceiverHost() override { StopAll(); }

  bool StartMain(const radio::MainReceiverSetup& setup) override {
    // A second start is refused until StopAll has removed the first worker.
    if (main_.worker || !setup.connection) return false;
    // The hooks must be stored before MakeWorker runs, because it copies them into the worker's
    // events.
    ring_ = setup.ring;
    packets_ready_ = setup.packets_ready;
    server_notice_ = setup.server_notice;
    error_ = setup.error;
    counters_ = setup.counters;
    no_answer_ = setup.no_answer;
    noise_ = setup.noise;
    // A negative site number becomes source index 0; this index is what FindReceiver and the ring
    // records use later.
    const uint8_t index = static_cast<uint8_t>(setup.site_index < 0 ? 0 : setup.site_index);
    own_address_ = setup.line_address;
    period_ms_ = static_cast<uint32_t>(setup.poll_period_ms > 0 ? setup.poll_period_ms : 100);
    main_.worker = MakeWorker(setup.connection, index, setup.site_name);
    auto& w = *main_.worker;
    w.receive_enabled = true;
    // Start() copies address_map into the live map, so it has to be filled before that. With no
    // line address, flag 0 is set instead and the worker scans the line for devices when it
    // starts.
    if (setup.line_address != 0) {
      w.address_map[setup.line_address] = 1;
    } else {
      w.address_map[0] = 1;
    }
    w.SetQuality(setup.quality);
    w.read_crc_errors = setup.count_crc_errors;
    w.period_ms = period_ms_;
    main_.sender = std::make_unique<TdveWorkerSender>(w);
    w.Start();
    return true;
  }

  void StartListPolling(const radio::TdvePollingPlan& plan,
                        const std::vector<radio::RADIOCLIENT_ENTRY>& servers) override {
    // Starting twice therefore replaces the list and does not add to it, and main-worker addresses
    // from an earlier plan are cleared first.
    StopListPolling();
    if (main_.worker) {
      // The main receiver's own entry adds its addresses; flag 0 is the
      // entry's automatic flag.
      for (int a = 0; a < 256; ++a) {
        if (plan.main_addresses[a] != 0) main_.worker->SetMapEntry(static_cast<uint8_t>(a), true);
      }
    }
    for (const auto& p : plan.extra) {
      // Sites 0 to 253 are accepted. An entry that is out of range, or whose connection cannot be
      // made, is skipped without a report and the remaining entries still start.
      if (p.site_index < 0 || p.site_index > 253 || !options_.open_site) continue;
      TdveReceiver r;
      r.owned_connection = options_.open_site(p.site_index);
      if (!r.owned_connection) continue;
      r.worker = MakeWorker(r.owned_connection.get(), static_cast<uint8_t>(p.site_index), p.site_name);
      // Flag 0 is the entry's automatic flag (search the line at start).
      for (int a = 0; a < 256; ++a) r.worker->address_map[a] = p.addresses[a] != 0 ? 1 : 0;
      r.worker->period_ms = period_ms_;
      // Extras start with reception off: they poll status and counts but leave packets in the
      // device until SetReceiveFlag(true), which has to come after this call because the host does
      // not remember the flag.
      r.worker->receive_enabled = false;
      r.worker->read_crc_errors = false;
      r.worker->SetQuality(0);
      r.sender = std::make_unique<TdveWorkerSender>(*r.worker);
      r.worker->Start();
      // Moving the entry moves only its pointers. The worker stays where it is, so its running
      // thread and the sender's reference remain valid even when the vector grows.
      extras_.push_back(std::move(r));
    }
    for (const auto& e : servers) {
      TdveClient c;
      c.thread = std::make_unique<radio_server::TRadioClientThread>(TdveClientEntry(e), ring_, packets_ready_,
                                                                    server_notice_);
      c.sender = std::make_unique<TdveClientSender>(*c.thread);
      c.thread->Start();
      clients_.push_back(std::move(c));
    }
  }

  void StopListPolling() override {
    StopExtras();
    if (!main_.worker) return;
    // Entry 0, the automatic flag, is cleared too. A main receiver that was started without a line
    // address is therefore left with an empty map, including addresses its scan had found.
    for (int a = 0; a < 256; ++a) main_.worker->SetMapEntry(static_cast<uint8_t>(a), false);
    if (own_address_ != 0) main_.worker->SetMapEntry(own_address_, true);
  }

  void SetReceiveFlag(bool on) override {
    if (main_.worker) main_.worker->receive_enabled = on;
    for (auto& r : extras_) r.worker->receive_enabled = on;
  }

  void SetPollPeriod(uint32_t period_ms) override {
    // Kept as well as passed on, so that extras started later get the same period.
    period_ms_ = period_ms;
    if (main_.worker) main_.worker->period_ms = period_ms;
    for (auto& r : extras_) r.worker->period_ms = period_ms;
  }

  // Only posts the request. The worker runs it at the start of its next cycle, and a newer request
  // overwrites one not yet taken.
  void MainLineCommand(uint8_t command, uint8_t address) override {
    if (main_.worker) main_.worker->RequestLineCommand(command, address);
  }

  // Succeeds only while that receiver has a periodic transmission pending; the worker sends the
  // new word from inside its periodic loop.
  bool SetPeriodicPeriod(uint8_t source, uint16_t period) override {
    TThreadTdvE* w = Worker(source);
    return w && w->ChangePeriod(period);
  }

  std::optional<uint16_t> GetPeriodicPeriod(uint8_t source) const override {
    // The const_cast only lets this const method share the lookup; the worker is read and not
    // changed.
    const TThreadTdvE* w = const_cast<TdveReceiverHost*>(this)->Worker(source);
    if (!w) return std::nullopt;
    return w->periodic_word();
  }

  // The extras come first and the main receiver last, so a position in this list is not a source
  // index.
  std::vector<radio::ReceiverPanelState> PanelReceivers() const override {
    std::vector<radio::ReceiverPanelState> out;
    for (const auto& r : extras_) out.push_back(PanelState(*r.worker));
    if (main_.worker) out.push_back(PanelState(*main_.worker));
    return out;
  }

  std::vector<radio::ClientPanelState> PanelClients() const override {
    std::vector<radio::ClientPanelState> out;
    for (const auto& c : clients_) {
      radio::ClientPanelState state;
      const radio_server::RADIOCLIENT_ENTRY& e = c.thread->entry();
      state.name = radio_server::RadioServerEntryName(e);
      state.host = radio_server::RadioServerEntryHost(e);
      state.port = e.Port;
      state.state = c.thread->state();
      state.packets = c.thread->packets();
      state.log = c.thread->log_on();
      out.push_back(std::move(state));
    }
    return out;
  }

  bool TakeAddressesChanged() override {
    bool changed = main_.worker && main_.worker->TakeAddressesChanged();
    // The call stands left of || on purpose: with the operands swapped, the first true would
    // short-circuit the rest and leave their change marks set for the next call.
    for (auto& r : extras_) changed = r.worker->TakeAddressesChanged() || changed;
    return changed;
  }

  // The index is a position in the PanelClients() list; one past the end is ignored.
  void SetClientLog(size_t index, bool on) override {
    if (index < clients_.size()) clients_[index].thread->SendLogCommand(on);
  }

  void StopAll() override {
    StopExtras();
    if (main_.worker) main_.worker->Terminate();
    // The sender refers to the worker, so it is dropped first.
    main_.sender.reset();
    main_.worker.reset();
  }

  // The main worker wins if an extra has the same index. The pointer belongs to the host and dies
  // when the list or the host is stopped, so look it up again after such a change.
  radio::TdveSender* FindReceiver(uint8_t source) override {
    if (main_.worker && main_.worker->index() == source) return main_.sender.get();
    for (auto& r : extras_) {
      if (r.worker->index() == source) return r.sender.get();
    }
    return nullptr;
  }

  void SetReceiverPeriod(uint8_t source, uint32_t period_ms) override {
    if (TThreadTdvE* w = Worker(source)) w->period_ms = period_ms;
  }

  uint32_t ReceiverPeriod(uint8_t source) const override {
    const TThreadTdvE* w = const_cast<TdveReceiverHost*>(this)->Worker(source);
    return w ? w->period_ms.load() : 0;
  }

  radio::RadioClientSender* FindClient(std::string_view name) override {
    for (auto& c : clients_) {
      if (c.sender->EntryName() == name) return c.sender.get();
    }
    return nullptr;
  }

  float MainQuality() const override { return main_.worker ? main_.worker->quality() : 0.0f; }
  // A single packet counts only until the worker picks it up, a periodic one until its
  // transmission has ended.
  bool MainTransmitting() const override {
    return main_.worker && (main_.worker->send_pending() || main_.worker->periodic_pending());
  }
  uint32_t MainCrcErrors() const override { return main_.worker ? main_.worker->crc_errors() : 0; }
  void RequestNoise() override {
    if (main_.worker) main_.worker->RequestNoise();
  }

  TThreadTdvE* Worker(uint8_t source) {
    if (main_.worker && main_.worker->index() == source) return main_.worker.get();
    for (auto& r : extras_) {
      if (r.worker->index() == source) return r.worker.get();
    }
    return nullptr;
  }

 private:
  // Returns a worker that is set up but not started; the caller still fills the address map and
  // flags. The hooks are copied into the lambdas and run on the worker's thread. A hook that is
  // not set leaves its event empty, which the worker tests before calling.
  std::unique_ptr<TThreadTdvE> MakeWorker(TZVDConnection* connection, uint8_t index, const std::string& name) {
    TdveEvents events;
    events.new_packet = packets_ready_;
    // The worker's reports go to the workbench's hooks, the receiver named
    // by its site number.
    if (error_) {
      events.error = [hook = error_](uint8_t receiver, uint8_t address, const char* text) {
        hook(receiver, address, text ? std::string(text) : std::string());
      };
    }
    if (counters_) {
      events.counters = [hook = counters_](uint8_t receiver, uint8_t address, uint8_t state, uint16_t in_rx,
                                           uint8_t in_tx) { hook(receiver, address, state, in_rx, in_tx); };
    }
    if (no_answer_) {
      events.silent = [hook = no_answer_](uint8_t receiver, uint8_t address, uint8_t command) {
        hook(receiver, address, command);
      };
    }
    if (noise_) {
      events.noise = [hook = noise_](uint8_t receiver, uint8_t address, uint16_t word) { hook(receiver, address, word); };
    }
    auto w = std::make_unique<TThreadTdvE>(connection, ring_, std::move(events), index);
    w->post_counters = static_cast<bool>(counters_);
    w->name = name.substr(0, 40);
    // Zero makes the worker fall back to the global TestOpros.
    w->attempts = options_.attempts;
    return w;
  }

  void StopExtras() {
    // Every worker is asked first, then each is waited for.
    for (auto& c : clients_) c.thread->Stop();
    clients_.clear();
    for (auto& r : extras_) r.worker->SetPause(false);
    for (auto& r : extras_) r.worker->Terminate();
    extras_.clear();
  }

  static radio::ReceiverPanelState PanelState(const TThreadTdvE& w) {
    radio::ReceiverPanelState state;
    state.name = w.name;
    state.fault = w.HasError();
    state.error_text = w.StatusText();
    state.packets = w.packets();
    state.noise = w.noise_byte();
    for (int a = 0; a < 256; ++a) {
      const auto address = static_cast<uint8_t>(a);
      state.polled[a] = w.MapEntry(address);
      state.address_fault[a] = w.AddressFault(address);
      state.address_packets[a] = w.AddressPackets(address);
    }
    return state;
  }

  TdveHostOptions options_;
  uint8_t own_address_ = 0;
  uint32_t period_ms_ = 100;
  RECEIVED_PACKETS* ring_ = nullptr;
  std::function<void()> packets_ready_;
  std::function<void(const std::string&)> server_notice_;
  std::function<void(int, uint8_t, const std::string&)> error_;
  std::function<void(int, uint8_t, uint8_t, uint16_t, uint16_t)> counters_;
  std::function<void(int, uint8_t, uint8_t)> no_answer_;
  std::function<void(int, uint8_t, uint16_t)> noise_;
  TdveReceiver main_;
  std::vector<TdveReceiver> extras_;
  std::vector<TdveClient> clients_;
};

// Exceptions are turned into null, so one bad site record makes StartListPolling skip that
// receiver and does not abort the whole list.
std::unique_ptr<TZVDConnection> TdveOpenSite(int site_index) {
  if (site_index < 0 || site_index >= static_cast<int>(SiteRecords.size())) return nullptr;
  try {
    return CreateObjectConnection(SiteRecords[static_cast<size_t>(site_index)]);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<radio::ReceiverHost> MakeTdveReceiverHost(TdveHostOptions options) {
  return std::make_unique<TdveReceiverHost>(std::move(options));
}

void InstallTdveReceivers() {
  radio::SetReceiverHostMaker([] {
    TdveHostOptions options;
    options.open_site = &TdveOpenSite;
    return MakeTdveReceiverHost(std::move(options));
  });
}

// Null also when the host is of another class. The worker still belongs to the host.
TThreadTdvE* TdveWorkerOf(radio::ReceiverHost& host, uint8_t source) {
  auto* h = dynamic_cast<TdveReceiverHost*>(&host);
  return h ? h->Worker(source) : nullptr;
}

}  // namespace radio_tdve
