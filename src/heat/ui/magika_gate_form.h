#pragma once
// The MAGIKA heat meter window through the RS232-RS232 gateway (form
// "MagikaGateForm"): the MAGIKA window's layout, journal and exports, with
// the identity, settings and current values read from the gateway's cells
// at the press of "Текущие" and the daily archive by its template at the
// press of "Архив". The exchanges are the session's (heat/magika_gate.h).

#include <cstdint>
#include <memory>
#include <string>

#include "heat/magika_gate.h"
#include "heat/ui/magika_form.h"

class TMagikaGateForm final : public TMagikaWindow {
 public:
  TMagikaGateForm(QWidget* owner, uint8_t port);
  ~TMagikaGateForm() override;

  heat::MagikaGateSession& session() { return *session_; }

  void CurrentToolButtonClick() override;
  void ArchToolButtonClick() override;

 private:
  std::string Caption() const override { return session_->Caption(); }

  std::unique_ptr<heat::MagikaGateSession> session_;
};

// The window while it is open (set by its opener).
extern TMagikaGateForm* MagikaGateForm;
