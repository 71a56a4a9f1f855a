#pragma once
// The ELSI-T-2000 window (form "FElsi2K") on the heat meter frame: it only
// listens at 1200 Bd for the meter's 90-byte block, shows its 22 values,
// says after 19 quiet ticks that no data came, and keeps its placement and
// column widths in "position.ini". No menu, no journal, no message boxes.

#include <cstdint>
#include <string>
#include <vector>

#include "heat/elsi_block.h"
#include "heat/meter_channel.h"
#include "heat/ui/heat_meter_window.h"

class TFElsi2K final : public heat::THeatMeterWindow {
 public:
  TFElsi2K(QWidget* owner, uint8_t port);
  ~TFElsi2K() override;

  bool DataFresh() const override { return data_fresh_; }
  // Status messages only.
  void ReportError(const std::string& text) override { SetPanel(1, text); }
  void Refresh() override;
  void CheckBoxAutoClick();
  void ElsiRenewClick();
  int WaitCount() const { return wait_count_; }

 protected:
  void Tick() override;
  void FormClose() override;
  std::vector<std::string> RowNames() const override { return {}; }
  const std::vector<std::string>& RowValues() const override { return values_; }

 private:
  void ShowBlock(const heat::ElsiBlock& block);
  heat::MeterChannel channel_;
  bool data_fresh_ = false;
  int wait_count_ = 0;
  // The bytes after the last block found, up to one block less a byte: a
  // block that the meter was still sending when a read came is completed
  // by the next read instead of being lost.
  std::vector<uint8_t> carry_;
  std::vector<std::string> names_;
  std::vector<std::string> values_;
};
