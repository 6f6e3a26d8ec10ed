// Helper process for the data-file tests: writes a data file the way the
// engine does, so that a test can kill it mid-write or starve it of disk
// space without forking the multi-threaded test process.
//
//   data_file_writer loop PATH          writes the two documents in turn for
//                                       ever; prints "r" after the first write
//   data_file_writer limited PATH BYTES writes document 0 with the file size
//                                       limited to BYTES; exit 0 when the write
//                                       raised, 1 when it succeeded
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "suite/data_files.h"
#include "suite/writer_documents.h"

int main(int argc, char** argv) {
  using tovani::testing::WriterDocument;
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "loop") {
    const tovani::TJson docs[] = {WriterDocument(0), WriterDocument(1)};
    for (long n = 0;; ++n) {
      tovani::WriteJsonFile(path, docs[n % 2]);
      if (n == 0 && (::write(STDOUT_FILENO, "r", 1) != 1)) return 2;
    }
  }
  if (mode == "limited" && argc == 4) {
    // A limit that root cannot write past either: the write fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::strtoul(argv[3], nullptr, 10);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    try {
      tovani::WriteJsonFile(path, WriterDocument(0));
    } catch (const std::exception& e) {
      std::fputs(e.what(), stdout);
      return 0;
    }
    return 1;
  }
  return 2;
}
