#pragma once
// TTraceFrame: the small frame that lists the links of one device channel,
// in the equipment-table editor and in the controller's journal window.

#include <QWidget>

class QGroupBox;
class QListWidget;
class TLegendList;
class TTraceList;
class TZVDList;

class TTraceFrame : public QWidget {
 public:
  explicit TTraceFrame(QWidget* parent);
  void Clear();
  // Captions the frame "Устройство №d Канал №c" and adds a line for every
  // link of device `device`, channel `channel` (site::TraceLines).
  void ShowLinks(const TZVDList& table, const TLegendList& legends, const TTraceList& links, int device,
                 int channel);
  QGroupBox* GroupBox = nullptr;
  QListWidget* ListBox = nullptr;
};
