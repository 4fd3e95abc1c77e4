// Recognition by the statement table: which statement the first bytes name, and which bytes the
// tests consume on the way, partial matches included.
#include "player/script/statement_table.h"

#include <gtest/gtest.h>

#include <string_view>

namespace rkora {
namespace {

TEST(StatementTableTest, RecognitionConsumesWhatTheTestsInTheirOrderMatch) {
  struct Case {
    std::string_view text;
    Statement statement;
    uint32_t letter;  // the lead byte of the test that found it
    uint32_t at;      // where the statement is entered
    uint32_t end;     // after the keyword
  };
  using enum Statement;
  const Case cases[] = {
      {"t60", kWait, 0, 0, 1},  // entered on its keyword
      {"%@1,2", kVariable, 0, 0, 1},
      {"disp0", kDisplay, 0, 4, 4},
      {"dog", kPictureDraw, 0, 1, 1},  // "d" alone draws
      {"pwt0", kWaitForSound, 0, 2, 3},
      {"pwal3", kPalette, 0, 4, 4},  // the "w" of a failed "pwt" stays consumed
      {"pw", kWord, 2, 2, 2},        // ... even at the end of the text
      {"crate8000", kSampleRate, 1, 5, 5},
      {"gcall 5", kCall, 1, 5, 5},
      {"bowsize1", kViewSize, 2, 7, 7},
      {"cpcm0", kWord, 1, 5, 5},  // after "c" the "p" test is not tried again
      {"g=@1,2", kWord, 1, 6, 6},
      {"jx", kLetterAlone, 0, 1, 1},
      {"w]", kWord, 1, 2, 2},  // "]" comes before "w"
      {"g\\", kEndMark, 1, 1, 1},
      {"@@", kPassedByte, 0, 1, 1},
      {"12x", kIgnoredNumber, 0, 2, 2},
      {"#5 d0", kWord, 0, 2, 2},
      {"g ", kWord, 1, 1, 1},  // nothing passed over at a blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Recognition r = Recognise(reinterpret_cast<const uint8_t*>(c.text.data()),
                                    static_cast<uint32_t>(c.text.size()), 0);
    EXPECT_EQ(r.statement, c.statement);
    EXPECT_EQ(r.letter, c.letter);
    EXPECT_EQ(r.at, c.at);
    EXPECT_EQ(r.end, c.end);
  }
}

}  // namespace
}  // namespace rkora
