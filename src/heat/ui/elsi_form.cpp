/*
 * Collects the meter's bytes on a one-second timer until a whole block can be decoded and shown.
 * Tick opens the channel on its first run, then counts waiting ticks, reads the queue once enough
 * bytes are there, and hands a decoded block to ShowBlock, which fills the texts that Refresh
 * copies into the grid. The wait counter, the carried bytes and the freshness flag link one tick
 * to the next, so the click handlers reset the wait before they start the timer again.
 */
#include "heat/ui/elsi_form.h"

#include <QCheckBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <new>

#include "link/controller_connection.h"
#include "services/current_connection.h"

TFElsi2K::TFElsi2K(QWidget* owner, uint8_t port)
    : heat::THeatMeterWindow(
          owner, heat::PositionWindowSetup("FElsi2K", "ЭЛСИ-Т-2000", heat::kElsiRows, "Теплосчетчик ЭЛСИ-Т-2000")),
      names_(heat::kElsiRows),
      values_(heat::kElsiRows) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  channel_.connection = CurrentConnection;
  // The frame has already connected both controls with this window as the receiver. Without
  // disconnecting first, one click would run the frame's handler as well as the one added here.
  channel_.port = port;
  // "Обновить" and the box start waiting anew instead of the frame's.
  SpeedButtonRenew->disconnect(this);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { ElsiRenewClick(); });
  CheckBoxAuto->disconnect(this);
  connect(CheckBoxAuto, &QCheckBox::clicked, this, [this] { CheckBoxAutoClick(); });
  StartPositionWindow(112);
}

TFElsi2K::~TFElsi2K() = default;

// The frame's closing step is not called, so nothing goes to "params.ini" and the connection is
// given back by the frame's destructor.
void TFElsi2K::FormClose() { SavePositionWindow(); }

// Row 0 holds the heads and is left alone. The names are written here because RowNames returns
// nothing for FormResize to place.
void TFElsi2K::Refresh() {
  for (int row = 1; row < heat::kElsiRows; ++row) {
    for (int column = 0; column < 2; ++column) {
      const std::string& text = column == 0 ? names_[static_cast<size_t>(row)] : values_[static_cast<size_t>(row)];
      QTableWidgetItem* item = StringGrid1->item(row, column);
      if (!item)
        StringGrid1->setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
      else if (item->text().toStdString() != text)
        item->setText(QString::fromStdString(text));
    }
  }
  StringGrid1->viewport()->update();
}

// Clearing the box changes nothing at once; Tick looks at it when the current wait ends.
void TFElsi2K::CheckBoxAutoClick() {
  if (!CheckBoxAuto->isChecked()) return;
  // The purge breaks the byte stream, so the carried tail must go too: it would no longer join up
  // with the bytes that arrive next.
  channel_.Purge();
  carry_.clear();
  wait_count_ = 0;
  Timer1->start();
}

void TFElsi2K::ElsiRenewClick() {
  data_fresh_ = false;
  Refresh();
  channel_.Purge();
  carry_.clear();
  wait_count_ = 0;
  Timer1->start();
}

void TFElsi2K::ShowBlock(const heat::ElsiBlock& block) {
  SetPanel(1, "Успешно обновлено ...");
  data_fresh_ = true;
  const auto rows = heat::ElsiRows(block);
  // Entry 0 of both lists belongs to the head row, so decoded row 0 lands in entry 1. The block
  // may give at most kElsiRows - 1 rows.
  for (size_t i = 0; i < rows.size(); ++i) {
    names_[i + 1] = rows[i].name;
    values_[i + 1] = rows[i].value;
  }
  Refresh();
}

void TFElsi2K::Tick() {
  TZVDConnection* connection = channel_.connection;
  if (!channel_.Held()) {
    // A failed opening leaves the timer running, so the next tick tries again.
    if (!channel_.Open(heat::kSpeed1200, 0, heat::kParityNone).empty()) {
      SetPanel(0, "Ошибка инициализации последовательного порта...");
      return;
    }
    SetCaption("Теплосчетчик ЭЛСИ-Т-2000 [" + connection->AdapterDescribe(100) + "]");
    channel_.Purge();
    SetPanel(0, "Жду данные...");
    return;
  }
  ++wait_count_;
  SetPanel(0, "Жду данные..." + std::to_string(wait_count_));
  int32_t count = 0;
  if (!connection->AdapterGetInQueue(&count)) return;
  // Carried bytes count towards a full block: with 20 carried, 70 new ones are enough for 90.
  if (count <= 0 || carry_.size() + static_cast<size_t>(count) < heat::kElsiBlockSize) {
    if (wait_count_ < 19) return;
    SetPanel(1, "Данные не получены...");
    data_fresh_ = false;
    Refresh();
    carry_.clear();
    if (CheckBoxAuto->isChecked()) {
      channel_.Purge();
      wait_count_ = 0;
    } else {
      SetPanel(1, "ЭЛСИ-Т-2000 не найден...");
      Timer1->stop();
    }
    return;
  }
  std::vector<uint8_t> bytes;
  try {
    // On failure nothing has been read yet, so the queued bytes are still there for the next tick.
    bytes.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    SetPanel(1, "Не удалось взять память...");
    wait_count_ = 0;
    return;
  }
  if (connection->AdapterRead(bytes.data(), count)) {
    bytes.insert(bytes.begin(), carry_.begin(), carry_.end());
    carry_.clear();
    if (const std::optional<heat::ElsiBlock> block = heat::ElsiDecodeBlock(bytes)) {
      ShowBlock(*block);
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(block->position + heat::kElsiBlockSize));
    } else {
      SetPanel(1, "Данные не найдены ...");
    }
    // The tail is kept one byte short of a block, so it cannot hold a whole one. If 130 bytes have
    // their block at position 20, the first 110 are erased and the last 20 are carried.
    const size_t keep = std::min(bytes.size(), heat::kElsiBlockSize - 1);
    carry_.assign(bytes.end() - static_cast<long>(keep), bytes.end());
  } else {
    channel_.Purge();
  }
  wait_count_ = 0;
  if (CheckBoxAuto->isChecked())
    Timer1->start();
  else
    Timer1->stop();
  if (!Timer1->isActive()) SetPanel(0, "");
}
