#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <string>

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
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const std::string& fault : TextFaults(&widget))
      ADD_FAILURE() << "the picture \"" << name << "\" of " << widget.metaObject()->className() << " \""
                    << widget.windowTitle().toStdString() << "\" cuts a text: " << fault;
  }
  return SaveArtifactPng(widget.grab().toImage(), name);
}

}  // namespace testsupport
