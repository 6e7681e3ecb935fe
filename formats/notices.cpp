/*
 * Collects a run's notices and turns them into text. NoticeList keeps each notice in the order
 * reported, CountByKind tallies them by kind, FormatNotice builds one line from a notice's place,
 * record number, key and message, and FormatNoticeReport puts the counts and, as asked, those
 * lines together.
 */
#include "formats/notices.h"

#include <algorithm>
#include <utility>

namespace orvida::formats {

void NoticeList::Report(Notice notice) { notices_.push_back(std::move(notice)); }

// A linear search over the counts, rather than a map, keeps the kinds in the order they first
// appear.
std::vector<std::pair<std::string, int>> NoticeList::CountByKind() const {
  std::vector<std::pair<std::string, int>> counts;
  for (const Notice& notice : notices_) {
    auto found = std::find_if(counts.begin(), counts.end(),
                              [&](const auto& entry) { return entry.first == notice.kind; });
    if (found == counts.end()) {
      counts.emplace_back(notice.kind, 1);
    } else {
      ++found->second;
    }
  }
  return counts;
}

// Each part is added only when present. For example, where "EMPLEADOS", position 3, key "1234"
// gives "EMPLEADOS, registro 3 (1234): <message>". With no where and no position it gives "(1234):
// <message>". With no place at all, only the message is returned, and with no message, only the
// place.
std::string FormatNotice(const Notice& notice) {
  std::string place = notice.where;
  if (notice.position >= 0) {
    if (!place.empty()) place += ", ";
    place += "registro " + std::to_string(notice.position);
  }
  if (!notice.key.empty()) {
    if (!place.empty()) place += ' ';
    place += "(" + notice.key + ")";
  }
  if (place.empty()) return notice.message;
  if (notice.message.empty()) return place;
  return place + ": " + notice.message;
}

std::string FormatNoticeReport(const NoticeList& notices, NoticeDetail detail) {
  const std::vector<Notice>& all = notices.notices();
  if (all.empty()) return "Sin avisos.\n";
  const std::vector<std::pair<std::string, int>> counts = notices.CountByKind();
  std::string report = "Avisos: " + std::to_string(all.size()) + '\n';
  for (const auto& [kind, count] : counts) {
    report += "  " + kind + ": " + std::to_string(count) + '\n';
  }
  switch (detail) {
    case NoticeDetail::kCounts:
      break;
    case NoticeDetail::kAsReported:
      for (const Notice& notice : all) report += "  " + FormatNotice(notice) + '\n';
      break;
    // Every notice is scanned once per kind, so within each kind the notices keep their reported
    // order.
    case NoticeDetail::kGroupedByKind:
      for (const auto& [kind, count] : counts) {
        report += '\n' + kind + ":\n";
        for (const Notice& notice : all) {
          if (notice.kind == kind) report += "  " + FormatNotice(notice) + '\n';
        }
      }
      break;
  }
  return report;
}

}  // namespace orvida::formats
