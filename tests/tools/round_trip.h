// Extract a scenario, pack what extract wrote, and compare the two files' whole traces.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless/trace_writer.h"
#include "tools/pack/extract.h"
#include "tools/pack/pack.h"

namespace rks::test {

// The trace of a file exactly as `rks trace` prints it, with the arguments `rks trace F -- /x`
// would give the script.
inline std::string TraceOf(const std::string& file, uint32_t maxMs = 3000) {
  rkora::headless::VirtualRunOptions options;
  options.maxMs = maxMs;
  options.maxStatements = 20000;
  options.scriptArgs = {"/x"};
  options.drawSurface = false;
  std::FILE* out = std::tmpfile();
  rkora::headless::WriteTrace(file, options, out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  return text;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RoundTrip {
  bool loaded = false;   // the original loads (otherwise nothing else was tried)
  std::string problem;   // what went wrong in extract or pack
  std::string original;  // the traces
  std::string rebuilt;
  bool sameBytes = false;  // the rebuilt file equals the original byte for byte
};

// Runs `rks extract F` and `rks pack` of its manifest in `folder`, then traces both files.
inline RoundTrip ExtractThenPack(const std::string& file, const std::filesystem::path& folder) {
  RoundTrip r;
  r.original = TraceOf(file);
  r.loaded = r.original.rfind(R"({"ev":"load","ok":true)", 0) == 0;
  if (!r.loaded) return r;
  const std::string extracted = (folder / "x").string(), packed = (folder / "p.rks").string();
  std::filesystem::remove_all(extracted);
  ExtractReport extractReport;
  std::string error;
  if (ExtractScenario(file, extracted, {}, extractReport, error) != ExtractResult::kDone) {
    r.problem = "extract: " + error;
    return r;
  }
  PackReport packReport;
  if (!PackScenario(extracted + "/manifest.json", packed, PackOptions{}, packReport, error)) {
    r.problem = "pack: " + error;
    return r;
  }
  r.rebuilt = TraceOf(packed);
  r.sameBytes = FileBytes(file) == FileBytes(packed);
  return r;
}

}  // namespace rks::test
