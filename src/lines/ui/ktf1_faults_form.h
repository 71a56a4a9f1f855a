#pragma once
// "Список зафиксированных аварий платы KTF1": the faults the board has
// recorded, most recent first, with their texts; erasing, exporting, and
// the board's restart when the window closes. Works through the open board
// window.

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace lines {

class TFKtf1;

class TFKtf1Alr final : public QDialog {
 public:
  explicit TFKtf1Alr(TFKtf1* board_window);

  // "Обновить" and "Очистить".
  void Renew();
  void EraseList();

  QTableWidget* StringGrid1 = nullptr;
  QPushButton* ButtonRenew = nullptr;
  QPushButton* ButtonErase = nullptr;
  QPushButton* ButtonClose = nullptr;

 protected:
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;
  // The window widens, within the screen, until the longest fault text shows.
  void showEvent(QShowEvent* event) override;

 private:
  // Shares of the grid's width, none narrower than its head and texts.
  void ShareColumns();
  void ClearRows();
  TFKtf1* board_window_;
  bool closed_ = false;
};

}  // namespace lines
