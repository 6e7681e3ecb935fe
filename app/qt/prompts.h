#pragma once

#include <QString>
#include <filesystem>
#include <optional>

#include "app/qt/host_embedder.h"
#include "shell/screen.h"
#include "shell/shell.h"

class QWidget;

namespace orvida::app {

// The application title: the caption of every message box.
inline constexpr const char* kApplicationTitle = shell::kApplicationTitle;

// The modal dialogs of the window. Production shows Qt dialogs; tests answer them in advance
// and record what was shown.
class Prompts {
 public:
  virtual ~Prompts() = default;
  // Shows the file-open dialog with `dialog`'s settings. Returns the chosen file name, or
  // nothing when the user cancels. The chosen file need not exist.
  virtual std::optional<QString> ChooseFile(const shell::OpenDialog& dialog, QWidget* parent) = 0;
  // A message box titled with the application title, with one button "Aceptar". Non-empty
  // `details` are behind the box's disclosure button ("Mostrar detalles…").
  virtual void ShowMessage(const QString& text, const QString& details, QWidget* parent) = 0;
  // The error box: the same, with the error icon.
  virtual void ShowError(const QString& text, QWidget* parent) = 0;
};

// QFileDialog (never the desktop's native dialog) and QMessageBox. With `embedder`, the dialogs
// of the window placed inside the host's window are centred over where it really is.
class QtPrompts : public Prompts {
 public:
  explicit QtPrompts(const HostEmbedder* embedder = nullptr) : embedder_(embedder) {}
  std::optional<QString> ChooseFile(const shell::OpenDialog& dialog, QWidget* parent) override;
  void ShowMessage(const QString& text, const QString& details, QWidget* parent) override;
  void ShowError(const QString& text, QWidget* parent) override;

 private:
  const HostEmbedder* embedder_;
};

}  // namespace orvida::app
