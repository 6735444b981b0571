// The version and quit popovers of the title bar.
import assert from "node:assert/strict";
import test from "node:test";
import { LINUX_UA, usePages, WINDOWS_UA } from "./support/harness.mjs";

const withPage = usePages(test);
const MAC_UA = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const open = async (app) => ({ version: await app.shows("version-popover"), quit: await app.shows("quit-popover") });

for (const { name, userAgent, shows } of [
  { name: "Linux", userAgent: LINUX_UA, shows: false },
  { name: "macOS", userAgent: MAC_UA, shows: false },
  { name: "Windows", userAgent: WINDOWS_UA, shows: true },
]) {
  test(`the quit button ${shows ? "shows" : "stays hidden"} for a ${name} user agent`, () =>
    withPage({ userAgent }, async (app) => {
      assert.equal(await app.shows("quit-button"), shows);
      assert.equal(await app.page.isVisible("#quit-button"), shows);
      await app.click("#refresh-button");
      assert.equal(await app.shows("quit-button"), shows, "decided once");
    }));
}

test("the version popover: a click inside keeps it, its button closes it, values asked anew", () =>
  withPage({}, async (app) => {
    await app.click("#version-button");
    assert.deepEqual(await open(app), { version: true, quit: false });
    assert.equal(await app.text("version-popover"), "Quillbox\nバージョン 0.4.2\nビルド 2026/07/26 8:16");
    await app.click("#version-popover");
    assert.deepEqual(await open(app), { version: true, quit: false });
    await app.click("#version-button");
    assert.deepEqual(await open(app), { version: false, quit: false });
    assert.equal(app.bridge.argsOf("build_epoch").length, 1, "closing asks for nothing");
    await app.click("#version-button");
    assert.equal(app.bridge.argsOf("build_epoch").length, 2);
    assert.equal(app.bridge.argsOf("plugin:app|version").length, 2);
  }));

test("the two popovers swap on each other's button; the refresh button and the page close both", () =>
  withPage({ userAgent: WINDOWS_UA }, async (app) => {
    await app.click("#quit-button");
    assert.deepEqual(await open(app), { version: false, quit: true });
    await app.click("#version-button");
    assert.deepEqual(await open(app), { version: true, quit: false });
    await app.click("#quit-button");
    assert.deepEqual(await open(app), { version: false, quit: true });
    await app.click("#quit-popover p");
    assert.deepEqual(await open(app), { version: false, quit: true }, "a click inside keeps it");
    await app.click("#quit-button");
    assert.deepEqual(await open(app), { version: false, quit: false }, "its button toggles");

    for (const outside of ["#refresh-button", "main"]) {
      await app.click("#version-button");
      await app.page.evaluate(() => document.getElementById("quit-popover").classList.remove("hidden"));
      await app.page.click(outside, { position: { x: 5, y: 5 } });
      await app.idle();
      assert.deepEqual(await open(app), { version: false, quit: false }, outside);
    }
  }));

test("キャンセル closes the quit popover; 終了する calls quit_app and stays open when it fails", () =>
  withPage(
    { userAgent: WINDOWS_UA, setup: ({ bridge }) => bridge.on("quit_app", () => Promise.reject("cannot quit")) },
    async (app) => {
      await app.click("#quit-button");
      assert.equal(await app.text("quit-cancel"), "キャンセル");
      await app.click("#quit-cancel");
      assert.deepEqual(await open(app), { version: false, quit: false });
      await app.click("#quit-button");
      await app.click("#quit-confirm");
      assert.deepEqual(app.bridge.argsOf("quit_app"), [{}]);
      assert.deepEqual(await open(app), { version: false, quit: true });
      assert.equal((await app.screen()).error, null);
    },
  ));

for (const { name, timezoneId, version, epoch, text } of [
  { name: "the build time in Asia/Tokyo", timezoneId: "Asia/Tokyo", text: "Quillbox\nバージョン 0.4.2\nビルド 2026/07/26 17:16" },
  { name: "a failing version call", version: "reject", text: "Quillbox\nバージョン ?\nビルド 2026/07/26 8:16" },
  { name: "build_epoch 0", epoch: 0, text: "Quillbox\nバージョン 0.4.2\nビルド 不明" },
  { name: "a failing build_epoch", epoch: "reject", text: "Quillbox\nバージョン 0.4.2\nビルド 不明" },
]) {
  test(`version popover lines with ${name}`, () =>
    withPage(
      {
        timezoneId,
        setup: ({ bridge }) => {
          if (version === "reject") bridge.on("plugin:app|version", () => Promise.reject("not allowed"));
          if (epoch === "reject") bridge.on("build_epoch", () => Promise.reject("Command build_epoch not found"));
          else if (epoch !== undefined) bridge.on("build_epoch", () => epoch);
        },
      },
      async (app) => {
        await app.click("#version-button");
        assert.equal(await app.text("version-popover"), text);
        // pre-line shows the line breaks: three lines tall.
        const height = await app.page.evaluate(() => document.getElementById("version-popover").getBoundingClientRect().height);
        assert.ok(height > 55, `three lines tall (${height}px)`);
      },
    ));
}
