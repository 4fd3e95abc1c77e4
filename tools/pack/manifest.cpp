/*
 * Turns the JSON manifest of a scenario into a Manifest, and computes the fingerprints that tell
 * whether an entry still matches its stored record. ReadManifest loads the text and hands it to
 * ParseManifest, which walks the keys from the top and passes each list entry to a reader for a
 * bank, palette, picture or sound. Those readers share small checkers for strings, numbers,
 * colours and escaped bytes. A failed check throws a ManifestError carrying the place in the
 * manifest, and ParseManifest turns it into the error text and a false result, so that exception
 * does not reach its caller. Relative file names are resolved against the manifest's folder as
 * they are read.
 */
#include "tools/pack/manifest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "player/scenario_format.h"
#include "text/code_page_932.h"
#include "tools/encode/input_file.h"
#include "tools/pack/content_hash.h"
#include "tools/pack/escaped_bytes.h"

namespace rks {
namespace {

using Json = nlohmann::json;
using rkora::text::DecodeCodePage932;
using rkora::text::EncodeCodePage932;

// A problem at a place in the manifest.
struct ManifestError {
  // A path of keys and indices such as palettes[2].first, or empty for the manifest as a whole, in
  // which case ParseManifest reports only the message.
  std::string where;
  std::string what;
};

// A key's place below another ("" is the manifest itself).
std::string Below(const std::string& where, const std::string& key) {
  // The dot is added only below a named place: "comment" in the manifest itself stays "comment",
  // while "kind" in banks[0] becomes "banks[0].kind".
  return where.empty() ? key : where + "." + key;
}

// Names one list element, counted from zero as in JSON, so the third run of the first bank is
// reported as banks[0].records[2].
std::string Place(const std::string& list, size_t index) {
  return list + "[" + std::to_string(index) + "]";
}

// Refuses a key outside the allowed list. Without this a misspelt optional key would be skipped
// silently and its default used. Callers make sure first that the value is an object. A new key
// has to be added to its reader's list as well as read there.
void OnlyKeys(const Json& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || key == a;
    if (!known) throw ManifestError{where, "unknown key \"" + key + "\""};
  }
}

// Fetches a string by key. A key that is present must hold a non-empty string even when it is
// optional, so an empty result can only mean that an optional key is absent; ReadPalette and
// ReadSound rely on that.
std::string String(const Json& object, const char* key, const std::string& where, bool required) {
  if (!object.contains(key)) {
    if (required) throw ManifestError{where, std::string("\"") + key + "\" is missing"};
    return {};
  }
  const Json& v = object.at(key);
  // The type is tested first because get<std::string>() throws the library's own exception on
  // another type, and that message would lack the place.
  if (!v.is_string() || v.get<std::string>().empty()) {
    throw ManifestError{Below(where, key), "expected a non-empty string"};
  }
  return v.get<std::string>();
}

// Accepts whole numbers from low to high, both included. A number written as 3.0 is a float to the
// parser and is refused. The comparison is made in 64 bits before narrowing, so 4294967297 is
// rejected instead of turning into 1.
int Integer(const Json& v, const std::string& where, int low, int high) {
  if (!v.is_number_integer() || v.get<int64_t>() < low || v.get<int64_t>() > high) {
    throw ManifestError{where, "expected a whole number from " + std::to_string(low) + " to " +
                                   std::to_string(high)};
  }
  return int(v.get<int64_t>());
}

// Takes integers as well as fractions, both limits included; the stream prints the limits in short
// form, "from 0 to 1".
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

// Accepts two spellings of one colour: "#ff8000" and [255, 128, 0] both give red 255, green 128,
// blue 0. A string that is malformed falls through to the same error as a value of the wrong type.
RgbColour Colour(const Json& v, const std::string& where) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    unsigned value = 0;
    bool ok = s.size() == 7 && s[0] == '#';
    for (size_t i = 1; ok && i < 7; ++i) {
      const char c = s[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      // A bad digit ends the loop here, and the value mixed with its -1 is never used, because
      // only a string that stayed ok reaches the return below.
      ok = digit >= 0;
      value = value * 16 + unsigned(digit);
    }
    // Six digits fill 24 bits with red on top; for #ff8000 the shifts and narrowing casts pick out
    // ff, 80 and 00.
    if (ok) return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  } else if (v.is_array() && v.size() == 3) {
    return {uint8_t(Integer(v[0], where + "[0]", 0, 255)),
            uint8_t(Integer(v[1], where + "[1]", 0, 255)),
            uint8_t(Integer(v[2], where + "[2]", 0, 255))};
  }
  throw ManifestError{where, "expected a colour, \"#rrggbb\" or [red, green, blue]"};
}

// Gives the list under a key of the manifest itself, treating a missing key as an empty list so
// that the callers' loops simply do not run.
const Json& List(const Json& root, const char* key) {
  // Static because the function returns a reference: a local array would be gone by the time the
  // caller loops over it.
  static const Json empty = Json::array();
  if (!root.contains(key)) return empty;
  if (!root.at(key).is_array()) throw ManifestError{key, "expected a list"};
  return root.at(key);
}

// Leaves absolute paths as written and puts others below the folder, tidying the result as text
// without looking at the disk: "../a.png" from "work/set" becomes "work/a.png".
std::string Resolve(const std::string& folder, const std::string& path) {
  const std::filesystem::path p(path);
  return p.is_absolute() ? path : (std::filesystem::path(folder) / p).lexically_normal().string();
}

// A field of bytes written with EscapeBytes.
std::string Bytes(const Json& v, const std::string& where, size_t length) {
  if (!v.is_string()) throw ManifestError{where, "expected a string of escaped bytes"};
  const std::optional<std::string> bytes = UnescapeBytes(v.get<std::string>());
  if (!bytes) {
    throw ManifestError{where,
                        "expected printable ASCII, with \\\\ for a backslash and "
                        "\\xHH for any other byte"};
  }
  // The length counts decoded bytes, so one \xHH is one byte, not four characters. A length of 0
  // means that any size will do.
  if (length != 0 && bytes->size() != length) {
    throw ManifestError{where, "expected " + std::to_string(length) + " bytes, not " +
                                   std::to_string(bytes->size())};
  }
  return *bytes;
}

// A comment from "comment" (text, stored in code page 932) and "comment_bytes" (the bytes as
// they were): the bytes, unless the text has been changed from what they decode to.
std::string Comment(const Json& object, const std::string& where) {
  std::optional<std::string> bytes, text;
  if (object.contains("comment_bytes")) {
    bytes = Bytes(object["comment_bytes"], Below(where, "comment_bytes"), 0);
  }
  if (object.contains("comment")) {
    if (!object["comment"].is_string()) {
      throw ManifestError{Below(where, "comment"), "expected a string"};
    }
    text = object["comment"].get<std::string>();
  }
  std::string comment;
  // Bytes win while the text still matches them, because code page 932 has characters with more
  // than one byte form, and encoding the decoded text again could give different bytes. Bytes
  // without text are used as they are; with neither key the comment stays empty.
  if (bytes && (!text || DecodeCodePage932(*bytes) == text)) {
    comment = *bytes;
  } else if (text) {
    const std::optional<std::string> encoded = EncodeCodePage932(*text);
    if (!encoded) {
      throw ManifestError{Below(where, "comment"),
                          "has characters that code page 932 cannot store (give "
                          "\"comment_bytes\" instead)"};
    }
    comment = *encoded;
  }
  // The limit applies to the stored form, where a Japanese character may take two bytes, so 40000
  // of those are too long although the text has fewer than 65535 characters.
  if (comment.size() > 65535)
    throw ManifestError{Below(where, "comment"), "longer than 65535 bytes"};
  return comment;
}

// "stored": {"at": offset, "bytes": length, "sha256": fingerprint} of an entry whose file is
// `file`.
std::optional<StoredRecord> Stored(const Json& entry, const std::string& where,
                                   const std::string& file) {
  // An entry without "stored" is ordinary: the empty result tells the user of the manifest that
  // there is no earlier record to consider.
  if (!entry.contains("stored")) return std::nullopt;
  const Json& v = entry["stored"];
  const std::string here = where + ".stored";
  if (!v.is_object()) throw ManifestError{here, "expected an object"};
  OnlyKeys(v, here, {"at", "bytes", "sha256"});
  for (const char* key : {"at", "bytes", "sha256"}) {
    if (!v.contains(key)) throw ManifestError{here, std::string("\"") + key + "\" is missing"};
  }
  // The parser types non-negative whole numbers as unsigned, so this one test turns away negative
  // numbers, fractions and strings before the values become sizes.
  if (!v["at"].is_number_unsigned() || !v["bytes"].is_number_unsigned()) {
    throw ManifestError{here, "expected whole numbers for \"at\" and \"bytes\""};
  }
  StoredRecord stored;
  stored.at = v["at"].get<size_t>();
  stored.bytes = v["bytes"].get<size_t>();
  const std::string hash = String(v, "sha256", here, true);
  // The fingerprint covers the entry's other keys along with its file, so changing just a sound's
  // "gain" also marks it as changed. "stored" has to be taken out first, since it holds the
  // fingerprint itself.
  Json others = entry;
  others.erase("stored");
  std::error_code ec;
  // The record counts as unchanged only if the file exists and the fingerprint agrees. An
  // unreadable file gives an empty fingerprint, which cannot equal the hash because String refuses
  // empty values. The library keeps object keys sorted and dump() writes them compactly, so
  // reordering keys or changing the spacing in the manifest makes no difference.
  stored.unchanged = std::filesystem::is_regular_file(file, ec) &&
                     EntryFingerprintOfFile(file, others.dump()) == hash;
  return stored;
}

// Reads one palette, whose colours come from a file, from a list in the manifest, or from images
// to be reduced to a number of colours. Only names and settings are gathered here; apart from the
// fingerprint check in Stored, no palette or image file is opened.
ManifestPalette ReadPalette(const Json& v, const std::string& where, const std::string& folder) {
  if (!v.is_object()) throw ManifestError{where, "expected an object"};
  OnlyKeys(v, where,
           {"name", "first", "file", "colours", "quantise", "count", "offset", "compensate_red",
            "stored"});
  ManifestPalette p;
  p.name = String(v, "name", where, false);
  // A stored start offset reaches 65535, colour 21845.
  if (v.contains("first")) p.first = Integer(v["first"], where + ".first", 0, 65535 / 3);
  p.file = String(v, "file", where, false);
  if (!p.file.empty()) p.file = Resolve(folder, p.file);
  if (v.contains("colours")) {
    const Json& list = v["colours"];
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
  // Each reader above refuses an empty value, so a non-empty field means that its key was given.
  // "file" together with "colours" adds up to 2 and none of the three to 0; both are refused.
  const int sources = int(!p.file.empty()) + int(!p.colours.empty()) + int(!p.quantise.empty());
  if (sources != 1) {
    throw ManifestError{where, "give exactly one of \"file\", \"colours\" and \"quantise\""};
  }
  if (v.contains("count")) p.count = Integer(v["count"], where + ".count", 1, 256);
  // A palette file or a list of colours has a length of its own, but images do not say how many
  // colours to make, so "count" is optional for the first two and required here.
  if (!p.quantise.empty() && !p.count) {
    throw ManifestError{where, "\"quantise\" needs \"count\", the number of colours to make"};
  }
  if (v.contains("offset")) p.offset = Integer(v["offset"], where + ".offset", 0, 255);
  if (v.contains("compensate_red")) {
    p.compensateRed = Boolean(v["compensate_red"], where + ".compensate_red");
  }
  // Palettes from "colours" or "quantise" have an empty file name at this point, so a "stored"
  // record on them comes back as not unchanged.
  p.stored = Stored(v, where, p.file);
  return p;
}

ManifestPicture ReadPicture(const Json& v, const std::string& where, const std::string& folder) {
  ManifestPicture p;
  // The short form, a bare file name, leaves every other setting at the default of ManifestPicture
  // and carries no stored record.
  if (v.is_string()) {
    p.file = Resolve(folder, v.get<std::string>());
    return p;
  }
  if (!v.is_object()) throw ManifestError{where, "expected a file name or an object"};
  OnlyKeys(v, where, {"file", "palette", "dither", "at", "remap", "stored"});
  p.file = Resolve(folder, String(v, "file", where, true));
  if (v.contains("palette")) {
    // A palette can be named by its text name or by its index. The reference is kept as given:
    // whether such a palette exists is not checked in this reader.
    const Json& ref = v["palette"];
    if (ref.is_string()) {
      p.palette = ref.get<std::string>();
    } else {
      p.palette = Integer(ref, where + ".palette", 0, 255);
    }
  }
  if (v.contains("dither")) p.dither = float(Number(v["dither"], where + ".dither", 0, 1));
  if (v.contains("remap")) p.remap = Boolean(v["remap"], where + ".remap");
  if (v.contains("at")) {
    const Json& at = v["at"];
    if (!at.is_array() || at.size() != 2) throw ManifestError{where + ".at", "expected [x, y]"};
    // The position must lie in a 640 x 600 area, so [639, 599] is the last one accepted.
    p.x = Integer(at[0], where + ".at[0]", 0, 639);
    p.y = Integer(at[1], where + ".at[1]", 0, 599);
  }
  p.stored = Stored(v, where, p.file);
  return p;
}

ManifestSound ReadSound(const Json& v, const std::string& where, const std::string& folder) {
  ManifestSound s;
  if (v.is_string()) {
    s.file = Resolve(folder, v.get<std::string>());
    return s;
  }
  if (!v.is_object()) throw ManifestError{where, "expected a file name or an object"};
  OnlyKeys(v, where, {"file", "encoding", "rate", "gain", "stored"});
  s.file = Resolve(folder, String(v, "file", where, true));
  // A missing "encoding" and "adpcm" both leave the default of ManifestSound in place; only "pcm"
  // changes it, and any other word is an error.
  const std::string encoding = String(v, "encoding", where, false);
  if (encoding == "pcm") {
    s.encoding = SoundEncoding::kPcm;
  } else if (!encoding.empty() && encoding != "adpcm") {
    throw ManifestError{where + ".encoding", "expected \"adpcm\" or \"pcm\""};
  }
  if (v.contains("rate")) s.rate = Integer(v["rate"], where + ".rate", 1000, 192000);
  if (v.contains("gain")) s.gain = Number(v["gain"], where + ".gain", 0, 100);
  s.stored = Stored(v, where, s.file);
  return s;
}

// Reads one run of a bank's records. A run is an object with exactly one key, which names the
// kind, so a bank can list its runs in order, for example two palettes, five pictures, then one
// more palette.
BankRecords ReadBankRecords(const Json& v, const std::string& where, bool image) {
  if (!v.is_object() || v.size() != 1) {
    throw ManifestError{where,
                        "expected one of {\"palettes\": n}, {\"pictures\": n}, "
                        "{\"sounds\": n} and {\"other\": bytes}"};
  }
  BankRecords run;
  const std::string key = v.begin().key();
  const Json& value = v.begin().value();
  // "other" has two forms, told apart by the type of the value: an object points into the record
  // file, and a string, handled further down, holds the type bytes themselves.
  if (key == "other" && image && value.is_object()) {
    // A long run, in the record file: {"at": offset, "bytes": length}.
    const std::string here = Below(where, key);
    OnlyKeys(value, here, {"at", "bytes"});
    if (!value.contains("at") || !value.contains("bytes") || !value["at"].is_number_unsigned() ||
        !value["bytes"].is_number_unsigned()) {
      throw ManifestError{here, "expected whole numbers for \"at\" and \"bytes\""};
    }
    run.kind = BankRecords::Kind::kOther;
    run.otherStored = true;
    run.otherAt = value["at"].get<size_t>();
    run.otherLength = value["bytes"].get<size_t>();
    return run;
  }
  if (key == "other" && image) {
    run.kind = BankRecords::Kind::kOther;
    run.otherBytes = Bytes(value, Below(where, key), 0);
    for (const char type : run.otherBytes) {
      // The cast matters where char is signed: byte 0x80 would otherwise compare as -128, pass as
      // "3 or less" and be refused by mistake.
      if (uint8_t(type) <= 3) {
        throw ManifestError{Below(where, key), "types 0 to 3 are palettes and pictures"};
      }
    }
    return run;
  }
  if ((key == "palettes" || key == "pictures") && image) {
    run.kind = key == "palettes" ? BankRecords::Kind::kPalettes : BankRecords::Kind::kPictures;
  } else if (key == "sounds" && !image) {
    run.kind = BankRecords::Kind::kSounds;
  } else {
    // Also reached by "other" in a sound bank and by "sounds" in an image bank, since the branches
    // above test the bank's kind along with the key.
    throw ManifestError{
        where, "\"" + key + "\" has no place in " + (image ? "an image bank" : "a sound bank")};
  }
  run.count = size_t(Integer(value, Below(where, key), 0, 1024));
  return run;
}

// Reads one bank of the file. The kind comes first because both the comment rule and the keys
// allowed in "records" depend on it.
ManifestBank ReadBank(const Json& v, const std::string& where) {
  if (!v.is_object()) throw ManifestError{where, "expected an object"};
  OnlyKeys(
      v, where,
      {"kind", "entry", "header", "comment", "comment_bytes", "open_ended", "size", "records"});
  ManifestBank bank;
  const std::string kind = String(v, "kind", where, true);
  if (kind != "image" && kind != "sound") {
    throw ManifestError{where + ".kind", "expected \"image\" or \"sound\""};
  }
  bank.image = kind == "image";
  using rkora::scenario_format::kBankSpareSize;
  // Without "header" the spare bytes are zeros. A given one must have exactly the same length, so
  // the field has kBankSpareSize bytes either way.
  bank.header = std::string(kBankSpareSize, '\0');
  if (v.contains("header")) bank.header = Bytes(v["header"], where + ".header", kBankSpareSize);
  // Tested before Comment is called, which would accept the keys for either kind of bank; for a
  // sound bank that call then returns an empty comment.
  if (!bank.image && (v.contains("comment") || v.contains("comment_bytes"))) {
    throw ManifestError{where, "a sound bank has no comment"};
  }
  bank.comment = Comment(v, where);
  if (v.contains("open_ended")) bank.openEnded = Boolean(v["open_ended"], where + ".open_ended");
  if (v.contains("size")) {
    // Compared as a 64-bit number before narrowing: 4294967295 is accepted, while 4294967296 is
    // refused instead of wrapping to 0.
    if (!v["size"].is_number_unsigned() || v["size"].get<uint64_t>() > UINT32_MAX) {
      throw ManifestError{where + ".size", "expected a whole number below 2^32"};
    }
    bank.size = v["size"].get<uint32_t>();
  }
  if (v.contains("records")) {
    const Json& list = v["records"];
    if (!list.is_array()) throw ManifestError{where + ".records", "expected a list"};
    for (size_t i = 0; i < list.size(); ++i) {
      bank.records.push_back(ReadBankRecords(list[i], Place(where + ".records", i), bank.image));
    }
  }
  return bank;
}

}  // namespace

// Hashes the file bytes, a zero byte, then the other keys. EntryFingerprintOfFile must feed the
// same sequence, or fingerprints made by one would not match those of the other.
std::string EntryFingerprint(std::string_view fileBytes, std::string_view otherKeys) {
  Sha256 hash;
  hash.Add(fileBytes);
  // The separator keeps the two parts apart: without it "ab" with "c" would hash like "a" with
  // "bc". The explicit length is needed because a view made from the literal alone would end at
  // the zero and be empty.
  hash.Add(std::string_view("\0", 1));
  hash.Add(otherKeys);
  return hash.Hex();
}

// Gives the same result as EntryFingerprint but reads the file in 64 KiB pieces, so a large
// picture or sound is never held in memory whole. An empty string means the file could not be
// checked, opened or read to its end.
std::string EntryFingerprintOfFile(const std::string& path, std::string_view otherKeys) {
  std::string unreadable;
  if (!CheckInputFile(path, kLargestInput, unreadable)) return {};
  // The pointer closes the file on each way out, including the early return after a read error.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return {};
  Sha256 hash;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    hash.Add(std::string_view(chunk, got));
  }
  // fread returns 0 both at the end of the file and on an error; without this test a half-read
  // file would give a fingerprint that looks valid.
  if (std::ferror(file.get())) return {};
  hash.Add(std::string_view("\0", 1));
  hash.Add(otherKeys);
  return hash.Hex();
}

// A manifest is text that names files; one this large is no manifest.
constexpr uint64_t kLargestManifest = uint64_t{256} << 20;

bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error) {
  std::string text, why;
  if (!ReadInputFile(path, kLargestManifest, text, why)) {
    error = "cannot read the manifest: " + why;
    return false;
  }
  // The path goes along with the text because the folder for relative file names, and thus the
  // meaning of each one, is taken from it.
  return ParseManifest(text, path, manifest, error);
}

// Works in two stages: syntax first, then meaning. A syntax error leaves the caller's manifest
// untouched, but a later error can leave it partly filled, so its contents count only when the
// result is true.
bool ParseManifest(std::string_view text, const std::string& path, Manifest& manifest,
                   std::string& error) {
  Json root;
  try {
    root = Json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const Json::exception& e) {
    // Syntax errors, and numbers too large for any integer or double (out_of_range).
    // The library's own prefix ("[json.exception.parse_error.101] ") says nothing to an author.
    std::string what = e.what();
    if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos) {
      what = what.substr(what.find("] ") + 2);
    }
    error = "not valid JSON: " + what;
    return false;
  }
  // Starts from a blank manifest, so nothing from an earlier parse into the same object survives
  // in keys that this text leaves out.
  manifest = Manifest{};
  manifest.folder = std::filesystem::path(path).parent_path().string();
  // A bare "manifest.json" has no parent path; "." makes the current folder explicit.
  if (manifest.folder.empty()) manifest.folder = ".";
  try {
    if (!root.is_object()) throw ManifestError{"", "expected a JSON object"};
    OnlyKeys(root, "",
             {"script", "comment", "comment_bytes", "file_header", "records", "trailing", "banks",
              "palettes", "pictures", "sounds"});
    manifest.script = Resolve(manifest.folder, String(root, "script", "", true));
    manifest.comment = Comment(root, "");
    using rkora::scenario_format::kFileSpareSize;
    manifest.fileHeader = std::string(kFileSpareSize, '\0');
    if (root.contains("file_header")) {
      manifest.fileHeader = Bytes(root["file_header"], "file_header", kFileSpareSize);
    }
    if (root.contains("records")) {
      manifest.recordFile = Resolve(manifest.folder, String(root, "records", "", true));
    }
    if (root.contains("trailing")) {
      const Json& v = root["trailing"];
      if (!v.is_object() || !v.contains("at") || !v.contains("bytes") ||
          !v["at"].is_number_unsigned() || !v["bytes"].is_number_unsigned() || v.size() != 2) {
        throw ManifestError{"trailing", "expected {\"at\": offset, \"bytes\": length}"};
      }
      // The offset and length point into the record file, so they mean nothing without one.
      // "records" is read just above so that this test can see it.
      if (manifest.recordFile.empty()) {
        throw ManifestError{"trailing", "needs \"records\", the file that holds the bytes"};
      }
      manifest.trailingAt = v["at"].get<size_t>();
      manifest.trailingBytes = v["bytes"].get<size_t>();
    }
    if (root.contains("banks")) {
      if (root.contains("comment") || root.contains("comment_bytes")) {
        throw ManifestError{"comment", "with \"banks\", each image bank has its own comment"};
      }
      const Json& banks = List(root, "banks");
      // Created even for an empty list, which keeps "banks": [] distinct from a manifest that does
      // not mention banks at all.
      manifest.banks.emplace();
      for (size_t i = 0; i < banks.size(); ++i) {
        manifest.banks->push_back(ReadBank(banks[i], Place("banks", i)));
      }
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
    // The limits are checked once the lists have been read. The 256 palettes agree with the
    // highest index, 255, that a picture can use to refer to one.
    if (manifest.palettes.size() > 256) throw ManifestError{"palettes", "more than 256 palettes"};
    if (manifest.pictures.size() > 1024) throw ManifestError{"pictures", "more than 1024 pictures"};
    if (manifest.sounds.size() > 256) throw ManifestError{"sounds", "more than 256 sounds"};
    // Looks through all three lists for a "stored" entry, which needs the record file its offset
    // refers to. It runs last because the entries must have been read first.
    const bool stores = std::any_of(manifest.palettes.begin(), manifest.palettes.end(),
                                    [](const auto& e) { return e.stored.has_value(); }) ||
                        std::any_of(manifest.pictures.begin(), manifest.pictures.end(),
                                    [](const auto& e) { return e.stored.has_value(); }) ||
                        std::any_of(manifest.sounds.begin(), manifest.sounds.end(),
                                    [](const auto& e) { return e.stored.has_value(); });
    if (stores && manifest.recordFile.empty()) {
      throw ManifestError{"records",
                          "entries have \"stored\" records, but no record file is "
                          "named"};
    }
  } catch (const ManifestError& e) {
    error = e.where.empty() ? e.what : e.where + ": " + e.what;
    // Catches what the readers did not test themselves, such as the library's own type errors, so
    // that these too end as an error message and not as an exception in the caller.
    return false;
  } catch (const Json::exception& e) {
    error = std::string("unexpected value: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace rks
