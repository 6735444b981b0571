// The error line is pinned over the bottom rows of a long list: nothing focused may sit
// beneath it, so a person never presses a button they cannot see.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const fortyTasks = ({ cloud }) => (cloud.records = Array.from({ length: 40 }, (_, i) => cloudRecord(`r${i}`, `タスク ${i}`, i)));
// Long enough to wrap over two lines in the window.
const FAILURE = { status: 503, body: { serverErrorCode: "SERVICE UNAVAILABLE, THE SERVICE IS DOWN FOR MAINTENANCE, TRY AGAIN LATER" } };

async function failRefresh(app) {
  app.cloud.on("records/query", () => FAILURE);
  await app.page.evaluate(() => document.getElementById("refresh-button").click());
  await app.idle();
  await app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// How far the focused element reaches under the error line (0 or less: clear of it), and
// whether it is inside the scrolling area at all.
const focusUnderLine = (page) =>
  page.evaluate(() => {
    const focused = document.activeElement.getBoundingClientRect();
    const line = document.getElementById("error-message").getBoundingClientRect();
    const main = document.querySelector("main").getBoundingClientRect();
    return { under: focused.bottom - line.top, above: main.top - focused.top, lineHeight: line.height };
  });

for (const colorScheme of ["light", "dark"]) {
  test(`${colorScheme}: every Tab stop of a long list stays clear of the error line`, () =>
    withPage({ setup: fortyTasks, colorScheme }, async (app) => {
      await failRefresh(app);
      const { lineHeight } = await focusUnderLine(app.page);
      assert.ok(lineHeight > 40, `the line wraps over two lines (${lineHeight} px)`);
      await app.page.focus("#refresh-button");
      for (let stop = 0; stop < 80; stop++) {
        await app.page.keyboard.press("Tab");
        const where = await focusUnderLine(app.page);
        assert.ok(where.under <= 0.5 && where.above <= 0.5, `Tab stop ${stop}: ${JSON.stringify(where)}`);
      }
    }));
}

test("a button focused near the bottom when the line appears is scrolled clear of it", () =>
  withPage({ setup: fortyTasks }, async (app) => {
    await app.page.evaluate(() => {
      const main = document.querySelector("main");
      const rows = document.querySelectorAll(".task-row");
      // The row whose bottom sits at the window's bottom edge: the line will cover it.
      const row = [...rows].find((r) => r.getBoundingClientRect().bottom > main.getBoundingClientRect().bottom - 20);
      row.querySelector("button[title='削除']").focus({ preventScroll: true });
    });
    assert.ok((await focusUnderLine(app.page)).under > -20);
    await failRefresh(app);
    assert.ok((await focusUnderLine(app.page)).under <= 0.5, JSON.stringify(await focusUnderLine(app.page)));
  }));
