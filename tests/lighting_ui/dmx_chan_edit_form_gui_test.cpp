// The DMX channel view (selection, lamp marks, copy and paste, names,
// clicks beyond the cells) and the channel editor opened by the R-DMX
// window's "Редактор каналов" against simulated controllers on a
// pseudo-terminal: single and live frame writes, controller memory frames,
// the FADER, ".frm" and ".dmx" files, and the frame handed back on closing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "lighting/dmx_frame.h"
#include "lighting/ui/dmx_chan_edit_form.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/frame_dmx.h"
#include "lighting/ui/register_lighting.h"
#include "sim/rdmx_sim.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using lighting_ui::TDmxChanEditForm;
using lighting_ui::TFrameDmx;
using sim::RdmxLine;

constexpr int kChanEditCom = 95;

// A left click with modifiers on channel index i (the view's cells).
void ChanViewClick(TFrameDmx& view, int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   Qt::MouseButton button = Qt::LeftButton) {
  const QPoint at = view.CellOrigin(i) + QPoint(3, 3);
  view.PaintBox1MouseDown(button, modifiers, at.x(), at.y());
}

std::vector<int> ChanViewSelected(const TFrameDmx& view) {
  std::vector<int> out;
  for (int i = 0; i < lighting::kDmxChannels; ++i)
    if (view.Selected[static_cast<size_t>(i)]) out.push_back(i);
  return out;
}

std::vector<int> ChanRange(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(DmxChannelView, SelectionByClicksShiftAndCtrl) {
  testsupport::EnsureApp();
  TFrameDmx view(nullptr, 0);
  view.resize(16 * 32, 33 * 24);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(view.Columns, 16);
  std::vector<int> selected_by_click;
  view.OnSelect = [&](int channel) { selected_by_click.push_back(channel); };

  // Channels 5 and 9 are indexes 4 and 8; the click goes through the paint
  // box's own mouse event.
  const QPoint five = view.CellOrigin(4) + QPoint(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(five), view.PaintBox1->mapToGlobal(QPointF(five)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.PaintBox1, &press);
  ChanViewClick(view, 8, Qt::ShiftModifier);
  EXPECT_EQ(ChanViewSelected(view), ChanRange(4, 8));
  EXPECT_EQ(view.Anchor, 8);
  ChanViewClick(view, 1, Qt::ShiftModifier);
  EXPECT_EQ(ChanViewSelected(view), ChanRange(1, 8));
  EXPECT_EQ(selected_by_click, (std::vector<int>{4})) << "a range calls no OnSelect";

  ChanViewClick(view, 6, Qt::ControlModifier);
  EXPECT_EQ(view.Anchor, TFrameDmx::kNoAnchor);
  EXPECT_FALSE(view.Selected[6]);
  ChanViewClick(view, 20, Qt::ShiftModifier);  // without an anchor: a toggle
  EXPECT_EQ(view.SelectedCount(), 8);
  EXPECT_TRUE(view.Selected[20]);
  EXPECT_EQ(selected_by_click, (std::vector<int>{4, 20}));

  // Below the last row of cells nothing changes and no menu opens.
  view.PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, 5, 32 * 24 + 5);
  EXPECT_EQ(view.SelectedCount(), 8);
  view.PaintBox1MouseDown(Qt::RightButton, Qt::NoModifier, 5, 32 * 24 + 5);
  EXPECT_FALSE(view.PopupMenu1->isVisible());
  ChanViewClick(view, 3);
  EXPECT_EQ(ChanViewSelected(view), (std::vector<int>{3}));

  // A paint box narrower than a cell has one column.
  view.resize(20, 300);
  view.PaintBox1->repaint();
  EXPECT_EQ(view.Columns, 1);
}

TEST(DmxChannelView, LampsValuesAndNames) {
  testsupport::EnsureApp();
  TFrameDmx view(nullptr, 0);
  view.resize(16 * 32, 33 * 24);
  view.MenuChannel = 509;
  view.pmDimRGBClick();
  EXPECT_EQ(view.Frame.Lamp[509], 1);
  EXPECT_EQ(view.Frame.Lamp[510], 2);
  EXPECT_EQ(view.Frame.Lamp[511], 3);
  view.MenuChannel = 510;
  view.pmDim1Click();  // the whole lamp becomes single channels
  EXPECT_EQ(view.Frame.Lamp[509] | view.Frame.Lamp[510] | view.Frame.Lamp[511], 0);
  view.pmDimRGBClick();  // on 510: nothing
  EXPECT_EQ(view.Frame.Lamp[510] | view.Frame.Lamp[511], 0);

  // The colour of one lamp copied from its blue channel onto another's red.
  for (const int first : {9, 19}) {
    view.MenuChannel = static_cast<uint16_t>(first);
    view.pmDimRGBClick();
  }
  view.SetValue(9, 200), view.SetValue(10, 100), view.SetValue(11, 50);
  view.MenuChannel = 11;
  view.pmCopyClick();
  view.MenuChannel = 19;
  view.pmPasteClick();
  EXPECT_EQ(view.Frame.Value[19], 200);
  EXPECT_EQ(view.Frame.Value[20], 100);
  EXPECT_EQ(view.Frame.Value[21], 50);
  view.SetValue(40, 77);
  view.MenuChannel = 40;
  view.pmCopyClick();
  view.MenuChannel = 41;
  view.pmPasteClick();
  EXPECT_EQ(view.Frame.Value[41], 77);
  EXPECT_EQ(view.SentFrame.Value[41], 0) << "the view's edits are not sent";

  // Selected colours change only the channels of that colour.
  for (int i = 9; i <= 12; ++i) view.SelectChannel(i);
  view.SetSelectedRed(5);
  EXPECT_EQ(view.Frame.Value[9], 5);
  EXPECT_EQ(view.Frame.Value[10], 100);
  EXPECT_EQ(view.Frame.Value[12], 0);

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите название до 16 символов", IDOK, "Прожектор сцены левый");
  view.MenuChannel = 0;
  view.pmDimNameClick();
  EXPECT_EQ(view.Frame.GetName(0), "Прожектор сцены ");

  view.Frame.Len = 100;
  view.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(view, "lighting_dmx_channel_view").empty());
  // A frame longer than 512 is not taken.
  lighting::DMX512FRAME big;
  big.Len = 513;
  view.LoadFrame(big);
  EXPECT_EQ(view.Frame.Len, 100);
}

class DmxChanEditor : public testsupport::MeterWindowTest<RdmxLine, kChanEditCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.AddController(5);
    window_ = lighting_ui::MakeDmxWindow(nullptr, "5", kChanEditCom);
    form_ = dynamic_cast<lighting_ui::TDmxForm*>(window_.get());
    ASSERT_NE(form_, nullptr);
    form_->session().timeout = 1000;
    form_->session().attempts = 1;
    form_->PollTimer()->stop();
    // The window's first read opens the line the editor works through.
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

TEST_F(DmxChanEditor, OpenedFromTheWindowWritesOnceAndLive) {
  ASSERT_NE(form_->mChanEdit, nullptr);
  EXPECT_EQ(form_->mChanEdit->shortcut(), QKeySequence(Qt::Key_F4));
  form_->frame().Len = 512;
  form_->frame().Value[2] = 33;
  bool ran = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* editor = dynamic_cast<TDmxChanEditForm*>(&dialog);
    EXPECT_NE(editor, nullptr);
    if (!editor) return int{QDialog::Rejected};
    ran = true;
    EXPECT_EQ(lighting_ui::DmxChanEditForm, editor);
    EXPECT_EQ(editor->windowTitle().toStdString(), "Редактор каналов DMX-512");
    EXPECT_EQ(editor->FrameDmx->Frame.Value[2], 33);
    EXPECT_EQ(editor->FrameDmx->CellWidth, 48);
    EXPECT_EQ(editor->EditDmxLen->text().toStdString(), "512");
    editor->Timer1->stop();

    // A range selected and the value track bar moved: every selected
    // channel takes 255 - position.
    editor->FrameDmx->SelectChannel(9);
    editor->FrameDmx->Anchor = 9;
    editor->FrameDmx->PaintBox1MouseDown(Qt::LeftButton, Qt::ShiftModifier,
                                         editor->FrameDmx->CellOrigin(10).x() + 2,
                                         editor->FrameDmx->CellOrigin(10).y() + 2);
    editor->TrackBarV->setSliderPosition(255 - 120);
    editor->TrackBarV->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(editor->FrameDmx->Frame.Value[9], 120);
    EXPECT_EQ(editor->FrameDmx->Frame.Value[10], 120);
    EXPECT_EQ(editor->EditVal->text().toStdString(), "120");

    // Live: register 4 as a block write of one register, then register 5.
    meter_.ClearRequests();
    editor->CheckBoxAuto->setChecked(true);
    editor->Timer1Timer();
    EXPECT_EQ(Writes(), (std::vector<std::string>{"16:4+1"}));
    editor->Timer1Timer();
    EXPECT_EQ(Writes(), (std::vector<std::string>{"16:4+1", "6:5=120"}));
    editor->Timer1Timer();
    EXPECT_EQ(Writes().size(), 2u) << "nothing left to send";
    EXPECT_EQ(meter_.Register(5, 4), 120u << 8);
    EXPECT_EQ(meter_.Register(5, 5), 120u);

    // A new channel count sends the whole frame once.
    meter_.ClearRequests();
    editor->EditDmxLen->setText("201");
    emit editor->EditDmxLen->textEdited("201");
    editor->Timer1Timer();
    EXPECT_EQ(Writes(), (std::vector<std::string>{"16:0+100", "16:100+1", "6:1029=201"}));

    // A channel value no byte holds is marked and not applied (300 once went
    // out as 44).
    meter_.ClearRequests();
    editor->EditVal->setText("300");
    emit editor->EditVal->textEdited("300");
    editor->Timer1Timer();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(editor->EditVal->toolTip().toStdString(), "Значение «300» не принято: введите число от 0 до 255");

    // A failing line unchecks the live write without a box.
    meter_.ClearRequests();
    editor->FrameDmx->SetValue(0, 1);
    meter_.fault = RdmxLine::Fault::kSilent;
    editor->Timer1Timer();
    meter_.fault = RdmxLine::Fault::kNone;
    EXPECT_FALSE(editor->CheckBoxAuto->isChecked());

    // The single write of a frame of 0 channels is refused with the box.
    editor->FrameDmx->Frame.Len = 0;
    meter_.ClearRequests();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удалось выполнить запись в DMX ...", IDOK);
    editor->WriteFrameClick();
    EXPECT_TRUE(Writes().empty());
    editor->FrameDmx->Frame.Len = 300;
    editor->resize(760, 520);
    editor->show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(*editor, "lighting_dmx_channel_editor").empty());
    editor->close();
    return editor->result();
  });
  form_->mChanEdit->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(lighting_ui::DmxChanEditForm, nullptr);
  EXPECT_EQ(form_->frame().Len, 300) << "the edited frame comes back to the window";
  EXPECT_EQ(form_->frame().Value[9], 120);
  EXPECT_EQ(ini_->ReadInteger("DmxChanEditForm", "ChW", 0), 48);
}

TEST_F(DmxChanEditor, MemoryFramesFaderAndFiles) {
  lighting::DMX512FRAME frame;
  frame.Len = 512;
  TDmxChanEditForm editor(nullptr, frame);
  editor.FormCreate();
  editor.Timer1->stop();
  testsupport::ScriptedDialogs dialogs;

  meter_.ClearRequests();
  dialogs.Expect("", IDOK, "5");
  dialogs.Expect("Кадр DMX сохранён в энергонезависимой памяти под номером 5", IDOK);
  editor.FlashStoreClick();
  std::vector<std::string> writes = Writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0], "16:256+100");
  EXPECT_EQ(std::vector<std::string>(writes.end() - 2, writes.end()),
            (std::vector<std::string>{"6:1036=4", "6:1039=4"}));
  EXPECT_EQ(editor.FlashNum, 5);

  meter_.ClearRequests();
  dialogs.Expect("", IDOK, "5");
  editor.FlashRecallClick();
  writes = Writes();
  EXPECT_EQ(writes, (std::vector<std::string>{"6:1036=4", "6:1040=4"}));
  EXPECT_GT(meter_.Requests().size(), 2u) << "the output frame is read after the recall";

  meter_.ClearRequests();
  dialogs.Expect("", IDOK, "5");
  dialogs.Expect("Кадр DMX номер 5 очищен...", IDOK);
  editor.FlashClearClick();
  EXPECT_EQ(Writes(), (std::vector<std::string>{"6:1036=4", "6:1041=4"}));

  // Numbers outside 1..64 end the command with the range.
  meter_.ClearRequests();
  for (const char* bad : {"0", "65", "5x"}) {
    dialogs.Expect("", IDOK, bad);
    dialogs.Expect(std::string("Значение «") + bad + "» не принято: введите число от 1 до 64", IDOK);
    editor.FlashStoreClick();
  }
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_EQ(editor.FlashNum, 5);

  meter_.ClearRequests();
  // A length the register cannot hold is refused, not replaced by 2000.
  dialogs.Expect("", IDOK, "70000");
  dialogs.Expect("Значение «70000» не принято: введите число от 0 до 65535", IDOK);
  editor.FaderClick();
  EXPECT_TRUE(meter_.Requests().empty());
  dialogs.Expect("", IDOK, "65000");
  editor.FaderClick();
  EXPECT_EQ(editor.FaderLen, 65000);
  EXPECT_EQ(Writes().back(), "6:1042=65000");

  // A raw file of 1000 bytes gives 512 channels; names stay.
  editor.FrameDmx->Frame.SetName(0, "Зал");
  {
    std::ofstream out(dir_.File("scene.dmx"), std::ios::binary);
    for (int i = 0; i < 1000; ++i) out.put(static_cast<char>(i % 251));
  }
  dialogs.Expect("", IDOK, dir_.File("scene.dmx"));
  editor.OpenClick();
  EXPECT_EQ(editor.FrameDmx->Frame.Len, 512);
  EXPECT_EQ(editor.FrameDmx->Frame.Value[300], 300 % 251);
  EXPECT_EQ(editor.EditDmxLen->text().toStdString(), "512");
  EXPECT_EQ(editor.FrameDmx->Frame.GetName(0), "Зал");

  // Saved as ini under a name without the extension, loaded back.
  editor.FrameDmx->Frame.Len = 12;
  dialogs.Expect("", IDOK, dir_.File("scene"));
  editor.SaveClick();
  lighting::DMX512FRAME back;
  ASSERT_TRUE(lighting::LoadFrameFile(dir_.File("scene.frm"), &back));
  EXPECT_EQ(back.Len, 12);
  EXPECT_EQ(back.Value[7], 7);
  dialogs.Expect("", IDOK, dir_.File("x.xml"));
  dialogs.Expect("Не реализовано...", IDOK);
  editor.OpenClick();

  // The cell size and style menus.
  dialogs.Expect("", IDOK, "31");
  dialogs.Expect("Значение «31» не принято: введите число от 32 до 300", IDOK);
  editor.CellWidthClick();
  EXPECT_EQ(editor.FrameDmx->CellWidth, 48);
  dialogs.Expect("", IDOK, "64");
  editor.CellWidthClick();
  EXPECT_EQ(editor.FrameDmx->CellWidth, 64);
  editor.mKind[1]->trigger();
  EXPECT_EQ(editor.FrameDmx->Kind, 1);
  editor.show();
  editor.mExit->trigger();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(frame.Len, 12);
  EXPECT_EQ(ini_->ReadInteger("DmxChanEditForm", "Kind", -1), 1);
  EXPECT_EQ(ini_->ReadInteger("DmxChanEditForm", "FaderLen", -1), 65000);
}

}  // namespace
