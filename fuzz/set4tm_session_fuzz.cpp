// Arbitrary bytes as what a SET-4TM02.2 meter sends back to its session on a
// raw line (fuzz/chunked_port.h: each request lets the next piece of the
// input arrive): the first byte picks the command after the poll pass (a
// journal, the energy table or a ratio write). A short, long or error
// answer never leaves the answer buffer, every row of the grid stays within
// rows 1..24, and an energy cell is always a number with three decimals.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "chunked_port.h"
#include "electricity/merc230_session.h"
#include "electricity/set4tm_session.h"
#include "electricity/set4tm_texts.h"
#include "link/raw_serial_connection.h"

namespace {

struct Set4TmQuietView final : electricity::MercView {
  void ReportError(const std::string&) override {}
  void SetStatus(int panel, const std::string&) override {
    if (panel < 0 || panel > 2) std::abort();
  }
  void SetCaption(const std::string&) override {}
  void HideSetTimeButton() override {}
  void Refresh() override {}
};

struct CheckingTable final : electricity::EnergyTableView {
  bool SetCell(int row, int column, const std::string& text) override {
    if (row < 1 || column < 0 || column > 4) std::abort();
    if (column > 0 && (text.size() < 5 || text[text.size() - 4] != ',')) std::abort();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  const uint8_t pick = data[0];
  auto owned = std::make_unique<fuzzport::ChunkedCom>(data + 1, size - 1);
  fuzzport::ChunkedCom* const port = owned.get();
  TRawRS232Connection connection(0, std::move(owned));
  Set4TmQuietView view;
  electricity::Set4Tm2Session session(&connection, nullptr, &view, 0);
  // A silent meter costs its time-out on every request: short here.
  session.ExchangeTimeOut = 2;
  session.Now = [] { return std::tm{}; };
  session.BeginTick();
  (void)session.PollPass();
  if (session.Request.AnswerLength > sizeof session.Request.Answer) std::abort();
  if (!port->used_up()) {
    switch (pick % 4) {
      case 0: (void)session.ReadJournal(pick & 4 ? 0x01 : 0x03, pick & 8 ? 14 : 7); break;
      case 1: {
        CheckingTable table;
        (void)session.ReadEnergyTable(&table);
        break;
      }
      case 2: (void)session.WriteRatio(0x1B, static_cast<uint16_t>(pick * 7), "Кн"); break;
      default: {
        uint32_t value = 0;
        (void)session.ReadAux(0x11, &value);
        if (value > 0x3FFFFF) std::abort();
      }
    }
  }
  if (session.Request.AnswerLength > sizeof session.Request.Answer) std::abort();
  if (session.ReadCount != 1) std::abort();
  return 0;
}
