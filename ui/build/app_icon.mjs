// Draws the depot crest (flame beside a water drop on a rounded tile, the
// same shapes the slips use) into a PNG, so the icon needs no image file.
import { encodePng } from './png.mjs';

const TILE_FROM = [0x08, 0x91, 0xb2];
const TILE_TO = [0x0e, 0x74, 0x90];
const SHAPES = [
  ['M27 16 C32 25 38 31 38 41 C38 50 32 55 26 55 C19 55 15 49 15 41 C15 33 20 29 20 23 C23 25 24 28 24 29 C24 23 25 19 27 16 Z', [0xfb, 0xbf, 0x24]],
  ['M26.5 31 C30 36 33 40 33 45 C33 50 29.5 52 26 52 C22.5 52 20 49 20 45 C20 40 23.5 35 26.5 31 Z', [0xfe, 0xf3, 0xc7]],
  ['M47 18 C51 27 58 35 58 43 C58 50 53 55 47 55 C41 55 36 50 36 43 C36 35 43 27 47 18 Z', [0xff, 0xff, 0xff]],
  ['M47 26 C50 32 54 37 54 43 C54 48 51 51 47 51 C43 51 40 48 40 43 C40 37 44 32 47 26 Z', [0xcf, 0xfa, 0xfe]],
];

// Turns "M x y C x1 y1 x2 y2 x y ... Z" into a polygon of points.
function flattenPath(d) {
  const tokens = d.match(/[MCZ]|-?\d+(\.\d+)?/g);
  const points = [];
  let i = 0;
  let cur = [0, 0];
  const num = () => parseFloat(tokens[i++]);
  while (i < tokens.length) {
    const cmd = tokens[i++];
    if (cmd === 'M') {
      cur = [num(), num()];
      points.push(cur);
    } else if (cmd === 'C') {
      const p1 = [num(), num()];
      const p2 = [num(), num()];
      const p3 = [num(), num()];
      for (let s = 1; s <= 16; s++) {
        const t = s / 16;
        const u = 1 - t;
        points.push([
          u * u * u * cur[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
          u * u * u * cur[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1],
        ]);
      }
      cur = p3;
    }
  }
  return points;
}

function insidePolygon(poly, x, y) {
  let inside = false;
  for (let a = 0, b = poly.length - 1; a < poly.length; b = a++) {
    const [xa, ya] = poly[a];
    const [xb, yb] = poly[b];
    if ((ya > y) !== (yb > y) && x < ((xb - xa) * (y - ya)) / (yb - ya) + xa) inside = !inside;
  }
  return inside;
}

function insideRoundedTile(x, y) {
  const [x0, y0, size, r] = [4, 4, 64, 16];
  if (x < x0 || y < y0 || x > x0 + size || y > y0 + size) return false;
  const cx = Math.min(Math.max(x, x0 + r), x0 + size - r);
  const cy = Math.min(Math.max(y, y0 + r), y0 + size - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

export function drawAppIcon(size = 192) {
  const polys = SHAPES.map(([d, colour]) => [flattenPath(d), colour]);
  const rgba = new Uint8Array(size * size * 4);
  const scale = 72 / size;
  const grid = 4; // 4x4 samples per pixel for smooth edges
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < grid; sy++) {
        for (let sx = 0; sx < grid; sx++) {
          const x = (px + (sx + 0.5) / grid) * scale;
          const y = (py + (sy + 0.5) / grid) * scale;
          if (!insideRoundedTile(x, y)) continue;
          const t = Math.min(Math.max((x + y - 8) / 128, 0), 1);
          let colour = TILE_FROM.map((c, k) => c + (TILE_TO[k] - c) * t);
          for (const [poly, fill] of polys) if (insidePolygon(poly, x, y)) colour = fill;
          r += colour[0]; g += colour[1]; b += colour[2]; a += 1;
        }
      }
      const o = (py * size + px) * 4;
      if (a > 0) {
        rgba[o] = Math.round(r / a);
        rgba[o + 1] = Math.round(g / a);
        rgba[o + 2] = Math.round(b / a);
        rgba[o + 3] = Math.round((255 * a) / (grid * grid));
      }
    }
  }
  return encodePng(size, size, rgba);
}
