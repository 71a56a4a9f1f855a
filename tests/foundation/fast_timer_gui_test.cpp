#include "foundation/fast_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <thread>

#include "foundation/window_message.h"
#include "support/qt_app.h"
#include "support/event_pump.h"

namespace {

constexpr uint32_t kTickMessage = 0x0400 + 17;  // a WM_USER message

// The window side: counts the tick messages and, when asked, re-arms the
// timer at the end of its handler.
class TickWindow final : public QObject {
 public:
  explicit TickWindow(bool rearm) : rearm_(rearm) {}
  void Attach(TFastTimer* timer) { timer_ = timer; }
  int received = 0;
  int wrong = 0;

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() != TWindowMessageEvent::EventType()) return;
    const auto* m = static_cast<TWindowMessageEvent*>(event);
    if (m->Message() != kTickMessage || m->WParam() != 0 || m->LParam() != 0) ++wrong;
    ++received;
    if (rearm_ && timer_ != nullptr) timer_->SetReady();
  }

 private:
  bool rearm_;
  TFastTimer* timer_ = nullptr;
};

TEST(FastTimer, PeriodZeroPostsWhileTheWindowKeepsRearming) {
  testsupport::EnsureApp();
  TickWindow window(true);
  TFastTimer timer(true, &window, kTickMessage, 0);
  window.Attach(&timer);
  EXPECT_TRUE(timer.Ready());
  EXPECT_EQ(timer.Ticks(), 0u);
  EXPECT_EQ(timer.Posted(), 0u);
  timer.Resume();
  // While the window has not taken the first message, the timer goes on
  // ticking but posts nothing more: the ticks find ready cleared.
  QElapsedTimer clock;
  clock.start();
  while (timer.Ticks() < 5 && clock.elapsed() < testsupport::kHungTestMs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(timer.Ticks(), 5u);
  EXPECT_EQ(timer.Posted(), 1u);
  testsupport::PumpEvents(300);
  timer.Terminate();
  timer.WaitFor();
  QCoreApplication::processEvents();  // a last message may still wait
  EXPECT_GT(window.received, 3);  // a loaded machine may run the loop seldom
  EXPECT_EQ(window.wrong, 0);
  EXPECT_EQ(static_cast<uint32_t>(window.received), timer.Posted());
  EXPECT_GT(timer.Ticks(), timer.Posted());
}

TEST(FastTimer, WithoutRearmingExactlyOneMessageIsPosted) {
  testsupport::EnsureApp();
  TickWindow window(false);
  TFastTimer timer(false, &window, kTickMessage, 1);
  testsupport::PumpEvents(100);
  const uint32_t ticks_before = timer.Ticks();
  testsupport::PumpEvents(100);
  EXPECT_GT(timer.Ticks(), ticks_before);
  timer.Terminate();
  timer.WaitFor();
  QCoreApplication::processEvents();
  EXPECT_EQ(window.received, 1);
  EXPECT_EQ(timer.Posted(), 1u);
  EXPECT_FALSE(timer.Ready());
}

TEST(FastTimer, LongPeriodIsKeptOnTheMillisecondClock) {
  testsupport::EnsureApp();
  TickWindow window(true);
  TFastTimer timer(true, &window, kTickMessage, 40);
  window.Attach(&timer);
  QElapsedTimer clock;
  clock.start();
  timer.Resume();
  testsupport::PumpEvents(600);
  timer.Terminate();
  timer.WaitFor();
  const qint64 elapsed = clock.elapsed();
  // Each tick waits at least 40 ms; a loaded machine may give fewer ticks.
  EXPECT_LE(timer.Ticks(), static_cast<uint32_t>(elapsed / 40 + 1));
  EXPECT_GE(timer.Ticks(), 3u);
}

TEST(FastTimer, SuspendedTimerDoesNotTickUntilResumed) {
  testsupport::EnsureApp();
  TickWindow window(true);
  TFastTimer timer(true, &window, kTickMessage, 10);
  window.Attach(&timer);
  testsupport::PumpEvents(60);
  EXPECT_EQ(timer.Ticks(), 0u);
  timer.Resume();
  testsupport::PumpEvents(200);
  EXPECT_GT(timer.Ticks(), 0u);
  // The destructor asks the thread to end and waits for it.
}

TEST(WindowMessage, PostedMessageCarriesItsParameters) {
  testsupport::EnsureApp();
  struct Receiver final : QObject {
    uint32_t message = 0;
    intptr_t wparam = 0, lparam = 0;
    void customEvent(QEvent* e) override {
      if (e->type() != TWindowMessageEvent::EventType()) return;
      auto* m = static_cast<TWindowMessageEvent*>(e);
      message = m->Message();
      wparam = m->WParam();
      lparam = m->LParam();
    }
  } receiver;
  EXPECT_FALSE(foundation::PostWindowMessage(nullptr, 1));
  std::thread poster([&] { foundation::PostWindowMessage(&receiver, 0x8001, 5, -7); });
  poster.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.message, 0x8001u);
  EXPECT_EQ(receiver.wparam, 5);
  EXPECT_EQ(receiver.lparam, -7);
}

}  // namespace
