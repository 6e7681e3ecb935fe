#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "formats/progress.h"
#include "platform/os/local_time.h"

namespace orvida::cli {

// The progress of a run as one line on the terminal, drawn over itself: the step, its rows and
// how much of the document has been read. Nothing is drawn unless `on_terminal`, nor before the
// run has taken a second by `clock`, so short runs and redirected output stay as they were.
class ProgressLine final : public formats::ProgressSink {
 public:
  ProgressLine(std::ostream& err, bool on_terminal, os::Clock clock);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Report(std::string_view step, std::int64_t rows, int percent_read) override;
  // Clears the line, if one is drawn, so that other output starts on a clean line; the next
  // report draws it again.
  void Erase();

 private:
  std::ostream& err_;
  bool on_terminal_;
  os::Clock clock_;
  std::chrono::system_clock::time_point start_;
  std::chrono::system_clock::time_point drawn_at_;
  std::string step_;       // of the latest line drawn
  std::size_t drawn_ = 0;  // characters of the line on the terminal; 0 when none
};

}  // namespace orvida::cli
