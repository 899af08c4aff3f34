#!/usr/bin/env python3
# A drawing of N gradient-filled objects (linear and radial, two and three
# stops, some transformed) and M pattern-filled ones, in a grid.
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
m = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
cols = 200
cell = 10
rows = (n + m + cols - 1) // cols
w, h = cols * cell, rows * cell
out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">', "<defs>"]
out.append('<linearGradient id="l2"><stop offset="0" stop-color="#c00"/><stop offset="1" stop-color="#00c"/></linearGradient>')
out.append('<linearGradient id="l3" x2="0" y2="1"><stop offset="0" stop-color="#fc0"/>'
           '<stop offset="0.5" stop-color="#0a0"/><stop offset="1" stop-color="#036"/></linearGradient>')
out.append('<linearGradient id="lt" href="#l2" gradientTransform="rotate(30 0.5 0.5)"/>')
out.append('<radialGradient id="r2"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#393"/></radialGradient>')
out.append('<radialGradient id="rf" fx="0.3" fy="0.3"><stop offset="0" stop-color="#ff0"/>'
           '<stop offset="1" stop-color="#900"/></radialGradient>')
out.append('<pattern id="p" width="4" height="4" patternUnits="userSpaceOnUse">'
           '<rect width="2" height="2" fill="#06c"/><rect x="2" y="2" width="2" height="2" fill="#c60"/></pattern>')
out.append("</defs>")
paints = ["l2", "l3", "lt", "r2", "rf"]
for i in range(n + m):
    x, y = (i % cols) * cell, (i // cols) * cell
    paint = "p" if i >= n else paints[i % len(paints)]
    if i % 2:
        out.append(f'<rect x="{x + 1}" y="{y + 1}" width="8" height="8" fill="url(#{paint})"/>')
    else:
        out.append(f'<circle cx="{x + 5}" cy="{y + 5}" r="4" fill="url(#{paint})"/>')
out.append("</svg>")
print("\n".join(out))
