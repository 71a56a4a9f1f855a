#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <string>
#include <vector>

#include "support/artifact_png.h"
#include "support/layout_check.h"

namespace testsupport {

std::string Screenshot(QWidget& widget, const std::string& name) {
  // The sweep over every window test's picture: a text wider than its room
  // (a cell in view, a column head, a label, a button, the status line) is
  // cut or elided for the person who looks at the window, and fails the
  // test. A grid whose columns scroll sideways says so itself
  // (foundation::MarkColumnsScrollSideways); no picture is let off here.
  if (widget.isVisible()) {
    // The picture as a person sees it: the layouts that a change of a text
    // asked for are done first. A request climbs one nested layout (a tab
    // page, a stacked page) per round.
    const auto lay_out = [] {
      for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    lay_out();
    // A window fits its columns on the next turn of its event loop after a
    // change (a page shown, rows filled): a cut found before that work has
    // run is let settle for a few turns, as the person sees it a moment
    // later. A window that stays cut fails.
    std::vector<std::string> faults = TextFaults(&widget);
    for (int turn = 0; turn < 10 && !faults.empty(); ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      lay_out();
      faults = TextFaults(&widget);
    }
    for (const std::string& fault : faults)
      ADD_FAILURE() << "the picture \"" << name << "\" of " << widget.metaObject()->className() << " \""
                    << widget.windowTitle().toStdString() << "\" cuts a text: " << fault;
  }
  return SaveArtifactPng(widget.grab().toImage(), name);
}

}  // namespace testsupport
