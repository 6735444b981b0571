// When refreshes happen: at start, on the timer, on focus and on the refresh button.
import assert from "node:assert/strict";
import test from "node:test";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const checks = (app) => app.cloud.requestsTo("users/current").length;

for (const { configured, periodMs } of [
  { configured: 5, periodMs: 10_000 },
  { configured: 10, periodMs: 10_000 },
  { configured: 30, periodMs: 30_000 },
  { configured: 45, periodMs: 45_000 },
]) {
  test(`pollIntervalSeconds ${configured} refreshes every ${periodMs / 1000} s, and keeps on`, () =>
    withPage({ clock: true, config: { pollIntervalSeconds: configured } }, async (app) => {
      assert.equal(checks(app), 1, "one refresh at start");
      await app.page.clock.runFor(periodMs - 1);
      await app.idle();
      assert.equal(checks(app), 1);
      await app.page.clock.runFor(1);
      await app.idle();
      assert.equal(checks(app), 2);
      await app.page.clock.runFor(2 * periodMs);
      await app.idle();
      assert.equal(checks(app), 4, "the timer is never stopped");
    }));
}

test("the timer keeps running on the sign-in screen and after failures", () =>
  withPage(
    { clock: true, token: null, setup: ({ cloud }) => cloud.on("records/query", () => ({ status: 500, body: "" })) },
    async (app) => {
      await app.page.clock.runFor(90_000);
      await app.idle();
      assert.equal(checks(app), 4);
    },
  ));

test("window focus and the refresh button each run a refresh", () =>
  withPage({}, async (app) => {
    assert.equal(checks(app), 1);
    await app.page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
    await app.idle();
    assert.equal(checks(app), 2);
    await app.click("#refresh-button");
    assert.equal(checks(app), 3);
    assert.equal(app.cloud.requestsTo("records/query").length, 3);
  }));
