// Both actions end to end in the Qt window: the real conversion and timetable runs in a
// temporary drive C, with the dialogs answered.

#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "platform/dbase/table.h"
#include "tests/app/qt/form_harness.h"
#include "tools/host_simulation.h"

using orvida::app::TMForm;
using orvida::app::testing::FormHarness;
using orvida::app::testing::WaitCursorShown;

// Each slot builds its own FormHarness with real runs, so every case starts from an empty
// temporary drive C and a fresh form.
class ActionFramesTest : public QObject {
  Q_OBJECT

 private slots:
  void RealExportarThenImportar();
  void RealImportarWithoutTablesNamesTheTable();
  void RealExportarOfAMalformedDocumentNamesTheFile();
  void RealExportarOffersItsNotices_data();
  void RealExportarOffersItsNotices();
};

// The whole round by hand on the sample school: exportar writes the working tables, the
// simulated host solves the timetable, importar writes the timetable document beside the input.
void ActionFramesTest::RealExportarThenImportar() {
  FormHarness harness(/*real_runs=*/true);
  const std::filesystem::path sample =
      std::filesystem::path(ORVIDA_SOURCE_DIR) / "samples" / "instituto_ejemplo.xml";
  const std::filesystem::path input = harness.root() / "entrada" / "instituto_ejemplo.xml";
  std::filesystem::create_directories(input.parent_path());
  // A copy, because importar writes its result beside the input, which keeps the sample in the
  // source tree untouched.
  std::filesystem::copy_file(sample, input);

  auto form = harness.Make({});
  form->show();
  // Queued before the click: the action's file dialog takes the front answer; without it the
  // dialog would be logged as unexpected and cancelled.
  harness.prompts.answers.push_back(QString::fromStdString(input.string()));
  QTest::mouseClick(form->BExportar, Qt::LeftButton);
  QCOMPARE(harness.prompts.Boxes(), QStringList{"Proceso finalizado"});
  // Each working table exportar must fill is opened shared and must hold at least one record; its
  // name is the failure message.
  for (const char* table :
       {"ASIGNOMT", "PROFT", "AULAT", "CURSOST", "GRUPOST", "ASIGT", "DIASHORAST"}) {
    auto opened = orvida::dbase::Table::Open(harness.ktemp() / (std::string(table) + ".DBF"),
                                             orvida::dbase::OpenMode::kShared, table);
    QVERIFY2(opened.RecordCount() > 0, table);
  }

  // Stands in for the solver, reading the working tables in KTEMP and writing SOLUC; with nothing
  // placed importar would have no timetable to write.
  const auto solved = orvida::tools::WriteSolvedSoluc(
      orvida::formats::WorkingFolder(harness.ktemp()), orvida::tools::SimulationOptions{});
  QVERIFY(solved.placed > 0);

  harness.prompts.answers.push_back(std::nullopt);  // the same document again
  QTest::mouseClick(form->BImportar, Qt::LeftButton);
  QCOMPARE(harness.prompts.Boxes(), (QStringList{"Proceso finalizado", "Proceso finalizado"}));
  const std::filesystem::path output = input.parent_path() / "ResultadoOrvidainstituto_ejemplo.xml";
  QVERIFY(std::filesystem::file_size(output) > 0);
  // A successful importar leaves result code 1; the failing cases below leave 0.
  QCOMPARE(form->result_code(), 1);
}

// A well-formed document but an empty KTEMP: importar must fail naming the missing SOLUC table,
// drop the wait cursor and write no result.
void ActionFramesTest::RealImportarWithoutTablesNamesTheTable() {
  FormHarness harness(/*real_runs=*/true);
  const QString document = harness.WriteFile("centro.xml", "<SERVICIO><BLOQUE_DATOS/></SERVICIO>");
  auto form = harness.Make({});
  form->show();
  harness.prompts.answers.push_back(document);
  QTest::mouseClick(form->BImportar, Qt::LeftButton);
  const QStringList boxes = harness.prompts.Boxes();
  QCOMPARE(boxes.size(), 1);
  QVERIFY2(boxes[0].startsWith("error: ") && boxes[0].contains("SOLUC"), qPrintable(boxes[0]));
  QVERIFY(!WaitCursorShown());
  QCOMPARE(form->result_code(), 0);
  QVERIFY(!std::filesystem::exists(harness.root() / "ResultadoOrvidacentro.xml"));
}

void ActionFramesTest::RealExportarOfAMalformedDocumentNamesTheFile() {
  FormHarness harness(/*real_runs=*/true);
  // BLOQUE_DATOS is never closed, so the document fails to parse; only LoadDocument may run, so
  // Convert never reaches the tables.
  const QString document = harness.WriteFile("roto.xml", "<SERVICIO><BLOQUE_DATOS></SERVICIO>");
  auto form = harness.Make({});
  form->show();
  harness.prompts.answers.push_back(document);
  QTest::mouseClick(form->BExportar, Qt::LeftButton);
  const QStringList boxes = harness.prompts.Boxes();
  QCOMPARE(boxes.size(), 1);
  QVERIFY2(boxes[0].startsWith("error: ") && boxes[0].contains("roto.xml"), qPrintable(boxes[0]));
  QVERIFY(harness.runs.Names() == std::vector<std::string>{"LoadDocument"});
  QCOMPARE(form->result_code(), 0);
  // No table was touched.
  QVERIFY(std::filesystem::is_empty(harness.ktemp()));
}

// "Proceso finalizado" has details exactly when the run reported notices, by hand and in the
// host's window, where the box comes before the window closes.
void ActionFramesTest::RealExportarOffersItsNotices_data() {
  QTest::addColumn<QString>("sections");  // the grupo_datos of BLOQUE_DATOS
  QTest::addColumn<QString>("details");
  // One two-field DEPENDENCIAS record raises no notice, so the box has empty details.
  QTest::newRow("no notices") << R"(<grupo_datos seq="DEPENDENCIAS">)"
                                 R"(<grupo_datos><dato>1</dato><dato>Aula 1</dato></grupo_datos>)"
                                 R"(</grupo_datos>)"
                              << QString();
  // EMPLEADOS and TRAMOS_HORARIOS records are too short and skipped, and the UNIDADES record names
  // course 99, which no section lists; the kinds are interleaved across sections, and the details
  // still gather each kind under its count.
  QTest::newRow("notices of two kinds, interleaved")
      << R"(<grupo_datos seq="EMPLEADOS"><grupo_datos><dato>7</dato></grupo_datos></grupo_datos>)"
         R"(<grupo_datos seq="UNIDADES"><grupo_datos><dato>1</dato><dato>1A</dato>)"
         R"(<dato>99</dato></grupo_datos></grupo_datos>)"
         R"(<grupo_datos seq="TRAMOS_HORARIOS"><grupo_datos><dato>1</dato></grupo_datos>)"
         R"(</grupo_datos>)"
      << QString::fromUtf8(
             "Avisos: 3\n"
             "  registro omitido: 2\n"
             "  unidad sin curso: 1\n"
             "\n"
             "registro omitido:\n"
             "  EMPLEADOS, registro 1 (7): el registro tiene 1 campo y se necesitan 6; se omite.\n"
             "  TRAMOS_HORARIOS, registro 1 (1): el registro tiene 1 campo y se necesitan 4; se "
             "omite.\n"
             "\n"
             "unidad sin curso:\n"
             "  UNIDADES, registro 1 (1): la unidad '1A' pertenece al curso '99', que no está en "
             "CURSOS_DEL_CENTRO; queda sin nivel ni curso.");
}

void ActionFramesTest::RealExportarOffersItsNotices() {
  QFETCH(QString, sections);
  QFETCH(QString, details);
  // Run twice: with no parameters the test clicks BExportar; with "exportar" and a second argument
  // the form runs the export itself, without a click.
  for (const QStringList& parameters : {QStringList{}, QStringList{"exportar", "1A2B"}}) {
    FormHarness harness(/*real_runs=*/true);
    harness.prompts.answers.push_back(harness.WriteFile(
        "centro.xml",
        "<SERVICIO><BLOQUE_DATOS>" + sections.toStdString() + "</BLOQUE_DATOS></SERVICIO>"));
    std::unique_ptr<TMForm> form;
    // Starts true so that, if no box is ever shown, the check below fails.
    bool closed_under_the_box = true;
    // Captures form by reference: it is assigned below, before any box can appear, and is read
    // while the box is up.
    harness.prompts.while_shown = [&](const auto&) { closed_under_the_box = form->closed(); };
    form = harness.Make(parameters);
    form->show();
    if (parameters.isEmpty()) QTest::mouseClick(form->BExportar, Qt::LeftButton);

    QCOMPARE(harness.prompts.Boxes(), QStringList{"Proceso finalizado"});
    QCOMPARE(harness.prompts.shown.back().details, details);
    // The box comes while the form is still open; only the run given parameters closes it
    // afterwards.
    QVERIFY(!closed_under_the_box);
    QCOMPARE(form->closed(), !parameters.isEmpty());
  }
}

QTEST_MAIN(ActionFramesTest)
#include "action_frames_test.moc"
