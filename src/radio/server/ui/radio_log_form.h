#pragma once
// "Лог сообщений серверов радиопакетов": the notices distant radio packet
// servers send to this program's clients, one line each. Always on top;
// frees itself when closed; its placement is kept in params.ini.

#include <QWidget>

#include <string>

class QCloseEvent;
class QPlainTextEdit;

class TFRadioLog final : public QWidget {
 public:
  explicit TFRadioLog(QWidget* owner);
  ~TFRadioLog() override;

  void AddLine(const std::string& text);

  QPlainTextEdit* Memo1;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The open log window, null while none is.
extern TFRadioLog* FRadioLog;

namespace radio_server_ui {
// A notice for the log window: opens it (owned by `owner`) when it is not
// open and appends the text.
void ShowServerNotice(QWidget* owner, const std::string& text);
}  // namespace radio_server_ui
