// Request addresses: the path pieces as they are, the query by the form serializer.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { TEST_API_TOKEN, usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const BASE = "https://api.apple-cloudkit.com/database/1/iCloud.com.kelm.Quillbox/production/private/";

test("config.js keeps each build-filled value on its own line, double-quoted", async () => {
  const source = await readFile(new URL("../../src/config.js", import.meta.url), "utf8");
  for (const line of [
    /^ {2}containerID: "iCloud\.com\.kelm\.Quillbox",$/m,
    /^ {2}apiToken: "0{64}",$/m,
    /^ {2}environment: "production",$/m,
    /^ {2}serviceURL: "https:\/\/api\.apple-cloudkit\.com",$/m,
    /^ {2}pollIntervalSeconds: 30,$/m,
  ]) {
    assert.match(source, line);
  }
  assert.match(source, /window\.QUILLBOX_CONFIG = \{/);
});

for (const { name, token, query } of [
  { name: "without a token only ckAPIToken", token: null, query: `ckAPIToken=${TEST_API_TOKEN}` },
  {
    name: "with a token, ckWebAuthToken follows it percent-encoded",
    token: "a+b/c=d e~f*g-h.i_j&k%l",
    query: `ckAPIToken=${TEST_API_TOKEN}&ckWebAuthToken=a%2Bb%2Fc%3Dd+e%7Ef*g-h.i_j%26k%25l`,
  },
  { name: "a token of non-ASCII text goes as UTF-8", token: "ü東", query: `ckAPIToken=${TEST_API_TOKEN}&ckWebAuthToken=%C3%BC%E6%9D%B1` },
]) {
  test(`address query: ${name}`, () =>
    withPage({ token }, async (app) => {
      const [check] = app.cloud.requestsTo("users/current");
      assert.equal(check.url, `${BASE}users/current?${query}`);
      assert.equal(check.method, "GET");
      assert.equal(check.bodyText, null);
    }));
}

test("the three operation paths, each carrying the token that holds when it is sent", () =>
  withPage({ setup: ({ cloud }) => cloud.records.push(cloudRecord("r1", "Milk", 1)) }, async (app) => {
    const query = `ckAPIToken=${TEST_API_TOKEN}&ckWebAuthToken=web-token-1`;
    await app.pressRowButton(0, 1);
    assert.deepEqual(
      app.cloud.requests.map((request) => [request.method, request.url]),
      [
        ["GET", `${BASE}users/current?${query}`],
        ["POST", `${BASE}records/query?${query}`],
        ["POST", `${BASE}records/modify?${query}`],
      ],
    );
    // A later token shows in the next address at once.
    await app.page.evaluate(() => {
      webAuthToken = "later";
    });
    await app.click("#refresh-button");
    assert.match(app.cloud.requests.at(-2).url, /&ckWebAuthToken=later$/);
  }));

test("container, environment and web-services address come from config.js, unencoded", () =>
  withPage(
    {
      config: { environment: "development", serviceURL: "http://127.0.0.1:8123" },
      token: null,
    },
    async (app) => {
      const [check] = app.cloud.requestsTo("users/current");
      assert.equal(
        check.url,
        `http://127.0.0.1:8123/database/1/iCloud.com.kelm.Quillbox/development/private/users/current?ckAPIToken=${TEST_API_TOKEN}`,
      );
    },
  ));
