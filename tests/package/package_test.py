"""Tests of the Debian package and the install rules, one step per CTest row: build the package,
check its files and fields, run a program unpacked from it, lintian, and `cmake --install`.

usage: package_test.py build|contents|run|lintian|install <build dir> <work dir>

`build` makes <work dir>/particles_<version>_<arch>.deb with CPack; the other steps read it. Nothing
is installed on the machine: the package is only unpacked (dpkg -x) into scratch folders.
"""

import glob
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import demo_window  # noqa: E402
from checklist import Checks  # noqa: E402
from programs import NAMES  # noqa: E402

ROOT = os.path.dirname(TOOLS)
DOC = "usr/share/doc/particles"
MANUAL = "usr/share/man/man6"
RUN_PROGRAM = "particles15"  # the program run from the unpacked package: a timed one
RUN_FRAME = 91               # the frame it is compared at, its gallery picture
CLOCK_STEP_MS = 16           # ms of clock per frame in that run, as the gallery's

check = Checks()




def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def package(work):
    found = glob.glob(os.path.join(work, "particles_*.deb"))
    if len(found) != 1:
        raise RuntimeError(f"expected one package in {work}, found {found}")
    return found[0]


def changelog_version():
    with open(os.path.join(ROOT, "packaging", "changelog")) as f:
        return re.match(r"particles \(([^)]+)\)", f.readline()).group(1)


def tree(root):
    """Every entry under root: relative path -> 'dir', 'link -> target' or '<mode> <sha256>'."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                entries[rel] = "link -> " + os.readlink(path)
            elif os.path.isdir(path):
                entries[rel] = "dir"
            else:
                with open(path, "rb") as f:
                    entries[rel] = f"{os.stat(path).st_mode & 0o777:o} {hashlib.sha256(f.read()).hexdigest()}"
    return entries


def unpack(deb, into):
    run("dpkg-deb", "-x", deb, into)
    return into


def step_build(build, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run("cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work)
    check(os.path.getsize(package(work)) > 0, f"CPack made {os.path.basename(package(work))}")


def step_contents(build, work):
    deb = package(work)
    fields = {key: run("dpkg-deb", "-f", deb, key).strip()
              for key in ("Package", "Version", "Section", "Priority", "Depends", "Description")}
    check(fields["Package"] == "particles", f"package name ({fields['Package']})")
    check(fields["Version"] == changelog_version(), f"version {fields['Version']} is the changelog's")
    check((fields["Section"], fields["Priority"]) == ("graphics", "optional"), "section graphics, priority optional")
    # Found by dpkg-shlibdeps from the binaries: the C library, GLUT, GLU and an OpenGL library.
    for library in ("libc6", "libglut", "libglu1", "libopengl0|libgl1"):
        check(re.search(rf"(^|[ ,|])({library})", fields["Depends"]) is not None,
              f"Depends names {library} ({fields['Depends']})")
    summary, _, long_text = fields["Description"].partition("\n")
    check(summary and long_text.strip() != "", "a short and a long description")

    listing = {}  # path -> (kind and mode, owner, link target)
    for line in run("dpkg-deb", "-c", deb).splitlines():
        mode, owner, _size, _date, _time, path, *link = line.split(None, 6)
        listing[path.removeprefix("./").rstrip("/")] = (mode, owner, link[0].removeprefix("-> ") if link else None)
    listing.pop("", None)
    check(all(owner == "root/root" for _mode, owner, _link in listing.values()), "every file owned by root")
    folders = [p for p, (mode, _owner, _link) in listing.items() if mode.startswith("d")]
    check(folders and all(listing[p][0] == "drwxr-xr-x" for p in folders), "every folder is 0755")
    files = [p for p, (mode, _owner, _link) in listing.items() if mode.startswith("-")]
    check(all(listing[p][0] in ("-rw-r--r--", "-rwxr-xr-x") for p in files), "every file is 0644 or 0755")
    programs = sorted(p for p in listing if p.startswith("usr/bin/"))
    check(programs == [f"usr/bin/{name}" for name in NAMES], "usr/bin holds the 22 programs and nothing else")
    check(all(listing[p][0] == "-rwxr-xr-x" for p in programs), "the programs are executable (0755)")

    page = f"{MANUAL}/{NAMES[0]}.6.gz"
    expected = {page: None, f"{DOC}/copyright": None, f"{DOC}/changelog.gz": None, f"{DOC}/README.md": None,
                f"{DOC}/docs/gallery/contact-sheet.png": None}
    expected.update({f"{MANUAL}/{name}.6.gz": f"{NAMES[0]}.6.gz" for name in NAMES[1:]})
    expected.update({f"{DOC}/docs/gallery/{name}.{kind}": None for name in NAMES for kind in ("png", "gif")})
    wrong = [path for path, target in expected.items()
             if path not in listing or listing[path][0][0] != ("l" if target else "-") or listing[path][2] != target]
    check(wrong == [], f"the manual page, 21 links to it, copyright, changelog, README and gallery ({wrong})")
    # Only the programs, their page and their docs: no tests, benchmarks or tools of ours.
    stray = [p for p in listing if listing[p][0][0] != "d" and p not in expected and p not in programs
             and not p.startswith(f"{DOC}/docs/")]
    check(stray == [], f"nothing else in the package ({stray})")
    ours = [p for p in listing for name in ("xprobe", "frame_tap", "effect_cost", "_test", "fuzz", ".py")
            if name in os.path.basename(p)]
    check(ours == [], f"no tool, test or benchmark in the package ({ours})")

    with tempfile.TemporaryDirectory(prefix="package-contents-") as scratch:
        unpack(deb, scratch)
        for path in (page, f"{DOC}/changelog.gz"):
            with open(os.path.join(scratch, path), "rb") as f:
                header = f.read(10)
            # gzip -9n: no stored name (flag bit 3), no time stamp (bytes 4..7), best compression (2)
            check(header[3] & 0x08 == 0 and header[4:8] == b"\0\0\0\0" and header[8] == 2,
                  f"{path} compressed by gzip -9n")
        with gzip.open(os.path.join(scratch, page), "rt") as f:
            text = f.read()
        check(f'"particles {fields["Version"]}"' in text.split("\n.TH ", 1)[1].split("\n", 1)[0],
              "the manual page's header names the package's version")
        names_section = text.split(".SH NAME", 1)[1].split(".SH", 1)[0]
        check(all(name in names_section for name in NAMES), "the manual page's NAME lists all 22 programs")
        check(all(f".B {name}\n" in text.split(".SS The programs", 1)[1] for name in NAMES),
              "the manual page tells what each of the 22 shows")
        result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                 os.path.join(scratch, page)], capture_output=True, text=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
        check(result.returncode == 0 and result.stderr.strip() == "",
              f"the manual page formats without warnings ({result.stderr.strip()})")


def saved_frame(program, tap, display, frames_dir):
    """Runs program on display with the frame tap until frame RUN_FRAME; returns (frame bytes, window
    as found by xprobe, status, stderr)."""
    os.makedirs(frames_dir)
    process = display.launch(program, {"LD_PRELOAD": tap, "FRAME_TAP_DIR": frames_dir,
                                       "FRAME_TAP_SAVE_FROM": str(RUN_FRAME), "FRAME_TAP_SAVE_COUNT": "1",
                                       "FRAME_TAP_EXIT_AFTER": str(RUN_FRAME),
                                       "FRAME_TAP_STEP_MS": str(CLOCK_STEP_MS)})
    status = demo_window.wait_exit(process, timeout=120)
    demo_window.stop(process)
    stderr = process.stderr.read().decode(errors="replace").strip()
    process.stderr.close()
    with open(os.path.join(frames_dir, f"frame-{RUN_FRAME:06d}.ppm"), "rb") as f:
        return f.read(), status, stderr


def step_run(build, work):
    deb = package(work)
    tap = os.path.join(build, "tools", "libframe_tap.so")
    with tempfile.TemporaryDirectory(prefix="package-run-") as scratch:
        program = os.path.join(unpack(deb, os.path.join(scratch, "root")), "usr", "bin", RUN_PROGRAM)
        missing = [line for line in run("ldd", program).splitlines() if "not found" in line]
        check(missing == [], f"every library {RUN_PROGRAM} needs is found ({missing})")

        with demo_window.VirtualDisplay() as display:
            probe = demo_window.Probe(os.path.join(build, "bin", "xprobe"), display)
            process = display.launch(program)
            try:
                window, x, y, width, height = probe.find()
                check((x, y, width, height) == (100, 100, 300, 300),
                      f'the unpacked {RUN_PROGRAM} opens its "{demo_window.TITLE}" window, 300 x 300 at (100, 100)')
                lit = 0
                for _ in range(40):
                    lit = probe.shot(window, os.path.join(scratch, "shot.ppm"))
                    if lit:
                        break
                check(lit > 0, f"it draws particles ({lit} non-black pixels)")
                probe.close(window)
                status = demo_window.wait_exit(process, timeout=10)
                check(status == 0, f"the close message ends it with status 0 (got {status})")
            finally:
                demo_window.stop(process)
                process.stderr.close()

        # The stripped, packaged program draws exactly what the one in the build tree draws.
        with demo_window.VirtualDisplay() as display:
            packaged = saved_frame(program, tap, display, os.path.join(scratch, "packaged"))
        with demo_window.VirtualDisplay() as display:
            built = saved_frame(os.path.join(build, "bin", RUN_PROGRAM), tap, display, os.path.join(scratch, "built"))
        check(packaged[1:] == (0, ""), f"the packaged program ends at frame {RUN_FRAME} with status 0, quietly "
                                       f"(status {packaged[1]}, stderr {packaged[2]!r})")
        check(packaged[0] == built[0], f"frame {RUN_FRAME} of the packaged {RUN_PROGRAM} is byte for byte the "
                                       "build tree's")


def step_lintian(build, work):
    result = subprocess.run(["lintian", "--tag-display-limit", "0", "--fail-on", "error", package(work)],
                            capture_output=True, text=True)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
    for line in tags:
        print("  lintian:", line)
    errors = [line for line in tags if line.startswith("E: ")]
    check(result.returncode == 0 and not errors,
          f"lintian reports no error (status {result.returncode}, {len(errors)} errors; {result.stderr.strip()})")


def step_install(build, work):
    with tempfile.TemporaryDirectory(prefix="package-install-") as scratch:
        prefix = os.path.join(scratch, "prefix")
        run("cmake", "--install", build, "--prefix", prefix, "--strip")
        installed = tree(prefix)
        packaged = tree(os.path.join(unpack(package(work), os.path.join(scratch, "root")), "usr"))
    only_installed = sorted(set(installed) - set(packaged))
    only_packaged = sorted(set(packaged) - set(installed))
    differ = sorted(p for p in set(installed) & set(packaged) if installed[p] != packaged[p])
    check(not only_installed and not only_packaged and not differ,
          f"cmake --install --strip gives the package's files, links and modes ({len(installed)} entries; "
          f"only installed: {only_installed}, only packaged: {only_packaged}, different: {differ})")
    check(f"bin/{NAMES[0]}" in installed, "the programs go to <prefix>/bin")


STEPS = {"build": step_build, "contents": step_contents, "run": step_run, "lintian": step_lintian,
         "install": step_install}


def main():
    step, build, work = sys.argv[1:4]
    STEPS[step](os.path.abspath(build), os.path.abspath(work))
    return check.result(f"package {step}")


if __name__ == "__main__":
    sys.exit(main())
