#pragma once
// Graph windows of the KIO modules: one value of one module over time (the
// concentration, line voltage or current of a channel, or the module's link
// quality) drawn by the chart frame TFrameKioGraph. The KIO window keeps the
// open ones in a KIO_GRAPH_LIST and feeds them after every poll.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "gas/kio_registers.h"

class TFrameKioGraph;

namespace gas_ui {

// Graph indices: 0..11 concentration, 12..23 voltage, 24..35 current of a
// channel, 36 (any value above 35) the link quality.
inline constexpr int kKioGraphVoltage = 12;
inline constexpr int kKioGraphCurrent = 24;
inline constexpr int kKioGraphLink = 36;

std::string KioGraphTitle(int index);
// "КИО A=5 (канал 3)"; the link-quality graph has no channel part.
std::string KioGraphCaption(int address, int index);
// "График тока в канале 2 А=17".
std::string KioGraphMenuText(int address, int index);
inline int KioGraphTag(int address, int index) { return address * 256 + index; }
// The local date and time as days since 1899-12-30.
double KioNowDateTime();

class TFormKioGraph : public ormix_dialog {
 public:
  TFormKioGraph(QWidget* owner, int index, int address);
  ~TFormKioGraph() override;

  void AddPoint(double time, double value);
  std::string MenuText() const { return KioGraphMenuText(address_, index_); }
  int address() const { return address_; }
  int index() const { return index_; }
  int Tag() const { return KioGraphTag(address_, index_); }
  TFrameKioGraph* frame() { return frame_; }
  // Called from the closing steps (not when the list destroys the window).
  std::function<void(TFormKioGraph*)> on_close;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int address_;
  int index_;
  TFrameKioGraph* frame_ = nullptr;
};

class KIO_GRAPH_LIST {
 public:
  explicit KIO_GRAPH_LIST(QWidget* owner) : owner_(owner) {}
  ~KIO_GRAPH_LIST() { Clear(); }
  KIO_GRAPH_LIST(const KIO_GRAPH_LIST&) = delete;
  KIO_GRAPH_LIST& operator=(const KIO_GRAPH_LIST&) = delete;

  int Count() const { return static_cast<int>(windows_.size()); }
  TFormKioGraph* Get(int index) const;
  int IndexOf(const TFormKioGraph* window) const;
  TFormKioGraph* Find(int address, int index) const;
  void DeleteAt(int index);
  void Remove(TFormKioGraph* window);
  // Destroys every window without its closing steps.
  void Clear();
  // The open window of (address, index) unchanged, or a new one, named
  // "FormKioGraph" + a running number, listed and shown.
  TFormKioGraph* Open(int address, int index);
  // Given to every new window.
  std::function<void(TFormKioGraph*)> on_close;

 private:
  QWidget* owner_;
  std::vector<TFormKioGraph*> windows_;
  int counter_ = 0;
};

// After a poll of `address`: with a good block every valid channel feeds
// its three graphs; the link-quality graph gets `quality` (0 after a failed
// poll) in every case.
void FeedKioGraphs(const KIO_GRAPH_LIST& list, int address, bool polled, const gas::KioBlock& block,
                   double quality, double time);

}  // namespace gas_ui
