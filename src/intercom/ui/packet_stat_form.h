#pragma once
// TFormPackStat: the timing of the numbered UDP packets of a talk with the
// dispatch server, received or sent: the per-packet table with gaps, the
// text listing, the interval distribution as bars, the smallest jitter
// buffer, and clipboard copies.

#include <QDialog>

#include <vector>

#include "intercom/packet_statistic.h"

class QLabel;
class QListWidget;
class QTabWidget;
class QTreeWidget;

class PackStatBars;

class TFormPackStat final : public QDialog {
 public:
  explicit TFormPackStat(QWidget* owner);
  ~TFormPackStat() override;

  // Keeps the statistic and fills the window from a snapshot of it.
  void ShowStatistic(const intercom::PACKET_STATISTIC* statistic, bool received);
  void pmCopyClick();
  void pmTimeClick();
  void pmCSVClick();

  QLabel *LabelSendHdr = nullptr, *LabelCnt = nullptr, *LabelInterval = nullptr, *LabelHdrInterval = nullptr,
         *LabelMid = nullptr, *LabelLost = nullptr, *LabelLess = nullptr, *Label1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  PackStatBars* Chart1 = nullptr;

 protected:
  void done(int result) override;

 private:
  const intercom::PACKET_STATISTIC* statistic_ = nullptr;
  intercom::PackStatView view_;
};

// The bar series of the distribution.
class PackStatBars final : public QWidget {
 public:
  explicit PackStatBars(QWidget* parent) : QWidget(parent) {}
  std::vector<intercom::PackStatBar> bars;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
