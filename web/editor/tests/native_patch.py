"""An edit's patch taken home: a clone of this repository, the patch checked and applied with
`git apply`, the program built natively (GL 1.1, freeglut) and one of its frames saved by the
frame tap from its back buffer.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import compare_builds  # noqa: E402

BUILD_JOBS = "4"  # compile jobs for the clone's build: the machine is shared with other tests


def run(*command, cwd=None):
    """Runs `command`; its output, or an error with what it said."""
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: status {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def clone_with_patch(patch, work):
    """A clone of this repository's checked-out commit in `work`/clone with `patch` applied by
    `git apply` (checked first); the clone's path."""
    clone = os.path.join(work, "clone")
    run("git", "clone", "--quiet", "--no-hardlinks", ROOT, clone)
    patch_path = os.path.join(work, "edit.patch")
    with open(patch_path, "w", encoding="utf-8") as file:
        file.write(patch)
    run("git", "apply", "--check", patch_path, cwd=clone)
    run("git", "apply", patch_path, cwd=clone)
    return clone


def native_frame(clone, program, frame, timed):
    """Frame `frame` (counting from 1) of `program` built natively in `clone`, as PPM bytes."""
    build = os.path.join(clone, "build")
    run("cmake", "-S", clone, "-B", build, "-G", "Ninja", "-DPARTICLES_BUILD_TESTS=OFF")
    run("cmake", "--build", build, "-j", BUILD_JOBS, "--target", program, "frame_tap")
    frames = os.path.join(clone, "frames")
    return compare_builds.capture([os.path.join(build, "bin", program)], [frame], frames, timed)[frame]
