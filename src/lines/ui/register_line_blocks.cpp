#include "lines/ui/register_line_blocks.h"

#include "devkit/ui/family_kit.h"
#include "lines/ui/all_test_form.h"
#include "lines/ui/search_form.h"

void lines::RegisterLineBlocks() {
  const devkit::MenuPath menu(devkit::kFnvMenu);
  devkit::AddSeparator(menu);
  devkit::AddSiteEntry(menu, "aFindDevice", "Поиск устройств ...", &lines::FindLineDevices);
  devkit::AddSiteEntry(menu, "aViewFind", "Список найденных датчиков ...", &lines::ViewFoundDevices);
  devkit::AddSiteEntry(menu, "aTestDevice", "Ручной тест...", &lines::TestDeviceByHand);
}
