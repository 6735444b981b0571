// The sign-in button: the status line, the token and the list that follows.
import assert from "node:assert/strict";
import test from "node:test";
import { deferred } from "./support/bridge.mjs";
import { cloudRecord, REDIRECT_URL } from "./support/fake_cloud.mjs";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);
const WAITING = "ブラウザでサインインを待っています…";
const PENDING_REFUSAL = "サインイン処理はすでに進行中です。";

test("a second press while one sign-in is pending is refused; the first completes and the list follows", () => {
  const first = deferred();
  return withPage(
    {
      token: null,
      setup: ({ cloud, bridge }) => {
        cloud.records.push(cloudRecord("a", "Milk", 1));
        let calls = 0;
        bridge.on("sign_in", () => (++calls === 1 ? first.promise : Promise.reject(PENDING_REFUSAL)));
      },
    },
    async (app) => {
      assert.equal(await app.shows("signin-view"), true);
      assert.equal(await app.text("signin-status"), "");

      await app.click("#signin-button");
      assert.equal(await app.text("signin-status"), WAITING);
      await app.click("#signin-button");
      assert.equal(await app.text("signin-status"), `サインインできませんでした: ${PENDING_REFUSAL}`);
      assert.deepEqual(app.bridge.argsOf("sign_in"), [{ authUrl: REDIRECT_URL }, { authUrl: REDIRECT_URL }]);
      assert.equal(await app.page.isEnabled("#signin-button"), true, "the button stays enabled");

      first.resolve("new+token/=");
      await app.idle();
      assert.equal(await app.text("signin-status"), "");
      assert.equal(await app.storedToken(), "new+token/=");
      const screen = await app.screen();
      assert.deepEqual([screen.signin, screen.list, screen.rows], [false, true, ["Milk"]]);
      assert.match(app.cloud.requestsTo("users/current").at(-1).url, /&ckWebAuthToken=new%2Btoken%2F%3D$/);
    },
  );
});

test("a failed sign-in reads in the status line; the screen stays and the button works again", () =>
  withPage(
    {
      token: null,
      setup: ({ bridge }) => bridge.on("sign_in", () => Promise.reject("サインインがタイムアウトしました。")),
    },
    async (app) => {
      await app.click("#signin-button");
      assert.equal(await app.text("signin-status"), "サインインできませんでした: サインインがタイムアウトしました。");
      assert.equal(await app.shows("signin-view"), true);
      assert.equal(await app.storedToken(), null);
      await app.click("#signin-button");
      assert.equal(app.bridge.argsOf("sign_in").length, 2);
    },
  ));

test("each sign-in screen re-arms the button with its own address, never twice", () => {
  let address = "https://idmsa.example.test/first";
  return withPage(
    {
      token: null,
      setup: ({ cloud, bridge }) => {
        cloud.on("users/current", () => ({ status: 421, body: { redirectURL: address } }));
        bridge.on("sign_in", () => Promise.reject("no"));
      },
    },
    async (app) => {
      address = "https://idmsa.example.test/second";
      await app.click("#refresh-button");
      await app.click("#signin-button");
      assert.deepEqual(app.bridge.argsOf("sign_in"), [{ authUrl: "https://idmsa.example.test/second" }]);
      // The status line keeps its text across refreshes.
      await app.click("#refresh-button");
      assert.equal(await app.text("signin-status"), "サインインできませんでした: no");
    },
  );
});
