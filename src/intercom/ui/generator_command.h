#pragma once
// "Генератор mLaw" (a hidden item of the talk-unit window's "&Настройки"):
// appends a mu-law attenuation table for a typed factor to a C file.

#include <QObject>

class QAction;
class TFormVti;

class VtiMlawGenerator final : public QObject {
 public:
  explicit VtiMlawGenerator(TFormVti* form);
  void mMLawClick();
  QAction* mMLaw = nullptr;

 private:
  TFormVti* form_;
};
