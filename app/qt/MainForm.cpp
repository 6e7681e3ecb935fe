/*
 * Builds the fixed-size Qt main window and hands all of its behaviour to `shell_`, which gets the
 * parameters as UTF-8 strings, the folders and runs from the services, and this window as `*this`.
 * The handlers (FormCreate, FormShow, FormClose, the three clicks, HostWindowDestroyed) only
 * forward to `shell_`. Going the other way, ChooseFile, ShowMessage, ShowError, SetWaitCursor,
 * EmbedInto and the two help methods give the shell the prompts, cursor, embedder and help viewer,
 * converting between QString and std::string. The one window state kept here is `wait_cursor_` and
 * `show_handled_`; the closed state is read from `shell_`.
 */
#include "app/qt/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <string>
#include <vector>

namespace orvida::app {
namespace {

// Client-area size in pixels, used both by setFixedSize and by the centring arithmetic at the end
// of BuildControls.
constexpr int kClientWidth = 632;
constexpr int kClientHeight = 266;
// Name of the dynamic property holding each widget's help topic; keyPressEvent reads it walking
// from the focused widget up through its parents.
constexpr const char* kHelpContextProperty = "HelpContext";

// Liberation Sans has the metrics of Arial and stands in for the Windows sans-serif fonts.
QFont SansFont(int pixel_size, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// Alignment top-left with zero margin and indent, so the text starts exactly at the geometry's
// top-left corner.
QLabel* MakeLabel(const char* name, const QString& text, const QFont& font, const QRect& geometry,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setMargin(0);
  label->setIndent(0);
  // The gradient shows through the label.
  label->setAutoFillBackground(false);
  return label;
}

// StrongFocus lets both Tab and a click give the button focus, so F1 then finds the button's help
// topic first.
QPushButton* MakeButton(const char* name, const QString& text, const QIcon& icon,
                        const QRect& geometry, QWidget* parent) {
  auto* button = new QPushButton(icon, text, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(geometry);
  button->setFocusPolicy(Qt::StrongFocus);
  button->setProperty(kHelpContextProperty, kHelpContext);
  return button;
}

// The three gradient colours come in as BGR integers and are turned into QColors by ColorFromBgr.
GradientPanel* MakePanel(const char* name, std::uint32_t start, std::uint32_t middle,
                         std::uint32_t end, const QRect& geometry, QWidget* parent) {
  auto* panel =
      new GradientPanel(ColorFromBgr(start), ColorFromBgr(middle), ColorFromBgr(end), parent);
  panel->setObjectName(QLatin1String(name));
  panel->setGeometry(geometry);
  panel->setProperty(kHelpContextProperty, kHelpContext);
  return panel;
}

// The parameters as the shell takes them, in UTF-8.
std::vector<std::string> ToUtf8(const QStringList& parameters) {
  // toStdString encodes UTF-8; the order is kept, and an empty list gives an empty vector.
  std::vector<std::string> texts;
  for (const QString& parameter : parameters) texts.push_back(parameter.toStdString());
  return texts;
}

}  // namespace

// `shell_` is built in the initializer list with `*this`, before the default prompts, help and
// embedder are chosen and before any control exists; `services.runs` goes to the shell unchanged,
// null or not.
TMForm::TMForm(const QStringList& parameters, const FormServices& services, QWidget* parent)
    : QDialog(parent),
      prompts_(services.prompts),
      help_(services.help),
      embedder_(services.embedder),
      shell_(ToUtf8(parameters), {services.drive_c, services.ini_file, services.runs}, *this) {
  // Each `own_*` pointer owns a default service for the window's lifetime, and the raw pointer
  // aims into it.
  if (!prompts_) prompts_ = (own_prompts_ = std::make_unique<QtPrompts>()).get();
  if (!help_) help_ = (own_help_ = std::make_unique<XchmHelpViewer>()).get();
  if (!embedder_) embedder_ = (own_embedder_ = std::make_unique<NoHostEmbedder>()).get();
  BuildControls();
  FormCreate();
}

TMForm::~TMForm() {
  // A window destroyed under an action's wait cursor must not leave it to the application.
  if (wait_cursor_) QGuiApplication::restoreOverrideCursor();
}

void TMForm::BuildControls() {
  setObjectName(QStringLiteral("MForm"));
  setWindowTitle(QStringLiteral("Exportar e importar datos entre Velmora y Aldrena"));
  setProperty(kHelpContextProperty, kHelpContext);
  setFont(SansFont(11, false));
  QPalette window_palette = palette();
  // The window background takes the palette's button colour.
  window_palette.setColor(QPalette::Window, window_palette.color(QPalette::Button));
  setPalette(window_palette);
  setFixedSize(kClientWidth, kClientHeight);
  setSizeGripEnabled(false);

  const QIcon ok_glyph = style()->standardIcon(QStyle::SP_DialogOkButton);
  const QIcon close_glyph = style()->standardIcon(QStyle::SP_DialogCloseButton);
  const QFont heading_font = SansFont(16, true);

  // Created in this order so that the two upper panels lie over the bottom strip's first row,
  // and the tab order runs BClose, Button1, BExportar, BImportar.
  Draw3D1 = MakePanel("Draw3D1", 16698818, 16708303, 15128780, QRect(0, 168, 633, 97), this);
  Label1 = MakeLabel("Label1", QStringLiteral("TransVelmoraAldrena V-1.2"), SansFont(11, true),
                     QRect(8, 72, 165, 13), Draw3D1);
  // Only Label1's WindowText role turns red; the other labels keep the palette inherited from
  // their panel.
  QPalette red_text = Label1->palette();
  red_text.setColor(QPalette::WindowText, QColor(255, 0, 0));
  Label1->setPalette(red_text);
  BClose =
      MakeButton("BClose", QStringLiteral("&Salir"), close_glyph, QRect(256, 32, 89, 25), Draw3D1);
  Button1 =
      MakeButton("Button1", QStringLiteral("F1 Ayuda"), QIcon(), QRect(48, 40, 75, 25), Draw3D1);

  // The two upper panels sit side by side: Draw3D2 spans x 1 to 316, Draw3D3 spans x 316 to 633,
  // one pixel past the 632-pixel client width.
  Draw3D2 = MakePanel("Draw3D2", 8246265, 0xFFFFFF, 14544639, QRect(1, 0, 315, 169), this);
  Label3 = MakeLabel("Label3", QStringLiteral("Transformar datos desde Aldrena hacia Velmora "),
                     heading_font, QRect(24, 24, 265, 57), Draw3D2);
  Label3->setWordWrap(true);
  BExportar =
      MakeButton("BExportar", QStringLiteral("Aceptar"), ok_glyph, QRect(96, 120, 89, 25), Draw3D2);

  Draw3D3 = MakePanel("Draw3D3", 8246265, 0xFFFFFF, 14544639, QRect(316, 0, 317, 169), this);
  Label4 = MakeLabel("Label4", QStringLiteral("Transformar datos desde Velmora hacia Aldrena"),
                     heading_font, QRect(8, 24, 305, 57), Draw3D3);
  Label4->setWordWrap(true);
  BImportar =
      MakeButton("BImportar", QStringLiteral("Aceptar"), ok_glyph, QRect(96, 120, 89, 25), Draw3D3);

  // A dialog has one default button; the importar button, like every button here, still
  // answers Return while it has the focus.
  BExportar->setDefault(true);
  // autoDefault makes whichever button has the focus take Return, even when it is not the default
  // button.
  for (QPushButton* button : {BClose, Button1, BExportar, BImportar}) button->setAutoDefault(true);
  setTabOrder(BClose, Button1);
  setTabOrder(Button1, BExportar);
  setTabOrder(BExportar, BImportar);
  BClose->setFocus();

  // close() raises a close event, so FormClose decides whether the window really goes.
  connect(BClose, &QPushButton::clicked, this, &QWidget::close);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BExportar, &QPushButton::clicked, this, [this] { BExportarClick(); });
  connect(BImportar, &QPushButton::clicked, this, [this] { BImportarClick(); });

  // Centred on the screen (the client area, as the frame is the window manager's).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // For a 1920×1080 screen at the origin: x = (1920 − 632) / 2 = 644, y = (1080 − 266) / 2 =
    // 407.
    setGeometry(QRect(area.x() + (area.width() - kClientWidth) / 2,
                      area.y() + (area.height() - kClientHeight) / 2, kClientWidth, kClientHeight));
  }
}

void TMForm::FormCreate() {
  // Only a window the host's window can hold: the shell embeds it through EmbedInto.
  embedder_->SetHostDestroyedHandler([this] { HostWindowDestroyed(); });
  // The handler is installed first, so it is already in place when the shell calls EmbedInto
  // during its FormCreate.
  shell_.FormCreate();
}

void TMForm::setVisible(bool visible) {
  // Only the first show runs FormShow; `show_handled_` makes every later show a plain QDialog
  // show.
  if (visible && !show_handled_) {
    show_handled_ = true;
    FormShow();
    // The automatic action closed the window before it appeared: it never appears.
    if (shell_.closed()) return;
  }
  QDialog::setVisible(visible);
}

void TMForm::FormShow() { shell_.FormShow(); }

void TMForm::closeEvent(QCloseEvent* event) { FormClose(*event); }

void TMForm::FormClose(QCloseEvent& event) {
  // A false from the shell keeps the window open; Closed is emitted only once the close is
  // accepted.
  if (!shell_.FormClose()) {
    event.ignore();
    return;
  }
  event.accept();
  emit Closed();
}

void TMForm::HostWindowDestroyed() { shell_.HostWindowDestroyed(); }

void TMForm::BExportarClick() { shell_.BExportarClick(); }

void TMForm::BImportarClick() { shell_.BImportarClick(); }

void TMForm::Button1Click() { shell_.Button1Click(); }

// A cancelled dialog gives nullopt; a chosen name goes back as UTF-8.
std::optional<std::string> TMForm::ChooseFile(const shell::OpenDialog& dialog) {
  std::optional<QString> chosen = prompts_->ChooseFile(dialog, this);
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

void TMForm::ShowMessage(const std::string& text, const std::string& details) {
  prompts_->ShowMessage(QString::fromStdString(text), QString::fromStdString(details), this);
}

void TMForm::ShowError(const std::string& text) {
  prompts_->ShowError(QString::fromStdString(text), this);
}

void TMForm::SetWaitCursor(bool on) {
  // Qt's override cursors stack, so repeated calls with the same state are skipped; this keeps at
  // most one level pushed, and the destructor pops it if it is still set.
  if (on == wait_cursor_) return;
  wait_cursor_ = on;
  if (on) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

// Returns the embedder's answer to the shell unchanged.
bool TMForm::EmbedInto(std::uint32_t host_window) { return embedder_->Embed(*this, host_window); }

void TMForm::ShowHelpContents(const std::filesystem::path& help_file) {
  // Any exception from the viewer passes on to the caller.
  help_->ShowContents(help_file);
}

void TMForm::ShowHelpTopic(const std::filesystem::path& help_file, int context) {
  help_->ShowTopic(help_file, context);
}

void TMForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // The topic of the control with the focus, or of the nearest container that has one.
    int context = kHelpContext;
    // Widgets whose property is missing or zero are skipped; every widget built here carries
    // kHelpContext, so focus on BImportar, for example, yields 3 straight from the button.
    for (QWidget* widget = focusWidget(); widget; widget = widget->parentWidget()) {
      const QVariant value = widget->property(kHelpContextProperty);
      if (value.isValid() && value.toInt() != 0) {
        context = value.toInt();
        break;
      }
    }
    // The shell gets only the topic number.
    shell_.ShowHelpTopic(context);
    event->accept();
    return;
  }
  // Every other key, and F1 with a modifier, goes to QDialog's own handling.
  QDialog::keyPressEvent(event);
}

}  // namespace orvida::app
