#pragma once
// The command menu of a meter tile (CntMenu1) and the operator's side of
// its commands: prompts, boxes and dialogs shown with the tile as owner,
// the answers' parameter-value windows and the Mercury reports.

#include <QObject>

#include <memory>
#include <string>

#include "radio/counters/tile_commands.h"

class QAction;
class QMenu;
class TFastIniFile;
class TFrameCnt;

namespace radio_counters {
class CounterWorkbench;
}

// Keeps the counters window family from covering a tile's dialog: the
// windows that stay on top lose the style for the scope's life.
class MODAL_WIN_CNT {
 public:
  MODAL_WIN_CNT();
  ~MODAL_WIN_CNT();
  MODAL_WIN_CNT(const MODAL_WIN_CNT&) = delete;
  MODAL_WIN_CNT& operator=(const MODAL_WIN_CNT&) = delete;

 private:
  bool cnts_ = false, info_ = false, table_ = false;
};

// The dialogs a tile's commands and answers show.
class TTileOperator final : public radio_counters::TileOperator {
 public:
  TTileOperator(TFrameCnt& tile, QAction* use_retrans) : tile_(tile), use_retrans_(use_retrans) {}
  radio_counters::CounterWorkbench* bench = nullptr;
  TFastIniFile* ini = nullptr;

  std::optional<std::string> AskValue(const std::string& caption, const std::string& value, int max_length,
                                      bool digits_only, bool password) override;
  std::optional<radio::RETRANS_ADDR> AskRoute() override;
  using radio_counters::TileOperator::Message;
  void Message(const std::string& title, const std::string& text, radio_counters::TileBoxIcon icon) override;
  bool Question(const std::string& title, const std::string& text) override;
  bool CheckAccess() override;
  std::optional<double> AskPressureCorrection() override;
  std::optional<std::pair<double, double>> AskDateInterval(double from, double to) override;
  std::optional<std::array<uint16_t, 6>> AskDateTime() override;
  std::optional<radio_counters::RadioSetupValues> EditRadioSetup(const radio_counters::RadioSetupValues& preset) override;
  void ShowParamValues(const radio_counters::MeterTile& tile, const std::string& title,
                       const std::vector<radio_counters::ParValRow>& rows) override;
  bool AddParamValues(const radio_counters::MeterTile& tile, const std::vector<radio_counters::ParValRow>& rows) override;
  void ShowPressureCorrection(const std::string& serial, const std::string& factor) override;
  int AskYesNoCancel(const std::string& title, const std::string& text) override;

 private:
  TFrameCnt& tile_;
  QAction* use_retrans_;
};

// Builds CntMenu1 on the tile; its items are named as the tile's menu
// items (pmParams, pmLobusPressure, ...).
QMenu* BuildTileMenu(TFrameCnt& tile);
// Shows and hides the items for the tile's meter kind (each time the menu
// opens).
void CntMenu1Popup(TFrameCnt& tile);
// A double click on the meter picture: the settings of a gas meter, the
// parameters of a counter block.
void Image1DblClick(TFrameCnt& tile);
// "Отчёт": the Mercury 203 (206) or 230 workbook, handed to the desktop's
// spreadsheet program; `save_as` (tests) saves it there instead.
bool TileReport(TFrameCnt& tile, const std::string& save_as = std::string());
// "Полученные параметры": Merc230.txt of the data folder, then opened.
void TileMerc230Params(TFrameCnt& tile, const std::string& folder);
