#pragma once
// The two exchange spy windows. Each is made hidden for the main window on
// its first use and stays hidden until the operator opens it. While a window is
// shown it is the registered sink of its spy hook and every exchange of the
// current connection appears in it as it happens; while hidden it is not
// registered, so a connection's report costs one atomic load. Its append
// operations also work when called directly on a hidden window.

#include <QWidget>

#include <cstdint>
#include <string>

#include "link/exchange_spy.h"

class QPlainTextEdit;
class QPushButton;

namespace controllers_ui {

// Lines a spy keeps; older ones scroll away.
inline constexpr int kSpyLineLimit = 5000;

// A plain window with a read-only text pane and a clear button, registered
// as a spy sink while shown.
class SpyWindowBase : public QWidget {
 public:
  explicit SpyWindowBase(QWidget* owner, const QString& caption);
  // The shown lines, oldest first.
  QStringList Lines() const;
  void Clear();

 protected:
  void AppendLine(const QString& line);
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Registers (true) or removes (false) this window's sink.
  virtual void Register(bool on) = 0;

  QPlainTextEdit* Memo = nullptr;
  QPushButton* ClearButton = nullptr;
};

}  // namespace controllers_ui

// The line spy: one line a line exchange.
//   "A=005 D=00 C=12 -> 0003 ----"  then " ОШИБКА [39] <text>" when the
// connection's last error is set.
class TSpyForm final : public controllers_ui::SpyWindowBase, public LineSpySink {
 public:
  explicit TSpyForm(QWidget* owner);
  ~TSpyForm() override;
  void AddLineExchange(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1, uint16_t answer2,
                       int32_t last_error) override;

 protected:
  void Register(bool on) override;
};

// The controller exchange spy: "> " sent bytes, "< " received bytes (hex),
// "> 05 < 05" for one byte and its answer ("< --" without one), and the
// connection's text lines as they are.
class TFnvSpyForm final : public controllers_ui::SpyWindowBase, public ControllerSpySink {
 public:
  explicit TFnvSpyForm(QWidget* owner);
  ~TFnvSpyForm() override;
  void AddBytes(const uint8_t* sent, int32_t sent_count, const uint8_t* received, int32_t received_count) override;
  void AddByte(uint8_t sent, uint16_t received) override;
  void AddText(const std::string& text) override;

 protected:
  void Register(bool on) override;
};
