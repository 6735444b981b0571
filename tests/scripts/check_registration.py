"""What `make run` registers, in a fresh home: the desktop entry runs the built program, and
the icon it names resolves in the user's hicolor theme at the sizes launchers use, to the
drawn image of that size. Nothing of the user's own is removed or changed. No display."""

import filecmp
import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

SOURCE = os.environ.get("QUILLBOX_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
ENTRY = "com.kelm.quillbox.desktop.desktop"
USERS = {  # the user's own files, which must stay as they are
    "applications/other.desktop": "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n",
    "icons/hicolor/16x16/apps/other.png": "not ours",
    "icons/hicolor/32x32/apps/com.example.Notes.png": "not ours either",
}


def main():
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory(prefix="qb-register-") as home:
        data = os.path.join(home, ".local", "share")
        for relative, text in USERS.items():
            os.makedirs(os.path.dirname(os.path.join(data, relative)), exist_ok=True)
            with open(os.path.join(data, relative), "w") as f:
                f.write(text)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_DATA_HOME": data, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_DATA_DIRS": "/usr/share"}
        program = os.path.join(os.path.realpath(home), "build", "quillbox")
        os.makedirs(os.path.dirname(program))
        with open(program, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(program, 0o755)
        done = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "register.sh"), program,
                               SOURCE], env=env, capture_output=True, text=True, timeout=60)
        expect(done.returncode == 0, "register.sh: expected status 0, saw %d: %s"
               % (done.returncode, done.stderr))

        with open(os.path.join(data, "applications", ENTRY)) as f:
            lines = f.read().splitlines()
        icon = [line.split("=", 1)[1] for line in lines if line.startswith("Icon=")]
        expect(("Exec=%s %%u" % program) in lines, "expected the entry to run %s, saw %s"
               % (program, [line for line in lines if line.startswith("Exec=")]))
        expect(len(icon) == 1, "expected one Icon= line in the entry, saw %s" % icon)

        # The lookup a launcher makes: the user's data folder before the system's.
        theme = Gtk.IconTheme.new()
        theme.set_search_path([os.path.join(data, "icons"), "/usr/share/icons"])
        for size in (16, 32, 48, 64, 128, 256):
            info = theme.lookup_icon(icon[0] if icon else "", size, 0)
            found = info.get_filename() if info else None
            drawn = os.path.join(SOURCE, "backend", "icons", "%dx%d.png" % (size, size))
            expect(found is not None and found.startswith(data) and filecmp.cmp(found, drawn),
                   "expected the icon %r at %d px to resolve to the drawn %s in the user's "
                   "theme, it resolves to %s" % (icon, size, os.path.basename(drawn), found))
        for relative, text in USERS.items():
            path = os.path.join(data, relative)
            kept = os.path.exists(path) and open(path).read() == text
            expect(kept, "expected the user's %s kept as it was" % relative)

    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
