// Runs a fuzz target once over every file named on the command line or found
// in a folder named there, in name order, the way libFuzzer replays a corpus.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// Gathers the complete list of inputs first, then reads the files one by one and hands their bytes
// to the target linked in under this symbol. The list is sorted within a folder, while the
// arguments keep their command-line order. A broken property aborts inside the target, so its
// return value is ignored and main's own failures are about inputs that are missing or cannot be
// read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A path that does not exist is not a directory either, so it is listed as a file and reported
// when main tries to open it.
bool collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& files) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    files.push_back(path);
    return true;
  }
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file()) entries.push_back(entry.path());
  }
  if (error) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  // Directory iteration has no specified order; sorting makes a replay repeatable.
  std::sort(entries.begin(), entries.end());
  files.insert(files.end(), entries.begin(), entries.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], files)) return 1;
  }
  // An empty folder must not pass as a successful replay that tested nothing.
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot open %s\n", file.c_str());
      return 1;
    }
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
