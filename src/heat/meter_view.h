#pragma once
// What the heat meter sessions need of their window.

#include <string>

namespace heat {

class MeterView {
 public:
  virtual ~MeterView() = default;
  // The window's error report: the poll timer stops, status panel 1 takes
  // the text and, where the window shows one, the box "ВНИМАНИЕ".
  virtual void ReportError(const std::string& text) = 0;
  virtual void SetStatus(int panel, const std::string& text) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // Shows the rows, repaints the grid and lets pending messages run once.
  virtual void Refresh() = 0;
};

}  // namespace heat
