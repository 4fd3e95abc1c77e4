/*
 * Builds the JSON line for each kind of run event, and gathers and prints what the player reports
 * about a run. Bulk data such as pictures, samples and variables goes in as a hash made by the
 * digest function the caller passes. A present line has two builders, PresentLine and
 * PresentLineText, whose keys, order and number format must change together. Both leave the
 * frame's hash for the caller to fill in, as EndLine does.
 */
#include "headless/trace_lines.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "headless/virtual_run.h"
#include "player/load_report.h"
#include "player/script/diagnostics.h"

namespace rkora::headless {

// A failed load gives only the messages and reads nothing from the player; a successful one lists
// every picture, palette and sound slot.
TraceJson LoadLine(const rkora::Player& player, bool ok,
                   const std::vector<std::pair<std::string, std::string>>& messages,
                   HexDigest digest) {
  TraceJson line{{"ev", "load"}, {"ok", ok}};
  if (!ok) {
    TraceJson boxes = TraceJson::array();
    for (const auto& [text, caption] : messages) {
      boxes.push_back(TraceJson::array({text, caption}));
    }
    line["messages"] = std::move(boxes);
    return line;
  }
  line["script_length"] = player.scriptLength;
  line["body"] = player.scriptBody;
  TraceJson pictures = TraceJson::array();
  for (int i = 0; i < player.pictureCount; ++i) {
    const rkora::Picture* p = player.pictures[i].get();
    // An empty slot is written as null rather than left out, so that a position in the list stays
    // the slot's index.
    pictures.push_back(
        p == nullptr ? TraceJson(nullptr)
                     : TraceJson{{"bytes", p->size()}, {"sha256", digest(p->data(), p->size())}});
  }
  TraceJson palettes = TraceJson::array();
  for (int i = 0; i < player.paletteCount; ++i) {
    const rkora::PaletteData* p = player.palettes[i].get();
    // Three bytes per colour: 256 colours hash 768 bytes. A negative count hashes none, while
    // "count" below still shows it as stored.
    const size_t bytes = p == nullptr ? 0 : size_t(std::max<int>(p->colourCount, 0)) * 3;
    palettes.push_back(p == nullptr ? TraceJson(nullptr)
                                    : TraceJson{{"first", p->firstIndex},
                                                {"count", p->colourCount},
                                                {"sha256", digest(p->colours.get(), bytes)}});
  }
  TraceJson sounds = TraceJson::array();
  for (int i = 0; i < player.soundCount; ++i) {
    const rkora::SoundClip* s = player.sounds[i].get();
    sounds.push_back(s == nullptr
                         ? TraceJson(nullptr)
                         : TraceJson{{"bytes", s->byteLength},
                                     {"sha256", digest(s->Samples().data(), s->byteLength)}});
  }
  line["pictures"] = std::move(pictures);
  line["palettes"] = std::move(palettes);
  line["sounds"] = std::move(sounds);
  return line;
}

TraceJson PresentLine(uint32_t t, const rkora::Player& player, const std::string& coloursHash) {
  TraceJson views = TraceJson::array();
  for (const rkora::View& v : player.views) {
    views.push_back(TraceJson::array({v.dstX, v.dstY, v.width, v.height, v.srcX, v.srcY}));
  }
  return TraceJson{{"ev", "present"},           {"t", t},
                   {"frame", nullptr},          {"colours", coloursHash},
                   {"views", std::move(views)}, {"mode", player.screenMode},
                   {"options", player.options}};
}

PresentText PresentLineText(uint32_t t, const rkora::Player& player,
                            const std::string& coloursHash) {
  PresentText line;
  std::string& text = line.text;
  text.reserve(384);
  auto number = [&text](auto value) {
    char digits[24];
    // to_chars ignores the locale and writes no terminator, hence the append up to end.ptr. A
    // 64-bit integer takes at most 20 characters with its sign, so the buffer suffices.
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value);
    text.append(digits, end.ptr);
  };
  text += R"({"ev":"present","t":)";
  number(t);
  text += R"(,"frame":")";
  // The offset lies between the two quotes of the frame's value: 31 when t is 0, 34 when t is
  // 1000. What follows is appended behind it, so it stays valid until the caller inserts the hash.
  line.frameAt = text.size();
  text += R"(","colours":")";
  text += coloursHash;
  text += R"(","views":[)";
  for (const rkora::View& v : player.views) {
    // The first view is recognised by its address, so the loop must go on taking views by
    // reference.
    if (&v != player.views.data()) text += ',';
    text += '[';
    for (const uint16_t value : {v.dstX, v.dstY, v.width, v.height, v.srcX, v.srcY}) {
      number(value);
      text += ',';
    }
    // Turns the comma after the last number into the closing bracket: "[1,2,3,4,5,6," ends as
    // "[1,2,3,4,5,6]".
    text.back() = ']';
  }
  text += R"(],"mode":)";
  number(player.screenMode);
  text += R"(,"options":)";
  number(player.options);
  text += '}';
  return line;
}

// The four sound lines share one "ev" and are told apart by "op".
TraceJson SoundPlayLine(uint32_t t, int clip, bool loop) {
  return TraceJson{{"ev", "sound"}, {"t", t}, {"op", "play"}, {"clip", clip}, {"loop", loop}};
}

TraceJson SoundStopLine(uint32_t t) {
  return TraceJson{{"ev", "sound"}, {"t", t}, {"op", "stop"}};
}

TraceJson SoundRateLine(uint32_t t, int32_t rate) {
  return TraceJson{{"ev", "sound"}, {"t", t}, {"op", "rate"}, {"rate", rate}};
}

TraceJson SoundResetLine(uint32_t t) {
  return TraceJson{{"ev", "sound"}, {"t", t}, {"op", "reset"}};
}

TraceJson BeepLine(uint32_t t) {
  return TraceJson{{"ev", "beep"}, {"t", t}};
}

TraceJson EndLine(uint32_t t, rkora::RunEnd reason, const rkora::Player& player, HexDigest digest) {
  std::vector<uint8_t> vars;
  vars.reserve(2 * rkora::kVariableCount);
  for (int16_t v : player.variables) {
    // Writes each variable low byte first whatever the machine's byte order, so that the hash is
    // the same everywhere: -2 is 0xFFFE and gives FE, then FF.
    const auto u = static_cast<uint16_t>(v);
    vars.push_back(static_cast<uint8_t>(u));
    vars.push_back(static_cast<uint8_t>(u >> 8));
  }
  return TraceJson{{"ev", "end"},
                   {"t", t},
                   {"reason", RunEndName(reason)},
                   {"cursor", player.cursor},
                   {"ticks", player.elapsedTicks},
                   {"vars", digest(vars.data(), vars.size())},
                   {"frame", nullptr}};
}

void AddLoadFindings(const rkora::Player& player, TraceFindings& findings) {
  for (const rkora::LoadNote& note : player.loadReport.notes) {
    findings.load.push_back(rkora::DescribeLoadNote(note));
  }
}

void AddRunFindings(const rkora::Player& player, TraceFindings& findings) {
  // Replaces the earlier run findings, whereas AddLoadFindings appends to the load ones.
  findings.run = rkora::DescribeDiagnostics(player);
}

void PrintFindings(std::FILE* out, const std::string& file, const TraceFindings& findings) {
  for (const std::string& line : findings.load) {
    std::fprintf(out, "%s: load: %s\n", file.c_str(), line.c_str());
  }
  for (const std::string& line : findings.run) {
    // No space after the colon: the diagnostic's own text goes on with its line and column.
    std::fprintf(out, "%s:%s\n", file.c_str(), line.c_str());
  }
}

const std::string& ColoursHash::Of(const rkora::Player& player, HexDigest digest) {
  const std::array<uint8_t, 768> rgb = player.colours.RgbBytes();
  // last_ starts as all zeros, so a first table that is all black would compare equal; the empty
  // hash_ makes the first call hash anyway. The digest function is not part of the comparison, so
  // callers should pass the same one each time.
  if (hash_.empty() || rgb != last_) {
    last_ = rgb;
    hash_ = digest(rgb.data(), rgb.size());
  }
  return hash_;
}

}  // namespace rkora::headless
