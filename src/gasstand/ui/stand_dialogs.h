#pragma once
// The small windows and frames of the calibration stand: the operator
// choice, the password entry that closes by itself once the text matches,
// the serial number entry, the unsaved-results question, and the valve and
// meter-place frames laid over the stand diagram. The dialogs end with 1
// for OK and 2 for cancel (the unsaved-results question also with 6,
// "continue without saving").

#include <QDialog>
#include <QFrame>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace gasstand_ui {

inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;
inline constexpr int kModalNoSave = 6;

class TSelOperator final : public QDialog {
 public:
  explicit TSelOperator(QWidget* owner);
  void reject() override { done(kModalCancel); }

  QListWidget* ListBox1 = nullptr;
  QPushButton *ButtonOK = nullptr, *Button2 = nullptr;
};

class TFormPass final : public QDialog {
 public:
  explicit TFormPass(QWidget* owner);
  void reject() override { done(kModalCancel); }

  // The expected password, set before the dialog is shown.
  QString Password;
  QLineEdit* Edit1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TFormBlockId final : public QDialog {
 public:
  explicit TFormBlockId(QWidget* owner);
  void reject() override { done(kModalCancel); }
  // The arrows of the number: up n + 1, down n - 1 only while n is above 0.
  void UpDownNumClick(bool up);

  QLineEdit *EditYear = nullptr, *EditNum = nullptr;
  QToolButton *UpNum = nullptr, *DownNum = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;
};

class TFormKalibSave final : public QDialog {
 public:
  explicit TFormKalibSave(QWidget* owner);
  void reject() override { done(kModalCancel); }

  QLabel* Label1 = nullptr;
  QPushButton *BitBtnSave = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr;
};

// A valve of the diagram: a 37 x 37 picture with the valve's name. A press
// on the picture or the name reaches the frame's handler in the
// coordinates of the frame's parent.
class TFrameKlapan final : public QFrame {
 public:
  TFrameKlapan(QWidget* parent, const QString& name);
  using MouseDown = std::function<void(TFrameKlapan& frame, Qt::MouseButton button, int x, int y)>;
  void SetMouseDown(MouseDown handler) { mouse_down_ = std::move(handler); }
  void Image1MouseDown(Qt::MouseButton button, int x, int y);
  void Label1MouseDown(Qt::MouseButton button, int x, int y);

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MouseDown mouse_down_;
};

// A meter place of the diagram: a green rounded square with its number.
class TFrameRCnt final : public QFrame {
 public:
  TFrameRCnt(QWidget* parent, int place);
  QLabel* Label5 = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Both edges included.
bool PointInControl(const QWidget& control, int x, int y);

}  // namespace gasstand_ui
