/*
 * Adds two entries to the configuration menu that open the recorder editor modally, and hands the
 * file variant of that editor to devkit as a factory function. The factories only build the
 * window: the returned pointer owns it, and the caller decides when to run it. Both menu handlers
 * keep that pointer until their modal run is over.
 */
#include "recorder/ui/register_recorder.h"

#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "recorder/ui/recorder_editor.h"

namespace recorder {

std::unique_ptr<QDialog> MakeRecorderEditor(QWidget* owner, bool open_at_once, int site) {
  return std::make_unique<TFDiEdit>(owner, open_at_once, site, -1);
}

std::unique_ptr<QDialog> MakeRecorderFileEditor(QWidget* owner, const std::string& path) {
  return std::make_unique<TFDiEdit>(owner, false, path);
}

void RegisterRecorder() {
  const devkit::MenuPath config(devkit::kConfigMenu);
  devkit::AddMenuEntry(config, "aDrEditSite", QString::fromUtf8("Редактор конфигурации ДР/Драйвера GorKev ..."),
                       [](const devkit::MenuContext& at) {
                         // A negative index means that no site is selected. This entry refuses it,
                         // while the second one passes the index on unchecked.
                         if (at.site_index < 0) {
                           ShowErrorMessage("%s", "Выделите объект !");
                           return;
                         }
                         std::unique_ptr<QDialog> editor = MakeRecorderEditor(at.main_window, true, at.site_index);
                         foundation::ExecModal(*editor);
                       });
  devkit::AddMenuEntry(config, "aDrEdit", QString::fromUtf8("Редактор конфигурации ДР"),
                       [](const devkit::MenuContext& at) {
                         std::unique_ptr<QDialog> editor = MakeRecorderEditor(at.main_window, false, at.site_index);
                         foundation::ExecModal(*editor);
                       });
  // The editor on a file, for the roll-back copies' view of "device.ini".
  devkit::AddRecorderFileEditor(&MakeRecorderFileEditor);
}

}  // namespace recorder
