/*
 * Puts the lift boards and the КЗА panel within the operator's reach. RegisterAdapterBoards hands
 * function pointers to the menu and window registries, and a window is built only when its entry
 * is used. The Make functions return a dialog for the caller to run, while the search's opener
 * runs its window here and returns the modal result.
 */
#include "lines/ui/register_adapter_boards.h"

#include <QDialog>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ktf1_board.h"
#include "lines/ui/ktf1_form.h"
#include "lines/ui/kza_test_form.h"
#include "lines/ui/uv700_form.h"
#include "site/site_list.h"

namespace lines {

namespace {

// The board window opens only for a password text of two numbers 0..99.
std::unique_ptr<QDialog> MakeKtf1Window(QWidget* owner, const std::string& password_text, uint8_t address) {
  uint8_t first = 0, second = 0;
  std::string refusal;
  // The parsed numbers serve only as a check; the window receives the text itself. A null result,
  // given after the operator has seen the refusal, means that there is no window to run.
  if (!Ktf1ParsePasswords(password_text, &first, &second, &refusal)) {
    foundation::MessageBoxCaption("Неправильные данные", refusal, MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  return std::make_unique<TFKtf1>(owner, password_text, address);
}

std::unique_ptr<QDialog> MakeUv700Window(QWidget* owner, const std::string& text, uint8_t port) {
  return std::make_unique<TFUV700>(owner, text, port);
}

// The КЗА panel's direct test on the port the operator chose.
std::unique_ptr<QDialog> MakeDirectKzaWindow(QWidget* owner, const std::string&, uint8_t port) {
  // The text argument is ignored, as this entry sets no prompt. No site is given either, so the
  // names come from the program's data folder.
  KzaDirectTest::Params params;
  params.names_folder = DataFolder;
  params.address = port;
  return std::make_unique<TKZATestForm2>(owner, params);
}

// The panel behind the line adapter the line search found, with the name
// files of the site's folder.
int OpenKzaFromSearch(QWidget* owner, int32_t site_index, uint8_t address) {
  KzaDirectTest::Params params;
  params.names_folder = GetObjectFilePath(site_index, "");
  // A site without a folder path falls back to the data folder.
  if (params.names_folder.empty()) params.names_folder = DataFolder;
  params.address = address;
  TKZATestForm2 window(owner, params);
  return foundation::ExecModal(window);
}

}  // namespace

void RegisterAdapterBoards() {

  // Both lift boards are added with this one path, which puts them in the same submenu.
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
  // The same maker serves the adapter's instrument window, so that way in passes the same password
  // check.
  devkit::AddAdapterInstrumentWindow("TFKtf1", &MakeKtf1Window);
  devkit::DirectToolEntry uv700;
  uv700.prompt = "Пароль";
  uv700.max_length = 32;
  uv700.data_key = "UV700";
  uv700.status = "Работа с платой лифтов UV700 ...";
  uv700.make_window = &MakeUv700Window;
  devkit::AddDirectToolEntry(lifts, "aUV700", QString::fromUtf8("Плата UV700 ..."), uv700);

  devkit::DirectToolEntry kza;
  kza.status = "Прямой тест КЗА ...";
  kza.make_window = &MakeDirectKzaWindow;
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aDirectKZA",
                             QString::fromUtf8("Прямой тест КЗА ..."), kza);
  // Device kind 17: the КЗА panel on its line adapter.
  devkit::AddLineBlockWindow(17, devkit::LineBlockCommand::kTest, &OpenKzaFromSearch);
}

}  // namespace lines
