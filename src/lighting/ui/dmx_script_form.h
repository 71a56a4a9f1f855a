#pragma once
// "Редактор DMX сценария": a lighting script in a grid with one column per
// frame (rows: frame number, action, parameter, then one row per channel),
// frame and channel menus, a 44-colour palette, ".dst" script and ".pal"
// palette files, and the script played on the R-DMX controller through the
// open R-DMX window (20 ms timer; the controller does not keep the script).
// Settings in section "FormDmxScript".

#include <QDialog>
#include <array>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "lighting/dmx_frame.h"
#include "lighting/dmx_playback.h"
#include "lighting/dmx_script.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;
class QWidget;

namespace lighting_ui {

class TFormDmxScript final : public ormix_dialog {
 public:
  TFormDmxScript(QWidget* owner, const std::string& file_name);
  ~TFormDmxScript() override;

  void FormCreate();
  void RefreshGrid();
  // False (nothing changed) when the file could not be read.
  bool LoadScript();
  bool SaveScript();
  void NewScriptClick();
  void ChannelCountClick();
  void OpenClick();
  void SaveClick();
  void SaveAsClick();
  // The grid: a cell pressed (right: the frame or channel menu opens unless
  // `popup` is false), a cell's text typed, a double click.
  void CellPressed(int row, int column, bool right, bool popup = true);
  void CellTyped(int row, int column, const std::string& text);
  void CellDoubleClicked(int row, int column);
  void CopyFrameClick();
  void PasteFrameClick();
  void InsertFrameClick();
  void DeleteFrameClick();
  void FrameEditorClick();
  void FrameTypeClick(int action);
  void SingleDimmerClick();
  void RgbDimmerClick();
  void PaletteClick(int shape, bool right);
  void SwatchClick();
  void ApplyColor(uint32_t color);
  void StandardColoursClick();
  void LoadPaletteClick();
  void SavePaletteClick();
  void PlayClick();
  void StopClick();
  void ApplyFrameClick();
  void Timer1Timer();
  std::string StatusText(int panel) const;
  std::string Cell(int row, int column) const;

  lighting::DMX512FRAME_LIST Frames;
  lighting::DMX512FRAME CopyFrame;
  std::string FileName;
  int CurFrame = 0;
  int ClickCol = 0, ClickRow = 0;
  bool Modified = false;
  lighting::DmxPalette Palette{};
  lighting::DmxPlayer Player;

  QTableWidget* StringGrid1 = nullptr;
  QWidget* PanelTools = nullptr;
  QWidget* PanelPalitra = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* ImagePlay = nullptr;
  QPushButton* ShapeRGB = nullptr;
  std::array<QPushButton*, lighting::kDmxPaletteSize> ShapeColor{};
  QTimer* Timer1 = nullptr;
  QMenu* FrameMenu = nullptr;
  QMenu* ChannelMenu = nullptr;
  QAction *mPaste = nullptr, *mPalitra = nullptr, *mTools = nullptr, *mPlay = nullptr, *mStop = nullptr,
          *mApply = nullptr;
  std::array<QAction*, 5> mType{};

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  void ShowChannelColor();
  void PaintShape(int shape);
  void MarkCurrentColumn();
  void SetStatus(int panel, const std::string& text);
  lighting::DMX512FRAME* Current();
  bool refreshing_ = false;
  std::array<QLabel*, 2> status_{};
  QActionGroup* type_group_ = nullptr;
};

extern TFormDmxScript* FormDmxScript;

// Opens the editor modally on the file (empty: the last one of the
// settings) and frees it afterwards.
void ShowDmxScriptEditor(QWidget* owner, const std::string& file_name);

}  // namespace lighting_ui
