#pragma once
// TCfgRestoreForm ("Восстановление конфигурации"): for each of the site's
// main files the generations that exist (the current file and up to three
// roll-back copies in "OLD/"), the choice of one to roll back to, and view
// buttons that open a generation in its editor.

#include <QWidget>

#include <array>

#include "editors/restore_files.h"

class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QPushButton;
class QRadioButton;

class TCfgRestoreForm : public QWidget {
  Q_OBJECT

 public:
  TCfgRestoreForm(QWidget* owner, int site_index);

  // "О&К": rolls the chosen files back and closes.
  void OkClick();
  // A view button: opens generation `generation` of file `file`.
  void ViewClick(int file, int generation);

  // The chosen generation of each file.
  std::array<int, editors::kRestoreFileCount> Chosen() const;

  std::array<QGroupBox*, editors::kRestoreFileCount> Groups{};
  std::array<std::array<QRadioButton*, 4>, editors::kRestoreFileCount> Radios{};
  // Null for the files without view buttons.
  std::array<std::array<QPushButton*, 4>, editors::kRestoreFileCount> ViewButtons{};
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // "device.ini": the house recorder's editor, modally, on a copy of the
  // generation.
  void ViewRecorderSettings(QWidget* owner, int file, int generation);
  int site_index_;
};
