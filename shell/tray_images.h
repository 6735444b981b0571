// The tray icon's image files, in a folder only the user can read under $XDG_RUNTIME_DIR.
// Tray hosts look the image up by name with that folder as an icon theme path, so every drawn
// size lies in the hicolor layout (hicolor/NxN/apps/NAME.png) and the host takes the one for
// its size and scale; the default size also lies at the top, for hosts that look only there.
// Each name carries the id of the process that wrote it, so that the images of a process that
// no longer runs can be told apart and removed. No display needed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/result.h"

namespace shell {

// The user's runtime folder: $XDG_RUNTIME_DIR, else GLib's stand-in for it.
std::string runtime_folder();

// Whether `dir` takes a file. The web view's sandbox and the tray image are written into the
// runtime folder, and a full one makes the sandbox abort the process: checked before.
Status check_runtime_folder(const std::string& dir);

// runtime_folder()/quillbox-tray, mode 0700, created when missing.
Result<std::string> tray_image_directory();

// The icon name of the images of process `pid`: "quillbox-<pid>".
std::string tray_image_name(long pid);

// Writes `bytes` to `path` whole, creating its folders. On failure (a full folder, say)
// nothing is left at `path`; the error reads "cannot write PATH: reason".
Status write_whole_file(const std::string& path, const std::string& bytes);

// Writes the images named `name` into `dir`: `icon` (RGBA) at its own size and at the top,
// and each of `sizes` at its size. Answers the paths written; on failure none is left.
Result<std::vector<std::string>> write_tray_images(const std::string& dir, const std::string& name,
                                                   const Icon& icon,
                                                   const std::vector<IconFile>& sizes);

// Removes, in `dir` and its hicolor layout, the images of every process that `running` says
// no longer runs. Other files stay.
void remove_stale_tray_images(const std::string& dir, const std::function<bool(long)>& running);

// Whether a process with id `pid` exists.
bool process_running(long pid);

}  // namespace shell
