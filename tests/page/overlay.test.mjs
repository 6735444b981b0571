// The badge and the drawn overlay icon: the pixels sent, not the drawing calls.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const nTasks = (n) => ({ cloud }) => {
  for (let i = 0; i < n; i++) cloud.records.push(cloudRecord(`r${i}`, `t${i}`, i));
};

const pixel = (rgba, x, y) => rgba.slice((y * 32 + x) * 4, (y * 32 + x) * 4 + 4);

// Rows that hold a clearly white, opaque pixel: the label's height.
function whiteRows(rgba) {
  const rows = new Set();
  for (let y = 0; y < 32; y++) {
    for (let x = 0; x < 32; x++) {
      const [r, g, b, a] = pixel(rgba, x, y);
      if (a === 255 && r > 230 && g > 230 && b > 230) rows.add(y);
    }
  }
  return rows.size === 0 ? 0 : Math.max(...rows) - Math.min(...rows) + 1;
}

async function overlayOf(n) {
  let sent;
  let badge;
  await withPage({ setup: nTasks(n) }, async (app) => {
    [badge] = app.bridge.argsOf("set_badge");
    [sent] = app.bridge.argsOf("set_overlay");
  });
  return { badge, sent };
}

test("the overlay icon: a red disc, transparent corners, a white label, colour not premultiplied", async () => {
  const { badge, sent } = await overlayOf(5);
  assert.deepEqual(badge, { count: 5 });
  assert.deepEqual([sent.width, sent.height, sent.clear, sent.rgba.length], [32, 32, false, 4096]);
  assert.ok(sent.rgba.every((byte) => Number.isInteger(byte) && byte >= 0 && byte <= 255));
  for (const [x, y] of [[0, 0], [31, 0], [0, 31], [31, 31]]) assert.equal(pixel(sent.rgba, x, y)[3], 0, `corner ${x},${y}`);
  for (const [x, y] of [[16, 2], [2, 16], [29, 16], [16, 29]]) {
    assert.deepEqual(pixel(sent.rgba, x, y), [0xe0, 0x39, 0x2b, 255], `disc at ${x},${y}`);
  }
  assert.ok(whiteRows(sent.rgba) > 0, "white label pixels");
  // Half-covered edge pixels keep the disc's colour at full strength.
  const edge = [];
  for (let i = 0; i < 4096; i += 4) if (sent.rgba[i + 3] >= 64 && sent.rgba[i + 3] < 200) edge.push(sent.rgba.slice(i, i + 4));
  assert.ok(edge.length > 0, "anti-aliased edge pixels");
  for (const [r, g, b] of edge) {
    assert.ok(Math.abs(r - 0xe0) <= 8 && Math.abs(g - 0x39) <= 8 && Math.abs(b - 0x2b) <= 8, `edge ${r},${g},${b}`);
  }
});

test("100 tasks: the badge gets 100, the label is the smaller 99+; 99 tasks: the larger 99", async () => {
  const hundred = await overlayOf(100);
  const ninetyNine = await overlayOf(99);
  assert.deepEqual(hundred.badge, { count: 100 });
  assert.deepEqual(ninetyNine.badge, { count: 99 });
  const small = whiteRows(hundred.sent.rgba);
  const large = whiteRows(ninetyNine.sent.rgba);
  // Digits of 12px stand about 9 pixels tall, of 16px about 12.
  assert.ok(small >= 6 && small <= 10, `99+ label is ${small} rows tall`);
  assert.ok(large >= 10 && large <= 14, `99 label is ${large} rows tall`);
  assert.ok(large > small);
});

test("a failing set_badge or set_overlay changes nothing on screen", () =>
  withPage(
    {
      setup: (parts) => {
        nTasks(2)(parts);
        parts.bridge.on("set_badge", () => Promise.reject("badge: no launcher"));
        parts.bridge.on("set_overlay", () => Promise.reject("overlay: unsupported"));
      },
    },
    async (app) => {
      const screen = await app.screen();
      assert.equal(screen.count, "2件");
      assert.equal(screen.error, null);
    },
  ));
