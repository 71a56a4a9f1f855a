#include "logger/ui/register_logger.h"

#include "devkit/ui/family_kit.h"
#include "logger/ui/kvf_form.h"

void logger_ui::RegisterLogger() {
  devkit::DirectToolEntry kvf;
  kvf.status = "Работа с ЕЗМ-GSM устройством...";
  kvf.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    auto window = std::make_unique<TFormKvf>(owner, port);
    FormKvf = window.get();
    return window;
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aKVF", QString::fromUtf8("Устройство ЕЗМ-GSM ..."),
                             kvf);
}
