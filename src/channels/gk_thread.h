#pragma once
// TGKThread: the client of the monitoring server. It connects over TCP,
// registers with the configured account, fetches the server's channel tree
// into the four tables, fetches a level again when the server reports a
// change, carries the records with which windows add, rename and delete
// channels and groups, and tests the link after 60 s of silence. With
// GKConfigFromFiles on it never connects.
//
// The stream carries bare records: the first byte (structID) gives the
// record's size (GetLanRecordSize). Received bytes are queued and a record
// is handled only when all of it has come.
//
// Threads: only the thread touches the socket and the receive queue; the
// windows call PutA1..PutA4, DeleteBranch, SendRecord and Disconnect on the
// main thread, which queue records, wake the thread and wait for its answer
// (a condition variable). Notifications (5 registered, 0 tree received,
// 7 disconnected) are called on the thread.
//
// Between passes the thread waits for something to do: the server's bytes,
// a record queued, a disconnection asked for, the end, or the time of the
// next link test; at most kGKIdleRecheckMs, so that changed settings and the
// registration pause are seen without anyone waking it. Without a server
// (GKConfigFromFiles on, or no host) it wakes about once a second.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "channels/channel_tree.h"
#include "foundation/byte_queues.h"
#include "foundation/tcp_client.h"
#include "platform/socket_util.h"

// Record size of a structID; 0 for a byte that starts no record.
int GetLanRecordSize(const uint8_t* structID);

// Takes the whole records off the front of `queue`, in order, handing each
// to `handle`; stops at a record not yet complete, when `handle` returns
// false or when `stop` is set. A first byte that starts no record empties
// the queue: the result is then the number of bytes dropped, otherwise 0.
uint32_t TakeLanRecords(TCircleBuffer& queue, const std::function<bool(const uint8_t* record, int size)>& handle,
                        const std::atomic<bool>* stop = nullptr);

// The longest wait between two passes of the thread.
inline constexpr uint32_t kGKIdleRecheckMs = 1000;

// Notification codes.
inline constexpr int kGKRegistered = 5;
inline constexpr int kGKTreeReceived = 0;
inline constexpr int kGKDisconnected = 7;

// The text of a connection stage as the tree window shows it.
const char* GKStageText(int stage);

class TGKThread final {
 public:
  using Clock = std::function<uint32_t()>;
  using Notify = std::function<void(int code)>;

  // Created suspended; Resume starts it. `notify` may be empty.
  explicit TGKThread(Notify notify = Notify(), Clock clock = Clock());
  ~TGKThread();
  TGKThread(const TGKThread&) = delete;
  TGKThread& operator=(const TGKThread&) = delete;

  void Resume();
  void Terminate();
  void WaitFor();

  // Registers the record with the server when connected, creates missing
  // parent groups and puts it into its table; true when every step
  // succeeded. An own number 0 is chosen by the server or the table and
  // written back into the record.
  bool PutA1(SConfigA1& record);
  bool PutA2(SConfigA2& record);
  bool PutA3(SConfigA3& record);
  bool PutA4(SConfigA4& record);
  // `record` is the 9-byte record 11 (structID 11, then the SData).
  bool DeleteBranch(const uint8_t* record);
  bool DeleteBranch(const SData& address);
  // Queues a record for sending; false (nothing queued) when not registered.
  bool SendRecord(const void* bytes, int size);
  // Closes the connection when registered (done by the thread on its next
  // pass; returns at once).
  void Disconnect();

  int32_t clientID() const { return client_id_.load(); }
  int stage() const { return stage_.load(); }
  bool configReceived() const { return config_received_.load(); }
  bool fromFiles() const { return from_files_.load(); }
  void setFromFiles(bool value) { from_files_ = value; }
  int attempts() const { return attempts_.load(); }

 private:
  void Execute();
  void Pass();
  void Connect();
  void ConnectFailed(int code);
  void Receive();
  // False when the queue was emptied (an unknown record).
  bool HandleRecord(const uint8_t* record, int size);
  bool FetchLevel(uint8_t request_id, int stage);
  void FetchChangedLevels();
  bool LinkTest();
  bool SendDirect(const void* bytes, int size);
  void SendQueued();
  void DoDisconnect();
  bool Registered() const { return client_id_.load() >= 0; }
  // Queues the record and waits for the reply flag; false without it.
  bool SendAndWaitNumber(const void* bytes, int size, uint16_t* number);
  // Waits until `answered` holds or the server time-out has passed since
  // `started` (the thread's clock); false on time-out.
  bool WaitAnswer(uint32_t started, const std::function<bool()>& answered);
  // Tells the waiting callers that a reply came.
  void NotifyAnswer();
  // The wait between two passes (see above).
  void WaitForWork();
  uint32_t Now() const;

  Notify notify_;
  Clock clock_;
  TTCPClient tcp_{false};
  TCircleBuffer receive_queue_{4100, 0};
  TCircleBuffer send_queue_{4100, 0};

  std::atomic<int32_t> client_id_{-1};
  std::atomic<int> stage_{0};
  std::atomic<int> attempts_{0};
  uint32_t last_registration_time_ = 0;
  std::atomic<uint32_t> last_activity_time_{0};
  bool reply_arrived_ = false;
  std::atomic<uint16_t> reply_number_{0};
  // The record whose number is awaited (its structID): a reply 100 that
  // answers another record gives no number.
  std::atomic<int> awaited_record_{-1};
  std::atomic<bool> delete_confirmed_{false};
  std::atomic<uint8_t> change_mask_{0};
  std::atomic<bool> config_received_{false};
  std::atomic<bool> from_files_{true};
  std::atomic<bool> disconnect_request_{false};
  bool link_test_sent_ = false;
  uint32_t link_test_time_ = 0;

  std::mutex answer_lock_;
  std::condition_variable answer_cv_;
  sys::WakeSignal wake_;

  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// The program's one client thread (null before start-up and after exit).
extern TGKThread* GKThread;
