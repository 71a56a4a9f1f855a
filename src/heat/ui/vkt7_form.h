#pragma once
// The ВКТ-7 window (form "VKT_7_form"): the calculator's version, model and
// serial number, read once when the window opens and again on "Обновить",
// over the connection the registry instrument opened.

#include <QDialog>

#include <string>

class QLabel;
class QMenuBar;
class QStatusBar;
class QTableWidget;
class QToolButton;
class TZVDConnection;
class device_VKT;
class rs_device;

namespace heat {

class TVKT_7_form final : public QDialog {
 public:
  TVKT_7_form(QWidget* owner, TZVDConnection* connection, device_VKT& device);
  // Saves the placement.
  ~TVKT_7_form() override;

  // The read: the identification answer into rows 1..3, or the reason into
  // the status panel (the rows keep their values).
  void SpeedButtonRenewClick();

  QTableWidget* param_list = nullptr;
  QWidget* Panel1 = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QStatusBar* status_bar = nullptr;
  QMenuBar* MainMenu1 = nullptr;

 private:
  void SetCell(int row, int column, const std::string& text);

  TZVDConnection* connection_;
  device_VKT& device_;
  std::string version_, model_, serial_;
};

// The registry's opener of the ВКТ-7 (type 4), on the connection the
// instrument opened for its window (device_VKT::window_connection).
void OpenVkt7Meter(QWidget* main_window, rs_device& device);

}  // namespace heat
