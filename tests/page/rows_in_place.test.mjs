// Renders keep each record's row: what a refresh, a copy or a delete changes in the list,
// where the keyboard focus goes, and which screen stays.
import assert from "node:assert/strict";
import test from "node:test";
import { deferred } from "./support/bridge.mjs";
import { cloudRecord, REDIRECT_URL } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const CLIPBOARD = ["clipboard-read", "clipboard-write"];
const fourTasks = ({ cloud }) =>
  (cloud.records = ["A", "B", "C", "D"].map((name, i) => cloudRecord(name, `task ${name}`, i + 1)));

// Records every change under the list from now on, and tags each row node with its title so
// that a later look can tell a kept node from a new one.
function watchList(page) {
  return page.evaluate(() => {
    window.listChanges = [];
    for (const row of document.querySelectorAll("#task-list > li")) row.tag = row.firstChild.textContent;
    new MutationObserver((records) => {
      for (const r of records) {
        window.listChanges.push({
          type: r.type,
          added: [...r.addedNodes].map((n) => n.textContent),
          removed: [...r.removedNodes].map((n) => n.textContent),
        });
      }
    }).observe(document.getElementById("task-list"), { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

const rowTags = (page) => page.evaluate(() => [...document.querySelectorAll("#task-list > li")].map((row) => row.tag ?? null));
const listChanges = (page) => page.evaluate(() => window.listChanges);
const listHTML = (page) => page.evaluate(() => document.getElementById("task-list").innerHTML);

// The list equals the one a fresh page builds from nothing for the same records.
async function expectSameAsRebuild(app) {
  const updated = await listHTML(app.page);
  const records = structuredClone(app.cloud.records);
  await withPage({ setup: ({ cloud }) => (cloud.records = records) }, async (rebuilt) => {
    assert.equal(await listHTML(rebuilt.page), updated);
  });
}

// The focused element as a person would name it: a row's button by row title, or an id.
const focused = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    const row = active.closest("#task-list > li");
    if (row) return `${row.firstChild.textContent} ${active.title}`;
    return active.id || active.tagName;
  });

// The refresh button's click without moving the focus to it, as the timer's refresh would.
async function refresh(app) {
  await app.page.evaluate(() => document.getElementById("refresh-button").click());
  await app.idle();
}

test("a refresh with the same tasks keeps every row node and changes nothing in the list", () =>
  withPage({ setup: fourTasks }, async (app) => {
    await watchList(app.page);
    await refresh(app);
    assert.equal(app.cloud.requestsTo("records/query").length, 2);
    assert.deepEqual(await rowTags(app.page), ["task A", "task B", "task C", "task D"]);
    assert.deepEqual(await listChanges(app.page), []);
  }));

test("a task gone and one new change just those two rows, ending as a rebuild from nothing", () =>
  withPage({ setup: fourTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
    // A copy mark that came and went leaves its button as a fresh one: no empty class.
    await app.pressRowButton(1, 0);
    await app.page.clock.runFor(1500);
    await app.idle();
    await watchList(app.page);
    app.cloud.records.splice(2, 1);
    app.cloud.records.push(cloudRecord("E", "task E", 5));
    await refresh(app);

    assert.deepEqual(await rowTags(app.page), ["task A", "task B", "task D", null]);
    assert.deepEqual(await listChanges(app.page), [
      { type: "childList", added: [], removed: ["task C⧉🗑"] },
      { type: "childList", added: ["task E⧉🗑"], removed: [] },
    ]);
    await expectSameAsRebuild(app);
  }));

test("a refresh during a delete leaves that record's 🗑 disabled until the delete answers", () =>
  withPage({ setup: fourTasks }, async (app) => {
    const held = deferred();
    app.cloud.on("records/modify", () => held.promise);
    await app.pressRowButton(1, 1);
    await refresh(app);
    assert.deepEqual((await app.rowButtons()).map((row) => row.deleteDisabled), [false, true, false, false]);
    // A press on it sends no second delete.
    await app.page.locator("#task-list > li").nth(1).locator("button").nth(1).click({ force: true });
    await app.idle();
    assert.equal(app.cloud.requestsTo("records/modify").length, 1);

    held.resolve({ status: 503, body: "" });
    await app.idle();
    assert.deepEqual((await app.rowButtons()).map((row) => row.deleteDisabled), [false, false, false, false]);
    assert.equal((await app.screen()).error, "削除できませんでした: delete failed: 503");
  }));

// The end of a row action changes the rows but not the screen: a refresh that brought the
// sign-in screen meanwhile keeps it.
for (const { name, act, finish } of [
  {
    name: "a copy mark ending",
    act: (app) => app.pressRowButton(0, 0),
    finish: async (app) => {
      await app.page.clock.runFor(1500);
      await app.idle();
    },
  },
  {
    name: "a delete answering late",
    act: async (app) => {
      app.held = deferred();
      app.cloud.on("records/modify", () => app.held.promise);
      await app.pressRowButton(0, 1);
    },
    finish: async (app) => {
      app.held.resolve({ status: 200, body: {} });
      await app.idle();
    },
  },
]) {
  test(`${name} on the sign-in screen leaves the sign-in screen`, () =>
    withPage({ setup: fourTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
      await act(app);
      app.cloud.on("users/current", () => ({ status: 421, body: { redirectURL: REDIRECT_URL } }));
      await refresh(app);
      assert.deepEqual([(await app.screen()).signin, (await app.screen()).list], [true, false]);
      await finish(app);
      const screen = await app.screen();
      assert.deepEqual([screen.signin, screen.list], [true, false]);
      assert.ok(await app.page.locator("#signin-button").isVisible());
    }));
}

test("the focus stays on its button through a refresh and a copy", () =>
  withPage({ setup: fourTasks, clock: true, permissions: CLIPBOARD }, async (app) => {
    await app.page.locator("#task-list > li").nth(2).locator("button").nth(1).focus();
    await refresh(app);
    assert.equal(await focused(app.page), "task C 削除");
    await app.page.clock.runFor(30_000); // the timer's refresh
    await app.idle();
    assert.equal(await focused(app.page), "task C 削除");

    await app.page.keyboard.press("Shift+Tab");
    await app.page.keyboard.press("Space");
    await app.idle();
    assert.deepEqual((await app.rowButtons()).map((row) => row.copy), ["⧉", "⧉", "✓", "⧉"]);
    assert.equal(await focused(app.page), "task C コピー");
    await app.page.clock.runFor(1500);
    await app.idle();
    assert.equal((await app.rowButtons())[2].copy, "⧉");
    assert.equal(await focused(app.page), "task C コピー");
    await app.page.keyboard.press("Tab");
    assert.equal(await focused(app.page), "task C 削除", "Tab goes on from the same place");
  }));

// When the focused row's record goes, the focus goes to the next row's same button, or to
// the refresh button after the last row.
for (const { name, focus, gone, expected } of [
  { name: "a refresh without the focused record", focus: [1, 1], gone: ["B"], expected: "task C 削除" },
  { name: "a refresh without it and the next one", focus: [1, 0], gone: ["B", "C"], expected: "task D コピー" },
  { name: "a refresh without the last record", focus: [3, 1], gone: ["D"], expected: "refresh-button" },
]) {
  test(`focus after ${name}`, () =>
    withPage({ setup: fourTasks }, async (app) => {
      const [row, button] = focus;
      await app.page.locator("#task-list > li").nth(row).locator("button").nth(button).focus();
      app.cloud.records = app.cloud.records.filter((record) => !gone.includes(record.recordName));
      await refresh(app);
      assert.equal(await focused(app.page), expected);
    }));
}

test("a delete made from the keyboard leaves the focus on the next row's 🗑", () =>
  withPage({ setup: fourTasks }, async (app) => {
    await app.page.locator("#task-list > li").nth(1).locator("button").nth(1).focus();
    await app.page.keyboard.press("Enter");
    await app.idle();
    assert.deepEqual((await app.screen()).rows, ["task A", "task C", "task D"]);
    assert.equal(await focused(app.page), "task C 削除");
  }));

test("records that share a name keep their rows in order, and a refresh ends as a rebuild", () =>
  withPage(
    {
      setup: ({ cloud }) =>
        (cloud.records = [cloudRecord("A", "one", 1), cloudRecord("S", "two", 2), cloudRecord("S", "three", 3), cloudRecord("B", "four", 4)]),
    },
    async (app) => {
      await watchList(app.page);
      await refresh(app);
      assert.deepEqual(await listChanges(app.page), [], "the same records change nothing");
      app.cloud.records.splice(1, 1);
      app.cloud.records[1].fields.CD_title.value = "three, renamed";
      await refresh(app);
      assert.deepEqual((await app.screen()).rows, ["one", "three, renamed", "four"]);
      await expectSameAsRebuild(app);
    },
  ));
