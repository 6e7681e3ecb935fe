#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/gradient_panel.h"
#include "app/qt/help_viewer.h"
#include "app/qt/host_embedder.h"
#include "app/qt/prompts.h"
#include "formats/working_tables.h"
#include "shell/action_runs.h"
#include "shell/screen.h"
#include "shell/shell.h"

class QLabel;
class QPushButton;

namespace orvida::app {

using shell::HostIniFile;
using shell::kHelpContext;
using shell::kHelpFile;

// What the window takes from outside. main() fills it from the process environment; tests
// give temporary folders and answer the dialogs. Null services get the production ones
// (Qt dialogs, xchm, no embedding, the real runs with the system clock).
struct FormServices {
  std::filesystem::path drive_c;   // the folder that stands for drive C:
  std::filesystem::path ini_file;  // where the result code goes (see HostIniFile)
  Prompts* prompts = nullptr;
  HelpViewer* help = nullptr;
  HostEmbedder* embedder = nullptr;
  shell::ActionRuns* runs = nullptr;
};

// The main window: exportar on the left, importar on the right, help and exit along the
// bottom. What it does is the shell's (shell::Shell); the window draws it, hands it its events
// and is its screen.
class TMForm : public QDialog, public shell::Screen {
  Q_OBJECT

 public:
  // `parameters`: the command-line parameters, without the program's name.
  TMForm(const QStringList& parameters, const FormServices& services, QWidget* parent = nullptr);
  ~TMForm() override;

  // The controls, under the names the host's documentation uses (also their object names).
  GradientPanel* Draw3D1 = nullptr;
  GradientPanel* Draw3D2 = nullptr;
  QPushButton* BExportar = nullptr;
  QPushButton* BClose = nullptr;
  QLabel* Label3 = nullptr;
  GradientPanel* Draw3D3 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* BImportar = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;

  // The handlers, passed on to the shell. FormCreate runs in the constructor, FormShow on the
  // first show (before the window appears), FormClose on every close; the others on their
  // buttons.
  void FormCreate();
  void FormShow();
  void FormClose(QCloseEvent& event);
  void BExportarClick();
  void BImportarClick();
  void Button1Click();
  // The host's window was destroyed while this window sat inside it (the host ended): the
  // shell writes the result code. Nothing more is shown; the embedder ends the event loops.
  void HostWindowDestroyed();

  const shell::Shell& shell() const { return shell_; }
  const shell::OpenDialog& OpenDialogXML() const { return shell_.OpenDialogXML; }
  formats::WorkingFolder WorkingTables() const { return shell_.WorkingTables(); }
  int result_code() const { return shell_.result_code(); }
  bool host_protocol() const { return shell_.host_protocol(); }
  QString document_path() const { return QString::fromStdString(shell_.document_path()); }
  const std::filesystem::path& help_file() const { return shell_.help_file(); }
  bool closed() const { return shell_.closed(); }
  bool host_gone() const { return shell_.host_gone(); }

  void setVisible(bool visible) override;

 signals:
  // The window has closed for good (FormClose let it close). Inside the host's window the
  // application does not see its last window close, so main() ends the program on this.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Escape does not close the window: only BClose and the title bar's close button do.
  void reject() override {}

 private:
  // shell::Screen, through the window's services.
  std::optional<std::string> ChooseFile(const shell::OpenDialog& dialog) override;
  void ShowMessage(const std::string& text, const std::string& details) override;
  void ShowError(const std::string& text) override;
  void SetWaitCursor(bool on) override;
  void CloseWindow() override { close(); }
  bool EmbedInto(std::uint32_t host_window) override;
  void ShowHelpContents(const std::filesystem::path& help_file) override;
  void ShowHelpTopic(const std::filesystem::path& help_file, int context) override;

  void BuildControls();

  Prompts* prompts_;
  HelpViewer* help_;
  HostEmbedder* embedder_;
  std::unique_ptr<Prompts> own_prompts_;
  std::unique_ptr<HelpViewer> own_help_;
  std::unique_ptr<HostEmbedder> own_embedder_;
  shell::Shell shell_;
  bool wait_cursor_ = false;
  bool show_handled_ = false;
};

}  // namespace orvida::app
