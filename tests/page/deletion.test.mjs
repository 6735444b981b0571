// Deleting one task from its row.
import assert from "node:assert/strict";
import test from "node:test";
import { deferred } from "./support/bridge.mjs";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const twoTasks = ({ cloud }) => (cloud.records = [cloudRecord("R-1", "Milk", 1), cloudRecord("R-2", "Eggs", 2)]);

test("a deletion sends the exact body, and a 200 removes the row whatever the body says", () =>
  withPage({ setup: twoTasks }, async (app) => {
    const held = deferred();
    app.cloud.on("records/modify", () => held.promise);
    await app.pressRowButton(0, 1);
    assert.equal((await app.rowButtons())[0].deleteDisabled, true, "disabled while under way");

    const [request] = app.cloud.requestsTo("records/modify");
    assert.equal(request.method, "POST");
    assert.equal(
      request.bodyText,
      '{"zoneID":{"zoneName":"com.apple.coredata.cloudkit.zone"},' +
        '"operations":[{"operationType":"forceDelete","record":{"recordName":"R-1"}}]}',
    );
    held.resolve({ status: 200, body: { records: [{ recordName: "R-1", serverErrorCode: "NOT_FOUND" }] } });
    await app.idle();

    const screen = await app.screen();
    assert.deepEqual(screen.rows, ["Eggs"]);
    assert.equal(screen.count, "1件");
    assert.equal(app.cloud.requestsTo("records/query").length, 1, "nothing fetched again");
    assert.deepEqual(app.bridge.argsOf("set_badge").at(-1), { count: 1 });
    assert.equal(app.bridge.argsOf("set_overlay").at(-1).clear, false);
  }));

test("deleting the last task shows the empty list and clears the badge", () =>
  withPage({ setup: ({ cloud }) => cloud.records.push(cloudRecord("R-1", "Milk", 1)) }, async (app) => {
    await app.pressRowButton(0, 1);
    const screen = await app.screen();
    assert.deepEqual([screen.rows, screen.count, screen.empty], [[], "", true]);
    assert.deepEqual(app.bridge.argsOf("set_badge").at(-1), { count: 0 });
    assert.equal(app.bridge.argsOf("set_overlay").at(-1).clear, true);
  }));

for (const { name, answer, reason } of [
  { name: "409 with a serverErrorCode", answer: { status: 409, body: { serverErrorCode: "CONFLICT" } }, reason: "delete failed: CONFLICT" },
  { name: "500 with an empty body", answer: { status: 500, body: "" }, reason: "delete failed: 500" },
  { name: "a relay failure", answer: "relay: connection reset", reason: "relay: connection reset" },
]) {
  test(`a deletion answered ${name} keeps the row and enables its button again`, () =>
    withPage({ setup: twoTasks }, async (app) => {
      app.cloud.on("records/modify", () => {
        if (typeof answer === "string") throw answer;
        return answer;
      });
      const badgeCalls = app.bridge.argsOf("set_badge").length;
      await app.pressRowButton(1, 1);
      const screen = await app.screen();
      assert.deepEqual(screen.rows, ["Milk", "Eggs"]);
      assert.equal(screen.error, `削除できませんでした: ${reason}`);
      assert.equal((await app.rowButtons())[1].deleteDisabled, false);
      assert.equal(app.bridge.argsOf("set_badge").length, badgeCalls);
    }));
}

test("each row's delete acts on its own task, a press on it while under way sends nothing more, a title press does nothing", () =>
  withPage(
    { setup: ({ cloud }) => (cloud.records = [cloudRecord("R-1", "Milk", 1), cloudRecord("R-2", "Eggs", 2), cloudRecord("R-3", "Tea", 3)]) },
    async (app) => {
      const held = deferred();
      app.cloud.on("records/modify", () => held.promise);
      const rows = app.page.locator("#task-list > li");
      await rows.nth(0).locator(".task-title").click();
      await app.pressRowButton(1, 1);
      // A person's press on the disabled button, not a script's event.
      await rows.nth(1).locator("button").nth(1).click({ force: true });
      await app.idle();
      assert.deepEqual(
        app.cloud.requestsTo("records/modify").map((request) => JSON.parse(request.bodyText).operations[0].record.recordName),
        ["R-2"],
      );
      assert.deepEqual((await app.rowButtons()).map((row) => row.deleteDisabled), [false, true, false]);
      held.resolve({ status: 200, body: {} });
      await app.idle();
      const screen = await app.screen();
      assert.deepEqual([screen.rows, screen.error], [["Milk", "Tea"], null]);
    },
  ));
