// The electricity meters in the main window: "Электросчетчики" of the
// "Приборы" menu opens the meter windows through the direct-tool sequence
// (direct connection, address, window, disconnect), and the instrument
// list's meter instruments open the same windows.

#include "shell/ui/main_form_meters.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include "meters/ui/meters_windows.h"
#include "shell/ui/direct_tools.h"
#include "shell/ui/main_form.h"

void shell::AddMeterEntries(TMainForm* form) {
  meters::RegisterInstrumentWindows();
  QMenu* devices = form->TopMenu(TMainForm::kDevicesMenu);
  if (!devices) return;
  // The meters' group comes before the protocol tools of the menu.
  auto* meters = new QMenu(QString::fromUtf8("Электросчетчики"), devices);
  meters->setObjectName("ElectricityMetersMenu");
  const QList<QAction*> actions = devices->actions();
  devices->insertMenu(actions.isEmpty() ? nullptr : actions.first(), meters);

  DirectTool merc230;
  merc230.prompt = "Сетевой адрес прибора[,Пароль 2 уровня]";
  merc230.max_length = 30;
  merc230.data_key = "Mercury230";
  merc230.default_address = "0,x7 x4 x9 x1 x5 x8";
  form->AddMenuAction(meters, "aMerc230", QString::fromUtf8("Электросчетчик «Меркурий 230»"), [form, merc230] {
    OpenDirectTool(form, merc230, &meters::MakeMerc230Window);
  });
}
