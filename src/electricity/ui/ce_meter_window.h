#pragma once
// The frame of the CE meter windows (CE102, CE303), on the meter-window
// frame: the grid menu's CSV item "Экспорт в CSV - файл для Microsoft Excel
// и Open Office" with the font and copy items, the flat buttons
// "Обновить", "Поиск" and "Закрыть", and the menus "&Файл", "Установки"
// (time-out, the six line speeds, "Сообщения только в статусной строке"),
// "Выполнить" ("Обновить", "Записать новый адрес") and "&Поиск" ("По
// адресу" F7, "По &широковещательному адресу", "Поиск" F8). The window
// gives the handlers of the time-out, the speeds and the two address items
// and connects whatever else it does.

#include <array>
#include <cstddef>
#include <string>

#include "electricity/ui/meter_window.h"

class QAction;
class QToolButton;

namespace electricity {

// What differs between the CE windows' frames.
struct CeWindowLook {
  const char* font_caption;  // the grid menu's font item
  const char* run_menu_name;  // object name of "Выполнить" (none: nullptr)
  int bauds[6];               // the speed items' speeds
};

class TCeMeterWindow : public TMeterWindow {
 public:
  TCeMeterWindow(QWidget* owner, MeterWindowSetup setup, const CeWindowLook& look);
  ~TCeMeterWindow() override;

  // The handlers of "Таймаут", a speed item (its index), "По адресу" and
  // "По &широковещательному адресу".
  virtual void mTimeOutClick() = 0;
  virtual void m300Click(int index) = 0;
  virtual void mByAdrClick() = 0;
  virtual void mBroadcastFindClick() = 0;

  // Whether an address typed in "По адресу" fits the meter's `limit`
  // characters; a longer one is refused whole with a box naming the field
  // and its limit ("Адрес: не более 63 символов"), never cut.
  static bool TypedAddressFits(const std::string& text, size_t limit);

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonFind = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QAction* mClose = nullptr;
  QAction* mTimeOut = nullptr;
  std::array<QAction*, 6> BaudItems{};  // m300 .. m9600
  QAction* mStatusOnly = nullptr;
  QAction* mRenew = nullptr;
  QAction* pmWriteAdr = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mBroadcastFind = nullptr;
  QAction* mFindAll = nullptr;
};

}  // namespace electricity
