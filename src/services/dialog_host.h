#pragma once
// What the dialog service needs from the windowing system. Calls arrive on the main thread;
// each returns at once and answers through its callback when the user closes the dialog.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::services {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// The user's folders a save dialog may start in, as the windowing system reports them.
struct UserFolders {
  std::optional<std::string> downloads;  // none when the user has no such folder set
  std::string home;
};

struct SavePlan {
  std::optional<std::string> folder;  // open the dialog here
  std::optional<std::string> name;    // suggest this file name
  std::vector<FileFilter> filters;    // in the page's order
};

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual void save(const SavePlan& plan, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void message(const std::string& text, std::function<void()> done) = 0;
  virtual void confirm(const std::string& text, std::function<void(bool)> done) = 0;
  // Read at each save, so a folder made after start-up counts.
  virtual UserFolders user_folders() const { return {}; }
};

}  // namespace velmora::services
