#pragma once
// The polling server's statistics page over HTTP on a loopback port, as the
// radio map's statistics reader meets it (radionet/map/fk_stat_thread.h):
// the reader connects, sends "GET /dout?thr=<n>" without a protocol version
// and a blank line, and keeps the bytes from the first "<" on until a block
// that ends in "</dout>" and one byte more.
//
// The server takes one connection at a time. A request for "/dout" (any
// thread) is answered with the page and the connection is closed: the page
// alone to a request without a version (as the polling service, and any
// HTTP server, answers such a request), after "HTTP/1.0 200 OK" with its
// content type and length to an HTTP/1.x request (a browser, curl). Any
// other path gets "404 Not Found" the same way.
//
// Faults (the common words, on the first COUNT requests, on every one
// without a count):
//   silent   the request is read and never answered; the connection stays
//            open until the client leaves
//   late     the answer after LateMs
//   short    the answer cut after half the page, then the connection closed
//   garbled  an answer of the same length that is no page: the letters of
//            every start tag's name change case while the end tags keep
//            theirs (so it still ends as a whole page does, but is no
//            well-formed XML), and the status code of an HTTP/1.x answer is
//            spoilt ("2OO")
// The page carries no checksum and names no thread (a reader cannot tell
// one thread's page from another's), so wrong-checksum and wrong-address
// are refused.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_tcp_listener.h"

namespace sim {

// Parts of a page as the polling server writes them (texts already in XML:
// a "<" inside a value is written "&lt;").
// <value>text</value>
std::string DoutValue(const std::string& text);
// <value><sval>part</sval>...</value>: a value of several receivers.
std::string DoutValues(const std::vector<std::string>& parts);
// <row>values</row>
std::string DoutRow(const std::vector<std::string>& values);
// <sdevice descr="descr">rows</sdevice>
std::string DoutSdevice(const std::string& descr, const std::string& rows);
// A radio network controller (type "GPNR") with its sub-device tables and
// channels.
std::string DoutGpnr(const std::string& addr, const std::string& sdevices, const std::string& channels = "");
// The whole page: root "dout" with its readiness "dnr" (0 ready, 1 not yet,
// others: no such thread), a licence, a version and the devices; it ends
// in "</dout>" and a line feed.
std::string DoutPage(const std::string& devices, const std::string& dnr = "0");

// A sample site: one controller (address 4) with the TDV-E number 1
// (address 3) and `blocks` radio blocks 11-1, 11-2, ... it hears, the
// retransmitter 11-99 and its table. Block k:
//   levels  -(60+2k)/-(62+2k)/-(64+2k)/-(63+2k) through the TDV-E
//   SNR     12.5 less 1.5 for each block before it, over again after eight
//           (12.5, 11.0, ... 2.0)
//   packets 10 + k
// An even block is heard through the retransmitter too (receivers
// "1&1<-1100099", the second levels -(70+k)/-(71+k)/-(72+k)/-(73+k)), and
// the retransmitter's table lists it in zone 1 at -(70+k) dB.
struct StatsPageOptions {
  int blocks = 3;
  // "dd.mm hh:nn:ss" of the last packets; the present moment when empty.
  std::string time_text;
};
std::string BuildStatsPage(const StatsPageOptions& options);

// A page that is no page: the letters of every start tag's name change
// case; the length and the end tags stay.
std::string GarbleStatsPage(const std::string& page);

class RadioMapStatsSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  explicit RadioMapStatsSim(std::string page = BuildStatsPage({}));
  ~RadioMapStatsSim();
  RadioMapStatsSim(const RadioMapStatsSim&) = delete;
  RadioMapStatsSim& operator=(const RadioMapStatsSim&) = delete;

  // Listens on 127.0.0.1:port (0: a free one); false when it cannot.
  bool ListenTcp(uint16_t port = 0);
  uint16_t TcpPort() const { return tcp_.Port(); }
  void StopTcp();

  // count < 0: every request from now on.
  void SetFault(Fault fault, long count = -1);
  void SetLateMs(uint32_t ms);
  // Called on the serving thread with each request's first line and what
  // became of it ("page of N bytes", "not answered", ...).
  void SetRequestHook(std::function<void(const std::string& line, const std::string& outcome)> hook);

  // The first lines of the requests so far.
  std::vector<std::string> Requests() const;
  // Waits (at most ms) until n requests have come.
  bool WaitForRequests(size_t n, int ms) const;

 private:
  // Takes each whole request from `pending`; false closes the connection.
  bool Take(int fd, std::vector<uint8_t>& pending);
  Fault TakeFault();
  // Waits LateMs: false when the server stopped meanwhile.
  bool WaitLate();

  const std::string page_;
  SimTcpListener tcp_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Fault fault_ = Fault::kNone;
  long fault_count_ = 0;
  uint32_t late_ms_ = 1000;
  bool stopping_ = false;
  std::function<void(const std::string&, const std::string&)> hook_;
  std::vector<std::string> requests_;
};

}  // namespace sim
