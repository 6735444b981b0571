// The task query: paging, failures, the task item and the sort.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { DEFAULT_TOKEN, usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const QUERY_BODY =
  '{"zoneID":{"zoneName":"com.apple.coredata.cloudkit.zone"},"query":{"recordType":"CD_TaskItem"},' +
  '"desiredKeys":["CD_title"],"resultsLimit":200';

test("450 tasks over three answers: three queries, each with the last marker, one sorted list", () => {
  // Creation times shuffled across the pages, so only a sort over all of them orders the list.
  const records = Array.from({ length: 450 }, (_, i) => cloudRecord(`r${i}`, `t${i}`, ((i * 7919) % 450) * 1000));
  return withPage({ setup: ({ cloud }) => (cloud.records = records) }, async (app) => {
    const queries = app.cloud.requestsTo("records/query");
    assert.deepEqual(
      queries.map((request) => request.bodyText),
      [`${QUERY_BODY}}`, `${QUERY_BODY},"continuationMarker":"page-200"}`, `${QUERY_BODY},"continuationMarker":"page-400"}`],
    );
    assert.ok(queries.every((request) => request.method === "POST"));
    const items = await app.page.evaluate(() => tasks);
    assert.equal(items.length, 450);
    const times = items.map((item) => item.createdAt);
    assert.deepEqual(times, [...times].sort((a, b) => a - b));
    assert.equal((await app.screen()).count, "450件");
    assert.deepEqual(app.bridge.argsOf("set_badge"), [{ count: 450 }]);
  });
});

// Answers to the query (after one good page where `afterGoodPage`) and the outcome.
const FAILURES = [
  { name: "ZONE_NOT_FOUND on 404 after a good page", afterGoodPage: true, answer: { status: 404, body: { serverErrorCode: "ZONE_NOT_FOUND" } }, error: null },
  { name: "ZONE_NOT_FOUND on 200", answer: { status: 200, body: { serverErrorCode: "ZONE_NOT_FOUND", records: [cloudRecord("x", "x", 1)] } }, error: null },
  { name: "500 with an empty body", answer: { status: 500, body: "" }, error: "query failed: 500" },
  { name: "400 with a code", answer: { status: 400, body: { serverErrorCode: "BAD_REQUEST" } }, error: "query failed: BAD_REQUEST" },
  { name: "503 with an empty code", answer: { status: 503, body: { serverErrorCode: "" } }, error: "query failed: 503" },
  { name: "a failed second page", afterGoodPage: true, answer: { status: 502, body: "<html>bad gateway</html>" }, error: "query failed: 502" },
  { name: "a relay failure, its text passed on", answer: "relay: timed out", error: "relay: timed out" },
];

for (const { name, afterGoodPage, answer, error } of FAILURES) {
  test(`query answered ${name}`, () =>
    withPage(
      {
        setup: ({ cloud }) =>
          cloud.on("records/query", (request) => {
            if (afterGoodPage && !request.body.continuationMarker) {
              return { status: 200, body: { records: [cloudRecord("a", "A", 1)], continuationMarker: "m1" } };
            }
            if (typeof answer === "string") throw answer;
            return answer;
          }),
      },
      async (app) => {
        const screen = await app.screen();
        assert.equal(app.cloud.requestsTo("records/query").length, afterGoodPage ? 2 : 1);
        if (error === null) {
          assert.deepEqual(screen, { signin: false, list: true, count: "", empty: true, error: null, rows: [] });
          assert.deepEqual(app.bridge.argsOf("set_badge"), [{ count: 0 }]);
        } else {
          assert.equal(screen.error, `タスクを読み込めませんでした: ${error}`);
          assert.equal(screen.list, false);
          assert.deepEqual(app.bridge.argsOf("set_badge"), []);
          assert.equal(await app.storedToken(), DEFAULT_TOKEN);
        }
      },
    ));
}

test("a 421 on the query: token removed from memory and storage, failure 'auth'", () =>
  withPage({}, async (app) => {
    app.cloud.on("records/query", () => ({ status: 421, body: {} }));
    const outcome = await app.page.evaluate(() =>
      fetchTasks().then(
        () => "completed",
        (failure) => failure.message,
      ),
    );
    assert.equal(outcome, "auth");
    assert.equal(await app.page.evaluate(() => webAuthToken), "");
    assert.equal(await app.storedToken(), null);
  }));

const TITLES = [
  { name: "missing field", record: { recordName: "a", fields: {}, created: { timestamp: 1 } }, title: "無題のタスク" },
  { name: "missing value", record: { recordName: "a", fields: { CD_title: { type: "STRING" } } }, title: "無題のタスク" },
  { name: "no fields at all", record: { recordName: "a" }, title: "無題のタスク" },
  { name: "empty", record: cloudRecord("a", "", 1), title: "無題のタスク" },
  { name: "only blanks and tabs", record: cloudRecord("a", " \t \n\r\v\f", 1), title: "無題のタスク" },
  { name: "U+3000 and U+FEFF around it", record: cloudRecord("a", "\u3000\uFEFF牛乳を買う\uFEFF\u3000", 1), title: "牛乳を買う" },
  {
    name: "every named separator around it",
    record: cloudRecord("a", "\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F x  y \u3000\u2009", 1),
    title: "x  y",
  },
  // Not in the set: NEL, zero-width space, Mongolian vowel separator.
  { name: "U+0085, U+200B and U+180E are kept", record: cloudRecord("a", "\u0085\u200Bz\u180E", 1), title: "\u0085\u200Bz\u180E" },
  { name: "a number as the value", record: { recordName: "a", fields: { CD_title: { value: 7 } } }, title: "無題のタスク" },
];

test("task titles: the trimming rule and the untitled name", () =>
  withPage(
    { setup: ({ cloud }) => (cloud.records = TITLES.map(({ record }, i) => ({ ...record, recordName: `r${i}`, created: { timestamp: i } }))) },
    async (app) => {
      const items = await app.page.evaluate(() => tasks);
      for (const [i, { name, title }] of TITLES.entries()) {
        assert.deepEqual(items[i], { recordName: `r${i}`, title, createdAt: i }, name);
      }
      assert.deepEqual((await app.screen()).rows, TITLES.map(({ title }) => title));
    },
  ));

// Tab to CR, the blank, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF: the space separators (Zs) and the others named for titles.
const EDGE_SPACE = [
  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0, 0x1680,
  ...Array.from({ length: 11 }, (_, i) => 0x2000 + i),
  0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
];

test("task titles: every code point is trimmed at both ends exactly when it is one of the blanks", () =>
  withPage({}, async (app) => {
    // Code points trimmed as they should be; anything else (a title changed some other way,
    // or an inner one removed) is recorded as -1 - the code point.
    const trimmed = await app.page.evaluate(() => {
      const found = [];
      for (let cp = 0; cp <= 0x10ffff; cp++) {
        const c = String.fromCodePoint(cp);
        const raw = `${c}${c}x${c}y${c}${c}`;
        const { title } = taskItem({ recordName: "r", fields: { CD_title: { value: raw } } });
        if (title === `x${c}y`) found.push(cp);
        else if (title !== raw) found.push(-1 - cp);
      }
      return found;
    });
    assert.deepEqual(trimmed, EDGE_SPACE);
  }));

test("sort: missing created first, then by time, equal times by collation, full ties by arrival", () =>
  withPage(
    {
      setup: ({ cloud }) =>
        (cloud.records = [
          cloudRecord("late", "a", 500),
          cloudRecord("B", "B", 100),
          cloudRecord("b", "b", 100),
          cloudRecord("f", "f", 100),
          cloudRecord("e-acute", "é", 100),
          cloudRecord("a", "a", 100),
          cloudRecord("tie-1", "same", 300),
          cloudRecord("tie-2", "same", 300),
          cloudRecord("undated", "zzz", undefined),
          cloudRecord("tie-3", "same", 300),
        ]),
    },
    async (app) => {
      const items = await app.page.evaluate(() => tasks);
      assert.deepEqual(
        items.map((item) => item.recordName),
        // Collation, not code units: a < b < B < é < f.
        ["undated", "a", "b", "B", "e-acute", "f", "tie-1", "tie-2", "tie-3", "late"],
      );
      assert.equal(items[0].createdAt, 0);
    },
  ));
