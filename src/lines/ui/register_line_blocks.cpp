#include "lines/ui/register_line_blocks.h"

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device.h"
#include "lines/device_zodv.h"
#include "lines/ui/all_test_form.h"
#include "lines/ui/block_windows.h"
#include "lines/ui/kza_test_form.h"
#include "lines/ui/register_adapter_boards.h"
#include "lines/ui/search_form.h"
#include "lines/ui/table_row_windows.h"
#include "lines/ui/za_test_form.h"
#include "lines/ui/zodv_setup_form.h"

namespace lines {

// The registered ЗОД-В instrument's window: over the main window, at line
// address 1 whatever the connection's line, modal, deleted when it closes.
void ShowZodvInstrumentWindow(QWidget* main_window) {
  auto form = std::make_unique<TZodvSetupForm>(main_window, kZodvLineAddress);
  ZodvSetupForm = form.get();
  foundation::ExecModal(*form);
  form.reset();
  ZodvSetupForm = nullptr;
}

// The registry's КЗА panel: the direct test on the line its connection
// gave, with the instrument's name and its settings folder for the names
// files; the first serial setting is the test's speed item (absent: the
// link is set up at 19200).
static void ShowKzaInstrumentWindow(QWidget* main_window, rs_device& device, int32_t line) {
  KzaDirectTest::Params params;
  params.object_name = device.get_name().value;
  params.address = static_cast<uint8_t>(line);
  params.point = 0;
  params.dispatcher = 0;
  params.signal_count = 256;
  params.names_folder = device.get_dir().value + "/";
  params.mode = device.connection.settings[0];
  TKZATestForm2 window(main_window, params);
  foundation::ExecModal(window);
}

}  // namespace lines

void lines::RegisterLineBlocks() {
  const devkit::MenuPath menu(devkit::kFnvMenu);
  devkit::AddSeparator(menu);
  devkit::AddSiteEntry(menu, "aFindDevice", "Поиск устройств ...", &lines::FindLineDevices);
  devkit::AddSiteEntry(menu, "aViewFind", "Список найденных датчиков ...", &lines::ViewFoundDevices);
  // The command window works on the connection, selected site or not.
  devkit::AddMenuEntry(menu, "aTestDevice", QString::fromUtf8("Ручной тест..."), [](const devkit::MenuContext& context) {
    lines::TestDeviceByHand(context.main_window, context.site_index);
  });
  devkit::AddSiteEntry(menu, "aKZAfromFNV", "Сигналы КЗА из ФНВ ...", &lines::OpenKzaSignals);
  lines::RegisterZodvDeviceClass();
  devkit::AddWindowOpener(lines::kZodvInstrumentType,
                          [](QWidget* main_window, rs_device&, int32_t) { lines::ShowZodvInstrumentWindow(main_window); });
  constexpr uint32_t kKzaInstrumentType = 20;
  devkit::AddWindowOpener(kKzaInstrumentType, &lines::ShowKzaInstrumentWindow);
  // The line adapter an instrument is connected through on a controller
  // line (connection type 4): its test window, for the test and the set-up.
  constexpr uint32_t kLineAdapterConnection = 4;
  for (devkit::InstrumentTool tool : {devkit::InstrumentTool::kAdapterTest, devkit::InstrumentTool::kAdapterSetup})
    devkit::AddInstrumentTool(tool, kLineAdapterConnection, [](QWidget* main_window, rs_device&, int32_t line) {
      lines::ShowDrbfTestWindow(main_window, static_cast<uint8_t>(line));
      return false;
    });
  lines::RegisterAdapterBoards();
  lines::RegisterTableRowWindows();
}
