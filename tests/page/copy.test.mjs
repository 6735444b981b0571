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

test("copying A then B within 1500 ms moves the mark; A's timer leaves B's mark alone", () =>
  withPage({ setup: twoTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
    assert.deepEqual(await app.rowButtons(), [
      { copy: "⧉", copyClass: "", deleteDisabled: false },
      { copy: "⧉", copyClass: "", deleteDisabled: false },
    ]);
    await app.pressRowButton(0, 0);
    assert.equal(await app.page.evaluate(() => navigator.clipboard.readText()), "Milk");
    assert.deepEqual(await marks(app), [true, false]);

    await app.page.clock.runFor(1000);
    await app.pressRowButton(1, 0);
    assert.equal(await app.page.evaluate(() => navigator.clipboard.readText()), "Eggs");
    assert.deepEqual(await marks(app), [false, true]);

    await app.page.clock.runFor(500); // A's timer is due: it does nothing
    assert.deepEqual(await marks(app), [false, true]);
    await app.page.clock.runFor(999);
    assert.deepEqual(await marks(app), [false, true]);
    await app.page.clock.runFor(1); // 1500 ms after B's copy
    assert.deepEqual(await marks(app), [false, false]);
    assert.equal((await app.screen()).error, null);
  }));

test("copying the same task twice ends its mark 1500 ms after the first copy", () =>
  withPage({ setup: twoTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
    await app.pressRowButton(0, 0);
    await app.page.clock.runFor(1000);
    await app.pressRowButton(0, 0);
    await app.page.clock.runFor(499);
    assert.deepEqual(await marks(app), [true, false]);
    await app.page.clock.runFor(1);
    assert.deepEqual(await marks(app), [false, false]);
  }));

// Replaces the clipboard ways before the page runs: writeText's outcome and the
// copy command's, recording what the command saw selected.
function clipboardScript(writeText, command) {
  return {
    content: `(() => {
      window.copyCommands = [];
      const writeText = ${JSON.stringify(writeText)};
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
        if (${JSON.stringify(command)} === "throws") throw new Error("copy refused");
        return ${JSON.stringify(command)} === "copies";
      };
    })();`,
  };
}

for (const { name, writeText, command, copied } of [
  { name: "the clipboard refuses; the copy command works", writeText: "rejects", command: "copies", copied: true },
  { name: "no clipboard interface; the copy command works", writeText: "missing", command: "copies", copied: true },
  { name: "both ways fail", writeText: "rejects", command: "fails", copied: false },
  { name: "the clipboard refuses and the copy command throws", writeText: "rejects", command: "throws", copied: false },
]) {
  test(`fallback: ${name}`, () =>
    withPage({ setup: twoTasks, initScripts: [clipboardScript(writeText, command)] }, async (app) => {
      await app.pressRowButton(1, 0);
      const commands = await app.page.evaluate(() => window.copyCommands);
      assert.deepEqual(commands, [{ name: "copy", field: "TEXTAREA", selected: "Eggs", attached: true }]);
      assert.equal(await app.page.evaluate(() => document.querySelectorAll("textarea").length), 0, "field removed");
      assert.deepEqual(await marks(app), [false, copied]);
      assert.equal((await app.screen()).error, copied ? null : "コピーできませんでした。");
    }));
}
