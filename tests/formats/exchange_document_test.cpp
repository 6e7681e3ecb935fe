/*
 * Tests how ExchangeDocument finds the sections of an exchange XML document and turns their
 * grupo_datos records into Records that serve only declared field positions. It also covers
 * skipping records that have too few fields, the notices those skips and lossy characters produce,
 * the envelope check and notice formatting. Documents are either built as text with Rec, Sec and
 * Envelope or loaded from fixture files, and each one is created with a SectionReads that fixes
 * what every section may serve. ReadAll and Column then drive ReadSection with the document's own
 * declared read. A ReadSection request is checked against the reads the document was created with,
 * so a read must be declared when the document is made.
 */
#include "formats/exchange_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os/error.h"

namespace orvida::formats {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fixture files read by Load live in the xml subfolder of the ORVIDA_TEST_DATA path.
const std::filesystem::path kData = std::filesystem::path(ORVIDA_TEST_DATA) / "xml";

// Compact builders for exchange documents written in the tests.
std::string Rec(std::initializer_list<std::string> fields) {
  std::string xml = "<grupo_datos>";
  // Fields are pasted in unescaped, so a field may carry markup, entities or CDATA that the parser
  // is meant to see; Rec({}) gives a record with no dato children.
  for (const std::string& field : fields) xml += "<dato>" + field + "</dato>";
  return xml + "</grupo_datos>";
}
std::string Sec(const std::string& seq, std::initializer_list<std::string> records) {
  // The seq value is written exactly as given, so tests can pass a wrong case or a trailing blank,
  // and records are concatenated raw, so stray text or elements can sit among them.
  std::string xml = "<grupo_datos seq=\"" + seq + "\">";
  for (const std::string& record : records) xml += record;
  return xml + "</grupo_datos>";
}
std::string Envelope(const std::string& sections) {
  // SERVICIO then BLOQUE_DATOS is the only place sections are looked for; Envelope("") gives a
  // valid envelope holding no sections.
  return "<SERVICIO><BLOQUE_DATOS>" + sections + "</BLOQUE_DATOS></SERVICIO>";
}
// Readers of every section at the positions the two runs take.
constexpr SectionReads kReads{
    {Section::kMaterias, {0, 1, 2}},          {Section::kActividades, {1, 2}},
    {Section::kEmpleados, {0, 1, 3, 4, 5}},   {Section::kDependencias, {0, 1}},
    {Section::kCursosDelCentro, {0, 1}},      {Section::kUnidades, {0, 1, 2}},
    {Section::kTramosHorarios, {0, 1, 2, 3}}, {Section::kAnnoAcademico, {0}},
};

// The fixed name prueba.xml is what error messages later quote as "(archivo prueba.xml)"; reads
// defaults to kReads, so each section serves the positions listed there.
ExchangeDocument FromText(const std::string& xml, const SectionReads& reads = kReads) {
  return ExchangeDocument::Parse(xml, "prueba.xml", reads);
}

// Holds everything one ReadSection pass yields: its counters, a copy of each record handed to the
// callback, and the notices it reported.
struct Read {
  SectionStats stats;
  std::vector<Record> records;
  NoticeList notices;
};
Read ReadAll(const ExchangeDocument& document, Section section) {
  Read read;
  // Asks for exactly the positions the document was loaded with, through reads().Of, so the
  // request never exceeds what was declared; records are copied out of the callback so they
  // outlive the pass.
  read.stats = document.ReadSection(
      {section, document.reads().Of(section)},
      [&](const Record& record) { read.records.push_back(record); }, read.notices);
  return read;
}
std::vector<std::string> Column(const Read& read, int index) {
  std::vector<std::string> values;
  // Value throws Error for a position outside the section's declared read, so callers pass only
  // positions listed in kReads for that section.
  for (const Record& record : read.records) values.push_back(record.Value(index));
  return values;
}

TEST(ExchangeDocumentSections, FixedExpressionsAndRules) {
  // Eight sections in a fixed order; each expression is derived from its seq, so MATERIAS gives
  // /SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="MATERIAS"]/grupo_datos.
  ASSERT_EQ(AllSections().size(), 8u);
  EXPECT_EQ(AllSections().front().seq, "MATERIAS");
  EXPECT_EQ(AllSections().back().seq, "ANNO_ACADEMICO");
  for (const SectionInfo& info : AllSections()) {
    EXPECT_EQ(info.expression, "/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq=\"" +
                                   std::string(info.seq) + "\"]/grupo_datos");
    // Addresses are compared, so InfoOf must return the very entry held by AllSections, not a
    // copy.
    EXPECT_EQ(&InfoOf(info.section), &info);
  }
  EXPECT_EQ(InfoOf(Section::kAnnoAcademico).min_fields, 1);
}

TEST(ExchangeDocumentRead, DuplicateSectionsAreReadInDocumentOrder) {
  const ExchangeDocument document = ExchangeDocument::Load(kData / "two_unidades_sections.xml",
                                                           "two_unidades_sections.xml", kReads);
  const Read unidades = ReadAll(document, Section::kUnidades);
  // Records of both UNIDADES sections come back as one sequence in document order.
  EXPECT_THAT(Column(unidades, 0), ElementsAre("1A", "1B", "2A"));
  EXPECT_THAT(Column(unidades, 1), ElementsAre("1\xBA ESO A", "1\xBA ESO B", "2\xBA ESO A"));
  std::vector<int> positions;
  for (const Record& record : unidades.records) positions.push_back(record.position());
  // Positions run 1, 2, 3 over all the records read, counting from 1.
  EXPECT_THAT(positions, ElementsAre(1, 2, 3));
  EXPECT_EQ(ReadAll(document, Section::kMaterias).stats.used, 1);
}

// Reading a file tells how much of it has been read, up to the whole, with the records found.
TEST(ExchangeDocumentRead, LoadingReportsTheShareOfTheFileRead) {
  struct Recorder final : ProgressSink {
    std::vector<std::pair<std::int64_t, int>> reports;
    // Every report must name kReadingStep; only the row count and percent are kept for the checks
    // below.
    void Report(std::string_view step, std::int64_t rows, int percent_read) override {
      EXPECT_EQ(step, kReadingStep);
      reports.emplace_back(rows, percent_read);
    }
  } progress;
  const ExchangeDocument document = ExchangeDocument::Load(
      kData / "two_unidades_sections.xml", "two_unidades_sections.xml", kReads, &progress);
  ASSERT_FALSE(progress.reports.empty());
  // is_sorted on pairs compares rows first and percent only between equal row counts, so rows
  // never go down and, at one row count, the percent never goes down.
  EXPECT_TRUE(std::is_sorted(progress.reports.begin(), progress.reports.end()));
  EXPECT_EQ(progress.reports.back().second, 100);
}

// Only grupo_datos children of BLOQUE_DATOS directly under a root SERVICIO, with the exact seq,
// are sections.
TEST(ExchangeDocumentRead, SectionsElsewhereOrMisnamedAreNotFound) {
  // One valid MATERIAS record is reused in every layout, so a layout that hides it is the only
  // reason it goes unfound.
  const std::string record = Rec({"M1", "Lengua", "LEN"});
  // Each layout differs from a valid one in a single point: the seq spelling, the nesting, the
  // root name or namespace, or a section with no records.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"seq in lower case", Envelope(Sec("materias", {record}))},
      {"seq with a blank", Envelope(Sec("MATERIAS ", {record}))},
      {"section directly under SERVICIO",
       "<SERVICIO>" + Sec("MATERIAS", {record}) + "<BLOQUE_DATOS/></SERVICIO>"},
      {"section inside another section", Envelope(Sec("OTRA", {Sec("MATERIAS", {record})}))},
      {"BLOQUE_DATOS not directly under SERVICIO",
       "<SERVICIO><X>" + Envelope(Sec("MATERIAS", {record})) + "</X></SERVICIO>"},
      {"root other than SERVICIO",
       "<OTRO><BLOQUE_DATOS>" + Sec("MATERIAS", {record}) + "</BLOQUE_DATOS></OTRO>"},
      {"SERVICIO in a namespace", "<SERVICIO xmlns=\"urn:x\"><BLOQUE_DATOS>" +
                                      Sec("MATERIAS", {record}) + "</BLOQUE_DATOS></SERVICIO>"},
      {"section without records", Envelope(Sec("MATERIAS", {}))},
  };
  for (const auto& [name, xml] : cases) {
    SCOPED_TRACE(name);
    const Read read = ReadAll(FromText(xml), Section::kMaterias);
    EXPECT_EQ(read.stats.found, 0);
    EXPECT_THAT(read.records, IsEmpty());
  }
  // An empty xml::Document, which has no root, yields no records rather than an error.
  EXPECT_EQ(ReadAll(ExchangeDocument::FromXml(xml::Document(), "", kReads), Section::kMaterias)
                .stats.found,
            0);
}

// A record is used only with its section's minimum of fields and every position its readers
// take; the rest are skipped, each with a notice.
TEST(ExchangeDocumentRead, RecordsLackingFieldsAreSkippedWithANotice) {
  // used says whether the record should pass; key and message describe the single notice expected
  // when it does not.
  struct Case {
    Section section;
    std::string record;
    bool used;
    std::string key;      // of the notice, when skipped
    std::string message;  // of the notice, when skipped
  };
  // Each minimum is HighestPosition in kReads plus one; EMPLEADOS reads up to position 5, so five
  // fields are one short of 6. The key is the first field trimmed (" M1 " gives M1) and is empty
  // when there are no fields, and a count of 1 takes the singular forms campo and necesita.
  const std::vector<Case> cases = {
      {Section::kMaterias, Rec({}), false, "",
       "el registro tiene 0 campos y se necesitan 3; se omite."},
      {Section::kMaterias, Rec({" M1 "}), false, "M1",
       "el registro tiene 1 campo y se necesitan 3; se omite."},
      {Section::kMaterias, Rec({"M1", "Lengua"}), false, "M1",
       "el registro tiene 2 campos y se necesitan 3; se omite."},
      {Section::kMaterias, Rec({"M1", "Lengua", "LEN"}), true, "", ""},
      {Section::kDependencias, Rec({"A1"}), false, "A1",
       "el registro tiene 1 campo y se necesitan 2; se omite."},
      {Section::kDependencias, Rec({"A1", "Aula 1"}), true, "", ""},
      {Section::kEmpleados, Rec({"1", "2", "3", "4", "5"}), false, "1",
       "el registro tiene 5 campos y se necesitan 6; se omite."},
      {Section::kEmpleados, Rec({"1", "2", "3", "4", "5", "6", "7", "8"}), true, "", ""},
      {Section::kTramosHorarios, Rec({"1", "2", "3"}), false, "1",
       "el registro tiene 3 campos y se necesitan 4; se omite."},
      {Section::kAnnoAcademico, Rec({}), false, "",
       "el registro tiene 0 campos y se necesita 1; se omite."},
      {Section::kAnnoAcademico, Rec({"2026"}), true, "", ""},
  };
  for (const Case& c : cases) {
    const SectionInfo& info = InfoOf(c.section);
    SCOPED_TRACE(std::string(info.seq) + " " + c.record);
    // The record under test stands second, after a record that is always used.
    const std::string good = Rec({"k", "v", "v", "v", "v", "v"});
    // Six fields cover the largest minimum in these cases, EMPLEADOS's 6, which is why the first
    // record passes in every section.
    const Read read =
        ReadAll(FromText(Envelope(Sec(std::string(info.seq), {good, c.record}))), c.section);
    EXPECT_EQ(read.stats.found, 2);
    EXPECT_EQ(read.stats.used, c.used ? 2 : 1);
    EXPECT_EQ(read.stats.skipped, c.used ? 0 : 1);
    // Only used records reach the callback, so the records collected and stats.used must agree.
    ASSERT_EQ(read.records.size(), static_cast<std::size_t>(read.stats.used));
    if (c.used) {
      EXPECT_EQ(read.records[1].position(), 2);
      // A record carries the positions its readers take, no more.
      EXPECT_THROW(read.records[1].Value(kReads.HighestPosition(c.section) + 1), Error);
      EXPECT_THAT(read.notices.notices(), IsEmpty());
    } else {
      ASSERT_EQ(read.notices.notices().size(), 1u);
      const Notice& notice = read.notices.notices()[0];
      // The notice of a skipped record carries the section's seq, the record's position counted
      // from 1, and its key.
      EXPECT_EQ(notice.kind, "registro omitido");
      EXPECT_EQ(notice.where, info.seq);
      EXPECT_EQ(notice.position, 2);
      EXPECT_EQ(notice.key, c.key);
      EXPECT_EQ(notice.message, c.message);
    }
  }
}

TEST(ExchangeDocumentRead, FieldsAreTheDatoChildrenTrimmedAndInWindows1252) {
  // Text, a comment, a processing instruction, a non-dato element and a nested grupo_datos sit
  // among the dato children; only the three direct dato children count as fields, in order.
  const ExchangeDocument document = FromText(Envelope(
      Sec("MATERIAS",
          {"<grupo_datos>texto<dato>\n\t  M1 </dato><!-- no cuenta --><otro>no</otro>"
           "<dato>Lengua  y\tLiteratura</dato>m\xC3\xA1s texto<?pi no?><grupo_datos><dato>no</dato>"
           "</grupo_datos><dato> \xCE\xA9mega 5\xE2\x82\xAC \xC3\xB1 \xE2\x80\x9Cx\xE2\x80\x9D "
           "\xE4\xB8\xAD\r\n</dato></grupo_datos>"})));
  const Read read = ReadAll(document, Section::kMaterias);
  ASSERT_EQ(read.records.size(), 1u);
  const Record& record = read.records[0];
  // The leading newline, tab and blanks and the trailing blank are all trimmed.
  EXPECT_EQ(record.Value(0), "M1");
  EXPECT_EQ(record.Value(1), "Lengua  y\tLiteratura");  // inner blanks and tabs stay
  // Characters the code page lacks become '?'; the ones it has take its bytes.
  EXPECT_EQ(record.Value(2), "?mega 5\x80 \xF1 \x93x\x94 ?");
  EXPECT_EQ(record.Untrimmed(0), "M1");
}

TEST(ExchangeDocumentRead, CharactersTheCodePageLacksAreReportedOncePerField) {
  const std::string why = "; los caracteres que Windows-1252 no tiene se guardan como '?'.";
  struct Case {
    std::string record;
    std::vector<std::string> messages;  // one notice per kept field that lost something
  };
  // Each message quotes the field number counted from 1, the stored text and the document's text,
  // and a field yields one notice however many characters it lost.
  const std::vector<Case> cases = {
      {Rec({"M1", "1º ESO", "José Muñoz “€”"}), {}},
      {Rec({"M1", "1º", " Dvořák 中文 "}), {"el campo 3 'Dvo?ák ?\?' tenía 'Dvořák 中文'" + why}},
      // Field 4 is not kept, so nothing of it is converted or reported.
      {Rec({"M1", "Łódź", "ok", "Ω"}), {"el campo 2 '?ód?' tenía 'Łódź'" + why}},
      {Rec({"M€ł", "ĉ", "ok"}),
       {"el campo 1 'M€?' tenía 'M€ł'" + why, "el campo 2 '?' tenía 'ĉ'" + why}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // The probed record sits at position 2, behind a plain record that needs no conversion.
    const Read read = ReadAll(FromText(Envelope(Sec("MATERIAS", {Rec({"k", "v", "v"}), c.record}))),
                              Section::kMaterias);
    ASSERT_EQ(read.records.size(), 2u);  // a notice never keeps a record out
    std::vector<std::string> messages;
    for (const Notice& notice : read.notices.notices()) {
      messages.push_back(notice.message);
      EXPECT_EQ(notice.kind, "carácter sin equivalente");
      EXPECT_EQ(notice.where, "MATERIAS");
      EXPECT_EQ(notice.position, 2);
      // The record's key as the document has it, as for a skipped record.
      EXPECT_EQ(notice.key, c.messages.size() == 2 ? "M€ł" : "M1");
    }
    EXPECT_EQ(messages, c.messages);
  }
}

TEST(ExchangeDocumentRead, AnIso88591DocumentIsReadCorrectly) {
  // A document stored in ISO-8859-1 must yield the same single-byte values a UTF-8 document gives
  // for the same text.
  const ExchangeDocument document =
      ExchangeDocument::Load(kData / "latin1_accents.xml", "latin1_accents.xml", kReads);
  const Read empleados = ReadAll(document, Section::kEmpleados);
  ASSERT_EQ(empleados.records.size(), 1u);
  const Record& record = empleados.records[0];
  EXPECT_EQ(record.Value(0), "1001");
  EXPECT_EQ(record.Value(1), "\xC1vila");
  EXPECT_EQ(record.Value(3), "Mu\xF1oz");
  EXPECT_EQ(record.Value(4), "Jos\xE9 \xC1ngel");
  EXPECT_EQ(record.Value(5), "\xD1");
  // The same loaded document also serves a second section, ANNO_ACADEMICO.
  EXPECT_THAT(Column(ReadAll(document, Section::kAnnoAcademico), 0), ElementsAre("2026"));
}

// Declarations combine per section; the highest position kept sets how many fields a record
// needs, and a section nobody reads needs only its minimum.
TEST(ExchangeDocumentReads, CombinedPerSectionAndDriveTheSkipRule) {
  SectionReads reads{{Section::kMaterias, {2}}, {Section::kActividades, {1, 2}}};
  // Add merges positions per section: MATERIAS gets {2}, then {0, 1}, giving {0, 1, 2}; EMPLEADOS,
  // first declared by Add, has just {0, 5}.
  reads.Add({{Section::kMaterias, {0, 1}}, {Section::kEmpleados, {0, 5}}});
  EXPECT_EQ(reads.Of(Section::kMaterias), (FieldPositions{0, 1, 2}));
  EXPECT_EQ(reads.HighestPosition(Section::kEmpleados), 5);
  EXPECT_FALSE(reads.Of(Section::kEmpleados).Contains(3));
  // A section with no declared positions reports -1, so its records need only the section's own
  // minimum, which for UNIDADES is 2 as the read below shows.
  EXPECT_EQ(reads.HighestPosition(Section::kUnidades), -1);

  const std::string xml = Envelope(Sec("MATERIAS", {Rec({"1", "2"}), Rec({"1", "2", "3"})}) +
                                   Sec("UNIDADES", {Rec({"1"}), Rec({"1", "2"})}));
  const ExchangeDocument document = FromText(xml, reads);
  const Read materias = ReadAll(document, Section::kMaterias);
  // MATERIAS needs HighestPosition + 1 = 3 fields, so the two-field record is skipped and only the
  // three-field one is used.
  EXPECT_EQ(materias.stats.used, 1);
  EXPECT_EQ(materias.notices.notices().at(0).message,
            "el registro tiene 2 campos y se necesitan 3; se omite.");
  const Read unidades = ReadAll(document, Section::kUnidades);
  EXPECT_EQ(unidades.stats.used, 1);
  EXPECT_EQ(unidades.notices.notices().at(0).message,
            "el registro tiene 1 campo y se necesitan 2; se omite.");
}

// A reader takes only the fields it declared, and only fields the record has; anything else is
// an error that names the field (counted from 1) and where the record is.
TEST(ExchangeDocumentReads, ReadingAFieldNotDeclaredIsALocatedError) {
  const ExchangeDocument document =
      FromText(Envelope(Sec("EMPLEADOS", {Rec({"1", "2", "3", "4", "5", "6"}),
                                          Rec({"1", "2", "3", "4", "5", "6", "7"})})));
  // teachers_read leaves out position 2, and narrower_read is a subset of the loaded positions, so
  // ReadSection accepts both and only the field access fails.
  const SectionRead teachers_read{Section::kEmpleados, {0, 1, 3, 4, 5}};
  const SectionRead narrower_read{Section::kEmpleados, {0, 1}};
  struct Case {
    SectionRead read;
    int index;
    std::string message;
  };
  // Messages count fields from 1, so index 2 is field 3 and index -1 is field 0. A field the
  // record has but the read lacks gets one message, and one past its seven fields or a negative
  // index gets the other.
  const std::vector<Case> cases = {
      {teachers_read, 2,
       "El registro tiene el campo 3, pero no está entre los campos que se leen (EMPLEADOS, "
       "registro 2)"},
      {narrower_read, 4,
       "El registro tiene el campo 5, pero no está entre los campos que se leen (EMPLEADOS, "
       "registro 2)"},
      {teachers_read, 7, "El registro no tiene el campo 8 (EMPLEADOS, registro 2)"},
      {teachers_read, -1, "El registro no tiene el campo 0 (EMPLEADOS, registro 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Value and Untrimmed must refuse the same indexes with the same message.
    for (const bool untrimmed : {false, true}) {
      NoticeList notices;
      try {
        document.ReadSection(
            c.read,
            [&](const Record& record) {
              EXPECT_EQ(record.Value(0), "1");  // a declared field reads as usual
              // The first record returns early, so the error always locates record 2, the
              // seven-field one.
              if (record.position() < 2) return;
              static_cast<void>(untrimmed ? record.Untrimmed(c.index) : record.Value(c.index));
            },
            notices);
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
      }
    }
  }
}

// Reads the document was not given are refused before any record, and a record handed to another
// reader of its section lets it take what that reader declared.
TEST(ExchangeDocumentReads, OnlyDeclaredReadsAreServed) {
  // The document is loaded with MATERIAS positions 0 to 2 only.
  const ExchangeDocument document = FromText(Envelope(Sec("MATERIAS", {Rec({"C1", "S1", "L"})})),
                                             SectionReads{{Section::kMaterias, {0, 1, 2}}});
  NoticeList notices;
  int handed = 0;
  try {
    document.ReadSection(
        {Section::kMaterias, {3}}, [&](const Record&) { ++handed; }, notices);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Se leen de MATERIAS campos que no se pidieron al cargar el documento (archivo "
              "prueba.xml)");
  }
  // UNIDADES was not declared at all and is refused too; handed staying 0 shows that both refusals
  // come before any record is handed out.
  EXPECT_THROW(document.ReadSection(
                   {Section::kUnidades, {0}}, [&](const Record&) { ++handed; }, notices),
               Error);
  EXPECT_EQ(handed, 0);

  std::vector<Record> kept;
  // A read of position 2 alone gives records that serve only that position.
  document.ReadSection(
      {Section::kMaterias, {2}}, [&](const Record& r) { kept.push_back(r); }, notices);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THROW(kept[0].Value(0), Error);
  // ViewedBy re-targets a record to another MATERIAS read within the loaded positions; a position
  // outside them, or another section, is refused.
  EXPECT_EQ(kept[0].ViewedBy({Section::kMaterias, {0, 1}}).Value(0), "C1");
  EXPECT_THROW(kept[0].ViewedBy({Section::kMaterias, {0, 3}}), Error);
  EXPECT_THROW(kept[0].ViewedBy({Section::kUnidades, {0}}), Error);
}

// Everything a document hands its readers, as one text: counts, values and notices.
std::string EverythingRead(const ExchangeDocument& document) {
  std::string text;
  // Each section is read with its kReads positions and each untrimmed value is bracketed, so two
  // documents give equal text only when counts, values and notices all match.
  for (const SectionInfo& info : AllSections()) {
    const Read read = ReadAll(document, info.section);
    text += std::string(info.seq) + " " + std::to_string(read.stats.found) + "/" +
            std::to_string(read.stats.used) + ":";
    for (const Record& record : read.records) {
      // Positions up to the highest are walked and undeclared ones skipped, because Untrimmed
      // throws on them.
      for (int i = 0; i <= kReads.HighestPosition(info.section); ++i) {
        if (kReads.Of(info.section).Contains(i)) text += "[" + record.Untrimmed(i) + "]";
      }
    }
    for (const Notice& notice : read.notices.notices()) text += " " + FormatNotice(notice);
    text += "\n";
  }
  return text;
}

// The stream builds each record as the whole tree holds it: texts through entities (wherever
// the document first uses them, in a record or in what the stream passes over), CDATA, markup
// inside a field and the blanks the tree drops or keeps.
TEST(ExchangeDocumentRead, TheStreamReadsWhatTheWholeTreeHolds) {
  // Entity e holds a character reference and m holds markup, so expanding them tests both text and
  // element content inside a field.
  const std::string dtd =
      "<!DOCTYPE SERVICIO [<!ENTITY e \"Ent &#241;\"><!ENTITY m \"<b>x</b> <b>y</b>\">"
      "<!ELEMENT mixto (#PCDATA|b)*>]>";
  const std::string subject = Rec({"&e;", "&m;", "<![CDATA[a]]> <![CDATA[b]]>"});
  // The expected texts show that blank-only text between elements is dropped ([xy]) except under
  // xml:space="preserve" ([x y]) or inside the mixed-content mixto ([1 2]).
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"entities first used in a section nobody reads",
       dtd + Envelope(Sec("OTRA", {Rec({"&e;&m;"})}) + Sec("MATERIAS", {subject})),
       "[Ent \xF1][xy][a b]"},
      {"entities first used between the sections",
       dtd + "<SERVICIO><BLOQUE_DATOS>&e;&m;" + Sec("MATERIAS", {subject}) +
           "</BLOQUE_DATOS></SERVICIO>",
       "[Ent \xF1][xy][a b]"},
      {"entities first used in a record", dtd + Envelope(Sec("MATERIAS", {subject})),
       "[Ent \xF1][xy][a b]"},
      {"markup, comments and blanks inside fields",
       Envelope(Sec("MATERIAS", {Rec({" <i>p</i> q ", "a<!--c-->b<?pi x?>c", "<b>x</b> <b>y</b>"}),
                                 "<grupo_datos xml:space=\"preserve\"><dato><b>x</b> <b>y</b>"
                                 "</dato><dato>\n</dato> <dato><mixto><b>1</b> <b>2</b></mixto>"
                                 "</dato></grupo_datos>"})),
       "[p q][abc][xy][x y][][1 2]"},
      {"records among other elements and text",
       Envelope("texto<x/>" + Sec("MATERIAS", {"t<grupo_datos/>", Rec({"1", "2", "3"}), "<y/>"}) +
                "<!-- fin -->"),
       "[1][2][3]"},
  };
  for (const auto& [name, xml, materias] : cases) {
    SCOPED_TRACE(name);
    const std::string streamed = EverythingRead(FromText(xml));
    EXPECT_THAT(streamed, HasSubstr(materias));
    // Each case is read twice, once by FromText's stream and once through a whole xml::Document
    // via FromXml, and the full texts must match in every section, not just MATERIAS.
    EXPECT_EQ(streamed, EverythingRead(ExchangeDocument::FromXml(
                            xml::Document::Parse(xml, "prueba.xml"), "prueba.xml", kReads)));
  }
}

TEST(ExchangeDocumentEnvelope, RequiresServicioWithBloqueDatos) {
  // A wrong root and a SERVICIO without a BLOQUE_DATOS child each get their own message.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"<HORARIOS><BLOQUE_DATOS/></HORARIOS>",
       "El documento no es un documento de intercambio: su elemento raíz es HORARIOS, no "
       "SERVICIO (archivo prueba.xml)"},
      {"<SERVICIO><OTRO/><grupo_datos/></SERVICIO>",
       "El documento no es un documento de intercambio: SERVICIO no contiene BLOQUE_DATOS "
       "(archivo prueba.xml)"},
  };
  for (const auto& [xml, message] : refused) {
    SCOPED_TRACE(xml);
    try {
      FromText(xml).RequireEnvelope();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
  try {
    ExchangeDocument::FromXml(xml::Document(), "vacio.xml", kReads).RequireEnvelope();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    // A document with no root at all fails with its own message.
    EXPECT_THAT(error.what(), HasSubstr("no tiene elemento raíz"));
  }
  // An empty BLOQUE_DATOS satisfies the envelope.
  EXPECT_NO_THROW(FromText(Envelope("")).RequireEnvelope());
}

TEST(Notices, FormatAndCount) {
  // The text is where, then ", registro N" unless position is -1, then " (key)" unless key is
  // empty, then ": " and the message; the kind never appears.
  EXPECT_EQ(FormatNotice({"registro omitido", "EMPLEADOS", 3, "1234",
                          "el registro tiene 1 campo y se necesitan 6; se omite."}),
            "EMPLEADOS, registro 3 (1234): el registro tiene 1 campo y se necesitan 6; se omite.");
  EXPECT_EQ(FormatNotice({"registro omitido", "MATERIAS", 2, "", "sin campos."}),
            "MATERIAS, registro 2: sin campos.");
  EXPECT_EQ(FormatNotice({"código cambiado", "PROFT", -1, "AB", "se usa AB1."}),
            "PROFT (AB): se usa AB1.");
  // With no where, position or key, the message stands alone.
  EXPECT_EQ(FormatNotice({"aviso", "", -1, "", "mensaje."}), "mensaje.");

  NoticeList list;
  list.Report({"b", "", -1, "", ""});
  list.Report({"a", "", -1, "", ""});
  list.Report({"b", "", -1, "", ""});
  // Kinds are listed in the order first reported, not sorted: b comes before a.
  EXPECT_THAT(list.CountByKind(), ElementsAre(std::pair<std::string, int>{"b", 2},
                                              std::pair<std::string, int>{"a", 1}));
}

}  // namespace
}  // namespace orvida::formats
