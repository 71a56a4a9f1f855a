#pragma once
// The address search: a prototype instrument is tried at every address of a
// range (and, behind line adapters on a controller line, at every adapter
// of a list) with its type's link test; each address that answers gives a
// new instrument named from the prototype's name template. The probing runs
// on one worker thread that reports through hooks and stops on request
// between addresses and attempts.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instruments/device.h"

namespace instruments {

// The highest address of a line adapter on a controller's line.
constexpr uint32_t kHighestAdapterAddress = 255;

}  // namespace instruments

// The most attempts per address a search takes (the tries field).
constexpr int64_t kMostSearchTries = 999999999;

// Expands a list such as "1-12,24,99-113" into the numbers, ascending and
// inclusive within each range, in the order written; returns the number of
// items (numbers or ranges between commas; blanks around them and empty
// items are allowed). A range written high to low adds no number; repeated
// numbers stay repeated. An item that is not a number or a range ("24x",
// "1.5", "abc") refuses the whole list with 0, and a number above `highest`
// with -1; either way the list is empty (nothing is expanded before the
// whole text is read, so a range typed as "0-4294967295" costs nothing).
int ParseAddressList(const std::string& text, std::vector<uint32_t>& list,
                     uint32_t highest = instruments::kHighestAdapterAddress);

// The found instruments of one search window, shared with its worker.
struct device_search_results {
  std::mutex lock;
  std::vector<std::unique_ptr<rs_device>> found;  // guarded by lock
};

class devsearch_thread {
 public:
  struct Settings {
    std::string start;  // address texts as typed
    std::string end;
    std::string tries;
    // The serial settings entry chosen in the window; none when the window
    // offers no choice.
    std::optional<std::array<uint8_t, 3>> serial;
    // Line-adapter addresses (connection type 4 only).
    std::vector<uint32_t> adapters;
  };
  struct Hooks {
    std::function<void(const std::string&)> status;
    std::function<void(int64_t minimum, int64_t maximum)> progress_range;
    std::function<void(int64_t position)> progress;
    // A new row: name, connection text, address.
    std::function<void(const std::string&, const std::string&, const std::string&)> row_added;
    std::function<void()> finished;
  };

  devsearch_thread(rs_device* prototype, device_search_results* results, Settings settings, Hooks hooks);
  ~devsearch_thread();
  devsearch_thread(const devsearch_thread&) = delete;
  devsearch_thread& operator=(const devsearch_thread&) = delete;

  void start();
  // Asks the worker to stop; it ends after the current attempt.
  void request_stop() {
    stop_.store(true);
    prototype_->request_cancel();
  }
  void join();
  // The search on the calling thread (what the worker runs).
  void run();

 private:
  void search();
  bool stopping() const { return stop_.load(); }
  void status(const std::string& text);
  // Makes and lists the instrument found at the prototype's address.
  void add_found(const std::string& suffix);

  rs_device* prototype_;
  device_search_results* results_;
  Settings settings_;
  Hooks hooks_;
  std::atomic<bool> stop_{false};
  int64_t progress_max_ = -1;
  std::thread thread_;
};

namespace instruments {

// The prototype's name template with the first "<ADDR>", "<desc_ADDR>" and
// "<TYPE>" replaced, in this order.
std::string FoundDeviceName(const std::string& name_template, const std::string& address,
                            const std::string& address_caption, const std::string& type_name);

}  // namespace instruments
