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
  // The longest period a timer holds is 2^31 - 1 ms; a longer one must not wrap to nothing.
  { configured: 2_147_483, periodMs: 2_147_483_000 },
  { configured: 3_000_000, periodMs: 2_147_483_647 },
  { configured: 1e12, periodMs: 2_147_483_647 },
  { configured: Infinity, periodMs: 2_147_483_647 },
]) {
  test(`pollIntervalSeconds ${configured} refreshes every ${periodMs / 1000} s, and keeps on`, () =>
    withPage({ clock: true, config: { pollIntervalSeconds: configured } }, async (app) => {
      assert.equal(checks(app), 1, "one refresh at start");
      // A period the timer cannot hold would wrap to nearly nothing and flood the service.
      await app.page.clock.runFor(1_000);
      await app.idle();
      assert.equal(checks(app), 1, "no refresh within the first second");
      await app.page.clock.runFor(periodMs - 1_001);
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

// WebKitGTK sends two focus events for one activation, after one blur.
test("a focus refreshes only at start or after a blur: one activation, one refresh", () =>
  withPage({}, async (app) => {
    const seen = [];
    for (const events of [["focus"], ["focus"], ["blur", "focus", "focus"], ["blur"], ["blur", "focus"]]) {
      await app.page.evaluate((types) => {
        for (const type of types) window.dispatchEvent(new FocusEvent(type));
      }, events);
      await app.idle();
      seen.push(checks(app));
    }
    assert.deepEqual(seen, [2, 2, 3, 3, 4]);
  }));
