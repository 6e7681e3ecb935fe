#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace orvida::cli {
namespace {

using std::chrono::milliseconds;

// What a run reports, `at_ms` after it started, and what the terminal has received after it.
struct Moment {
  int at_ms;
  std::string step;
  int rows;
  int percent;
  std::string shown;
};

// Blanks over `line` as the terminal shows it: one column per character, not per UTF-8 byte.
std::string BlanksOver(const std::string& line) {
  std::size_t columns = 0;
  for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return std::string(columns, ' ');
}

TEST(ProgressLine, DrawsOneLineAfterASecondOnATerminalOnly) {
  const std::string reading = "Lectura del documento: 120 registros, 37 % del documento leído";
  const std::string step = "ExportarMaterias: 1 fila, 100 % del documento leído";
  const std::string step_again = "ExportarMaterias: 2 filas, 100 % del documento leído";
  // The shorter line that follows a longer one covers the rest of it with blanks.
  const std::string rest(reading.size() - step.size(), ' ');
  const std::vector<Moment> moments = {
      {500, "Lectura del documento", 10, 5, ""},  // a quick run shows nothing
      {1200, "Lectura del documento", 120, 37, "\r" + reading},
      {1250, "Lectura del documento", 130, 38, "\r" + reading},  // too soon after the last one
      {1260, "ExportarMaterias", 1, 100, "\r" + reading + "\r" + step + rest},
  };
  for (const bool on_terminal : {true, false}) {
    SCOPED_TRACE(on_terminal ? "terminal" : "not a terminal");
    std::chrono::system_clock::time_point now{};
    std::ostringstream err;
    std::string shown;
    {
      ProgressLine line(err, on_terminal, [&now] { return now; });
      for (const Moment& moment : moments) {
        now = std::chrono::system_clock::time_point{} + milliseconds(moment.at_ms);
        line.Report(moment.step, moment.rows, moment.percent);
        EXPECT_EQ(err.str(), on_terminal ? moment.shown : "") << moment.at_ms << " ms";
      }
      // Erased once, with as many blanks as the line takes; then drawn again by a report.
      shown = err.str() + (on_terminal ? "\r" + BlanksOver(step) + "\r" : "");
      line.Erase();
      line.Erase();
      EXPECT_EQ(err.str(), shown);
      line.Report("ExportarMaterias", 2, 100);
      shown += on_terminal ? "\r" + step_again : "";
      EXPECT_EQ(err.str(), shown);
    }
    // Gone when the run ends, however it ends.
    shown += on_terminal ? "\r" + BlanksOver(step_again) + "\r" : "";
    EXPECT_EQ(err.str(), shown);
  }
}

}  // namespace
}  // namespace orvida::cli
