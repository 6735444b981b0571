// Texts from outside show as text: nothing from the service is parsed as markup.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const MARKUP = '<img src=x onerror="window.ran=(window.ran||0)+1"><b>bold</b>';

test("a title made of markup shows as text and runs nothing", () =>
  withPage({ setup: ({ cloud }) => cloud.records.push(cloudRecord("a", MARKUP, 1)) }, async (app) => {
    assert.deepEqual((await app.screen()).rows, [MARKUP]);
    const found = await app.page.evaluate(() => ({
      images: document.querySelectorAll("img").length,
      bold: document.querySelectorAll("b").length,
      ran: window.ran ?? 0,
    }));
    assert.deepEqual(found, { images: 0, bold: 0, ran: 0 });
  }));

test("error codes, sign-in refusals and the version show as text", () =>
  withPage(
    {
      token: null,
      setup: ({ bridge }) => {
        bridge.on("sign_in", () => Promise.reject(MARKUP));
        bridge.on("plugin:app|version", () => MARKUP);
      },
    },
    async (app) => {
      await app.click("#signin-button");
      assert.equal(await app.text("signin-status"), `サインインできませんでした: ${MARKUP}`);
      app.cloud.on("users/current", () => ({ status: 200, body: {} }));
      app.cloud.on("records/query", () => ({ status: 400, body: { serverErrorCode: MARKUP } }));
      await app.click("#refresh-button");
      assert.equal((await app.screen()).error, `タスクを読み込めませんでした: query failed: ${MARKUP}`);
      await app.click("#version-button");
      assert.match(await app.text("version-popover"), new RegExp(`^Quillbox\\nバージョン ${MARKUP.replace(/[()|+]/g, "\\$&")}\\n`));
      const found = await app.page.evaluate(() => [document.querySelectorAll("img, b").length, window.ran ?? 0]);
      assert.deepEqual(found, [0, 0]);
    },
  ));
