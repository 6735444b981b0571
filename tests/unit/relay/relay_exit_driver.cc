// Starts COUNT calls to URL, waits DELAY_MS and returns from main, so that the process exits
// through exit() with the calls under way: relay_exit_driver URL COUNT DELAY_MS.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "backend/src/relay/ck_request.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string url = argv[1];
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    quillbox::ck_request_async("GET", url, std::nullopt,
                               [](shell::Result<quillbox::CkResponse>) {});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
  return 0;
}
