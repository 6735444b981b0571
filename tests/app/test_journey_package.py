"""The journey once more with the Debian package installed: a package built from a build of
its own, configured for the fake cloud service, installed with dpkg; Quillbox started from
PATH, and the callback link handled through the installed desktop entry. The package is
removed at the end, whatever happened."""

import os
import shutil
import subprocess

from fake_cloud import API_TOKEN
from harness import ARTIFACTS, BUILD_DIR, PORT, Skip, expect, run
from test_journey import INSTALLED_ENTRY, Installed, journey

SOURCE_DIR = os.environ.get("QUILLBOX_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PACKAGE_BUILD = os.path.join(BUILD_DIR, "pkgtest")
DEB = os.path.join(PACKAGE_BUILD, "quillbox_1.0.0_amd64.deb")
LOG = os.path.join(ARTIFACTS, "app", "test_journey_package.log")
# A cold build of the program takes about a minute here; generous, for slower machines.
BUILD_TIMEOUT_SECONDS = 600
BUDGET_SECONDS = 870  # the CTest TIMEOUT is 900


def _step(args, what, timeout=120, cwd=None):
    """Runs one step, its output appended to the log; fails saying where to look."""
    with open(LOG, "a") as log:
        log.write("$ %s\n" % " ".join(args))
        log.flush()
        try:
            result = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s: expected to finish within %ds, it did not (see %s)"
                                 % (what, timeout, LOG))
    return result.returncode


def _must(args, what, timeout=120, cwd=None):
    status = _step(args, what, timeout, cwd)
    expect(status == 0, "%s: expected exit status 0, saw %d (see %s)" % (what, status, LOG))


def _installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "quillbox"],
                            capture_output=True, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


def _build_package():
    _must(["cmake", "-S", SOURCE_DIR, "-B", PACKAGE_BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
           "-DQUILLBOX_SERVICE_URL=http://127.0.0.1:%d" % PORT,
           "-DQUILLBOX_API_TOKEN=" + API_TOKEN, "-DQUILLBOX_ENVIRONMENT=development",
           "-DQUILLBOX_BUILD_TESTS=OFF"], "configuring the package build")
    _must(["cmake", "--build", PACKAGE_BUILD, "--target", "quillbox", "-j",
           str(os.cpu_count() or 2)], "building the program", BUILD_TIMEOUT_SECONDS)
    if os.path.exists(DEB):
        os.remove(DEB)
    _must(["cpack", "-G", "DEB"], "making the package", 300, cwd=PACKAGE_BUILD)
    expect(os.path.exists(DEB), "expected cpack to make %s, it did not (see %s)" % (DEB, LOG))


def _install_package():
    if _step(["dpkg", "-i", DEB], "installing the package") != 0:
        # Its dependencies are missing: let apt bring them, as a person would.
        _must(["apt-get", "install", "-f", "-y", "-q", "--no-install-recommends"],
              "installing the package's dependencies", 600)
    expect(_installed(), "expected the package installed after dpkg -i (see %s)" % LOG)
    found = shutil.which("quillbox")
    expect(found == "/usr/bin/quillbox", "expected quillbox on PATH at /usr/bin/quillbox, "
           "saw %s" % found)
    expect(os.path.exists(INSTALLED_ENTRY), "expected the installed desktop entry %s"
           % INSTALLED_ENTRY)


def journey_with_the_installed_package():
    if shutil.which("dpkg") is None:
        raise Skip("no dpkg on this machine: the package cannot be installed")
    if os.geteuid() != 0:
        raise Skip("installing a package needs root; this test runs as uid %d" % os.geteuid())
    os.makedirs(os.path.dirname(LOG), exist_ok=True)
    open(LOG, "w").close()
    _build_package()
    try:
        _install_package()
        journey(Installed(command="quillbox"))
    finally:
        if _installed():
            _must(["dpkg", "-r", "quillbox"], "removing the package")
    expect(not os.path.exists("/usr/bin/quillbox"),
           "expected /usr/bin/quillbox gone after dpkg -r")


if __name__ == "__main__":
    run(journey_with_the_installed_package, budget=BUDGET_SECONDS)
