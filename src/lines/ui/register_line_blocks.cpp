#include "lines/ui/register_line_blocks.h"

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "lines/device_zodv.h"
#include "lines/ui/all_test_form.h"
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

}  // namespace lines

void lines::RegisterLineBlocks() {
  const devkit::MenuPath menu(devkit::kFnvMenu);
  devkit::AddSeparator(menu);
  devkit::AddSiteEntry(menu, "aFindDevice", "Поиск устройств ...", &lines::FindLineDevices);
  devkit::AddSiteEntry(menu, "aViewFind", "Список найденных датчиков ...", &lines::ViewFoundDevices);
  devkit::AddSiteEntry(menu, "aTestDevice", "Ручной тест...", &lines::TestDeviceByHand);
  devkit::AddSiteEntry(menu, "aKZAfromFNV", "Сигналы КЗА из ФНВ ...", &lines::OpenKzaSignals);
  lines::RegisterZodvDeviceClass();
  devkit::AddWindowOpener(lines::kZodvInstrumentType,
                          [](QWidget* main_window, rs_device&, int32_t) { lines::ShowZodvInstrumentWindow(main_window); });
  lines::RegisterAdapterBoards();
  lines::RegisterTableRowWindows();
}
