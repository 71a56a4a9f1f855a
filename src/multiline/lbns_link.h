#pragma once
// The ЛБН-С block's exchanges: a worker thread carries every line exchange
// the window asks for, one request at a time, while the window's thread
// keeps processing its messages; the window keeps a running link quality.
//
// The hand-off is one request record and a request flag: the window fills
// the request and then raises the flag (release); the worker carries the
// exchange, stores the answer and the result and then drops the flag
// (release); the window reads the answer only after it has seen the flag
// drop (acquire).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace multiline {

class LbnsOprosThread {
 public:
  // The request record.
  struct Request {
    uint8_t address = 0;
    uint8_t data = 0;
    uint8_t command = 0;
    uint8_t answer1 = 0;
    uint8_t answer2 = 0;
    uint8_t attempts = 0;  // 0: TestOpros
    bool result = false;
  };

  LbnsOprosThread();
  // Terminates the thread and waits for its end.
  ~LbnsOprosThread();
  LbnsOprosThread(const LbnsOprosThread&) = delete;
  LbnsOprosThread& operator=(const LbnsOprosThread&) = delete;

  // The window's side: only while no request is pending.
  Request& request() { return request_; }
  void Start() { flag_.store(1, std::memory_order_release); }
  bool Pending() const { return flag_.load(std::memory_order_acquire) != 0; }

 private:
  void Execute();

  Request request_;
  std::atomic<uint32_t> flag_{0};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// The window's exchanges with its block through the worker: the link
// quality, the answer bytes kept between exchanges, and the rule that an
// operator's command arriving while an exchange waits runs after it.
class LbnsLink {
 public:
  // `wait` runs while a request is pending (the window processes its
  // messages there; by default the thread sleeps 1 ms).
  explicit LbnsLink(uint8_t address, std::function<void()> wait = {});

  // One exchange through the worker; updates the quality.
  bool Exchange(uint8_t data, uint8_t command);
  // Runs `action` now, or, when an exchange is waiting or a tick runs,
  // after it (in the order they came).
  void RunOrDefer(std::function<void()> action);
  // A tick's frame: false when one is running already.
  bool BeginTick();
  void EndTick();
  bool busy() const { return busy_ || in_exchange_; }

  float quality() const { return quality_; }
  void set_quality(float q) { quality_ = q; }
  // "Качество: %d %" with the quality truncated.
  std::string QualityText() const;
  uint8_t answer1() const { return answer1_; }
  uint8_t answer2() const { return answer2_; }
  uint8_t address() const { return address_; }
  // Exchanges carried, and the most ever in flight at once (1).
  uint32_t exchanges() const { return exchanges_; }

 private:
  void RunDeferred();

  uint8_t address_;
  std::function<void()> wait_;
  LbnsOprosThread thread_;
  uint8_t answer1_ = 0;
  uint8_t answer2_ = 0;
  float quality_ = 0.0f;
  bool busy_ = false;
  bool in_exchange_ = false;
  uint32_t exchanges_ = 0;
  std::vector<std::function<void()>> deferred_;
};

}  // namespace multiline
