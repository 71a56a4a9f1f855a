/*
 * Builds a dialog from a finished checksum comparison: a line telling the kind of sum and whether
 * the controller was read just now, a five-column grid, a text of failures and a close button. The
 * constructor does all the work and keeps no reference to the view, so later changes to it do not
 * show. A missing sum or a zero date becomes an empty cell.
 */
#include "shell/ui/checksum_view_form.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "site/controller_records.h"

namespace {

// Pads to four digits, so 0x1A3 gives "01A3". A real sum of zero shows as "0000", which keeps it
// apart from an absent one.
QString Hex(const std::optional<uint16_t>& value) {
  if (!value) return QString();
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(*value));
  return QString::fromLatin1(text);
}

// Zero stands for "no date" and must be caught before decoding, or the cell would show a
// meaningless date.
QString DateText(double value) {
  if (value == 0) return QString();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  site::DecodeDateTime(value, &year, &month, &day, &hour, &minute, &second);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
  return QString::fromLatin1(text);
}

}  // namespace

TChecksumViewForm::TChecksumViewForm(QWidget* owner, const std::string& site_name, const SChecksumView& view)
    : QDialog(owner) {
  setObjectName("ChecksumViewForm");
  setWindowTitle(QString::fromUtf8("Контрольные суммы: \"") + QString::fromStdString(site_name) + "\"");
  auto* layout = new QVBoxLayout(this);
  FormLabel = new QLabel(this);
  FormLabel->setObjectName("FormLabel");
  FormLabel->setWordWrap(true);
  FormLabel->setText(QString::fromUtf8(view.choice.form == ChecksumForm::kCrc ? "Вид контрольных сумм: CRC"
                                                                               : "Вид контрольных сумм: сумма байтов") +
                     QString::fromUtf8(view.read_now ? "; ФНВ: прочитано сейчас"
                                                     : "; ФНВ: последнее чтение (нет подключения к объекту)"));
  layout->addWidget(FormLabel);
  Grid = new QTableWidget(static_cast<int>(view.lines.size()), 5, this);
  Grid->setObjectName("Grid");
  Grid->setHorizontalHeaderLabels({QString::fromUtf8("Контрольная сумма"), QString::fromUtf8("Объект"),
                                   QString::fromUtf8("ФНВ"), QString::fromUtf8("Изменено в ФНВ"),
                                   QString::fromUtf8("Сравнение")});
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < static_cast<int>(view.lines.size()); ++row) {
    const SChecksumViewLine& line = view.lines[static_cast<size_t>(row)];
    // A verdict needs both sums; with either one absent the cell stays empty instead of claiming a
    // match. The red colour below follows Differs() alone.
    const QString compare = !line.site || !line.controller ? QString()
                            : line.Differs()              ? QString::fromUtf8("не совпадает")
                                                          : QString::fromUtf8("совпадает");
    const QString cells[] = {QString::fromStdString(line.name), Hex(line.site), Hex(line.controller),
                             DateText(line.changed), compare};
    for (int column = 0; column < 5; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (line.Differs()) item->setForeground(QBrush(QColor(Qt::red)));
      // The grid takes ownership of the item, so nothing here deletes it.
      Grid->setItem(row, column, item);
    }
  }
  Grid->resizeColumnsToContents();
  Grid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Grid);
  FailuresLabel = new QLabel(this);
  FailuresLabel->setObjectName("FailuresLabel");
  FailuresLabel->setWordWrap(true);
  QString failures;
  for (const std::string& failure : view.failures) failures += QString::fromStdString(failure) + "\n";
  // Each failure was added with a line break after it; trimming drops the last one, which would
  // leave a blank line under the text.
  FailuresLabel->setText(failures.trimmed());
  FailuresLabel->setVisible(!view.failures.empty());
  layout->addWidget(FailuresLabel);
  CloseButton = new QPushButton(QString::fromUtf8("&Закрыть"), this);
  CloseButton->setObjectName("CloseButton");
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(CloseButton, 0, Qt::AlignRight);
  resize(720, 330);
}
