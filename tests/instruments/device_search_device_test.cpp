// The address search worker against TEM-106 instruments simulated on a
// pseudo-terminal: exactly the answering addresses become instruments, a
// second pass adds no duplicates, and the refusals end the search.

#include "instruments/device_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "instruments/device_factory.h"
#include "sim/instrument_sim.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

// Each test hands a worker a prototype instrument, lets the hooks fill one of these records and
// compares it with the expected texts and rows. The mutex covers status and rows only.
// last_progress and finished are written without it, so read them after run() has returned or the
// worker has been joined.
struct Recorded {
  std::mutex lock;
  std::vector<std::string> status;
  std::vector<std::vector<std::string>> rows;
  // Stays -1 if the progress hook is not called, so it cannot be mistaken for a reported position.
  int64_t last_progress = -1;
  bool finished = false;
};

// The lambdas keep a reference to r, so the record must outlive the worker; the tests declare it
// first for that reason.
devsearch_thread::Hooks RecordingHooks(Recorded& r) {
  devsearch_thread::Hooks h;
  h.status = [&r](const std::string& t) {
    std::lock_guard<std::mutex> hold(r.lock);
    r.status.push_back(t);
  };
  h.progress = [&r](int64_t p) { r.last_progress = p; };
  h.row_added = [&r](const std::string& n, const std::string& c, const std::string& a) {
    std::lock_guard<std::mutex> hold(r.lock);
    r.rows.push_back({n, c, a});
  };
  h.finished = [&r] { r.finished = true; };
  return h;
}

// Sets the four fields that is_valid() looks at, since an empty one would end the search before it
// starts. The address "0" is only a placeholder: the worker puts the start address in its place.
std::unique_ptr<rs_device> Prototype(const std::string& conn) {
  std::unique_ptr<rs_device> p(CreateDevice(1));
  p->set_name("Найденный <TYPE>, <desc_ADDR> <ADDR>");
  p->set_conn(conn);
  p->set_dir("/tmp/devices");
  p->set_addr("0");
  return p;
}

TEST(DeviceSearch, FindsExactlyTheAnsweringAddressesOnce) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // The number has to match the com63 in the connection text of the prototype.
  pty.MapAsCom(63);
  pty.StartResponder(sim::Tem106Line({2, 4}));
  auto p = Prototype("com63,7:0:0");
  device_search_results results;
  for (int pass = 0; pass < 2; ++pass) {
    // Fresh for each pass while results is shared, so empty rows in the second pass mean that
    // nothing was added.
    Recorded r;
    devsearch_thread::Settings s;
    s.start = "1";
    s.end = "4";
    s.tries = "1";
    // These settings win over the 7:0:0 of the connection text: the row shows 9600, and the found
    // instruments carry com63,6:0:0.
    s.serial = std::array<uint8_t, 3>{6, 0, 0};  // 9600 baud chosen in the window
    devsearch_thread worker(p.get(), &results, s, RecordingHooks(r));
    // run() works on the test's own thread, so everything is recorded when it returns and no join
    // is needed.
    worker.run();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status.back(), "Поиск завершен");
    EXPECT_EQ(r.last_progress, 5);  // (end + 1) * tries
    if (pass == 0) {
      ASSERT_EQ(r.rows.size(), 2u);
      // The name template filled in: <TYPE> became the type name, <desc_ADDR> the address caption
      // of the type and <ADDR> the address that answered.
      EXPECT_EQ(r.rows[0][0], "Найденный ТЭМ-106, Адрес ТЭМ-106 в сети RS-485 2");
      EXPECT_EQ(r.rows[0][1], "COM63, 9600");
      EXPECT_EQ(r.rows[0][2], "2");
      EXPECT_EQ(r.rows[1][2], "4");
      EXPECT_NE(std::find(r.status.begin(), r.status.end(), "Адрес 2: Успешно!"), r.status.end());
      // Only the start of the text is compared; the failure reason after the colon is left open.
      EXPECT_NE(std::find_if(r.status.begin(), r.status.end(),
                             [](const std::string& t) { return t.rfind("Адрес 1, попытка 1 из 1: ", 0) == 0; }),
                r.status.end());
    } else {
      EXPECT_TRUE(r.rows.empty());  // the same rows are not added twice
    }
  }
  ASSERT_EQ(results.found.size(), 2u);
  EXPECT_EQ(results.found[0]->get_conn().value, "com63,6:0:0");
  EXPECT_EQ(results.found[0]->status, kStatusAnswered);
  EXPECT_EQ(results.found[1]->get_addr().value, "4");
  // The prototype is back at the start address.
  EXPECT_EQ(p->get_addr().value, "1");
}

TEST(DeviceSearch, RefusalsEndTheSearchWithTheirTexts) {
  // The bounds are compared as numbers: as text, "10" would sort before "5" and pass. A tries text
  // of 1000000000 consists of digits only but exceeds 999999999, so it gets the range message and
  // not the one for malformed numbers.
  const struct {
    const char* start;
    const char* end;
    const char* tries;
    const char* conn;
    const char* text;
  } cases[] = {
      {"10", "5", "1", "com63", "Нельзя начать поиск: начальный адрес больше конечного"},
      {"1", "2", "0", "com63", "Количество попыток полжно быть натуральным десятичным числом"},
      {"1", "2", "3a", "com63", "Количество попыток полжно быть натуральным десятичным числом"},
      {"1", "2", "2,5", "com63", "Количество попыток полжно быть натуральным десятичным числом"},
      {"1", "2", "1000000000", "com63", "Значение «1000000000» не принято: введите число от 1 до 999999999"},
      {"1", "2", "1", "", "Нельзя начать поиск: Не установлено подключение\r\n []"},
  };
  for (const auto& c : cases) {
    auto p = Prototype(c.conn);
    device_search_results results;
    Recorded r;
    devsearch_thread::Settings s{c.start, c.end, c.tries, std::nullopt, {}};
    devsearch_thread worker(p.get(), &results, s, RecordingHooks(r));
    worker.run();
    // A refusal is the only status, with no closing text after it, yet the finished hook still
    // runs. Stopping here on a wrong count also protects the access to status[0].
    ASSERT_EQ(r.status.size(), 1u) << c.text;
    EXPECT_EQ(r.status[0], c.text);
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(results.found.empty());
  }
}

TEST(DeviceSearch, ATypeWhoseAddressDoesNotStepTriesTheStartAddressOnceAndEnds) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(62);
  pty.StartSilent();
  // The ЦЭ6827М1 ("address, password", no numeric address) and a type
  // whose class is not built: stepping leaves the address as it is.
  const struct {
    uint32_t type;
    const char* start;
    const char* end;
  } cases[] = {{23, "1,0", "2,0"}, {28, "1", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<rs_device> p(CreateDevice(c.type));
    ASSERT_NE(p, nullptr);
    p->set_name("n");
    p->set_conn("com62");
    p->set_dir("/tmp/devices");
    p->set_addr(c.start);
    std::string errors;
    // Checked beforehand so that a badly prepared instrument fails here and is not taken for a
    // refusal by the search.
    ASSERT_TRUE(p->is_valid(&errors)) << errors;
    device_search_results results;
    Recorded r;
    std::atomic<bool> ended{false};
    devsearch_thread::Hooks hooks = RecordingHooks(r);
    // Replaces the recording hook because this flag is polled while the worker still runs, which
    // the plain bool in Recorded does not allow.
    hooks.finished = [&] { ended.store(true); };
    devsearch_thread worker(p.get(), &results, devsearch_thread::Settings{c.start, c.end, "1", std::nullopt, {}},
                            std::move(hooks));
    // Runs on its own thread so that a search that never ends becomes a failed expectation at the
    // deadline and not a hung test.
    worker.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
    while (!ended.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended.load()) << "the search did not end by itself";
    // Needed before join() for the failing case: a worker still looping would otherwise keep
    // join() waiting.
    worker.request_stop();
    worker.join();
    std::lock_guard<std::mutex> hold(r.lock);
    ASSERT_FALSE(r.status.empty());
    EXPECT_EQ(r.status.back(), "Поиск завершен");
    // Counts the attempt texts of all addresses. The range spans two addresses, but since stepping
    // leaves the address unchanged, a second attempt would only repeat the first.
    const auto attempts = std::count_if(r.status.begin(), r.status.end(), [](const std::string& t) {
      return t.find(", попытка 1 из 1: ") != std::string::npos;
    });
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(p->get_addr().value, c.start);
  }
}

TEST(DeviceSearch, StopRequestEndsASilentSearch) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(64);
  pty.StartSilent();
  auto p = Prototype("com64,7:0:0");
  device_search_results results;
  Recorded r;
  devsearch_thread::Settings s{"0", "99", "1", std::nullopt, {}};
  devsearch_thread worker(p.get(), &results, s, RecordingHooks(r));
  worker.start();
  // Gives the search time to get under way, so that the stop arrives in the middle of the range.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  worker.request_stop();
  worker.join();
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.status.back(), "Поиск завершен");
  // A stopped search also reports the full position: (99 + 1) * 1 = 100, although most addresses
  // were not tried.
  EXPECT_EQ(r.last_progress, 100);
}

}  // namespace
