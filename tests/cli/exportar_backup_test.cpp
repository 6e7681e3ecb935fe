// transorvida exportar and its backup: the report names the folder, which holds the tables as
// they were before the run; --sin-copia and --simular make none; ten copies are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "convert/backup.h"
#include "tests/support/cli_runner.h"
#include "tests/support/convert_test_support.h"

namespace orvida::cli {
namespace {

namespace fs = std::filesystem;
using convert::testing::ScratchFolder;

// The same exchange document feeds every run, so each export rebuilds identical tables and each
// backup can be compared with the folder as the previous run left it.
const fs::path kDocument = fs::path(ORVIDA_TEST_DATA) / "bad_input" / "good_school.xml";

using orvida::testing::CliOutcome;
using orvida::testing::ReadBytes;
using orvida::testing::RunTransorvida;
using orvida::testing::Snapshot;

// The folder named by the report's "Copia de seguridad: ..." line.
std::string ReportedBackup(const std::string& out) {
  const std::string label = "Copia de seguridad: ";
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return {};
  // When the label's line is the last one and has no newline, end is npos and the length wraps to
  // a huge count, which substr clamps to the rest of the text. A report without the label yields
  // an empty string, which the dry-run check below expects.
  const std::size_t end = out.find('\n', at);
  return out.substr(at + label.size(), end - at - label.size());
}

TEST(ExportarBackup, EachRunCopiesTheTablesItIsAboutToRebuild) {
  ScratchFolder working;
  const std::string folder = working.path().string();
  const CliOutcome first = RunTransorvida({"exportar", "--carpeta", folder, kDocument.string()});
  ASSERT_EQ(first.exit_code, kExitOk) << first.err;
  // The first run finds an empty folder, so it reports no copy and creates no copias folder.
  EXPECT_EQ(ReportedBackup(first.out), "ninguna (no hay tablas que copiar)");
  EXPECT_FALSE(fs::exists(working.path() / "copias"));

  auto before = Snapshot(working.path());
  ASSERT_EQ(before.size(), 9u);
  // Twelve runs outlast the ten copies kept, so the final two iterations also check that older
  // copies are pruned.
  for (int run = 0; run < 12; ++run) {
    const CliOutcome again = RunTransorvida({"exportar", "--carpeta", folder, kDocument.string()});
    ASSERT_EQ(again.exit_code, kExitOk) << again.err;
    const std::string reported = ReportedBackup(again.out);
    const std::string suffix = " (8 tablas)";
    // rfind at position 0 is a starts-with test: the reported folder must lie under copias in the
    // working folder, and the text after it must say eight tables were copied.
    ASSERT_EQ(reported.rfind((working.path() / "copias" / "").string(), 0), 0u) << reported;
    ASSERT_EQ(reported.substr(reported.size() - suffix.size()), suffix);
    const fs::path backup = reported.substr(0, reported.size() - suffix.size());
    EXPECT_TRUE(convert::IsBackupFolderName(backup.filename().string()));
    // The copy must match the working folder as captured after the previous run, that is, before
    // this run overwrote it. before is then refreshed for the next iteration.
    EXPECT_TRUE(Snapshot(backup) == before) << backup;
    before = Snapshot(working.path());
    // Only the ten newest stay, the one just made among them.
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(working.path() / "copias")) {
      // Only entries whose names pass IsBackupFolderName are counted, so anything else left in
      // copias does not change the count.
      kept += convert::IsBackupFolderName(entry.path().filename().string());
    }
    EXPECT_EQ(kept, std::min(run + 1, convert::kBackupsKept));
  }
}

TEST(ExportarBackup, SinCopiaAndSimularMakeNone) {
  ScratchFolder working;
  const std::string folder = working.path().string();
  ASSERT_EQ(RunTransorvida({"exportar", "--carpeta", folder, kDocument.string()}).exit_code,
            kExitOk);

  const CliOutcome without =
      RunTransorvida({"exportar", "--sin-copia", "--carpeta", folder, kDocument.string()});
  ASSERT_EQ(without.exit_code, kExitOk) << without.err;
  // After a real export the folder holds tables, yet --sin-copia still makes no copy and says why,
  // while --simular prints no backup line at all.
  EXPECT_EQ(ReportedBackup(without.out), "ninguna (--sin-copia)");
  const CliOutcome simulated =
      RunTransorvida({"exportar", "--simular", "--carpeta", folder, kDocument.string()});
  ASSERT_EQ(simulated.exit_code, kExitOk) << simulated.err;
  EXPECT_EQ(ReportedBackup(simulated.out), "");
  EXPECT_FALSE(fs::exists(working.path() / "copias"));

  const CliOutcome help = RunTransorvida({"exportar", "--help"});
  EXPECT_NE(help.out.find("--sin-copia"), std::string::npos);
  EXPECT_NE(help.out.find("copias\\AAAAMMDD-HHMMSS"), std::string::npos);
}

}  // namespace
}  // namespace orvida::cli
