#include "shell/stop_requests.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/os/ini_file.h"
#include "platform/os/stop_signals.h"

namespace orvida::shell {

void EndOnStop(const Shell* shell, const std::filesystem::path& ini_file, const std::string& what) {
  const os::StopRequest request = os::PendingStop();
  std::fprintf(stderr, "%s: %s\n", kApplicationTitle, what.c_str());
  if (shell != nullptr && shell->host_protocol() && !shell->host_gone()) {
    // The request is handled: the code's own atomic write must not be abandoned for it.
    os::ClearStopRequest();
    try {
      os::WriteIniString(ini_file, "Transformadores", "Transformado",
                         std::to_string(shell->result_code()));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", kApplicationTitle, error.what());
    }
  }
  std::fflush(stderr);
  // Nothing is left to release that the system does not release: the tables' handles go with
  // the process, and unwinding out of a nested dialog's event loop is not possible.
  std::_Exit(
      os::StopExitCode(request == os::StopRequest::kNone ? os::StopRequest::kTerminate : request));
}

void StoppableRuns::Convert(const formats::ExchangeDocument& document,
                            const formats::WorkingFolder& folder, formats::NoticeSink& notices) {
  try {
    ActionRuns::Convert(document, folder, notices);
  } catch (const os::Interrupted& stop) {
    end_(stop.what());
  }
}

void StoppableRuns::ImportTimetable(const std::filesystem::path& file,
                                    const std::string& shown_path,
                                    const formats::WorkingFolder& folder,
                                    formats::NoticeSink& notices) {
  try {
    ActionRuns::ImportTimetable(file, shown_path, folder, notices);
  } catch (const os::Interrupted& stop) {
    end_("Importación interrumpida (" + os::DescribeStop(stop.request()) +
         "): no se ha escrito el documento de horario.");
  }
}

}  // namespace orvida::shell
