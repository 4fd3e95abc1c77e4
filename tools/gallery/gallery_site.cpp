/*
 * Builds a static gallery site from a folder of scenarios. BuildGallery checks the folder and the
 * browser player, then worker threads survey each scenario, write its thumbnail and copy it into
 * the site. They take work from a shared atomic counter and each fills only the entries it
 * claimed, while one mutex guards the progress bar and the warnings. After the workers have been
 * joined, a single thread turns the entries into catalogue.json, copies the player's files and
 * writes offline.json.
 */
#include "tools/gallery/gallery_site.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tools/gallery/sidecar.h"
#include "tools/gallery/thumbnail.h"

namespace rks {

namespace fs = std::filesystem;

namespace {

// The files of the player's site that make the gallery's pages, beside the component's own
// files (which its offline.json names).
constexpr const char* kGalleryFiles[] = {"index.html", "gallery.js", "gallery.css", "play.html",
                                         "play.js"};
constexpr const char* kSiteFiles[] = {"sw.js", "favicon.ico", "icons/rkora-192.png",
                                      "icons/rkora-512.png"};

class ProgressBar {
 public:
  // The total is at least 1, so that an empty folder does not lead to a division by zero.
  ProgressBar(bool enabled, size_t total) : enabled_(enabled), total_(std::max<size_t>(total, 1)) {}
  // Draws only when the whole percentage changes. With 3 of 8 done it shows 37%, and 37 * 40 / 100
  // fills 14 of the 40 cells.
  void Update(size_t done) {
    if (!enabled_) return;
    const int percent = int(std::min(done, total_) * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rgallery [%.*s%.*s] %3d%%  %zu/%zu", filled,
                 "########################################", kWidth - filled,
                 "                                        ", percent, done, total_);
    std::fflush(stderr);
  }
  // A line of its own while the bar is drawn: the bar is cleared first and drawn again after.
  void Interrupt(const std::string& line) {
    if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\r%*s\r", 72, "");
    std::fprintf(stderr, "%s\n", line.c_str());
    if (enabled_ && shown_ >= 0) {
      const int shown = shown_;
      shown_ = -1;
      Update(size_t(shown) * total_ / 100);
    }
  }
  void Done() {
    if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\n");
  }

 private:
  bool enabled_;
  size_t total_;
  // Differs from every real percentage, so the first Update draws even at 0%.
  int shown_ = -1;
};

bool IsScenario(const fs::path& path) {
  std::string extension = path.extension().string();
  // tolower is undefined for negative values, which a plain char may hold for bytes above 127.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".rks";
}

// Every scenario under `folder` but those inside the site itself, by path.
std::vector<fs::path> FindScenarios(const fs::path& folder, const fs::path& site) {
  std::vector<fs::path> found;
  // Canonical forms let the comparison below see through links and different spellings of the same
  // folder.
  const fs::path siteFolder = fs::weakly_canonical(site);
  for (auto it =
           fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    // The site may lie inside the scenario folder. Its files/ holds copies from earlier builds,
    // which would otherwise be listed as scenarios of their own.
    if (it->is_directory() && fs::weakly_canonical(it->path()) == siteFolder) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsScenario(it->path())) found.push_back(it->path());
  }
  // Directory order is unspecified; sorting fixes the order of the catalogue and the thumbnail
  // numbers.
  std::sort(found.begin(), found.end());
  return found;
}

// Creates the missing parent folders first and skips the copy if that fails. The message names the
// destination, even when the source is what could not be read.
bool CopyInto(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code code;
  fs::create_directories(to.parent_path(), code);
  if (!code) fs::copy_file(from, to, fs::copy_options::overwrite_existing, code);
  if (code) error = to.string() + ": " + code.message();
  return !code;
}

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a write that fails only at this point still shows in the check
  // below.
  out.close();
  if (!out) error = path.string() + ": cannot write";
  return bool(out);
}

const char* StateName(LoadState state) {
  switch (state) {
    case LoadState::kPlays:
      return "plays";
    case LoadState::kPlaysWithRepairs:
      return "repairs";
    default:
      return "fails";
  }
}

// One scenario's entry in catalogue.json.
struct Entry {
  std::string path;  // under the folder, with '/'
  uintmax_t size = 0;
  ScenarioInfo info;
  ScenarioSurvey survey;
  ThumbnailImage thumbnail;
  std::string thumbnailFile;
  std::string error;  // a write that failed
};

// Each message becomes a [text, caption] pair, and starting from an array gives [] rather than
// null when there are none. A scenario whose survey did not reach an end gets a null lengthMs.
nlohmann::json ToJson(const Entry& e) {
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& [text, caption] : e.survey.messages) messages.push_back({text, caption});
  return {
      {"path", e.path},
      {"size", e.size},
      {"title", e.info.title},
      {"author", e.info.author},
      {"year", e.info.year},
      {"description", e.info.description},
      {"tags", e.info.tags},
      {"language", e.info.language},
      {"state", StateName(e.survey.state)},
      {"notes", e.survey.loadNotes},
      {"messages", messages},
      {"lengthMs", e.survey.ended ? nlohmann::json(e.survey.lengthMs) : nlohmann::json()},
      {"waitsForKeys", e.survey.waitsForKeys},
      {"end", e.survey.endReason},
      {"thumb", e.thumbnailFile},
      {"thumbWidth", e.thumbnail.width},
      {"thumbHeight", e.thumbnail.height},
      {"frameMs", e.survey.frame.runMs},
  };
}

// The percent-encoded form of a path for a URL ('/' kept).
std::string UrlPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters: a space becomes %20 and a UTF-8 é becomes %C3%A9. The unsigned
  // type keeps the shift below within 0 to 15.
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

GalleryResult BuildGallery(const GalleryOptions& options, GalleryReport& report,
                           const std::function<void(const std::string&)>& warn,
                           std::string& error) {
  const fs::path folder(options.folder), site(options.site), player(options.playerFolder);
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    error = options.folder + ": not a folder";
    return GalleryResult::kBadFolder;
  }
  // The component's files, as the player's site names them for offline use.
  std::ifstream offline(player / "offline.json");
  // Parsing without exceptions turns a missing or malformed file into a discarded value, so both
  // end in the message below.
  const nlohmann::json offlineList = nlohmann::json::parse(offline, nullptr, false);
  if (offlineList.is_discarded() || !offlineList.contains("component") ||
      !fs::exists(player / "gallery" / "index.html")) {
    error = (player / "offline.json").string() +
            ": no browser player there (build it with scripts/build-web, or name its site with "
            "--player)";
    return GalleryResult::kNoPlayer;
  }
  std::vector<std::string> component = offlineList["component"];

  // Creates the site folder as well, before the workers start writing thumbnails into it.
  fs::create_directories(site / "thumbs", code);
  if (code) {
    error = (site / "thumbs").string() + ": " + code.message();
    return GalleryResult::kWriteFailed;
  }
  const std::vector<fs::path> files = FindScenarios(folder, site);
  // Sized in advance, so the vector does not reallocate while several threads write to their own
  // elements.
  std::vector<Entry> entries(files.size());
  std::mutex lock;  // the bar and the warnings
  ProgressBar bar(options.progress, files.size());
  std::atomic<size_t> next{0}, done{0};
  // Takes the mutex itself, so it must not be called while the lock is already held.
  const auto say = [&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    warn(line);
  };

  // Run by each worker and by the calling thread. The atomic increment hands out each index once,
  // and a thread stops when it draws one past the last file.
  const auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++) {
      Entry& e = entries[i];
      const fs::path& file = files[i];
      // Relative to the scenario folder, this serves both as the catalogue path and as the place
      // under files/, so subfolders are kept.
      e.path = fs::relative(file, folder).generic_string();
      e.size = fs::file_size(file, code);
      std::string why;
      // A sidecar that cannot be read only causes a warning; the scenario still gets its entry.
      if (!ReadSidecar(file.string(), e.info, why)) say(why);
      SurveyScenario(file.string(), options.survey, e.survey);
      // A scenario that does not load is reported here but still goes on to the thumbnail, the
      // copy and the catalogue.
      if (e.survey.state == LoadState::kDoesNotLoad) {
        std::string line = file.string() + ": does not load";
        for (const auto& [text, caption] : e.survey.messages) {
          line += ": " + text + " (" + caption + ")";
        }
        say(line);
      }
      char name[32];
      // Numbered by sorted position, so equal file names in different subfolders do not clash:
      // index 7 gives thumbs/00007.png.
      std::snprintf(name, sizeof name, "thumbs/%05zu.png", i);
      e.thumbnailFile = name;
      if (!WriteThumbnail((site / name).string(), e.survey.frame, e.thumbnail, why)) {
        // A failed write is kept in the entry and the other scenarios carry on; it is turned into
        // the result after the join.
        e.error = (site / name).string() + ": " + why;
      } else if (!CopyInto(file, site / "files" / e.path, why)) {
        e.error = why;
      }
      // Only the pixels are dropped, as ToJson still needs the frame's runMs.
      e.survey.frame.rgb = {};  // the frame has been written: its memory back
      std::lock_guard<std::mutex> hold(lock);
      // Counting under the lock keeps the updates in order, so the bar does not run backwards.
      bar.Update(++done);
    }
  };
  // hardware_concurrency may return 0 when the number is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // A jobs value of 0 means one per core, and there are no more jobs than files: 3 files on 8
  // cores give 3.
  const size_t jobs =
      std::min<size_t>(options.jobs == 0 ? cores : options.jobs, std::max<size_t>(1, files.size()));
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread does a share itself; with one job no thread is created.
  for (size_t j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  // The entries may be read freely only after this.
  for (std::thread& t : workers) t.join();
  bar.Done();

  nlohmann::json catalogue = nlohmann::json::array();
  std::vector<std::string> shell = component;
  for (const char* name : kGalleryFiles) shell.push_back(name);
  for (const char* name : kSiteFiles) shell.push_back(name);
  // The address of the site's folder is requested separately from index.html, so it has its own
  // place in the list.
  shell.insert(shell.begin(), "./");
  shell.push_back("catalogue.json");
  for (const Entry& e : entries) {
    // Entries are checked in path order, so the failure reported does not depend on which thread
    // finished first.
    if (!e.error.empty()) {
      error = e.error;
      return GalleryResult::kWriteFailed;
    }
    catalogue.push_back(ToJson(e));
    shell.push_back(e.thumbnailFile);
    report.notLoading += e.survey.state == LoadState::kDoesNotLoad ? 1 : 0;
  }
  report.scenarios = entries.size();

  // Once a copy fails the && skips the rest, so error keeps the message of the first failure.
  bool copied = true;
  for (const std::string& name : component)
    copied = copied && CopyInto(player / name, site / name, error);
  for (const char* name : kSiteFiles)
    copied = copied && CopyInto(player / name, site / name, error);
  for (const char* name : kGalleryFiles) {
    // These come from the player's gallery folder but land at the top of the site. Being copied
    // last, they replace a component file of the same name.
    copied = copied && CopyInto(player / "gallery" / name, site / name, error);
  }
  if (!copied) return GalleryResult::kNoPlayer;
  // The scenarios are kept offline once played, not all at once: a gallery may be large.
  nlohmann::json urls = nlohmann::json::array();
  for (const std::string& path : shell) urls.push_back(UrlPath(path));
  if (!WriteText(site / "catalogue.json", catalogue.dump(), error) ||
      !WriteText(site / "offline.json", nlohmann::json{{"shell", urls}}.dump(1), error)) {
    return GalleryResult::kWriteFailed;
  }
  // Counts every regular file in the site, including those left by earlier builds. If the folder
  // cannot be opened, the loop does not run and nothing is added.
  for (const auto& item : fs::recursive_directory_iterator(site, code)) {
    if (item.is_regular_file()) report.siteBytes += item.file_size();
  }
  return GalleryResult::kDone;
}

}  // namespace rks
