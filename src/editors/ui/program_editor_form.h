#pragma once
// TProgEditForm: the control-program text of a site ("object.src", the
// current file or a roll-back copy) in a highlighting editor, with a hint for
// the line under the caret, the compiler's check, and saving of the text and
// the compiled "object.prg". THelpCmdForm is the pick list of the command
// help; TCommonCmdForm the equipment-table editor's command for all devices.

#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "site/controller_records.h"

class QCloseEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class TChannelList;
class TLegendList;
class TZVDList;
namespace foundation {
class ProgramTextEdit;
}

class THelpCmdForm : public QDialog {
  Q_OBJECT

 public:
  explicit THelpCmdForm(QWidget* owner);
  void Fill(const std::vector<std::string>& items);
  // Takes the item's text (at most 49 characters) and closes with OK.
  void Pick(int row);
  // The text taken by the last pick.
  QString Picked() const { return picked_; }

  QListWidget* List = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString picked_;
};

class TCommonCmdForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCommonCmdForm(QWidget* owner);
  // 0 "Включить опрос", 1 "Выключить опрос", 2 "Поставить на охрану",
  // 3 "Снять с охраны".
  int ItemIndex() const;
  void SetItemIndex(int index);

  QRadioButton* Items[4] = {};
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

class TProgEditForm : public QWidget {
  Q_OBJECT

 public:
  // `save_visible` shows "&Сохранить"; `level` 0 the current text, 1..3 its
  // roll-back copies.
  TProgEditForm(QWidget* owner, bool save_visible, int level, int site_index);
  ~TProgEditForm() override;

  // "&Проверка": compiles the text; on an error the box, and the caret on
  // the error's line. True when it compiled.
  bool CheckClick();
  // Saves the compiled program and a changed text, then closes.
  void SaveClick();
  void CancelClick();
  void ClearClick();
  // The command help (also Ctrl+Space in the text).
  void CommandsClick();

  // The text's lines in the file's code page.
  std::vector<std::string> TextLines() const;
  int CommandCount() const { return command_count_; }

  // The text editor (foundation::ProgramTextEdit) as a widget.
  QWidget* Memo = nullptr;
  QLabel* HintLabel = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* Panels[3] = {};
  QPushButton* SaveButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* CheckButton = nullptr;
  QPushButton* CommandsButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateCaption();
  void UpdateHint();
  // Shows the list and inserts the pick with `prefix`; false without a pick.
  bool HelpStep(THelpCmdForm& list, const std::vector<std::string>& items, const QString& prefix);

  foundation::ProgramTextEdit* text_ = nullptr;  // owned by its widget, Memo
  int site_index_;
  int level_;
  std::unique_ptr<TZVDList> table_;
  std::unique_ptr<TChannelList> channels_;
  std::unique_ptr<TLegendList> legends_;
  std::vector<SProgCommand> commands_;
  int command_count_ = 0;
};
