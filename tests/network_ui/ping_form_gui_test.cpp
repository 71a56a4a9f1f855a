// The ping window against 127.0.0.1 and against an address on a link where
// nobody answers (inside a network namespace, where the tests may make one).

#include "network/ui/ping_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

#include "foundation/ping.h"
#include "support/net_namespaces.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

// Empty parts are skipped, so a cleared memo gives 0 lines and not one empty line.
QStringList Lines(const TPingForm& form) {
  return form.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// Owns the TPing and publishes it through the global ProgramPing. The destructor's body runs
// before ping_ is destroyed, so the global is null by the time the object goes. It is set to null
// and not to an earlier value, so two scopes must not overlap.
class PingScope {
 public:
  explicit PingScope(std::unique_ptr<TPing> ping) : ping_(std::move(ping)) { ProgramPing = ping_.get(); }
  ~PingScope() { ProgramPing = nullptr; }

 private:
  std::unique_ptr<TPing> ping_;
};

TEST(TPingForm, LoopbackAnswersCountersAndOnlyChanges) {
  testsupport::EnsureApp();
  PingScope scope(std::make_unique<TPing>());
  ASSERT_TRUE(ProgramPing->Ready());
  // Declared after the scope, so it is destroyed first, while ProgramPing is still set.
  QWidget owner;
  TPingForm* form = network::ShowPingWindow(&owner, "127.0.0.1");
  ASSERT_EQ(PingForm, form);
  form->Timer1->stop();  // the test ticks by hand
  EXPECT_EQ(form->windowTitle(), "ping 127.0.0.1");
  EXPECT_EQ(form->Timer1->interval(), 1000);
  // Each tick finishes its echo and logs it before returning: the three lines are there with no
  // event loop run in between.
  for (int i = 0; i < 3; ++i) form->Timer1Timer();
  QStringList lines = Lines(*form);
  ASSERT_EQ(lines.size(), 3);
  for (const QString& line : lines)
    EXPECT_TRUE(line.contains(QRegularExpression(": Получен ответ от 127\\.0\\.0\\.1 время=\\d+ мс  TTL=\\d+$")))
        << line.toStdString();
  EXPECT_EQ(form->StatusPanel[0]->text(), "Послано запросов: 3");
  EXPECT_EQ(form->StatusPanel[1]->text(), "Получено ответов: 3");
  // Start and end are matched apart, which leaves the decimal separator open: 100.00 % and 100,00
  // % both pass.
  EXPECT_TRUE(form->StatusPanel[2]->text().startsWith("Качество: 100"));
  EXPECT_TRUE(form->StatusPanel[2]->text().endsWith("00 %"));

  // Switched on after ticks without it: the next result is logged whatever
  // it is, and identical answers after it are folded.
  form->OnlyChangesClick();
  ASSERT_TRUE(form->mOnlyChanges->isChecked());
  for (int i = 0; i < 3; ++i) form->Timer1Timer();
  // Three lines from before plus one: the first of these ticks is logged, the next two repeat it.
  // Folding touches the log alone, so the requests go on from 3 to 6.
  EXPECT_EQ(Lines(*form).size(), 4);
  EXPECT_EQ(form->StatusPanel[0]->text(), "Послано запросов: 6");
  form->resize(560, 300);
  const std::string png = testsupport::Screenshot(*form, "ping_form");
  EXPECT_FALSE(png.empty());

  form->ClearClick();
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form->Requests(), 0u);
  form->Timer1Timer();  // the last state stays: still folded
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  // The count restarted from 0 and took in the folded tick, though it left no line.
  EXPECT_EQ(form->StatusPanel[0]->text(), "Послано запросов: 1");

  // A second window replaces the first.
  TPingForm* second = network::ShowPingWindow(&owner, "localhost");
  second->Timer1->stop();
  EXPECT_EQ(PingForm, second);
  second->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(PingForm, nullptr);
}

// Both windows go through the one ProgramPing. An answered echo comes first, so a success left
// over from it would show in the second window's lines or counters.
TEST(TPingForm, NameThatDoesNotResolveShowsTheAddressErrorNotTheLastEcho) {
  testsupport::EnsureApp();
  PingScope scope(std::make_unique<TPing>());
  ASSERT_TRUE(ProgramPing->Ready());
  QWidget owner;
  TPingForm* first = network::ShowPingWindow(&owner, "127.0.0.1");
  first->Timer1->stop();
  first->Timer1Timer();
  ASSERT_EQ(first->StatusPanel[1]->text(), "Получено ответов: 1");
  // A label longer than 63 characters: the resolver refuses the name
  // without asking a name server.
  const std::string name = std::string(70, 'a') + ".invalid";
  TPingForm* form = network::ShowPingWindow(&owner, name);
  form->Timer1->stop();
  for (int i = 0; i < 2; ++i) form->Timer1Timer();
  const QStringList lines = Lines(*form);
  ASSERT_EQ(lines.size(), 2);
  for (const QString& line : lines)
    EXPECT_TRUE(line.endsWith(": указан неверный адрес")) << line.toStdString();
  // A name that fails to resolve still counts as a request, so the quality is 0 answers out of 2.
  EXPECT_EQ(form->StatusPanel[0]->text(), "Послано запросов: 2");
  EXPECT_EQ(form->StatusPanel[1]->text(), "Получено ответов: 0");
  EXPECT_TRUE(form->StatusPanel[2]->text().startsWith("Качество: 0")) << form->StatusPanel[2]->text().toStdString();
  form->close();
  QCoreApplication::processEvents();
}

TEST(TPingForm, UnansweredAddressGivesTheTimeOutTextAndStatus) {
  testsupport::EnsureApp();
  // Declared before ping and scope, so the socket's owner is destroyed before the namespaces
  // object.
  testsupport::NetNamespaces ns("pingwin");
  std::string error;
  if (!ns.Create("s", &error)) GTEST_SKIP() << "network namespaces cannot be made here (not root?): " << error;
  ASSERT_TRUE(ns.AddSilentNeighbour("s", "10.85.0.1/24", "10.85.0.7", &error)) << error;
  std::unique_ptr<TPing> ping;
  // The echo socket is made inside the namespace and stays there.
  ASSERT_TRUE(ns.RunInside("s", [&] { ping = std::make_unique<TPing>(); }));
  PingScope scope(std::move(ping));
  ASSERT_TRUE(ProgramPing->Ready());
  QWidget owner;
  TPingForm* form = network::ShowPingWindow(&owner, "10.85.0.7");
  form->Timer1->stop();
  // This tick runs outside RunInside, yet the request goes out on the namespace's link, because a
  // socket keeps the namespace it was made in. The time-out is waited for within the call, as the
  // line is read right after it.
  form->Timer1Timer();
  const QStringList lines = Lines(*form);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(": превышен интервал ожидания для запроса")) << lines[0].toStdString();
  EXPECT_EQ(form->StatusPanel[0]->text(), "Послано запросов: 1");
  EXPECT_EQ(form->StatusPanel[1]->text(), "Получено ответов: 0");
  EXPECT_TRUE(form->StatusPanel[2]->text().startsWith("Качество: 0"));
  form->close();
}

}  // namespace
