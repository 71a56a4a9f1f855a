#pragma once
// TFDIZfrt, "Редактор параметров блока ЗФР-Т": the key lines of one lift
// dispatch block (ZFRT) of DEVICE.INI on five pages; OK rewrites the
// block's body from them.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "recorder/zfrt_block.h"

class QButtonGroup;
class QCheckBox;
class QLabel;

namespace Ui {
class TFDIZfrt;
}

namespace recorder {

class TFDIZfrt final : public QDialog {
  Q_OBJECT

 public:
  // Reads the block (the `ordinal`-th block line, at `address`) of the file
  // at once; Loaded() is false, after the message, when it cannot.
  TFDIZfrt(QWidget* owner, int ordinal, int32_t address, const std::string& path, const std::string& temp_path);
  ~TFDIZfrt() override;

  bool Loaded() const { return loaded_; }
  ZfrtSettings Settings() const;
  void SetSettings(const ZfrtSettings& settings);
  QString StatusText(int panel) const;

  void ButtonStandartClick();
  void ButtonNoStopClick();
  // Rewrites the file; closes with OK unless the block is not found.
  void BitBtnOKClick();

 private:
  void FormCreate();

  std::unique_ptr<Ui::TFDIZfrt> ui_;
  int ordinal_;
  int32_t address_;
  std::string path_;
  std::string temp_path_;
  bool loaded_ = false;
  std::array<QCheckBox*, 8> inversion_{};
  std::array<QCheckBox*, 8> alarm_{};
  QButtonGroup* userto_ = nullptr;
  QButtonGroup* userod_ = nullptr;
  QButtonGroup* debug_ = nullptr;
  std::array<QLabel*, 2> panels_{};
};

}  // namespace recorder
