/*
 * Shows a queued command and a master block as workbench tiles and turns their menu clicks into
 * changes or calls through hooks. TFrameTask holds no task pointer: its handlers ask
 * FindTaskOfFrame at the moment of use, and those that edit the task go on only while it is
 * pending. Its receiver items are rebuilt from the current list before the menu opens.
 * TFrameMaster keeps its address and texts in public fields, which the owner fills before calling
 * UpdateInfo, and sends commands with the address held at the click.
 */
#include "radio/frames/ui/workbench_tiles.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cstring>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/workbench_frames.h"

namespace {

// Takes the colour with red in the lowest byte, so 0xFFE6CC gives rgb(204,230,255), a light blue.
// Passing a usual RGB value would swap red and blue.
QString TileColorSheet(uint32_t bgr) {
  return QString("background-color: rgb(%1,%2,%3); border-radius: 6px;")
      .arg(bgr & 0xFF)
      .arg((bgr >> 8) & 0xFF)
      .arg((bgr >> 16) & 0xFF);
}

}  // namespace

TFrameTask::TFrameTask(QWidget* parent) : QGroupBox(foundation::U("Параметры"), parent) {
  setObjectName("GroupBox1");
  setFixedSize(204, 58);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(24, 24);
  LabelBlockId = new QLabel(this);
  LabelBlockId->setObjectName("LabelBlockId");
  ImageResult = new QLabel(this);
  ImageResult->setObjectName("ImageResult");
  ImageResult->setFixedSize(24, 24);
  ImageResult->hide();
  // QLabel has no clicked signal, so eventFilter watches its mouse releases.
  ImageResult->installEventFilter(this);
  auto* progress = new QVBoxLayout;
  LabelInfo = new QLabel(this);
  LabelInfo->setObjectName("LabelInfo");
  LabelInfo->setAlignment(Qt::AlignRight);
  LabelInfo->hide();
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  progress->addWidget(LabelInfo);
  progress->addWidget(ProgressBar1);
  row->addWidget(Image1);
  row->addWidget(LabelBlockId, 1);
  row->addLayout(progress);
  row->addWidget(ImageResult);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmDelTask = PopupMenu1->addAction(foundation::U("Удалить задание"));
  pmDelTask->setObjectName("pmDelTask");
  pmRetrans = PopupMenu1->addMenu(foundation::U("Ретранслятор"));
  pmRetrans->setObjectName("pmRetrans");
  pmChangeRetrans = pmRetrans->addAction(foundation::U("Изменить ретранслятор"));
  pmChangeRetrans->setObjectName("pmChangeRetrans");
  pmTimeOut = pmRetrans->addAction(foundation::U("Таймаут повтора пакетов"));
  pmTimeOut->setObjectName("pmTimeOut");
  PopupMenu1->addSeparator()->setObjectName("N2");
  pmAnyTdve = PopupMenu1->addAction(foundation::U("Любой ТДВ-Э"));
  pmAnyTdve->setObjectName("pmAnyTdve");
  pmAnyTdve->setCheckable(true);
  connect(pmDelTask, &QAction::triggered, this, [this] { pmDelTaskClick(); });
  connect(pmChangeRetrans, &QAction::triggered, this, [this] { pmChangeRetransClick(); });
  connect(pmTimeOut, &QAction::triggered, this, [this] { pmTimeOutClick(); });
  // Qt flips the tick of a checkable item by itself on a click; the next PopupMenu1Popup sets it
  // again from the task's route.
  connect(pmAnyTdve, &QAction::triggered, this, [this] { pmTdveClick(-1); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is rebuilt before it pops up, so the items match the task and the receiver list at
  // that moment.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu1Popup();
    PopupMenu1->popup(mapToGlobal(at));
  });
}

// The click is noticed but not consumed: the event still goes on to the base class and the label.
bool TFrameTask::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImageResult && event->type() == QEvent::MouseButtonRelease) ImageResultClick();
  return QGroupBox::eventFilter(watched, event);
}

void TFrameTask::PopupMenu1Popup() {
  if (!FindTaskOfFrame) return;
  // The old receiver items go first, even if no pending task is found below, so none of them can
  // stand for an outdated list. deleteLater leaves the freeing to the event loop.
  for (QAction* item : receiver_items_) {
    PopupMenu1->removeAction(item);
    item->deleteLater();
  }
  receiver_items_.clear();
  radio::RF_TASK* task = FindTaskOfFrame(this);
  if (!task || !task->Pending()) return;
  pmRetrans->setTitle(foundation::U(radio_frames::TaskRetransCaption(task->retrans)));
  // A task without a send route goes through any receiver, which is what this item stands for.
  pmAnyTdve->setChecked(!radio::HasSendRoute(task->route));
  const radio::TTDVE_LIST* list = Receivers ? Receivers() : nullptr;
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    // Empty slots are skipped but i still counts them, so the captured i is the index in the
    // receiver list, not the position in the menu.
    const TTDVE* entry = list->Get(i);
    if (!entry) continue;
    std::string caption = radio::PacketSourceText(*entry, SiteNames);
    // A restricted receiver stays visible and can be clicked, but pmTdveClick does not accept it
    // as a route.
    if (entry->Restricted) caption += " (недоступен)";
    QAction* item = PopupMenu1->addAction(foundation::U(caption));
    item->setCheckable(true);
    item->setChecked(radio::SameRadioSource(task->route, *entry));
    connect(item, &QAction::triggered, this, [this, i] { pmTdveClick(i); });
    receiver_items_.push_back(item);
  }
}

// Task and list are fetched again because either may have changed while the menu was open. Tag -1,
// an index past the end, an empty slot and a restricted entry all lead to an empty route, meaning
// any receiver.
void TFrameTask::pmTdveClick(int tag) {
  radio::RF_TASK* task = FindTaskOfFrame ? FindTaskOfFrame(this) : nullptr;
  if (!task || !task->Pending()) return;
  const radio::TTDVE_LIST* list = Receivers ? Receivers() : nullptr;
  const TTDVE* entry = list && tag >= 0 && tag < list->Count() ? list->Get(tag) : nullptr;
  if (entry && entry->Restricted == 0)
    task->route = *entry;
  else
    task->route = TTDVE{};  // any receiver
}

// No value from ChooseRetrans leaves the task as it was. A chosen address that is not enabled is
// stored too, which takes the retransmitter off the task, but nothing is sent then.
void TFrameTask::pmChangeRetransClick() {
  radio::RF_TASK* task = FindTaskOfFrame ? FindTaskOfFrame(this) : nullptr;
  if (!task || !task->Pending() || !ChooseRetrans) return;
  const auto chosen = ChooseRetrans(task->retrans);
  if (!chosen) return;
  task->retrans = *chosen;
  // Runs after the new address is stored, so the hook gets the task with its new route.
  if (task->retrans.Enabled && SendTaskPacket) SendTaskPacket(*task);
}

// The prompt starts with the present timeout. Any result other than 1 changes nothing; a text that
// is not a number in range brings a message with the limits, and the old timeout stays.
void TFrameTask::pmTimeOutClick() {
  radio::RF_TASK* task = FindTaskOfFrame ? FindTaskOfFrame(this) : nullptr;
  if (!task || !task->Pending()) return;
  std::string text = foundation::CFormat("%u", task->answerTimeout);
  if (InputStringWithPrompt("Таймаут", "Введите значение в миллисекундах", text, 300, 0, false, false) != 1) return;
  const auto timeout = radio_frames::TaskTimeoutFromText(text);
  if (!timeout) {
    foundation::MessageBoxText(
        foundation::FieldRangeMessage(text, radio_frames::kTaskTimeoutMinMs, radio_frames::kTaskTimeoutMaxMs),
        MB_OK | MB_ICONERROR);
    return;
  }
  task->answerTimeout = *timeout;
}

void TFrameTask::pmDelTaskClick() {
  // The owner deletes this tile in answer to the hook, so nothing here may touch members after the
  // call.
  if (DeleteTaskTile) DeleteTaskTile(this);
}

// The task need not be pending here: what counts is that an answer has arrived, since an empty one
// has nothing to show.
void TFrameTask::ImageResultClick() {
  radio::RF_TASK* task = FindTaskOfFrame ? FindTaskOfFrame(this) : nullptr;
  if (!task || task->answer.Length() == 0 || !ShowTaskPacket) return;
  ShowTaskPacket(*task);
}

// Both labels show dashes until SetActive and UpdateInfo are called.
TFrameMaster::TFrameMaster(QWidget* parent) : QFrame(parent) {
  setObjectName("FrameMaster");
  setFixedSize(182, 60);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  ShapeMaster = new QFrame(this);
  ShapeMaster->setObjectName("ShapeMaster");
  ShapeMaster->setStyleSheet(TileColorSheet(0xFFE6CC));
  auto* inner = new QVBoxLayout(ShapeMaster);
  LabelIp = new QLabel(foundation::U("-----"), ShapeMaster);
  LabelIp->setObjectName("LabelIp");
  LabelInfo = new QLabel(foundation::U("-----"), ShapeMaster);
  LabelInfo->setObjectName("LabelInfo");
  inner->addWidget(LabelIp);
  inner->addWidget(LabelInfo);
  outer->addWidget(ShapeMaster);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Adds a command whose object name identifies it; run is moved into the connection, which keeps
  // it as long as the action and the tile live.
  const auto add = [this](const char* name, const char* caption, std::function<void()> run) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(run));
  };
  // Under kind 2 the value selects the action: 0 activates, 255 deactivates, 2 rebuilds the zones,
  // and a number of minutes deactivates for that time.
  add("pmActivate", "Активировать", [this] { Command(2, 0); });
  add("pmDeActivate", "Деактивировать", [this] { Command(2, 255); });
  add("pmDeActivateTime", "Деактивировать на время...", [this] { pmDeActivateTimeClick(); });
  PopupMenu1->addSeparator()->setObjectName("N1");
  add("pmAsk", "Запросить", [this] { Command(0, 84); });
  add("pmAskAll", "Расширенный запрос", [this] { Command(0, 83); });
  add("pmZona", "Перестроить зоны ретрансляторов", [this] { Command(2, 2); });
  PopupMenu1->addSeparator()->setObjectName("N2");
  add("pmSpravka", "Получить сводный отчет", [this] {
    // MasterIp and CounterCount are read at the click, so later changes of the fields are used.
    if (ShowCounters) ShowCounters(MasterIp, CounterCount);
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

// Without the hook the command is dropped silently. ActiveState and the colour do not change here;
// they follow SetActive.
void TFrameMaster::Command(uint8_t kind, uint8_t value) {
  if (SendMasterCommand) SendMasterCommand(kind, value, MasterIp);
}

void TFrameMaster::pmDeActivateTimeClick() {
  std::string text = "30";
  // The prompted range 3-254 keeps clear of 0, 2 and 255, which have their own meaning under the
  // same kind.
  if (InputStringWithPrompt("Деактивация", "Введите время в минутах (3-254)", text, 300, 0, false, false) != 1) return;
  const auto minutes = radio_frames::DeactivateMinutes(text);
  if (!minutes) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, radio_frames::kDeactivateMinMinutes,
                                                             radio_frames::kDeactivateMaxMinutes),
                               MB_OK | MB_ICONERROR);
    return;
  }
  // An entry of 30 is sent as Command(2, 30); MasterActiveLook shows a state of 30 as thirty
  // minutes inactive.
  Command(2, *minutes);
}

void TFrameMaster::SetActive(uint8_t state) {
  ActiveState = state;
  const radio_frames::MasterLook look = radio_frames::MasterActiveLook(state);
  LabelInfo->setText(foundation::U(look.text));
  ShapeMaster->setStyleSheet(TileColorSheet(look.color));
}

// Stamps the hint with the time of this call, so the time is right when it is called as a message
// arrives.
void TFrameMaster::UpdateInfo() {
  const QString time = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  const radio_frames::MasterInfo info =
      radio_frames::MasterInfoTexts(MasterIp, MasterIdText, FirmwareText, CounterCount, time.toStdString());
  LabelIp->setText(foundation::U(info.label));
  setToolTip(foundation::U(info.hint));
}
