// The sign-in check at the start of every refresh.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord, REDIRECT_URL } from "./support/fake_cloud.mjs";
import { DEFAULT_TOKEN, usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const connection = (status) => `iCloudに接続できませんでした。(${status}) 設定(config.js)を確認してください。`;

// Each answer to users/current on the first refresh, and where the page ends.
const CASES = [
  { name: "200", answer: { status: 200, body: "{}" }, screen: "list", error: null, queries: 1 },
  { name: "200 with a body that is not JSON", answer: { status: 200, body: "<html>" }, screen: "list", error: null, queries: 1 },
  { name: "421 with redirectURL", answer: { status: 421, body: { redirectURL: REDIRECT_URL } }, screen: "signin", error: null },
  { name: "421 without redirectURL", answer: { status: 421, body: { serverErrorCode: "AUTH" } }, screen: "none", error: connection(421) },
  { name: "421 with an empty redirectURL", answer: { status: 421, body: { redirectURL: "" } }, screen: "none", error: connection(421) },
  {
    name: "421 with an address that is not a web address",
    answer: { status: 421, body: { redirectURL: "file:///etc/passwd" } },
    screen: "none",
    error: connection(421),
  },
  { name: "500 with an empty body", answer: { status: 500, body: "" }, screen: "none", error: connection(500) },
  { name: "401 with JSON null", answer: { status: 401, body: "null" }, screen: "none", error: connection(401) },
];

for (const { name, answer, screen, error, queries = 0 } of CASES) {
  test(`sign-in check answered ${name}`, () =>
    withPage({ setup: ({ cloud }) => cloud.on("users/current", () => answer) }, async (app) => {
      const shown = await app.screen();
      assert.equal(shown.error, error);
      assert.equal(shown.signin, screen === "signin");
      assert.equal(shown.list, screen === "list");
      assert.equal(app.cloud.requestsTo("records/query").length, queries);
      if (screen !== "list") {
        assert.deepEqual(app.bridge.argsOf("set_badge"), [{ count: 0 }]);
        assert.deepEqual(app.bridge.argsOf("set_overlay"), [{ rgba: [], width: 0, height: 0, clear: true }]);
      }
      // The check never forgets the token; only the task query does.
      assert.equal(await app.storedToken(), DEFAULT_TOKEN);
    }));
}

test("a failed check keeps the list; one that gets no answer keeps the badge too", () =>
  withPage({ setup: ({ cloud }) => cloud.records.push(cloudRecord("a", "Milk", 1)) }, async (app) => {
    const listed = await app.screen();
    assert.equal(listed.count, "1件");

    app.cloud.on("users/current", () => ({ status: 500, body: "" }));
    await app.click("#refresh-button");
    assert.deepEqual(await app.screen(), { ...listed, error: connection(500) });
    assert.deepEqual(app.bridge.argsOf("set_badge").at(-1), { count: 0 });

    const badgeCalls = app.bridge.calls.filter((call) => call.name.startsWith("set_")).length;
    app.cloud.on("users/current", () => {
      throw "error sending request for url (https://api.apple-cloudkit.com/): connection refused";
    });
    await app.click("#refresh-button");
    assert.deepEqual(await app.screen(), {
      ...listed,
      error: "iCloudに接続できませんでした: error sending request for url (https://api.apple-cloudkit.com/): connection refused",
    });
    assert.equal(app.bridge.calls.filter((call) => call.name.startsWith("set_")).length, badgeCalls);
    assert.equal(app.cloud.requestsTo("records/query").length, 1);

    // Later refreshes run as usual.
    app.cloud.on("users/current", () => ({ status: 200, body: {} }));
    await app.click("#refresh-button");
    assert.deepEqual(await app.screen(), listed);
  }));

test("a check that gets no answer on the very first refresh shows only the error line", () =>
  withPage(
    {
      setup: ({ cloud }) =>
        cloud.on("users/current", () => {
          throw "timed out";
        }),
    },
    async (app) => {
      assert.deepEqual(await app.screen(), {
        signin: false, list: false, count: "", empty: false, error: "iCloudに接続できませんでした: timed out", rows: [],
      });
      assert.deepEqual(app.bridge.argsOf("set_badge"), []);
    },
  ));
