#include "electricity/ui/register_electricity.h"

#include <QDialog>

#include "devkit/ui/family_kit.h"
#include "electricity/ui/meters_windows.h"

void electricity::RegisterElectricity() {
  devkit::AddWindowOpener(kMerc230InstrumentType, [](QWidget*, rs_device& device, int32_t line) {
    OpenMerc230Instrument(device, line);
  });
  devkit::MenuPath menu(devkit::kDevicesMenu);
  menu.submenu_name = "ElectricityMetersMenu";
  menu.submenu_caption = "Электросчетчики";
  menu.submenu_first = true;
  devkit::DirectToolEntry merc230;
  merc230.prompt = "Сетевой адрес прибора[,Пароль 2 уровня]";
  merc230.max_length = 30;
  merc230.data_key = "Mercury230";
  merc230.default_address = "0,x7 x4 x9 x1 x5 x8";
  merc230.make_window = &electricity::MakeMerc230Window;
  devkit::AddDirectToolEntry(menu, "aMerc230", QString::fromUtf8("Электросчетчик «Меркурий 230»"), merc230);
  devkit::DirectToolEntry set4tm;
  set4tm.prompt = "Сетевой адрес прибора[,Пароль 2 уровня]";
  set4tm.max_length = 30;
  set4tm.data_key = "Set4tm";
  set4tm.default_address = "0,604718";
  set4tm.make_window = &electricity::MakeSet4Tm2Window;
  devkit::AddDirectToolEntry(menu, "aSet4tm", QString::fromUtf8("Электросчетчик СЭТ-4ТМ"), set4tm);
  devkit::DirectToolEntry psch3ta;
  psch3ta.prompt = "Адрес электросчетчика[,Пароль 5 символов]";
  psch3ta.max_length = 20;
  // The third character is the Cyrillic "С", as the key has always been
  // spelled in the program settings.
  psch3ta.data_key = "PSСH3TA041";
  psch3ta.default_address = "963,28969";
  psch3ta.status = "Работа с электросчетчиком ПСЧ-xТА ...";
  psch3ta.make_window = &electricity::MakePsch3taWindow;
  devkit::AddDirectToolEntry(menu, "aPsch3ta", QString::fromUtf8("Электросчетчик ПСЧ-3ТА, ПСЧ-4ТА, СЭБ2-А"), psch3ta);
  // The same windows through a line adapter, from the line search.
  devkit::AddAdapterInstrumentWindow("TMerc230", &electricity::MakeMerc230Window);
  devkit::AddAdapterInstrumentWindow("TFSet4Tm2", &electricity::MakeSet4Tm2Window);
}
