/*
 * Shows the links of a device channel as lines of text in a captioned list box. The text comes
 * ready from site::TraceLines, and the frame keeps no reference to the tables passed in.
 */
#include "controllers/ui/trace_frame.h"

#include <QFont>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <string>

#include "site/trace_list.h"

TTraceFrame::TTraceFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("TraceFrame");
  GroupBox = new QGroupBox(QString::fromUtf8("Связи"), this);
  GroupBox->setObjectName("GroupBox");
  GroupBox->setToolTip(QString::fromUtf8("Все связи для данного датчика"));
  ListBox = new QListWidget(GroupBox);
  ListBox->setObjectName("ListBox");
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);
  ListBox->setFont(mono);
  auto* inner = new QVBoxLayout(GroupBox);
  inner->addWidget(ListBox);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(GroupBox);
}

void TTraceFrame::Clear() { ListBox->clear(); }

// Lines are appended to those already there, so several channels can share one list and the caller
// calls Clear before a new device. The caption is replaced on each call, and Clear leaves it as it
// is.
void TTraceFrame::ShowLinks(const TZVDList& table, const TLegendList& legends, const TTraceList& links, int device,
                            int channel) {
  GroupBox->setTitle(QString::fromUtf8("Устройство №%1 Канал №%2").arg(device).arg(channel));
  for (const std::string& line : site::TraceLines(table, legends, links, device, channel))
    ListBox->addItem(QString::fromStdString(line));
}
