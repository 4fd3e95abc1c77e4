// Replacing a file so that it is never lost: whoever reads it finds the old text or the new one,
// whole, also after a full disk, a crash or a power cut half way.
#pragma once

#include <QtCore/QString>
#include <string_view>

namespace rkora::app {

// Writes `bytes` to a temporary file of a name of its own beside `path` (created new, never
// through a link that stands in its way), flushes it to the disk and checks that all of it is
// there, then renames it over `path` and flushes the folder. The folder is made if it is
// missing. A `path` that is a link to a file is followed, so that the link stays and its target
// gets the text. On failure the old file is untouched, the temporary file is gone, and `error`
// (when given) says what failed.
bool WriteFileAtomically(const QString& path, std::string_view bytes, QString* error = nullptr);

}  // namespace rkora::app
