"""Desktop entries of a test desktop: a stand-in web browser, registered as the default for
http and https, and our own entry for the sign-in callback scheme.

The browser records each address it is given and then, when the test asked for one, opens a
callback link through the desktop (gio open), as the real sign-in page would. Our entry runs
the test build through a small launcher that records each launch's arguments and exit status.
"""

import os
import stat
from dataclasses import dataclass

CALLBACK_SCHEME = "cloudkit-icloud.com.kelm.quillbox"
DESKTOP_ID = "com.kelm.quillbox.desktop.desktop"
BROWSER_ID = "quillbox-test-browser.desktop"

BROWSER_SCRIPT = """#!/bin/sh
# Stand-in web browser: records the address, then opens the callback link if one is asked for.
printf '%%s\\n' "$1" >> '%(log)s'
if [ -s '%(link)s' ]; then
  gio open "$(cat '%(link)s')" >> '%(gio_log)s' 2>&1
fi
"""

LAUNCHER_SCRIPT = """#!/bin/sh
# Runs the program as the desktop would, recording the arguments and the exit status.
printf '%%s\\n' "$*" >> '%(args_log)s'
'%(program)s' "$@" >> '%(out)s' 2>> '%(err)s'
echo $? >> '%(status_log)s'
"""

BROWSER_ENTRY = """[Desktop Entry]
Type=Application
Name=Test Browser
Exec=%s %%u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
"""

OUR_ENTRY = """[Desktop Entry]
Type=Application
Name=Quillbox
Exec=%s %%u
MimeType=x-scheme-handler/%s;
NoDisplay=true
"""

MIMEAPPS = """[Default Applications]
x-scheme-handler/http=%(browser)s
x-scheme-handler/https=%(browser)s
x-scheme-handler/%(scheme)s=%(ours)s

[Added Associations]
x-scheme-handler/http=%(browser)s;
x-scheme-handler/https=%(browser)s;
x-scheme-handler/%(scheme)s=%(ours)s;
"""


@dataclass
class TestDesktop:
    browser_log: str
    callback_link_file: str
    launch_args_log: str
    launch_status_log: str


def _write(path, text, executable=False):
    with open(path, "w") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def install_desktop(folder, config_home, data_home, program):
    """Writes the entries into the test's own XDG folders; returns where they record. With
    `program` None our own entry is left out, so the desktop uses the installed one (and
    the launch logs stay empty)."""
    desktop = TestDesktop(
        browser_log=os.path.join(folder, "browser-opened.log"),
        callback_link_file=os.path.join(folder, "callback-link"),
        launch_args_log=os.path.join(folder, "launch-args.log"),
        launch_status_log=os.path.join(folder, "launch-status.log"))
    browser = os.path.join(folder, "test-browser.sh")
    _write(browser, BROWSER_SCRIPT % {"log": desktop.browser_log,
                                      "link": desktop.callback_link_file,
                                      "gio_log": os.path.join(folder, "browser-gio.log")},
           executable=True)
    applications = os.path.join(data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    _write(os.path.join(applications, BROWSER_ID), BROWSER_ENTRY % browser)
    if program is not None:
        _install_our_entry(folder, applications, program, desktop)
    mimeapps = MIMEAPPS % {"browser": BROWSER_ID, "scheme": CALLBACK_SCHEME,
                           "ours": DESKTOP_ID}
    _write(os.path.join(config_home, "mimeapps.list"), mimeapps)
    return desktop


def _install_our_entry(folder, applications, program, desktop):
    launcher = os.path.join(folder, "quillbox-launch.sh")
    _write(launcher, LAUNCHER_SCRIPT % {"args_log": desktop.launch_args_log,
                                        "program": program,
                                        "out": os.path.join(folder, "second-launch.out"),
                                        "err": os.path.join(folder, "second-launch.err"),
                                        "status_log": desktop.launch_status_log},
           executable=True)
    _write(os.path.join(applications, DESKTOP_ID), OUR_ENTRY % (launcher, CALLBACK_SCHEME))
