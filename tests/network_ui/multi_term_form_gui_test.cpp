// The multi-stream terminal window: its frames, a loopback adapter's
// datagram as three lines, the line limit and the counters.

#include "network/ui/multi_term_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "foundation/fast_ini_file.h"
#include "support/event_pump.h"
#include "support/heap_in_use.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/wake_ups.h"
#include "support/window_test.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::string MultiTermLine(const TFormMultiTerm& form, int row) { return form.ListBox1->item(row)->text().toStdString(); }

TEST(MultiTermWindow, StreamsLinesLimitAndCounters) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile* saved = ParamsIni;
  TFastIniFile ini(dir.File("params.ini"));
  ParamsIni = &ini;
  testsupport::LoopbackUdpPeer adapter(testsupport::SilentHandler);
  ini.WriteString("FormMultiTerm", "Local", "127.0.0.1");
  ini.WriteString("MultiTerm1", "Ip", " 127.0.0.1 ");
  ini.WriteInteger("MultiTerm1", "port", adapter.port());
  // A damaged stored port is no port: its frame shows it as it is stored,
  // the streams refuse it with the range and its stream stays closed (never
  // opened on its leading digits or the default port).
  ini.WriteString("MultiTerm0", "port", "7x");
  ini.WriteString("MultiTerm2", "Ip", "127.0.0.1");
  ini.WriteInteger("MultiTerm2", "port", 0);
  ini.WriteString("MultiTerm3", "port", "65536");
  // Damaged kept view choices keep their defaults (a line count read as 0
  // would empty the list at every datagram).
  ini.WriteString("FormMultiTerm", "StrCnt", "abc");
  ini.WriteString("FormMultiTerm", "FS", "7x");
  ini.WriteString("FormMultiTerm", "SW", "999");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Значение «0» не принято: введите число от 1 до 65535", IDOK);
  TFormMultiTerm* form = network::ShowMultiTermWindow(nullptr);
  EXPECT_EQ(network::ShowMultiTermWindow(nullptr), form);
  EXPECT_EQ(form->StrCnt, 1000);
  EXPECT_EQ(form->FontSize, 10);
  EXPECT_EQ(form->ScrollWidth, 5000);
  EXPECT_EQ(form->windowTitle().toStdString(), "МультиТерминал");
  EXPECT_EQ(form->Frames[1]->EditIp->text().toStdString(), "127.0.0.1");
  EXPECT_EQ(form->Frames[0]->EditPort->text().toStdString(), "7x");
  EXPECT_EQ(form->Frames[2]->EditPort->text().toStdString(), "0");
  EXPECT_EQ(form->Frames[3]->EditPort->text().toStdString(), "65536");
  ASSERT_TRUE(adapter.WaitForDatagrams(1, testsupport::kHungTestMs));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->Frames[1]->Shape1->property("lamp").toUInt() == 0x00FF00u; }));
  EXPECT_EQ(dialogs.Shown().size(), 1u) << "the damaged port of the stream with an address is refused";
  EXPECT_EQ(form->Frames[2]->Shape1->property("lamp").toUInt(), 0xC0C0C0u) << "its stream stays closed";
  EXPECT_EQ(form->Frames[0]->Shape1->property("lamp").toUInt(), 0xC0C0C0u) << "an empty address takes no part";

  form->SetTimeBase(75250);
  ASSERT_TRUE(adapter.SendToLastSender({0x41, 0x0D, 0x42}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->ListBox1->count() >= 3; }));
  EXPECT_EQ(MultiTermLine(*form, 0).rfind("2: 01:1", 0), 0u) << MultiTermLine(*form, 0);
  EXPECT_EQ(MultiTermLine(*form, 1), "  41 0D 42 ");
  EXPECT_EQ(MultiTermLine(*form, 2), "  A     B  ");
  EXPECT_EQ(form->ListBox1->currentRow(), 2);
  form->Timer1Timer();
  EXPECT_EQ(form->StatusPanels[2]->text().toStdString(), "ДРБФ2: 1");
  EXPECT_EQ(form->StatusPanels[5]->text().toStdString(), "Всего пакетов: 1");
  testsupport::Screenshot(*form, "multi_term_form");

  // A double click on the status bar zeroes the counters, not the lines.
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(form->StatusPanels[3], &click);
  form->Timer1Timer();
  EXPECT_EQ(form->StatusPanels[2]->text().toStdString(), "ДРБФ2: 0");
  EXPECT_EQ(form->StatusPanels[6]->text().toStdString(), "Всего строк: 3");

  // At most StrCnt lines: the newest kept.
  form->StrCnt = 100;
  form->ListBox1->clear();
  for (int i = 0; i < 40; ++i) form->StreamData(0, {static_cast<uint8_t>(i)});
  ASSERT_EQ(form->ListBox1->count(), 100);
  EXPECT_EQ(MultiTermLine(*form, 0), "  \x20\x20\x20");  // the characters of datagram 6 (byte 6 shows as a blank)
  EXPECT_EQ(MultiTermLine(*form, 99), "  '  ");
  EXPECT_EQ(MultiTermLine(*form, 98), "  27 ");
  form->CheckBoxStop->setChecked(true);
  form->StreamData(0, {1});
  EXPECT_EQ(form->ListBox1->count(), 100);

  // A port typed wrong is refused with the range when the streams start,
  // and its stream stays closed (never opened on the default port).
  form->Frames[2]->EditIp->setText("127.0.0.1");
  form->Frames[2]->EditPort->setText("0");
  dialogs.Expect("Значение «0» не принято: введите число от 1 до 65535", IDOK);
  form->findChild<QPushButton*>("ButtonRestart")->click();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(form->Frames[2]->EditPort->text().toStdString(), "0");
  EXPECT_EQ(form->Frames[2]->Shape1->property("lamp").toUInt(), 0xC0C0C0u);
  form->close();
  testsupport::PumpEvents(50);
  EXPECT_EQ(ini.ReadString("MultiTerm1", "Ip", ""), "127.0.0.1");
  EXPECT_EQ(ini.ReadInteger("MultiTerm2", "port", -1), 0) << "a port typed wrong is not stored";
  ParamsIni = saved;
}

// A peer that never stops, while the window is open: small datagrams as
// fast as the peer sends them, and datagrams of 60 KB (each once held the
// window's thread about 0.4 s per line). The window's thread keeps taking
// its events (a 10 ms timer's longest gap stays short), what waits for it
// stays bounded (the heap grows by a few megabytes, not by the flood),
// its own one-second timer shows the packets during the flood, and a long
// datagram's lines hold what fits the view. At rest, before the flood, the
// worker waits on its sockets instead of waking every millisecond.
TEST(MultiTermWindow, AFloodingPeerLeavesTheWindowResponsiveAndBounded) {
  testsupport::EnsureApp();
  const struct {
    const char* name;
    size_t size;
    int most;  // datagrams sent at most (in at most 2 s)
  } floods[] = {{"small datagrams", 512, 200000}, {"60 KB datagrams", 60000, 400}};
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    testsupport::TempDir dir;
    TFastIniFile* saved = ParamsIni;
    TFastIniFile ini(dir.File("params.ini"));
    ParamsIni = &ini;
    testsupport::LoopbackUdpPeer adapter(testsupport::SilentHandler);
    ini.WriteString("FormMultiTerm", "Local", "127.0.0.1");
    ini.WriteString("MultiTerm0", "Ip", "127.0.0.1");
    ini.WriteInteger("MultiTerm0", "port", adapter.port());
    TFormMultiTerm* form = network::ShowMultiTermWindow(nullptr);
    ASSERT_TRUE(adapter.WaitForDatagrams(1, testsupport::kHungTestMs));
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form->Frames[0]->Shape1->property("lamp").toUInt() == 0x00FF00u; }));

    testsupport::PumpEvents(50);
    const auto rest = testsupport::ThreadWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const uint64_t wake_ups = testsupport::OtherThreadsWakeUpsSince(rest);
    EXPECT_LE(wake_ups, 30u) << "an open stream with nothing coming";

    const size_t heap_before = testsupport::HeapInUseBytes();
    size_t heap_peak = heap_before;
    int64_t longest_gap = 0;
    bool counted_shown = false;
    QElapsedTimer since_tick;
    since_tick.start();
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      longest_gap = std::max<int64_t>(longest_gap, since_tick.restart());
      heap_peak = std::max(heap_peak, testsupport::HeapInUseBytes());
      if (form->StatusPanels[5]->text().startsWith("Всего пакетов: ") &&
          form->StatusPanels[5]->text() != "Всего пакетов: 0")
        counted_shown = true;
    });
    probe.start();
    std::atomic<bool> sending{true};
    std::atomic<int> sent{0};
    std::thread peer([&] {
      const testsupport::Bytes datagram(flood.size, 0x41);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (sent < flood.most && std::chrono::steady_clock::now() < end) {
        if (adapter.SendToLastSender(datagram)) ++sent;
        if (flood.size > 4096) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      sending = false;
    });
    since_tick.restart();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !sending.load(); }));
    peer.join();
    // The window catches up with what waits and shows how many it dropped.
    testsupport::PumpEvents(300);
    probe.stop();
    const uint32_t counted = form->Thread()->Counters[0].load();
    const uint32_t dropped = form->Thread()->Dropped[0].load();
    std::printf("%s: %d sent, %u counted, %u dropped; longest event-loop hold %lld ms; heap +%.1f MB at most; "
                "%llu wake-ups in 1 s at rest\n",
                flood.name, sent.load(), counted, dropped, static_cast<long long>(longest_gap),
                static_cast<double>(heap_peak - heap_before) / 1e6, static_cast<unsigned long long>(wake_ups));
    EXPECT_LT(longest_gap, 1500);
    EXPECT_LT(heap_peak - heap_before, size_t{64} << 20);
    EXPECT_TRUE(counted_shown) << "the one-second timer ran during the flood";
    EXPECT_GT(counted, 0u);
    // No line longer than the bytes that fit; a cut datagram says so.
    ASSERT_GE(form->ListBox1->count(), 3);
    qsizetype longest_line = 0;
    bool cut = false;
    for (int row = 0; row < form->ListBox1->count(); ++row) {
      const QString line = form->ListBox1->item(row)->text();
      longest_line = std::max(longest_line, line.size());
      cut = cut || line.endsWith(QString::fromUtf8("…"));
    }
    EXPECT_LE(longest_line, static_cast<qsizetype>(3 * form->BytesShown() + 3));
    EXPECT_EQ(cut, flood.size > form->BytesShown());
    form->close();
    testsupport::PumpEvents(50);
    ParamsIni = saved;
  }
}

// The line count, font size and view width asked from the list's menu take
// one number of their range alone; anything else is refused with the range
// and the setting kept (once 50 lines became 100, a font of 72 became 20 and
// "12x" was read as 12).
TEST(MultiTermWindow, TypedSettingsOutsideTheirRangeAreRefused) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile* saved = ParamsIni;
  TFastIniFile ini(dir.File("params.ini"));
  ParamsIni = &ini;
  TFormMultiTerm* form = network::ShowMultiTermWindow(nullptr);
  auto action = [&](const char* text) -> QAction* {
    for (QAction* a : form->ListBox1->actions())
      if (a->text().toStdString() == text) return a;
    return nullptr;
  };
  const struct {
    const char* item;
    const char* typed;
    const char* refusal;  // empty: taken
    int TFormMultiTerm::*setting;
    int after;
  } cases[] = {
      {"Максимальное количество строк ...", "50", "от 100 до 999999", &TFormMultiTerm::StrCnt, 1000},
      {"Максимальное количество строк ...", "2,5", "от 100 до 999999", &TFormMultiTerm::StrCnt, 1000},
      {"Максимальное количество строк ...", "", "от 100 до 999999", &TFormMultiTerm::StrCnt, 1000},
      {"Максимальное количество строк ...", "250", "", &TFormMultiTerm::StrCnt, 250},
      {"Размер шрифта ...", "72", "от 6 до 20", &TFormMultiTerm::FontSize, 10},
      {"Размер шрифта ...", "5", "от 6 до 20", &TFormMultiTerm::FontSize, 10},
      {"Размер шрифта ...", "12x", "от 6 до 20", &TFormMultiTerm::FontSize, 10},
      {"Размер шрифта ...", "12", "", &TFormMultiTerm::FontSize, 12},
      {"Ширина окна ...", "20000", "от 1000 до 10000", &TFormMultiTerm::ScrollWidth, 5000},
      {"Ширина окна ...", "3000", "", &TFormMultiTerm::ScrollWidth, 3000},
  };
  testsupport::ScriptedDialogs dialogs;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.typed);
    QAction* item = action(c.item);
    ASSERT_NE(item, nullptr);
    dialogs.Expect("", IDOK, c.typed);
    if (*c.refusal) dialogs.Expect(std::string("Значение «") + c.typed + "» не принято: введите число " + c.refusal, IDOK);
    item->trigger();
    EXPECT_EQ(form->*c.setting, c.after);
  }
  EXPECT_EQ(ini.ReadInteger("FormMultiTerm", "StrCnt", 0), 250);
  EXPECT_EQ(ini.ReadInteger("FormMultiTerm", "FS", 0), 12);
  EXPECT_EQ(ini.ReadInteger("FormMultiTerm", "SW", 0), 3000);
  form->close();
  ParamsIni = saved;
}

}  // namespace
