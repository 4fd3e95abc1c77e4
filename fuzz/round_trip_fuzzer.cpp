// Extract then pack on arbitrary scenario bytes: whatever loads must come back from `rks extract`
// and `rks pack` with the same trace, line for line and the load line included. A difference,
// or an extract or pack that fails on a file that loads, aborts with both traces.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.h"
#include "headless/trace_writer.h"
#include "tools/pack/extract.h"
#include "tools/pack/pack.h"

namespace {

std::string folder;

// A short run: the load line carries every bank's hashes, the first ticks show what the banks
// draw and play.
std::string TraceOf(const std::string& file) {
  rkora::headless::VirtualRunOptions options;
  options.maxMs = 200;
  options.maxStatements = 2000;
  options.drawSurface = false;
  std::FILE* out = std::tmpfile();
  if (out == nullptr) std::abort();
  rkora::headless::WriteTrace(file, options, out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  return text;
}

[[noreturn]] void Fail(const std::string& what, const std::string& original,
                       const std::string& rebuilt) {
  std::fprintf(stderr, "round trip: %s\n-- original:\n%s\n-- rebuilt:\n%s\n", what.c_str(),
               original.c_str(), rebuilt.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input writes a scenario, an extracted folder and a packed scenario, in a folder in memory
  // where there is one.
  folder = rkora::fuzz::MakeScratchFolder("rks-round-trip-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = folder + "/in.rks", extracted = folder + "/x",
                    packed = folder + "/p.rks";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::string original = TraceOf(input);
  if (original.rfind(R"({"ev":"load","ok":true)", 0) != 0) return 0;
  std::error_code ignored;
  std::filesystem::remove_all(extracted, ignored);
  rks::ExtractReport extractReport;
  std::string error;
  if (rks::ExtractScenario(input, extracted, {}, extractReport, error) !=
      rks::ExtractResult::kDone) {
    Fail("extract failed: " + error, original, "");
  }
  rks::PackOptions options;
  options.adpcmSearchWidth = 1;  // nothing is encoded afresh while the files are unchanged
  rks::PackReport packReport;
  if (!rks::PackScenario(extracted + "/manifest.json", packed, options, packReport, error)) {
    Fail("pack failed: " + error, original, "");
  }
  const std::string rebuilt = TraceOf(packed);
  if (rebuilt != original) Fail("the traces differ", original, rebuilt);
  return 0;
}
