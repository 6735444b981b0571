/*
 * Tests tray icon files in a fresh temporary folder. It covers removing images left by processes
 * that have ended, and writing a default image plus one per drawn size in the hicolor theme
 * layout. It also checks that a failed write leaves nothing behind while check_runtime_folder
 * reports the same folder as unwritable.
 */
#include "shell/tray_images.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class TrayImages : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so name then holds the path of the folder it created.
  void SetUp() override {
    char name[] = "/tmp/tray-images-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(const std::string& relative, const std::string& bytes = "png") {
    fs::create_directories(fs::path(dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << bytes;
  }
  // Paths are relative to dir_, so expected sets read "hicolor/16x16/apps/..." rather than
  // absolute paths. Only regular files count, so empty folders left behind do not show.
  std::set<std::string> files() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), dir_).string());
    return found;
  }

  fs::path dir_;
};

// Keeps the file size under `bytes` for the scope, as a full folder would: writes past it fail.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
  // back. Ignoring SIGXFSZ turns a write past the limit into a failed write instead of a signal
  // that ends the process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    previous_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Only names of the form quillbox-<pid>.png, at the top or under hicolor/<size>/apps, are
// candidates, and one whose pid the callback reports as not running is removed even when empty.
// Names with letters, a leading zero, another stem or an extra suffix stay.
TEST_F(TrayImages, StaleImagesOfEndedProcessesGoOthersStay) {
  put("quillbox-100.png");                       // runs
  put("quillbox-200.png", "");                   // ended, a save that failed
  put("hicolor/16x16/apps/quillbox-200.png");    // ended
  put("hicolor/256x256/apps/quillbox-100.png");  // runs
  put("hicolor/index.theme");
  put("quillbox-abc.png");
  put("quillbox-0200.png");
  put("notes.png");
  put("quillbox-300.png.bak");
  shell::remove_stale_tray_images(dir_.string(), [](long pid) { return pid == 100; });
  EXPECT_EQ(files(),
            (std::set<std::string>{"quillbox-100.png", "hicolor/256x256/apps/quillbox-100.png",
                                   "hicolor/index.theme", "quillbox-abc.png", "quillbox-0200.png",
                                   "notes.png", "quillbox-300.png.bak"}));
}

TEST_F(TrayImages, EveryDrawnSizeInTheThemeLayoutAndTheDefaultAtTheTop) {
  shell::Icon icon{std::vector<std::uint8_t>(32 * 32 * 4, 200), 32, 32};
  const unsigned char png16[] = {1, 2, 3};
  const unsigned char png48[] = {4, 5};
  // Four paths come back: the top-level default, a 32x32 theme entry matching the icon's size, and
  // the 16 and 48 PNGs written byte for byte.
  auto written = shell::write_tray_images(dir_.string(), "quillbox-7", icon,
                                          {{png16, sizeof png16, 16}, {png48, sizeof png48, 48}});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size(), 4u);
  EXPECT_EQ(files(), (std::set<std::string>{"quillbox-7.png", "hicolor/32x32/apps/quillbox-7.png",
                                            "hicolor/16x16/apps/quillbox-7.png",
                                            "hicolor/48x48/apps/quillbox-7.png"}));
  EXPECT_EQ(fs::file_size(dir_ / "hicolor/48x48/apps/quillbox-7.png"), 2u);
  EXPECT_TRUE(fs::file_size(dir_ / "quillbox-7.png") > 8u);  // a PNG of the RGBA pixels
}

TEST_F(TrayImages, AWriteThatFailsLeavesNothing) {
  shell::Icon icon{std::vector<std::uint8_t>(32 * 32 * 4, 200), 32, 32};
  std::string big(4096, 'x');
  const auto* bytes = reinterpret_cast<const unsigned char*>(big.data());
  shell::Result<std::vector<std::string>> written = shell::fail("not run");
  shell::Status probe;
  {
    // At 1024 bytes the 4096-byte PNG cannot be written. The limit is lifted when full leaves this
    // scope, before any check runs.
    FileSizeLimit full(1024);
    written =
        shell::write_tray_images(dir_.string(), "quillbox-7", icon, {{bytes, big.size(), 64}});
    probe = shell::check_runtime_folder(dir_.string());
  }
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("tray icon: cannot write " + dir_.string() +
                                 "/hicolor/64x64/apps/quillbox-7.png: "),
            std::string::npos)
      << written.error();
  ASSERT_FALSE(probe);
  EXPECT_EQ(probe.error().rfind("runtime folder " + dir_.string() + ": cannot write ", 0), 0u)
      << probe.error();
  EXPECT_EQ(files(), std::set<std::string>{});
  // Once the limit is gone the folder checks as writable again, which ties the earlier failure to
  // the limit.
  EXPECT_TRUE(shell::check_runtime_folder(dir_.string()));
}

}  // namespace
