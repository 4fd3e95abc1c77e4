// Writes the seed corpora of the fuzz targets: small scenarios like the ones the tests build.
// Usage: fuzz_make_seeds DIR   (creates DIR/<target>/seed-N files)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scenario_writer.h"

namespace {

using rkora::test::Bytes;
namespace fs = std::filesystem;

// Makes the folder first, parents included, so DIR need not exist beforehand. The stream is binary
// because the seeds hold raw bytes and "\r\n" that must reach the disk unchanged. An existing seed
// with the same number is overwritten, so a caller must use each number once per folder.
void Write(const fs::path& dir, int n, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / ("seed-" + std::to_string(n)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The position in this list is the seed number in three target folders and also the first byte of
// the `fuzz_script_run` seed. Inserting a body anywhere but at the end renumbers those after it.
const char* kBodies[] = {
    "gmode1 wsize0,0,640,400 pal0 d0,10,10 disp0 t60 \\",
    "=@1,3 [l5 +@2,@1 ] {=@2,15 =@3,1 } else { =@3,2 } \\",
    "#1 +@1,1 jmp<@1,10 1 call 9 \\ #9 pcm0 pwt0 pst0 ret",
    "tc30 box10,10,20,5,7 m0,10,0,11,640,5 orm10,10,20,20,5,5,3 cdisp10 \\",
    "[=@1,0 +@2,1 ]=@3,4 wmove0,200 rate8000 pcml1 count3000 t60c \\",
    "=@5,R6+1 =@6,KSRAT,2 =@7,O2t =@8,Od {!T,30 d1 } gmode4 \\",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  rkora::test::ImageBank images;
  Bytes colours;
  for (int i = 0; i < 48; ++i) colours.push_back(static_cast<uint8_t>(i * 5));
  images.Palette(0, colours).Palette(30, Bytes(48, 9));
  const Bytes picture =
      rkora::test::PictureData({0xF2, 0x05, 0x06, 0xD0, 0xD3, 0xA3, 0xDC, 0x01, 0xF3, 0x02, 0xFD,
                                0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  images.Picture(picture).Picture(picture, 3).Raw({7, 9});
  rkora::test::SoundBank sounds;
  sounds.Record(1, {0x00, 0x77, 0x12, 0xF0}).Record(0, {0x00, 0x7F, 0x80, 0xFF});

  // Runs on past the loop: the six bodies take 0 to 5, and the two further `fuzz_load_scenario`
  // seeds take 6 and 7.
  int n = 0;
  for (const char* body : kBodies) {
    rkora::test::Scenario scenario(rkora::test::Script({"a.nak", "b.pkn"}, body));
    scenario.Section(images.Build()).Section(sounds.Build());
    Write(root / "fuzz_load_scenario", n, scenario.Build());
    Bytes script{static_cast<uint8_t>(n)};
    rkora::test::Append(script, std::string(body));
    Write(root / "fuzz_script_run", n, script);
    // The bare body is enough here, since the check target puts its own header in front and its
    // own banks behind.
    Bytes checkBody;
    rkora::test::Append(checkBody, std::string(body));
    Write(root / "fuzz_check", n, checkBody);
    ++n;
  }
  Write(root / "fuzz_load_scenario", n++,
        rkora::test::Scenario(rkora::test::Script({"x.nak"}, "\\"))
            .Section(images.Build(), 0)
            .Build());
  // Clips long enough to be decoded in pieces of their own, within the loader's input size.
  Bytes longClip;
  // The shifted term keeps the clip from repeating: `i * 37` alone, cut to a byte, starts over
  // every 256 samples, while with `i >> 3` added each value is 32 higher (modulo 256) than the one
  // 256 places before.
  for (int i = 0; i < 1500; ++i) longClip.push_back(static_cast<uint8_t>(i * 37 + (i >> 3)));
  rkora::test::SoundBank longSounds;
  longSounds.Record(1, longClip).Record(0, Bytes(longClip.begin(), longClip.begin() + 1200));
  Write(root / "fuzz_load_scenario", n++,
        rkora::test::Scenario(rkora::test::Script({"i.nak", "s.pkn"}, "pcm0 \\"))
            .Section(images.Build())
            .Section(longSounds.Build())
            .Build());
  Bytes draw{10, 0, 0, 0};
  rkora::test::Append(draw, picture);
  Write(root / "fuzz_picture_draw", 0, draw);
  Bytes drawLow{0x00, 0xF4, 0x05, 0x00};
  rkora::test::Append(drawLow,
                      rkora::test::PictureData({0x0C, 0xFF, 0xFF, 0xDF, 0x4E, 0xFF, 0xFF, 0xFF}));
  Write(root / "fuzz_picture_draw", 1, drawLow);
  // These two folders get nothing from the loop, so their numbers start at 0 again, and both
  // targets share the same two inputs.
  Write(root / "fuzz_picture_decoders", 0, draw);
  Write(root / "fuzz_picture_decoders", 1, drawLow);
  // The media readers: the first byte chooses the reader (2 a GIMP palette, 3 escaped bytes);
  // scripts/fuzz-ci adds PNG and WAV files of the demo.
  Bytes gpl{2};
  rkora::test::Append(gpl,
                      std::string("GIMP Palette\nName: p\nColumns: 16\n#\n  0  10  20\tIndex 0\n"
                                  "255 1 2\n"));
  Write(root / "fuzz_media_readers", 0, gpl);
  Bytes escaped{3};
  // The doubled backslashes put the escapes in the seed as text: it holds a backslash, "x83f" and
  // so on, not the byte 0x83.
  rkora::test::Append(escaped, std::string("\\x83f\\x83\\x82 and \\\\ plain"));
  Write(root / "fuzz_media_readers", 1, escaped);
  using namespace std::string_literals;
  // The INI editor: the text, a zero byte, then edits of two bytes each (see the target).
  const std::string inis[] = {
      "[OPTIONS]\r\nSTRETCH=1\r\nSKIPFRAME=0\r\n\r\n[Window]\r\nLEFT=10\r\nTOP=20\r\n\0"
      "\x00\x01\x05\x02\x81\x00\x03\x03"s,
      "; kept\n[rkora]\n  recent1 = /a.rks\nodd line\n[rkora]\nRECENT1=b\n\n[X]\0"
      "\x05\x03\x83\x00\x0f\x01"s,
      "no section=1\r[ OPTIONS ]\rstretch\r=v\r#[RKORA]\r"s,
  };
  // The `s` suffix above keeps the zero bytes, at which a plain C string would end. In the first
  // text the edit 05 02 picks section 5 & 3 = 1 (RKORA), key (5 >> 2) & 3 = 1 (RECENT1) and value
  // 2 (empty); 81 00 has the top bit set, so it removes STRETCH from RKORA. The third text has no
  // zero byte and so no edits: it only tests reading and writing back.
  int ini = 0;
  for (const std::string& text : inis) {
    Bytes bytes;
    rkora::test::Append(bytes, text);
    Write(root / "fuzz_ini_file", ini++, bytes);
  }
  // The files named here are the sample files the manifest target writes into its scratch folder,
  // so a renamed sample must be renamed in both places. The three take their palette from a file,
  // from listed colours and from the picture itself.
  const char* manifests[] = {
      R"({"script": "script.txt", "palettes": [{"file": "pal.gpl"}], "pictures": ["pic.png"],
          "sounds": ["snd.wav"]})",
      R"({"script": "script.txt", "palettes": [{"name": "p", "first": 16, "colours": ["#ff8000",
          [0, 64, 255]]}], "pictures": [{"file": "pic.png", "palette": "p", "at": [3, 2]}],
          "sounds": [{"file": "snd.wav", "encoding": "pcm", "gain": 0.5}]})",
      R"({"script": "script.txt", "palettes": [{"quantise": ["pic.png"], "count": 4,
          "compensate_red": true}], "pictures": [{"file": "pic.png", "palette": 0,
          "dither": 0.5}], "sounds": [{"file": "snd.wav", "rate": 8000}]})",
  };
  int m = 0;
  for (const char* manifest : manifests) {
    Bytes bytes;
    rkora::test::Append(bytes, std::string(manifest));
    Write(root / "fuzz_pack_manifest", m++, bytes);
  }
  return 0;
}
