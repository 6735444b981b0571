// Copying a title: the clipboard ways, and the copy mark's 1500 ms on the fake clock.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const twoTasks = ({ cloud }) => (cloud.records = [cloudRecord("A", "Milk", 1), cloudRecord("B", "Eggs", 2)]);
const CLIPBOARD = ["clipboard-read", "clipboard-write"];

// Which row carries the copy mark, as the row buttons show it.
async function marks(app) {
  return (await app.rowButtons()).map(({ copy, copyClass }) => {
    assert.ok((copy === "✓") === (copyClass === "copied"), "glyph and class agree");
    return copy === "✓";
  });
}

// The clipboard answers on its own time, not through the bridge: give it a moment.
async function expectMarks(app, expected) {
  await app.waitFor(async () => JSON.stringify(await marks(app)) === JSON.stringify(expected), "the copy mark").catch(() => {});
  assert.deepEqual(await marks(app), expected);
}

test("copying A then B within 1500 ms moves the mark; A's timer leaves B's mark alone", () =>
  withPage({ setup: twoTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
    assert.deepEqual(await app.rowButtons(), [
      { copy: "⧉", copyClass: "", deleteDisabled: false },
      { copy: "⧉", copyClass: "", deleteDisabled: false },
    ]);
    await app.pressRowButton(0, 0);
    assert.equal(await app.page.evaluate(() => navigator.clipboard.readText()), "Milk");
    await expectMarks(app, [true, false]);

    await app.page.clock.runFor(1000);
    await app.pressRowButton(1, 0);
    assert.equal(await app.page.evaluate(() => navigator.clipboard.readText()), "Eggs");
    await expectMarks(app, [false, true]);

    await app.page.clock.runFor(500); // A's timer is due: it does nothing
    await expectMarks(app, [false, true]);
    await app.page.clock.runFor(999);
    await expectMarks(app, [false, true]);
    await app.page.clock.runFor(1); // 1500 ms after B's copy
    await expectMarks(app, [false, false]);
    assert.equal((await app.screen()).error, null);
  }));

test("copying the same task twice ends its mark 1500 ms after the first copy", () =>
  withPage({ setup: twoTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
    await app.pressRowButton(0, 0);
    await app.page.clock.runFor(1000);
    await app.pressRowButton(0, 0);
    await app.page.clock.runFor(499);
    await expectMarks(app, [true, false]);
    await app.page.clock.runFor(1);
    await expectMarks(app, [false, false]);
  }));

// Replaces the clipboard ways: writeText's outcome and the copy command's,
// recording what the command saw selected. The page looks both up at each copy.
function replaceClipboard([writeText, command]) {
  window.copyCommands = [];
  if (writeText === "missing") {
    Object.defineProperty(navigator, "clipboard", { value: undefined });
  } else if (writeText === "rejects") {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("denied", "NotAllowedError"));
  }
  document.execCommand = (name) => {
    const field = document.activeElement;
    window.copyCommands.push({
      name,
      field: field && field.tagName,
      selected: field && field.value.slice(field.selectionStart, field.selectionEnd),
      attached: Boolean(field && field.isConnected),
    });
    if (command === "throws") throw new Error("copy refused");
    return command === "copies";
  };
}

for (const { name, writeText, command, copied } of [
  { name: "the clipboard refuses; the copy command works", writeText: "rejects", command: "copies", copied: true },
  { name: "no clipboard interface; the copy command works", writeText: "missing", command: "copies", copied: true },
  { name: "both ways fail", writeText: "rejects", command: "fails", copied: false },
  { name: "the clipboard refuses and the copy command throws", writeText: "rejects", command: "throws", copied: false },
]) {
  test(`fallback: ${name}`, () =>
    withPage({ setup: twoTasks }, async (app) => {
      await app.page.evaluate(replaceClipboard, [writeText, command]);
      await app.pressRowButton(1, 0);
      const commands = await app.page.evaluate(() => window.copyCommands);
      assert.deepEqual(commands, [{ name: "copy", field: "TEXTAREA", selected: "Eggs", attached: true }]);
      assert.equal(await app.page.evaluate(() => document.querySelectorAll("textarea").length), 0, "field removed");
      await expectMarks(app, [false, copied]);
      assert.equal((await app.screen()).error, copied ? null : "コピーできませんでした。");
    }));
}
