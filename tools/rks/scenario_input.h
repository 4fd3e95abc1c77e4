// The scenario a command reads: a file named on the command line, or "-" for standard input
// (read once and kept, so that the command can read it again).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_reader.h"

namespace rks {

// Standard input is read into memory; past this much it is refused.
inline constexpr uint64_t kMostStandardInput = uint64_t{256} << 20;

class ScenarioInput {
 public:
  // Checks that `path` names a regular file that can be read, or reads standard input for "-".
  // False, and a message in the usual form ("film.rks: No such file or directory"), otherwise.
  bool Prepare(const std::string& path, std::string& error);
  // A fresh reader from the start of the scenario; nullptr when the file went away meanwhile.
  std::unique_ptr<rkora::ByteReader> Open() const;
  // The path as given ("-" for standard input).
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool standardInput_ = false;
  std::vector<uint8_t> bytes_;  // standard input's
};

}  // namespace rks
