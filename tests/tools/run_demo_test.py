"""Tests of ./run-demo as a newcomer meets it, on a copy of the sources: with no display it saves a
screenshot and an animation of consecutive frames; a program edited into an error shows the
compiler's message; and the README's build in build/ afterwards has every target.

usage: run_demo_test.py <source-dir>
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import capture_demo  # noqa: E402
import demo_window  # noqa: E402
from checklist import Checks  # noqa: E402

PROGRAM = "particles01"  # the README's example
check = Checks("run-demo")


def copy_sources(source, target):
    """The sources as a fresh clone has them: no build trees, no outputs."""
    def ignored(directory, names):
        if os.path.abspath(directory) == os.path.abspath(source):
            return [n for n in names if n.startswith("build") or n in (".git", "out")]
        return [n for n in names if n in ("node_modules", "__pycache__")]
    shutil.copytree(source, target, ignore=ignored)


def run_demo(tree):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    return subprocess.run(["./run-demo", PROGRAM], cwd=tree, env=env, capture_output=True, text=True, timeout=600)


def frames_from_tap(tree, first, count, out_dir):
    """The program's frames first .. first + count - 1, each one, saved by the frame tap."""
    build = os.path.join(tree, "build-demo")
    os.makedirs(out_dir)
    with demo_window.VirtualDisplay() as display:
        process = display.launch(os.path.join(build, "bin", PROGRAM), {
            "LD_PRELOAD": os.path.join(build, "tools", "libframe_tap.so"),
            "FRAME_TAP_DIR": out_dir, "FRAME_TAP_SAVE_FROM": str(first), "FRAME_TAP_SAVE_COUNT": str(count),
            "FRAME_TAP_EXIT_AFTER": str(first + count - 1), "FRAME_TAP_STEP_MS": str(capture_demo.CLOCK_STEP_MS)})
        demo_window.wait_exit(process, timeout=300)
        demo_window.stop(process)
    return sorted(glob.glob(os.path.join(out_dir, "frame-*.ppm")))


def main():
    source = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="run-demo-") as work:
        tree = os.path.join(work, "clone")
        copy_sources(source, tree)

        # No display: a screenshot and an animation of every frame in a run of them.
        result = run_demo(tree)
        check(result.returncode == 0, f"runs with no display (status {result.returncode})\n{result.stderr[-2000:]}".rstrip())
        gif = os.path.join(tree, "out", PROGRAM + ".gif")
        png = os.path.join(tree, "out", PROGRAM + ".png")
        check(os.path.abspath(gif) in result.stdout and os.path.abspath(png) in result.stdout,
              "says where the screenshot and the animation are")
        if os.path.exists(gif):
            first, last, picture = capture_demo.frames_of(PROGRAM)
            frames = frames_from_tap(tree, first, last - first + 1, os.path.join(work, "frames"))
            expected_gif = os.path.join(work, "expected.gif")
            demo_window.frames_to_gif(frames, expected_gif, capture_demo.DEMO_DELAY_CS)
            check(open(gif, "rb").read() == open(expected_gif, "rb").read(),
                  f"the animation is the program's frames {first} to {last}, every one of them")
            expected_png = os.path.join(work, "expected.png")
            demo_window.ppm_to_png(os.path.join(work, "frames", f"frame-{picture:06d}.ppm"), expected_png)
            check(open(png, "rb").read() == open(expected_png, "rb").read(), f"the screenshot is frame {picture}")

        # A learner's first edit, with a semicolon missing: the compiler's message is shown.
        source_file = os.path.join(tree, "programs", PROGRAM + ".cpp")
        text = open(source_file).read()
        line = text[:text.index("constexpr int kParticleCount = 1000;")].count("\n") + 1
        with open(source_file, "w") as f:
            f.write(text.replace("constexpr int kParticleCount = 1000;", "constexpr int kParticleCount = 1000", 1))
        result = run_demo(tree)
        check(result.returncode == 1, f"a program that does not compile ends it with status 1 (got {result.returncode})")
        check(f"programs/{PROGRAM}.cpp:{line + 1}" in result.stderr and "error:" in result.stderr,
              f"shows the compiler's error at programs/{PROGRAM}.cpp:{line + 1}")
        check(f"{PROGRAM} did not build" in result.stderr, "says that the program did not build")
        with open(source_file, "w") as f:
            f.write(text)
        result = run_demo(tree)
        check(result.returncode == 0, f"mended, the program builds and runs again (status {result.returncode})")

        # The README's build after ./run-demo: build/ has the tests and the benchmarks.
        check(not os.path.exists(os.path.join(tree, "build")), "leaves build/ to the README's other commands")
        configure = subprocess.run(["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DPARTICLES_BUILD_TESTS=ON"],
                                   cwd=tree, capture_output=True, text=True, timeout=600)
        targets = subprocess.run(["ninja", "-C", "build", "-t", "targets", "all"], cwd=tree, capture_output=True,
                                 text=True, timeout=600).stdout
        check(configure.returncode == 0 and "bin/effect_cost:" in targets,
              "the README's cmake -S . -B build -G Ninja -DPARTICLES_BUILD_TESTS=ON afterwards has build/bin/effect_cost")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
