/*
 * Shows and drives the test window of a loop block that counts by channel and time zone. The
 * constructor binds the widgets, opens the core and starts polling. From then on the core holds
 * the state: buttons only leave requests with it, and each TimerTimer passes the current edit and
 * factor texts to its Tick, then copies the resulting texts back to the widgets. The channel
 * factors live only as text in the grid's last row, and are loaded and saved with the window's
 * parameters.
 */
#include "lines/ui/gpn_test_form.h"

#include "foundation/ui/grid_fit.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "ui_gpn_test_form.h"
#include "foundation/ui/qt_text.h"

TGpnTestForm* GpnTestForm = nullptr;

namespace {

using foundation::U;
// Row 0 holds the channel heads and rows 1 to kZones the zones, so this must stay above kZones or
// the counters would overwrite the factors.
constexpr int kFactorRow = 5;

}  // namespace

TGpnTestForm::TGpnTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ГПН без ID", lines::GpnTest::kTimerMs),
      ui_(std::make_unique<Ui::TGpnTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  // Inserting at count() - 1 puts the status bar just before the layout's last item, not after it.
  ui_->MainLayout->insertWidget(ui_->MainLayout->count() - 1, StatusBar);
  GridCounters = ui_->GridCounters;
  LabelTime = ui_->LabelTime;
  LabelTimeResult = ui_->LabelTimeResult;
  LabelClearResult = ui_->LabelClearResult;
  LabelZonesResult = ui_->LabelZonesResult;
  EditHour = {ui_->EditHour1, ui_->EditHour2, ui_->EditHour3, ui_->EditHour4};
  EditMinute = {ui_->EditMinute1, ui_->EditMinute2, ui_->EditMinute3, ui_->EditMinute4};
  ListErrors = ui_->ListErrors;
  BtnClear = ui_->BtnClear;
  BtnSetTime = ui_->BtnSetTime;
  BtnSetZones = ui_->BtnSetZones;
  BtnReset = ui_->BtnReset;
  BtnClose = ui_->BtnClose;
  lines::PaintBackground(LabelTime, lines::Colour::kLime);
  // Digits, "+", "-" and "." only.
  auto* zone_chars = new QRegularExpressionValidator(QRegularExpression("[0-9+\\-.]{0,2}"), this);
  // The validator limits only the characters and the length, so "+-" or an empty edit still
  // passes; ZonesRefusal makes the real check on the click.
  for (QLineEdit* edit : EditHour) edit->setValidator(zone_chars);
  for (QLineEdit* edit : EditMinute) edit->setValidator(zone_chars);
  // The grid's own row 0 and column 0 serve as heads, which is why its data cells start at 1.
  GridCounters->horizontalHeader()->hide();
  GridCounters->verticalHeader()->hide();
  for (int c = 1; c <= lines::GpnTest::kChannels; ++c) SetCell(0, c, QString::fromUtf8("Канал %1").arg(c));
  for (int z = 1; z <= lines::GpnTest::kZones; ++z) SetCell(z, 0, QString::fromUtf8("Зона %1").arg(z));
  SetCell(kFactorRow, 0, QString::fromUtf8("Коэфф."));
  // The columns as wide as their heads; the counters read widen them.
  foundation::ColumnsFromContents(GridCounters);
  foundation::KeepColumnsFitted(GridCounters);
  connect(BtnClear, &QPushButton::clicked, this, [this] { core_.RequestClear(); });
  connect(BtnSetTime, &QPushButton::clicked, this, [this] { core_.RequestSetTime(); });
  connect(BtnSetZones, &QPushButton::clicked, this, [this] {
    // A zone edit that is not one number of its byte is refused at once.
    const std::string refusal = lines::GpnTest::ZonesRefusal(Inputs());
    // An empty refusal means the edits are acceptable. The request carries no values: the core
    // gets them from the Inputs passed to Tick.
    if (refusal.empty()) {
      core_.RequestWriteZones();
      return;
    }
    foundation::MessageBoxCaption("Неправильные данные", refusal, MB_OK | MB_ICONWARNING);
  });
  connect(BtnReset, &QPushButton::clicked, this, [this] { core_.RequestResetErrors(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });

  const std::string caption = core_.Open();
  if (!caption.empty()) setWindowTitle(U(caption));
  StartPolling();
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
TGpnTestForm::~TGpnTestForm() = default;

QString TGpnTestForm::Cell(int row, int column) const {
  const QTableWidgetItem* item = GridCounters->item(row, column);
  return item ? item->text() : QString();
}

// A cell has no item until its first text, so one is created then and the grid takes ownership of
// it.
void TGpnTestForm::SetCell(int row, int column, const QString& text) {
  if (QTableWidgetItem* item = GridCounters->item(row, column))
    item->setText(text);
  else
    GridCounters->setItem(row, column, new QTableWidgetItem(text));
}

void TGpnTestForm::LoadPlacement() {
  double factors[lines::GpnTest::kChannels] = {};
  LoadFormParamsFloat(this, factors, lines::GpnTest::kChannels);
  // The cell keeps two decimals, and SavePlacement reads the cell, so finer digits of a stored
  // factor do not survive the next save.
  for (int c = 0; c < lines::GpnTest::kChannels; ++c)
    SetCell(kFactorRow, c + 1, U(foundation::FormatFixedPoint(factors[c], 2)));
}

void TGpnTestForm::SavePlacement() const {
  double factors[lines::GpnTest::kChannels] = {};
  for (int c = 0; c < lines::GpnTest::kChannels; ++c)
    factors[c] = lines::GpnTest::FactorOf(Cell(kFactorRow, c + 1).toStdString());
  SaveFormParamsFloat(this, factors, lines::GpnTest::kChannels);
}

lines::GpnTest::Inputs TGpnTestForm::Inputs() const {
  lines::GpnTest::Inputs inputs;
  for (int c = 0; c < lines::GpnTest::kChannels; ++c)
    inputs.factors[static_cast<size_t>(c)] = Cell(kFactorRow, c + 1).toStdString();
  for (int z = 0; z < lines::GpnTest::kZones; ++z) {
    inputs.hours[static_cast<size_t>(z)] = EditHour[static_cast<size_t>(z)]->text().toStdString();
    inputs.minutes[static_cast<size_t>(z)] = EditMinute[static_cast<size_t>(z)]->text().toStdString();
  }
  return inputs;
}

void TGpnTestForm::TimerTimer() {
  // Taken before Tick, which may complete the request; comparing both sides shows that the full
  // read ended in this very tick.
  const bool full_read = core_.full_read_requested();
  core_.Tick(Inputs());
  LabelTime->setText(U(core_.time_text()));
  // Counters run zone by zone within a channel: with four zones, i = 5 goes to row 2, column 2. An
  // empty text leaves the cell's earlier value.
  for (int i = 0; i < lines::GpnTest::kCounters; ++i)
    if (!core_.counter_texts()[static_cast<size_t>(i)].empty())
      SetCell(i % lines::GpnTest::kZones + 1, i / lines::GpnTest::kZones + 1,
              U(core_.counter_texts()[static_cast<size_t>(i)]));
  // The zone edits are filled only once per full read; doing it on every tick would wipe out what
  // the user is typing.
  if (full_read && !core_.full_read_requested() && core_.zones_read())
    for (int z = 0; z < lines::GpnTest::kZones; ++z) {
      EditHour[static_cast<size_t>(z)]->setText(U(core_.zone_hours()[static_cast<size_t>(z)]));
      EditMinute[static_cast<size_t>(z)]->setText(U(core_.zone_minutes()[static_cast<size_t>(z)]));
    }
  ListErrors->clear();
  for (const std::string& line : core_.errors()) ListErrors->addItem(U(line));
  LabelTimeResult->setText(U(core_.time_result()));
  LabelClearResult->setText(U(core_.clear_result()));
  LabelZonesResult->setText(U(core_.zones_result()));
  ShowFrame(core_.frame());
}
