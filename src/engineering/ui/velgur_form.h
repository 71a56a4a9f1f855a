#pragma once
// "Регулятор ВЕЛГУР": the service window of a VELGUR-020 heat regulator on
// the current connection's pass-through port, over the regulator's own
// frames. It reads the mode, alarms, pumps, sensors and six temperatures
// (when shown and on "Обновить"), finds regulators by address or over the
// whole network, and lists every exchange byte by byte when asked. No
// timer: every exchange starts from a button, a menu item or the showing.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "engineering/velgur_session.h"
#include "link/serial_log.h"

class QAction;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace Ui {
class TFormVelgur;
}

namespace engineering_ui {

class TFormVelgur final : public devkit::TPollWindow {
 public:
  TFormVelgur(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFormVelgur() override;

  void ReadParameters();
  void mAddressClick();
  void ChoosePause(int ms);
  void ChooseSpeed(int item);
  void mClearTestClick();

  engineering::VelgurSession& session() { return session_; }
  SERIAL_LOG& journal() { return journal_; }
  std::string Cell(int column, int row) const;
  uint32_t FixedColour() const { return fixed_colour_; }

  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QListWidget* ListBox2 = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  std::array<QAction*, 3> mPause{};  // 250, 500, 1000 ms
  std::array<QAction*, 7> mSpeed{};
  QAction* mAddress = nullptr;
  QAction* mEcho = nullptr;
  QAction* mRead = nullptr;
  QAction* mClearTest = nullptr;
  QAction* mSearchAddress = nullptr;
  QAction* mSearchNetwork = nullptr;

 protected:
  void Tick() override {}
  void FormClose() override;
  void showEvent(QShowEvent* event) override;

 private:
  // Runs `exchanges` with the window's events taken while the regulator is
  // awaited (devkit/ui/pumped_waits.h); Esc and close end them at once.
  void RunExchange(const std::function<void()>& exchanges);
  void ReadParametersNow();
  void BuildMenus();
  void LoadSettings();
  void ShowValues();

  std::unique_ptr<Ui::TFormVelgur> ui_;
  engineering::VelgurSession session_;
  SERIAL_LOG journal_;
  uint32_t fixed_colour_ = 0xC0C0C0;
  bool first_show_ = true;
  bool used_ = false;
  bool exchanging_ = false;
};

// The main window's "aVelgur".
void RegisterVelgurWindows();

}  // namespace engineering_ui
