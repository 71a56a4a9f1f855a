/*
 * Serves one prepared statistics page over TCP and can build a sample page, answer wrongly on
 * purpose and record what was asked. The Dout functions nest strings into the page's markup, and
 * BuildStatsPage assembles them into a sample site. Take handles a connection's bytes: it cuts off
 * a request, draws a fault, records the request, then answers and tells the hook. Faults, requests
 * and the stop flag are shared with the test's threads under mutex_, and changed_ wakes those
 * waiting for a request or for a late answer to fall due.
 */
#include "sim/radio_map_stats_sim.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace sim {

namespace {

// A request that has not ended within this many bytes is no request.
constexpr size_t kRmsMaxRequest = 65536;
// Lies above the block numbers 1 to 50 that radio_map_sim offers, so the retransmitter does not
// share an address with one of them.
constexpr int kRmsRetransmitter = 99;

// Pads the number to five digits after "11": block 3 becomes "1100003".
std::string RmsBlockDigits(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "11%05d", number);
  return digits;
}

// Takes magnitudes and writes the minus signs itself: 62, 64, 66, 65 gives "-62/-64/-66/-65".
std::string RmsLevels(int a, int b, int c, int d) {
  return "-" + std::to_string(a) + "/-" + std::to_string(b) + "/-" + std::to_string(c) + "/-" + std::to_string(d);
}

// Local time as day.month and time of day, without a year; tm_mon counts from 0, hence the + 1.
// localtime_r fills a local struct, so threads do not share a buffer.
std::string RmsNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_hour,
                local.tm_min, local.tm_sec);
  return text;
}

// ASCII characters that can start an XML name. '/' and '?' are not among them, which makes
// GarbleStatsPage pass over closing tags and the XML declaration.
bool RmsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool RmsNameChar(char c) { return RmsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The end of the request's head in `text` (after its blank line); npos
// while it has not come.
size_t RmsHeadEnd(const std::string& text) {
  // Both line-end styles are accepted and the earlier blank line wins. "GET /dout HTTP/1.0" is 18
  // characters, so with two CRLFs after it the head ends at 22.
  const size_t crlf = text.find("\r\n\r\n");
  const size_t lf = text.find("\n\n");
  if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) return crlf + 4;
  return lf == std::string::npos ? std::string::npos : lf + 2;
}

// Runs of spaces and tabs count as one separator; a blank line gives no words, so callers check
// the size before indexing.
std::vector<std::string> RmsWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = line.find_first_of(" \t", start);
    words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? line.size() : end;
  }
  return words;
}

bool RmsSend(int fd, const std::string& text) { return SimWriteAll(fd, std::vector<uint8_t>(text.begin(), text.end())); }

}  // namespace

// The text goes in unescaped, here and in the other Dout functions, so callers must pass valid
// markup, as BuildStatsPage does with "&lt;".
std::string DoutValue(const std::string& text) { return "<value>" + text + "</value>"; }

std::string DoutValues(const std::vector<std::string>& parts) {
  std::string s = "<value>";
  for (const std::string& p : parts) s += "<sval>" + p + "</sval>";
  return s + "</value>";
}

// The values must be finished elements from DoutValue or DoutValues, not plain text.
std::string DoutRow(const std::vector<std::string>& values) {
  std::string s = "<row>";
  for (const std::string& v : values) s += v;
  return s + "</row>";
}

std::string DoutSdevice(const std::string& descr, const std::string& rows) {
  return "<sdevice descr=\"" + descr + "\">" + rows + "</sdevice>";
}

std::string DoutGpnr(const std::string& addr, const std::string& sdevices, const std::string& channels) {
  return "<dev1 type=\"GPNR\" addr=\"" + addr + "\"><sdevices>" + sdevices + "</sdevices>" + channels + "</dev1>";
}

// The newline after "</dout>" matters: the reader takes a page as whole only when one more byte
// follows that tag.
std::string DoutPage(const std::string& devices, const std::string& dnr) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dout dnr=\"" + dnr +
         "\">\n <license auth=\"yes\" used=\"3\"/>\n <version>2.1</version>\n <devices>" + devices +
         "</devices>\n</dout>\n";
}

// Builds the same page for the same options, apart from the current time used when time_text is
// empty. With 0 blocks the sections stay, but the block and relay tables have no rows.
std::string BuildStatsPage(const StatsPageOptions& options) {
  const std::string time = options.time_text.empty() ? RmsNow() : options.time_text;
  const std::string retransmitter = RmsBlockDigits(kRmsRetransmitter);
  const std::string tdve = DoutSdevice(
      "Список подустройств", DoutRow({DoutValue("1"), DoutValue("3"), DoutValue("12"), DoutValue("Ok"),
                                      DoutValue("12.5"), DoutValue("100/2"), DoutValue("500/3/1"),
                                      DoutValue("-105.5")}));
  std::string blocks;
  std::string heard;
  for (int k = 1; k <= options.blocks; ++k) {
    // Falls by 1.5 a block and starts again after eight: 12.5 for block 1, 2.0 for block 8, 12.5
    // for block 9. It stays positive, so the division and remainder below give clean digits.
    const int snr_tenths = 125 - 15 * ((k - 1) % 8);
    const std::string snr = std::to_string(snr_tenths / 10) + "." + std::to_string(snr_tenths % 10);
    std::vector<std::string> receivers = {"1"};
    std::vector<std::string> levels = {RmsLevels(60 + 2 * k, 62 + 2 * k, 64 + 2 * k, 63 + 2 * k)};
    // Even blocks are also heard through the retransmitter. Block 2 gets "-64/-66/-68/-67"
    // directly and "-72/-73/-74/-75" relayed, and the relay table repeats the -72.
    if (k % 2 == 0) {
      receivers.push_back("1&lt;-" + retransmitter);
      levels.push_back(RmsLevels(70 + k, 71 + k, 72 + k, 73 + k));
      heard += DoutRow({DoutValue(RmsBlockDigits(k)), DoutValue("1"), DoutValue("-" + std::to_string(70 + k))});
    }
    // Sized by receivers, so that the n-th entry of these columns belongs to the n-th receiver.
    const std::vector<std::string> times(receivers.size(), time);
    const std::vector<std::string> packets(receivers.size(), std::to_string(10 + k));
    blocks += DoutRow({DoutValue(RmsBlockDigits(k)), DoutValue("Ирбас-УВ"),
                       levels.size() == 1 ? DoutValue(levels[0]) : DoutValues(levels), DoutValues(receivers),
                       DoutValue(snr), DoutValues(times), DoutValues(packets)});
  }
  const std::string rtr = DoutSdevice(
      "Ретрансляторы", DoutRow({DoutValue("1"), DoutValue("[" + retransmitter + "]"), DoutValue("7"),
                                DoutValue("1"), DoutValue("-58/-60/-62/-61"), DoutValue("11.5"), DoutValue(time),
                                DoutValue("-101"), DoutValue("Активен")}));
  const std::string table = DoutSdevice("Таблица ретрансляции блока [" + retransmitter + "]", heard);
  return DoutPage(DoutGpnr("4", tdve + DoutSdevice("Информация радиоблоков", blocks) + rtr + table));
}

// Swaps the letter case of opening tag names and leaves closing tags alone, so the pairs no longer
// match: "<row></row>" becomes "<ROW></row>". The length does not change, so a Content-Length
// taken earlier still holds.
std::string GarbleStatsPage(const std::string& page) {
  std::string garbled = page;
  for (size_t i = 0; i + 1 < garbled.size(); ++i) {
    if (garbled[i] != '<' || !RmsNameStart(garbled[i + 1])) continue;
    for (size_t j = i + 1; j < garbled.size() && RmsNameChar(garbled[j]); ++j) {
      char& c = garbled[j];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return garbled;
}

RadioMapStatsSim::RadioMapStatsSim(std::string page) : page_(std::move(page)) {}

// Stops the server before the members go, because the connection handler uses this object.
RadioMapStatsSim::~RadioMapStatsSim() { StopTcp(); }

bool RadioMapStatsSim::ListenTcp(uint16_t port) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before listening starts, so that after an earlier StopTcp late answers wait again.
    stopping_ = false;
  }
  return tcp_.Listen(port, [this](int fd, std::vector<uint8_t>& pending) { return Take(fd, pending); });
}

// The flag is set and announced first, so a Take waiting in WaitLate gives up at once instead of
// sitting out late_ms_. mutex_ is free during Stop, so a running Take can still lock it and
// finish.
void RadioMapStatsSim::StopTcp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  tcp_.Stop();
}

// A negative count means no limit and is stored as -1; 0 means no request is affected.
void RadioMapStatsSim::SetFault(Fault fault, long count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count < 0 ? -1 : count;
}

void RadioMapStatsSim::SetLateMs(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  late_ms_ = ms;
}

void RadioMapStatsSim::SetRequestHook(std::function<void(const std::string&, const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<std::string> RadioMapStatsSim::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Counts requests already recorded, so it may return at once. Requests left unanswered count too;
// false means the time ran out first.
bool RadioMapStatsSim::WaitForRequests(size_t n, int ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return requests_.size() >= n; });
}

// Uses up one fault. After a count of 2, two calls return the fault and the third returns kNone; a
// count of -1 is not decremented.
RadioMapStatsSim::Fault RadioMapStatsSim::TakeFault() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ == Fault::kNone || fault_count_ == 0) return Fault::kNone;
  if (fault_count_ > 0) --fault_count_;
  return fault_;
}

// Returns true when the whole delay has passed, false when StopTcp cut it short or had already
// been called.
bool RadioMapStatsSim::WaitLate() {
  std::unique_lock<std::mutex> lock(mutex_);
  return !changed_.wait_for(lock, std::chrono::milliseconds(late_ms_), [&] { return stopping_; });
}

// Returns true to wait for more bytes and false when the connection is done. An unfinished request
// stays in pending for the next call.
bool RadioMapStatsSim::Take(int fd, std::vector<uint8_t>& pending) {
  for (;;) {
    // Line ends before a request are no request (the reader's own request
    // ends in an empty line after its one line).
    size_t blank = 0;
    while (blank < pending.size() && (pending[blank] == '\r' || pending[blank] == '\n')) ++blank;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(blank));
    const std::string text(pending.begin(), pending.end());
    const size_t line_end = text.find('\n');
    // No full line yet: wait for more, unless the limit has been passed.
    if (line_end == std::string::npos) return pending.size() <= kRmsMaxRequest;
    std::string line = text.substr(0, line_end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = RmsWords(line);
    // A request with a version ends at its blank line; one without (the
    // reader's) at its first line end.
    const bool versioned = words.size() >= 3 && words[2].rfind("HTTP/", 0) == 0;
    // Without a version, "GET /dout" and its CRLF end at byte 11. With one, the request is not
    // complete until the blank line after its headers.
    const size_t end = versioned ? RmsHeadEnd(text) : line_end + 1;
    if (end == std::string::npos) return pending.size() <= kRmsMaxRequest;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));

    // Drawn before the lock below, since TakeFault locks mutex_ itself.
    const Fault fault = TakeFault();
    std::function<void(const std::string&, const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(line);
      // Copied so that it can be called without the lock; a hook may then call Requests or
      // SetFault.
      hook = hook_;
    }
    changed_.notify_all();
    const auto tell = [&](const std::string& outcome) {
      if (hook) hook(line, outcome);
    };
    if (fault == Fault::kSilent) {
      tell("not answered");
      // The connection stays open without an answer, and a further request in pending is still
      // handled.
      continue;
    }

    // A query after '?' is cut off, so "/dout?x=1" asks for the same page as "/dout".
    const std::string path = words.size() >= 2 ? words[1].substr(0, words[1].find('?')) : std::string();
    const bool found = words.size() >= 2 && words[0] == "GET" && path == "/dout";
    std::string body = found ? page_ : std::string("404 Not Found\n");
    std::string head;
    // A request without a version gets the bare body, with no status line or headers.
    if (versioned) {
      head = std::string("HTTP/1.0 ") + (found ? "200 OK" : "404 Not Found") +
             "\r\nContent-Type: " + (found ? "text/xml; charset=utf-8" : "text/plain") +
             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    }
    std::string outcome = found ? "page of " + std::to_string(body.size()) + " bytes" : "not found";
    if (fault == Fault::kLate) {
      // When the server stops during the delay, nothing is sent and the hook is not told.
      if (!WaitLate()) return false;
      outcome += " late";
    } else if (fault == Fault::kShort) {
      // Written before the cut, as it needs the full size. The head also keeps the full
      // Content-Length, so a versioned reader can tell that bytes are missing.
      outcome = std::to_string(body.size() / 2) + " of " + std::to_string(body.size()) + " bytes";
      body.resize(body.size() / 2);
    } else if (fault == Fault::kGarbled) {
      body = GarbleStatsPage(body);
      // "HTTP/1.0 " is 9 characters, so this replaces the status code with a 2 and two letters O,
      // which is not a number.
      if (versioned) head.replace(9, 3, "2OO");
      outcome = "garbled " + outcome;
    }
    // The result is not used, because the connection ends here either way.
    RmsSend(fd, head + body);
    tell(outcome);
    return false;
  }
}

}  // namespace sim
