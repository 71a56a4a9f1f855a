#pragma once
// TFnvParamsForm: the controller settings window. It edits the controller's
// poll-parameter block, one field a byte; "По умолчанию" fills the block's
// defaults; OK writes the fields back into the block the caller passed.

#include <QDialog>

#include <array>

#include "site/controller_records.h"

class QPushButton;
class QSpinBox;

class TFnvParamsForm final : public QDialog {
 public:
  TFnvParamsForm(QWidget* owner, SFnvParams& params);

  // The fields shown now, as a block.
  SFnvParams Edited() const;

  std::array<QSpinBox*, 16> Fields{};
  QPushButton* DefaultButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  void Show(const SFnvParams& params);
  SFnvParams& params_;
};
