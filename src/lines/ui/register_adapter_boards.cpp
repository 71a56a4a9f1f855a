#include "lines/ui/register_adapter_boards.h"

#include <QDialog>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "lines/ui/ktf1_form.h"

namespace lines {

namespace {

std::unique_ptr<QDialog> MakeKtf1Window(QWidget* owner, const std::string& password_text, uint8_t address) {
  return std::make_unique<TFKtf1>(owner, password_text, address);
}

}  // namespace

void RegisterAdapterBoards() {
  devkit::MenuPath lifts(devkit::kDevicesMenu);
  lifts.submenu_name = "LiftBoardsMenu";
  lifts.submenu_caption = "Лифтовые контроллеры";
  devkit::DirectToolEntry ktf1;
  ktf1.prompt = "Пароль 1 (0-99),Пароль 2 (0-99)";
  ktf1.max_length = 10;
  ktf1.data_key = "KTF1";
  ktf1.default_address = "47,83";
  ktf1.status = "Работа с платой KTF1 ...";
  ktf1.make_window = &MakeKtf1Window;
  devkit::AddDirectToolEntry(lifts, "aKTF1", QString::fromUtf8("Плата KTF1 ..."), ktf1);
  devkit::AddAdapterInstrumentWindow("TFKtf1", &MakeKtf1Window);
}

}  // namespace lines
