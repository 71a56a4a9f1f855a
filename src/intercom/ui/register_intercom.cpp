#include "intercom/ui/register_intercom.h"

#include <QDialog>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "intercom/ui/vti_form.h"

void intercom_ui::RegisterIntercom() {
  devkit::DirectToolEntry vti;
  vti.status = "Работа c модулем ВТИ...";
  vti.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    auto window = std::make_unique<TFormVti>(owner, port);
    FormVti = window.get();
    return window;
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aVTI", QString::fromUtf8("ВТИ ..."), vti);
}
