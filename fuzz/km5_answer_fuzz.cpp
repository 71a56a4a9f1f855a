// The KM-5 heat calculator's answers as its window reads them: the first
// byte picks the work (a poll of commands 8, 93, 95 and 0 into the grid's
// rows, or the search's identification), the rest are the calculator's
// answers behind the line adapter (fuzz/adapter_answers.h); and the
// address an operator types. A poll is complete exactly when no error was
// reported, its rows are then all filled; an answer is never read past its
// length; an exchange gives up after its attempts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "adapter_answers.h"
#include "heat/km5_session.h"
#include "heat/meter_view.h"

namespace {

class QuietView final : public heat::MeterView {
 public:
  void ReportError(const std::string& text) override {
    if (text.empty()) std::abort();
    ++errors;
  }
  void SetStatus(int panel, const std::string&) override {
    if (panel < 0 || panel > 3) std::abort();
  }
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  int errors = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  fuzzadapter::AdapterAnswers line(data + 1, size - 1);
  QuietView view;
  const std::string typed(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
  heat::Km5Session session(&line, &view, nullptr, 1, pick & 1 ? typed : std::string("0012AB34"));
  session.ExchangeTimeOut = 0;  // the answers are there at once or never
  if (pick & 2) {
    const std::optional<uint32_t> found = session.Identify(pick & 4 ? heat::kKm5Broadcast : session.Address);
    if (!found && view.errors == 0) std::abort();
  } else {
    for (int poll = 0; poll < 4 && !line.used_up(); ++poll) {
      const int errors = view.errors;
      const bool complete = session.Poll();
      if (complete != session.DataFresh || complete == (view.errors > errors)) std::abort();
      if (complete)
        for (int row = 1; row < heat::kKm5Rows; ++row)
          if (session.Texts[static_cast<size_t>(row)].empty()) std::abort();
    }
    if (line.requests() > 4 * 4 * 30) std::abort();  // at most 30 attempts an exchange
  }
  // The checks' texts of the bytes as an answer to each command.
  const std::span<const uint8_t> bytes(data, size);
  for (const uint8_t command : {0, 8, 93, 95}) (void)heat::TbnAnswerErrorText(bytes, session.Address, command);
  // A typed address is taken whole or refused: what is taken writes back as
  // the same number.
  if (const std::optional<uint32_t> address = heat::Km5AddressFromText(typed)) {
    if (heat::Km5AddressFromText(heat::Km5Hex(*address)) != address) std::abort();
  } else if (heat::Km5AddressRefusal(typed).empty()) {
    std::abort();
  }
  return 0;
}
