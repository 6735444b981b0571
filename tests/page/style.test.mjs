// The style sheet as the page computes it, in both colour schemes.
import assert from "node:assert/strict";
import test from "node:test";
import { cloudRecord } from "./support/fake_cloud.mjs";
import { usePages, WINDOWS_UA } from "./support/harness.mjs";

const withPage = usePages(test);
const LONG_WORD = "x".repeat(400);

// Computed properties of the first element each selector finds, the popovers shown.
function computed(app, wanted) {
  return app.page.evaluate((table) => {
    for (const id of ["version-popover", "quit-popover"]) document.getElementById(id).classList.remove("hidden");
    const out = {};
    for (const [selector, properties] of Object.entries(table)) {
      const style = getComputedStyle(document.querySelector(selector));
      out[selector] = Object.fromEntries(properties.map((property) => [property, style.getPropertyValue(property)]));
    }
    return out;
  }, wanted);
}

for (const { scheme, bg, card, text, muted } of [
  { scheme: "light", bg: "rgb(245, 247, 246)", card: "rgb(255, 255, 255)", text: "rgb(28, 28, 30)", muted: "rgb(110, 110, 115)" },
  { scheme: "dark", bg: "rgb(22, 26, 24)", card: "rgb(35, 40, 38)", text: "rgb(242, 242, 242)", muted: "rgb(154, 159, 160)" },
]) {
  test(`palette in the ${scheme} scheme; the accent and fixed colours unchanged`, () =>
    withPage(
      {
        colorScheme: scheme,
        userAgent: WINDOWS_UA,
        setup: ({ cloud }) => cloud.records.push(cloudRecord("a", "Milk", 1)),
      },
      async (app) => {
        await app.page.evaluate(() => document.getElementById("error-message").classList.remove("hidden"));
        const styles = await computed(app, {
          body: ["background-color", "color"],
          ".task-row": ["background-color"],
          ".version-popover": ["background-color", "color"],
          ".quit-popover": ["background-color"],
          ".app-name": ["color"],
          ".task-count": ["color"],
          ".error": ["color", "background-color"],
          "#quit-confirm": ["background-color", "color"],
        });
        assert.deepEqual(styles, {
          body: { "background-color": bg, color: text },
          ".task-row": { "background-color": card },
          ".version-popover": { "background-color": card, color: muted },
          ".quit-popover": { "background-color": card },
          ".app-name": { color: "rgb(23, 102, 77)" },
          ".task-count": { color: muted },
          // Opaque, as rows pass beneath the pinned error line.
          ".error": { color: "rgb(192, 57, 43)", "background-color": bg },
          "#quit-confirm": { "background-color": "rgb(192, 57, 43)", color: "rgb(255, 255, 255)" },
        });
      },
    ));
}

test("layout: a window-high column whose main scrolls; classes value for value", () =>
  withPage({ userAgent: WINDOWS_UA, setup: ({ cloud }) => cloud.records.push(cloudRecord("a", "Milk", 1)) }, async (app) => {
    await app.pressRowButton(0, 0); // marks the copy button; the pointer stays on it
    // Read before the popovers open over the row and take the hover away.
    const mark = await app.page.evaluate(() => {
      const button = document.querySelector(".task-row button.copied");
      return { hovered: button.matches(":hover"), color: getComputedStyle(button).color };
    });
    assert.deepEqual(mark, { hovered: true, color: "rgb(46, 158, 99)" });
    const styles = await computed(app, {
      body: ["height", "display", "flex-direction", "overflow-y", "font-size", "font-family", "margin-top"],
      main: ["overflow-y", "padding-top", "padding-left", "flex-grow"],
      ".titlebar": ["display", "align-items", "column-gap", "padding-top", "padding-left", "border-bottom-width", "user-select"],
      ".task-count": ["flex-grow", "font-size"],
      ".icon-button": ["font-size", "padding-top", "padding-left", "border-top-style", "border-top-left-radius", "cursor"],
      ".version-popover": ["position", "top", "right", "z-index", "border-top-left-radius", "white-space", "font-size", "box-shadow"],
      ".quit-popover": ["width", "padding-top", "padding-left", "position", "top", "right"],
      ".quit-actions": ["display", "justify-content", "column-gap", "margin-top"],
      ".task-list": ["list-style-type", "display", "flex-direction", "row-gap", "padding-left"],
      ".task-row": ["display", "align-items", "column-gap", "border-top-left-radius", "padding-top", "padding-left", "box-sizing"],
      ".task-row button[title='削除']": ["font-size", "padding-top", "padding-left", "border-top-style", "background-color"],
      "#empty-message": ["display"],
      "#error-message": ["font-size", "padding-top"],
    });
    assert.deepEqual(styles, {
      body: { height: "640px", display: "flex", "flex-direction": "column", "overflow-y": "hidden", "font-size": "14px", "font-family": '-apple-system, "Segoe UI", "Hiragino Sans", "Yu Gothic UI", sans-serif', "margin-top": "0px" },
      main: { "overflow-y": "auto", "padding-top": "12px", "padding-left": "16px", "flex-grow": "1" },
      ".titlebar": { display: "flex", "align-items": "center", "column-gap": "10px", "padding-top": "12px", "padding-left": "16px", "border-bottom-width": "1px", "user-select": "none" },
      ".task-count": { "flex-grow": "1", "font-size": "12px" },
      ".icon-button": { "font-size": "16px", "padding-top": "4px", "padding-left": "8px", "border-top-style": "none", "border-top-left-radius": "6px", cursor: "pointer" },
      ".version-popover": { position: "fixed", top: "44px", right: "12px", "z-index": "10", "border-top-left-radius": "10px", "white-space": "pre-line", "font-size": "12px", "box-shadow": "rgba(0, 0, 0, 0.15) 0px 6px 20px 0px" },
      ".quit-popover": { width: "240px", "padding-top": "12px", "padding-left": "14px", position: "fixed", top: "44px", right: "12px" },
      ".quit-actions": { display: "flex", "justify-content": "flex-end", "column-gap": "8px", "margin-top": "12px" },
      ".task-list": { "list-style-type": "none", display: "flex", "flex-direction": "column", "row-gap": "6px", "padding-left": "0px" },
      ".task-row": { display: "flex", "align-items": "center", "column-gap": "8px", "border-top-left-radius": "10px", "padding-top": "10px", "padding-left": "12px", "box-sizing": "border-box" },
      ".task-row button[title='削除']": { "font-size": "14px", "padding-top": "4px", "padding-left": "6px", "border-top-style": "none", "background-color": "rgba(0, 0, 0, 0)" },
      "#empty-message": { display: "none" },
      "#error-message": { "font-size": "12px", "padding-top": "8px" },
    });
  }));

test("a title of one long unbroken word wraps inside its row", () =>
  withPage(
    { setup: ({ cloud }) => (cloud.records = [cloudRecord("a", "short", 1), cloudRecord("b", LONG_WORD, 2)]) },
    async (app) => {
      const sizes = await app.page.evaluate(() => {
        const [short, long] = document.querySelectorAll(".task-row");
        return {
          list: document.getElementById("task-list").clientWidth,
          short: short.getBoundingClientRect().width,
          long: long.getBoundingClientRect().width,
          longTitleHeight: long.querySelector(".task-title").getBoundingClientRect().height,
          shortTitleHeight: short.querySelector(".task-title").getBoundingClientRect().height,
          scrolls: document.querySelector("main").scrollWidth > document.querySelector("main").clientWidth,
        };
      });
      assert.equal(sizes.long, sizes.short, "row width unchanged");
      assert.equal(sizes.long, sizes.list);
      assert.ok(sizes.longTitleHeight > 3 * sizes.shortTitleHeight, "the word wraps over several lines");
      assert.equal(sizes.scrolls, false);
    },
  ));

test("a disabled 🗑 under the pointer shows no hover and the default cursor", () =>
  withPage({ setup: ({ cloud }) => (cloud.records = [cloudRecord("a", "Milk", 1), cloudRecord("b", "Eggs", 2)]) }, async (app) => {
    app.cloud.on("records/modify", () => new Promise(() => {}));
    const look = (row) =>
      app.page.evaluate((index) => {
        const style = getComputedStyle(document.querySelectorAll(".task-row button[title='削除']")[index]);
        return { background: style.backgroundColor, color: style.color, cursor: style.cursor };
      }, row);
    await app.page.locator(".task-row button[title='削除']").nth(1).hover();
    assert.deepEqual(await look(1), { background: "rgba(23, 102, 77, 0.12)", color: "rgb(23, 102, 77)", cursor: "pointer" });
    await app.pressRowButton(0, 1); // the pointer stays on the disabled button
    assert.deepEqual(await look(0), { background: "rgba(0, 0, 0, 0)", color: "rgb(110, 110, 115)", cursor: "default" });
  }));
