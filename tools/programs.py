"""The 22 programs, one row each, for the scripts that run them all."""

# name, what it shows, pool, primitive, and for the gallery: the first saved frame and the frames
# between two saved ones (the timed programs move little from one frame to the next)
PROGRAMS = [
    ("particles01", "tumbling fountain of points", 1000, "points", 300, 1),
    ("particles02", "tumbling fountain of textured squares", 100, "quads", 300, 1),
    ("particles03", "flat fountain of squares pushed towards +x", 50, "quads", 300, 1),
    ("particles04", "flat fountain joined into one line loop", 50, "line loop", 300, 1),
    ("particles05", "linked fountain: particles joined in pairs", 100, "lines", 300, 1),
    ("particles06", "linked fountain: pink triangles", 100, "triangles", 300, 1),
    ("particles07", "linked fountain: triangles coloured from launch values", 100, "triangles", 300, 1),
    ("particles08", "tumbling cone fountain", 1000, "points", 300, 1),
    ("particles09", "cone fountain, a flatter cone per particle", 1000, "points", 300, 1),
    ("particles10", "cone points coloured by the clock, no blending", 1000, "points", 300, 1),
    ("particles11", "clock-coloured cone dimming with age, wide view", 1000, "points", 300, 1),
    ("particles12", "streaks relaunched together every 50 frames", 1000, "lines", 300, 1),
    ("particles13", "streaks spread out of plane, fading by height", 1000, "lines", 300, 1),
    ("particles14", "particles13 with 10000 streaks", 10000, "lines", 300, 1),
    ("particles15", "timed streak jet from the launch arc", 1000, "lines", 200, 8),
    ("particles16", "timed streak jet from the origin, 160° view", 1000, "lines", 200, 8),
    ("particles17", "timed streak jet from the origin, as particles16", 1000, "lines", 200, 8),
    ("particles18", "bars from the origin to each particle", 100, "quads", 200, 8),
    ("particles19", "squares relaunched in lock-step", 100, "quads", 200, 8),
    ("particles20", "20 squares growing with age", 20, "quads", 200, 8),
    ("particles21", "square jet turning about the view axis", 100, "quads", 200, 8),
    ("particles22", "as particles21, faded squares keeping their size", 100, "quads", 200, 8),
]

NAMES = [row[0] for row in PROGRAMS]
