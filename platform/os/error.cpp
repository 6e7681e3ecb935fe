/*
 * Turns a system error into the short Spanish reason shown after a failed file operation. The code
 * is first normalized for the system, then tested against portable conditions in a fixed order,
 * and the first match gives the wording. An error no test knows falls back to its category's own
 * message. The errno overload wraps the number in the generic category and goes the same way.
 */
#include "platform/os/error.h"

#include <cerrno>

#include "platform/os/error_native.h"

namespace orvida {
namespace {

// Exceeding a disk quota has no portable name; where the system has no such error, no code
// matches it.
#ifdef EDQUOT
constexpr int kQuotaExceeded = EDQUOT;
#else
constexpr int kQuotaExceeded = -1;
#endif

}  // namespace

std::string DescribeSystemError(const std::error_code& reported) {
  using std::errc;
  // Conditions are compared through the error's category, so a Windows number can match std::errc
  // here once it has become a WindowsError.
  const std::error_code error = os::native::Normalized(reported);
  if (error == errc::no_such_file_or_directory) return "no existe";
  if (error == errc::permission_denied || error == errc::operation_not_permitted) {
    return "no tiene permiso";
  }
  if (error == errc::is_a_directory) return "es una carpeta";
  if (error == errc::not_a_directory) return "una parte de la ruta no es una carpeta";
  if (error == errc::read_only_file_system) return "el sistema de archivos es de solo lectura";
  if (error == errc::no_space_on_device) return "no queda espacio en el disco";
  // This compares codes, not conditions, so only the exact generic-category number matches, e.g.
  // EDQUOT given as errno.
  if (error == std::error_code(kQuotaExceeded, std::generic_category())) {
    return "se ha superado la cuota de disco";
  }
  if (error == errc::file_too_large) return "el archivo supera el tamaño máximo permitido";
  if (error == errc::too_many_files_open || error == errc::too_many_files_open_in_system) {
    return "hay demasiados archivos abiertos";
  }
  if (error == errc::filename_too_long) return "el nombre es demasiado largo";
  if (error == errc::too_many_symbolic_link_levels) {
    return "hay demasiados enlaces simbólicos en la ruta";
  }
  if (error == errc::text_file_busy || error == errc::device_or_resource_busy) {
    return "está en uso";
  }
  if (error == errc::io_error) return "error de entrada/salida";
  if (error == errc::no_lock_available) return "el sistema no admite más bloqueos";
  if (error == errc::file_exists) return "ya existe";
  if (error == errc::directory_not_empty) return "la carpeta no está vacía";
  if (error == errc::not_enough_memory) return "no queda memoria";
  // On Windows this is the category's Spanish wording or "error N de Windows" with the system's
  // text.
  return error.message();
}

std::string DescribeSystemError(int error_number) {
  // C library numbers belong to the generic category, so ENOENT, for example, reads "no existe".
  return DescribeSystemError(std::error_code(error_number, std::generic_category()));
}

}  // namespace orvida
