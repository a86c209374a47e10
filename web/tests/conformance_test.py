"""The conformance scenes drawn through the layer in headless Chromium (WebGL through SwiftShader),
compared pixel for pixel with the same scenes drawn by GL 1.1 natively (Mesa on Xvfb).

usage: conformance_test.py <conformance-dir> <native-build> <out-dir> [--tolerance PIXELS:CHANNEL]
                           [--scenes NAME ...] [--doc FILE] [--expect-caught PROGRAM ...]

<conformance-dir> holds the web build's conformance_scenes page; <native-build> a default build
tree with bin/conformance_scenes and the frame tap. Each scene is drawn natively in its first
frames (as tools/compare_builds.py draws it) and in the browser after a few frames, and the
pictures are compared: pixels that differ and the largest difference of one colour channel.
Two rasterisers never agree on every edge pixel, so a scene fails (status 1) when more than
PIXELS of either picture have no pixel in the other within one pixel of their place and within
CHANNEL levels (--tolerance, DEFAULT_TOLERANCE below); --doc writes the table into the
"browser conformance" section of that Markdown file. With --expect-caught it is the other way
round: the web builds of the scenes named (each through a layer with one deliberate fault) must
each fail the comparison on the scene given in the same place of --scenes. Both pictures and a picture of where they
differ are kept in <out-dir> for every scene that differs.
"""

import argparse
import concurrent.futures
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chromium  # noqa: E402
import compare_builds  # noqa: E402
import demo_window  # noqa: E402
from demo_page import DemoPage  # noqa: E402
from doc_sections import replace_section  # noqa: E402
from site_server import SiteServer  # noqa: E402

NATIVE_FRAME = 3  # the native frame compared: the scenes draw the same picture in every frame
BROWSER_FRAMES = 3  # frames the page runs before its picture is taken
NATIVE_JOBS = 4  # scenes drawn natively at once, each on an Xvfb of its own
# Two rasterisers (SwiftShader's and llvmpipe's) put an edge on the neighbouring pixel and round
# steep perspective gradients apart by up to 13 levels (measured: the near-plane scene); beyond
# that, 2 pixels of the lines scene (a segment's end) match nothing. Allowed: 4 pixels at 16 levels.
DEFAULT_TOLERANCE = (4, 16)
SECTION = "browser conformance"  # the marked section of --doc this script owns


def native_pictures(build, scenes, work_dir):
    """{scene: PPM bytes} of each scene drawn by GL 1.1."""
    program = os.path.join(build, "bin", "conformance_scenes")

    def draw(name):
        frames = dict(compare_builds.frames_of([program, name], NATIVE_FRAME, False))
        return name, frames[NATIVE_FRAME]

    with concurrent.futures.ThreadPoolExecutor(NATIVE_JOBS) as pool:
        return dict(pool.map(draw, scenes))


def browser_pictures(conformance_dir, jobs):
    """{(program, scene): PPM bytes} of each scene drawn by that web program, and the console's
    complaints."""
    pictures, complaints = {}, []
    with SiteServer(conformance_dir) as url, chromium.Browser() as browser:
        for program, name in jobs:
            demo = DemoPage(browser, f"{url}scene.html?scene={name}&program={program}")
            demo.wait_frames(BROWSER_FRAMES)
            pictures[program, name] = demo.shot().to_ppm()
            complaints += [f"{name}: {level}: {text}" for level, text in demo.console
                           if level in ("error", "warning", "exception")]
            demo.page.send("Page.close")
    return pictures, complaints


def difference(first, second):
    """(pixels that differ, largest difference of one channel) between two PPM pictures."""
    _, _, a = demo_window.read_ppm(first)
    _, _, b = demo_window.read_ppm(second)
    pixels = largest = 0
    for i in range(0, len(a), 3):
        if a[i : i + 3] != b[i : i + 3]:
            pixels += 1
            largest = max(largest, *(abs(a[i + k] - b[i + k]) for k in range(3)))
    return pixels, largest


def tolerance(value):
    """PIXELS:CHANNEL as a pair of ints."""
    pixels, channel = value.split(":")
    return int(pixels), int(channel)


def unmatched(first, second, channel):
    """Pixels of either PPM picture that find no pixel of the other within one pixel of their place
    (a neighbour or the same) and within `channel` levels in every channel: what two rasterisers
    do not explain by putting an edge on the next pixel or rounding a shade."""
    width, height, a = demo_window.read_ppm(first)
    _, _, b = demo_window.read_ppm(second)

    def close(p, q, i, j):
        return all(abs(p[i + k] - q[j + k]) <= channel for k in range(3))

    count = 0
    for p, q in ((a, b), (b, a)):
        for y in range(height):
            for x in range(width):
                i = (y * width + x) * 3
                if close(p, q, i, i):
                    continue
                neighbours = (((y + dy) * width + x + dx) * 3 for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                              if 0 <= x + dx < width and 0 <= y + dy < height)
                if not any(close(p, q, i, j) for j in neighbours):
                    count += 1
    return count


def keep(out_dir, name, native, browser):
    os.makedirs(out_dir, exist_ok=True)
    for suffix, data in (("native", native), ("browser", browser),
                         ("difference", compare_builds.difference_picture(native, browser))):
        ppm = os.path.join(out_dir, f"{name}-{suffix}.ppm")
        with open(ppm, "wb") as file:
            file.write(data)
        demo_window.ppm_to_png(ppm, ppm[:-4] + ".png")
        os.remove(ppm)


def write_doc(path, rows, tolerance):
    text = open(path).read() if os.path.exists(path) else "# The web build\n"
    body = [
        f"Unmatched: pixels of either picture with no pixel of the other within one pixel of their place and "
        f"{tolerance[1]} levels in every channel; the test allows {tolerance[0]} a scene.",
        "",
        "| scene | what it shows | pixels that differ | largest channel difference | unmatched |",
        "|---|---|---|---|---|",
    ]
    body += [f"| `{name}` | {shows} | {pixels:,} | {channel} | {apart:,} |" for name, shows, pixels, channel, apart in rows]
    text = replace_section(text, SECTION, "\n".join(body))
    with open(path, "w") as file:
        file.write(text)


# Scenes a browser is allowed to draw otherwise, and why: they are not compared there.
DRAWN_OTHERWISE = {"line-width": "WebGL draws every line 1 pixel wide, whatever glLineWidth asks"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("conformance_dir")
    parser.add_argument("native_build")
    parser.add_argument("out_dir")
    parser.add_argument("--tolerance", type=tolerance, default=DEFAULT_TOLERANCE,
                        help="PIXELS:CHANNEL: pixels allowed without a match within one pixel and CHANNEL levels")
    parser.add_argument("--scenes", nargs="*")
    parser.add_argument("--doc")
    parser.add_argument("--expect-caught", nargs="+", metavar="PROGRAM")
    args = parser.parse_args()

    listed = dict(compare_builds.scene_list(os.path.join(args.native_build, "bin", "conformance_scenes")))
    scenes = args.scenes or [name for name in listed if name not in DRAWN_OTHERWISE]
    for name, why in DRAWN_OTHERWISE.items():
        if name not in scenes:
            print(f"not compared: {name} ({why})")
    unknown = [name for name in scenes if name not in listed]
    if unknown:
        sys.exit(f"no such scene: {' '.join(unknown)}")
    if args.expect_caught and len(args.expect_caught) != len(scenes):
        sys.exit("--expect-caught needs one scene in --scenes for each program")
    jobs = list(zip(args.expect_caught or ["conformance_scenes"] * len(scenes), scenes))

    with tempfile.TemporaryDirectory() as work_dir:
        native = native_pictures(args.native_build, sorted(set(scenes)), work_dir)
    browser, complaints = browser_pictures(args.conformance_dir, jobs)

    failures, rows = [], []
    for program, name in jobs:
        pixels, channel = difference(native[name], browser[program, name])
        apart = unmatched(native[name], browser[program, name], args.tolerance[1])
        rows.append((name, listed[name], pixels, channel, apart))
        within = apart <= args.tolerance[0]
        if args.expect_caught:
            ok, verdict = not within, f"{program} is caught on {name}" if not within else f"{program} is NOT caught"
        else:
            ok, verdict = within, name
        print(f"{'ok    ' if ok else 'FAILED'} {verdict}: {pixels} pixels differ, largest channel difference "
              f"{channel}; {apart} pixels without a match within one pixel and {args.tolerance[1]} levels")
        if pixels:
            keep(args.out_dir, f"{program}-{name}", native[name], browser[program, name])
        if not ok:
            failures.append(name)
    if complaints:
        print("FAILED console errors or warnings: " + " | ".join(complaints[:5]))
        failures.append("console")
    if args.doc:
        write_doc(args.doc, rows, args.tolerance)

    print(f"conformance in the browser: {'passed' if not failures else 'FAILED: ' + ', '.join(failures)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
