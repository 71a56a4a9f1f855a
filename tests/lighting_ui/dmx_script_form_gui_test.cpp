// The lighting script editor opened by the R-DMX window's "Редактор
// сценария" (F5) against a simulated controller on a pseudo-terminal: the
// grid typed into (parameter row, channel values), the frame type menu,
// deleting the only frame, ".dst" files saved and read back, the standard
// palette, a frame applied with F8 and a failing line, a script played to
// its end on the controller, and the question on closing unsaved.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "lighting/dmx_frame.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/dmx_script_form.h"
#include "lighting/ui/register_lighting.h"
#include "sim/rdmx_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using lighting_ui::TFormDmxScript;
using sim::RdmxLine;

constexpr int kScriptCom = 96;

// Text typed into a grid cell as the operator's edit would leave it.
void Type(TFormDmxScript& editor, int row, int column, const std::string& text) {
  editor.CellDoubleClicked(row, column);
  QTableWidgetItem* item = editor.StringGrid1->item(row, column);
  ASSERT_NE(item, nullptr);
  item->setText(QString::fromStdString(text));
}

class DmxScriptEditor : public testsupport::MeterWindowTest<RdmxLine, kScriptCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.AddController(5);
    window_ = lighting_ui::MakeDmxWindow(nullptr, "5", kScriptCom);
    form_ = dynamic_cast<lighting_ui::TDmxForm*>(window_.get());
    ASSERT_NE(form_, nullptr);
    form_->session().timeout = 1000;
    form_->session().attempts = 1;
    form_->PollTimer()->stop();
    ASSERT_TRUE(form_->ReadParameters());
    meter_.ClearRequests();
  }
  void TearDown() override {
    window_.reset();
    MeterWindowTest::TearDown();
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> out;
    for (const RdmxLine::Request& r : meter_.Requests()) {
      if (r.function == 6) out.push_back("6:" + std::to_string(r.start) + "=" + std::to_string(r.count));
      if (r.function == 16) out.push_back("16:" + std::to_string(r.start) + "+" + std::to_string(r.values.size()));
    }
    return out;
  }
  std::unique_ptr<QDialog> window_;
  lighting_ui::TDmxForm* form_ = nullptr;
};

}  // namespace

TEST_F(DmxScriptEditor, OpenedFromTheWindowEditsTheGrid) {
  ASSERT_NE(form_->mScript, nullptr);
  EXPECT_EQ(form_->mScript->shortcut(), QKeySequence(Qt::Key_F5));
  bool ran = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* editor = dynamic_cast<TFormDmxScript*>(&dialog);
    EXPECT_NE(editor, nullptr);
    if (!editor) return int{QDialog::Rejected};
    ran = true;
    EXPECT_EQ(lighting_ui::FormDmxScript, editor);
    EXPECT_EQ(editor->windowTitle().toStdString(), "Редактор DMX сценария");
    editor->Timer1->stop();
    EXPECT_EQ(editor->Frames.Count(), 1);
    EXPECT_EQ(editor->Cell(1, 1), "Действие");
    EXPECT_EQ(editor->Cell(3, 1), "Канал 1");
    EXPECT_EQ(editor->StringGrid1->rowCount(), 512 + 3);

    // Deleting the only frame does nothing.
    editor->CellPressed(3, 3, false);
    editor->DeleteFrameClick();
    EXPECT_EQ(editor->Frames.Count(), 1);
    EXPECT_EQ(editor->CurFrame, 0);

    // "Тип кадра" → PAUSE on a 0-s SET frame gives 1 s, not marked modified.
    editor->CellPressed(3, 3, true, false);
    EXPECT_TRUE(editor->mType[0]->isChecked());
    editor->mType[2]->trigger();
    EXPECT_EQ(editor->Frames.Get(0)->Pause, 1);
    EXPECT_EQ(editor->Cell(1, 3), "PAUSE");
    EXPECT_FALSE(editor->Modified);

    // "1,5" in the parameter row stores 1.5 s, "-2" stores 0.
    Type(*editor, 2, 3, "1,5");
    EXPECT_DOUBLE_EQ(editor->Frames.Get(0)->Pause, 1.5);
    EXPECT_TRUE(editor->Modified);
    Type(*editor, 2, 3, "-2");
    EXPECT_EQ(editor->Frames.Get(0)->Pause, 0);
    EXPECT_FALSE(editor->StringGrid1->item(2, 3)->flags() & Qt::ItemIsEditable) << "each edit needs a double click";

    // Channel values: 200 taken, 300 refused with the range, not wrapped to 44.
    Type(*editor, 3 + 4, 3, "200");
    EXPECT_EQ(editor->Frames.Get(0)->Value[4], 200);
    Type(*editor, 3 + 4, 3, "300");
    EXPECT_EQ(editor->Frames.Get(0)->Value[4], 200);
    EXPECT_NE(editor->StatusText(0).find("255"), std::string::npos) << editor->StatusText(0);
    EXPECT_EQ(editor->Cell(3 + 4, 3), "200");

    // A new frame after the current, then GOTO clears its values and shows them empty.
    editor->InsertFrameClick();
    EXPECT_EQ(editor->Frames.Count(), 2);
    if (editor->Frames.Count() != 2) return int{QDialog::Rejected};
    editor->CellPressed(3 + 4, 4, true, false);
    editor->Frames.Get(1)->Value[4] = 9;
    editor->mType[4]->trigger();
    EXPECT_EQ(editor->Frames.Get(1)->Value[4], 0);
    EXPECT_EQ(editor->Cell(3 + 4, 4), "");
    EXPECT_EQ(editor->Cell(1, 4), "GOTO");

    // The channel count: 0 and 600 are refused with the range and the
    // script stays as it was (they once gave 512 channels); 24 is taken.
    {
      testsupport::ScriptedDialogs dialogs;
      for (const char* typed : {"0", "600"}) {
        dialogs.Expect("", IDOK, typed);
        dialogs.Expect("введите число от 1 до 512", IDOK);
        editor->NewScriptClick();
        EXPECT_EQ(editor->Frames.Count(), 2) << typed;
        dialogs.Expect("", IDOK, typed);
        dialogs.Expect("введите число от 1 до 512", IDOK);
        editor->ChannelCountClick();
        EXPECT_EQ(editor->Frames.GetLen(), 512) << typed;
      }
      dialogs.Expect("", IDOK, "24");
      editor->ChannelCountClick();
      EXPECT_EQ(editor->Frames.GetLen(), 24);
      EXPECT_EQ(editor->StringGrid1->rowCount(), 24 + 3);
    }

    // The standard palette changes shapes 0..33 only.
    for (uint32_t& c : editor->Palette) c = 0x010203;
    editor->StandardColoursClick();
    EXPECT_EQ(editor->Palette[4], 0x0000FFu);
    EXPECT_EQ(editor->Palette[34], 0x010203u);
    EXPECT_EQ(editor->Palette[43], 0x010203u);

    editor->resize(900, 560);
    editor->show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(*editor, "lighting_dmx_script_editor").empty());

    // Closing unsaved asks; No keeps the window.
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Сценарий не сохранён", IDNO);
      editor->close();
      EXPECT_TRUE(editor->isVisible());
    }
    editor->Modified = false;
    editor->close();
    return editor->result();
  });
  form_->mScript->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(lighting_ui::FormDmxScript, nullptr);
}

TEST_F(DmxScriptEditor, SavedScriptReadsBackAndPlaysOnTheController) {
  testsupport::TempDir dir;
  const std::string path = dir.File("evening.dst");
  {
    TFormDmxScript editor(nullptr, "");
    editor.Timer1->stop();
    editor.Frames.SetLen(16);
    editor.Frames.Get(0)->Value[0] = 11;
    editor.Frames.Get(0)->Pause = 0.1;
    editor.ClickCol = 3;
    editor.InsertFrameClick();
    editor.Frames.Get(1)->Action = lighting::kDmxPause;
    editor.Frames.Get(1)->Pause = 0.2;
    editor.Frames.Get(1)->Value[0] = 22;
    editor.Frames.SetName(1, "Фасад");
    editor.RefreshGrid();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("*.dst", IDOK, dir.File("evening"));
    editor.SaveClick();
    EXPECT_EQ(editor.FileName, path);
    EXPECT_FALSE(editor.Modified);
    EXPECT_EQ(editor.StatusText(1), "Файл: " + path);
  }
  TFormDmxScript editor(nullptr, path);
  editor.FormCreate();
  editor.Timer1->stop();
  ASSERT_EQ(editor.Frames.Count(), 2);
  {
    // A damaged script chosen in "Загрузить сценарий..." is refused and the
    // script shown keeps its own file: saving does not write over the
    // refused one.
    const std::string damaged = dir.File("damaged.dst");
    const std::string damaged_bytes = "[Setup]\r\nCount=1\r\n[Frame0]\r\nLen=abc\r\n";
    testsupport::WriteFileBytes(damaged, damaged_bytes);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("*.dst", IDOK, damaged);
    dialogs.Expect("Len", IDOK);
    editor.OpenClick();
    EXPECT_EQ(editor.FileName, path);
    EXPECT_EQ(editor.Frames.Count(), 2);
    editor.SaveClick();
    EXPECT_EQ(testsupport::ReadFileBytes(damaged), damaged_bytes);
  }
  EXPECT_EQ(editor.Frames.GetLen(), 16);
  EXPECT_EQ(editor.Cell(3 + 1, 1), "Фасад");
  EXPECT_EQ(editor.Cell(2, 4), editor.Frames.Get(1)->GetParamText());
  EXPECT_EQ(editor.Frames.Get(1)->Value[0], 22);

  // F8 on the current frame writes it: 16 channels in 8 registers and the count.
  editor.CellPressed(3, 3, false);
  meter_.ClearRequests();
  editor.ApplyFrameClick();
  EXPECT_EQ(Writes(), (std::vector<std::string>{"16:0+8", "6:1029=16"}));
  EXPECT_EQ(meter_.Register(5, 0), 11u);

  // Played to its end on the controller.
  meter_.ClearRequests();
  editor.Timer1->start();
  editor.PlayClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !editor.Player.Playing(); }));
  EXPECT_EQ(editor.StatusText(0), "Успешно выполнено...");
  EXPECT_EQ(Writes(), (std::vector<std::string>{"16:0+8", "6:1029=16", "16:0+8", "6:1029=16"}));
  EXPECT_EQ(meter_.Register(5, 0), 22u);
  EXPECT_TRUE(editor.ImagePlay->isHidden());

  // A silent line stops the script with its text.
  meter_.fault = RdmxLine::Fault::kSilent;
  editor.PlayClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !editor.Player.Playing(); }));
  meter_.fault = RdmxLine::Fault::kNone;
  EXPECT_EQ(editor.StatusText(0), "Ошибка записи в R-DMX...");
  editor.Timer1->stop();
}

// Esc and the window's buttons on an unsaved script ask as the close box
// does: No keeps the window and the script, Yes ends the window and saves
// its settings.
TEST_F(DmxScriptEditor, EscOnAnUnsavedScriptAsksFirst) {
  const struct {
    const char* way;
    void (*end)(QDialog&);
  } ways[] = {
      {"Esc",
       [](QDialog& d) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &esc);
       }},
      {"reject", [](QDialog& d) { d.reject(); }},
      {"done", [](QDialog& d) { d.done(QDialog::Accepted); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    bool ran = false;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* editor = dynamic_cast<TFormDmxScript*>(&dialog);
      if (!editor) return int{QDialog::Rejected};
      ran = true;
      editor->Timer1->stop();
      editor->show();
      Type(*editor, 2, 3, "2");
      EXPECT_TRUE(editor->Modified);
      editor->mTools->setChecked(false);
      {
        testsupport::ScriptedDialogs dialogs;
        dialogs.Expect("Сценарий не сохранён", IDNO);
        way.end(*editor);
        EXPECT_TRUE(editor->isVisible()) << "No keeps the window";
        EXPECT_TRUE(editor->Modified);
      }
      {
        testsupport::ScriptedDialogs dialogs;
        dialogs.Expect("Сценарий не сохранён", IDYES);
        way.end(*editor);
        EXPECT_FALSE(editor->isVisible());
      }
      return editor->result();
    });
    form_->mScript->trigger();
    foundation::SetModalRunner(nullptr);
    EXPECT_TRUE(ran);
    ASSERT_NE(ParamsIni, nullptr);
    EXPECT_FALSE(ParamsIni->ReadBool("FormDmxScript", "Tools", true)) << "the settings are saved";
    ParamsIni->WriteBool("FormDmxScript", "Tools", true);
  }
}
