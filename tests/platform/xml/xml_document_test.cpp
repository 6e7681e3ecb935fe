/*
 * Tests the XML Document and Node wrappers. They load from bytes or files, with error messages
 * that name the shown file, the line, the column and a reason. They accept only a fixed set of
 * encodings, never read external entities, and join text and select nodes by XPath. They build,
 * move and remove nodes, and save in the declared encoding, replacing the target file only when
 * the write succeeds. LoadError and ParseError turn a thrown Error into its message, so tests can
 * compare text. Fixtures come from kData; one test changes the current directory and puts it back.
 */
#include "platform/xml/xml_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::xml {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// The folder comes from the ORVIDA_TEST_DATA build definition, so the fixtures are found whatever
// the working directory.
const fs::path kData = fs::path(ORVIDA_TEST_DATA) / "xml";

using orvida::testing::ReadBytes;
using orvida::testing::TempFolder;
using orvida::testing::WriteBytes;

// The sentinel text makes a comparison against an expected error fail with a readable message when
// the load succeeds.
std::string LoadError(const fs::path& file, const std::string& shown) {
  try {
    Document::Load(file, shown);
  } catch (const Error& error) {
    return error.what();
  }
  return "(se cargó sin error)";
}

// The shown name is fixed, and the expected messages below repeat it.
std::string ParseError(const std::string& bytes) {
  try {
    Document::Parse(bytes, "C:\\datos\\x.xml");
  } catch (const Error& error) {
    return error.what();
  }
  return "(se cargó sin error)";
}

// The common faults of a hand-edited or mis-saved document get a Spanish reason the user can act
// on, followed by libxml2's own text; the rare ones keep libxml2's text alone.
TEST(XmlDocumentLoad, RefusesWhatIsNotAWellFormedDocumentNamingFileLineAndColumn) {
  // With 256 levels allowed, the 257th "<a>" runs through column 771, so the error is reported at
  // column 772.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  const std::string utf8_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    std::string name;
    std::string bytes;
    std::string where;    // "(línea L, columna C)", empty when libxml2 gives no position
    std::string reason;   // the Spanish reason, empty for none
    std::string libxml2;  // the start of libxml2's text
  };
  const std::string empty = "el documento está vacío o no tiene elemento raíz";
  const std::string loose_ampersand = "un '&' suelto en el texto, que se escribe &amp;";
  const std::string wrong_encoding = "el texto no está en la codificación que el documento declara";
  const std::string cut =
      "el documento termina antes de cerrar sus elementos (puede estar cortado)";
  const std::vector<Case> cases = {
      {"empty file", "", "(línea 1, columna 1)", empty, "Document is empty"},
      {"not XML", ReadBytes(kData / "not_xml.xml"), "(línea 1, columna 1)", empty,
       "Start tag expected"},
      {"only a declaration and a comment", ReadBytes(kData / "no_root.xml"), "(línea 3, columna 1)",
       empty, "Start tag expected"},
      {"tag mismatch", "<A>\n<B>x</C></A>", "(línea 2, columna 9)",
       "una etiqueta de cierre no corresponde a la última etiqueta abierta",
       "Opening and ending tag mismatch: B line 2 and C"},
      {"'&' before a blank", "<a>Lengua & Literatura</a>", "(línea 1, columna 12)", loose_ampersand,
       "xmlParseEntityRef: no name"},
      {"'&' before a word", "<a>Física&Química</a>", "(línea 1, columna 18)",
       loose_ampersand + ", o una referencia sin su ';'", "EntityRef: expecting ';'"},
      {"undeclared entity", "<a>&nada;</a>", "(línea 1, columna 10)",
       "una referencia a una entidad no declarada; un '&' suelto se escribe &amp;",
       "Entity 'nada' not defined"},
      {"'<' in text", "<a>\nhoras < 3</a>", "(línea 2, columna 8)",
       "un '<' suelto en el texto, que se escribe &lt;", "StartTag: invalid element name"},
      {"'<' in an attribute", "<a b=\"x<y\"/>", "(línea 1, columna 8)",
       "un '<' suelto en el valor de un atributo, que se escribe &lt;",
       "Unescaped '<' not allowed in attributes values"},
      {"Latin-1 bytes under a UTF-8 declaration", utf8_declaration + "<a>Jos\xE9</a>",
       "(línea 2, columna 7)", wrong_encoding + ", o en UTF-8 si no declara ninguna",
       "Input is not proper UTF-8"},
      {"UTF-8 under a UTF-16 declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
       "(línea 1, columna 38)", wrong_encoding, "Document labelled UTF-16 but has UTF-8 content"},
      {"a byte Windows-1252 lacks under its declaration",
       "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>x\x81y</a>", "", wrong_encoding,
       "input conversion failed due to input error"},
      {"control character", "<a>x\x01y</a>", "(línea 1, columna 5)",
       "un carácter que XML no admite", "PCDATA invalid Char value 1"},
      {"cut after an element", "<a>\n<b>x</b>", "(línea 2, columna 9)", cut,
       "Premature end of data in tag a line 1"},
      {"cut inside a start tag", "<a><b", "(línea 1, columna 6)",
       "una etiqueta de apertura no termina en '>' (o el documento se corta en ella)",
       "Couldn't find end of Start Tag b line 1"},
      {"two roots", "<a/>\n<b/>", "(línea 2, columna 1)",
       "hay contenido después del final del elemento raíz, que debe ser uno solo",
       "Extra content at the end of the document"},
      {"entity bomb", ReadBytes(kData / "entity_bomb.xml"), "(línea 1, columna 4)", "",
       "Detected an entity reference loop"},
      {"10,000 levels of nesting", deep, "(línea 1, columna 772)", "",
       "Excessive depth in document: 256"},
  };
  // Each message is checked only at its start, because libxml2's text goes on past the part the
  // test fixes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ParseError(c.bytes);
    std::string expected = "El archivo C:\\datos\\x.xml no es un documento XML válido";
    // The position is left out when libxml2 gives none, as in the Windows-1252 conversion case.
    if (!c.where.empty()) expected += " " + c.where;
    expected += ": ";
    // When there is a Spanish reason, libxml2's text is wrapped as "(libxml2: ...)", which is why
    // the message must then end in ')'.
    if (!c.reason.empty()) expected += c.reason + " (libxml2: ";
    expected += c.libxml2;
    EXPECT_THAT(message, StartsWith(expected));
    if (c.reason.empty()) {
      EXPECT_THAT(message, Not(HasSubstr("libxml2:")));
    } else {
      EXPECT_THAT(message, EndsWith(")"));
    }
    // The whole message must stay on one line, whatever libxml2's own text contained.
    EXPECT_THAT(message, Not(HasSubstr("\n")));
  }
}

// Every system reads the same encodings: a document in another one is refused before parsing,
// naming it, rather than read on one system and not on the other.
TEST(XmlDocumentLoad, ReadsTheSameEncodingsOnEverySystemAndRefusesOthersNamingThem) {
  const auto declared = [](const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"" + name + "\"?>\n<a>x</a>";
  };
  // UTF-16 little-endian with its byte-order mark, from ASCII text.
  const auto utf16 = [](const std::string& ascii) {
    // The byte-order mark FF FE followed by each ASCII character and a zero byte makes
    // little-endian UTF-16.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
  };
  // Names match regardless of case and through their aliases (UTF8, latin1, CP1252 and so on).
  for (const std::string name :
       {"UTF-8", "utf-8", "UTF8", "US-ASCII", "ASCII", "ISO-8859-1", "iso-8859-1", "ISO-LATIN-1",
        "latin1", "ISO-8859-2", "ISO-8859-9", "ISO-8859-13", "ISO-8859-15", "ISO-8859-16",
        "windows-1252", "CP1252"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Document::Parse(declared(name), "x.xml").DocumentElement().Text(), "x");
  }
  // UTF-16 is recognised from its byte-order mark alone, with or without a declaration; UTF-8 also
  // loads after its own mark.
  EXPECT_EQ(Document::Parse(utf16(declared("UTF-16")), "x.xml").DocumentElement().Text(), "x");
  EXPECT_EQ(Document::Parse(utf16("<a>x</a>"), "x.xml").DocumentElement().Text(), "x");
  EXPECT_EQ(Document::Parse("\xEF\xBB\xBF" + declared("UTF-8"), "x.xml").DocumentElement().Text(),
            "x");

  // The refused encoding is reported as spelled in the declaration, with quotes and blanks
  // stripped. Without a declaration it is named from the byte pattern of the first characters
  // (UCS-4, EBCDIC).
  const struct {
    std::string name;
    std::string bytes;
    std::string encoding;
  } refused[] = {
      {"KOI8-R", declared("KOI8-R"), "KOI8-R"},
      {"single quotes and blanks", "<?xml version='1.0' encoding = 'Shift_JIS' ?><a/>",
       "Shift_JIS"},
      {"an unknown name", declared("FOO-99"), "FOO-99"},
      {"ISO-8859-12, which does not exist", declared("ISO-8859-12"), "ISO-8859-12"},
      {"a code page iconv knows", declared("CP850"), "CP850"},
      {"after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + declared("EUC-JP"), "EUC-JP"},
      {"declared inside UTF-16", utf16(declared("KOI8-U")), "KOI8-U"},
      {"four-byte units", std::string("\0\0\0<\0\0\0a\0\0\0>", 12), "UCS-4"},
      {"EBCDIC", "\x4C\x6F\xA7\x94\x93\x40", "EBCDIC"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // The message also lists the encodings that are read, so the user learns which one to save in.
    EXPECT_EQ(ParseError(c.bytes), "El archivo C:\\datos\\x.xml usa la codificación " + c.encoding +
                                       ", que este programa no sabe leer (lee UTF-8, UTF-16, "
                                       "ISO-8859-1 a ISO-8859-16, windows-1252 y US-ASCII)");
  }
  // From a file as well, checked before anything is parsed.
  TempFolder temp;
  // The unclosed "<b" would be a parse error, so getting the encoding message instead shows the
  // check runs before parsing.
  WriteBytes(temp.path() / "koi8.xml", declared("KOI8-R") + "<b");
  EXPECT_THAT(LoadError(temp.path() / "koi8.xml", "koi8.xml"),
              StartsWith("El archivo koi8.xml usa la codificación KOI8-R, que"));
}

// Messages use the name passed as shown, not the real temporary path.
TEST(XmlDocumentLoad, MissingOrUnreadableFileIsNamedWithItsReason) {
  TempFolder temp;
  EXPECT_EQ(LoadError(temp.path() / "no_esta.xml", "C:\\datos\\no_esta.xml"),
            "No se puede leer el archivo C:\\datos\\no_esta.xml: no existe");
  EXPECT_EQ(LoadError(temp.path(), "C:\\datos"),
            "No se puede leer el archivo C:\\datos: es una carpeta");
  // The error of a fixture read from disk names the file as shown, with the parser's reason.
  EXPECT_THAT(LoadError(kData / "not_xml.xml", "not_xml.xml"),
              StartsWith("El archivo not_xml.xml no es un documento XML válido (línea 1"));
}

// The parser never reads an external entity, whether named relative to the document, by an
// absolute path or URL, or as a parameter entity; its content appears nowhere. A document that
// declares an external general entity is refused, since its references would read as empty.
TEST(XmlDocumentLoad, NeverLoadsExternalEntities) {
  const std::string secret = "CONTENIDO-SECRETO-QUE-NUNCA-DEBE-APARECER";
  TempFolder temp;
  const fs::path secret_file = temp.path() / "secreto.txt";
  WriteBytes(secret_file, secret);
  const fs::path secret_dtd = temp.path() / "secreto.dtd";
  WriteBytes(secret_dtd, "<!ENTITY fuga \"" + secret + "\">");
  struct Case {
    std::string name;
    std::string bytes;
    std::string refusal;  // part of the error, or empty when the document loads
  };
  // Each external general entity is refused, naming the entity and, in the fixture case, its
  // system id. The parameter-entity and external-DTD documents load, but &fuga; is never defined
  // from the file.
  const std::vector<Case> cases = {
      {"fixture beside the secret", ReadBytes(kData / "external_entity.xml"),
       "declara la entidad externa 'secreto' (external_entity_secret.txt)"},
      {"absolute path",
       "<!DOCTYPE a [<!ENTITY s SYSTEM \"" + secret_file.string() + "\">]><a>&s;</a>",
       "declara la entidad externa 's'"},
      {"file URL",
       "<!DOCTYPE a [<!ENTITY u SYSTEM \"file://" + secret_file.string() + "\">]><a>&u;</a>",
       "declara la entidad externa 'u'"},
      {"network", "<!DOCTYPE a [<!ENTITY n SYSTEM \"http://127.0.0.1:9/x\">]><a>&n;</a>",
       "declara la entidad externa 'n'"},
      {"parameter entity",
       "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + secret_dtd.string() +
           "\"> %p;]><a><b>&fuga;</b></a>",
       ""},
      {"external DTD", "<!DOCTYPE a SYSTEM \"" + secret_dtd.string() + "\"><a><b>&fuga;</b></a>",
       ""},
  };
  // From the fixture's folder, so that a relative system id would find the file.
  const fs::path previous = fs::current_path();
  fs::current_path(kData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen;
    try {
      Document document = Document::Parse(c.bytes, "x.xml");
      // The text of every element and the whole saved document are gathered, so a leak anywhere in
      // the tree would show up in seen.
      for (const Node& node : document.SelectNodes("//*")) seen += node.Text() + "|";
      seen += document.SaveToString();
      // Reaching this line means the document loaded, which is expected only for the cases with no
      // refusal text.
      EXPECT_EQ(c.refusal, "") << "loaded";
    } catch (const Error& error) {
      // An error message must not contain the secret either.
      seen = error.what();
      if (!c.refusal.empty()) {
        EXPECT_THAT(seen, HasSubstr(c.refusal));
      }
    }
    EXPECT_THAT(seen, Not(HasSubstr(secret)));
  }
  fs::current_path(previous);
}

// Text joins character data, CDATA and expanded entities in document order and skips comments and
// processing instructions. It trims space, tab, CR and LF only at the ends: inside, "uno  dos"
// keeps its two blanks.
TEST(XmlDocumentText, JoinsAllTextInsideAndTrimsXmlWhiteSpaceAtTheEnds) {
  Document document = Document::Parse(
      "<!DOCTYPE a [<!ENTITY ent \"ENT\">]>"
      "<a>\n\t x<b>y<c>z</c></b><![CDATA[<cd&ata>]]><!--comentario--><?pi datos?>&ent;&amp;w"
      "  \r\n</a>",
      "t.xml");
  EXPECT_EQ(document.DocumentElement().Text(), "xyz<cd&ata>ENT&w");
  Document blanks = Document::Parse("<a><b> \t uno  dos \n</b><d/></a>", "t.xml");
  EXPECT_EQ(blanks.SelectSingleNode("/a/b").Text(), "uno  dos");
  EXPECT_EQ(blanks.SelectSingleNode("/a/d").Text(), "");
  // A default Node is null, and its Text is empty rather than an error.
  EXPECT_EQ(Node().Text(), "");
}

TEST(XmlDocumentSelect, GivesMatchesInDocumentOrderAndEmptyListsWhenNothingMatches) {
  Document document = Document::Parse(
      "<r><s k='1'><i>a</i><i>b</i></s><t><i>x</i></t><s k='1'><i>c</i></s><s k='2'><i>d</i></s>"
      "</r>",
      "t.xml");
  std::vector<std::string> texts;
  for (const Node& node : document.SelectNodes("/r/s[@k=\"1\"]/i")) texts.push_back(node.Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));

  const NodeList none = document.SelectNodes("/r/s[@k='3']/i");
  EXPECT_EQ(none.length(), 0u);
  // item past the end gives a null Node instead of throwing, and SelectSingleNode with no match
  // also gives a null Node.
  EXPECT_TRUE(none.item(0).IsNull());
  EXPECT_TRUE(document.SelectSingleNode("/R").IsNull());
  // A default Document has no tree: selecting finds nothing and its root is null.
  EXPECT_EQ(Document().SelectNodes("/r/s").length(), 0u);
  EXPECT_TRUE(Document().DocumentElement().IsNull());

  // The two-argument overloads evaluate the expression relative to the given node: the second s
  // has only one i, whose text is "c".
  const Node second_s = document.SelectNodes("/r/s").item(1);
  EXPECT_EQ(document.SelectNodes(second_s, "i").length(), 1u);
  EXPECT_EQ(document.SelectSingleNode(second_s, "i").Text(), "c");
  EXPECT_EQ(second_s.Attribute("k"), "1");
  // A missing attribute reads as an empty string.
  EXPECT_EQ(second_s.Attribute("falta"), "");
}

TEST(XmlDocumentSelect, ABadExpressionIsAnErrorNamingIt) {
  Document document = Document::Parse("<r/>", "t.xml");
  // count(/r) is valid XPath but yields a number rather than nodes, and it is refused with the
  // same message as the broken expressions.
  for (const std::string expression : {"/r/s[@k=", "count(/r)", "/r/s[@k='1'"}) {
    SCOPED_TRACE(expression);
    try {
      document.SelectNodes(expression);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), StartsWith("La expresión XPath '" + expression + "' no es válida"));
    }
  }
}

// ChildElements stands in for the relative step `dato` evaluated per record.
TEST(XmlDocumentSelect, ChildElementsEqualsTheRelativeStep) {
  // Only direct children named exactly dato with no prefix match. Text, comments, the processing
  // instruction, the dato inside otro, p:dato and DATO are all skipped, and the empty <dato/>
  // counts. That gives three matches: "0", "1" and "".
  Document document = Document::Parse(
      "<g xmlns:p='urn:p'>texto<dato>0</dato><!-- c --><otro><dato>dentro</dato></otro>"
      "<dato>1</dato>más texto<?pi x?><p:dato>ns</p:dato><DATO>M</DATO><dato/></g>",
      "t.xml");
  const Node record = document.DocumentElement();
  const NodeList by_xpath = document.SelectNodes(record, "dato");
  const std::vector<Node> by_walk = record.ChildElements("dato");
  ASSERT_EQ(by_walk.size(), 3u);
  ASSERT_EQ(by_xpath.length(), by_walk.size());
  // The two lists must agree node for node and in the same order, not just in count.
  for (std::size_t i = 0; i < by_walk.size(); ++i) EXPECT_EQ(by_xpath.item(i), by_walk[i]);
  EXPECT_EQ(by_walk[1].Text(), "1");
}

TEST(XmlDocumentBuild, BuildsEscapesAndKeepsAttributeOrder) {
  Document document;
  EXPECT_TRUE(document.IsEmpty());
  Node root = document.CreateElement("SERVICIO");
  document.SetAttribute(root, "modulo", "HORARIOS");
  document.SetAttribute(root, "tipo", "I");
  // Setting an existing attribute again keeps its original place, so modulo is still written
  // before tipo.
  document.SetAttribute(root, "modulo", "A&B \"<c>\"");  // replaced in place
  document.AppendToDocument(root);
  Node dato = document.CreateElement("dato");
  document.SetText(dato, "antes");
  // SetText replaces the earlier text, and it takes the text literally, so "&amp;" is saved as
  // "&amp;amp;".
  document.SetText(dato, "x &amp; <y> & 'z'");
  document.AppendChild(root, dato);
  Node control = document.CreateElement("dato");
  // The string holds six bytes: a, 0x01, b, 0x1F, c and a tab. The tab is allowed in XML and is
  // kept.
  document.SetText(control, std::string("a\x01"
                                        "b\x1F"
                                        "c\t",
                                        6));
  document.AppendChild(root, control);
  Node empty = document.CreateElement("dato");
  // An empty text leaves the element empty, and it is saved as <dato/>.
  document.SetText(empty, "");
  document.AppendChild(root, empty);

  const std::string saved = document.SaveToString();
  EXPECT_THAT(saved, HasSubstr("<SERVICIO modulo=\"A&amp;B &quot;&lt;c&gt;&quot;\" tipo=\"I\">"));
  EXPECT_THAT(saved, HasSubstr("<dato>x &amp;amp; &lt;y&gt; &amp; 'z'</dato>"));
  // A control character XML cannot carry becomes '?', so the file stays readable.
  EXPECT_THAT(saved, HasSubstr("<dato>a?b?c\t</dato>"));
  EXPECT_THAT(saved, HasSubstr("<dato/>"));

  Document reread = Document::Parse(saved, "t.xml");
  EXPECT_EQ(reread.DocumentElement().Attribute("modulo"), "A&B \"<c>\"");
  EXPECT_EQ(reread.SelectSingleNode("/SERVICIO/dato").Text(), "x &amp; <y> & 'z'");

  // A name with a blank, text that is not valid UTF-8, and a second root element each throw Error.
  EXPECT_THROW(document.CreateElement("no valido"), Error);
  EXPECT_THROW(document.SetText(dato, "\xC3"), Error);  // not UTF-8
  EXPECT_THROW(document.AppendToDocument(document.CreateElement("OTRO")), Error);
}

TEST(XmlDocumentBuild, MovesRemovesAndKeepsRemovedNodesUsable) {
  Document document = Document::Parse("<r><a><x>1</x></a><b/></r>", "t.xml");
  const Node r = document.DocumentElement();
  const Node a = document.SelectSingleNode("/r/a");
  const Node b = document.SelectSingleNode("/r/b");
  const Node x = document.SelectSingleNode("/r/a/x");

  // x leaves a: afterwards //x finds one node, now under b, and the same handle refers to it.
  document.AppendChild(b, x);  // moves, does not copy
  EXPECT_EQ(document.SelectNodes("//x").length(), 1u);
  EXPECT_EQ(document.SelectSingleNode("/r/b/x"), x);
  // Putting an ancestor inside its own descendant is refused.
  EXPECT_THROW(document.AppendChild(x, r), Error);  // into itself

  // RemoveChild checks that the node is a child of the given parent and that the node is not null.
  EXPECT_THROW(document.RemoveChild(r, x), Error);  // not a child of r
  EXPECT_THROW(document.RemoveChild(r, Node()), Error);
  document.RemoveChild(r, b);
  EXPECT_TRUE(document.SelectSingleNode("/r/b").IsNull());
  EXPECT_EQ(b.Name(), "b");  // still alive after removal
  EXPECT_EQ(b.Text(), "1");
  // A null parent detaches the root from the document itself.
  document.RemoveChild(Node(), r);
  EXPECT_TRUE(document.DocumentElement().IsNull());
  EXPECT_EQ(a.Name(), "a");
  // A removed node can be inserted again, here as the new root.
  document.AppendToDocument(b);
  EXPECT_EQ(document.DocumentElement(), b);
}

// The timetable document is built in the loaded exchange document: the nodes outside the old
// root stay, the encoding of the declaration is kept, characters it lacks become references.
TEST(XmlDocumentSave, KeepsTheDeclaredEncodingAndTheNodesOutsideTheRoot) {
  // The fixture is ISO-8859-1, and Text returns UTF-8, so é is the bytes C3 A9.
  Document document = Document::Load(kData / "latin1_accents.xml", "latin1_accents.xml");
  EXPECT_EQ(document.Encoding(), "ISO-8859-1");
  EXPECT_EQ(document.SelectSingleNode("//grupo_datos[@seq='EMPLEADOS']/grupo_datos/dato[5]").Text(),
            "Jos\xC3\xA9 \xC3\x81ngel");

  const Node old_root = document.SelectSingleNode("/SERVICIO");
  document.RemoveChild(old_root, document.SelectSingleNode("/SERVICIO/BLOQUE_DATOS"));
  // Removing only the old root keeps the comments around it at document level.
  document.RemoveChild(Node(), old_root);
  Node root = document.CreateElement("SERVICIO");
  document.SetAttribute(root, "autor",
                        "Espa\xC3\xB1"
                        "a 5\xE2\x82\xAC");
  document.AppendToDocument(root);
  Node dato = document.CreateElement("dato");
  document.SetText(dato, "ni\xC3\xB1o 5\xE2\x82\xAC");
  document.AppendChild(root, dato);

  // Saving converts to the declared ISO-8859-1: ñ becomes the byte F1, and €, which is U+20AC =
  // 8364 and absent from the code page, becomes &#8364;.
  const std::string saved = document.SaveToString();
  EXPECT_THAT(saved, StartsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"));
  EXPECT_THAT(saved, HasSubstr("autor=\"Espa\xF1"
                               "a 5&#8364;\""));
  EXPECT_THAT(saved, HasSubstr("<dato>ni\xF1o 5&#8364;</dato>"));
  // Both comments survive; the one that followed the old root now precedes the new one.
  const std::size_t before = saved.find("<!-- exportaci\xF3n del centro: Jos\xE9 Mu\xF1oz -->");
  const std::size_t after = saved.find("<!-- fin: a\xF1o 2026 -->");
  const std::size_t new_root = saved.find("<SERVICIO");
  ASSERT_NE(before, std::string::npos);
  ASSERT_NE(after, std::string::npos);
  EXPECT_LT(before, after);
  // The new root is appended after every remaining top-level node, so both comments now come
  // before it.
  EXPECT_LT(after, new_root);

  TempFolder temp;
  document.Save(temp.path() / "salida.xml", "salida.xml");
  // Save writes exactly the bytes SaveToString returns, and the file reads back as the same text.
  EXPECT_EQ(ReadBytes(temp.path() / "salida.xml"), saved);
  Document reread = Document::Load(temp.path() / "salida.xml", "salida.xml");
  EXPECT_EQ(reread.SelectSingleNode("/SERVICIO/dato").Text(), "ni\xC3\xB1o 5\xE2\x82\xAC");
}

TEST(XmlDocumentSave, ADocumentWithoutDeclaredEncodingIsSavedAsDeclaredUtf8) {
  for (const std::string input :
       {"<a>ni\xC3\xB1o</a>", "<?xml version=\"1.0\"?><a>ni\xC3\xB1o</a>"}) {
    SCOPED_TRACE(input);
    // Without an encoding, or with a declaration lacking one, the output gets an explicit UTF-8
    // declaration, a newline after it and a trailing newline.
    const std::string saved = Document::Parse(input, "t.xml").SaveToString();
    EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>ni\xC3\xB1o</a>\n");
  }
}

// Windows-1252 is read and written by the program's own tables on every system, with the same
// bytes as the system's converters: the whole code page round-trips, whatever name the
// declaration gives it.
TEST(XmlDocumentSave, AWindows1252DocumentSavesByteForByteAsLoaded) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) {
    // The five bytes the code page leaves undefined are left out, leaving 123 bytes from 0x80 to
    // 0xFF.
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) {
      high.push_back(static_cast<char>(b));
    }
  }
  for (const std::string name : {"windows-1252", "WINDOWS-1252", "cp1252"}) {
    SCOPED_TRACE(name);
    std::string input = "<?xml version=\"1.0\" encoding=\"" + name;
    input += "\"?>\n<a b=\"\x80 \x8A \x9C \x9F\">" + high;
    input += "</a>\n";
    const Document document = Document::Parse(input, "w.xml");
    EXPECT_EQ(document.DocumentElement().Attribute("b"), "€ Š œ Ÿ");
    const std::string text = document.DocumentElement().Text();
    EXPECT_THAT(text, StartsWith("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"));
    EXPECT_THAT(text, EndsWith("÷øùúûüýþÿ"));
    // The output equals the input byte for byte, including the encoding name as the declaration
    // spelled it.
    EXPECT_EQ(document.SaveToString(), input);
  }
}

TEST(XmlDocumentSave, CharactersWindows1252LacksBecomeCharacterReferences) {
  Document document =
      Document::Parse("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", "w.xml");
  // Ł (U+0141 = 321), ź (U+017A = 378), 中 (U+4E2D = 20013), 😀 (U+1F600 = 128512) and the C1
  // control U+0081 (129) are not in the code page and become decimal references. € and ñ become
  // the bytes 80 and F1.
  const std::string text = "Łódź 中 😀 \u0081 € ñ";
  document.SetAttribute(document.DocumentElement(), "b", text);
  document.SetText(document.DocumentElement(), text);
  const std::string expected =
      "&#321;\xF3"
      "d&#378; &#20013; &#128512; &#129; \x80 \xF1";
  EXPECT_EQ(document.SaveToString(), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a b=\"" +
                                         expected + "\">" + expected + "</a>\n");
}

TEST(XmlDocumentSave, AFailedSaveLeavesTheEarlierFileUntouchedAndNoTemporaryFile) {
  TempFolder temp;
  const fs::path target = temp.path() / "ResultadoOrvidahorario.xml";
  // The earlier content "anterior" is what each failed save must leave in place.
  WriteBytes(target, "anterior");
  Document document = Document::Parse("<SERVICIO/>", "t.xml");

  // A folder that is a regular file cannot take a new file, even for root.
  const fs::path not_a_folder = temp.path() / "archivo";
  WriteBytes(not_a_folder, "x");
  try {
    // The third argument is the name used in the message, so the expected text names C:\archivo,
    // not the temporary path.
    document.Save(not_a_folder / "salida.xml", "C:\\archivo\\salida.xml");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    // Windows has no "not a folder": a path through a file is one that does not exist.
    EXPECT_EQ(
        std::string(error.what()),
        std::string("No se puede escribir el archivo C:\\archivo\\salida.xml: ") +
            (orvida::testing::kOnWindows ? "no existe" : "una parte de la ruta no es una carpeta"));
  }
  try {
    document.Save(temp.path() / "no_existe" / "salida.xml", "C:\\no_existe\\salida.xml");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), EndsWith("C:\\no_existe\\salida.xml: no existe"));
  }
  // A target that is a folder: the rename fails after the temporary file was written.
  fs::create_directory(temp.path() / "carpeta.xml");
  fs::create_directory(temp.path() / "carpeta.xml" / "dentro");
  // The folder "carpeta.xml" holds "dentro", so the rename of the written file onto it fails.
  EXPECT_THROW(document.Save(temp.path() / "carpeta.xml", "carpeta.xml"), Error);

  EXPECT_EQ(ReadBytes(target), "anterior");
  document.Save(target, "ResultadoOrvidahorario.xml");
  EXPECT_EQ(ReadBytes(target), document.SaveToString());
  // Listing the folder after the failures shows that no temporary file was left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"ResultadoOrvidahorario.xml", "archivo", "carpeta.xml"}));
}

}  // namespace
}  // namespace orvida::xml
