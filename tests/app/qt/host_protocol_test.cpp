// The command line of the host protocol, the automatic action, the result code and Velmora.ini.

#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "tests/app/qt/form_harness.h"

using orvida::app::HostIniFile;
using orvida::app::TMForm;
using orvida::app::testing::FormHarness;
using orvida::app::testing::ReadBytes;

class HostProtocolTest : public QObject {
  Q_OBJECT

 private slots:
  void OtherParameterCountsGiveAnOrdinaryWindow_data();
  void OtherParameterCountsGiveAnOrdinaryWindow();
  void ActionWordIsLoweredInAsciiOnly_data();
  void ActionWordIsLoweredInAsciiOnly();
  void HandleThatIsNotHexadecimalLeavesAnOrdinaryWindowThatStillRunsTheAction();
  void CancelledAutomaticActionWritesMinusOneAndNeverShowsTheWindow();
  void CompletedAutomaticActionWritesOne();
  void ErrorInAutomaticActionKeepsTheWindowOpenAndTheCodeUnchanged();
  void UnknownActionWordWaitsForTheUserAndWritesTheCodeOfHisAction();
  void OnlyTheResultKeyChangesInAnExistingIni();
  void UnwritableIniKeepsTheWindowOpen();
  void IniIsFoundInAnyLetterCase();
};

// No action starts, nothing is embedded, and closing writes nothing — also after a completed
// action by hand.
void HostProtocolTest::OtherParameterCountsGiveAnOrdinaryWindow_data() {
  // Each row gives a parameter count other than two, and the test expects every such list to leave
  // the form out of protocol mode.
  QTest::addColumn<QStringList>("parameters");
  QTest::newRow("none") << QStringList{};
  QTest::newRow("one") << QStringList{"exportar"};
  QTest::newRow("three") << QStringList{"exportar", "1A2B", "x"};
}

void HostProtocolTest::OtherParameterCountsGiveAnOrdinaryWindow() {
  QFETCH(QStringList, parameters);
  FormHarness harness;
  auto form = harness.Make(parameters);
  form->show();
  QVERIFY(form->isVisible());
  // With no protocol, showing the form opens no file dialog, asks the embedder for no host and
  // keeps the window frame.
  QVERIFY(!form->host_protocol());
  QCOMPARE(harness.prompts.Dialogs(), 0);
  QVERIFY(harness.embedder.hosts.empty());
  QVERIFY(!(form->windowFlags() & Qt::FramelessWindowHint));

  // The queued answer stands for the file the user picks in the dialog that the button opens.
  harness.prompts.answers.push_back(harness.WriteFile("doc.xml", "<SERVICIO/>"));
  QTest::mouseClick(form->BExportar, Qt::LeftButton);
  // A completed action sets the code to 1 by hand as well, yet the close at the end still writes
  // no ini file.
  QCOMPARE(form->result_code(), 1);
  QVERIFY(form->isVisible());  // by hand the window stays after an action

  QVERIFY(form->close());
  QVERIFY(!std::filesystem::exists(harness.ini_file()));
}

// "exportar"/"importar" in any ASCII capitals start the action; a trailing blank, or a capital
// outside ASCII that a Unicode lower-casing would fold to 'i', does not.
void HostProtocolTest::ActionWordIsLoweredInAsciiOnly_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("expected_run");
  // Each row pairs the word with the name of the run the form should start; an empty name means no
  // run at all.
  QTest::newRow("EXPORTAR") << "EXPORTAR"
                            << "Convert";
  QTest::newRow("exportar") << "exportar"
                            << "Convert";
  QTest::newRow("ImPoRtAr") << "ImPoRtAr"
                            << "ImportTimetable";
  QTest::newRow("blank after") << "exportar "
                               << "";
  QTest::newRow("blank before") << " importar"
                                << "";
  QTest::newRow("dotted capital I") << QString::fromUtf8("\xC4\xB0MPORTAR") << "";
  QTest::newRow("other word") << "ayuda"
                              << "";
}

void HostProtocolTest::ActionWordIsLoweredInAsciiOnly() {
  QFETCH(QString, word);
  QFETCH(QString, expected_run);
  FormHarness harness;
  const QString document = harness.WriteFile("doc.xml", "<SERVICIO/>");
  harness.prompts.answers.push_back(document);
  // The handle is valid in every row, so the form enters protocol mode whatever the word is.
  auto form = harness.Make({word, "1A2B"});
  QVERIFY(form->host_protocol());
  // The handle text is read as hexadecimal: "1A2B" is 1×4096 + 10×256 + 2×16 + 11 = 6699, that is
  // 0x1A2B.
  QCOMPARE(harness.embedder.hosts, std::vector<std::uint32_t>{0x1A2B});
  form->show();
  // With no run, the window stays up and waits for the user, and no file dialog is opened.
  if (expected_run.isEmpty()) {
    QCOMPARE(harness.prompts.Dialogs(), 0);
    QVERIFY(harness.runs.calls.empty());
    QVERIFY(form->isVisible());
  } else {
    // A recognised word opens exactly one file dialog on show and runs the named step with the
    // queued file. The form then closes itself before it is ever seen.
    QCOMPARE(harness.prompts.Dialogs(), 1);
    QCOMPARE(QString::fromStdString(harness.runs.calls.back().name), expected_run);
    QVERIFY(form->closed());
    QVERIFY(!form->isVisible());
  }
}

void HostProtocolTest::HandleThatIsNotHexadecimalLeavesAnOrdinaryWindowThatStillRunsTheAction() {
  FormHarness harness;
  // A "0x" prefix is not accepted as a handle, so this parameter list counts as ordinary.
  auto form = harness.Make({"exportar", "0x1A"});
  // The parse error appears in a box as soon as the form is made, before it is shown, with the
  // text quoted after a '$' as the expected message reads.
  QCOMPARE(harness.prompts.Boxes(),
           QStringList{QString::fromUtf8("error: '$0x1A' no es un valor entero válido")});
  QVERIFY(!form->host_protocol());
  QVERIFY(harness.embedder.hosts.empty());

  form->show();  // the action still runs (the dialog is cancelled here) ...
  // No answer was queued, so the file dialog comes back empty and the form reports the missing
  // file.
  QCOMPARE(harness.prompts.Dialogs(), 1);
  QCOMPARE(harness.prompts.Boxes().last(), QStringLiteral("No existe archivo"));
  // ... but as by hand: no −1, no close, nothing written.
  QCOMPARE(form->result_code(), 0);
  QVERIFY(form->isVisible());
  QVERIFY(form->close());
  QVERIFY(!std::filesystem::exists(harness.ini_file()));
}

void HostProtocolTest::CancelledAutomaticActionWritesMinusOneAndNeverShowsTheWindow() {
  FormHarness harness;
  // A null answer makes the file dialog return without a file, which is the cancelled case.
  harness.prompts.answers.push_back(std::nullopt);
  // Lower-case hex digits are accepted in the handle too.
  auto form = harness.Make({"EXPORTAR", "1a2b"});
  form->show();
  QCOMPARE(harness.prompts.Boxes(), QStringList{"No existe archivo"});
  QVERIFY(harness.runs.calls.empty());
  // In protocol mode a cancel sets -1 and closes the form, so it is never visible.
  QCOMPARE(form->result_code(), -1);
  QVERIFY(form->closed());
  QVERIFY(!form->isVisible());
  // When no ini exists, a new one is written with the section and key in this exact case and with
  // CRLF line ends.
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=-1\r\n"));
}

void HostProtocolTest::CompletedAutomaticActionWritesOne() {
  FormHarness harness;
  harness.prompts.answers.push_back(harness.WriteFile("doc.xml", "<SERVICIO/>"));
  // The largest 32-bit handle, eight F digits, is accepted and passed on unchanged as 0xFFFFFFFF.
  auto form = harness.Make({"importar", "FFFFFFFF"});
  QCOMPARE(harness.embedder.hosts, std::vector<std::uint32_t>{0xFFFFFFFFu});
  form->show();
  // Only the completion box appears; the failure and missing-file boxes do not.
  QCOMPARE(harness.prompts.Boxes(), QStringList{"Proceso finalizado"});
  QVERIFY(form->closed());
  QVERIFY(!form->isVisible());
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=1\r\n"));
}

void HostProtocolTest::ErrorInAutomaticActionKeepsTheWindowOpenAndTheCodeUnchanged() {
  FormHarness harness;
  harness.prompts.answers.push_back(harness.WriteFile("doc.xml", "<SERVICIO/>"));
  // The import step is made to fail with this message, and the form is expected to show it after
  // "error: ".
  harness.runs.fail_in = "ImportTimetable";
  harness.runs.fail_message = "La tabla C:\\KTEMP\\SOLUC.DBF está abierta en otro programa";
  auto form = harness.Make({"importar", "1A2B"});
  form->show();
  QCOMPARE(harness.prompts.Boxes(),
           QStringList{QString::fromUtf8(
               "error: La tabla C:\\KTEMP\\SOLUC.DBF está abierta en otro programa")});
  QVERIFY(form->isVisible());
  QVERIFY(!form->closed());
  // A failed action keeps the result code at 0 and writes nothing until the window is closed.
  QCOMPARE(form->result_code(), 0);
  QVERIFY(!std::filesystem::exists(harness.ini_file()));
  // The automatic action runs on the first show only.
  form->hide();
  form->show();
  // The count is still one: showing the form again after a hide does not repeat the action.
  QCOMPARE(harness.prompts.Dialogs(), 1);
  QTest::mouseClick(form->BClose, Qt::LeftButton);
  QVERIFY(form->closed());
  // The close after the failure writes the code as it stands, 0.
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=0\r\n"));
}

void HostProtocolTest::UnknownActionWordWaitsForTheUserAndWritesTheCodeOfHisAction() {
  FormHarness harness;
  // The trailing blank makes the word unknown, but the valid handle still puts the form in
  // protocol mode.
  auto form = harness.Make({"exportar ", "1A2B"});
  form->show();
  QVERIFY(form->isVisible());
  // The user runs importar by hand: the embedded frame closes the window when it completes.
  harness.prompts.answers.push_back(harness.WriteFile("doc.xml", "<SERVICIO/>"));
  // In protocol mode an action completed by hand closes the form, unlike the ordinary window,
  // which stays open.
  QTest::mouseClick(form->BImportar, Qt::LeftButton);
  QVERIFY(form->closed());
  QVERIFY(!form->isVisible());
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=1\r\n"));

  // Closed without an action: 0.
  FormHarness second;
  auto idle = second.Make({"exportar ", "1A2B"});
  idle->show();
  QTest::mouseClick(idle->BClose, Qt::LeftButton);
  QCOMPARE(ReadBytes(second.ini_file()), std::string("[Transformadores]\r\nTransformado=0\r\n"));
}

void HostProtocolTest::OnlyTheResultKeyChangesInAnExistingIni() {
  FormHarness harness;
  // The existing file has a lower-case section name and an upper-case key with blanks around '='.
  // It also has a blank after the value and no final newline.
  const std::string before =
      "; Configuraci\xF3n de Velmora\r\n"
      "[General]\r\n"
      "Ruta = C:\\VLMRM8\\Datos\r\n"
      "\r\n"
      "[transformadores]\r\n"
      "# el resultado del transformador\r\n"
      "TRANSFORMADO = 1 \r\n"
      "Otro=abc\r\n"
      "[Final]\r\n"
      "x=y";
  harness.WriteFile("programa/Velmora.ini", before);
  // The cancelled dialog gives -1 as the code to write.
  harness.prompts.answers.push_back(std::nullopt);
  auto form = harness.Make({"exportar", "1A2B"});
  form->show();
  QVERIFY(form->closed());
  // Every other byte is kept: comments, other sections, CRLF, the missing final newline.
  std::string expected = before;
  const std::string old_line = "TRANSFORMADO = 1 \r\n";
  // Traced: "TRANSFORMADO = 1 \r\n" becomes "TRANSFORMADO = -1\r\n". The key's case and the " = "
  // spacing stay, while the value and the blank after it are replaced.
  expected.replace(expected.find(old_line), old_line.size(), "TRANSFORMADO = -1\r\n");
  QCOMPARE(ReadBytes(harness.ini_file()), expected);
}

void HostProtocolTest::UnwritableIniKeepsTheWindowOpen() {
  FormHarness harness;
  const std::string before = "[Transformadores]\r\nTransformado=1\r\n";
  harness.WriteFile("programa/Velmora.ini", before);
  // Only the read bits remain for owner, group and others, so writing the ini fails.
  std::filesystem::permissions(harness.ini_file(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
  auto form = harness.Make({"exportar ", "1A2B"});
  form->show();
  // The failed write vetoes the close: close() returns false and the form stays up.
  QVERIFY(!form->close());
  QVERIFY(form->isVisible());
  QVERIFY(!form->closed());
  // The expected error message names the full path of the ini.
  const QString expected = QStringLiteral("error: Unable to write to ") +
                           QString::fromStdString(harness.ini_file().string());
  QCOMPARE(harness.prompts.Boxes(), QStringList{expected});
  // The failed attempt leaves the file byte for byte as it was.
  QCOMPARE(ReadBytes(harness.ini_file()), before);

  // Once the file can be written, the close goes through.
  std::filesystem::permissions(harness.ini_file(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  QVERIFY(form->close());
  QVERIFY(form->closed());
  QCOMPARE(ReadBytes(harness.ini_file()), std::string("[Transformadores]\r\nTransformado=0\r\n"));
}

void HostProtocolTest::IniIsFoundInAnyLetterCase() {
  FormHarness harness;
  // When no ini exists yet, the path with this exact spelling in the program folder is returned.
  QCOMPARE(HostIniFile(harness.program_folder()), harness.program_folder() / "Velmora.ini");
  harness.WriteFile("programa/VELMORA.INI", "[Transformadores]\r\nTransformado=0\r\n");
  // Once a file with other letter case exists, its own name is returned instead.
  QCOMPARE(HostIniFile(harness.program_folder()), harness.program_folder() / "VELMORA.INI");
  harness.prompts.answers.push_back(std::nullopt);
  auto form = harness.Make({"exportar", "1A2B"});
  form->show();
  QCOMPARE(ReadBytes(harness.program_folder() / "VELMORA.INI"),
           std::string("[Transformadores]\r\nTransformado=-1\r\n"));
  // The code goes into the existing file, and no second file with the other spelling is created.
  QVERIFY(!std::filesystem::exists(harness.program_folder() / "Velmora.ini"));
}

QTEST_MAIN(HostProtocolTest)
#include "host_protocol_test.moc"
