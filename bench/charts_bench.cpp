// Drawing costs of the graphic controls: the rolling graph fed at 1,000
// samples a second (each sample repaints it at 800 x 400), and charts of
// 100,000 points redrawn whole (the spline graph control and the value
// chart frame drawn by the module of late charts on Qt Charts).
//
// links: ormix_foundation_ui

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "benchmark_flags.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/frame_kio_graph.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/spline_graph.h"
#include "qt_bench_main.h"

namespace {

// One sample per iteration into a shown frame: the store shifts and the
// paint box repaints synchronously, as with a live radio link.
void BM_RollingGraphSampleAndRepaint(benchmark::State& state) {
  TFrameGraph frame(nullptr);
  frame.resize(800, 400);
  frame.MaxValue = 127;
  frame.Kind = static_cast<int>(state.range(0));
  frame.show();
  QApplication::processEvents();
  int i = 0;
  for (auto _ : state) {
    frame.AddValue((i * 37) % 128, i % 100 == 0 ? 0x0000FF : frame_graph::kNoColor);
    ++i;
  }
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The picture alone, into an image of 800 x 400 with a full store.
void BM_RollingGraphRender(benchmark::State& state) {
  TFrameGraph frame(nullptr);
  frame.resize(800, 400);
  frame.MaxValue = 127;
  for (int i = 0; i < 10000; ++i) frame.AddValueAt((i * 37) % 128, frame_graph::kNoColor, 46000 + i / 86400000.0);
  for (auto _ : state) benchmark::DoNotOptimize(frame.Render(800, 400));
}

void BM_SplineGraph100kPoints(benchmark::State& state) {
  TSplineGraph graph(nullptr);
  graph.resize(800, 400);
  SLINE* line = graph.AddLine();
  line->Spline = false;
  line->ShowPoints = state.range(0) != 0;
  line->PointSize = 4;
  for (int i = 0; i < 100000; ++i) line->AddPoint(i, std::sin(i / 500.0) * 100);
  for (auto _ : state) benchmark::DoNotOptimize(graph.Render());
}

void BM_ValueChart100kPoints(benchmark::State& state) {
  TFrameKioGraph frame(nullptr);
  frame.resize(800, 400);
  QList<QPointF> points;
  points.reserve(100000);
  const double start = 1.7e12;
  for (int i = 0; i < 100000; ++i) points.append(QPointF(start + i * 1000.0, std::sin(i / 500.0) * 100));
  frame.Chart->Replace(0, points);
  frame.Chart->SetSeriesMarkers(0, 0);
  frame.pmAutoClick();
  for (auto _ : state) benchmark::DoNotOptimize(chart_pictures::ChartImage(frame.Chart));
}

}  // namespace

ORMIX_BENCHMARK(BM_RollingGraphSampleAndRepaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
ORMIX_BENCHMARK(BM_RollingGraphRender)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_SplineGraph100kPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
ORMIX_BENCHMARK(BM_ValueChart100kPoints)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
