#pragma once
// TFormLobusArchive: the daily or monthly archive of one LOBUS radio gas
// meter, filled record by record while the counter frame reads it over
// radio; the grid is exported, the records saved as JSON text, and the
// same JSON handed on for the archive upload.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gasverify/lobus_archive.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace gasverify_ui {

class TFormLobusArchive final : public QWidget {
 public:
  // `meter_number_text`: the counter frame's number text, for the monthly caption.
  TFormLobusArchive(QWidget* owner, gasverify::LobusView view, uint32_t meter_id,
                    const std::string& meter_number_text = {});

  gasverify::LobusArchive& Archive() { return archive_; }
  int NextRecord();
  int NextMonthRecord();
  // The counter frame's answers (see LobusArchive); the grid follows.
  std::optional<int> TakeDailyAnswer(std::span<const uint8_t> packet);
  std::optional<gasverify::LobusArchive::RegisterRequest> TakeMonthlyReply(std::span<const uint8_t> packet);
  // The archive JSON; led by the meter's own object (and the monthly "mf"
  // taken from its model) when the counters window knows the meter.
  std::string BuildArchiveJson(bool pretty) const;

  // "Сохранить JSON": asks for the file and writes the pretty JSON; false
  // when nothing was written (cancelled, or refused by the disk: told).
  bool mSaveJSONClick();
  void ButtonToFumeVaultClick();
  void RadioGroupIdClick(int item);

  QTableWidget* StringGrid1;
  QLabel* StatusPanels[4];
  QWidget* PanelFumeVault;
  QPushButton* ButtonToFumeVault;
  QGroupBox* RadioGroupId;
  QButtonGroup* RadioGroupIdButtons;
  QMenu* PopupMenu;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The columns by shares of the window's width, each in view.
  void FitColumns();
  void ShowRows();
  void ShowFumeVaultChoice();
  void Timer1Timer();

  gasverify::LobusArchive archive_;
  QTimer* Timer1;
  int open_countdown_ = 0;
  std::string saved_file_;
};

// The counter frame's "Прочитать все ...": makes the meter's archive window
// of the view, shows it and gives the first daily record to ask for (0; the
// monthly read starts at month 1, given as 1); brings an open one to the
// front and gives nothing.
std::optional<int> OpenLobusArchive(QWidget* owner, uint32_t meter_id, bool daily, const std::string& number_text);

// The open archive window of the meter (low 24 bits of `meter_id`) and view, or null.
TFormLobusArchive* FindLobusArchiveForm(uint32_t meter_id, gasverify::LobusView view);

}  // namespace gasverify_ui
