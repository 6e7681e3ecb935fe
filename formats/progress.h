#pragma once

#include <cstdint>
#include <string_view>

namespace orvida::formats {

// The step under which the reading of the exchange document reports its progress.
inline constexpr std::string_view kReadingStep = "Lectura del documento";

// Where a long run says how far it has got. Calls come often; the receiver decides what to show
// and when (transorvida draws a line on a terminal, the tests record them).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // `step` is under way ("Lectura del documento", "ExportarMaterias" ...): it has handled `rows`
  // rows or records so far, and `percent_read` of the document (0 to 100) has been read.
  virtual void Report(std::string_view step, std::int64_t rows, int percent_read) = 0;
};

}  // namespace orvida::formats
