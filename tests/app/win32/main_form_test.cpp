// The Win32 window as the shell's screen: each shell::Screen call reaches the real windows (the
// wait cursor, the task dialog, the file dialog, the help viewer, the embedding into a host
// window), checked through Win32 calls. The rules themselves are tested on the shell
// (tests/shell); the whole program end to end in win32_window_test.sh.

#include "app/win32/MainForm.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <dlgs.h>
#include <htmlhelp.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/utf16_win32.h"
#include "tests/support/temp_folder.h"

namespace orvida::app {
namespace {

using orvida::testing::ReadBytes;
using orvida::testing::TempFolder;

// Pumps this thread's messages until `done` holds; false when it does not within ten seconds.
bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

std::string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return os::win32::Utf8OfWide(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return os::win32::Utf8OfWide(name);
}

// The visible top-level windows of this thread titled `title`, other than `except`.
std::vector<HWND> ThreadWindowsTitled(const std::string& title, HWND except = nullptr) {
  struct Search {
    std::string title;
    HWND except;
    std::vector<HWND> found;
  } search{title, except, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        if (window != search->except && IsWindowVisible(window) &&
            TextOf(window) == search->title) {
          search->found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible controls of `window` that carry a text, in creation order.
std::vector<HWND> Controls(HWND window) {
  std::vector<HWND> controls;
  EnumChildWindows(
      window,
      [](HWND control, LPARAM data) -> BOOL {
        if (IsWindowVisible(control) && GetWindowTextLengthW(control) > 0) {
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(control);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

std::string Hex(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  return text;
}

// What the window asked of the help system.
struct RecordedHelp : HelpViewer {
  struct Call {
    HWND owner;
    std::filesystem::path file;
    UINT command;
    DWORD_PTR data;
  };
  void Send(HWND owner, const std::filesystem::path& file, UINT command, DWORD_PTR data) override {
    calls.push_back({owner, file, command, data});
  }
  std::vector<Call> calls;
};

// A top-level window that plays the host's, with a client area of the given size.
class HostWindow {
 public:
  HostWindow(int width, int height) {
    WNDCLASSEXW host_class{};
    host_class.cbSize = sizeof(host_class);
    host_class.lpfnWndProc = DefWindowProcW;
    host_class.hInstance = GetModuleHandleW(nullptr);
    host_class.lpszClassName = L"PruebaAnfitriona";
    RegisterClassExW(&host_class);
    window =
        CreateWindowExW(0, L"PruebaAnfitriona", L"Velmora", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        0, 0, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    Resize(width, height);
    ShowWindow(window, SW_SHOWNOACTIVATE);
  }
  ~HostWindow() {
    if (IsWindow(window)) DestroyWindow(window);
  }
  void Resize(int width, int height) const {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND window = nullptr;
};

// Where `child` lies in its parent's client area.
RECT PlaceInParent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

class MainFormTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMForm> Make(std::vector<std::string> parameters) {
    FormServices services;
    services.drive_c = folder_.path();
    services.ini_file = ini_file();
    services.help = &help_;
    return std::make_unique<TMForm>(GetModuleHandleW(nullptr), std::move(parameters), services);
  }
  std::filesystem::path ini_file() const { return folder_ / "Velmora.ini"; }
  // A window destroyed outside its event loop leaves its quit message behind, which would end
  // the next test's first modal loop at once.
  void TearDown() override {
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  TempFolder folder_;
  RecordedHelp help_;
};

// The wait cursor is what the window and every control inside it show while it is on; the
// window class's arrow again once it is off.
TEST_F(MainFormTest, WaitCursorCoversTheWindowAndItsControls) {
  auto form = Make({});
  form->Show();
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  const auto cursor_over = [](HWND window) {
    SetCursor(nullptr);
    SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  for (HWND window : {form->MForm, form->Draw3D2, form->BImportar, form->Button1}) {
    form->SetWaitCursor(true);
    EXPECT_EQ(cursor_over(window), wait) << ClassOf(window);
    form->SetWaitCursor(false);
    EXPECT_EQ(cursor_over(window), arrow) << ClassOf(window);
  }
}

// Both boxes: titled with the application, owned by the hidden application window, the text
// and exactly one button "Aceptar" (the details behind "Ver detalles" when there are any); the
// window is disabled while the box is up, and the keyboard is back on the button afterwards.
TEST_F(MainFormTest, BoxesSayTheTextWithOneAceptarButton) {
  auto form = Make({});
  form->Show();
  struct Case {
    bool error;
    std::string text;
    std::string details;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {false, "Proceso finalizado", "3 avisos", {"Proceso finalizado", "Ver detalles", "Aceptar"}},
      {false, "No existe archivo", "", {"No existe archivo", "Aceptar"}},
      {true, "El documento no es XML.", "", {"El documento no es XML.", "Aceptar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetFocus(form->BImportar);
    std::vector<std::string> texts;
    bool window_enabled = true;
    HWND box_owner = nullptr;
    form->on_timer = [&] {
      const std::vector<HWND> boxes = ThreadWindowsTitled("TransOrvidaAldrena", form->owner());
      if (boxes.empty() || !texts.empty()) return;
      window_enabled = IsWindowEnabled(form->MForm);
      box_owner = GetWindow(boxes[0], GW_OWNER);
      HWND accept = nullptr;
      for (HWND control : Controls(boxes[0])) {
        texts.push_back(TextOf(control));
        if (texts.back() == "Aceptar") accept = control;
      }
      if (accept != nullptr) {
        SendMessageW(accept, BM_CLICK, 0, 0);
      } else {
        PostMessageW(boxes[0], WM_CLOSE, 0, 0);
      }
    };
    if (c.error) {
      form->ShowError(c.text);
    } else {
      form->ShowMessage(c.text, c.details);
    }
    form->on_timer = nullptr;
    EXPECT_EQ(texts, c.texts);
    EXPECT_FALSE(window_enabled);
    EXPECT_EQ(box_owner, form->owner());
    EXPECT_TRUE(IsWindowEnabled(form->MForm));
    EXPECT_EQ(GetFocus(), form->BImportar);
  }
}

// The file dialog with the shell's settings: it opens on the last file; what is typed comes back
// whether or not it exists; cancelled, nothing comes back. Either way the keyboard is back on the
// button.
TEST_F(MainFormTest, FileDialogReturnsTheTypedNameOrNothing) {
  auto form = Make({});
  form->Show();
  shell::OpenDialog settings;
  settings.title = "Archivo XML";
  settings.filter = "*.xml";
  settings.default_suffix = "xml";
  settings.initial_dir = folder_.path();
  settings.file_name = "ultimo.xml";
  const std::string typed = os::Utf8Of(folder_ / "nuevo.xml");
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "aceptado" : "cancelado");
    SetFocus(form->BExportar);
    std::string shown_name;
    form->on_timer = [&] {
      const std::vector<HWND> dialogs = ThreadWindowsTitled("Archivo XML");
      if (dialogs.empty() || !shown_name.empty()) return;
      // The name box of the explorer-style dialog: the combo box cmb13, or the edit box edt1
      // where a system lays it out that way.
      HWND name_box = GetDlgItem(dialogs[0], cmb13);
      if (name_box == nullptr || !IsWindowVisible(name_box))
        name_box = GetDlgItem(dialogs[0], edt1);
      shown_name = TextOf(name_box);
      if (accept) SetWindowTextW(name_box, os::win32::WideOfUtf8(typed).c_str());
      PostMessageW(dialogs[0], WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
    };
    const std::optional<std::string> chosen = form->ChooseFile(settings);
    form->on_timer = nullptr;
    EXPECT_EQ(shown_name, "ultimo.xml");
    if (accept) {
      EXPECT_EQ(chosen, typed);
    } else {
      EXPECT_EQ(chosen, std::nullopt);
    }
    EXPECT_EQ(GetFocus(), form->BExportar);
  }
}

// With the host's handle the window becomes a borderless child centred in the host's client
// area, and follows its size; a handle that names no window leaves an ordinary dialog.
TEST_F(MainFormTest, EmbedsCentredIntoTheHostAndFollowsItsSize) {
  HostWindow host(800, 480);
  auto form = Make({"mostrar", Hex(host.window)});
  EXPECT_EQ(GetParent(form->MForm), host.window);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(form->MForm, GWL_STYLE));
  EXPECT_EQ(style & (WS_CHILD | WS_POPUP | WS_CAPTION | WS_THICKFRAME), DWORD{WS_CHILD});
  EXPECT_EQ(GetWindowLongPtrW(form->MForm, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  form->Show();
  EXPECT_TRUE(IsWindowVisible(form->MForm));

  struct Case {
    int width, height;
    RECT place;
  };
  // Centred; a host smaller than the window keeps the window's left or top edge at its own.
  for (const Case& c : {Case{800, 480, {84, 107, 716, 373}}, Case{1000, 600, {184, 167, 816, 433}},
                        Case{500, 300, {0, 17, 632, 283}}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    host.Resize(c.width, c.height);
    EXPECT_TRUE(PumpUntil([&] {
      const RECT place = PlaceInParent(form->MForm);
      return EqualRect(&place, &c.place) != FALSE;
    }));
  }

  auto ordinary = Make({"mostrar", "1FFFFFF0"});
  EXPECT_NE(GetParent(ordinary->MForm), host.window);
  EXPECT_NE(GetWindowLongPtrW(ordinary->MForm, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_TRUE(ordinary->shell().host_protocol());
}

// The host's window destroyed under the embedded window: the result code is written, the
// event loop ends, and nothing is shown.
TEST_F(MainFormTest, HostWindowGoingAwayEndsTheLoopWithTheResultCode) {
  HostWindow host(800, 480);
  auto form = Make({"mostrar", Hex(host.window)});
  form->Show();
  PostMessageW(host.window, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
  EXPECT_EQ(form->Run(), 0);
  EXPECT_FALSE(IsWindow(form->MForm));
  EXPECT_TRUE(form->shell().closed());
  EXPECT_EQ(ReadBytes(ini_file()), "[Transformadores]\r\nTransformado=0\r\n");
}

// Button1 asks for the contents, F1 on any control for the window's topic, both of the help
// file on drive C and owned by the window.
TEST_F(MainFormTest, HelpReachesTheViewerFromButton1AndF1) {
  auto form = Make({});
  form->Show();
  SendMessageW(form->Button1, BM_CLICK, 0, 0);
  PostMessageW(form->BImportar, WM_KEYDOWN, VK_F1, 0);
  PostMessageW(form->MForm, WM_CLOSE, 0, 0);
  EXPECT_EQ(form->Run(), 0);
  ASSERT_EQ(help_.calls.size(), 2u);
  EXPECT_EQ(help_.calls[0].command, UINT{HH_DISPLAY_TOC});
  EXPECT_EQ(help_.calls[0].data, DWORD_PTR{0});
  EXPECT_EQ(help_.calls[1].command, UINT{HH_HELP_CONTEXT});
  EXPECT_EQ(help_.calls[1].data, DWORD_PTR{3});
  for (const RecordedHelp::Call& call : help_.calls) {
    EXPECT_EQ(call.owner, form->MForm);
    EXPECT_EQ(call.file, form->shell().help_file());
    EXPECT_EQ(call.file.filename(), "ALDRENA.chm");
  }
}

}  // namespace
}  // namespace orvida::app
