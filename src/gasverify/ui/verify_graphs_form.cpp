/*
 * Collects chart widgets as tab pages in a top-level window that Qt deletes after it closes.
 * NewPage makes an empty page; the two Add methods caption it, fill it with a chart and bring it
 * to the front. The constructor restores the placement that closeEvent saves, but does not set
 * KlbGraph.
 */
#include "gasverify/ui/verify_graphs_form.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "foundation/ui/spline_graph.h"
#include "foundation/ui/window_params.h"
#include "gasverify/ui/frame_gr.h"

namespace gasverify_ui {

TKlbGraph* KlbGraph = nullptr;

TKlbGraph::TKlbGraph(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("KlbGraph");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Графики поверки"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);
  resize(900, 600);
  LoadFormParams(this);
}

TKlbGraph::~TKlbGraph() {
  if (KlbGraph == this) KlbGraph = nullptr;
}

void TKlbGraph::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  // Deletion on close is deferred by Qt, so the global is cleared here already; the destructor
  // repeats it for a window destroyed without a close event.
  if (KlbGraph == this) KlbGraph = nullptr;
  QWidget::closeEvent(event);
}

QWidget* TKlbGraph::NewPage() {
  auto* page = new QWidget(PageControl1);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1->addTab(page, QString());
  return page;
}

TFrameGr* TKlbGraph::AddFrameGrPage(const std::string& title) {
  QWidget* page = NewPage();
  PageControl1->setTabText(PageControl1->indexOf(page), foundation::U(title));
  auto* frame = new TFrameGr(page);
  // The count includes the page just added and pages of both kinds: a frame added after one spline
  // page is "FrameGr2".
  frame->setObjectName(QString("FrameGr%1").arg(PageControl1->count()));
  page->layout()->addWidget(frame);
  PageControl1->setCurrentWidget(page);
  return frame;
}

TSplineGraph* TKlbGraph::AddGraphPage(const std::string& title) {
  QWidget* page = NewPage();
  PageControl1->setTabText(PageControl1->indexOf(page), foundation::U(title));
  auto* graph = new TSplineGraph(page);
  page->layout()->addWidget(graph);
  PageControl1->setCurrentWidget(page);
  return graph;
}

}  // namespace gasverify_ui
