// The guard of a pulled adapter and a peer that resets, over every family's
// link. Each family registered in the shell's one list of families gets the
// links its own sources use (its folders in the family manifest); a family
// with none found fails the table unless it is named with its links and the
// reason. Each link is run
// against its simulator: a serial line is a pseudo-terminal under a device
// name that disappears in the middle of an exchange (the request is on the
// line, no answer has come) and comes back under the same name; a network
// converter is a loopback peer that resets the stream in the middle of an
// exchange. For every row:
//   - the cut exchange fails at once (far below its time-out), names the
//     port, and takes no processor time to speak of (process CPU time
//     measured across it);
//   - nothing from the cut exchange is taken as an answer;
//   - the next action after the device is back reaches it, with the same
//     connection object (no window closed, no settings changed).

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devkit/byte_exchange.h"
#include "gasstand/kaprium_frames.h"
#include "gasstand/kaprium_link.h"
#include "heat/meter_channel.h"
#include "heat/meter_view.h"
#include "heat/sa94_session.h"
#include "instruments/device_transceiver.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_controller_connection.h"
#include "panels/uvl_transfer.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "sim/kaprium_stand_sim.h"
#include "sim/sa94_meter_sim.h"
#include "sim/uvl_panel_sim.h"
#include "support/loopback_peers.h"
#include "support/pluggable_pty.h"
#include "support/source_files.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace link_hangup_guard {

constexpr int kCom = 231;  // far above any system device
// Time-outs of the cut exchanges: a spin over them would show.
constexpr int kAnswerTimeoutMs = 3000;
// "At once" with room for a loaded machine.
constexpr uint64_t kAtOnceMs = 700;
constexpr double kIdleCpuMs = 120;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// The time and processor time of one call.
struct Spent {
  uint64_t wall_ms = 0;
  double cpu_ms = 0;
};
Spent Measure(const std::function<void()>& call) {
  const uint64_t start = sys::GetTickCount64();
  const double cpu = ProcessCpuMs();
  call();
  return Spent{sys::GetTickCount64() - start, ProcessCpuMs() - cpu};
}

using testsupport::WaitUntil;

// --- The links ----------------------------------------------------------------

enum class Link {
  // The raw serial connection on a local port: the global connection of
  // the instrument windows (their own "port opened" marks go through
  // link_layer::AdapterPortHeld).
  kRawSerial,
  // The raw serial connection through a network serial converter (raw TCP).
  kRawTcp,
  // The controller connection on a local port.
  kControllerSerial,
  // The KAPRIUM stand's polling link.
  kKapriumStand,
  // The УВЛ panel's page transfer on its worker, through the instrument's
  // transceiver on a local port.
  kUvlPanel,
  // The SA-94/2M heat meter window's poll on the pass-through of the
  // current connection.
  kSa94,
};

const char* LinkName(Link link) {
  switch (link) {
    case Link::kRawSerial: return "raw serial connection, local port";
    case Link::kRawTcp: return "raw serial connection, TCP converter";
    case Link::kControllerSerial: return "controller connection, local port";
    case Link::kKapriumStand: return "KAPRIUM stand link";
    case Link::kUvlPanel: return "УВЛ panel transfer, instrument transceiver";
    case Link::kSa94: return "SA-94/2M poll, pass-through";
  }
  return "?";
}

const std::vector<uint8_t> kRequest = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};

std::vector<uint8_t> Echo(const std::vector<uint8_t>& chunk) { return chunk; }

// The byte exchange of the family kit on the raw connection, as the
// instrument windows make it: the answer waited for on the receiver's count,
// or taken by the port's own read (`port_read`).
int32_t KitExchange(TRawRS232Connection& c, std::vector<uint8_t>& answer, bool port_read = false) {
  devkit::ByteExchange exchange(&c);
  devkit::ExchangeOptions options;
  options.purge = true;
  options.timeout_ms = kAnswerTimeoutMs;
  options.port_read = port_read;
  if (port_read) c.SetTimeout(kAnswerTimeoutMs);
  return exchange.Transact(kRequest, answer, kRequest.size(), options);
}

void RunRawSerial(bool port_read) {
  SCOPED_TRACE(port_read ? "the port's own read" : "the wait on the receiver's count");
  testsupport::TempDir dir;
  testsupport::PluggablePty line(dir.File("ttyUSB0"), Echo);
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  TRawRS232Connection c;
  ASSERT_TRUE(c.AdapterOpen(kCom, 7, 0, 0, 0)) << c.GetLastErrorText();
  std::vector<uint8_t> answer(kRequest.size());
  ASSERT_EQ(KitExchange(c, answer, port_read), static_cast<int32_t>(kRequest.size()));

  line.PullOnNextRequest();
  std::fill(answer.begin(), answer.end(), 0);
  int32_t got = 0;
  const Spent spent = Measure([&] { got = KitExchange(c, answer, port_read); });
  EXPECT_LT(got, 0);
  EXPECT_LT(spent.wall_ms, kAtOnceMs);
  EXPECT_LT(spent.cpu_ms, kIdleCpuMs);
  EXPECT_TRUE(line.WaitPulled(testsupport::kHungTestMs));
  EXPECT_EQ(answer, std::vector<uint8_t>(kRequest.size(), 0));
  EXPECT_TRUE(c.AdapterPortLost());
  EXPECT_NE(c.GetErrorDescription().find("COM" + std::to_string(kCom)), std::string::npos) << c.GetErrorDescription();

  // Gone from the system: the opening says so, at once.
  EXPECT_FALSE(c.AdapterOpen(kCom, 7, 0, 0, 0));
  EXPECT_EQ(c.GetLastErrorText(), "Указанный порт отствует в системе");

  ASSERT_TRUE(line.PlugBack());
  // The next action: the windows open the port again because it was lost,
  // with the settings unchanged.
  ASSERT_TRUE(c.AdapterOpen(kCom, 7, 0, 0, 0)) << c.GetLastErrorText();
  EXPECT_FALSE(c.AdapterPortLost());
  ASSERT_EQ(KitExchange(c, answer, port_read), static_cast<int32_t>(kRequest.size()));
  EXPECT_EQ(answer, kRequest);
}

// Pulled and put back while nothing was asked: the kept port is noticed
// dead before the next action, which reaches the device.
void RunRawSerialIdle() {
  testsupport::TempDir dir;
  testsupport::PluggablePty line(dir.File("ttyUSB0"), Echo);
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  TRawRS232Connection c;
  ASSERT_TRUE(c.AdapterOpen(kCom, 7, 0, 0, 0)) << c.GetLastErrorText();
  ASSERT_TRUE(line.PlugBack());
  EXPECT_TRUE(c.AdapterPortLost());
  ASSERT_TRUE(c.AdapterOpen(kCom, 7, 0, 0, 0)) << c.GetLastErrorText();
  std::vector<uint8_t> answer(kRequest.size());
  ASSERT_EQ(KitExchange(c, answer), static_cast<int32_t>(kRequest.size()));
  EXPECT_EQ(answer, kRequest);
}

void RunRawTcp(bool port_read) {
  SCOPED_TRACE(port_read ? "the port's own read" : "the wait on the receiver's count");
  // The first connection answers nothing and is reset once the request is
  // in; every later one echoes.
  testsupport::LoopbackTcpServer peer([](size_t connection, const testsupport::Bytes& got) {
    if (connection == 0) return std::vector<testsupport::Bytes>{};
    return std::vector<testsupport::Bytes>{got};
  });
  TRawRS232Connection c(kPortRawTcp, "127.0.0.1", peer.port());
  ASSERT_TRUE(c.AdapterOpen(1, 7, 0, 0, 0)) << c.GetLastErrorText();
  ASSERT_TRUE(peer.WaitForClients(1, testsupport::kHungTestMs));
  std::thread resetter([&peer] {
    if (peer.WaitForBytes(0, kRequest.size(), testsupport::kHungTestMs)) peer.ResetClient(0);
  });
  std::vector<uint8_t> answer(kRequest.size());
  int32_t got = 0;
  const Spent spent = Measure([&] { got = KitExchange(c, answer, port_read); });
  resetter.join();
  EXPECT_LT(got, 0);
  EXPECT_LT(spent.wall_ms, kAtOnceMs);
  EXPECT_LT(spent.cpu_ms, kIdleCpuMs);
  EXPECT_EQ(answer, std::vector<uint8_t>(kRequest.size(), 0));
  EXPECT_TRUE(c.AdapterPortLost());

  ASSERT_TRUE(c.AdapterOpen(1, 7, 0, 0, 0)) << c.GetLastErrorText();
  ASSERT_TRUE(peer.WaitForClients(2, testsupport::kHungTestMs));
  ASSERT_EQ(KitExchange(c, answer, port_read), static_cast<int32_t>(kRequest.size()));
  EXPECT_EQ(answer, kRequest);
}

void RunControllerSerial() {
  sim::ControllerSim controller(250);
  testsupport::TempDir dir;
  testsupport::PluggablePty line(dir.File("ttyUSB0"), [&controller](const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> answer;
    for (uint8_t b : chunk) {
      const sim::ControllerSim::Reply r = controller.OnByte(b, sys::GetTickCount64());
      answer.insert(answer.end(), r.bytes.begin(), r.bytes.end());
    }
    return answer;
  });
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  // As the polling windows do: a failed block is reported, not asked about.
  RetryQuestionOff quiet;
  TRS232Connection c(std::to_string(kCom));
  ASSERT_TRUE(c.Open()) << c.GetLastErrorText();
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();

  line.PullOnNextRequest();
  uint8_t clock[6] = {};
  bool read = true;
  const Spent spent = Measure([&] { read = c.ReadBlock(0x05, clock, 6, 3); });
  EXPECT_FALSE(read);
  EXPECT_LT(spent.wall_ms, kAtOnceMs);
  EXPECT_LT(spent.cpu_ms, kIdleCpuMs);
  EXPECT_TRUE(line.WaitPulled(testsupport::kHungTestMs));
  EXPECT_EQ(std::vector<uint8_t>(clock, clock + 6), std::vector<uint8_t>(6, 0));
  // The failure names the port.
  EXPECT_NE(c.GetPortDescription(200).find("COM" + std::to_string(kCom)), std::string::npos);

  ASSERT_TRUE(line.PlugBack());
  link_layer::ConnectionUse use(c);
  ASSERT_TRUE(use.Begin()) << c.GetLastErrorText();
  EXPECT_TRUE(c.ReadBlock(0x05, clock, 6, 3)) << c.GetLastErrorText();
}

void RunKapriumStand() {
  sim::KapriumStand stand;
  testsupport::TempDir dir;
  testsupport::PluggablePty line(dir.File("ttyUSB0"), [&stand](const std::vector<uint8_t>& chunk) {
    return stand.Take(chunk);
  });
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  gasstand::KapriumLink link(nullptr);
  gasstand::LINK_SETTINGS settings;
  settings.ComPort = kCom;
  link.SetSettings(settings);
  link.Start();
  ASSERT_TRUE(WaitUntil([&] { return link.ValidReplies() >= 2; }));

  line.PullOnNextRequest();
  ASSERT_TRUE(line.WaitPulled(testsupport::kHungTestMs));
  // The link notices at once and spends no processor while the adapter is
  // out: it only tries to open the port again now and then.
  ASSERT_TRUE(WaitUntil([&] { return link.LastState() != gasstand::kLinkOk; }));
  const uint64_t valid = link.ValidReplies();
  const Spent spent = Measure([] { sys::Sleep(1000); });
  EXPECT_LT(spent.cpu_ms, kIdleCpuMs);
  EXPECT_EQ(link.ValidReplies(), valid);
  EXPECT_FALSE(link.PortOpenResult());

  ASSERT_TRUE(line.PlugBack());
  EXPECT_TRUE(WaitUntil([&] { return link.ValidReplies() >= valid + 2; }))
      << "no reply after the adapter came back";
  link.Stop();
}

// The УВЛ window's transfers as the instrument list makes them: each
// transfer opens the instrument's own connection on its port and hands it
// to the transceiver, which closes it at the transfer's end.
struct UvlStatuses : panels::UvlTransferSink {
  void Status(const std::string& text) override { statuses.push_back(text); }
  void Progress(int) override {}
  void RowRead(int row, const std::vector<uint8_t>&) override { rows.push_back(row); }
  std::vector<std::string> statuses;
  std::vector<int> rows;
};

std::unique_ptr<device_transceiver> UvlTransceiver(std::string* text) {
  auto line = std::make_unique<TRawRS232Connection>();
  if (!line->AdapterOpen(kCom, 7, 0, 0, 0)) {
    *text = line->GetErrorDescription();
    return nullptr;
  }
  return std::make_unique<block_transceiver>(kCom, line.release());
}

panels::UvlTransferJob UvlFireRows(std::vector<int> rows) {
  panels::UvlTransferJob job;
  job.page = panels::UvlPage::kFire;
  job.variant = panels::UvlVariant::kDirect;
  job.rows = std::move(rows);
  job.genitive = "списка пожарных датчиков";
  return job;
}

void RunUvlPanel() {
  sim::UvlPanelSim panel(false);
  for (int i = 0; i < 256; ++i) panel.fire[static_cast<size_t>(i)] = {1, static_cast<uint8_t>(i), 0, 1, 0, 2, 0x7C, 0};
  testsupport::TempDir dir;
  std::vector<uint8_t> pending;
  testsupport::PluggablePty line(dir.File("ttyUSB0"), [&panel, &pending](const std::vector<uint8_t>& chunk) {
    // Requests gathered by their length, each answered whole.
    std::vector<uint8_t> answer;
    pending.insert(pending.end(), chunk.begin(), chunk.end());
    while (!pending.empty()) {
      const size_t length = sim::UvlPanelSim::DirectRequestLength(pending[0]);
      if (pending.size() < length) break;
      const std::vector<uint8_t> request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
      const std::vector<uint8_t> reply = panel.Answer(request);
      answer.insert(answer.end(), reply.begin(), reply.end());
    }
    return answer;
  });
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  const std::atomic<bool> stop{false};
  {
    UvlStatuses sink;
    panels::RunUvlTransfer(UvlFireRows({0, 1}), UvlTransceiver, sink, stop);
    ASSERT_EQ(sink.rows, (std::vector<int>{0, 1})) << (sink.statuses.empty() ? "" : sink.statuses.back());
  }

  line.PullOnNextRequest();
  UvlStatuses cut;
  const Spent spent = Measure([&] { panels::RunUvlTransfer(UvlFireRows({2, 3}), UvlTransceiver, cut, stop); });
  EXPECT_LT(spent.wall_ms, kAtOnceMs);
  EXPECT_LT(spent.cpu_ms, kIdleCpuMs);
  EXPECT_TRUE(line.WaitPulled(testsupport::kHungTestMs));
  EXPECT_TRUE(cut.rows.empty()) << "a row taken from the cut exchange";
  ASSERT_FALSE(cut.statuses.empty());
  EXPECT_NE(cut.statuses.back().find("COM" + std::to_string(kCom)), std::string::npos) << cut.statuses.back();

  ASSERT_TRUE(line.PlugBack());
  UvlStatuses back;
  panels::RunUvlTransfer(UvlFireRows({2, 3}), UvlTransceiver, back, stop);
  EXPECT_EQ(back.rows, (std::vector<int>{2, 3})) << (back.statuses.empty() ? "" : back.statuses.back());
}

// The SA-94/2M window as its session sees it.
struct Sa94Window : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::vector<std::string> errors;
};

void RunSa94() {
  sim::Sa94Meter meter;
  testsupport::TempDir dir;
  testsupport::PluggablePty line(dir.File("ttyUSB0"), [&meter](const std::vector<uint8_t>& chunk) {
    return meter.Take(chunk);
  });
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  TRawRS232Connection c;
  Sa94Window window;
  heat::Sa94Session session(&c, &window, kCom, std::to_string(meter.number));
  // The window's time-out: asks of the input count 2 ms apart.
  session.ExchangeTimeOut = kAnswerTimeoutMs / 2;
  ASSERT_TRUE(session.Poll(heat::kSpeed2400)) << (window.errors.empty() ? "" : window.errors.back());
  ASSERT_EQ(session.Values[1], "36");
  // The next poll's rows start blank: a row the cut poll gives is its own.
  std::fill(session.Values.begin(), session.Values.end(), std::string());

  line.PullOnNextRequest();
  bool polled = true;
  const Spent spent = Measure([&] { polled = session.Poll(heat::kSpeed2400); });
  EXPECT_FALSE(polled);
  EXPECT_LT(spent.wall_ms, kAtOnceMs);
  EXPECT_LT(spent.cpu_ms, kIdleCpuMs);
  EXPECT_TRUE(line.WaitPulled(testsupport::kHungTestMs));
  EXPECT_EQ(session.Values, std::vector<std::string>(session.Values.size())) << "a value from the cut exchange";
  ASSERT_FALSE(window.errors.empty());
  EXPECT_NE(window.errors.back().find("COM" + std::to_string(kCom)), std::string::npos) << window.errors.back();

  ASSERT_TRUE(line.PlugBack());
  // The next tick of the same window: the session opens the port again.
  EXPECT_TRUE(session.Poll(heat::kSpeed2400)) << window.errors.back();
  EXPECT_EQ(session.Values[1], "36");
}

void RunLink(Link link) {
  switch (link) {
    case Link::kRawSerial:
      RunRawSerial(false);
      RunRawSerial(true);
      RunRawSerialIdle();
      return;
    case Link::kRawTcp:
      RunRawTcp(false);
      RunRawTcp(true);
      return;
    case Link::kControllerSerial: RunControllerSerial(); return;
    case Link::kKapriumStand: RunKapriumStand(); return;
    case Link::kUvlPanel: RunUvlPanel(); return;
    case Link::kSa94: RunSa94(); return;
  }
}

// --- The families ---------------------------------------------------------------

// A family's links, found in its own sources (its folders in the family
// manifest): a pass-through opening (AdapterOpen) is the raw serial
// connection, on a local port or a network converter; the current
// connection (TZVDConnection) can be a controller's; the stand's link is
// named by its class, as are the УВЛ panel's transfer and the SA-94/2M
// window's session.
std::set<Link> LinksInSources(const std::string& text) {
  std::set<Link> links;
  if (text.find("AdapterOpen(") != std::string::npos) {
    links.insert(Link::kRawSerial);
    links.insert(Link::kRawTcp);
  }
  if (text.find("TZVDConnection") != std::string::npos || text.find("CurrentConnection") != std::string::npos)
    links.insert(Link::kControllerSerial);
  if (text.find("KapriumLink") != std::string::npos) links.insert(Link::kKapriumStand);
  if (text.find("UvlTransferThread") != std::string::npos) links.insert(Link::kUvlPanel);
  if (text.find("Sa94Session") != std::string::npos) links.insert(Link::kSa94);
  return links;
}

// Families whose links their sources do not name, each with its links and
// why; a family found with no link and not listed here fails the table.
struct NamedLinks {
  std::vector<Link> links;
  const char* why;
};
const std::map<std::string, NamedLinks>& NamedFamilies() {
  static const std::map<std::string, NamedLinks> named = {
      {"panels", {{Link::kRawSerial, Link::kRawTcp}, "the УВЛ panel is reached through the instrument list's device link"}},
      {"network", {{}, "Ethernet blocks on UDP and TCP sockets of the family's own, no serial port"}},
      {"channels", {{}, "the monitoring server over a TCP client of its own, no serial port"}},
      {"recorder", {{}, "the house recorder's files over FTP and HTTP, no serial port"}},
      {"radio_map", {{}, "the polling server's statistics page over HTTP, no serial port"}},
  };
  return named;
}

// The family manifest's folders of each family.
std::map<std::string, std::vector<std::string>> FamilyFolders() {
  std::map<std::string, std::vector<std::string>> folders;
  const std::string text = testsupport::ReadFileBytes(testsupport::SourceFile("tests/tools/family_manifest.txt"));
  const std::regex row(R"re(^(\S+)\s+folder\s+(src/\S+))re", std::regex::multiline);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
    folders[(*it)[1].str()].push_back((*it)[2].str());
  return folders;
}

std::string SourcesUnder(const std::string& folder) {
  std::string text;
  const std::filesystem::path root(testsupport::SourceFile(folder));
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
      text += testsupport::ReadFileBytes(entry.path().string());
  }
  return text;
}

// The families of the shell's one registration list.
std::set<std::string> RegisteredFamilies() {
  const std::string text = testsupport::ReadFileBytes(testsupport::SourceFile("src/shell/ui/family_list.cpp"));
  std::set<std::string> names;
  const std::regex call(R"re(RegisterFamily\s*\(\s*"([^"]+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

// Every registered family with its links.
std::map<std::string, std::set<Link>> Table() {
  std::map<std::string, std::set<Link>> table;
  const auto folders = FamilyFolders();
  for (const std::string& family : RegisteredFamilies()) {
    std::set<Link>& links = table[family];
    if (const auto it = folders.find(family); it != folders.end())
      for (const std::string& folder : it->second) links.merge(LinksInSources(SourcesUnder(folder)));
    if (const auto it = NamedFamilies().find(family); it != NamedFamilies().end())
      links.insert(it->second.links.begin(), it->second.links.end());
  }
  return table;
}

TEST(LinkHangUpGuard, EveryRegisteredFamilyHasItsLinksInTheTable) {
  const std::set<std::string> registered = RegisteredFamilies();
  ASSERT_GE(registered.size(), 20u) << "the family list could not be read";
  const auto folders = FamilyFolders();
  for (const auto& [family, links] : Table()) {
    EXPECT_TRUE(folders.count(family)) << family << " has no folder in the family manifest";
    const bool named = NamedFamilies().count(family) != 0;
    // A family with no link found must say why.
    if (links.empty()) EXPECT_TRUE(named) << family << ": no link found and none named";
    std::string row;
    for (Link link : links) row += std::string(row.empty() ? "" : "; ") + LinkName(link);
    if (links.empty()) row = std::string("none: ") + NamedFamilies().at(family).why;
    std::printf("%-14s %s\n", family.c_str(), row.c_str());
  }
  for (const auto& [family, named] : NamedFamilies())
    EXPECT_TRUE(registered.count(family)) << family << " is named but not registered";
}

class LinkHangUp : public ::testing::TestWithParam<Link> {};

TEST_P(LinkHangUp, TheCutExchangeFailsAtOnceWithoutSpinningAndTheNextActionReachesTheDeviceBack) {
  std::string families;
  for (const auto& [family, links] : Table())
    if (links.count(GetParam())) families += (families.empty() ? "" : ", ") + family;
  SCOPED_TRACE(std::string(LinkName(GetParam())) + " (" + families + ")");
  RunLink(GetParam());
}

// Every link of every family, each run once: a link no family has is not
// run, and a new family's link is run by being found.
std::vector<Link> LinksOfTheTable() {
  std::set<Link> links;
  for (const auto& [family, family_links] : Table()) links.insert(family_links.begin(), family_links.end());
  return std::vector<Link>(links.begin(), links.end());
}

INSTANTIATE_TEST_SUITE_P(EveryFamilysLink, LinkHangUp, ::testing::ValuesIn(LinksOfTheTable()),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           switch (info.param) {
                             case Link::kRawSerial: return std::string("RawSerial");
                             case Link::kRawTcp: return std::string("RawTcp");
                             case Link::kControllerSerial: return std::string("ControllerSerial");
                             case Link::kKapriumStand: return std::string("KapriumStand");
                             case Link::kUvlPanel: return std::string("UvlPanel");
                             case Link::kSa94: return std::string("Sa94");
                           }
                           return std::string("Unknown");
                         });

}  // namespace link_hangup_guard
