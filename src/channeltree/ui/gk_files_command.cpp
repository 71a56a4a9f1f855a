#include "channeltree/ui/gk_files_command.h"

#include <QCheckBox>
#include <QLineEdit>

#include <memory>
#include <optional>
#include <string>

#include "channels/channel_tree.h"
#include "channels/channel_utils.h"
#include "channels/gen/channel_generator.h"
#include "channels/source_table_list.h"
#include "channeltree/ui/ch_tree_form.h"
#include "editors/ui/source_table_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/trace_list.h"
#include "site/site_list.h"

namespace {

// A start address level: empty is 0 (not given), otherwise one number of
// 0..65535; a refusal is shown with the range.
std::optional<uint16_t> GkFilesNumber(const QLineEdit* edit) {
  std::string refusal;
  const std::optional<int64_t> value = ReadChannelField(edit->text().toStdString(), 0, 65535, true, &refusal);
  if (!value) {
    ShowErrorMessage("%s", refusal.c_str());
    return std::nullopt;
  }
  return static_cast<uint16_t>(*value);
}

// The channel tree window's adds (they show the new nodes), or the client
// thread's when the window is not there.
SGkTreeSink GkFilesSink() {
  if (!ChTreeForm) return ThreadTreeSink();
  SGkTreeSink sink;
  sink.addGroup = [](uint16_t A1, uint16_t A2, const std::string& name, uint16_t A3) {
    return ChTreeForm && ChTreeForm->AddGroup(A1, A2, name, A3);
  };
  sink.addChannel = [](uint16_t A1, uint16_t A2, uint16_t A3, uint16_t& A4, int dtype, const std::string& name,
                       int subsystem, int param_type) {
    return ChTreeForm && ChTreeForm->AddChannel(A1, A2, A3, A4, dtype, name, subsystem, param_type);
  };
  return sink;
}

}  // namespace

bool channels_ui::CreateGorKevFiles(QWidget* owner, int site_index, bool channels_and_map, bool old_panel_firmware) {
  if (site_index < 0 || site_index >= SiteCount) return false;
  if (!VirovList) VirovList = new TVirovList(500);
  const std::string source = GetObjectFilePath(site_index, "object.txt");
  if (!VirovList->LoadFromFile(source, false)) {
    ShowErrorMessage("Ошибка при чтении файла \"%s\"\n[%s]", source.c_str(), VirovList->errorText.c_str());
    return false;
  }
  const SObjectRecord& site = SiteRecords[static_cast<size_t>(site_index)];
  TTreskGorKevForm dialog(owner);
  dialog.setWindowTitle(foundation::U("Создать файлы .tr, .map и каналы для объекта \"" + site.Name + "\""));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return false;
  // The generator adds groups and channels, and the missing parents of any level.
  if (channels_and_map && !ChannelLevelsEditable(1, 4)) return false;

  SGkGeneratorOptions options;
  const std::optional<uint16_t> a1 = GkFilesNumber(dialog.A1Edit);
  if (!a1) return false;
  const std::optional<uint16_t> a2 = GkFilesNumber(dialog.A2Edit);
  if (!a2) return false;
  const std::optional<uint16_t> second_a1 = GkFilesNumber(dialog.FilterA1Edit);
  if (!second_a1) return false;
  const std::optional<uint16_t> second_a2 = GkFilesNumber(dialog.FilterA2Edit);
  if (!second_a2) return false;
  options.A1 = *a1;
  options.A2 = *a2;
  options.secondA1 = *second_a1;
  options.secondA2 = *second_a2;
  options.secondText = dialog.FilterEdit->text().toStdString();
  options.comments = dialog.AddCommentsCB->isChecked();
  options.upsDetail = dialog.OldOprosCB->isChecked();
  options.addDeviceName = dialog.AddDevNameCB->isChecked();
  options.noGaps = dialog.AccurateNumerateCB->isChecked();
  options.oldPanelFirmware = old_panel_firmware;
  options.folder = site.Folder;
  if (!channels_and_map) {
    // Nothing for the monitoring server: no groups or channels, no map.
    options.A1 = 0;
    options.secondA1 = 0;
    options.writeMap = false;
  }

  TZVDList table(256);
  TLegendList legends(300);
  TChannelList bindings(300);
  TStringList messages;
  bool ok = false;
  {
    TWaitCursor wait;
    ok = MakeGkChannels(*VirovList, options, &messages, table, legends, bindings, GkFilesSink());
  }
  MarkChannelTreeChanged();  // the tree window shows the new groups and channels on its next tick
  std::string report;
  for (int i = 0; i < messages.Count(); ++i) report += messages.Strings(i) + "\n";
  if (!ok) {
    ShowErrorMessage("%s", report.empty() ? "Ошибка создания файлов GorKev !" : report.c_str());
    return false;
  }
  // The site's table, legends and bindings as the generator made them.
  const std::string cfg = GetObjectFilePath(site_index, "object.cfg");
  const std::string leg = GetObjectFilePath(site_index, "object.leg");
  if (!services::SaveUserFile(cfg, [&](const std::string& p) { return WriteObjectCfg(p, table, bindings, &legends); }))
    report += "Ошибка записи конфигурации в файл: " + cfg + " !\n";
  else
    LogOperator("Изменение таблицы оборудования объекта: %s", cfg.c_str());
  if (!services::SaveUserFile(leg, [&](const std::string& p) { return legends.SaveToFile(p); }))
    report += "Ошибка записи легенд в " + leg + " !\n";
  // The links between the channels that share a link id in the source table.
  const std::string trs = GetObjectFilePath(site_index, "object.trs");
  TTraceList links(300);
  MakeTraces(bindings, &links);
  if (!services::SaveUserFile(trs, [&](const std::string& p) { return links.SaveToFile(p); }))
    report += "Ошибка записи связей в " + trs + " !\n";
  if (channels_and_map) {
    // The link channels belong to the site.
    SObjectRecord& record = SiteRecords[static_cast<size_t>(site_index)];
    record.GKPCQual = VirovList->linkAddress1;
    record.GKDevQual = VirovList->linkAddress2;
    std::string reason;
    if (!SaveObjectPar(record, std::string(), &reason)) report += reason + "\n";
  }
  ShowInfoMessage("%s", (GkStatisticsText(*VirovList) + (report.empty() ? "" : "\n" + report)).c_str());
  return true;
}
