/*
 * Writes a run's notices to `out`, each one with `detail` or only their counts, adding a hint
 * about --detalle when counts hide some.
 */
#include "cli/notice_report.h"

#include <ostream>

namespace orvida::cli {

void PrintNotices(std::ostream& out, const formats::NoticeList& notices, bool detail) {
  out << formats::FormatNoticeReport(
      notices, detail ? formats::NoticeDetail::kAsReported : formats::NoticeDetail::kCounts);
  if (!detail && !notices.notices().empty()) out << "  (use --detalle para verlos uno a uno)\n";
}

}  // namespace orvida::cli
