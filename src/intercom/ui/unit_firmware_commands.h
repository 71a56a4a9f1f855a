#pragma once
// The firmware commands of the talk-unit window: "Обновить программное
// обеспечение ВТИ..." (menu "&Файл"), "Обновить ПО всех ЛЗИ ..." (menu
// "Выполнить") and the unit list's "Обновить ПО..." and "Обновить ПО всех
// ЛЗИ...". They load the file into the worker's image, check it against
// the controller and queue the update jobs; the files chosen last are kept
// in section "FormVti" (keys "UpdatePO", "UpdatePOLzi").

#include <QObject>

#include <string>

class QAction;
class TFormVti;

class VtiFirmwareCommands final : public QObject {
 public:
  explicit VtiFirmwareCommands(TFormVti* form);

  bool LoadVtiFirmware();
  bool LoadLziFirmware();
  void mVtiUpdateClick();
  void pmUpdatePoClick();
  void pmUpdateAllLziClick();

  std::string VtiFirmwarePath;
  std::string LziFirmwarePath;
  QAction* mVtiUpdate = nullptr;
  QAction* mUpdateAllLzi = nullptr;
  QAction* pmUpdatePo = nullptr;
  QAction* pmUpdateAllLzi = nullptr;

 private:
  bool Updating() const;
  bool ChooseHexFile();
  void SavePaths();

  TFormVti* form_;
};
