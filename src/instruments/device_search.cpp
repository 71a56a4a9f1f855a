/*
 * Expands typed address lists and runs the address search. start() puts run() on a worker thread;
 * run() brackets search() with clearing the cancel flag and the closing progress and finished
 * calls. search() moves the one prototype through the addresses, and add_found() copies it into
 * the shared results whenever it answers. The prototype is thus both the source of settings and
 * the current position, so it must outlive the thread object and stay untouched by others during a
 * run. Hooks are called on the thread that runs the search.
 */
#include "instruments/device_search.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "foundation/text_file_functions.h"
#include "foundation/typed_number.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "instruments/device_types.h"

namespace {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void ReplaceFirst(std::string& text, const std::string& pattern, const std::string& value) {
  const size_t at = text.find(pattern);
  if (at != std::string::npos) text.replace(at, pattern.size(), value);
}

// Status texts are cut like the window's status buffer of 1024 bytes.
constexpr size_t kStatusLimit = 1023;

}  // namespace

int ParseAddressList(const std::string& text, std::vector<uint32_t>& list, uint32_t highest) {
  list.clear();
  // Each item between commas: a number or "low-high", blanks around allowed;
  // an empty item is skipped. Anything else ("24x", "1.5", "1--3") refuses
  // the whole list rather than leaving the item out or cutting it short.
  struct Range {
    // 64 bits wide so that the expanding loop can count past a high end of 4294967295 and stop.
    int64_t low, high;
  };
  std::vector<Range> ranges;
  // Tells the two refusals apart: number() returns nothing for both, and this flag turns the
  // result from 0 into -1.
  bool above = false;
  auto number = [&](std::string_view digits) -> std::optional<int64_t> {
    const size_t first = digits.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    const size_t last = digits.find_last_not_of(" \t");
    const std::string_view core = digits.substr(first, last - first + 1);
    if (!AllDigits(std::string(core))) return std::nullopt;
    const std::optional<int64_t> value = foundation::ReadFieldInteger(core, 0, highest);
    if (!value) {
      above = true;  // digits alone: too big for the address column
      return std::nullopt;
    }
    return value;
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    // The last item ends at the end of the text, which sets `pos` one past the size and ends the
    // loop. An empty text passes through once as an empty item and gives 0.
    if (comma == std::string::npos) comma = text.size();
    const std::string_view item = std::string_view(text).substr(pos, comma - pos);
    pos = comma + 1;
    if (item.find_first_not_of(" \t") == std::string_view::npos) continue;
    const size_t hyphen = item.find('-');
    const std::optional<int64_t> low = number(item.substr(0, hyphen));
    // A lone number becomes a range with equal ends. Only the first hyphen splits, so "1--3"
    // leaves "-3" as the high part, which is refused. Both ends are read before `above` is tested:
    // with a top of 255, "abc-300" returns -1, not 0.
    const std::optional<int64_t> high = hyphen == std::string_view::npos ? low : number(item.substr(hyphen + 1));
    if (above) {
      list.clear();
      return -1;
    }
    if (!low || !high) return 0;
    ranges.push_back({*low, *high});
  }
  // Nothing is expanded before the whole list is read, so a range typed as
  // "0-4294967295" costs nothing.
  for (const Range& r : ranges)
    for (int64_t n = r.low; n <= r.high; ++n) list.push_back(static_cast<uint32_t>(n));
  return static_cast<int>(ranges.size());
}

std::string instruments::FoundDeviceName(const std::string& name_template, const std::string& address,
                                         const std::string& address_caption, const std::string& type_name) {
  std::string name = name_template;
  // Each replacement works on the result of the one before, so a "<TYPE>" inside the address
  // caption would be filled in as well.
  ReplaceFirst(name, "<ADDR>", address);
  ReplaceFirst(name, "<desc_ADDR>", address_caption);
  ReplaceFirst(name, "<TYPE>", type_name);
  return name;
}

devsearch_thread::devsearch_thread(rs_device* prototype, device_search_results* results, Settings settings,
                                   Hooks hooks)
    : prototype_(prototype), results_(results), settings_(std::move(settings)), hooks_(std::move(hooks)) {}

devsearch_thread::~devsearch_thread() {
  if (thread_.joinable()) {
    request_stop();
    thread_.join();
    // run() clears this flag when it ends, but the stop request above may come later than that, so
    // it is cleared again once the worker is gone.
    prototype_->cancel.store(false);
  }
}

void devsearch_thread::start() { thread_ = std::thread([this] { run(); }); }

void devsearch_thread::join() {
  if (thread_.joinable()) thread_.join();
}

void devsearch_thread::status(const std::string& text) {
  if (hooks_.status) hooks_.status(text.size() > kStatusLimit ? text.substr(0, kStatusLimit) : text);
}

void devsearch_thread::run() {
  progress_max_ = -1;
  // Only the prototype's flag is reset. stop_ keeps its value, so a stop requested before the
  // worker got going still ends the search at its first check, and a stopped object cannot search
  // again.
  prototype_->cancel.store(false);
  search();
  prototype_->cancel.store(false);
  // progress_max_ stays -1 when search() refuses its settings, and then no position is reported.
  // Otherwise the bar is filled, also after a stop.
  if (progress_max_ >= 0 && hooks_.progress) hooks_.progress(progress_max_);
  if (hooks_.finished) hooks_.finished();
}

void devsearch_thread::add_found(const std::string& suffix) {
  rs_device& p = *prototype_;
  std::unique_ptr<rs_device> made(CreateDevice(p.type));
  if (!made) return;
  p.apply_com_settings();
  made->assign(p);
  const char* type_name = GetDeviceTypeName(p.type);
  // assign() comes first, and the final name then replaces the template the prototype carries as
  // its name.
  made->set_name(instruments::FoundDeviceName(p.get_name().value, p.get_addr().value, p.addr_caption(),
                                              type_name ? type_name : ""));
  made->status = kStatusAnswered;
  const std::string conn_text = made->connection.describe();
  // References into the instrument, not copies: moving the pointer into the list leaves the object
  // where it is, so they hold for the hooks below as long as the list keeps it.
  const std::string& name = made->get_name().value;
  const std::string& address = made->get_addr().value;
  {
    // The lock covers just the comparison and the append. The hooks run after its release, so they
    // may take it themselves.
    std::lock_guard<std::mutex> hold(results_->lock);
    for (const auto& d : results_->found) {
      // An instrument equal in name, connection and address is dropped silently: no second row and
      // no success text.
      if (d->get_name().value == name && d->connection.describe() == conn_text && d->get_addr().value == address)
        return;
    }
    results_->found.push_back(std::move(made));
  }
  if (hooks_.row_added) hooks_.row_added(name, conn_text, address);
  status("Адрес " + address + suffix + ": Успешно!");
}

void devsearch_thread::search() {
  rs_device& p = *prototype_;
  if (settings_.serial && p.connection.type != instruments::kConnNone) {
    const auto& entry = *settings_.serial;
    std::copy(entry.begin(), entry.end(), p.connection.settings);
  }
  // The typed texts become numbers by passing through the prototype. The end goes first so that
  // the start is left as the current address for the search.
  p.set_addr(settings_.end);
  int64_t end = p.addr_number();
  p.set_addr(settings_.start);
  int64_t start = p.addr_number();
  // One natural number alone; a number above the field's top gets the range.
  const std::optional<int64_t> typed_tries = foundation::ReadFieldInteger(settings_.tries, 1, kMostSearchTries);
  if (!typed_tries) {
    // A second reading above the permitted range picks the message: "1000000000" gets the range
    // text, while "0" and "abc" get the request for a natural number.
    const bool above = foundation::ReadFieldInteger(settings_.tries, kMostSearchTries + 1, INT64_MAX).has_value();
    status(above ? foundation::FieldRangeMessage(settings_.tries, 1, static_cast<double>(kMostSearchTries))
                 : std::string("Количество попыток полжно быть натуральным десятичным числом"));
    return;
  }
  const int64_t tries = *typed_tries;
  std::string errors;
  if (!p.is_valid(&errors)) {
    status(FormatText("Нельзя начать поиск: %s [%s]", errors.c_str(), p.get_conn().value.c_str()));
    return;
  }
  // -1 stands for an address without a number. Both ends then count as 0, and the end of the
  // search is recognised by its text alone.
  if (start == -1 || end == -1) {
    start = end = 0;
  } else if (start > end) {
    status("Нельзя начать поиск: начальный адрес больше конечного");
    return;
  }
  const bool adapters = p.connection.type == instruments::kConnDrbf;
  if (adapters && settings_.adapters.empty()) {
    status("Поиск завершен");
    return;
  }
  size_t adapter_index = 0;
  std::string suffix;
  const int64_t m = adapters ? static_cast<int64_t>(settings_.adapters.size()) : 1;
  // Each address takes `tries` positions. From 1 to 3 with 2 tries and no adapters the range is 2
  // to 8: address 1 uses 2 and 3, address 3 uses 6 and 7, and 8 is the finished state.
  progress_max_ = (end + 1) * tries * m;
  if (hooks_.progress_range) hooks_.progress_range(start * tries, progress_max_);
  if (hooks_.progress) hooks_.progress(start * tries);
  // One below the start because the loop increments before use. It is not reset for the next
  // adapter, so progress runs on instead of jumping back.
  int64_t c = start - 1;
  for (;;) {
    if (adapters) {
      const uint32_t a = settings_.adapters[adapter_index];
      p.connection.number = static_cast<int32_t>(a);
      suffix = ", ДРБФ " + std::to_string(a);
    }
    // One transceiver serves a whole pass over the addresses. It is made anew for each adapter
    // because the adapter number is set in the connection beforehand.
    std::unique_ptr<device_transceiver> transceiver(p.create_transceiver(&errors));
    if (!transceiver) {
      status(FormatText("Адрес %s%s: Ошибка установления соединения: %s", p.get_addr().value.c_str(),
                        suffix.c_str(), errors.c_str()));
      if (!adapters || ++adapter_index >= settings_.adapters.size()) return;
      continue;
    }
    for (;;) {
      if (stopping()) {
        status("Поиск завершен");
        return;
      }
      ++c;
      if (hooks_.progress) hooks_.progress(c * tries);
      // Decided before the probe, so the end address is still tried. The number comparison also
      // catches an end that is written differently from the prototype's text.
      const bool last = p.get_addr().value == settings_.end || (end != 0 && p.addr_number() == end);
      if (!p.is_valid(&errors)) {
        status(FormatText("Адрес %s%s: Поиск завершен из-за ошибки: %s [%s]", p.get_addr().value.c_str(),
                          suffix.c_str(), errors.c_str(), p.get_conn().value.c_str()));
        return;
      }
      for (int64_t i = 1; i <= tries; ++i) {
        if (hooks_.progress) hooks_.progress(c * tries + i - 1);
        std::string text;
        const int32_t result = p.test_link(transceiver.get(), &text);
        if (result == kStatusAnswered) {
          add_found(suffix);
          break;
        }
        // Checked after the answer, so an instrument that did answer is kept despite a stop, and
        // before the status, so a broken-off attempt is not reported as a failed one.
        if (stopping()) {
          status("Поиск завершен");
          return;
        }
        status(FormatText("Адрес %s%s, попытка %lld из %lld: %s", p.get_addr().value.c_str(), suffix.c_str(),
                          static_cast<long long>(i), static_cast<long long>(tries), text.c_str()));
      }
      if (last) break;
      const std::string before = p.get_addr().value;
      p.step_addr(1);
      // A type whose address does not step (no numeric address, no class of
      // its own) would try the same address for ever.
      if (p.get_addr().value == before) break;
    }
    // Back to the first address for the next adapter. After the last one this leaves the prototype
    // as the search began.
    p.set_addr(settings_.start);
    if (!adapters || ++adapter_index >= settings_.adapters.size()) {
      status("Поиск завершен");
      return;
    }
  }
}
