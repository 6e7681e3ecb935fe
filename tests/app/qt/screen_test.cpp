// The Qt window as the shell's screen: each call of shell::Screen reaches the Qt side (the
// dialogs, the application's cursor, the close and its refusal, the embedder), and the window's
// events reach the shell. The rules themselves are tested on the shell (tests/shell).

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "tests/app/qt/form_harness.h"

using orvida::app::TMForm;
using orvida::app::testing::FormHarness;
using orvida::app::testing::ReadBytes;
using orvida::app::testing::WaitCursorShown;

// QtTest runs each private slot below as one test case; every slot builds its own FormHarness, so
// no files, answers or windows carry over from one case to the next.
class ScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void ParametersAndHandleReachTheShellAndTheEmbedder();
  void AutomaticActionClosesTheWindowBeforeItAppears();
  void ButtonsRunTheFramesUnderTheApplicationsWaitCursor();
  void RefusedCloseKeepsTheWindowOnScreen();
  void OnlyTheCloseButtonAndTheTitleBarClose();
};

// The parameters go to the shell as UTF-8: a capital outside ASCII is no action word.
void ScreenTest::ParametersAndHandleReachTheShellAndTheEmbedder() {
  FormHarness harness;
  auto form = harness.Make({QString::fromUtf8("\xC4\xB0MPORTAR"), "FFFFFFFF"});
  // The second parameter is read as a hexadecimal handle, so "FFFFFFFF" reaches the embedder as
  // the host 0xFFFFFFFF and turns on the host protocol.
  QCOMPARE(harness.embedder.hosts, std::vector<std::uint32_t>{0xFFFFFFFFu});
  QVERIFY(form->host_protocol());
  form->show();
  QVERIFY(form->isVisible());
  // Showing the window with this first parameter starts no action, so no dialog opens.
  QCOMPARE(harness.prompts.Dialogs(), 0);

  FormHarness not_a_handle;
  auto ordinary = not_a_handle.Make({"exportar", "0x1A"});
  // "0x1A" is refused as a handle: the error box quotes it with a leading '$', and the embedder
  // receives no host.
  QCOMPARE(not_a_handle.prompts.Boxes(),
           QStringList{QString::fromUtf8("error: '$0x1A' no es un valor entero válido")});
  QVERIFY(not_a_handle.embedder.hosts.empty());
}

void ScreenTest::AutomaticActionClosesTheWindowBeforeItAppears() {
  FormHarness harness;
  // This nullopt answers the automatic action's file dialog as cancelled, which leads to the "No
  // existe archivo" box and the close.
  harness.prompts.answers.push_back(std::nullopt);
  auto form = harness.Make({"EXPORTAR", "1a2b"});
  QSignalSpy closed(form.get(), &TMForm::Closed);
  form->show();
  QCOMPARE(harness.prompts.Boxes(), QStringList{"No existe archivo"});
  QCOMPARE(closed.count(), 1);
  QVERIFY(form->closed());
  QVERIFY(!form->isVisible());
  // The automatic close writes Transformado=-1 to the ini, in CRLF lines under the Transformadores
  // section.
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=-1\r\n"));
  // The automatic action runs on the first show only.
  form->show();
  // The count is still one, so the second show opened no dialog.
  QCOMPARE(harness.prompts.Dialogs(), 1);
}

// The dialog gets the shell's settings and its answer comes back; the wait cursor is the
// application's override cursor, on during the runs, off under every box, also after an error.
void ScreenTest::ButtonsRunTheFramesUnderTheApplicationsWaitCursor() {
  FormHarness harness;
  // The Sauce folder is created so that the initial folder checked below exists.
  std::filesystem::create_directories(harness.ktemp() / "Sauce");
  const QString document = harness.WriteFile("datos/centro.xml", "<SERVICIO/>");
  auto form = harness.Make({});
  form->show();
  // The answer is queued before the click because the click runs the dialog at once and takes the
  // answer from this queue.
  harness.prompts.answers.push_back(document);
  QTest::mouseClick(form->BExportar, Qt::LeftButton);
  QCOMPARE(harness.prompts.title, QStringLiteral("Archivo XML"));
  QCOMPARE(harness.prompts.filter, QStringLiteral("*.xml"));
  QCOMPARE(harness.prompts.default_suffix, QStringLiteral("xml"));
  QCOMPARE(harness.prompts.initial_dir, harness.ktemp() / "Sauce");
  QCOMPARE(harness.runs.Names(), (std::vector<std::string>{"LoadDocument", "Convert"}));
  QCOMPARE(harness.runs.calls[0].file, std::filesystem::path(document.toStdString()));
  // LoadDocument runs without the wait cursor and Convert runs under it.
  QVERIFY(!harness.runs.calls[0].wait_cursor);
  QVERIFY(harness.runs.calls[1].wait_cursor);
  QCOMPARE(harness.prompts.Boxes(), QStringList{"Proceso finalizado"});
  QVERIFY(!harness.prompts.shown.back().wait_cursor);
  QCOMPARE(form->document_path(), document);

  // The failure is set up before the import so the test can check that an error also removes the
  // wait cursor.
  harness.runs.fail_in = "ImportTimetable";
  harness.runs.fail_message = "La tabla C:\\KTEMP\\SOLUC.DBF está abierta en otro programa";
  harness.prompts.answers.push_back(std::nullopt);
  QTest::mouseClick(form->BImportar, Qt::LeftButton);
  // The import's dialog is offered the document that the export chose.
  QCOMPARE(harness.prompts.file_name, document);
  QVERIFY(harness.runs.calls.back().wait_cursor);
  QCOMPARE(harness.prompts.Boxes().last(),
           QString::fromUtf8("error: La tabla C:\\KTEMP\\SOLUC.DBF está abierta en otro programa"));
  QVERIFY(!harness.prompts.shown.back().wait_cursor);
  // The application's override cursor is gone once the error box has been shown.
  QVERIFY(!WaitCursorShown());
  QVERIFY(form->isVisible());
}

void ScreenTest::RefusedCloseKeepsTheWindowOnScreen() {
  FormHarness harness;
  const std::string before = "[Transformadores]\r\nTransformado=1\r\n";
  harness.WriteFile("programa/Velmora.ini", before);
  // The ini starts at Transformado=1 and its owner loses write permission, so the close cannot
  // save.
  std::filesystem::permissions(harness.ini_file(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  auto form = harness.Make({"exportar ", "1A2B"});
  QSignalSpy closed(form.get(), &TMForm::Closed);
  form->show();
  // The failed write refuses the close: the window stays up, Closed is not emitted, and an error
  // box names the ini path.
  QTest::mouseClick(form->BClose, Qt::LeftButton);
  QVERIFY(form->isVisible());
  QCOMPARE(closed.count(), 0);
  QCOMPARE(harness.prompts.Boxes(),
           QStringList{QStringLiteral("error: Unable to write to ") +
                       QString::fromStdString(harness.ini_file().string())});
  std::filesystem::permissions(harness.ini_file(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // With write permission restored, the same close now succeeds and writes Transformado=0.
  QVERIFY(form->close());
  QVERIFY(!form->isVisible());
  QCOMPARE(closed.count(), 1);
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=0\r\n"));
}

void ScreenTest::OnlyTheCloseButtonAndTheTitleBarClose() {
  FormHarness harness;
  auto form = harness.Make({"ayuda", "1A2B"});
  form->show();
  // Escape does not close the window, and no ini file is written.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  QVERIFY(form->isVisible());
  QVERIFY(!std::filesystem::exists(harness.ini_file()));
  QTest::mouseClick(form->BClose, Qt::LeftButton);
  QVERIFY(!form->isVisible());
  // The close button writes Transformado=0 to the ini.
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=0\r\n"));
}

// QTEST_MAIN supplies main() with the application object that widgets need, and the moc include
// compiles the Q_OBJECT code of ScreenTest.
QTEST_MAIN(ScreenTest)
#include "screen_test.moc"
