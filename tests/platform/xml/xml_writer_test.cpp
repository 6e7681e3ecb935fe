/*
 * These tests check that the streaming DocumentWriter produces exactly what the Document component
 * saves. A small Tree is built two ways: once inside a parsed Document whose root is replaced and
 * saved to a string, and once streamed through a writer over the frame parsed from the same input.
 * Other tests read a frame from a file, keep the old target when a writer is dropped unfinished,
 * and cover the calls the writer refuses.
 */
#include "platform/xml/xml_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/error.h"
#include "platform/xml/xml_document.h"
#include "tests/support/temp_folder.h"

namespace orvida::xml {
namespace {

using orvida::testing::EntryNames;
using orvida::testing::ReadBytes;
using orvida::testing::TempFolder;
using orvida::testing::WriteBytes;

// A tree small enough to build both ways: an element with attributes and either a text or
// children.
struct Tree {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<Tree> children;
};

// Recurses depth first, so each child's subtree is complete before AppendChild attaches it.
// SetText runs even for an empty text, matching Write, which always calls Text.
Node BuildInDocument(Document& document, const Tree& tree) {
  Node element = document.CreateElement(tree.name);
  for (const auto& [name, value] : tree.attributes) document.SetAttribute(element, name, value);
  document.SetText(element, tree.text);
  for (const Tree& child : tree.children) {
    document.AppendChild(element, BuildInDocument(document, child));
  }
  return element;
}

// Makes the same calls in the same order as BuildInDocument: start, attributes, text, children,
// end. A Tree with both text and children would be refused here as mixed content, so kTree gives
// each element only one of them.
void Write(DocumentWriter& writer, const Tree& tree) {
  writer.StartElement(tree.name);
  for (const auto& [name, value] : tree.attributes) writer.Attribute(name, value);
  writer.Text(tree.text);
  for (const Tree& child : tree.children) Write(writer, child);
  writer.EndElement();
}

// What the document component writes for `input` once its root is replaced by `tree`: the bytes
// the streaming writer must match.
std::string SavedByTheDocument(const std::string& input, const Tree& tree) {
  Document document = Document::Parse(input, "entrada.xml");
  // Node() as the parent takes the root from the document level; AppendToDocument puts the new
  // tree there in its place.
  document.RemoveChild(Node(), document.DocumentElement());
  document.AppendToDocument(BuildInDocument(document, tree));
  return document.SaveToString();
}

// Text that tests every escape, the characters XML forbids, and characters each encoding lacks
// ("€" is in windows-1252 but not in ISO-8859-1; "中" is in neither).
const Tree kTree{"SERVICIO",
                 {{"modulo", "HORARIOS"}, {"fecha", "a&b<c>d\"e'f\tg\nh\ri ñ€中"}},
                 "",
                 {{"BLOQUE_DATOS",
                   {},
                   "",
                   {{"grupo_datos",
                     {{"seq", "ANNO_ACADEMICO"}},
                     "",
                     {{"dato", {{"nombre_dato", "C_ANNO"}}, "2024", {}},
                      {"dato", {{"nombre_dato", "VACIO"}}, "", {}},
                      {"dato",
                       {{"nombre_dato", "RARO"}},
                       "a&b<c>d\"e'f\tg\nh\ri\x01j\xEF\xBF\xBEk ñ€中 ]]>",
                       {}}}},
                    {"grupo_datos", {{"seq", "SIN_REGISTROS"}, {"registros", "0"}}, "", {}}}}}};

TEST(XmlDocumentWriter, WritesWhatTheDocumentComponentSavesByteForByte) {
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"ISO-8859-1, nodes before and after the root",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- antes: A\xF1o -->\n"
       "<?aldrena version=\"3\"?>\n<SERVICIO><BLOQUE_DATOS/></SERVICIO>\n"
       "<!-- despu\xE9s -->\n"},
      {"UTF-8 standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><R/>"},
      {"no encoding, a document type with its internal subset",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE R [\n<!ENTITY e \"x&#233;\">\n"
       "<!ATTLIST R a CDATA \"d\xC3\xA9\">\n]>\n<R>&e;<a>&e;</a></R><?fin?>"},
      {"no declaration at all", "<R><a>texto</a></R>"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><R>\x80</R>"},
      {"UTF-16", std::string("\xFF\xFE<\0R\0/\0>\0", 10)},
  };
  // Each input gets its own folder, so the entry check below sees only this writer's files.
  for (const auto& [label, input] : inputs) {
    SCOPED_TRACE(label);
    TempFolder dir;
    const std::string expected = SavedByTheDocument(input, kTree);
    // Declaration, encoding and the nodes outside the root come from the parsed frame, not from
    // the tree; that is how each input's encoding reaches the bytes.
    DocumentWriter writer(dir / "salida.xml", "salida.xml",
                          ParseDocumentFrame(input, "entrada.xml"));
    Write(writer, kTree);
    writer.Finish();
    EXPECT_EQ(ReadBytes(dir / "salida.xml"), expected);
    // After Finish only the target is left; no temporary stays beside it.
    EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"salida.xml"});
  }
}

TEST(XmlDocumentWriter, ReadsTheFrameOfAFileWithoutItsRootContent) {
  TempFolder dir;
  WriteBytes(dir / "entrada.xml",
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!--a--><R><x><!--dentro--></x></R>"
             "<?b c?>");
  // The second argument is the name that error messages show, as the "C:\roto.xml" text below
  // confirms.
  const DocumentFrame frame = ReadDocumentFrame(dir / "entrada.xml", "C:\\entrada.xml");
  EXPECT_EQ(frame.encoding, "ISO-8859-1");
  // Nodes outside the root are kept as raw text, in order; the comment inside <x> is not part of
  // the frame.
  EXPECT_EQ(frame.outside_root, (std::vector<std::string>{"<!--a-->", "<?b c?>"}));
  // The root's content is still read: a fault inside it is the same located error as a load's.
  WriteBytes(dir / "roto.xml", "<R>\n<x></y></R>");
  try {
    ReadDocumentFrame(dir / "roto.xml", "C:\\roto.xml");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("El archivo C:\\roto.xml no es un documento "
                                                    "XML válido (línea 2, columna"));
  }
}

TEST(XmlDocumentWriter, AWriterDroppedBeforeFinishLeavesTheOldFileAndNoTemporary) {
  TempFolder dir;
  WriteBytes(dir / "salida.xml", "viejo");
  {
    DocumentWriter writer(dir / "salida.xml", "salida.xml", ParseDocumentFrame("<R/>", "e"));
    writer.StartElement("R");
    // Past the writer's buffers, so that the temporary exists when the writer goes.
    for (int i = 0; i < 100000; ++i) {
      writer.StartElement("dato");
      writer.Text("un texto que ocupa sitio");
      writer.EndElement();
    }
    // Two entries: the old "viejo" file and the writer's temporary.
    EXPECT_EQ(EntryNames(dir.path()).size(), 2u);
  }
  // Leaving the scope without Finish removes the temporary and keeps the old bytes.
  EXPECT_EQ(ReadBytes(dir / "salida.xml"), "viejo");
  EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"salida.xml"});
}

TEST(XmlDocumentWriter, RefusesWhatTheDocumentCouldNotHold) {
  TempFolder dir;
  DocumentWriter writer(dir / "salida.xml", "salida.xml", ParseDocumentFrame("<R/>", "e"));
  // An XML name cannot begin with a digit.
  EXPECT_THROW(writer.StartElement("1mal"), Error);
  writer.StartElement("R");
  EXPECT_THROW(writer.Attribute("a b", "x"), Error);
  // A 0xFF byte never occurs in UTF-8, so this text is refused.
  EXPECT_THROW(writer.Text("\xFF"), Error);
  writer.Text("texto");
  EXPECT_THROW(writer.StartElement("hijo"), Error);  // mixed content
  EXPECT_THROW(writer.Finish(), Error);              // R still open
  writer.EndElement();
  EXPECT_THROW(writer.StartElement("OTRA"), Error);  // a second root
  // The refused calls changed nothing. Because the frame "<R/>" has no declaration, the output
  // gets a UTF-8 declaration and a final newline.
  writer.Finish();
  EXPECT_EQ(ReadBytes(dir / "salida.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>texto</R>\n");
}

}  // namespace
}  // namespace orvida::xml
