#pragma once
// The windows behind the small dialogs of foundation/input_dialogs.h. The
// Qt dialog handler (qt_dialogs.h) builds and shows them.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <string>
#include <vector>

#include "foundation/input_dialogs.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The one-line text input.
class TStringInputForm final : public QDialog {
  Q_OBJECT
 public:
  explicit TStringInputForm(QWidget* owner);
  QLabel* Label;
  QLineEdit* Edit;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  // Installs the key filter that lets through only the digits-only keys.
  void SetDigitsOnly(bool on) { digits_only_ = on; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool digits_only_ = false;
};
extern TStringInputForm* StringInputForm;

// The resizable message window; at most one exists.
class TMessageForm final : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageForm(QWidget* owner);
  ~TMessageForm() override;
  QLabel* Image;
  QPlainTextEdit* Memo;
  QPushButton* OkButton;
  QPushButton* CloseButton;
  // Shows the picture and Close (true) or OK alone (false).
  void SetIcon(bool icon);
  // Grows the font for a short text, or the window for a long one.
  void FitText();
  // Visible lines of the memo and lines of its text.
  int VisibleLines() const;
  int TextLines() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
extern TMessageForm* MessageForm;

// "Доступ к изменениям параметров".
class TInputPasswordBox final : public QDialog {
  Q_OBJECT
 public:
  explicit TInputPasswordBox(QWidget* owner);
  QLabel* Label1;
  QLineEdit* ePassword;
  QPushButton* bOK;
  QPushButton* bCancel;
  bool confirmed = false;
};

// The choice list at the mouse cursor: one button per item; the chosen value
// is `chosen` (empty and a rejected dialog when none was chosen).
class Tchoice_form final : public QDialog {
  Q_OBJECT
 public:
  Tchoice_form(QWidget* owner, const std::string& choices, const std::string& current);
  std::vector<QPushButton*> buttons;
  std::string chosen;
  int current_index = 0;
  QTimer* mouse_timer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::vector<foundation::ChoiceItem> items_;
  QElapsedTimer shown_;
};

// "Замена текста": its owner reads the two edits.
class TTextReplaceForm final : public QDialog {
  Q_OBJECT
 public:
  explicit TTextReplaceForm(QWidget* owner);
  QLineEdit* FindEdit;
  QLineEdit* ReplaceEdit;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};
