// A directory of its own for one test, removed with everything in it.
#pragma once

#include <string>

namespace orbtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `content` to `path`, replacing it.
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

}  // namespace orbtest
