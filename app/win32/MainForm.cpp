/*
 * Builds and runs the application's Win32 main window: a hidden owner window, the fixed-size form
 * split into three gradient panels, and their buttons, whose clicks, close requests and timer
 * ticks go to the shell. FormProc finds the TMForm through the form's window data and hands
 * messages to HandleFormMessage. PanelProc paints each panel from the PanelData it owns and
 * forwards button clicks to the form. Modal file choosers and boxes disable the form around
 * themselves and give the focus back afterwards. When embedded, a timer keeps the form centred in
 * the host's client area and ends every loop once the host's window is gone.
 */
#include "app/win32/MainForm.h"

#include <commctrl.h>
#include <commdlg.h>
#include <htmlhelp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/os/utf16_win32.h"

namespace orvida::app {
namespace {

// The form's client size in pixels; BuildControls turns it into the outer frame size, and
// FollowHost centres this size in the host.
constexpr int kClientWidth = 632;
constexpr int kClientHeight = 266;
constexpr DWORD kHelpContextId = shell::kHelpContext;
// Window class names registered in BuildControls; the form's class routes to FormProc, the panels'
// to PanelProc and the owner's straight to DefWindowProcW.
constexpr const wchar_t* kFormClass = L"TMForm";
constexpr const wchar_t* kPanelClass = L"TDraw3D";
constexpr const wchar_t* kOwnerClass = L"TApplication";
constexpr const wchar_t* kFormCaption = L"Exportar e importar datos entre Velmora y Aldrena";

// The buttons' command identifiers.
constexpr int kBExportarId = 101;
constexpr int kBImportarId = 102;
constexpr int kBCloseId = 103;
constexpr int kButton1Id = 104;

// How often the window looks at the host's window (its size, whether it still exists) and the
// main program at pending stop requests.
constexpr UINT kFollowHostTimer = 1;
// Both timers are set on the form, so any loop that dispatches its messages, a modal dialog's
// included, delivers them; the follow-host timer is started only by EmbedInto.
constexpr UINT kTickTimer = 2;
constexpr UINT kTimerMilliseconds = 100;

// A label drawn by its panel, as the labels of the original form are windowless.
struct Label {
  const wchar_t* text;
  RECT rect;
  // A pointer to one of the form's font members, so the font is read when the panel paints rather
  // than when the label is built.
  HFONT* font;
  COLORREF colour;
  bool word_wrap;
};

// A gradient panel: top colour, middle colour, bottom colour (0x00BBGGRR, as the form stores
// them), and the labels it carries.
struct PanelLook {
  COLORREF start;
  COLORREF middle;
  COLORREF end;
  // Only labels whose text is non-null are drawn, so a look built with {} draws none.
  std::array<Label, 1> labels;
};

// GDI gradients take 16-bit channels: shifting each 8-bit channel left by 8 maps 255 to 0xFF00, so
// RGB(249, 211, 125) becomes 0xF900, 0xD300, 0x7D00.
TRIVERTEX Vertex(LONG x, LONG y, COLORREF colour) {
  TRIVERTEX vertex{};
  vertex.x = x;
  vertex.y = y;
  vertex.Red = static_cast<COLOR16>(GetRValue(colour) << 8);
  vertex.Green = static_cast<COLOR16>(GetGValue(colour) << 8);
  vertex.Blue = static_cast<COLOR16>(GetBValue(colour) << 8);
  vertex.Alpha = 0;
  return vertex;
}

// A 16 × 16 glyph with an alpha channel: the pixels within `width` of the polyline `points`
// in `colour`.
HICON MakeGlyph(const std::vector<POINT>& points, double width, COLORREF colour) {
  constexpr int kSize = 16;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kSize;
  // A negative height makes the DIB top-down, so row y of `pixels` is the glyph's y-th row from
  // the top, as the points are given.
  info.bmiHeader.biHeight = -kSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour_bitmap == nullptr) return nullptr;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double nearest = 1e9;
      // Distance from the pixel's centre to each segment: t is the projection onto the segment
      // clamped to its ends, so a pixel beyond an end measures to that end point. A polyline of
      // fewer than two points leaves nearest at 1e9 and the pixel transparent.
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double ax = points[i].x, ay = points[i].y;
        const double bx = points[i + 1].x, by = points[i + 1].y;
        const double dx = bx - ax, dy = by - ay;
        double t = ((x + 0.5 - ax) * dx + (y + 0.5 - ay) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x + 0.5 - (ax + t * dx), y + 0.5 - (ay + t * dy)));
      }
      // One pixel of anti-aliasing: with width 2.5, a centre on the line gives 1.75, clamped to
      // full coverage; one 1.5 away gives 0.25, alpha 63; anything 1.75 or further gives 0.
      const double coverage = std::clamp(width / 2 + 0.5 - nearest, 0.0, 1.0);
      const auto alpha = static_cast<std::uint32_t>(coverage * 255);
      // Premultiplied, as icons with an alpha channel are drawn.
      const std::uint32_t r = GetRValue(colour) * alpha / 255;
      const std::uint32_t g = GetGValue(colour) * alpha / 255;
      const std::uint32_t b = GetBValue(colour) * alpha / 255;
      // Packed as 0xAARRGGBB; for RGB(192, 0, 0) at alpha 63 the red byte is 192 × 63 / 255 = 47.
      pixels[y * kSize + x] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
  }
  const std::array<BYTE, kSize * kSize / 8> mask_bits{};
  // CreateIconIndirect requires a mask bitmap as well as the colour one.
  HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, mask_bits.data());
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmMask = mask;
  icon.hbmColor = colour_bitmap;
  HICON result = CreateIconIndirect(&icon);
  // The icon keeps its own copies of both bitmaps, so they are deleted here whether or not
  // CreateIconIndirect succeeded; a failed icon returns null.
  DeleteObject(mask);
  DeleteObject(colour_bitmap);
  return result;
}

HFONT MakeFont(const wchar_t* face, int height, bool bold, BYTE charset) {
  // A negative height asks for the character height rather than the cell height, so the number
  // given is the letters' size.
  return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face);
}

}  // namespace

// Owned by its panel: allocated with new in make_panel, handed over through CreateWindowExW's
// creation parameter and deleted by PanelProc on WM_NCDESTROY.
struct PanelData {
  PanelLook look;
};

TMForm::TMForm(HINSTANCE instance, std::vector<std::string> parameters, FormServices services)
    : instance_(instance),
      help_(services.help),
      shell_(std::move(parameters), {services.drive_c, services.ini_file, services.runs}, *this) {
  // Without a viewer from the caller, the form creates an HtmlHelpViewer and keeps it in own_help_
  // for its own lifetime.
  if (help_ == nullptr) help_ = (own_help_ = std::make_unique<HtmlHelpViewer>()).get();
  // Every window exists before the shell's FormCreate is called.
  BuildControls();
  shell_.FormCreate();
}

TMForm::~TMForm() {
  // destroying_ tells WM_DESTROY that the form is closing itself, so it is not taken for the
  // host's window going away.
  if (MForm != nullptr && IsWindow(MForm)) {
    destroying_ = true;
    DestroyWindow(MForm);
  }
  // The owner goes after the form it owns, and the fonts and glyphs after every window that draws
  // with them.
  if (owner_ != nullptr) DestroyWindow(owner_);
  for (HFONT font : {window_font_, heading_font_, version_font_}) {
    if (font != nullptr) DeleteObject(font);
  }
  for (HICON icon : {ok_glyph_, close_glyph_}) {
    if (icon != nullptr) DestroyIcon(icon);
  }
}

void TMForm::BuildControls() {
  WNDCLASSEXW owner_class{};
  owner_class.cbSize = sizeof(owner_class);
  // The owner has zero size and draws nothing, so the default procedure is all it needs.
  owner_class.lpfnWndProc = DefWindowProcW;
  owner_class.hInstance = instance_;
  owner_class.lpszClassName = kOwnerClass;
  RegisterClassExW(&owner_class);

  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof(form_class);
  form_class.lpfnWndProc = FormProc;
  form_class.hInstance = instance_;
  form_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The system-colour convention: a class brush of COLOR_BTNFACE + 1 paints the background in the
  // button-face colour.
  form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form_class.lpszClassName = kFormClass;
  RegisterClassExW(&form_class);

  WNDCLASSEXW panel_class{};
  panel_class.cbSize = sizeof(panel_class);
  panel_class.lpfnWndProc = PanelProc;
  panel_class.hInstance = instance_;
  panel_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No background brush: panels paint every pixel themselves and answer WM_ERASEBKGND.
  panel_class.lpszClassName = kPanelClass;
  RegisterClassExW(&panel_class);

  window_font_ = MakeFont(L"MS Sans Serif", 11, false, DEFAULT_CHARSET);
  heading_font_ = MakeFont(L"Arial", 16, true, ANSI_CHARSET);
  version_font_ = MakeFont(L"MS Sans Serif", 11, true, DEFAULT_CHARSET);
  // Glyph points are in the 16 × 16 pixel grid: a green check mark, and a red cross drawn as one
  // stroke that passes back through the centre.
  ok_glyph_ = MakeGlyph({{3, 8}, {6, 12}, {13, 3}}, 2.5, RGB(0, 128, 0));
  close_glyph_ = MakeGlyph({{4, 4}, {12, 12}, {8, 8}, {12, 4}, {4, 12}}, 2.5, RGB(192, 0, 0));

  // The application's window: never seen itself, it gives the task bar its title and owns the
  // main window and every box.
  owner_ = CreateWindowExW(0, kOwnerClass, os::win32::WideOfUtf8(shell::kApplicationTitle).c_str(),
                           WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                           GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                           0, nullptr, nullptr, instance_, nullptr);

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  // AdjustWindowRectEx grows the 632 × 266 client rectangle by the caption and dialog frame, and
  // the form is centred on the screen with that outer size.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // `this` goes as the creation parameter; FormProc stores it in the window's user data on
  // WM_NCCREATE.
  MForm = CreateWindowExW(ex_style, kFormClass, kFormCaption, style,
                          (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                          (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, owner_,
                          nullptr, instance_, this);
  // Every control carries the same help context id, which Run reads from whichever window gets the
  // F1 key-down.
  SetWindowContextHelpId(MForm, kHelpContextId);
  SendMessageW(MForm, WM_SETFONT, reinterpret_cast<WPARAM>(window_font_), FALSE);

  const auto make_panel = [this](PanelLook look, RECT rect) {
    // WS_EX_CONTROLPARENT lets IsDialogMessageW tab into the buttons inside each panel.
    HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 rect.left, rect.top, rect.right, rect.bottom, MForm, nullptr,
                                 instance_, new PanelData{look});
    SetWindowContextHelpId(panel, kHelpContextId);
    return panel;
  };
  const auto make_button = [this](HWND panel, const wchar_t* text, int id, RECT rect, HICON glyph,
                                  bool is_default) {
    // Buttons are children of their panel, not of the form, so their WM_COMMAND reaches PanelProc
    // first, which passes it up.
    HWND button = CreateWindowExW(
        0, WC_BUTTONW, text,
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
        rect.left, rect.top, rect.right, rect.bottom, panel,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(window_font_), FALSE);
    if (glyph != nullptr) {
      // The glyph is shared between buttons and destroyed by the form's destructor, not by the
      // buttons.
      SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph));
    }
    SetWindowContextHelpId(button, kHelpContextId);
    return button;
  };

  // Created in tab order: the bottom strip (BClose, Button1), then the exportar and importar
  // halves. Rectangles are left, top, width, height.
  const PanelLook upper{RGB(249, 211, 125), RGB(255, 255, 255), RGB(255, 238, 221), {}};
  PanelLook bottom{RGB(194, 205, 254), RGB(207, 242, 254), RGB(204, 216, 230), {}};
  // The label rectangle is left, top, right, bottom, as DrawTextW takes it, unlike the panels' and
  // buttons' width and height.
  bottom.labels[0] = {L"TransVelmoraAldrena V-1.2",
                      {8, 72, 8 + 165, 72 + 13},
                      &version_font_,
                      RGB(255, 0, 0),
                      false};
  Draw3D1 = make_panel(bottom, {0, 168, 633, 97});
  BClose = make_button(Draw3D1, L"&Salir", kBCloseId, {256, 32, 89, 25}, close_glyph_, false);
  Button1 = make_button(Draw3D1, L"F1 Ayuda", kButton1Id, {48, 40, 75, 25}, nullptr, false);

  PanelLook left = upper;
  left.labels[0] = {L"Transformar datos desde Aldrena hacia Velmora ",
                    {24, 24, 24 + 265, 24 + 57},
                    &heading_font_,
                    GetSysColor(COLOR_WINDOWTEXT),
                    true};
  Draw3D2 = make_panel(left, {1, 0, 315, 169});
  BExportar = make_button(Draw3D2, L"Aceptar", kBExportarId, {96, 120, 89, 25}, ok_glyph_, true);

  PanelLook right = upper;
  right.labels[0] = {L"Transformar datos desde Velmora hacia Aldrena",
                     {8, 24, 8 + 305, 24 + 57},
                     &heading_font_,
                     GetSysColor(COLOR_WINDOWTEXT),
                     true};
  Draw3D3 = make_panel(right, {316, 0, 317, 169});
  BImportar = make_button(Draw3D3, L"Aceptar", kBImportarId, {96, 120, 89, 25}, ok_glyph_, true);

  // The tick timer runs from creation, embedded or not, and calls on_timer when it is set.
  SetTimer(MForm, kTickTimer, kTimerMilliseconds, nullptr);
}

bool TMForm::IsOwnWindow(HWND window) const {
  // True for the form itself or any descendant, the panels' buttons included; null never counts.
  return window != nullptr && (window == MForm || IsChild(MForm, window));
}

void TMForm::Show() {
  shell_.FormShow();
  // The automatic action closed the window before it appeared: it never appears.
  if (shell_.closed() || !IsWindow(MForm)) return;
  // Only a top-level form shows its zero-size owner, for the task-bar entry, and takes the
  // foreground; an embedded one is only shown.
  if (host_ == nullptr) ShowWindow(owner_, SW_SHOWNOACTIVATE);
  ShowWindow(MForm, SW_SHOW);
  if (host_ == nullptr) SetForegroundWindow(MForm);
  // No control is named as the first: the focus starts on the first in tab order.
  SetFocus(BClose);
}

int TMForm::Run() {
  MSG message;
  // GetMessageW returns 0 on WM_QUIT and -1 on failure, both of which end the loop, as does ended_
  // once the window has closed or the host's is gone.
  while (!ended_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // F1 anywhere in the window: every control carries the window's help context.
    if (message.message == WM_KEYDOWN && message.wParam == VK_F1 && IsOwnWindow(message.hwnd)) {
      shell_.ShowHelpTopic(static_cast<int>(GetWindowContextHelpId(message.hwnd)));
      // The F1 key-down is consumed here, so neither the control nor IsDialogMessageW sees it.
      continue;
    }
    // IsDialogMessageW gives the form its dialog keys: Tab between buttons, Enter on the default
    // button and mnemonics such as the S of &Salir; it is skipped once the form has been
    // destroyed.
    if (IsWindow(MForm) && IsDialogMessageW(MForm, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

std::optional<std::string> TMForm::ChooseFile(const shell::OpenDialog& dialog) {
  // 32768 wide characters holds the longest extended-length path; the copy leaves at least the
  // last character null, so an over-long previous name is cut, not left unterminated.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring last = os::win32::WideOfUtf8(dialog.file_name);
  std::copy_n(last.begin(), std::min(last.size(), name.size() - 1), name.begin());
  const std::wstring pattern = os::win32::WideOfUtf8(dialog.filter);
  // The filter is pairs of description and pattern, each null-terminated, with one more null at
  // the end: "*.txt" becomes "*.txt\0*.txt\0", and c_str() adds the final null.
  std::wstring filter = pattern;
  filter.push_back(L'\0');
  filter += pattern;
  filter.push_back(L'\0');
  const std::wstring title = os::win32::WideOfUtf8(dialog.title);
  const std::wstring suffix = os::win32::WideOfUtf8(dialog.default_suffix);
  const std::wstring folder = dialog.initial_dir.wstring();

  OPENFILENAMEW settings{};
  settings.lStructSize = sizeof(settings);
  settings.hwndOwner = owner_;
  settings.lpstrFilter = filter.c_str();
  settings.nFilterIndex = 1;
  settings.lpstrFile = name.data();
  settings.nMaxFile = static_cast<DWORD>(name.size());
  settings.lpstrInitialDir = folder.c_str();
  settings.lpstrTitle = title.c_str();
  settings.lpstrDefExt = suffix.c_str();
  // The typed name need not exist: the frame says "No existe archivo" itself.
  settings.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  const HWND focus = GetFocus();
  // The dialog is owned by owner_, not the form, so the form is disabled by hand to keep clicks
  // off it while the dialog is open; it is re-enabled only if it was enabled before and still
  // exists.
  const BOOL enabled = IsWindow(MForm) && IsWindowEnabled(MForm);
  if (enabled) EnableWindow(MForm, FALSE);
  const BOOL accepted = GetOpenFileNameW(&settings);
  if (enabled && IsWindow(MForm)) EnableWindow(MForm, TRUE);
  RestoreFocus(focus);
  // Cancel and failure both give nullopt; otherwise the chosen full path, in UTF-8.
  if (!accepted) return std::nullopt;
  return os::win32::Utf8OfWide(name.data());
}

void TMForm::ShowBox(const std::string& text, const std::string& details, bool error) {
  const std::wstring title = os::win32::WideOfUtf8(shell::kApplicationTitle);
  const std::wstring content = os::win32::WideOfUtf8(text);
  const std::wstring expanded = os::win32::WideOfUtf8(details);
  // One button "Aceptar" whatever the system's language: a task dialog's own button.
  const TASKDIALOG_BUTTON button{IDOK, L"Aceptar"};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner_;
  config.hInstance = instance_;
  // TDF_ALLOW_DIALOG_CANCELLATION lets Escape and the close box dismiss the box, though its only
  // button is Aceptar.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = error ? TD_ERROR_ICON : nullptr;
  config.pszContent = content.c_str();
  config.cButtons = 1;
  config.pButtons = &button;
  config.nDefaultButton = IDOK;
  // The details section, with its Ver detalles toggle, appears only when there are details.
  if (!expanded.empty()) {
    config.pszExpandedInformation = expanded.c_str();
    config.pszCollapsedControlText = L"Ver detalles";
    config.pszExpandedControlText = L"Ocultar detalles";
  }
  const HWND focus = GetFocus();
  const BOOL enabled = IsWindow(MForm) && IsWindowEnabled(MForm);
  if (enabled) EnableWindow(MForm, FALSE);
  if (FAILED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) {
    // Without the common controls 6 the plain box still says it, details included.
    std::wstring whole = content;
    if (!expanded.empty()) whole += L"\n\n" + expanded;
    MessageBoxW(owner_, whole.c_str(), title.c_str(), MB_OK | (error ? MB_ICONERROR : 0));
  }
  // Re-enabled before RestoreFocus, which gives the focus back only while the form is enabled; the
  // foreground is taken only when not embedded.
  if (enabled && IsWindow(MForm)) {
    EnableWindow(MForm, TRUE);
    if (host_ == nullptr) SetForegroundWindow(MForm);
  }
  RestoreFocus(focus);
}

void TMForm::RestoreFocus(HWND control) {
  // Disabling the window for a box took the focus away; the keyboard continues where it was, on
  // the button that started the action, as after any dialog.
  if (IsOwnWindow(control) && IsWindow(control) && IsWindowEnabled(MForm)) SetFocus(control);
}

void TMForm::ShowMessage(const std::string& text, const std::string& details) {
  ShowBox(text, details, false);
}

void TMForm::ShowError(const std::string& text) { ShowBox(text, std::string(), true); }

void TMForm::SetWaitCursor(bool on) {
  // The form answers WM_SETCURSOR with the hourglass while wait_cursor_ is set, so the class arrow
  // does not return at the next mouse move; SetCursor changes it at once.
  wait_cursor_ = on;
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void TMForm::CloseWindow() {
  // Sent, not posted: the shell's FormClose runs and may destroy the form before CloseWindow
  // returns, just as for the close box.
  if (IsWindow(MForm)) SendMessageW(MForm, WM_CLOSE, 0, 0);
}

bool TMForm::EmbedInto(std::uint32_t host_window) {
  // The host id arrives as 32 bits and is widened back to a window handle.
  HWND host = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(host_window));
  // Zero, or a window that no longer exists, leaves the form untouched and returns false.
  if (host_window == 0 || !IsWindow(host)) return false;
  // A child first, then re-parented: SetParent does not change WS_POPUP or WS_CHILD.
  LONG_PTR style = GetWindowLongPtrW(MForm, GWL_STYLE);
  // The frame styles go so that the form fills exactly kClientWidth × kClientHeight inside the
  // host, with no caption or border.
  style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_BORDER |
                                  WS_DLGFRAME);
  style |= WS_CHILD;
  SetWindowLongPtrW(MForm, GWL_STYLE, style);
  LONG_PTR ex_style = GetWindowLongPtrW(MForm, GWL_EXSTYLE);
  ex_style &= ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                                     WS_EX_STATICEDGE);
  SetWindowLongPtrW(MForm, GWL_EXSTYLE, ex_style);
  // A null result is taken as failure only when the form's parent is not the host afterwards.
  if (SetParent(MForm, host) == nullptr && GetParent(MForm) != host) return false;
  host_ = host;
  // An impossible rectangle makes FollowHost's first comparison differ, so the form is placed at
  // once.
  host_client_ = RECT{-1, -1, -1, -1};
  FollowHost();
  // Polling every 100 ms is how size changes and the host's destruction are noticed.
  SetTimer(MForm, kFollowHostTimer, kTimerMilliseconds, nullptr);
  return true;
}

void TMForm::FollowHost() {
  // Nothing to follow until EmbedInto has succeeded.
  if (host_ == nullptr) return;
  if (!IsWindow(host_)) {
    HostWindowDestroyed();
    return;
  }
  RECT client{};
  GetClientRect(host_, &client);
  // Moves only when the host's client rectangle changed since the last tick, so an idle host costs
  // one GetClientRect per tick.
  const bool moved = !EqualRect(&client, &host_client_);
  host_client_ = client;
  // Centred in the host's client area; a host narrower or lower than the window keeps its edge.
  const int x = std::max(0, static_cast<int>(client.right - kClientWidth) / 2);
  const int y = std::max(0, static_cast<int>(client.bottom - kClientHeight) / 2);
  if (moved) {
    // Position is in the host's client coordinates, as the form is its child; SWP_FRAMECHANGED
    // makes the style change from EmbedInto take effect.
    SetWindowPos(MForm, nullptr, x, y, kClientWidth, kClientHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void TMForm::HostWindowDestroyed() {
  // Both FollowHost and WM_DESTROY can get here; ended_ makes the shell hear it once.
  if (ended_) return;
  shell_.HostWindowDestroyed();
  ended_ = true;
  // Whatever box or dialog is open goes too; its loop then returns to the frame, which stops.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM owner) -> BOOL {
        if (window != reinterpret_cast<HWND>(owner) && IsWindowVisible(window)) {
          PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(owner_));
  // Run's loop also checks ended_, so it stops even if a modal loop takes this WM_QUIT first.
  PostQuitMessage(0);
}

void TMForm::ShowHelpContents(const std::filesystem::path& help_file) {
  // Help windows are owned by the form; an error the viewer throws reaches the caller.
  help_->Send(MForm, help_file, HH_DISPLAY_TOC, 0);
}

void TMForm::ShowHelpTopic(const std::filesystem::path& help_file, int context) {
  help_->Send(MForm, help_file, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(context));
}

LRESULT CALLBACK TMForm::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stores the TMForm passed to CreateWindowExW before any other message needs it.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TMForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Until CreateWindowExW returns, MForm is still null, so every creation-time message, WM_CREATE
  // included, takes the default path; so do messages for any other window of this class.
  if (form == nullptr || form->MForm != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return form->HandleFormMessage(message, wparam, lparam);
}

LRESULT TMForm::HandleFormMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // Only button clicks; other notifications fall through to DefWindowProcW.
      if (HIWORD(wparam) != BN_CLICKED) break;
      switch (LOWORD(wparam)) {
        case kBExportarId:
          shell_.BExportarClick();
          return 0;
        case kBImportarId:
          shell_.BImportarClick();
          return 0;
        case kBCloseId:
          CloseWindow();
          return 0;
        case kButton1Id:
          shell_.Button1Click();
          return 0;
        default:
          // Escape (IDCANCEL) does not close the window: only BClose and the close box do.
          return 0;
      }
    case DM_GETDEFID:
      // IsDialogMessageW asks this for the default button: Enter, with no push button focused,
      // clicks Aceptar on the exportar side.
      return MAKELRESULT(kBExportarId, DC_HASDEFID);
    case WM_HELP:
      // F1 is answered in the event loop, before the system turns it into this message too.
      return TRUE;
    case WM_SETCURSOR:
      if (wait_cursor_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_TIMER:
      if (wparam == kFollowHostTimer) FollowHost();
      // An unset on_timer makes the tick do nothing.
      if (wparam == kTickTimer && on_timer) on_timer();
      return 0;
    case WM_CLOSE:
      // The shell decides whether the window may close; a refusal keeps it open and the message
      // counts as handled.
      if (shell_.FormClose()) {
        destroying_ = true;
        DestroyWindow(MForm);
      }
      return 0;
    case WM_DESTROY:
      // Not ours to destroy: the host's window went away and took this one with it.
      if (!destroying_) HostWindowDestroyed();
      // ended_ and WM_QUIT end Run's loop whether the form closed itself or went with the host.
      ended_ = true;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(MForm, message, wparam, lparam);
}

void TMForm::PaintPanel(HWND panel, HDC dc) const {
  // Data is set on WM_NCCREATE and cleared on WM_NCDESTROY; without it nothing is painted.
  const auto* data = reinterpret_cast<const PanelData*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
  if (data == nullptr) return;
  RECT client{};
  GetClientRect(panel, &client);
  // Top to middle, then middle to bottom.
  const LONG middle = client.bottom / 2;
  std::array<TRIVERTEX, 4> vertices{
      Vertex(0, 0, data->look.start), Vertex(client.right, middle, data->look.middle),
      Vertex(0, middle, data->look.middle), Vertex(client.right, client.bottom, data->look.end)};
  // Each GRADIENT_RECT names the upper-left and lower-right vertex of one band;
  // GRADIENT_FILL_RECT_V blends from top to bottom.
  std::array<GRADIENT_RECT, 2> rects{GRADIENT_RECT{0, 1}, GRADIENT_RECT{2, 3}};
  GradientFill(dc, vertices.data(), vertices.size(), rects.data(), rects.size(),
               GRADIENT_FILL_RECT_V);
  // Labels draw over the gradient without a background box.
  SetBkMode(dc, TRANSPARENT);
  for (const Label& label : data->look.labels) {
    if (label.text == nullptr) continue;
    HGDIOBJ old_font = SelectObject(dc, *label.font);
    SetTextColor(dc, label.colour);
    RECT rect = label.rect;
    // Headings wrap at word breaks inside their rectangle; the version text stays on one line.
    // DT_NOPREFIX keeps any & in the text literal.
    DrawTextW(dc, label.text, -1, &rect,
              DT_LEFT | DT_TOP | DT_NOPREFIX | (label.word_wrap ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old_font);
  }
}

LRESULT CALLBACK TMForm::PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      // Keeps the PanelData given to CreateWindowExW; the panel owns it from here.
      SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_NCDESTROY:
      delete reinterpret_cast<PanelData*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
      // Cleared so that no later message reads the freed data.
      SetWindowLongPtrW(panel, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      // Nonzero says the background is erased; WM_PAINT fills the whole client area, so skipping
      // the erase avoids a flash.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      HWND form_window = GetParent(panel);
      // The TMForm is reached through the parent form's user data, as the panel's own holds its
      // PanelData.
      auto* form = reinterpret_cast<TMForm*>(GetWindowLongPtrW(form_window, GWLP_USERDATA));
      if (message == WM_PRINTCLIENT) {
        // WM_PRINTCLIENT brings its own device context in wparam, used without BeginPaint.
        if (form != nullptr) form->PaintPanel(panel, reinterpret_cast<HDC>(wparam));
        return 0;
      }
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(panel, &paint);
      if (form != nullptr) form->PaintPanel(panel, dc);
      EndPaint(panel, &paint);
      return 0;
    }
    case WM_COMMAND:
      // The buttons' clicks are the window's.
      return SendMessageW(GetParent(panel), message, wparam, lparam);
    default:
      break;
  }
  return DefWindowProcW(panel, message, wparam, lparam);
}

}  // namespace orvida::app
