// The guard over every poll window with its device silent: with every
// family registered as the program registers them, each window the kit's
// tables open (the direct tools, the instrument windows, the line adapter's
// instruments, the line block windows, the line tools and the equipment
// table's rows) is opened against a peer that never answers (a
// pseudo-terminal, a TCP listener, a UDP socket, or a controller whose line
// has no block on it) and polls once. A 50 ms timer measures the longest
// stretch the event loop was held from the opening to the close: a window
// that holds it longer than the bound fails, and the table of window x
// worst hold is printed. A stretch counts without the time the program's
// thread stood ready but waited for a processor (the kernel's run-queue
// time of the thread): on a loaded machine that time is the scheduler's,
// while a window that waits for its device or works holds the loop with
// its own time. A window that polls on and takes its events is
// ended by an Esc in the middle of its poll (or, where Esc does nothing in
// it, by its close), which it must take at once.
// Every poll window class of the source tree is reached by the walk or is
// listed below with its reason.
// A window of another class is found by what it does: one that opens a
// serial port or a socket while the walk opens it (the platform's open
// watch) is shown, left to make its opening exchanges with its device
// silent, and sent an Esc (then closed), measured the same way.

#include "menu_walk_fixture.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "devkit/ui/poll_window.h"
#include "instruments/device.h"
#include "instruments/device_connection.h"
#include "instruments/device_factory.h"
#include "instruments/device_types.h"
#include "link/line_bus_fixture.h"
#include "link/raw_serial_connection.h"
#include "lines/block_dispatch.h"
#include "lines/ui/search_form.h"
#include "platform/open_watch.h"
#include "sim/line_blocks_sim.h"
#include "site/site_list.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

using menuwalk::MenuWalkTest;

// The longest hold allowed: a second, with room for a loaded machine under
// the sanitizers; a device awaited on the window's thread (0.5 s to 3 s an
// exchange, several exchanges a poll) goes well past it.
constexpr uint64_t kHoldBoundMs = 1500;
// A window that still polls after this many meter ticks inside its poll is
// sent an Esc.
constexpr int kTicksBeforeEsc = 20;

// Poll window classes the walk does not open, each with its reason.
struct NotWalked {
  const char* window_class;
  const char* reason;
};
const std::vector<NotWalked> kNotWalked = {};

// Windows opened only from another window: the opener's control (an action
// or a button, by its object name) that opens the window, as the operator
// does it.
struct HandOver {
  const char* opener;
  const char* control;
  const char* opens;
};
const std::vector<HandOver> kHandOvers = {
    {"TFormZib500", "mFBD", "TFormFbd"},
    {"TPuskoNal", "ButtonSigMonitor", "TSigMon"},
    {"TFSelZfr", "BitBtnState", "TStatZfrt"},
};

const HandOver* FindHandOver(const std::string& opener) {
  for (const HandOver& h : kHandOvers)
    if (opener == h.opener) return &h;
  return nullptr;
}

// Windows known to hold the program with their device silent and not yet
// mended: reported in the table, not failed.
const std::vector<NotWalked> kKnownHolds = {};

bool IsKnownHold(const std::string& window_class) {
  for (const NotWalked& n : kKnownHolds)
    if (window_class == n.window_class) return true;
  return false;
}

// Registered entries that open no poll window and are not opened here,
// each with its reason.
struct SkippedEntry {
  const char* name;
  const char* reason;
};
const std::vector<SkippedEntry> kSkippedEntries = {
    {"aMagikaGate", "no poll window: its opening read, made once it is shown, is measured with the gateway silent by its own test"},
};

bool IsSkippedEntry(const std::string& name) {
  for (const SkippedEntry& e : kSkippedEntries)
    if (name == e.name) return true;
  return false;
}

bool IsNotWalked(const std::string& window_class) {
  for (const NotWalked& n : kNotWalked)
    if (window_class == n.window_class) return true;
  return false;
}

// Nanoseconds the calling thread has stood ready to run while waiting for a
// processor (the second figure of its schedstat); 0 where the kernel keeps
// no such figure, and then every stretch counts whole.
uint64_t RunQueueWaitNs() {
  std::ifstream in("/proc/thread-self/schedstat");
  uint64_t on_cpu = 0, waiting = 0;
  if (!(in >> on_cpu >> waiting)) return 0;
  return waiting;
}

// A class's own name, without its namespaces.
std::string ClassName(const QObject& window) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(window).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(window).name();
  std::free(demangled);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Every class of `folder` that derives from devkit::TPollWindow, directly
// or through another, with the classes derived from it.
std::map<std::string, std::set<std::string>> PollWindowClasses(const std::filesystem::path& folder) {
  static const std::regex kClass(R"re(class\s+(\w+)\s+(?:final\s+)?:\s*public\s+([\w:]+))re");
  std::map<std::string, std::string> base_of;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (std::sregex_iterator m(s.begin(), s.end(), kClass), end; m != end; ++m) {
      std::string base = (*m)[2].str();
      const size_t colon = base.rfind("::");
      if (colon != std::string::npos) base = base.substr(colon + 2);
      base_of[(*m)[1].str()] = base;
    }
  }
  std::map<std::string, std::set<std::string>> classes;
  for (const auto& [name, base] : base_of) {
    std::string b = base;
    for (int depth = 0; depth < 8 && b != "TPollWindow" && base_of.count(b); ++depth) b = base_of[b];
    if (b == "TPollWindow") classes[name];
  }
  for (const auto& [name, derived] : classes)
    if (classes.count(base_of[name])) classes[base_of[name]].insert(name);
  return classes;
}

// One line of the table.
struct HoldRow {
  std::string table;
  std::string entry;
  std::string window;
  uint64_t worst_ms = 0;       // without the thread's run-queue time
  uint64_t worst_wall_ms = 0;  // as the clock on the wall saw it
  // An Esc (or close) during the poll until the window was gone, without
  // run-queue time (0: none sent).
  uint64_t esc_ms = 0;
};

class SilentPollGuard : public MenuWalkTest {
 protected:
  void SetUp() override {
    MenuWalkTest::SetUp();
    // Poll windows are shown and ended here, not closed by the walk's
    // watchdog; any other modal loop (not through the runner) is.
    watchdog_.stop();
    modal_watch_.setInterval(100);
    QObject::connect(&modal_watch_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // A window of another class under measure ends by its Esc or close.
      if (!modal || modal == other_) return;
      // A poll window in a modal loop of its own (not through the runner)
      // is measured there.
      if (auto* poll = dynamic_cast<devkit::TPollWindow*>(modal)) {
        if (poll != watched_ && poll != opener_) Measure(poll);
        return;
      }
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    });
    modal_watch_.start();
    ASSERT_TRUE(line_.ok());
    line_.StartSilent();
    shell::SetModalRunner([this](QDialog& dialog) {
      if (auto* poll = dynamic_cast<devkit::TPollWindow*>(&dialog))
        Measure(poll);
      else if (FindHandOver(ClassName(dialog)) || !OpenedDevice())
        HandOverFrom(dialog);
      else
        MeasureOther(&dialog);
      return int(QDialog::Rejected);
    });
    // Every port and socket the program opens from here on.
    sys::SetOpenWatcher([this](sys::OpenedDevice, const std::string&) { ++opens_; });
    meter_.setInterval(50);
    QObject::connect(&meter_, &QTimer::timeout, [this] { OnMeter(); });
    sys::MakeFolders(prog_.path() + "site1");
    const std::string ini =
        "[SETUP]\r\nProgramMode=0\r\nInstrumentMode=0\r\nTestOpros=1\r\n"
        "[OBJECT1]\r\nNAME=Объект без устройств\r\nCfgPath=site1\r\nCONNECTION=0\r\nRS232=7\r\n"
        "[PORTS]\r\nCOM7=" + line_.SlavePath() + "\r\n";
    WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(ini));
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->ShowAtStart();
    QApplication::processEvents();
  }
  void TearDown() override {
    sys::SetOpenWatcher(nullptr);
    meter_.stop();
    modal_watch_.stop();
    if (CurrentConnection && form_) form_->aDisconnectExecute();
    MenuWalkTest::TearDown();
  }

  // Runs `open` (which opens a window, or shows one modally through the
  // runner) and puts every poll window it showed in the table; a poll
  // window it leaves open is measured and closed after.
  void Walk(const std::string& table, const std::string& entry, const std::function<void()>& open) {
    SCOPED_TRACE(table + ": " + entry);
    table_ = table;
    entry_ = entry;
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
    StartMeter();
    walk_start_ = sys::GetTickCount64();
    opens_at_walk_ = opens_.load();
    if (std::getenv("ORMIX_SILENT_POLL_LOG")) std::fprintf(stderr, "silent poll: opening %s / %s\n", table.c_str(), entry.c_str());
    open();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (before.count(w) || !w->isVisible()) continue;
      if (auto* poll = dynamic_cast<devkit::TPollWindow*>(w))
        Measure(poll);
      else if (auto* dialog = qobject_cast<QDialog*>(w); dialog && OpenedDevice())
        MeasureOther(dialog);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!before.count(w) && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
    QApplication::processEvents();
    if (std::getenv("ORMIX_SILENT_POLL_LOG"))
      std::fprintf(stderr, "silent poll: %s / %s: %llu ms\n", table.c_str(), entry.c_str(),
                   static_cast<unsigned long long>(sys::GetTickCount64() - walk_start_));
  }

  // The window that `opener` opens (once a walk for each opener class)
  // through the opener's control, as the operator opens it while the
  // opener is shown; the window opened is measured as any other (modal:
  // through the runner). The opener's own poll rests meanwhile, so that the
  // row is the opened window's own.
  void HandOverFrom(QDialog& opener) {
    const HandOver* hand_over = FindHandOver(ClassName(opener));
    if (!hand_over || !handed_over_.insert(hand_over->opener).second) return;
    SCOPED_TRACE(std::string(hand_over->opener) + " -> " + hand_over->opens);
    QPointer<QDialog> alive(&opener);
    auto* poll_opener = dynamic_cast<devkit::TPollWindow*>(&opener);
    opener_ = poll_opener;
    if (poll_opener) poll_opener->PollTimer()->stop();
    opener.show();
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
    StartMeter();
    if (auto* action = opener.findChild<QAction*>(hand_over->control))
      action->trigger();
    else if (auto* button = opener.findChild<QAbstractButton*>(hand_over->control))
      button->click();
    else
      ADD_FAILURE() << hand_over->opener << " has no control " << hand_over->control;
    // A window the control showed and left open.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* poll = dynamic_cast<devkit::TPollWindow*>(w);
      if (poll && !before.count(w) && poll->isVisible()) Measure(poll);
    }
    opener_ = nullptr;
    EXPECT_TRUE(seen_.count(hand_over->opens)) << hand_over->opener << " did not open " << hand_over->opens;
    if (!alive) ADD_FAILURE() << hand_over->opener << " went while " << hand_over->opens << " was open";
  }

  // The window polls once with its device silent; the longest hold from
  // the walk's start until it is gone. A window that opens another is made
  // to open it first.
  void Measure(devkit::TPollWindow* window) {
    QPointer<devkit::TPollWindow> w(window);
    uint64_t opening_worst = 0;
    uint64_t opening_worst_wall = 0;
    if (FindHandOver(ClassName(*window)) && !handed_over_.count(ClassName(*window))) {
      opener_ = window;
      window->show();
      OnMeter();
      opening_worst = worst_ms_;
      opening_worst_wall = worst_wall_ms_;
      HandOverFrom(*window);
      if (!w) return;
      StartMeter();
    }
    HoldRow row{table_, entry_, ClassName(*window)};
    seen_.insert(row.window);
    watched_ = window;
    ticks_before_ = window->TicksRun();
    const int skipped_before = window->TicksSkipped();
    ticks_in_poll_ = 0;
    esc_at_ = 0;
    window->show();
    if (!window->PollTimer()->isActive()) window->PollTimer()->start();
    // One poll: it ends, or the window stopped polling (its error box), or
    // the window went (an Esc in the middle of a poll that takes events).
    testsupport::PumpEventsUntil([&] {
      // A window whose ticks are all skipped (its line taken) polls nothing.
      return !w || !w->isVisible() || w->TicksRun() > ticks_before_ || !w->PollTimer()->isActive() ||
             w->TicksSkipped() > skipped_before + 2;
    });
    if (esc_at_ != 0 && gone_at_ == 0) MarkGone(sys::GetTickCount64());
    if (w && w->isVisible()) {
      w->close();
      testsupport::PumpEventsUntil([&] { return !w || !w->isVisible(); });
    }
    OnMeter();
    row.worst_ms = std::max(worst_ms_, opening_worst);
    row.worst_wall_ms = std::max(worst_wall_ms_, opening_worst_wall);
    if (esc_at_ != 0) row.esc_ms = OwnMs(gone_at_ - esc_at_, gone_wait_ns_ - esc_wait_ns_);
    watched_ = nullptr;
    rows_.push_back(row);
    std::fprintf(stderr, "silent poll: %s / %s / %s: worst %llu ms (%llu ms on the wall), Esc %llu ms, %llu ms in all\n",
                 row.table.c_str(), row.entry.c_str(), row.window.c_str(), static_cast<unsigned long long>(row.worst_ms),
                 static_cast<unsigned long long>(row.worst_wall_ms), static_cast<unsigned long long>(row.esc_ms),
                 static_cast<unsigned long long>(sys::GetTickCount64() - walk_start_));
    if (!IsKnownHold(row.window))
      EXPECT_LE(row.worst_ms, kHoldBoundMs) << row.window << " holds the program with its device silent";
    if (esc_at_ != 0) {
      EXPECT_LE(row.esc_ms, kHoldBoundMs) << row.window << " takes an Esc late";
      EXPECT_FALSE(w && w->isVisible()) << row.window << " stays open after an Esc";
    }
    StartMeter();
  }

  // The walk's entry opened a serial port or a socket so far.
  bool OpenedDevice() const { return opens_.load() > opens_at_walk_; }

  // A window of another class that opened a port or a socket: shown and
  // left to make its opening exchanges (its device silent) until the meter
  // sends it an Esc, then closed if the Esc did not end it; the longest
  // hold from the walk's start until it is gone.
  void MeasureOther(QDialog* window) {
    QPointer<QDialog> w(window);
    HoldRow row{table_, entry_, ClassName(*window)};
    seen_.insert(row.window);
    other_ = window;
    ticks_in_poll_ = 0;
    esc_at_ = 0;
    gone_at_ = 0;
    closed_ = false;
    window->show();
    testsupport::PumpEventsUntil([&] { return !w || !w->isVisible(); });
    if (esc_at_ != 0 && gone_at_ == 0) MarkGone(sys::GetTickCount64());
    OnMeter();
    row.worst_ms = worst_ms_;
    row.worst_wall_ms = worst_wall_ms_;
    if (esc_at_ != 0) row.esc_ms = OwnMs(gone_at_ - esc_at_, gone_wait_ns_ - esc_wait_ns_);
    other_ = nullptr;
    ++other_rows_;
    rows_.push_back(row);
    std::fprintf(stderr, "silent poll: %s / %s / %s (opens a port): worst %llu ms (%llu ms on the wall), Esc %llu ms\n",
                 row.table.c_str(), row.entry.c_str(), row.window.c_str(), static_cast<unsigned long long>(row.worst_ms),
                 static_cast<unsigned long long>(row.worst_wall_ms), static_cast<unsigned long long>(row.esc_ms));
    if (!IsKnownHold(row.window)) {
      EXPECT_LE(row.worst_ms, kHoldBoundMs) << row.window << " holds the program with its device silent";
      EXPECT_LE(row.esc_ms, kHoldBoundMs) << row.window << " takes an Esc late";
    }
    EXPECT_FALSE(w && w->isVisible()) << row.window << " stays open after an Esc and its close";
    StartMeter();
  }

  void StartMeter() {
    worst_ms_ = 0;
    worst_wall_ms_ = 0;
    last_ms_ = sys::GetTickCount64();
    last_wait_ns_ = RunQueueWaitNs();
    meter_.start();
  }

  // A stretch of `wall_ms` less the run-queue time the thread gathered in it.
  static uint64_t OwnMs(uint64_t wall_ms, uint64_t waited_ns) {
    const uint64_t waited_ms = waited_ns / 1000000;
    return wall_ms > waited_ms ? wall_ms - waited_ms : 0;
  }

  void MarkGone(uint64_t now) {
    gone_at_ = now;
    gone_wait_ns_ = RunQueueWaitNs();
  }

  // A meter tick: the gap since the last; inside a poll that takes events,
  // the Esc once it has polled long enough.
  void OnMeter() {
    const uint64_t now = sys::GetTickCount64();
    const uint64_t waited = RunQueueWaitNs();
    worst_wall_ms_ = std::max(worst_wall_ms_, now - last_ms_);
    worst_ms_ = std::max(worst_ms_, OwnMs(now - last_ms_, waited - last_wait_ns_));
    last_ms_ = now;
    last_wait_ns_ = waited;
    if (other_) {
      OnOtherMeter(now, waited);
      return;
    }
    if (!watched_) return;
    if (esc_at_ != 0 && gone_at_ == 0 && (!watched_->isVisible() || !watched_->Ticking())) MarkGone(now);
    // A window that takes no Esc (as its own keys say) is closed as by its
    // close button.
    if (esc_at_ != 0 && gone_at_ == 0 && !closed_) {
      closed_ = true;
      watched_->close();
    }
    if (watched_->Ticking() && esc_at_ == 0 && ++ticks_in_poll_ >= kTicksBeforeEsc) {
      esc_at_ = now;
      esc_wait_ns_ = waited;
      gone_at_ = 0;
      closed_ = false;
      QCoreApplication::postEvent(watched_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
  }

  // A meter tick while a window of another class is measured: its Esc once
  // it has had its time, its close at the next tick if the Esc did not end
  // it.
  void OnOtherMeter(uint64_t now, uint64_t waited) {
    if (esc_at_ != 0 && gone_at_ == 0 && !other_->isVisible()) MarkGone(now);
    if (esc_at_ != 0 && gone_at_ == 0 && !closed_) {
      closed_ = true;
      other_->close();
      return;
    }
    if (esc_at_ == 0 && ++ticks_in_poll_ >= kTicksBeforeEsc) {
      esc_at_ = now;
      esc_wait_ns_ = waited;
      QCoreApplication::postEvent(other_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
  }

  // A connection text of the instrument type on a silent peer; empty when
  // the type takes none of them.
  std::string SilentConnection(uint32_t type) {
    const DEVICE_TYPE_INFO* info = GetDeviceTypeInfo(type);
    if (!info) return std::string();
    const auto takes = [info](int kind) { return (info->conn_mask & (1u << kind)) != 0; };
    const std::string tcp = "127.0.0.1:" + std::to_string(tcp_.port());
    const std::string udp = "127.0.0.1:" + std::to_string(udp_.port());
    if (takes(instruments::kConnCom)) return "com7";
    if (takes(instruments::kConnRawTcp)) return "rawtcp," + tcp + ",300";
    if (takes(instruments::kConnRawUdp)) return "rawudp," + udp + ",300";
    if (takes(instruments::kConnUdp)) return "udp," + udp + ",300";
    if (takes(instruments::kConnSudp)) return "sudp," + udp;
    if (takes(instruments::kConnFnvMe)) return "fnvme," + tcp + ",300";
    if (takes(instruments::kConnDrbf)) return "drbf,Объект без устройств,5";
    if (takes(instruments::kConnMzr)) return "mzr,Объект без устройств,5";
    return std::string();
  }

  void PrintTable() const {
    std::printf("%-14s %-44s %-22s %9s %9s %7s\n", "table", "entry", "window", "worst ms", "wall ms", "Esc ms");
    for (const HoldRow& r : rows_)
      std::printf("%-14s %-44s %-22s %9llu %9llu %7llu\n", r.table.c_str(), r.entry.substr(0, 44).c_str(),
                  r.window.c_str(), static_cast<unsigned long long>(r.worst_ms),
                  static_cast<unsigned long long>(r.worst_wall_ms), static_cast<unsigned long long>(r.esc_ms));
    std::fflush(stdout);
  }

  testsupport::PtyPair line_;
  testsupport::LoopbackTcpServer tcp_{[](size_t, const testsupport::Bytes&) { return std::vector<testsupport::Bytes>{}; }};
  testsupport::LoopbackUdpPeer udp_{testsupport::SilentHandler};
  QTimer meter_;
  QTimer modal_watch_;
  uint64_t worst_ms_ = 0;
  uint64_t worst_wall_ms_ = 0;
  uint64_t last_ms_ = 0;
  uint64_t last_wait_ns_ = 0;
  uint64_t esc_wait_ns_ = 0;
  uint64_t gone_wait_ns_ = 0;
  QPointer<devkit::TPollWindow> watched_;
  // A window of another class that opened a port, while it is measured.
  QPointer<QDialog> other_;
  std::atomic<int> opens_{0};
  // Windows of other classes measured because they opened a port.
  size_t other_rows_ = 0;
  int opens_at_walk_ = 0;
  // A window opening another through its control: not measured meanwhile.
  QPointer<devkit::TPollWindow> opener_;
  std::set<std::string> handed_over_;
  int ticks_before_ = 0;
  int ticks_in_poll_ = 0;
  uint64_t esc_at_ = 0;
  uint64_t gone_at_ = 0;
  uint64_t walk_start_ = 0;
  bool closed_ = false;
  std::string table_;
  std::string entry_;
  std::vector<HoldRow> rows_;
  std::set<std::string> seen_;
};

TEST_F(SilentPollGuard, NoPollWindowHoldsTheProgramWhileItsDeviceIsSilent) {
  const char* source = std::getenv("ORMIX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto classes = PollWindowClasses(std::filesystem::path(source) / "src");
  // The direct tools: the raw connection on the silent port.
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (!entry.direct_tool || IsSkippedEntry(entry.name)) continue;
    Walk("direct tool", entry.name, [&] {
      CurrentConnection = new TRawRS232Connection();
      std::unique_ptr<QDialog> window =
          entry.direct_tool->make_window(form_.get(), entry.direct_tool->default_address, 7);
      if (window) foundation::ExecModal(*window);
      window.reset();
      form_->aDisconnectExecute();
    });
  }
  // The instrument windows, on the first silent connection each type takes.
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners()) {
    const std::string connection = SilentConnection(entry.instrument_type);
    if (connection.empty()) continue;
    Walk("instrument", std::to_string(entry.instrument_type) + " " + GetDeviceTypeName(entry.instrument_type), [&] {
      std::unique_ptr<rs_device> device(CreateDefaultDevice(entry.instrument_type));
      if (!device) return;
      device->set_conn(connection);
      std::string errors;
      for (const char* address : {"1", "1,1", "1:1", "12345678", "123456", "1.1"}) {
        device->set_addr(address);
        if (device->is_valid(&errors)) break;
      }
      device->delete_after_use = false;
      device->open_window(&errors);
    });
  }
  // The windows reached through the site's controller: its line has no
  // block on it, so every block and every instrument behind a line adapter
  // is silent.
  {
    linebus::PtySite site;
    ASSERT_TRUE(site.Ready());
    TZVDConnection* const saved = CurrentConnection;
    CurrentConnection = site.connection.get();
    testsupport::TempDir site_folder;
    for (const std::string& window_class : devkit::AdapterInstrumentWindowClasses())
      Walk("line adapter", window_class, [&] {
        // A window that keeps the searched site's files is made with a folder.
        if (const devkit::AdapterWindowMaker* make = devkit::FindAdapterInstrumentWindow(window_class))
          (*make)(form_.get(), "1", 5);
        else if (const devkit::AdapterSiteWindowMaker* site_make = devkit::FindAdapterSiteInstrumentWindow(window_class))
          (*site_make)(form_.get(), "1", 5, site_folder.path());
        else
          ADD_FAILURE() << window_class << " has no maker";
      });
    for (const devkit::LineBlockWindowEntry& entry : devkit::LineBlockWindowEntries()) {
      const std::string name = entry.window_class.empty()
                                   ? "kind " + std::to_string(entry.kind) +
                                         (entry.command == devkit::LineBlockCommand::kTest ? " test" : " setup")
                                   : entry.window_class;
      Walk("line block", name, [&] { entry.open(form_.get(), 0, 5); });
    }
    for (const auto& [tool, name] : {std::pair{devkit::LineTool::kScanner, "scanner"},
                                     std::pair{devkit::LineTool::kTalk, "talk"}}) {
      if (const devkit::LineBlockOpener* open = devkit::FindLineToolWindow(tool))
        Walk("line tool", name, [&] { (*open)(form_.get(), 0, 5); });
    }
    for (const devkit::TableRowWindowEntry& entry : devkit::TableRowWindowEntries()) {
      devkit::TableRowDevice row;
      row.site_index = 0;
      row.row_number = 1;
      row.address = 5;
      row.type = entry.type == devkit::kAnyTableRowType ? 0 : entry.type;
      Walk("table row", "type " + std::to_string(entry.type) + " action " + std::to_string(int(entry.action)),
           [&] { entry.open(form_.get(), row); });
    }
    // The line blocks' test windows not met above, as the operator opens
    // them: the list of found devices ("find.csv" of the site, one device
    // of a kind and variant for each window), a row selected, "Тест...".
    std::map<uint8_t, std::string> window_at;
    std::string found;
    {
      std::set<std::string> listed;
      SRufDevice device;
      for (int kind = 1; kind < 50; ++kind)
        for (int id = 0; id < 256; ++id)
          for (const uint16_t version : {uint16_t{0}, uint16_t{100}, uint16_t{0x600}}) {
            device.kind = static_cast<uint8_t>(kind);
            device.id = static_cast<uint8_t>(id);
            device.version = version;
            const std::string window = lines::TestWindowClass(device, false);
            if (!classes.count(window) || seen_.count(window) || !listed.insert(window).second) continue;
            device.address = static_cast<uint8_t>(window_at.size() + 1);
            window_at[device.address] = window;
            found += device.FormatLine() + "\r\n";
          }
    }
    WriteFileBytes(GetObjectFilePath(0, "find.csv"), found);
    lines::ViewFoundDevices(form_.get(), 0);
    QPointer<TSearchForm> search;
    for (QWidget* w : QApplication::allWidgets())
      if (auto* s = dynamic_cast<TSearchForm*>(w); s && s->isVisible()) search = s;
    ASSERT_FALSE(search.isNull());
    ASSERT_EQ(search->ListView->topLevelItemCount(), static_cast<int>(window_at.size()));
    for (int i = 0; search && i < search->ListView->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = search->ListView->topLevelItem(i);
      const std::string& window = window_at[static_cast<uint8_t>(item->data(0, Qt::UserRole).toInt())];
      Walk("line search", window, [&] {
        search->ListView->setCurrentItem(item);
        search->aTest->trigger();
      });
    }
    ASSERT_FALSE(search.isNull()) << "the list of found devices went during the walk";
    search->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CurrentConnection = saved;
  }
  PrintTable();
  EXPECT_GT(rows_.size(), 20u);
  // The windows that are no poll windows were found by opening a port.
  EXPECT_GE(other_rows_, 5u) << "the open watch found no window that opens a port";

  // Every poll window of the source tree was walked (a class whose derived
  // classes were walked counts as walked), or has its reason.
  EXPECT_GE(classes.size(), 30u) << "the poll windows were not found";
  for (const auto& [name, derived] : classes) {
    const bool walked = seen_.count(name) ||
                        std::any_of(derived.begin(), derived.end(), [&](const std::string& d) { return seen_.count(d) > 0; });
    if (!walked && !IsNotWalked(name)) ADD_FAILURE() << "a poll window the walk never opened: " << name;
  }
}

}  // namespace
