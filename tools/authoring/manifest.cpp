/*
 * Turns the JSON manifest of a scenario into a Manifest, checking types, ranges and unknown keys
 * on the way. ReadManifest parses the file, hands each list entry to ReadPalette, ReadPicture or
 * ReadSound, and gathers the results in list order. The helpers throw a ManifestError that carries
 * the place of the problem, such as "palettes[2].first"; ReadManifest catches it and returns false
 * with the place in front of the message. File paths are resolved against the manifest's folder,
 * but the files they name are not opened.
 */
#include "tools/authoring/manifest.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

namespace rks {
namespace {

using Json = nlohmann::json;

// A problem at a place in the manifest.
struct ManifestError {
  std::string where;
  std::string what;
};

// A key's place below another ("" is the manifest itself).
std::string Below(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

std::string Place(const std::string& list, size_t index) {
  return list + "[" + std::to_string(index) + "]";
}

// A misspelt optional key would otherwise go unnoticed. `object` must be a JSON object, which
// callers check first.
void OnlyKeys(const Json& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || key == a;
    if (!known) throw ManifestError{where, "unknown key \"" + key + "\""};
  }
}

// An absent optional key gives an empty string. A present but empty one is an error, so callers
// can take an empty result to mean that the key is not there.
std::string String(const Json& object, const char* key, const std::string& where, bool required) {
  if (!object.contains(key)) {
    if (required) throw ManifestError{where, std::string("\"") + key + "\" is missing"};
    return {};
  }
  const Json& v = object.at(key);
  if (!v.is_string() || v.get<std::string>().empty()) {
    throw ManifestError{Below(where, key), "expected a non-empty string"};
  }
  return v.get<std::string>();
}

// Both bounds are included, and 5.0 is refused because it is not stored as an integer. The
// comparison is made in int64_t before narrowing: 4294967296 cast to int first could pass as 0.
// Unsigned values beyond int64_t turn negative and fail the low bound, which is 0 or more in each
// call here.
int Integer(const Json& v, const std::string& where, int low, int high) {
  if (!v.is_number_integer() || v.get<int64_t>() < low || v.get<int64_t>() > high) {
    throw ManifestError{where, "expected a whole number from " + std::to_string(low) + " to " +
                                   std::to_string(high)};
  }
  return int(v.get<int64_t>());
}

double Number(const Json& v, const std::string& where, double low, double high) {
  if (!v.is_number() || v.get<double>() < low || v.get<double>() > high) {
    std::ostringstream range;
    range << "expected a number from " << low << " to " << high;
    throw ManifestError{where, range.str()};
  }
  return v.get<double>();
}

bool Boolean(const Json& v, const std::string& where) {
  if (!v.is_boolean()) throw ManifestError{where, "expected true or false"};
  return v.get<bool>();
}

RgbColour Colour(const Json& v, const std::string& where) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    unsigned value = 0;
    bool ok = s.size() == 7 && s[0] == '#';
    // `ok` guards the index as well: a string of the wrong length is not read past its end.
    // "#ff8000" builds up 0xff8000, which splits into 255, 128 and 0. A bad digit spoils `value`,
    // but it also ends the loop and bars the return.
    for (size_t i = 1; ok && i < 7; ++i) {
      const char c = s[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      ok = digit >= 0;
      value = value * 16 + unsigned(digit);
    }
    if (ok) return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  } else if (v.is_array() && v.size() == 3) {
    return {uint8_t(Integer(v[0], where + "[0]", 0, 255)),
            uint8_t(Integer(v[1], where + "[1]", 0, 255)),
            uint8_t(Integer(v[2], where + "[2]", 0, 255))};
  }
  throw ManifestError{where, "expected a colour, \"#rrggbb\" or [red, green, blue]"};
}

// An absent list reads as empty. The reference points into `root` or to the static array, so
// `root` must outlive its use.
const Json& List(const Json& root, const char* key) {
  static const Json empty = Json::array();
  if (!root.contains(key)) return empty;
  if (!root.at(key).is_array()) throw ManifestError{key, "expected a list"};
  return root.at(key);
}

// Absolute paths stay as written. Others are joined and tidied as text, without looking at the
// disk: folder "art/in" and "../a.png" give "art/a.png".
std::string Resolve(const std::string& folder, const std::string& path) {
  const std::filesystem::path p(path);
  return p.is_absolute() ? path : (std::filesystem::path(folder) / p).lexically_normal().string();
}

ManifestPalette ReadPalette(const Json& v, const std::string& where, const std::string& folder) {
  if (!v.is_object()) throw ManifestError{where, "expected an object"};
  OnlyKeys(v, where,
           {"name", "first", "file", "colours", "quantise", "count", "offset", "compensate_red"});
  ManifestPalette p;
  p.name = String(v, "name", where, false);
  if (v.contains("first")) p.first = Integer(v["first"], where + ".first", 0, 255);
  p.file = String(v, "file", where, false);
  // An empty path would resolve to the folder itself and count as a source below.
  if (!p.file.empty()) p.file = Resolve(folder, p.file);
  if (v.contains("colours")) {
    const Json& list = v["colours"];
    // An empty list is refused here because the count of sources below takes an empty vector to
    // mean that the key is absent.
    if (!list.is_array() || list.empty() || list.size() > 256) {
      throw ManifestError{where + ".colours", "expected a list of 1 to 256 colours"};
    }
    for (size_t i = 0; i < list.size(); ++i) {
      p.colours.push_back(Colour(list[i], Place(where + ".colours", i)));
    }
  }
  if (v.contains("quantise")) {
    const Json& list = v["quantise"];
    if (!list.is_array() || list.empty()) {
      throw ManifestError{where + ".quantise", "expected a list of image files"};
    }
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_string()) {
        throw ManifestError{Place(where + ".quantise", i), "expected a file name"};
      }
      p.quantise.push_back(Resolve(folder, list[i].get<std::string>()));
    }
  }
  const int sources = int(!p.file.empty()) + int(!p.colours.empty()) + int(!p.quantise.empty());
  if (sources != 1) {
    throw ManifestError{where, "give exactly one of \"file\", \"colours\" and \"quantise\""};
  }
  if (v.contains("count")) p.count = Integer(v["count"], where + ".count", 1, 256);
  // The image files do not say how many colours to make, so "count" is optional for the other
  // sources and required here.
  if (!p.quantise.empty() && !p.count) {
    throw ManifestError{where, "\"quantise\" needs \"count\", the number of colours to make"};
  }
  if (v.contains("offset")) p.offset = Integer(v["offset"], where + ".offset", 0, 255);
  if (v.contains("compensate_red")) {
    p.compensateRed = Boolean(v["compensate_red"], where + ".compensate_red");
  }
  return p;
}

ManifestPicture ReadPicture(const Json& v, const std::string& where, const std::string& folder) {
  ManifestPicture p;
  // A bare string is short for an object with only "file"; the other fields keep their initial
  // values.
  if (v.is_string()) {
    p.file = Resolve(folder, v.get<std::string>());
    return p;
  }
  if (!v.is_object()) throw ManifestError{where, "expected a file name or an object"};
  OnlyKeys(v, where, {"file", "palette", "dither", "at"});
  p.file = Resolve(folder, String(v, "file", where, true));
  if (v.contains("palette")) {
    // A string is kept as a name and a number as an index, so "3" and 3 mean different things.
    // Whether that palette exists is not checked here.
    const Json& ref = v["palette"];
    if (ref.is_string()) {
      p.palette = ref.get<std::string>();
    } else {
      p.palette = Integer(ref, where + ".palette", 0, 255);
    }
  }
  if (v.contains("dither")) p.dither = float(Number(v["dither"], where + ".dither", 0, 1));
  if (v.contains("at")) {
    const Json& at = v["at"];
    if (!at.is_array() || at.size() != 2) throw ManifestError{where + ".at", "expected [x, y]"};
    p.x = Integer(at[0], where + ".at[0]", 0, 639);
    p.y = Integer(at[1], where + ".at[1]", 0, 599);
  }
  return p;
}

ManifestSound ReadSound(const Json& v, const std::string& where, const std::string& folder) {
  ManifestSound s;
  if (v.is_string()) {
    s.file = Resolve(folder, v.get<std::string>());
    return s;
  }
  if (!v.is_object()) throw ManifestError{where, "expected a file name or an object"};
  OnlyKeys(v, where, {"file", "encoding", "rate", "gain"});
  s.file = Resolve(folder, String(v, "file", where, true));
  const std::string encoding = String(v, "encoding", where, false);
  // Only "pcm" changes the field: an absent key and "adpcm" both leave the initial encoding.
  if (encoding == "pcm") {
    s.encoding = SoundEncoding::kPcm;
  } else if (!encoding.empty() && encoding != "adpcm") {
    throw ManifestError{where + ".encoding", "expected \"adpcm\" or \"pcm\""};
  }
  if (v.contains("rate")) s.rate = Integer(v["rate"], where + ".rate", 1000, 192000);
  if (v.contains("gain")) s.gain = Number(v["gain"], where + ".gain", 0, 100);
  return s;
}

}  // namespace

bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the manifest";
    return false;
  }
  Json root;
  try {
    root = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
  } catch (const Json::exception& e) {
    // Syntax errors, and numbers too large for any integer or double (out_of_range).
    error = std::string("not valid JSON: ") + e.what();
    return false;
  } catch (const std::ios_base::failure&) {
    // A read error: a folder, for one, opens like a file but cannot be read.
    error = "cannot read the manifest";
    return false;
  }
  // Cleared only once the parse has succeeded, so a file that cannot be read or parsed leaves the
  // caller's manifest untouched. An error found later leaves it partly filled.
  manifest = Manifest{};
  manifest.folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path; "." stands for the current folder.
  if (manifest.folder.empty()) manifest.folder = ".";
  try {
    if (!root.is_object()) throw ManifestError{"", "expected a JSON object"};
    OnlyKeys(root, "", {"script", "comment", "palettes", "pictures", "sounds"});
    manifest.script = Resolve(manifest.folder, String(root, "script", "", true));
    if (root.contains("comment")) {
      // An empty comment is allowed, which String would refuse.
      if (!root["comment"].is_string()) throw ManifestError{"comment", "expected a string"};
      manifest.comment = root["comment"].get<std::string>();
      // 65535 is the largest length a 16-bit field can hold; size() counts bytes, not characters.
      if (manifest.comment.size() > 65535)
        throw ManifestError{"comment", "longer than 65535 bytes"};
    }
    const Json& palettes = List(root, "palettes");
    for (size_t i = 0; i < palettes.size(); ++i) {
      manifest.palettes.push_back(ReadPalette(palettes[i], Place("palettes", i), manifest.folder));
    }
    const Json& pictures = List(root, "pictures");
    for (size_t i = 0; i < pictures.size(); ++i) {
      manifest.pictures.push_back(ReadPicture(pictures[i], Place("pictures", i), manifest.folder));
    }
    const Json& sounds = List(root, "sounds");
    for (size_t i = 0; i < sounds.size(); ++i) {
      manifest.sounds.push_back(ReadSound(sounds[i], Place("sounds", i), manifest.folder));
    }
    // Checked after the entries have been read, so a faulty entry is reported before an excess of
    // them.
    if (manifest.palettes.size() > 256) throw ManifestError{"palettes", "more than 256 palettes"};
    if (manifest.pictures.size() > 1024) throw ManifestError{"pictures", "more than 1024 pictures"};
    if (manifest.sounds.size() > 256) throw ManifestError{"sounds", "more than 256 sounds"};
  } catch (const ManifestError& e) {
    // An empty place means the manifest as a whole, so no prefix is put in front.
    error = e.where.empty() ? e.what : e.where + ": " + e.what;
    return false;
  } catch (const Json::exception& e) {
    error = std::string("unexpected value: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace rks
