#pragma once
// TKlbGraph: the window "Графики поверки" that collects charts as tab
// pages, one page per result set added: the verification window adds a
// results chart frame per "Добавить график", the calibration stand spline
// graphs. One window at most (`KlbGraph`), created on first use with the
// calling window as owner; it keeps its placement and frees itself when
// closed.

#include <QWidget>
#include <string>

class QTabWidget;
class TSplineGraph;

namespace gasverify_ui {

class TFrameGr;

class TKlbGraph final : public QWidget {
 public:
  explicit TKlbGraph(QWidget* owner);
  ~TKlbGraph() override;

  // A new tab page of the page control.
  QWidget* NewPage();
  // A page captioned `title` holding a new results chart frame named
  // "FrameGr" + the page count after adding.
  TFrameGr* AddFrameGrPage(const std::string& title);
  // A page captioned `title` holding a new spline graph filling it.
  TSplineGraph* AddGraphPage(const std::string& title);

  QTabWidget* PageControl1 = nullptr;

 private:
  void closeEvent(QCloseEvent* event) override;
};

extern TKlbGraph* KlbGraph;

}  // namespace gasverify_ui
