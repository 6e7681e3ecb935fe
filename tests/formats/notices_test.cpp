/*
 * Checks the text FormatNoticeReport gives at each NoticeDetail level for one list whose kinds
 * interleave, and the fixed text it gives for an empty list.
 */
#include "formats/notices.h"

#include <gtest/gtest.h>

#include <string>

namespace orvida::formats {
namespace {

// Kinds interleaved, so that the order reported and the grouping by kind differ.
NoticeList InterleavedKinds() {
  // Registro omitido is reported at positions 1 and 4 with another kind between, so grouping must
  // gather them apart from report order.
  NoticeList list;
  list.Report({"registro omitido", "EMPLEADOS", 1, "7", "el registro tiene 1 campo; se omite."});
  list.Report({"unidad sin curso", "UNIDADES", 2, "1A", "queda sin nivel ni curso."});
  list.Report({"registro omitido", "TRAMOS_HORARIOS", 4, "", "sin campos; se omite."});
  return list;
}

TEST(NoticeReport, EveryDetailOfOneReport) {
  struct Case {
    NoticeDetail detail;
    std::string report;
  };
  // Under the total, each kind is listed with its count in order of first report.
  const std::string counts =
      "Avisos: 3\n"
      "  registro omitido: 2\n"
      "  unidad sin curso: 1\n";
  const Case cases[] = {
      {NoticeDetail::kCounts, counts},
      {NoticeDetail::kAsReported,
       counts + "  EMPLEADOS, registro 1 (7): el registro tiene 1 campo; se omite.\n"
                "  UNIDADES, registro 2 (1A): queda sin nivel ni curso.\n"
                "  TRAMOS_HORARIOS, registro 4: sin campos; se omite.\n"},
      {NoticeDetail::kGroupedByKind,
       counts + "\n"
                "registro omitido:\n"
                "  EMPLEADOS, registro 1 (7): el registro tiene 1 campo; se omite.\n"
                "  TRAMOS_HORARIOS, registro 4: sin campos; se omite.\n"
                "\n"
                "unidad sin curso:\n"
                "  UNIDADES, registro 2 (1A): queda sin nivel ni curso.\n"},
  };
  const NoticeList notices = InterleavedKinds();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.detail));
    EXPECT_EQ(FormatNoticeReport(notices, c.detail), c.report);
    // An empty list gives the same short line at every level, with no count block.
    EXPECT_EQ(FormatNoticeReport(NoticeList(), c.detail), "Sin avisos.\n");
  }
}

}  // namespace
}  // namespace orvida::formats
