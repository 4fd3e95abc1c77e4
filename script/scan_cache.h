// Results of the interpreter's text scans, kept for one script text.
#pragma once

namespace rkora {

struct ScanCache {};

}  // namespace rkora
