"""Test of the frames the picture comparison reads through a pipe: they are the program's frames
1, 2, 3, ... as the frame tap saves them into files, each once and in order.

usage: frame_stream_test.py <program>
"""

import glob
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import compare_builds  # noqa: E402
import demo_window  # noqa: E402
from checklist import Checks  # noqa: E402

FRAMES = 40  # frames compared; particles05 draws a new picture in each of them


def frames_in_files(program, count, out_dir):
    with demo_window.VirtualDisplay() as display:
        process = display.launch(program, {
            "LD_PRELOAD": os.path.join(os.path.dirname(os.path.dirname(program)), "tools", "libframe_tap.so"),
            "FRAME_TAP_DIR": out_dir, "FRAME_TAP_SAVE_FROM": "1", "FRAME_TAP_SAVE_COUNT": str(count),
            "FRAME_TAP_EXIT_AFTER": str(count)})
        demo_window.wait_exit(process, timeout=300)
        demo_window.stop(process)
    return [open(path, "rb").read() for path in sorted(glob.glob(os.path.join(out_dir, "frame-*.ppm")))]


def main():
    program = sys.argv[1]
    check = Checks(os.path.basename(program) + " through a pipe")
    streamed = list(compare_builds.frames_of([program], FRAMES, timed=False))
    with tempfile.TemporaryDirectory() as out_dir:
        saved = frames_in_files(program, FRAMES, out_dir)
    check([frame for frame, _ in streamed] == list(range(1, FRAMES + 1)), f"frames 1 to {FRAMES}, in order")
    check(len(saved) == FRAMES and [picture for _, picture in streamed] == saved,
          "each the same picture, byte for byte, as the frame saved into a file")
    check(len(set(saved)) == FRAMES, "no two of them alike: each is a frame of its own")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
