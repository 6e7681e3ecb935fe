#include "cli/notice_report.h"

#include <ostream>

namespace orvida::cli {

void PrintNotices(std::ostream& out, const formats::NoticeList& notices, bool detail) {
  const auto& all = notices.notices();
  if (all.empty()) {
    out << "Sin avisos.\n";
    return;
  }
  out << "Avisos: " << all.size() << '\n';
  for (const auto& [kind, count] : notices.CountByKind()) {
    out << "  " << kind << ": " << count << '\n';
  }
  if (detail) {
    for (const formats::Notice& notice : all) out << "  " << formats::FormatNotice(notice) << '\n';
  } else {
    out << "  (use --detalle para verlos uno a uno)\n";
  }
}

}  // namespace orvida::cli
