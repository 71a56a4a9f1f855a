#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/artifact_png.h"
#include "support/layout_check.h"

namespace testsupport {

namespace {

// The test programs whose window tests the sweep has been run over and
// whose windows were mended: a picture there that cuts a text fails. In the
// other programs each cut text is reported (standard error and
// <build folder>/cut_texts.txt, "cut text: ..." lines) until their windows
// are mended and the program (or the mended window's pictures) is added
// here.
constexpr const char* kSweptPrograms[] = {"lines_gui_tests",  "heat_ui_gui_tests", "electricity_ui_gui_tests",
                                          "lift_gui_tests",   "editors_gui_tests", "radio_bench_gui_tests",
                                          "network_ui_gui_tests", "engineering_ui_gui_tests",
                                          "radionet_map_gui_tests",
                                          "radionet_positions_gui_tests",
                                          "intercom_ui_gui_tests",
                                          "radionet_scanner_gui_tests",
                                          "radionet_lora_gui_tests",
                                          "radio_viewer_gui_tests",
                                          "lighting_ui_device_tests",
                                          "recorder_gui_tests",
                                          "instruments_ui_gui_tests", "shell_gui_tests", "panels_gui_tests",
                                          "gasverify_gui_tests", "gasverify_device_tests", "logger_ui_gui_tests",
                                          "gasstand_gui_tests",
                                          "multiline_gui_tests", "lighting_ui_gui_tests",
                                          "radio_counters_ui_gui_tests", "radio_fobs_gui_tests"};

// Pictures of windows in the other programs that were mended: they fail
// on a cut text as well.
constexpr const char* kMendedPictures[] = {"heat_vist_modbus_common", "heat_vist_modbus_system",
                                           "heat_vist_modbus_record", "heat_vist_modbus_layout",
                                           "heat_vist_modbus_search", "heat_km5_window",
                                           "heat_magika_archive", "heat_magika_gate_archive",
                                           "heat_magika_window", "heat_sa94_window",
                                           "heat_tem106_archive", "heat_tem106_window",
                                           "heat_term02_old_window", "heat_vist_window",
                                           "heat_wehrle2_window", "sv200_window_current",
                                           "tem104_window_current", "term02_window_new",
                                           "vt200_window_archive", "vt200_window_current",
                                           "dir_form"};

// Pictures in the swept programs that cut a column, a cell or a control
// outside the part of the window on screen, found since the sweep looks at
// that part, and not yet mended: each cut is reported (as in the other
// programs) until the window is mended and its picture taken off this list.
constexpr const char* kPendingPictures[] = {
    // Archives of many columns (a month's days, a record's every value),
    // wider than any screen: they scroll sideways.
    "heat_magika_archive", "heat_magika_gate_archive", "heat_tem106_archive", "heat_wehrle2_monthly"};

bool Pending(const std::string& picture) {
  for (const char* pending : kPendingPictures)
    if (picture == pending) return true;
  return false;
}

bool SweptProgram() {
  const std::string program = program_invocation_short_name;
  for (const char* swept : kSweptPrograms)
    if (program == swept) return true;
  return false;
}

bool Mended(const std::string& picture) {
  for (const char* mended : kMendedPictures)
    if (picture == mended) return true;
  return false;
}

void Report(const std::string& line) {
  std::fprintf(stderr, "cut text: %s\n", line.c_str());
  const char* folder = std::getenv("ORMIX_BINARY_DIR");
  const std::string path = std::string(folder ? folder : ".") + "/cut_texts.txt";
  if (std::FILE* file = std::fopen(path.c_str(), "a")) {
    std::fprintf(file, "%s %s\n", program_invocation_short_name, line.c_str());
    std::fclose(file);
  }
}

}  // namespace

std::string Screenshot(QWidget& widget, const std::string& name) {
  // The sweep over every window test's picture: a text wider than its room
  // (a cell in view, a column head, a label, a button, the status line) is
  // cut or elided for the person who looks at the window.
  if (widget.isVisible()) {
    // The picture as a person sees it: the layouts that a change of a text
    // asked for are done first. A request climbs one nested layout (a tab
    // page, a stacked page) per round.
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const bool fails = (SweptProgram() || Mended(name)) && !Pending(name);
    for (const std::string& fault : TextFaults(&widget)) {
      const std::string line = "the picture \"" + name + "\" of " + widget.metaObject()->className() + " \"" +
                               widget.windowTitle().toStdString() + "\" cuts a text: " + fault;
      if (fails)
        ADD_FAILURE() << line;
      else
        Report(line);
    }
  }
  return SaveArtifactPng(widget.grab().toImage(), name);
}

}  // namespace testsupport
