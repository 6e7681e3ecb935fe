#include "platform/os/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/os/error.h"

namespace orvida::os {
namespace {

TEST(OsText, Utf8ToAnsiConvertsAndSubstitutes) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"MATE 1º", "MATE 1\xBA"},
      {"España",
       "Espa\xF1"
       "a"},
      {"5€", "5\x80"},
      {"“q” – ‘x’ …", "\x93q\x94 \x96 \x91x\x92 \x85"},
      {"Œuvre Šárka Žižka Ÿ", "\x8Cuvre \x8A\xE1rka \x8Ei\x9Ek\x61 \x9F"},
      // Characters the code page lacks: one '?' each, whatever their length in UTF-8.
      {"Łódź 中 😀",
       "?\xF3"
       "d? ? ?"},
      // Invalid bytes: a stray continuation, a byte that never starts a sequence, an overlong
      // form, an encoded surrogate. Following ASCII is never swallowed.
      {"a\x80"
       "b",
       "a?b"},
      {"bad\xFF x", "bad? x"},
      {"\xC0\xAF!", "?!"},
      {"\xED\xA0\x80z", "?z"},
      {"\xE2"
       "A B",
       "?A B"},
      // Sequences cut off at the end or in the middle.
      {"fin\xE2\x82", "fin?"},
      {"\xE2\x82mid", "?mid"},
      {"\xF0\x9F\x98", "?"},
      {"\xC3", "?"},
      // Overlong forms of characters the code page has stay unreadable, and so do sequences
      // past U+10FFFF and lead bytes of the old five- and six-byte forms.
      {"\xC1\x81\xE0\x82\xAC", "??"},
      {"\xF0\x82\x82\xAC.", "?."},
      {"\xF4\x90\x80\x80.", "?."},
      {"\xF8\x88\x80\x80\x80.", "?????."},
      {"\xC2\x80", "?"},  // the C1 control of a byte the code page defines otherwise
      // Tag characters show nothing and are dropped.
      {"a\xF3\xA0\x80\x81\xF3\xA0\x81\xBF"
       "b",
       "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << "input: " << c.utf8;
  }
}

TEST(OsText, Utf8ToAnsiTellsWhetherItReplacedSomething) {
  const struct {
    std::string utf8;
    bool replaced;
  } cases[] = {
      {"", false},
      {"plain ASCII ?", false},  // a '?' of the text itself is no replacement
      {"José Muñoz €", false},
      {"\u0081\u009D", false},  // the undefined bytes come back as themselves
      {"Dvořák", true},
      {"中", true},
      {"bad\xFF", true},
  };
  for (const auto& c : cases) {
    bool replaced = !c.replaced;
    const AnsiString ansi = Utf8ToAnsi(c.utf8, replaced);
    EXPECT_EQ(replaced, c.replaced) << c.utf8;
    EXPECT_EQ(ansi, Utf8ToAnsi(c.utf8)) << c.utf8;
  }
}

TEST(OsText, CodePageDecoderShowsTextOfOtherCodePages) {
  const struct {
    std::string charset;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"CP850", "\xA5\xA4\x82", "Ññé"},
      {"CP437", "\xA5\x81", "Ñü"},
      {"CP866", "\x8C\xA8\xE0", "Мир"},
      {"WINDOWS-1252", "\x80\xD1", "€Ñ"},
      {"UTF-8", "Ñ中", "Ñ中"},
      // Bytes that are no character of the code page, one replacement each.
      {"UTF-8",
       "a\xFF\xFE"
       "b",
       "a\uFFFD\uFFFDb"},
      {"UTF-8", "cut\xE2\x82", "cut\uFFFD\uFFFD"},
      {"CP850", "", ""},
  };
  for (const auto& c : cases) {
    CodePageDecoder decoder(c.charset);
    EXPECT_EQ(decoder.ToUtf8(c.bytes), c.utf8) << c.charset;
    EXPECT_EQ(decoder.ToUtf8(c.bytes), c.utf8) << c.charset << ", a second time";
  }
  // A long text passes through in pieces without losing anything.
  CodePageDecoder cp850("CP850");
  EXPECT_EQ(cp850.ToUtf8(std::string(5000, '\xA5')).size(), 10000u);

  try {
    CodePageDecoder unknown("NO-SUCH-CHARSET");
    FAIL() << "an unknown code page was accepted";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "No se puede convertir texto de la página de códigos NO-SUCH-CHARSET: el sistema "
                 "no ofrece esa conversión");
  }
}

TEST(OsText, EveryByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    std::string ansi = "x" + std::string(1, static_cast<char>(b)) + "y";
    std::string utf8 = AnsiToUtf8(ansi);
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << "byte " << b;
  }
  // Spot checks of the decoding itself, including the undefined bytes.
  EXPECT_EQ(AnsiToUtf8("\x80"), "€");
  EXPECT_EQ(AnsiToUtf8("\x9F\xFF"), "Ÿÿ");
  EXPECT_EQ(AnsiToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(AnsiToUtf8("Jos\xE9"), "José");
  EXPECT_EQ(AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(OsText, TheHighHalfOfTheCodePageMapsToItsCharacters) {
  // Every byte 0x80-0xFF and the character it stands for, written out rather than computed, so
  // that a wrong entry in the conversion tables shows here. The five bytes the code page leaves
  // undefined read as the C1 controls of the same value.
  const std::string expected =
      "€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F"
      "\u0090‘’“”•–—˜™š›œ\u009DžŸ"
      "\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯"
      "°±²³´µ¶·¸¹º»¼½¾¿"
      "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
      "ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß"
      "àáâãäåæçèéêëìíîï"
      "ðñòóôõö÷øùúûüýþÿ";
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  EXPECT_EQ(AnsiToUtf8(high), expected);
  bool replaced = true;
  EXPECT_EQ(Utf8ToAnsi(expected, replaced), high);
  EXPECT_FALSE(replaced);

  // The same, one character at a time, through the functions the XML component uses, which
  // know the five undefined bytes as undefined.
  std::size_t at = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char32_t code_point = 0;
    const std::size_t length =
        DecodeUtf8(reinterpret_cast<const unsigned char*>(expected.data()) + at,
                   expected.size() - at, code_point);
    ASSERT_GT(length, 0u) << "byte " << b;
    at += length;
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    EXPECT_EQ(Windows1252Character(static_cast<unsigned char>(b)),
              undefined ? -1 : static_cast<int>(code_point))
        << "byte " << b;
    EXPECT_EQ(Windows1252Byte(code_point), undefined ? -1 : b) << "byte " << b;
  }
  EXPECT_EQ(at, expected.size());
  // Characters near the code page's that it lacks.
  for (char32_t missing : {U'\u0080', U'\u0100', U'\u0141', U'\u20AB', U'\u2123', U'\uFFFD'}) {
    EXPECT_EQ(Windows1252Byte(missing), -1) << static_cast<std::uint32_t>(missing);
  }
}

TEST(OsText, DecodeUtf8AcceptsOnlyTheShortestForm) {
  const struct {
    std::string bytes;
    std::size_t length;
    char32_t code_point;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC3\xB1rest", 2, 0xF1},
      // Not valid: the length is 0.
      {"\x80", 0, 0},              // a continuation byte first
      {"\xC0\x80", 0, 0},          // overlong NUL
      {"\xC1\x81", 0, 0},          // overlong 'A'
      {"\xE0\x82\xAC", 0, 0},      // overlong U+00AC
      {"\xF0\x82\x82\xAC", 0, 0},  // overlong €
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},  // cut short
      {"\xE2\x82\x41", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                          c.bytes.size(), code_point);
    EXPECT_EQ(length, c.length) << AnsiToUtf8(c.bytes);
    if (length > 0) {
      EXPECT_EQ(code_point, c.code_point) << AnsiToUtf8(c.bytes);
    }
  }
}

TEST(OsText, ConversionIsSafeOnSeveralThreads) {
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToAnsi("Peña € 中\xE2") !=
            "Pe\xF1"
            "a \x80 ??")
          ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(OsText, SameTextIgnoreCase) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"MATE", "Mate", true},
      {"MATE", "MATES", false},
      {"", "", true},
      {"\xD1", "\xF1", true},          // Ñ ñ
      {"A", "\xC1", false},            // A Á
      {"\xC1", "\xE1", true},          // Á á
      {"\x8C", "\x9C", true},          // Œ œ
      {"\x9F", "\xFF", true},          // Ÿ ÿ
      {"\x8A\x8E", "\x9A\x9E", true},  // ŠŽ šž
      {"\xD7", "\xF7", false},         // × ÷ are not a case pair
      {"\xDF", "SS", false},           // ß does not expand
      {"\xB5", "\xB5", true},
      {"1A", "1a", true},
      {"@", "`", false},
      {"[", "{", false},
      {"\xB5", "\xCC", false},  // µ folds to Greek mu, which is no letter of the code page
      {"\xDF", "\xDF", true},
      {"\x8A", "S", false},
      {"\x9F", "Y", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameTextIgnoreCase(c.a, c.b), c.same) << AnsiToUtf8(c.a) << " / " << AnsiToUtf8(c.b);
    EXPECT_EQ(SameTextIgnoreCase(c.b, c.a), c.same) << AnsiToUtf8(c.b) << " / " << AnsiToUtf8(c.a);
  }
  // Every letter from À to Þ matches the small letter 0x20 above it, and nothing else of the
  // high half; × and ÷ match only themselves.
  for (int upper = 0xC0; upper <= 0xDE; ++upper) {
    for (int other = 0x80; other <= 0xFF; ++other) {
      const bool pair = upper != 0xD7 && other == upper + 0x20;
      EXPECT_EQ(SameTextIgnoreCase(std::string(1, static_cast<char>(upper)),
                                   std::string(1, static_cast<char>(other))),
                other == upper || pair)
          << std::hex << upper << " / " << other;
    }
  }
}

TEST(OsText, StrToInt) {
  struct Good {
    std::string text;
    std::int32_t value;
  };
  for (const auto& c : std::vector<Good>{{"12", 12},
                                         {"-5", -5},
                                         {"0", 0},
                                         {"-0", 0},
                                         {"007", 7},
                                         {"2147483647", 2147483647},
                                         {"-2147483648", -2147483647 - 1}}) {
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  }
  struct Bad {
    std::string text;
    std::string message;
  };
  const std::vector<Bad> bad = {
      {"2147483648", "'2147483648' no es un valor entero válido"},
      {"-2147483649", "'-2147483649' no es un valor entero válido"},
      {"99999999999999999999", "'99999999999999999999' no es un valor entero válido"},
      {" 1", "' 1' no es un valor entero válido"},
      {"1 ", "'1 ' no es un valor entero válido"},
      {"+1", "'+1' no es un valor entero válido"},
      {"0x1A", "'0x1A' no es un valor entero válido"},
      {"", "'' no es un valor entero válido"},
      {"-", "'-' no es un valor entero válido"},
      {"--1", "'--1' no es un valor entero válido"},
      {"1.5", "'1.5' no es un valor entero válido"},
      {"A\xD1O", "'AÑO' no es un valor entero válido"},  // the message is UTF-8
  };
  for (const auto& c : bad) {
    try {
      StrToInt(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(OsText, HexStrToInt) {
  EXPECT_EQ(HexStrToInt("1A2B"), 0x1A2Bu);
  EXPECT_EQ(HexStrToInt("ffffffff"), 0xFFFFFFFFu);
  EXPECT_EQ(HexStrToInt("0"), 0u);
  EXPECT_EQ(HexStrToInt("000000001"), 1u);
  EXPECT_EQ(HexStrToInt("aBcD"), 0xABCDu);
  for (std::string bad : {"100000000", "0x1A", "", "1G", " 1", "-1", "1 "}) {
    try {
      HexStrToInt(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), "'$" + bad + "' no es un valor entero válido");
    }
  }
}

}  // namespace
}  // namespace orvida::os
