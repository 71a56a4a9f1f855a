// The ДРБФ line adapter's window on a simulated line over a pseudo-terminal:
// opened by the line search's test action; the model, sizes, voltage and
// lamps; a packet typed in the input box, and one too long refused; the
// settings write with the jumper warning, and the box when the settings
// cannot be read before a write; the heat-meter variant's single
// page; the serial parameters dialog; and screenshots.

#include "lines/ui/drbf_test_form.h"
#include "lines/ui/line_block_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QPointer>
#include <QTimer>

#include <mutex>
#include <string>

#include "block_window_fixture.h"
#include "support/artifact_png.h"
#include "support/window_test.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr uint8_t kDrbf = 63;
constexpr uint8_t kDrbfKind = 28;

template <typename W>
W* Find(QWidget& form, const char* name) {
  auto* w = form.findChild<W*>(QString::fromUtf8(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

class DrbfWindow : public blocktest::BlockWindow {
 protected:
  std::shared_ptr<sim::DrbfPort> port = std::make_shared<sim::DrbfPort>();
};

TEST_F(DrbfWindow, ShowsTheAdapterSendsAPacketAndWritesSettings) {
  Place(kDrbf, kDrbfKind, sim::DrbfBlock(kDrbf, port));
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TDrbfTestForm&>(dialog);
    EXPECT_EQ(DrbfTestForm, &form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Тест ДРБФ");
    EXPECT_TRUE(Find<QLabel>(form, "LabelModel")->text().startsWith(QString::fromUtf8("ID=57 [")));
    EXPECT_EQ(form.PanelText(1), "VER=150");
    EXPECT_EQ(Find<QLabel>(form, "LabelVoltage")->text().toStdString(), "U= 24.7 В");
    EXPECT_EQ(Find<QLabel>(form, "LabelRxSize")->text().toStdString(), "256");
    EXPECT_EQ(Find<QComboBox>(form, "ComboBaud")->currentIndex(), 5);
    EXPECT_EQ(Find<QProgressBar>(form, "Gauge")->value(), 100);
    EXPECT_TRUE(Find<QTabWidget>(form, "PageControl")->isTabVisible(lines::DrbfTest::kLoop232));

    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("HEX байты через запятую", IDOK, "1,,2");
      Find<QTabWidget>(form, "PageControl")->setCurrentWidget(Find<QWidget>(form, "PageManual"));
      Find<QPushButton>(form, "BtnPacket")->click();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      if (!dialogs.Shown().empty()) EXPECT_EQ(dialogs.Shown()[0].value, "12,FF,5A");
    }
    EXPECT_EQ(Find<QListWidget>(form, "ListInfo")->count(), 3);
    EXPECT_EQ(Find<QListWidget>(form, "ListInfo")->item(2)->text().toStdString(), "Послан байт: 2 [0x02]");
    // A packet of more bytes than the box takes is refused whole with a box
    // naming the limit: none of it goes out (once the first 254 did).
    for (const std::string& packet : {std::string(255, ','), std::string(300, ',') + "5A"}) {
      const size_t on_the_port = port->received.size();
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("HEX байты через запятую", IDOK, packet);
      dialogs.Expect("Пакет: не более 254 байтов", IDOK);
      Find<QPushButton>(form, "BtnPacket")->click();
      EXPECT_EQ(dialogs.Shown().size(), 2u);
      EXPECT_EQ(port->received.size(), on_the_port);
      EXPECT_EQ(Find<QListWidget>(form, "ListInfo")->count(), 3);
    }

    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("перестановка\nуправляющей перемычки", IDOK);
      Find<QTabWidget>(form, "PageControl")->setCurrentWidget(Find<QWidget>(form, "PageSetup"));
      Find<QComboBox>(form, "ComboInterface")->setCurrentIndex(1);
      form.BtnWriteClick();
      EXPECT_EQ(dialogs.Shown().at(0).caption, "ВНИМАНИЕ");
    }
    EXPECT_EQ(form.PanelText(0), "Параметры записаны...");
    EXPECT_EQ(block->Memory(201), 0x01);
    // Read again: RS-485 now, so only its loop page.
    EXPECT_FALSE(Find<QTabWidget>(form, "PageControl")->isTabVisible(lines::DrbfTest::kLoop232));
    {
      // The parameter byte does not come back before the next write: the
      // box tells the operator and nothing is written.
      {
        std::lock_guard<std::mutex> lock(block->mutex);
        block->unanswered.insert(9);
      }
      block->ClearTaken();
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Не удалось прочитать параметры ДРБФ перед записью.\nНичего не записано.", IDOK);
      Find<QComboBox>(form, "ComboParity")->setCurrentIndex(2);
      form.BtnWriteClick();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      for (const auto& [command, data] : block->Taken())
        EXPECT_TRUE(command != 10 && command != 11 && command != 245) << "command " << int{command} << " sent";
      std::lock_guard<std::mutex> lock(block->mutex);
      block->unanswered.clear();
    }
    Find<QTabWidget>(form, "PageControl")->setCurrentIndex(0);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_drbf_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(DrbfTestForm, nullptr);
}

TEST_F(DrbfWindow, HeatMeterAdapterOpensOnItsPage) {
  Place(kDrbf, kDrbfKind, sim::DrbfBlock(kDrbf, port, 58));
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TDrbfTestForm&>(dialog);
    EXPECT_EQ(Find<QTabWidget>(form, "PageControl")->currentWidget(), Find<QWidget>(form, "PageTem05"));
    for (int p = 0; p < Find<QTabWidget>(form, "PageControl")->count(); ++p)
      EXPECT_EQ(Find<QTabWidget>(form, "PageControl")->isTabVisible(p), p >= 7) << p;
    EXPECT_TRUE(lines::PaintedColour(Find<QLabel>(form, "TemLamp0")) == lines::Colour::kRed);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_drbf_tem05").empty());
    return static_cast<int>(QDialog::Rejected);
  });
}

// The search closed from outside (as the main window closes it) while the
// adapter's window it opened is shown modal: the search takes the window
// with it, the modal loop ends, and the window is deleted once, not a
// second time by the action that opened it. Both actions that open a
// modal window on the adapter: "Тест..." and "Настройка...".
TEST_F(DrbfWindow, SearchClosedFromOutsideWhileItsModalWindowIsOpen) {
  Place(kDrbf, kDrbfKind, sim::DrbfBlock(kDrbf, port));
  SiteRecords[0] = SObjectRecord();
  SiteRecords[0].Folder = dir.path();
  testsupport::Setting<int> count{SiteCount, 1};
  CurrentRufSearchList->Clear();
  SRufDevice d;
  d.id = block->id;
  d.address = kDrbf;
  d.kind = kDrbfKind;
  d.version = block->version;
  CurrentRufSearchList->Add(d);
  for (const char* action : {"aTest", "aSetup"}) {
    SCOPED_TRACE(action);
    QPointer<TSearchForm> search = new TSearchForm(nullptr, false, 0);
    search->show();
    QPointer<QDialog> modal;
    int shown = 0;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      ++shown;
      modal = &dialog;
      // The real modal loop; the search is closed from outside once it runs.
      QTimer::singleShot(0, search.data(), [&] { search->close(); });
      return dialog.exec();
    });
    search->ListView->setCurrentItem(search->ListView->topLevelItem(0));
    search->findChild<QAction*>(action)->trigger();
    foundation::SetModalRunner(previous);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(search.isNull());
    EXPECT_TRUE(modal.isNull());
    EXPECT_EQ(DrbfTestForm, nullptr);
    delete search.data();
  }
}

TEST(DrbfParamDialog, EditsTheCallersByte) {
  testsupport::EnsureApp();
  struct Case {
    bool ok;
    uint8_t expected;
  } cases[] = {{true, 0x4E}, {false, 0x87}};
  for (const auto& c : cases) {
    uint8_t params = 0x87;  // 19200, no flow control, Odd in the dialog's list
    TDRBFParamForm dialog(nullptr, &params, 5);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Параметры ДРБФ, адрес=5");
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboBaud")->currentText().toStdString(), "19200*");
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboParity")->currentText().toStdString(), "Odd");
    Find<QComboBox>(dialog, "ComboBaud")->setCurrentIndex(14);
    Find<QComboBox>(dialog, "ComboParity")->setCurrentIndex(1);
    if (c.ok) {
      dialog.show();
      QApplication::processEvents();
      EXPECT_FALSE(testsupport::Screenshot(dialog, "lines_drbf_param_form").empty());
    }
    (c.ok ? Find<QPushButton>(dialog, "BtnOk") : Find<QPushButton>(dialog, "BtnCancel"))->click();
    EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(params, c.expected);
  }
}

}  // namespace
