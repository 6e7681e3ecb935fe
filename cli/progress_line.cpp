#include "cli/progress_line.h"

#include <utility>

namespace orvida::cli {
namespace {

// A run this quick shows no progress at all.
constexpr auto kQuietTime = std::chrono::seconds(1);
// Redrawing more often only costs time: the eye cannot follow it.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Characters as the terminal counts them: UTF-8 continuation bytes take no column.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool on_terminal, os::Clock clock)
    : err_(err), on_terminal_(on_terminal), clock_(std::move(clock)), start_(clock_()) {}

ProgressLine::~ProgressLine() { Erase(); }

void ProgressLine::Report(std::string_view step, std::int64_t rows, int percent_read) {
  if (!on_terminal_) return;
  const auto now = clock_();
  if (now - start_ < kQuietTime) return;
  // A new step is always shown; the same step at most every kRedrawInterval.
  if (drawn_ > 0 && step == step_ && now - drawn_at_ < kRedrawInterval) return;
  const bool reading = step == formats::kReadingStep;
  const std::string line = std::string(step) + ": " + std::to_string(rows) +
                           (reading ? " registros" : (rows == 1 ? " fila" : " filas")) + ", " +
                           std::to_string(percent_read) + " % del documento leído";
  const std::size_t columns = Columns(line);
  // Blanks cover what a longer line before it left on the terminal.
  err_ << '\r' << line << std::string(drawn_ > columns ? drawn_ - columns : 0, ' ') << std::flush;
  drawn_ = columns;
  drawn_at_ = now;
  step_ = step;
}

void ProgressLine::Erase() {
  if (drawn_ == 0) return;
  err_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
  drawn_ = 0;
}

}  // namespace orvida::cli
