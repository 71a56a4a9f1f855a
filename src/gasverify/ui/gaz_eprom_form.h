#pragma once
// "Содержимое EPROM": the hex dump window of 256 bytes of a wired gas
// meter's EPROM or of one RAM bank, 16 bytes a row. A cell shows its byte
// once it arrived; a click shows the cell's address, byte and the 16-bit
// word starting there. Stays on top; deleted when closed.

#include <QDialog>

#include <array>
#include <cstdint>

#include "foundation/ui/ormix_dialog.h"

class QLabel;
class QTableWidget;

namespace gasverify_ui {

class TFormEprom final : public ormix_dialog {
 public:
  explicit TFormEprom(QWidget* owner);
  ~TFormEprom() override;

  void SetBaseAddress(uint32_t address);
  void SetByte(int index, uint8_t value);
  // A click on the cell at (column, row), both 1..16.
  void CellClick(int column, int row);

  uint32_t BaseAddress() const { return base_; }
  QString PanelText(int panel) const;

  QTableWidget* StringGrid1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowTitles();

  std::array<uint8_t, 256> bytes_{};
  std::array<bool, 256> filled_{};
  uint32_t base_ = 0;
  std::array<QLabel*, 3> panels_{};
};

}  // namespace gasverify_ui
