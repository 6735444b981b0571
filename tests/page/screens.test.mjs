// Which screen shows after each kind of refresh, and what survives a failure.
import assert from "node:assert/strict";
import test from "node:test";
import { deferred } from "./support/bridge.mjs";
import { cloudRecord, REDIRECT_URL } from "./support/fake_cloud.mjs";
import { DEFAULT_TOKEN, usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const CLEARED_OVERLAY = { rgba: [], width: 0, height: 0, clear: true };

test("before the first answer only the title bar shows", () => {
  const held = deferred();
  return withPage({ setup: ({ cloud }) => cloud.on("users/current", () => held.promise) }, async (app) => {
    assert.deepEqual(await app.screen(), {
      signin: false, list: false, count: "", empty: false, error: null, rows: [],
    });
    held.resolve({ status: 200, body: {} });
    await app.idle();
    assert.equal((await app.screen()).list, true);
  });
});

test("no tasks: empty count, the empty message, badge 0 and the overlay cleared", () =>
  withPage({}, async (app) => {
    assert.deepEqual(await app.screen(), {
      signin: false, list: true, count: "", empty: true, error: null, rows: [],
    });
    assert.equal(
      await app.text("empty-message"),
      "タスクはありません。iPhoneまたはApple Watchから追加すると、ここに表示されます。",
    );
    assert.deepEqual(app.bridge.argsOf("set_badge"), [{ count: 0 }]);
    assert.deepEqual(app.bridge.argsOf("set_overlay"), [CLEARED_OVERLAY]);
  }));

for (const { count, text } of [{ count: 1, text: "1件" }, { count: 3, text: "3件" }]) {
  test(`${count} task(s): the count reads ${text} and the empty message hides`, () =>
    withPage(
      {
        setup: ({ cloud }) => {
          for (let i = 0; i < count; i++) cloud.records.push(cloudRecord(`r${i}`, `task ${i}`, i));
        },
      },
      async (app) => {
        const screen = await app.screen();
        assert.equal(screen.count, text);
        assert.equal(screen.empty, false);
        assert.equal(screen.rows.length, count);
        assert.deepEqual(app.bridge.argsOf("set_badge"), [{ count }]);
      },
    ));
}

test("a failed query after a good one keeps the old list and shows the error line", () =>
  withPage(
    { setup: ({ cloud }) => (cloud.records = [cloudRecord("a", "Milk", 1), cloudRecord("b", "Eggs", 2)]) },
    async (app) => {
      const before = await app.screen();
      const badgeCalls = app.bridge.argsOf("set_badge").length;
      app.cloud.on("records/query", () => ({ status: 503, body: { serverErrorCode: "SERVICE_UNAVAILABLE" } }));
      await app.click("#refresh-button");
      assert.deepEqual(await app.screen(), {
        ...before,
        error: "タスクを読み込めませんでした: query failed: SERVICE_UNAVAILABLE",
      });
      assert.equal(app.bridge.argsOf("set_badge").length, badgeCalls, "badge untouched");

      // The next refresh hides the error line at its start.
      app.cloud.on("records/query", (request) => app.cloud.answerQuery(request));
      await app.click("#refresh-button");
      assert.equal((await app.screen()).error, null);
    },
  ));

test("a 421 on the query forgets the token and the second cycle shows the sign-in screen", () =>
  withPage({ setup: ({ cloud }) => cloud.records.push(cloudRecord("a", "Milk", 1)) }, async (app) => {
    assert.equal((await app.screen()).list, true);
    app.cloud.on("records/query", () => ({ status: 421, body: { serverErrorCode: "AUTHENTICATION_REQUIRED" } }));
    app.cloud.requests.length = 0;
    await app.click("#refresh-button");

    const screen = await app.screen();
    assert.equal(screen.signin, true);
    assert.equal(screen.list, false);
    assert.equal(screen.error, null);
    assert.equal(await app.storedToken(), null);
    const checks = app.cloud.requestsTo("users/current");
    assert.equal(checks.length, 2, "a second cycle ran");
    assert.equal(checks[0].query.ckWebAuthToken, DEFAULT_TOKEN);
    assert.equal(checks[1].query.ckWebAuthToken, undefined, "the second cycle goes without the token");
    assert.equal(app.cloud.requestsTo("records/query").length, 1);
    assert.deepEqual(app.bridge.argsOf("set_badge").at(-1), { count: 0 });
    assert.deepEqual(app.bridge.argsOf("set_overlay").at(-1), CLEARED_OVERLAY);
  }));

test("a service that answers 421 to every query is asked only twice per refresh", () =>
  withPage(
    {
      setup: ({ cloud }) => {
        cloud.on("users/current", () => ({ status: 200, body: {} }));
        cloud.on("records/query", () => ({ status: 421, body: {} }));
      },
    },
    async (app) => {
      assert.equal(app.cloud.requestsTo("records/query").length, 2);
      assert.equal((await app.screen()).error, "タスクを読み込めませんでした: auth");
    },
  ));

test("without a stored token the first refresh ends on the sign-in screen", () =>
  withPage({ token: null }, async (app) => {
    const screen = await app.screen();
    assert.equal(screen.signin, true);
    assert.equal(screen.list, false);
    assert.equal(app.cloud.requestsTo("records/query").length, 0);
    assert.equal(app.cloud.requestsTo("users/current")[0].query.ckWebAuthToken, undefined);
    assert.ok(REDIRECT_URL);
  }));

// The error line follows the list in the document, yet stays on screen above a long list.
for (const colorScheme of ["light", "dark"]) {
  test(`with 50 rows a failed refresh shows its error line in view (${colorScheme})`, () =>
    withPage(
      {
        colorScheme,
        setup: ({ cloud }) => {
          for (let i = 0; i < 50; i++) cloud.records.push(cloudRecord(`r${i}`, `task ${i}`, i));
        },
      },
      async (app) => {
        app.cloud.on("records/query", () => ({ status: 503, body: { serverErrorCode: "SERVICE_UNAVAILABLE" } }));
        await app.click("#refresh-button");
        const seen = () =>
          app.page.evaluate(() => {
            const line = document.getElementById("error-message");
            const box = line.getBoundingClientRect();
            const main = document.querySelector("main").getBoundingClientRect();
            // What a person sees at the line's middle, and whether all of it lies in view.
            const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
            return {
              rows: document.querySelectorAll("#task-list > li").length,
              inView: box.height > 0 && box.top >= main.top && box.bottom <= Math.min(main.bottom, innerHeight),
              onTop: hit === line,
              lastChild: document.querySelector("main").lastElementChild === line,
            };
          });
        const expected = { rows: 50, inView: true, onTop: true, lastChild: true };
        assert.deepEqual(await seen(), expected, "at the top of the list");
        await app.page.evaluate(() => document.querySelector("main").scrollTo(0, 1e6));
        assert.deepEqual(await seen(), expected, "at the end of the list");
      },
    ));
}

test("a refresh of a long, scrolled list leaves the same rows in view", () =>
  withPage(
    {
      // Every seventh title wraps over several lines, so rows differ in height.
      setup: ({ cloud }) =>
        (cloud.records = Array.from({ length: 300 }, (_, i) =>
          cloudRecord(`r${i}`, i % 7 === 3 ? `${"長いタスクの題名 ".repeat(12)}${i}` : `タスク ${i}`, i))),
    },
    async (app) => {
      const inView = () =>
        app.page.evaluate(() => {
          const main = document.querySelector("main");
          const box = main.getBoundingClientRect();
          const row = document.elementFromPoint(box.left + 40, box.top + box.height / 2).closest("li");
          return { scrollTop: main.scrollTop, scrollHeight: main.scrollHeight, row: row.firstChild.textContent };
        });
      await app.page.evaluate(() => {
        const main = document.querySelector("main");
        main.scrollTop = main.scrollHeight / 2;
      });
      await app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
      const before = await inView();
      await app.click("#refresh-button");
      await app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
      assert.equal(app.cloud.requestsTo("records/query").length, 4, "the refresh read the list again");
      assert.deepEqual(await inView(), before);
    },
  ));
