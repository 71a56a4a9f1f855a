#pragma once
// The graph windows of the ТОРВИН-Д sensors window: one quantity of one
// sensor over time (0 temperature, 1 humidity, 2 pressure, 3 link
// quality). TORVIND_GRAPH_LIST keeps them; at most one window per serial
// number and quantity is open. A window frees itself when it closes and
// tells the list first.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "gas/torvin_registers.h"

class TFrameKioGraph;

namespace gas_ui {

// The caption of the "Окно" menu: "Температура ", "Влажность ", "Давление "
// or "Качество связи " and the serial's hex text.
std::string TorvinGraphCaption(const gas::TorvinSerial& serial, int kind);
// The present moment as a date-time value (days since 1899-12-30, local).
double TorvinNowDateTime();

class TFormTorvinDGraph : public ormix_dialog {
 public:
  TFormTorvinDGraph(QWidget* owner, const gas::TorvinSerial& serial, int kind);
  void AddPoint(double time, double value);
  const gas::TorvinSerial& serial() const { return serial_; }
  int kind() const { return kind_; }
  std::string Caption() const { return TorvinGraphCaption(serial_, kind_); }
  TFrameKioGraph* frame() const { return frame_; }
  std::function<void(TFormTorvinDGraph*)> on_close;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  gas::TorvinSerial serial_;
  int kind_;
  TFrameKioGraph* frame_ = nullptr;
};

class TORVIND_GRAPH_LIST {
 public:
  explicit TORVIND_GRAPH_LIST(QWidget* owner = nullptr) : owner_(owner) {}
  ~TORVIND_GRAPH_LIST() { Clear(); }
  TORVIND_GRAPH_LIST(const TORVIND_GRAPH_LIST&) = delete;
  TORVIND_GRAPH_LIST& operator=(const TORVIND_GRAPH_LIST&) = delete;

  int Count() const { return static_cast<int>(windows_.size()); }
  TFormTorvinDGraph* GetGraph(int index) const;
  int IndexOf(const TFormTorvinDGraph* window) const;
  TFormTorvinDGraph* Find(const gas::TorvinSerial& serial, int kind) const;
  // The open window of that serial and kind, or a new one shown.
  TFormTorvinDGraph* Open(const gas::TorvinSerial& serial, int kind);
  void Remove(TFormTorvinDGraph* window);
  void DeleteAt(int index);
  void DeleteOfSerial(const gas::TorvinSerial& serial);
  void Clear();

  std::function<void(TFormTorvinDGraph*)> on_close;

 private:
  QWidget* owner_;
  std::vector<TFormTorvinDGraph*> windows_;
  int counter_ = 0;
};

}  // namespace gas_ui
