/*
 * Adds two entries to the devices menu, each with a factory that builds its window when the entry
 * is used. The logger's factory needs only the port, while the meter's entry also describes an
 * address prompt and passes the address on.
 */
#include "logger/ui/register_logger.h"

#include "devkit/ui/family_kit.h"
#include "logger/ui/akron_form.h"
#include "logger/ui/kvf_form.h"

void logger_ui::RegisterLogger() {
  devkit::DirectToolEntry kvf;
  kvf.status = "Работа с ЕЗМ-GSM устройством...";
  kvf.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    auto window = std::make_unique<TFormKvf>(owner, port);
    // FormKvf is a non-owning pointer; the caller gets ownership through the returned unique_ptr,
    // so the pointer is valid only while that window lives.
    FormKvf = window.get();
    return window;
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aKVF", QString::fromUtf8("Устройство ЕЗМ-GSM ..."),
                             kvf);
  // The AKRON-01 water meter sits with the other meters of the devices menu.
  devkit::MenuPath meters(devkit::kDevicesMenu);
  meters.submenu_name = "HeatMetersMenu";
  meters.submenu_caption = "Тепловодосчетчики";
  devkit::DirectToolEntry akron;
  akron.prompt = "Сетевой адрес прибора Акрон-01";
  akron.max_length = 20;
  akron.data_key = "Akron";
  akron.default_address = "1";
  akron.status = "Работа со счетчиком «Акрон-01»...";
  akron.make_window = [](QWidget* owner, const std::string& address, uint8_t port) -> std::unique_ptr<QDialog> {
    return MakeAkronWindow(owner, address, port);
  };
  devkit::AddDirectToolEntry(meters, "aAkronTest", QString::fromUtf8("Прибор \"Акрон-01\" ..."), akron);
}
