#!/usr/bin/env python3
"""An SVG of N paths: filled and stroked curves, lines and arcs in many
colours, deterministic (a fixed linear congruential sequence)."""
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
state = 12345


def rnd(k):
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return state % k


out = ['<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="800" viewBox="0 0 1000 800">']
for i in range(n):
    x, y = rnd(1000), rnd(800)
    kind = i % 3
    colour = "#%02x%02x%02x" % (rnd(256), rnd(256), rnd(256))
    if kind == 0:
        d = "M%d %d c %d %d %d %d %d %d z" % (x, y, rnd(40) - 20, rnd(40) - 20, rnd(40) - 20, rnd(40), rnd(40), rnd(20))
        out.append('<path d="%s" fill="%s" stroke="black" stroke-width="0.5"/>' % (d, colour))
    elif kind == 1:
        d = "M%d %d l %d %d h %d v %d" % (x, y, rnd(30), rnd(30), rnd(20) - 10, rnd(20) - 10)
        out.append('<path d="%s" fill="none" stroke="%s" stroke-width="%d"/>' % (d, colour, 1 + rnd(3)))
    else:
        d = "M%d %d a %d %d 0 1 1 %d %d z" % (x, y, 5 + rnd(10), 5 + rnd(10), rnd(10), rnd(10))
        out.append('<path d="%s" fill="%s"/>' % (d, colour))
out.append("</svg>")
print("\n".join(out))
