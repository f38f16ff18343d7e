// The stream half of real_disk, the same on every platform: the C++ library's
// file streams already follow each platform's text-file rules.
#include <fstream>

#include "disk_interface.h"

namespace {

struct real_output_file : output_file {
  explicit real_output_file(std::ofstream file) : file_(std::move(file)) {}
  std::ostream& stream() override { return file_; }
  bool close() override {
    file_.flush();
    bool ok = !file_.fail();
    file_.close();
    return ok && !file_.fail();
  }

 private:
  std::ofstream file_;
};

}  // namespace

std::unique_ptr<std::istream> real_disk::open_read(const std::string& path) {
  // A directory opens on some platforms and then fails on the first read; it is
  // no readable file anywhere.
  if (is_directory(path)) return nullptr;
  auto in = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
  if (!in->is_open()) return nullptr;
  return in;
}

std::unique_ptr<output_file> real_disk::open_write(const std::string& path, bool append) {
  // Text mode on purpose: on Windows each '\n' is written as CRLF.
  std::ofstream file(path,
                     append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
  if (!file.is_open()) return nullptr;
  return std::make_unique<real_output_file>(std::move(file));
}
