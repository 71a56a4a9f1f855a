#pragma once
// The reader of a polling server's statistics page (the FendaKop polling
// service of a ФНВ-ПК-RF controller): one worker thread connects over TCP,
// sends the plain request "GET /dout?thr=<n>\r\n\r\n", stores the answer
// from its first "<" in "Dout.xml" in the data folder and logs the exchange
// in "Map.log".
//
// How the map window uses it:
//   - "Получить статистику ФНВ-ПК-RF...": when the connection dialog
//     (map_dialogs.h, ShowFendaKopDialog) returns a connection, reset the
//     tables, keep the connection, call StartFendaKopStatistics(thread,
//     connection) (it deletes "Map.log", stops and destroys a running thread,
//     starts a new one);
//   - its one-second timer calls FendaKopTick(thread.get()): show `panel`
//     in status panel 2 when `show` is set, and when `parse` is set run the
//     page reader (fk_stat_page.h) on FendaKopPagePath() (the tick turns
//     state 7 into 8, so a page is parsed once);
//   - closing: thread.reset() (asks the thread to end, waits, destroys).
// The optional `ended` callback runs on the worker thread when the thread
// ends (a window may post a queued call from it instead of waiting for
// its timer).
//
// The server's address and port come only from the operator's connection
// record; the thread talks to no other peer.
//
// The server is outside input: the page is bounded (kFendaKopPageLimit; a
// server that sends more, or never ends its page, is refused with a log
// line and a status text naming it, and the file keeps at most the bound),
// and the log takes at most kFendaKopLoggedBlocks lines about blocks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace radionet {

// One polling-server connection as the connection dialog keeps it.
struct FK_DESCRIPTION {
  char Name[64] = {};     // display name, NUL-ended
  char Address[64] = {};  // dotted IPv4 address or host name, NUL-ended
  int32_t Port = 0;       // port choice: 0 = TCP port 80, any other = 81
  int32_t Thread = 0;     // thread index 0..15 (page of thread index + 1)
};
static_assert(sizeof(FK_DESCRIPTION) == 136);

std::string FendaKopName(const FK_DESCRIPTION& d);
std::string FendaKopAddress(const FK_DESCRIPTION& d);
// 80 for port choice 0, 81 otherwise.
uint16_t FendaKopPort(const FK_DESCRIPTION& d);
// Texts cut to 63 bytes (never inside a UTF-8 character).
FK_DESCRIPTION MakeFendaKopDescription(const std::string& name, const std::string& address, int32_t port_choice,
                                       int32_t thread);

// "GET /dout?thr=" + (thread index + 1) + "\r\n\r\n".
std::string FendaKopRequest(const FK_DESCRIPTION& d);

// The largest statistics page taken: a polling thread of the largest site
// (255 TDV-E, 245 retransmitters with full tables, 1500 radio blocks with
// their receivers and channels) gives a page of about 3 MB; 16 MiB leaves
// ample room. Also the bound of a saved page opened from the menu.
inline constexpr uint32_t kFendaKopPageLimit = 16u * 1024 * 1024;
// Log lines about single blocks (received, too large, read error) per
// fetch; past it one line says that further blocks go unlogged.
inline constexpr int kFendaKopLoggedBlocks = 64;

// Thread states and the texts the map shows for them ("" for 8 and others).
enum FendaKopState : int32_t {
  kFkUndefined = 0,
  kFkOpenError = 1,
  kFkConnecting = 2,
  kFkConnected = 3,
  kFkError = 4,
  kFkNoAnswer = 5,
  kFkFinished = 6,
  kFkReceived = 7,
  kFkParsing = 8,
};
std::string FendaKopStateText(int32_t state);
// The refusal of a page past kFendaKopPageLimit, naming the server.
std::string FendaKopRefusalText(const FK_DESCRIPTION& d);

// "Map.log" and "Dout.xml" in the data folder.
std::string FendaKopLogPath();
std::string FendaKopPagePath();
// Appends "dd.mm hh:nn:ss  " + text + CR LF to "Map.log" (code page 1251),
// the file opened and closed for the line.
void MapLog(const std::string& text);

// One received block as the page file takes it: while nothing was written
// yet, the bytes before the first "<" are dropped (a block without one is
// dropped whole). Returns the bytes to append.
std::string_view FendaKopPageBytes(std::string_view block, bool nothing_written_yet);
// The bytes end the page: at least 8 bytes, and their last eight without
// the final one are "</dout>". The thread asks it of the last bytes
// received, whichever blocks they came in.
bool FendaKopPageComplete(std::string_view block);

class TFendaKopStatThread {
 public:
  struct Options {
    // Milliseconds without data before the thread gives up (state 5).
    uint32_t idle_limit_ms = 60000;
    // The clock (ms) for the idle limit; steady clock when empty.
    std::function<uint64_t()> now_ms;
    // Port in place of 80/81 (loopback tests); 0 keeps the connection's.
    uint16_t port_override = 0;
    // Called on the worker thread when it ends, with the final state.
    std::function<void(int32_t state)> ended;
  };

  explicit TFendaKopStatThread(const FK_DESCRIPTION& connection);
  TFendaKopStatThread(const FK_DESCRIPTION& connection, Options options);
  // Asks the thread to end and waits for it.
  ~TFendaKopStatThread();
  TFendaKopStatThread(const TFendaKopStatThread&) = delete;
  TFendaKopStatThread& operator=(const TFendaKopStatThread&) = delete;

  void Start();
  // Asks the thread to end and waits for it (again harmless).
  void Stop();
  bool Running() const { return running_; }

  int32_t state() const { return state_; }
  // The map's timer marks a complete page as taken (7 -> 8); true once.
  bool TakeCompletePage();
  uint32_t bytes_written() const { return bytes_written_; }
  // The page grew past kFendaKopPageLimit and was refused (state 6).
  bool refused() const { return refused_; }
  const FK_DESCRIPTION& connection() const { return connection_; }

 private:
  void Execute();
  uint64_t Now() const;
  void End(int32_t state);
  // A log line about one block, while the cap allows.
  void BlockLog(const std::string& text);

  FK_DESCRIPTION connection_;
  Options options_;
  std::atomic<int32_t> state_{kFkUndefined};
  std::atomic<uint32_t> bytes_written_{0};
  std::atomic<bool> refused_{false};
  int logged_blocks_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Stops and destroys a running thread, deletes "Map.log" and starts a new
// thread on the connection.
void StartFendaKopStatistics(std::unique_ptr<TFendaKopStatThread>& thread, const FK_DESCRIPTION& connection,
                             TFendaKopStatThread::Options options = {});

// What the map's one-second timer does with the thread.
struct FendaKopTickResult {
  bool show = false;   // put `panel` into status panel 2 (a refused page:
                       // the refusal naming the server)
  std::string panel;
  bool parse = false;  // the page is complete: parse FendaKopPagePath() now
};
FendaKopTickResult FendaKopTick(TFendaKopStatThread* thread);

}  // namespace radionet
