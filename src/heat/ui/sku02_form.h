#pragma once
// The SKU-02 heat meter window (form "SKU02Form") on the heat meter frame:
// a four-step poll (parameters asked, parameters taken, clock asked, clock
// taken) one step a tick at 9600 Bd, the 27 rows, the clock answer's debug
// files "Sku_ans.dat" and "Sku_ans.ks" in the data folder, placement and
// column widths in "position.ini". No menu, no journal.

#include <cstdint>
#include <string>
#include <vector>

#include "heat/meter_channel.h"
#include "heat/sku02_meter.h"
#include "heat/ui/heat_meter_window.h"
#include "link/controller_connection.h"

class TSKU02Form final : public heat::THeatMeterWindow {
 public:
  TSKU02Form(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TSKU02Form() override;

  bool DataFresh() const override { return data_fresh_; }
  // A failure: panel 0 and back to step 0; the timer keeps running.
  void ReportError(const std::string& text) override;
  int Step() const { return step_; }
  uint32_t Number() const { return number_; }
  bool NumberValid() const { return number_valid_; }

 protected:
  void Tick() override;
  void FormClose() override;
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return values_; }

 private:
  bool Send(uint8_t command, const std::string& failure);
  // The bytes waiting (at most 256), read; false after the report.
  bool Take(std::vector<uint8_t>* bytes);
  heat::MeterChannel channel_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;  // the retry question's switch before the window
  uint32_t number_ = 0;
  bool number_valid_ = false;
  int step_ = 0;
  bool data_fresh_ = false;
  std::vector<std::string> values_;
};
