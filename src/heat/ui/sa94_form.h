#pragma once
// The SA-94/2M heat meter window (form "FSa94"): the sixteen rows of the
// meter's current values, read on the heat meter frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/sa94_session.h"
#include "heat/ui/heat_meter_window.h"

class TFSa94 final : public heat::THeatMeterWindow {
 public:
  TFSa94(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFSa94() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::Sa94Session& session() { return *session_; }

  QAction* m1200 = nullptr;
  QAction* m2400 = nullptr;
  QAction* m4800 = nullptr;

 protected:
  void Tick() override;
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return session_->Values; }
  // A speed item clicked: the next poll opens the channel again.
  void SpeedItemClicked() override { session_->Channel.port_open = false; }

 private:
  std::unique_ptr<heat::Sa94Session> session_;
};

// The window while it is open (set by its opener).
extern TFSa94* FSa94;
