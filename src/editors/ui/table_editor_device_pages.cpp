// The device pages of the equipment-table editor: one tab per TYPE showing
// the focused row's setting bytes as controls, its live inputs as coloured
// labels and texts, and the names of the device and its channels.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "editors/legends_editing.h"
#include "editors/table_editor_pages.h"
#include "editors/ui/site_editor_widgets.h"
#include "editors/ui/table_editor_form.h"
#include "foundation/input_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/shell_functions.h"

namespace editors_ui {

// A name label: its channel is its tag; a double click edits the legend, a
// single click shows the channel's links (or copies the text on the line
// interface unit's page).
class DeviceLabel final : public QLabel {
 public:
  DeviceLabel(QWidget* parent, int channel, const char* default_text, const char* hint)
      : QLabel(parent), channel_(channel), default_text_(default_text ? default_text : ""), hint_(hint ? hint : "") {
    setObjectName(QString("Label%1").arg(channel));
    setAutoFillBackground(true);
    setMinimumWidth(120);
    // A long name goes on over more lines rather than being cut.
    setWordWrap(true);
  }
  int channel() const { return channel_; }
  const char* default_text() const { return default_text_; }
  const char* hint() const { return hint_; }
  std::function<void(int)> on_double_click;
  std::function<void(DeviceLabel*)> on_click;

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (on_double_click) on_double_click(channel_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_click) on_click(this);
  }

 private:
  int channel_;
  const char* default_text_;
  const char* hint_;
};

}  // namespace editors_ui

using editors_ui::DeviceLabel;

namespace {

enum class EditKind { kLeft, kRight, kSignals, kThreshold, kZone };

struct Page {
  QWidget* tab = nullptr;
  std::vector<DeviceLabel*> labels;
  std::vector<QCheckBox*> left_boxes;   // property "mask"
  std::vector<QCheckBox*> right_boxes;
  std::vector<QComboBox*> combos;       // property "mask"
  std::vector<std::pair<QLineEdit*, EditKind>> edits;
  QButtonGroup* radio = nullptr;        // UPS model (21) or position (22)
  QCheckBox* led_box = nullptr;         // type 13
  std::map<std::string, QLabel*> live; // live texts and lamps by role
};

void SetLabelColour(QLabel* label, editors::LoopColor colour) {
  QPalette palette = label->palette();
  const uint32_t rgb = editors::LoopColorRgb(colour);
  palette.setColor(QPalette::Window, colour == editors::LoopColor::kButtonFace
                                         ? label->parentWidget()->palette().color(QPalette::Button)
                                         : QColor::fromRgb(rgb));
  label->setPalette(palette);
  label->setProperty("colour", static_cast<int>(colour));
}

}  // namespace

struct TCfgEditForm::PageRefs {
  std::array<Page, editors::kDevicePageCount> pages;
};

void TCfgEditForm::PageRefsDeleter::operator()(PageRefs* pages) const { delete pages; }

namespace {

// Builds the controls of one page in a grid, row by row.
class PageBuilder {
 public:
  explicit PageBuilder(Page& page) : page_(page) {
    grid_ = new QGridLayout(page.tab);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  }
  QLabel* Text(const char* text, int column = 0, int span = 3) {
    auto* label = new QLabel(QString::fromUtf8(text), page_.tab);
    label->setWordWrap(true);
    grid_->addWidget(label, row_, column, 1, span);
    return label;
  }
  DeviceLabel* Legend(int channel, const char* default_text, const char* hint = nullptr, int column = 2) {
    auto* label = new DeviceLabel(page_.tab, channel, default_text, hint);
    page_.labels.push_back(label);
    grid_->addWidget(label, row_, column);
    return label;
  }
  QCheckBox* Box(bool left, uint8_t mask, const char* caption, int column) {
    auto* box = new QCheckBox(QString::fromUtf8(caption ? caption : ""), page_.tab);
    box->setProperty("mask", mask);
    box->setObjectName(QString(left ? "Left%1" : "Right%1").arg(mask));
    (left ? page_.left_boxes : page_.right_boxes).push_back(box);
    grid_->addWidget(box, row_, column);
    return box;
  }
  QLineEdit* Edit(const char* caption, EditKind kind, const char* hint = nullptr) {
    grid_->addWidget(new QLabel(QString::fromUtf8(caption), page_.tab), row_, 0);
    auto* edit = new QLineEdit(page_.tab);
    edit->setMaxLength(kind == EditKind::kThreshold ? 4 : 3);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[-+0-9]*"), edit));
    edit->setMaximumWidth(60);
    if (hint) edit->setToolTip(QString::fromUtf8(hint));
    page_.edits.emplace_back(edit, kind);
    grid_->addWidget(edit, row_, 1);
    Next();
    return edit;
  }
  QComboBox* Combo(uint8_t mask, const std::vector<const char*>& items) {
    auto* combo = new QComboBox(page_.tab);
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    combo->setProperty("mask", mask);
    page_.combos.push_back(combo);
    grid_->addWidget(combo, row_, 1);
    return combo;
  }
  void Radio(const char* caption, const std::vector<const char*>& items) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), page_.tab);
    auto* inner = new QVBoxLayout(group);
    page_.radio = new QButtonGroup(page_.tab);
    for (size_t i = 0; i < items.size(); ++i) {
      auto* button = new QRadioButton(QString::fromUtf8(items[i]), group);
      page_.radio->addButton(button, static_cast<int>(i));
      inner->addWidget(button);
    }
    grid_->addWidget(group, row_, 0, 1, 3);
    Next();
  }
  QLabel* Live(const std::string& role, const char* caption = nullptr, int column = 0) {
    if (caption) grid_->addWidget(new QLabel(QString::fromUtf8(caption), page_.tab), row_, 0);
    auto* label = new QLabel(page_.tab);
    label->setObjectName(QString::fromStdString(role));
    label->setAutoFillBackground(true);
    label->setWordWrap(true);
    page_.live[role] = label;
    if (caption) column = 1;
    grid_->addWidget(label, row_, column, 1, 3 - column);
    return label;
  }
  void Next() { ++row_; }
  // The name of the device, channel 0, on a row of its own.
  void Name(const char* default_text = "", const char* hint = nullptr) {
    Text("Название:", 0, 1);
    Legend(0, default_text, hint, 1);
    Next();
  }
  void NoSettings() {
    Text("Нет настроек");
    Next();
  }

 private:
  Page& page_;
  QGridLayout* grid_;
  int row_ = 0;
};

const char* const kChannelDefaults[] = {"", "<Канал 1>", "<Канал 2>", "<Канал 3>", "<Канал 4>",
                                        "<Канал 5>", "<Канал 6>", "<Канал 7>", "<Канал 8>"};
const char* const kHint = "Дважды щелкните для ввода названия";

void BuildPage(PageBuilder& b, int type) {
  switch (type) {
    case 0: b.Text("Пустое устройство (не опрашивается)"); break;
    case 1:
      b.Name();
      b.NoSettings();
      break;
    case 2:
    case 18:
      b.Name();
      b.Edit("Левый порог:", EditKind::kLeft);
      b.Edit("Правый порог:", EditKind::kRight);
      b.Live("direction", "Направление:");
      b.Next();
      b.Live("speed", "Скорость:");
      b.Next();
      b.Live("size", "Размер:");
      break;
    case 3:
      b.Name("<нет названия>");
      b.Text("Пожарный", 1, 1);
      b.Next();
      for (int n = 1; n <= 5; ++n) {
        b.Box(true, static_cast<uint8_t>(1 << (n - 1)), nullptr, 0);
        b.Box(false, static_cast<uint8_t>(1 << (n - 1)), nullptr, 1);
        b.Legend(n, kChannelDefaults[n]);
        b.Next();
      }
      b.Box(true, 0x20, nullptr, 0);
      b.Live("break", nullptr, 1)->setText(QString::fromUtf8("Обрыв шлейфа"));
      b.Next();
      b.Box(true, 0x40, nullptr, 0);
      b.Live("smoke", nullptr, 1)->setText(QString::fromUtf8("Сработка дыма"));
      b.Next();
      b.Text("Дым:", 0, 1);
      b.Legend(7, "<Срабатывание дыма>", nullptr, 1);
      b.Next();
      b.Box(true, 0x80, "Запоминать тревогу", 0);
      b.Next();
      b.Box(false, 0x20, "Фильтр конт.", 0);
      b.Box(false, 0x40, "Фильтр дыма", 1);
      b.Box(false, 0x80, "Контакт вместо дыма", 2);
      break;
    case 4:
      b.Name();
      b.Text("Каналы контроля");
      b.Next();
      for (int n = 1; n <= 6; ++n) {
        b.Box(true, static_cast<uint8_t>(1 << (n - 1)), nullptr, 0);
        b.Legend(n, "", nullptr, 1);
        b.Next();
      }
      b.Text("Каналы управления");
      b.Next();
      b.Legend(9, "<Канал 1>", nullptr, 1);
      b.Next();
      b.Legend(10, "<Канал 2>", nullptr, 1);
      b.Next();
      b.Live("pump");
      b.Next();
      b.Live("fan");
      break;
    case 5:
      b.Name();
      for (int n = 1; n <= 6; ++n) {
        b.Legend(n, "", nullptr, 1);
        b.Next();
      }
      b.Live("pump");
      b.Next();
      b.Live("fan");
      break;
    case 6:
    case 12:
      b.Name("", kHint);
      b.NoSettings();
      break;
    case 7:
      b.Name("", "Дважды щелкните для ввода названия НЗТ1");
      b.Live("state");
      break;
    case 8:
      b.Name("", kHint);
      b.Edit("Число устройств:", EditKind::kLeft);
      b.Text(
          "Это контроллер ФНВ, НРДК, ФНВ-РЦ или ФГТ, подключенный через МЗР (подчиненный сегмент сети РУФ47). Можно "
          "заносить только в таблицу оборудования ФНВ.");
      break;
    case 9: {
      const char* const kCaptions[] = {"", "Объект:", "Пароль:", "Телефон №1:", "Телефон №2:"};
      for (int n = 1; n <= 4; ++n) {
        b.Text(kCaptions[n], 0, 1);
        b.Legend(n, "", nullptr, 1);
        b.Next();
      }
      b.Edit("Дисп.:", EditKind::kLeft);
      b.Edit("Пункт:", EditKind::kRight);
      b.Live("omvr_state", "ФНВ:");
      b.Next();
      b.Live("omvr_status", "ОМВР:");
      b.Next();
      b.Live("lamp_rs")->setText("RS");
      b.Next();
      b.Live("lamp_line")->setText("LINE");
      b.Next();
      b.Live("lamp_block")->setText("BLOCK");
      break;
    }
    case 10:
    case 11:
    case 15: b.NoSettings(); break;
    case 13:
      b.Edit("Порог:", EditKind::kLeft);
      b.Live("led_placeholder")->hide();
      break;
    case 14: b.Edit("Гистерезис, в 0.2% НКПР:", EditKind::kLeft); break;
    case 16:
      b.Name("УО1");
      for (int n = 1; n <= 4; ++n) {
        static const char* const kDefaults[] = {"", "Канал 1", "Канал 2", "Канал 3", "Канал 4"};
        b.Legend(n, kDefaults[n], nullptr, 1);
        b.Next();
      }
      break;
    case 17:
      b.Name();
      b.Edit("Число сигналов:", EditKind::kSignals, "от 1 до 256");
      b.Edit("Номер пункта:", EditKind::kRight, "от 1 до 100");
      break;
    case 19: b.Edit("Гистерезис с шагом 0.1% НКПР", EditKind::kLeft); break;
    case 20:
    case 27: break;
    case 21: {
      const char* const kHints[] = {"Название бесперебойника (канал 0)", "Питание от сети (канал 1)",
                                    "Питание от батарей (канал 2)",       "Батарея разряжена (канал 3)",
                                    "Батарея неисправна (канал 4)",       "Ненормальные условия работы (канал 5)"};
      for (int n = 0; n <= 5; ++n) {
        b.Legend(n, "", kHints[n], 0);
        b.Next();
      }
      b.Radio("Модель бесперебойника", {"APC Smart UPS standart", "APC Smart UPS modbus", "Megatec"});
      break;
    }
    case 22:
      b.Name();
      b.Box(true, 0x01, "Акустический контроль", 0);
      b.Next();
      b.Edit("Порог РУФ47:", EditKind::kThreshold, "Этот параметр не используется для новых, цифровых АОЗ-Р");
      b.Edit("Номер зоны:", EditKind::kZone);
      b.Radio("Расположение", {"нормальный", "инверсный", "левый", "правый"});
      break;
    case 23: b.Name(); break;
    case 33:
      b.Name();
      b.Text(
          "Это ФНВ-МЕ, работающий вместе со шлюзом ruf47gw для голосовой связи с АОЗ-РЦ. Можно заносить только в "
          "таблицу оборудования ФНВ-МЕ.");
      break;
    case 25: {
      b.Name();
      const char* const kCaptions[] = {"Инверсия сигнала 0", "Инверсия сигнала 1",        "Звук сигнала 0",
                                       "Звук сигнала 0",     "Задержка 1 мин. сигнала 0", "Задержка 1 мин. сигнала 1"};
      for (int n = 0; n < 6; ++n) {
        b.Box(false, static_cast<uint8_t>(1 << n), kCaptions[n], 0);
        b.Next();
      }
      break;
    }
    case 26:
      b.Name("<нет названия>");
      b.Text(
          "Это ФНВ-РЦ, работающий ведомым для голосовой связи из центральной диспетчерской. Можно заносить только в "
          "таблицу оборудования ФНВ-РЦ.");
      break;
    case 24:
      b.Name();
      for (int n = 1; n <= 16; ++n) {
        static char defaults[17][12];
        std::snprintf(defaults[n], sizeof defaults[n], "Зона %d", n);
        b.Box(n <= 8, static_cast<uint8_t>(1 << ((n - 1) % 8)), nullptr, 0);
        b.Legend(n, defaults[n], nullptr, 1);
        b.Next();
      }
      break;
    case 28: {
      const char* const kDefaults[] = {"название ЗФРТ", "Основное ПУ", "ПУ 1 X10", "ПУ 2 X4", "ПУ 3 X3"};
      for (int n = 0; n <= 4; ++n) {
        b.Legend(n, kDefaults[n], nullptr, 0);
        b.Next();
      }
      break;
    }
    case 29:
    case 30:
    case 31:
    case 32: {
      b.Name("<нет названия>");
      const int channels = type == 32 ? 4 : 8;
      if (type == 30 || type == 31) {
        b.Text("Пожарный", 1, 1);
        b.Next();
      }
      for (int n = 1; n <= channels; ++n) {
        const auto mask = static_cast<uint8_t>(1 << (n - 1));
        if (type == 29) {
          b.Combo(mask, {"не испол.", "охранный", "пожарный", "дымовой"});
        } else if (type == 32) {
          b.Combo(mask, {"не испол.", "охранный", "пожарный", "согласующий"});
        } else if (type == 31 && n == 8) {
          b.Combo(mask, {"не испол.", "охранный (КУВ)", "дымовой", "дымовой без сброса"});
        } else {
          b.Box(true, mask, nullptr, 0);
          b.Box(false, mask, nullptr, 1);
        }
        b.Legend(n, kChannelDefaults[n]);
        b.Next();
      }
      break;
    }
    default: break;
  }
}

bool ChannelLabelsClickable(int type) {
  return type == 3 || type == 16 || type == 24 || (type >= 29 && type <= 32);
}

}  // namespace

void TCfgEditForm::BuildDevicePages() {
  pages_.reset(new PageRefs);
  for (int type = 0; type < editors::kDevicePageCount; ++type) {
    Page& page = pages_->pages[type];
    page.tab = new QWidget;
    page.tab->setObjectName(QString("Page%1").arg(type));
    page.tab->setProperty("tag", type);
    PageBuilder builder(page);
    BuildPage(builder, type);
    if (type == 13) {
      page.led_box = new QCheckBox(QString::fromUtf8("Управление светодиодом"), page.tab);
      page.led_box->setObjectName("LedBox");
      static_cast<QGridLayout*>(page.tab->layout())->addWidget(page.led_box, 2, 0, 1, 3);
    }
    PageControl->addTab(page.tab, QString::fromStdString(editors::DevicePageCaption(static_cast<uint8_t>(type))));
    for (DeviceLabel* label : page.labels) {
      label->on_double_click = [this](int channel) { LegendEdit(channel); };
      if (type == 9)
        label->on_click = [this](DeviceLabel* l) { OMVRLabelClick(l->text()); };
      else if (ChannelLabelsClickable(type) && label->channel() != 0)
        label->on_click = [this](DeviceLabel* l) { LbnChLabelClick(l->channel()); };
    }
    for (QCheckBox* box : page.left_boxes)
      connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
        EditFocusedRow([&](SZvdRow& row) { editors::SetBits(row.LEFT, box->property("mask").toUInt(), on); });
      });
    for (QCheckBox* box : page.right_boxes)
      connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
        EditFocusedRow([&](SZvdRow& row) { editors::SetBits(row.RIGHT, box->property("mask").toUInt(), on); });
      });
    for (QComboBox* combo : page.combos)
      connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        EditFocusedRow([&](SZvdRow& row) {
          editors::SetChannelMode(row, static_cast<uint8_t>(combo->property("mask").toUInt()), index);
        });
      });
    for (const auto& [edit, kind] : page.edits)
      connect(edit, &QLineEdit::textEdited, this, [this, edit = edit, kind = kind](const QString& text) {
        // A text that is not one number of the field's range is marked and
        // leaves the row as it was (300 was once stored as 44).
        int min = 0, max = 255;
        if (kind == EditKind::kSignals) min = editors::kSignalCountMin, max = editors::kSignalCountMax;
        if (kind == EditKind::kThreshold) min = editors::kAozrThresholdMin, max = editors::kAozrThresholdMax;
        if (kind == EditKind::kZone) max = editors::kAozrZoneMax;
        const std::optional<int64_t> typed = editors::LiveFieldNumber(edit, text.toStdString(), min, max);
        if (!typed) return;
        const int value = static_cast<int>(*typed);
        EditFocusedRow([&](SZvdRow& row) {
          switch (kind) {
            case EditKind::kLeft: row.LEFT = static_cast<uint8_t>(value); break;
            case EditKind::kSignals: row.LEFT = editors::SignalCountByte(value); break;
            case EditKind::kRight: row.RIGHT = static_cast<uint8_t>(value); break;
            case EditKind::kThreshold: row.LEFT = editors::AozrThresholdByte(value); break;
            case EditKind::kZone: row.RIGHT = editors::WithAozrZone(row.RIGHT, value); break;
          }
        });
      });
    if (page.radio)
      connect(page.radio, &QButtonGroup::idClicked, this, [this, type](int index) {
        EditFocusedRow([&](SZvdRow& row) {
          row.RIGHT = type == 21 ? static_cast<uint8_t>(index) : editors::WithAozrPosition(row.RIGHT, index);
        });
      });
  }
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { PageControlChange(index); });
}

template <typename Change>
void TCfgEditForm::EditFocusedRow(Change change) {
  if (filling_page_) return;
  SZvdRow row;
  const int number = FocusedRow();
  if (!data_->Table.GetRow(number, &row)) return;
  change(row);
  data_->Table.UpdateRow(number, row);
  ShowRow(nullptr, row);
}

void TCfgEditForm::ShowDevicePage(const SZvdRow& row) {
  if (row.TYPE >= editors::kDevicePageCount) return;
  Page& page = pages_->pages[row.TYPE];
  filling_page_ = true;
  PageControl->setCurrentIndex(row.TYPE);
  for (DeviceLabel* label : page.labels) {
    const auto channel = static_cast<uint8_t>(label->channel());
    const bool has = data_->Legends.Exists(row.number, channel);
    label->setText(QString::fromStdString(has ? data_->Legends.GetText(row.number, channel)
                                              : std::string(label->default_text())));
    label->setToolTip(has ? QString() : QString::fromUtf8(label->hint()));
    SetLabelColour(label, editors::ChannelLabelColor(row, channel, data_->LoopDetails));
  }
  for (QCheckBox* box : page.left_boxes) box->setChecked(row.LEFT & box->property("mask").toUInt());
  for (QCheckBox* box : page.right_boxes) box->setChecked(row.RIGHT & box->property("mask").toUInt());
  for (QComboBox* combo : page.combos)
    combo->setCurrentIndex(editors::ChannelModeIndex(row, static_cast<uint8_t>(combo->property("mask").toUInt())));
  for (const auto& [edit, kind] : page.edits) {
    switch (kind) {
      case EditKind::kLeft: edit->setText(QString::number(row.LEFT)); break;
      case EditKind::kRight: edit->setText(QString::number(row.RIGHT)); break;
      case EditKind::kSignals: edit->setText(QString::fromStdString(editors::SignalCountText(row.LEFT))); break;
      case EditKind::kThreshold: edit->setText(QString::fromStdString(editors::AozrThresholdText(row.LEFT))); break;
      case EditKind::kZone: edit->setText(QString::number(row.RIGHT & 0x3F)); break;
    }
  }
  if (page.radio) {
    const int index = row.TYPE == 21 ? row.RIGHT : row.RIGHT >> 6;
    if (QAbstractButton* button = page.radio->button(index)) {
      button->setChecked(true);
    } else if (QAbstractButton* checked = page.radio->checkedButton()) {
      page.radio->setExclusive(false);
      checked->setChecked(false);
      page.radio->setExclusive(true);
    }
  }
  if (page.led_box) page.led_box->setChecked(row.RIGHT != 0);
  auto live = [&page](const char* role, const std::string& text) {
    if (page.live.count(role)) page.live[role]->setText(QString::fromStdString(text));
  };
  auto lamp = [&page](const char* role, bool on, editors::LoopColor on_colour, editors::LoopColor off_colour) {
    if (page.live.count(role)) SetLabelColour(page.live[role], on ? on_colour : off_colour);
  };
  using editors::LoopColor;
  switch (row.TYPE) {
    case 2:
    case 18:
      live("direction", (row.ADD & 1) ? "направо" : "налево");
      live("speed", std::to_string((row.ADD >> 4) * 2));
      live("size", std::to_string((row.ADD & 0x0E) * 16));
      break;
    case 3:
      lamp("break", row.ADD & 0x20, LoopColor::kRed, LoopColor::kButtonFace);
      lamp("smoke", row.ADD & 0x40, LoopColor::kRed, LoopColor::kButtonFace);
      break;
    case 4:
    case 5:
      live("pump", editors::PumpStateText(row.ADD));
      live("fan", editors::FanStateText(row.ADD));
      break;
    case 7: live("state", editors::Type7StateText(row)); break;
    case 9:
      live("omvr_state", editors::OmvrStateText(row.TEMP));
      live("omvr_status", editors::OmvrStatusText(row.ADD));
      lamp("lamp_rs", row.ADD & 0x80, LoopColor::kRed, LoopColor::kGrey);
      lamp("lamp_line", row.ADD & 0x20, LoopColor::kLime, LoopColor::kGrey);
      lamp("lamp_block", row.ADD & 0x40, LoopColor::kLime, LoopColor::kGrey);
      break;
    default: break;
  }
  filling_page_ = false;
}

void TCfgEditForm::PageControlChange(int index) {
  if (filling_page_ || index < 0) return;
  SZvdRow row;
  const int number = FocusedRow();
  if (!data_->Table.GetRow(number, &row)) return;
  row.TYPE = static_cast<uint8_t>(PageControl->widget(index)->property("tag").toInt());
  data_->Table.UpdateRow(number, row);
  ShowDevicePage(row);
  ShowRow(nullptr, row);
}

void TCfgEditForm::LegendEdit(int channel) {
  const int number = FocusedRow();
  if (number < 0) {
    ShowErrorMessage("Сначала выберите устройство в таблице !");
    return;
  }
  const auto row_number = static_cast<uint8_t>(number);
  const auto ch = static_cast<uint8_t>(channel);
  std::string text = data_->Legends.GetText(row_number, ch);
  if (InputString("Введите название", text, 150, false, false) != IDOK) return;
  editors::RenameLegend(data_->Legends, row_number, ch, editors::StorableLegendText(text));
  SZvdRow row;
  if (data_->Table.GetRow(number, &row)) {
    ShowDevicePage(row);
    ShowRow(nullptr, row);
  }
}

void TCfgEditForm::LbnChLabelClick(int channel) {
  const int number = FocusedRow();
  if (number < 0) return;
  TraceFrame->Clear();
  TraceFrame->ShowLinks(data_->Table, data_->Legends, data_->Links, number, channel);
}

void TCfgEditForm::OMVRLabelClick(const QString& text) { CopyTextToClipboard(text.toStdString()); }
