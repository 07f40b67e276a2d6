// WebDriver's own screenshot of the main window, as any WebDriver client takes it: launched with
// --automation alone, without the harness's choice of rendering.

import assert from "node:assert/strict";
import zlib from "node:zlib";

// Width, height and the number of distinct colours of an 8-bit RGB or RGBA PNG.
function readPng(png) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.ok(png.length > 33 && png.subarray(0, 8).equals(signature), "the screenshot is a PNG");
  assert.equal(png.toString("latin1", 12, 16), "IHDR");
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const [depth, type, , , interlace] = png.subarray(24, 29);
  assert.ok(depth === 8 && (type === 2 || type === 6) && interlace === 0, `a PNG of depth ${depth}, type ${type}`);
  const idat = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") idat.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const data = zlib.inflateSync(Buffer.concat(idat));
  const bpp = type === 6 ? 4 : 3;
  const stride = width * bpp;
  let previous = Buffer.alloc(stride);
  const colours = new Set();
  for (let y = 0; y < height; y++) {
    const filter = data[y * (stride + 1)];
    const row = Buffer.from(data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? row[i - bpp] : 0;
      const b = previous[i];
      const c = i >= bpp ? previous[i - bpp] : 0;
      const p = a + b - c;
      const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      row[i] = (row[i] + [0, a, b, (a + b) >> 1, paeth][filter]) & 0xff;
    }
    for (let i = 0; i < stride && colours.size < 1000; i += bpp) colours.add(row.readUIntBE(i, 3));
    previous = row;
  }
  return { width, height, colours: colours.size };
}

export default [
  {
    name: "the main window answers WebDriver's screenshot with a PNG of its size",
    async run(t) {
      const app = await t.launch({ env: { VORLO_ACCELERATION: undefined } });
      // A still page: the shots must not depend on a repaint that happens to be under way.
      await app.settle();
      const s = app.session;
      const view = await s.execute("return [innerWidth, innerHeight, devicePixelRatio];");
      // Twice: each shot waits for a frame of its own. One answers within a second or two; the
      // time-out leaves room for a loaded machine.
      for (const attempt of [1, 2]) {
        const png = Buffer.from(await s.cmd("GET", "/screenshot", undefined, 30000), "base64");
        const shot = readPng(png);
        assert.deepEqual([shot.width, shot.height], [Math.round(view[0] * view[2]), Math.round(view[1] * view[2])],
          `shot ${attempt} has the window's size`);
        // The welcome screen's text, logo and buttons, not the page background alone.
        assert.ok(shot.colours > 50, `shot ${attempt} holds ${shot.colours} colours`);
      }
    },
  },
];
