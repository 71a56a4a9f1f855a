/*
 * Puts a hidden action into the talk-unit window's menu and, when it is triggered, extends a C
 * source file picked by the user with a generated table. The handler runs straight through: file
 * dialog, factor dialog, check of the factor, reading of the old text, then one write of old text
 * plus table. A cancel, a refused factor or a failed read ends it before the write, so the file
 * stays untouched.
 */
#include "intercom/ui/generator_command.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "intercom/generator.h"
#include "intercom/ui/vti_form.h"
#include "platform/safe_file.h"

VtiMlawGenerator::VtiMlawGenerator(TFormVti* form) : QObject(form), form_(form) {
  mMLaw = new QAction(foundation::U("Генератор mLaw"), this);
  mMLaw->setObjectName("mMLaw");
  mMLaw->setVisible(false);
  const QList<QAction*> menus = form->MainMenu1->actions();
  // The action joins the drop-down that already holds mDefault, so the form must have built its
  // menu before this constructor runs. Menu-bar actions without a submenu give null from menu()
  // and are skipped.
  for (QAction* menu : menus)
    if (menu->menu() && menu->menu()->actions().contains(form->mDefault)) menu->menu()->addAction(mMLaw);
  connect(mMLaw, &QAction::triggered, this, [this] { mMLawClick(); });
}

void VtiMlawGenerator::mMLawClick() {
  DialogRequest save;
  save.kind = "savefile";
  save.text = "C файлы|*.c";
  save.value = "c";
  const DialogAnswer file = foundation::RunDialog(save);
  if (file.button != IDOK || file.value.empty()) return;
  DialogRequest input;
  input.kind = "input";
  input.caption = "Коэффициент уменьшения амплитуды";
  input.value = "4.0";
  input.max_length = 7;
  const DialogAnswer typed = foundation::RunDialog(input);
  if (typed.button != IDOK) return;
  const std::optional<double> factor = foundation::ReadFieldDecimal(typed.value, 0, 1000);
  if (!factor) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(typed.value, 1, 1000, 2), MB_OK | MB_ICONERROR);
    return;
  }
  // A factor below 1 would raise the volume: nothing is written.
  if (*factor < 1.0) return;
  // The table goes after what the file holds; the file is replaced whole.
  std::string text;
  std::error_code ec;
  int code = 0;
  // A missing file is no error: text stays empty and the table becomes the whole content. A file
  // that exists but can't be read must stop here, because the write below replaces it and would
  // drop what it held.
  if (std::filesystem::exists(file.value, ec) &&
      !sys::ReadWholeFile(file.value, sys::kSettingsFileLimit, text, &code)) {
    foundation::MessageBoxText(
        "Не удалось прочитать файл: " + file.value + "\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code),
        MB_OK | MB_ICONERROR);
    return;
  }
  text += intercom::MulawTableSource(*factor);
  int error = 0;
  if (!sys::WriteFileAtomically(file.value, text, &error))
    foundation::MessageBoxText("Не удалось записать файл: " + file.value + "\n" + std::strerror(error),
                               MB_OK | MB_ICONERROR);
}
