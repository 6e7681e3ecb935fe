#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "shell/action_runs.h"
#include "shell/shell.h"

namespace orvida::shell {

// Ends the program on a stop request (os/stop_signals.h) once the tables are in order: says
// why on stderr and, in embedded mode, leaves the result code for the host as closing the
// window would. `shell` may be null before the window exists.
[[noreturn]] void EndOnStop(const Shell* shell, const std::filesystem::path& ini_file,
                            const std::string& what);

// The actions as the window runs them, ended by a stop request through `end`: exportar has put
// the backup's tables back, importar has written nothing.
class StoppableRuns : public ActionRuns {
 public:
  StoppableRuns(os::Clock clock, std::function<void(const std::string&)> end)
      : ActionRuns(std::move(clock)), end_(std::move(end)) {}

  void Convert(const formats::ExchangeDocument& document, const formats::WorkingFolder& folder,
               formats::NoticeSink& notices) override;
  void ImportTimetable(const std::filesystem::path& file, const std::string& shown_path,
                       const formats::WorkingFolder& folder, formats::NoticeSink& notices) override;

 private:
  std::function<void(const std::string&)> end_;
};

}  // namespace orvida::shell
