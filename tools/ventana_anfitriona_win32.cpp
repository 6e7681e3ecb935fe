// ventana_anfitriona.exe: a plain Win32 window that plays the timetabling program's window for
// tests and demos on Windows. It prints its handle in hexadecimal, as the host passes it to
// TransOrvidaAldrena.exe, and waits; with --lanzar it starts the program itself with an action
// word and that handle, reports where the program's window sits inside it, waits for the
// program to end and prints the result code the program left in Velmora.ini. Lines on its
// standard input ask it to resize or destroy its window.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/ini_file.h"
#include "platform/os/paths.h"
#include "platform/os/utf16_win32.h"

namespace {

constexpr std::string_view kHelp =
    "Uso: ventana_anfitriona [--tamano ANCHOxALTO] [--titulo TEXTO] [--lanzar PROGRAMA ACCION]\n"
    "                        [--espera SEGUNDOS]\n"
    "\n"
    "Hace de ventana del programa de horarios: abre una ventana, escribe su identificador en\n"
    "hexadecimal (sin prefijo, como lo recibe TransOrvidaAldrena.exe) y espera hasta que se\n"
    "cierre la ventana.\n"
    "\n"
    "Opciones:\n"
    "  --tamano ANCHOxALTO     Tamaño del área de cliente (por omisión 800x480).\n"
    "  --titulo TEXTO          Título de la ventana (por omisión \"Velmora\").\n"
    "  --lanzar PROGRAMA ACCION\n"
    "                          Ejecuta PROGRAMA ACCION <identificador>; escribe\n"
    "                          \"hija <ventana> <x>,<y> <ancho>x<alto> estilo=<hex> "
    "proceso=<pid>\"\n"
    "                          (\"proceso=lanzado\" si es el del programa lanzado) cada vez que\n"
    "                          cambia la ventana hija; cuando el programa termina escribe\n"
    "                          \"Transformado=<valor>\" con la clave Transformado de\n"
    "                          [Transformadores] del Velmora.ini de la carpeta de PROGRAMA.\n"
    "  --espera SEGUNDOS       Con --lanzar: tiempo máximo de espera (por omisión 600); pasado,\n"
    "                          termina el programa lanzado y sale con 1.\n"
    "  --help                  Muestra esta ayuda.\n"
    "\n"
    "Órdenes por la entrada estándar, una por línea:\n"
    "  destruir                Destruye la ventana (el programa lanzado debe terminar solo).\n"
    "  tamano ANCHOxALTO       Cambia el tamaño del área de cliente.\n"
    "  captura ARCHIVO         Guarda en ARCHIVO (BMP) lo que muestra el área de cliente y\n"
    "                          escribe \"captura hecha\".\n"
    "  captura-pantalla ARCHIVO  Lo mismo con la pantalla entera.\n"
    "  textos TITULO           Escribe \"textos: <texto>|<texto>...\" con los textos de los\n"
    "                          controles de la ventana visible titulada TITULO (de cualquier\n"
    "                          programa), o \"textos: (no hay ventana)\".\n"
    "\n"
    "Códigos de salida: 0 bien; 1 no se pudo abrir la ventana, lanzar el programa o este no\n"
    "terminó a tiempo; 2 línea de órdenes incorrecta.\n";

// These are private message numbers from the WM_APP range. ReadOrders posts them from its thread,
// and HostProc runs them on the window's thread.
constexpr UINT kCommandMessage = WM_APP + 1;  // wparam: 1 destroy; 2 resize (lparam: w, h)
constexpr UINT kCaptureMessage =
    WM_APP + 2;                             // lparam: the file (new std::wstring), wparam: 1 screen
constexpr UINT kTextsMessage = WM_APP + 3;  // lparam: the title (new std::wstring)
constexpr const wchar_t* kClassName = L"VentanaAnfitriona";

int Usage(const std::string& message) {
  std::cerr << "error: " << message << "\nUse 'ventana_anfitriona --help' para ver las opciones.\n";
  return 2;
}

// At most 6 digits, so 999999 fits in int. 0 is refused, so sizes and waits run from 1 up to
// `limit`.
bool ParseNumber(std::string_view text, int limit, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= limit;
}

// The text splits at the first 'x', so "800x480" gives 800 and 480, and "8x0x1" fails on "0x1".
bool ParseSize(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  return ParseNumber(text.substr(0, x), 8000, width) &&
         ParseNumber(text.substr(x + 1), 8000, height);
}

// The handle is printed in uppercase hex with no prefix, the form the host passes on.
std::string Hex(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// AdjustWindowRectEx grows the rectangle by the frame and caption of the window's current styles,
// so the client area comes out exactly width by height. FALSE says there is no menu, and the
// position stays.
void SetClientSize(HWND window, int width, int height) {
  RECT rect{0, 0, width, height};
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Writes what the screen shows of `area` (screen coordinates) as a 24-bit BMP file.
bool SaveCapture(const RECT& area, const std::wstring& file) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // An empty or inverted area writes nothing and returns false.
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height makes the DIB bottom-up, the row order a BMP file stores, so `bits` is
  // written as it is.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  // This makes sure BitBlt has finished before the pixels are read through `bits`.
  GdiFlush();
  // Rows are padded to 4 bytes: a width of 101 needs 303 bytes, padded to 304.
  const DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  // A 24-bit image has no palette, so the pixels follow the two headers directly.
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + row * static_cast<DWORD>(height);
  bool written = false;
  if (FILE* out = _wfopen(file.c_str(), L"wb")) {
    written = std::fwrite(&header, sizeof(header), 1, out) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
              std::fwrite(bits, row, static_cast<std::size_t>(height), out) ==
                  static_cast<std::size_t>(height);
    // A failed close also counts as a failed capture.
    written = std::fclose(out) == 0 && written;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

// The texts of the controls inside the visible top-level window titled `title`, in the order
// the window lists them, one "|" between each: what a message box of another program says.
std::string ControlTexts(const std::wstring& title) {
  struct Search {
    const std::wstring* title;
    HWND found;
  } search{&title, nullptr};
  // The callback skips every window until the first one that is visible, has exactly this title
  // (read up to 511 characters) and has at least one child, then returns FALSE to stop the
  // enumeration.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        wchar_t text[512] = L"";
        GetWindowTextW(window, text, 512);
        // The application's own hidden-owner windows share the title but hold no controls.
        if (!IsWindowVisible(window) || *search->title != text ||
            GetWindow(window, GW_CHILD) == nullptr) {
          return TRUE;
        }
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  // No matching window gives the marker text; a window whose controls have no visible text gives
  // an empty string.
  if (search.found == nullptr) return "(no hay ventana)";
  std::string texts;
  // EnumChildWindows also visits the children of children. A control is kept only if it is visible
  // and has text, and its text is joined with '|' in UTF-8.
  EnumChildWindows(
      search.found,
      [](HWND control, LPARAM data) -> BOOL {
        wchar_t text[2048] = L"";
        if (GetWindowTextW(control, text, 2048) == 0 || !IsWindowVisible(control)) return TRUE;
        auto* texts = reinterpret_cast<std::string*>(data);
        if (!texts->empty()) *texts += '|';
        *texts += orvida::os::win32::Utf8OfWide(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kCommandMessage:
      // The window is destroyed on its own thread, as Win32 requires.
      if (wparam == 1) DestroyWindow(window);
      // Sizes are at most 8000, so each fits in the 16-bit half of lparam that MAKELPARAM packs.
      if (wparam == 2) SetClientSize(window, LOWORD(lparam), HIWORD(lparam));
      return 0;
    case kCaptureMessage: {
      // The message owns the string that ReadOrders allocated, and the unique_ptr frees it on
      // every path.
      const std::unique_ptr<std::wstring> file(reinterpret_cast<std::wstring*>(lparam));
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      if (wparam == 0) {
        GetClientRect(window, &area);
        // The client rectangle is mapped to screen coordinates as two POINTs, because SaveCapture
        // copies from the screen.
        MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
      }
      // The result line is written from the window's thread.
      std::cout << (SaveCapture(area, *file) ? "captura hecha" : "captura fallida") << std::endl;
      return 0;
    }
    case kTextsMessage: {
      const std::unique_ptr<std::wstring> title(reinterpret_cast<std::wstring*>(lparam));
      std::cout << "textos: " << ControlTexts(*title) << std::endl;
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // A caption, so that screenshots show which window is the host's.
      wchar_t title[256] = L"";
      GetWindowTextW(window, title, 256);
      const std::wstring caption = std::wstring(title) + L" - ventana anfitriona";
      // A transparent background lets the class's grey-blue brush show behind the caption.
      SetBkMode(dc, TRANSPARENT);
      TextOutW(dc, 8, 4, caption.c_str(), static_cast<int>(caption.size()));
      EndPaint(window, &paint);
      return 0;
    }
    // Closing destroys the window but posts no quit message. The main loops stop through their
    // IsWindow checks.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Where the host's first child window lies, as one line; empty when it has none.
std::string DescribeChild(HWND host, DWORD launched) {
  // Only the first child in the host's child order is described.
  HWND child = GetWindow(host, GW_CHILD);
  if (child == nullptr) return std::string();
  RECT rect{};
  GetWindowRect(child, &rect);
  // The screen rectangle is mapped into the host's client coordinates, so 0,0 is the top-left of
  // the host's work area.
  MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&rect), 2);
  DWORD process = 0;
  GetWindowThreadProcessId(child, &process);
  return "hija " + Hex(reinterpret_cast<std::uintptr_t>(child)) + " " + std::to_string(rect.left) +
         "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) + "x" +
         std::to_string(rect.bottom - rect.top) +
         " estilo=" + Hex(static_cast<std::uint32_t>(GetWindowLongPtrW(child, GWL_STYLE))) +
         " proceso=" + (process == launched ? std::string("lanzado") : std::to_string(process));
}

// The value the program left in Velmora.ini beside it, or a note that there is none.
std::string ResultCode(const std::filesystem::path& program) {
  // A relative PROGRAMA resolves against the current directory.
  const std::filesystem::path folder = std::filesystem::absolute(program).parent_path();
  const std::optional<std::filesystem::path> ini =
      orvida::os::FindEntryIgnoreCase(folder, "Velmora.ini");
  if (!ini)
    return "(no existe " + orvida::os::win32::Utf8OfWide((folder / "Velmora.ini").wstring()) + ")";
  // "\x01" is the default for a missing key, so a missing key stays apart from an empty value.
  std::string value = orvida::os::ReadIniString(*ini, "Transformadores", "Transformado", "\x01");
  if (value == "\x01")
    return "(sin clave Transformado en " + orvida::os::win32::Utf8OfWide(ini->wstring()) + ")";
  return value;
}

// Reads the orders on standard input and hands them to the window's thread.
void ReadOrders(HWND window) {
  std::string line;
  while (std::getline(std::cin, line)) {
    // The trailing '\r' is dropped, so lines ending in CRLF still match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int width = 0;
    int height = 0;
    if (line == "destruir") {
      PostMessageW(window, kCommandMessage, 1, 0);
    } else if (line.rfind("tamano ", 0) == 0 && ParseSize(line.substr(7), width, height)) {
      PostMessageW(window, kCommandMessage, 2, MAKELPARAM(width, height));
    } else if (line.rfind("captura ", 0) == 0) {
      // The new string goes to HostProc, which takes ownership of it.
      PostMessageW(window, kCaptureMessage, 0,
                   reinterpret_cast<LPARAM>(
                       new std::wstring(orvida::os::win32::WideOfUtf8(line.substr(8)))));
    } else if (line.rfind("captura-pantalla ", 0) == 0) {
      PostMessageW(window, kCaptureMessage, 1,
                   reinterpret_cast<LPARAM>(
                       new std::wstring(orvida::os::win32::WideOfUtf8(line.substr(17)))));
    } else if (line.rfind("textos ", 0) == 0) {
      PostMessageW(window, kTextsMessage, 0,
                   reinterpret_cast<LPARAM>(
                       new std::wstring(orvida::os::win32::WideOfUtf8(line.substr(7)))));
    } else {
      std::cerr << "orden desconocida: '" << line << "'\n";
    }
  }
}

}  // namespace

int main() {
  int count = 0;
  // Arguments are read as UTF-16 and turned into UTF-8; element 0, the program itself, is skipped.
  LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(orvida::os::win32::Utf8OfWide(wide_args[i]));
  LocalFree(wide_args);

  int width = 800;
  int height = 480;
  int wait_seconds = 600;
  std::string title = "Velmora";
  std::string program;
  std::string action;
  // Parsing matches the X11 tool: the last repeated option wins and exit code 2 marks usage
  // errors.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--lanzar") {
      if (i + 2 >= args.size()) return Usage("--lanzar necesita PROGRAMA y ACCION");
      program = args[++i];
      action = args[++i];
      continue;
    }
    if (arg != "--tamano" && arg != "--titulo" && arg != "--espera") {
      return Usage("opción desconocida: '" + arg + "'");
    }
    if (i + 1 >= args.size()) return Usage("falta el valor de " + arg);
    const std::string& value = args[++i];
    if (arg == "--tamano") {
      if (!ParseSize(value, width, height)) {
        return Usage("'" + value + "' no es un tamaño válido (ANCHOxALTO, de 1 a 8000)");
      }
    } else if (arg == "--titulo") {
      title = value;
    } else if (!ParseNumber(value, 86400, wait_seconds)) {
      return Usage("'" + value + "' no es un número de segundos válido (1 a 86400)");
    }
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = HostProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  // A light grey-blue, the colour of the host's work area.
  window_class.hbrBackground = CreateSolidBrush(RGB(0xB8, 0xC8, 0xD8));
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  // WS_CLIPCHILDREN keeps the host's painting from drawing over an embedded child window.
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT rect{0, 0, width, height};
  // The frame is added so the client area, not the outer window, is width by height.
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  HWND window = CreateWindowExW(0, kClassName, orvida::os::win32::WideOfUtf8(title).c_str(), style,
                                0, 0, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) {
    std::cerr << "error: no se pudo crear la ventana (error " << GetLastError() << ")\n";
    return 1;
  }
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  const std::string id = Hex(reinterpret_cast<std::uintptr_t>(window));
  std::cout << id << std::endl;
  // The reader thread is detached. Its blocking read on standard input does not keep the process
  // alive once main returns.
  std::thread(ReadOrders, window).detach();

  if (program.empty()) {
    MSG message;
    // IsWindow is checked before each wait, so the loop ends once the window is destroyed and
    // another message arrives.
    while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return 0;
  }

  // Quoting PROGRAMA keeps a path with spaces as one argument. The action and the id follow
  // unquoted.
  std::wstring command_line = L"\"" + orvida::os::win32::WideOfUtf8(program) + L"\" " +
                              orvida::os::win32::WideOfUtf8(action) + L" " +
                              orvida::os::win32::WideOfUtf8(id);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::cerr << "error: no se pudo ejecutar " << program << " (error " << GetLastError() << ")\n";
    return 1;
  }
  // Only the process handle is needed, so the thread handle is closed at once.
  CloseHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_seconds) * 1000;
  std::string last_child;
  for (;;) {
    // The wait returns when the program ends, when input reaches this thread, or after 100 ms. The
    // host window belongs to this thread, so its messages, orders from standard input included,
    // are handled only in this loop.
    const DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (IsWindow(window)) {
      const std::string child = DescribeChild(window, process.dwProcessId);
      // A child line is written only when the description changes. last_child also takes empty
      // values, so a child that goes and comes back is reported again.
      if (child != last_child && !child.empty()) std::cout << child << std::endl;
      last_child = child;
    }
    if (GetTickCount64() > deadline) {
      std::cerr << "error: " << program << " no terminó en " << wait_seconds << " s\n";
      // The program is ended with code 1 and the host exits with 1, without waiting for the
      // program.
      TerminateProcess(process.hProcess, 1);
      return 1;
    }
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  // The exit code goes to standard error. Standard output carries only the handle, child lines,
  // order replies and the Transformado line.
  std::cerr << program << " terminó con código " << exit_code << '\n';
  std::cout << "Transformado="
            << ResultCode(std::filesystem::path(orvida::os::win32::WideOfUtf8(program)))
            << std::endl;
  if (IsWindow(window)) DestroyWindow(window);
  return 0;
}
