"""The 22 programs, one row each, for the scripts that run them all."""

# name, what it shows, pool, primitive, and for the gallery (frames counted from 1, 16 ms of
# clock apiece): the frame of the picture, the first frame of the animation and the frames between
# two of its pictures
PROGRAMS = [
    ("particles01", "tumbling fountain of points", 1000, "points", 101, 101, 1),
    ("particles02", "tumbling fountain of textured squares", 100, "quads", 101, 101, 1),
    ("particles03", "flat fountain of squares pushed towards +x", 50, "quads", 421, 421, 1),
    ("particles04", "flat fountain joined into one line loop", 50, "line loop", 411, 411, 1),
    ("particles05", "linked fountain: particles joined in pairs", 100, "lines", 241, 241, 1),
    ("particles06", "linked fountain: pink triangles", 100, "triangles", 251, 251, 1),
    ("particles07", "linked fountain: triangles coloured from launch values", 100, "triangles", 251, 251, 1),
    ("particles08", "tumbling cone fountain", 1000, "points", 591, 591, 1),
    ("particles09", "cone fountain, a flatter cone per particle", 1000, "points", 591, 591, 1),
    ("particles10", "cone points coloured by the clock, no blending", 1000, "points", 601, 601, 1),
    ("particles11", "clock-coloured cone dimming with age, wide view", 1000, "points", 681, 681, 1),
    ("particles12", "streaks relaunched together every 50 frames", 1000, "lines", 541, 541, 1),
    ("particles13", "streaks spread out of plane, fading by height", 1000, "lines", 601, 601, 1),
    ("particles14", "particles13 with 10000 streaks", 10000, "lines", 601, 601, 1),
    ("particles15", "timed streak jet from the launch arc", 1000, "lines", 91, 61, 1),
    ("particles16", "timed streak jet from the origin, 160° view", 1000, "lines", 61, 31, 1),
    ("particles17", "timed streak jet from the origin, as particles16", 1000, "lines", 61, 31, 1),
    ("particles18", "bars from the origin to each particle", 100, "quads", 296, 200, 2),
    ("particles19", "squares relaunched in lock-step", 100, "quads", 226, 130, 2),
    ("particles20", "20 squares growing with age", 20, "quads", 186, 90, 2),
    ("particles21", "square jet turning about the view axis", 100, "quads", 46, 46, 2),
    ("particles22", "as particles21, faded squares keeping their size", 100, "quads", 48, 46, 2),
]

NAMES = [row[0] for row in PROGRAMS]
