#pragma once
// "Тестирование качества радиосвязи с блоками": the radio link-quality test
// window, so far as the key-fob list uses it. Its blocks are added with
// AddBlock; the workbench hands it every key-fob packet (OnBlockAnswer),
// whose reception level it records per block and shows in its grid as
// levels and their mean. Sending test commands to meters, the
// retransmitter and the exports are not part of this window yet: a block is
// added with sending off.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "radio/counters/link_test.h"
#include "radio/received_packet.h"

class QAction;
class QMenu;
class QTableWidget;
class TFastIniFile;

class TCntsTest final : public QWidget {
 public:
  // `ini`: the settings file (ParamsIni when null).
  explicit TCntsTest(QWidget* owner, TFastIniFile* ini = nullptr);
  ~TCntsTest() override;

  // A block (number in bits 0..15, year in 16..23) gets its grid row.
  void AddBlock(uint32_t id, bool send);
  // A key-fob packet ('8'..';'), received or replayed.
  void OnBlockAnswer(const BUFFER_PACKET& packet);
  int BlockCount() const { return static_cast<int>(tests_.size()); }
  const radio_counters::BLOCKTEST& Block(int index) const { return *tests_[static_cast<size_t>(index)]; }
  void ShowRow(int row);

  QTableWidget* StringGrid1;
  QMenu* PopupMenu1;
  QAction* pmShowDb;
  QAction* pmUseMax;
  QAction* pmUseBrelok;
  bool stopped = false;
  int max_packets = 10;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TFastIniFile* ini_;
  std::vector<std::unique_ptr<radio_counters::BLOCKTEST>> tests_;
};

// The link test window while it exists, else null.
extern TCntsTest* CntsTest;
