#pragma once
// The base of the program's dialogs that do work when they close.
//
// A QDialog ends in more ways than through its close box: Esc, a Cancel or
// Close button (reject), OK (accept) and done() hide it without a close
// event. ormix_dialog sends every one of them through the close event first,
// so a window's closeEvent (stop the poll, close the port, save the layout,
// ask "save changes?") runs however the window ends, and a closeEvent that
// ignores the event keeps the window open on Esc and on its buttons too.
// The result the caller asked for (result() already holds it while the
// close event runs) is the one exec() returns and finished() carries.
//
// Every dialog class with a closeEvent derives from it (tools/check_dialog_close
// fails the build otherwise) and ends through it: its own done() or event(),
// when it has one, ends with ormix_dialog's.

#include <QDialog>

class QEvent;

class ormix_dialog : public QDialog {
  Q_OBJECT

 public:
  explicit ormix_dialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ormix_dialog() override;

  // Runs the close event first; the window stays open when the close event
  // is ignored.
  void done(int result) override;

 protected:
  bool event(QEvent* event) override;

 private:
  // Inside a close event, however it was started.
  int close_events_ = 0;
  // A close that done() started: the result it asked for, and whether the
  // close event ended the dialog itself.
  bool closing_for_done_ = false;
  int asked_result_ = 0;
  bool ended_in_close_ = false;
};
