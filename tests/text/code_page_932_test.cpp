// Code page 932 to and from UTF-8: the Windows extensions, lines that do not decode (shown byte
// for byte by the debugger, kept as escaped bytes by rks extract) and text that code page 932
// cannot store (refused by rks pack).
#include "text/code_page_932.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rkora::text {
namespace {

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::optional<std::string> text;
};

TEST(CodePage932Test, DecodesWhatIsValidAndNothingElse) {
  const DecodeCase cases[] = {
      {"double-byte katakana", "pcm1 \x83\x65\x83\x58\x83\x67", "pcm1 テスト"},
      {"half-width katakana", "\xB1\xB2", "ｱｲ"},
      {"a backslash stays a backslash", "t1000 \\", "t1000 \\"},
      {"Windows' wave dash and circled digit", "\x81\x60\x87\x40", "～①"},
      {"nothing", "", ""},
      {"a lead byte with nothing after it", "d1 \x83", std::nullopt},
      {"a lead byte before a byte that cannot follow it", "\x81\x20", std::nullopt},
  };
  CodePage932Decoder decoder;
  ASSERT_TRUE(decoder.available());
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoder.Decode(c.bytes), c.text);
    EXPECT_EQ(DecodeCodePage932(c.bytes), c.text);
  }
}

TEST(CodePage932Test, DecoderKeepsWorkingAfterAFailureAndOnLongText) {
  CodePage932Decoder decoder;
  EXPECT_EQ(decoder.Decode("\x83"), std::nullopt);
  EXPECT_EQ(decoder.Decode("\x83\x65"), "テ");
  // Far longer than one round of conversion.
  std::string bytes, text;
  for (int i = 0; i < 200; ++i) {
    bytes += "\x83\x65\x83\x58\x83\x67 ";
    text += "テスト ";
  }
  EXPECT_EQ(decoder.Decode(bytes), text);
  EXPECT_EQ(EncodeCodePage932(text), bytes);
}

TEST(CodePage932Test, DisplayShowsBytesThatDoNotDecodeAsLatin1) {
  CodePage932Decoder decoder;
  EXPECT_EQ(decoder.Display("pcm1 \x83\x65\x83\x58\x83\x67"), "pcm1 テスト");
  EXPECT_EQ(decoder.Display("d1 \x83"), "d1 \u0083");
  EXPECT_EQ(decoder.Display("ok\x9D\xFF"), "ok\u009D\u00FF");
  EXPECT_EQ(decoder.Display(""), "");
}

TEST(CodePage932Test, EncodesWhatCodePage932HasAndRefusesTheRest) {
  EXPECT_EQ(EncodeCodePage932("デモ \\ ｱ～"), "\x83\x66\x83\x82 \\ \xB1\x81\x60");
  EXPECT_EQ(EncodeCodePage932(""), "");
  EXPECT_EQ(EncodeCodePage932("😀"), std::nullopt);         // not in code page 932
  EXPECT_EQ(EncodeCodePage932("a\xFF"), std::nullopt);     // not UTF-8
  EXPECT_EQ(EncodeCodePage932("\xE3\x83"), std::nullopt);  // UTF-8 cut short
}

}  // namespace
}  // namespace rkora::text
