// `rks gallery`: a static site of every scenario under a folder. Its index lists each with a
// thumbnail, its metadata (tools/gallery/sidecar.h), its run length, size and load state, and
// searches and sorts them in the page; each opens in a player page built on <rkora-player>.
// The scenarios are surveyed in parallel, one headless run after another on each core.
//
// The site:
//   index.html gallery.js gallery.css   the index (from the player's gallery/ folder)
//   play.html play.js                   the player page of one scenario
//   catalogue.json                      what the index shows, one entry per scenario
//   thumbs/N.png                        the thumbnails
//   files/...                           the scenarios, at their paths under the folder
//   rkora-player.js rkora.wasm ...      the component, sw.js and offline.json for offline use
#pragma once

#include <functional>
#include <string>

#include "tools/gallery/scenario_survey.h"

namespace rks {

struct GalleryOptions {
  std::string folder;        // searched for .rks files, recursively
  std::string site;          // written (made when missing)
  std::string playerFolder;  // a built site of the browser player (build/web/site)
  SurveyOptions survey;
  unsigned jobs = 0;      // scenarios surveyed at once; 0: one per core
  bool progress = false;  // draw a progress bar on stderr
};

struct GalleryReport {
  size_t scenarios = 0;   // listed
  size_t notLoading = 0;  // of them, files that do not load
  size_t siteBytes = 0;   // what the site holds
};

enum class GalleryResult { kDone, kBadFolder, kNoPlayer, kWriteFailed };

// Builds the site. `warn` gets a line for each file that does not load and each sidecar that
// cannot be read (from any thread, one call at a time).
GalleryResult BuildGallery(const GalleryOptions& options, GalleryReport& report,
                           const std::function<void(const std::string&)>& warn, std::string& error);

}  // namespace rks
