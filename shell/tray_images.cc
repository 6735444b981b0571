/*
 * Writes the tray icon's PNG images into a per-user 0700 folder under the runtime folder, and
 * removes images left behind by processes that have ended. write_tray_images encodes the RGBA icon
 * with gdk-pixbuf and places copies by size in hicolor folders. It writes each copy through
 * write_whole_file, which creates missing folders and deletes any file it could not finish. Image
 * names carry a process id that image_pid reads back, so remove_stale_tray_images can ask a
 * caller's predicate, such as process_running, whether that process still exists.
 */
#include "shell/tray_images.h"

#include <dirent.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shell {
namespace {

constexpr char kPrefix[] = "quillbox-";
constexpr char kSuffix[] = ".png";

// Size 32 gives DIR/hicolor/32x32/apps.
std::string size_folder(const std::string& dir, unsigned size) {
  std::string n = std::to_string(size);
  return dir + "/hicolor/" + n + "x" + n + "/apps";
}

Status make_folders(const std::string& path) {
  // The search starts at index 1 so a leading '/' is skipped. For "/a/b" it makes "/a" then
  // "/a/b", and the last pass takes the whole path. A folder that already exists (EEXIST) is
  // accepted.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return fail("cannot create " + part + ": " + std::strerror(errno));
    if (slash == std::string::npos) return Status::success();
  }
}

// The process id in an image's file name "quillbox-<pid>.png", or 0 for any other name.
long image_pid(const std::string& file) {
  // At most nine digits and no leading zero keep the value within long and nonzero, so 0 can mean
  // "not an image". For example, "quillbox-42.png" gives 42 and "quillbox-042.png" gives 0.
  std::size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  if (file.size() <= prefix + suffix || file.compare(0, prefix, kPrefix) != 0 ||
      file.compare(file.size() - suffix, suffix, kSuffix) != 0)
    return 0;
  std::string digits = file.substr(prefix, file.size() - prefix - suffix);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits[0] == '0')
    return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

// A folder that cannot be opened yields no names.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

void remove_stale_in(const std::string& dir, const std::function<bool(long)>& running) {
  for (const std::string& file : entries(dir)) {
    long pid = image_pid(file);
    if (pid != 0 && !running(pid)) unlink((dir + "/" + file).c_str());
  }
}

Result<std::string> png_of(const Icon& icon) {
  // A 16x16 icon needs exactly 1024 bytes; a zero width is refused.
  if (icon.width == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return fail("tray icon: the image is not " + std::to_string(icon.width) + "x" +
                std::to_string(icon.height) + " RGBA");
  // The pixbuf borrows the icon's bytes without copying them, with rows of width*4, and is
  // released right after encoding.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width) * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  gboolean encoded = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!encoded) {
    std::string message = std::string("tray icon: cannot encode the image: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

}  // namespace

std::string runtime_folder() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime ? runtime : g_get_user_runtime_dir();
}

Status check_runtime_folder(const std::string& dir) {
  // A page's worth: a folder that cannot take that cannot take the sandbox's files either.
  std::string probe = dir + "/.quillbox-" + std::to_string(getpid()) + "-probe";
  // The unlink also removes a successful probe, so no probe file stays behind.
  Status wrote = write_whole_file(probe, std::string(4096, '\0'));
  unlink(probe.c_str());
  if (!wrote) return fail("runtime folder " + dir + ": " + wrote.error());
  return Status::success();
}

Result<std::string> tray_image_directory() {
  std::string dir = runtime_folder() + "/quillbox-tray";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("tray icon: cannot create " + dir + ": " + std::strerror(errno));
  struct stat st;
  // lstat does not follow symlinks, so a link in the folder's place, or a folder owned by another
  // user, is refused.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return fail("tray icon: " + dir + " is not a directory of this user");
  // A folder left with group or other permission bits is narrowed to 0700.
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)
    return fail("tray icon: cannot make " + dir + " private: " + std::strerror(errno));
  return dir;
}

std::string tray_image_name(long pid) { return kPrefix + std::to_string(pid); }

Status write_whole_file(const std::string& path, const std::string& bytes) {
  if (Status folders = make_folders(path.substr(0, path.rfind('/'))); !folders) return folders;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot write " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  int error = 0;
  // Short writes resume where they stopped and EINTR retries; any other error ends the loop.
  while (done < bytes.size() && error == 0) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error = errno;
    }
  }
  // A close error counts only if the writes themselves succeeded.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return Status::success();
  unlink(path.c_str());  // a half-written image is worse than none
  return fail("cannot write " + path + ": " + std::strerror(error));
}

Result<std::vector<std::string>> write_tray_images(const std::string& dir, const std::string& name,
                                                   const Icon& icon,
                                                   const std::vector<IconFile>& sizes) {
  auto png = png_of(icon);
  if (!png) return fail(png.error());
  // Width 32 with sizes 16 and 64 writes DIR/NAME.png plus hicolor copies at 32x32, 16x16 and
  // 64x64.
  std::vector<std::pair<std::string, std::string>> files = {
      {dir + "/" + name + kSuffix, png.value()},
      {size_folder(dir, icon.width) + "/" + name + kSuffix, png.value()}};
  for (const IconFile& size : sizes)
    files.emplace_back(size_folder(dir, size.size) + "/" + name + kSuffix,
                       std::string(reinterpret_cast<const char*>(size.png), size.bytes));
  std::vector<std::string> written;
  for (const auto& [path, bytes] : files) {
    if (Status wrote = write_whole_file(path, bytes); !wrote) {
      // Rolls back the files written earlier; write_whole_file has already removed the failing
      // one.
      for (const std::string& done : written) unlink(done.c_str());
      return fail("tray icon: " + wrote.error());
    }
    written.push_back(path);
  }
  return written;
}

void remove_stale_tray_images(const std::string& dir, const std::function<bool(long)>& running) {
  remove_stale_in(dir, running);
  std::string themed = dir + "/hicolor";
  for (const std::string& size : entries(themed))
    remove_stale_in(themed + "/" + size + "/apps", running);
}

// Signal 0 only probes for the process. EPERM means it exists under another user, so it counts as
// running.
bool process_running(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace shell
