#include "heat/ui/sku02_form.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <string_view>

#include "devkit/port_texts.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"

namespace {

// The SKU-02 grid's own cells: the heads' row and the value column in
// bold, the names regular; a value cell white with black text, blue with
// white text while selected; the heads and the names on grey 0xEFEFEF with
// black text; every text 3 pixels in from the cell's left and top edges.
class Sku02CellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool value_cell = index.row() > 0 && index.column() > 0;
    const bool selected = value_cell && (option.state & QStyle::State_Selected);
    painter->save();
    painter->fillRect(option.rect, !value_cell ? QColor(0xEF, 0xEF, 0xEF) : selected ? QColor(Qt::blue) : QColor(Qt::white));
    QFont font = option.font;
    font.setBold(index.row() == 0 || index.column() == 1);
    painter->setFont(font);
    painter->setPen(selected ? Qt::white : Qt::black);
    painter->drawText(option.rect.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
};

}  // namespace

TSKU02Form::TSKU02Form(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(
          owner, heat::PositionWindowSetup("SKU02Form", "ТЭРМ-02", heat::kSku02Rows, "Теплосчетчик SKU-02")),
      values_(heat::kSku02Rows) {
  // The retry question of the controller connections stays off while the
  // window is open: a failed step is reported in the status bar.
  channel_.connection = CurrentConnection;
  channel_.port = port;
  // The meter's number is decimal and fills its field; anything else is
  // refused, so no request ever goes to a number the operator did not type.
  const std::optional<int64_t> number = foundation::ReadFieldInteger(address_text, 0, UINT32_MAX);
  number_valid_ = number.has_value();
  number_ = number_valid_ ? static_cast<uint32_t>(*number) : 0;
  SpeedButtonRenew->setGeometry(8, 13, 145, 100);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setItemDelegate(new Sku02CellDelegate(StringGrid1));
  StartPositionWindow(100);
  if (!number_valid_) SetPanel(0, foundation::FieldRangeMessage(address_text, 0, UINT32_MAX));
}

TSKU02Form::~TSKU02Form() = default;

void TSKU02Form::FormClose() { SavePositionWindow(); }

std::vector<std::string> TSKU02Form::RowNames() const {
  std::vector<std::string> names;
  for (int row = 1; row <= 27; ++row) names.push_back(heat::Sku02RowName(row));
  return names;
}

void TSKU02Form::ReportError(const std::string& text) {
  SetPanel(0, text);
  step_ = 0;
}

bool TSKU02Form::Send(uint8_t command, const std::string& failure) {
  if (!number_valid_) return false;
  if (heat::Sku02Send(channel_.connection, command, number_)) return true;
  ReportError(failure);
  return false;
}

bool TSKU02Form::Take(std::vector<uint8_t>* bytes) {
  const std::string failure = heat::Sku02Take(channel_.connection, bytes);
  if (failure.empty()) return true;
  ReportError(failure);
  return false;
}

void TSKU02Form::Tick() {
  if (!number_valid_) return;  // the refusal stays in the status line
  if (!channel_.connection) {
    ReportError("Не удалось инициализировать последовательный порт: нет подключения");
    return;
  }
  switch (step_) {
    case 0: {
      SetPanel(0, "Запрос параметров счетчика...");
      SetPanel(1, "");
      if (!channel_.Held()) {
        const std::string error = channel_.Open(heat::kSpeed9600, 0, heat::kParityNone);
        if (!error.empty()) {
          ReportError(error);
          return;
        }
        SetCaption("Теплосчетчик SKU-02 №" + std::to_string(number_) + " [" +
                   channel_.connection->AdapterDescribe(100) + "]");
      }
      if (Send(heat::kSku02Params, devkit::NamingPort("Не удалось послать запрос...", channel_.connection))) step_ = 1;
      return;
    }
    case 1: {
      step_ = 0;
      std::vector<uint8_t> bytes;
      if (!Take(&bytes)) return;
      const size_t count = bytes.size();
      if (count != heat::kSku02RequestSize + heat::kSku02ParamAnswer) {
        ReportError("Получены неожиданные данные...");
        return;
      }
      const std::span<const uint8_t> frame = std::span<const uint8_t>(bytes).subspan(heat::kSku02RequestSize);
      const bool valid = heat::Sku02FrameValid(frame, heat::kSku02ParamAnswer, 80);
      SetPanel(0, valid ? "OK..." : "КС?..");
      SetPanel(1, "Принято " + std::to_string(count) + " байтов");
      // A frame whose checks fail is no reading: the grid keeps what it held.
      if (valid) {
        const std::vector<std::string> texts = heat::Sku02ParamTexts(frame);
        for (int row = 1; row <= 27; ++row)
          if (row != 21) values_[static_cast<size_t>(row)] = texts[static_cast<size_t>(row)];
        data_fresh_ = true;
        Refresh();
      }
      step_ = 2;
      return;
    }
    case 2:
      SetPanel(0, "Запрос времени счетчика...");
      SetPanel(1, "");
      if (Send(heat::kSku02Clock, devkit::NamingPort("Не удалось послать запрос времени...", channel_.connection))) step_ = 3;
      return;
    default: {
      step_ = 0;
      std::vector<uint8_t> bytes;
      if (!Take(&bytes)) return;
      const size_t count = bytes.size();
      // The debug copies of the answer, beside the program's other data.
      const std::span<const uint8_t> frame =
          std::span<const uint8_t>(bytes).subspan(std::min(count, heat::kSku02RequestSize));
      if (!sys::WriteFileAtomically(DataFolder + "Sku_ans.dat",
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        WriteLog("Не удалось записать %s", (DataFolder + "Sku_ans.dat").c_str());
      if (!sys::WriteFileAtomically(DataFolder + "Sku_ans.ks", heat::Sku02CheckTable(frame)))
        WriteLog("Не удалось записать %s", (DataFolder + "Sku_ans.ks").c_str());
      if (count != heat::kSku02RequestSize + heat::kSku02ClockAnswer) {
        ReportError("Получены неожиданные данные...");
        return;
      }
      const bool valid = heat::Sku02FrameValid(frame, heat::kSku02ClockAnswer, 8);
      SetPanel(0, valid ? "OK..." : "КС?..");
      SetPanel(1, "Принято " + std::to_string(count) + " байтов");
      const std::string clock = valid ? heat::Sku02ClockText(frame) : std::string();
      if (!clock.empty()) values_[21] = clock;
      Refresh();
      if (!CheckBoxAuto->isChecked()) Timer1->stop();
      return;
    }
  }
}
