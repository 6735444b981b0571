// The document as loaded: every element, class, text and tooltip, in order.
import assert from "node:assert/strict";
import test from "node:test";
import { usePages } from "./support/harness.mjs";

const withPage = usePages(test);

test("head: language, character set, viewport, title, style sheet, scripts at the end of the body", () =>
  withPage({}, async (app) => {
    const head = await app.page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]').content,
      title: document.title,
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute("href")),
      scripts: [...document.querySelectorAll("script")].map((script) => script.getAttribute("src")),
      lastChildren: [...document.body.children].slice(-2).map((element) => element.getAttribute("src")),
    }));
    assert.deepEqual(head, {
      lang: "ja",
      charset: "UTF-8",
      viewport: "width=device-width, initial-scale=1",
      title: "Quillbox",
      sheets: ["style.css"],
      scripts: ["config.js", "main.js"],
      lastChildren: ["config.js", "main.js"],
    });
  }));

test("elements in document order with their classes, texts and tooltips", () =>
  // The sign-in check is held open, so no refresh has changed the document yet.
  withPage({ setup: ({ cloud }) => cloud.on("users/current", () => new Promise(() => {})) }, async (app) => {
    const elements = await app.page.evaluate(() =>
      [...document.body.querySelectorAll("*")]
        .filter((element) => element.tagName !== "SCRIPT")
        .map((element) => {
          const own = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.data.trim()).join("");
          return [element.tagName.toLowerCase(), element.id, element.className, own, element.title].filter((part, i) => i < 3 || part !== "").join(" | ");
        }),
    );
    assert.deepEqual(elements, [
      "header |  | titlebar",
      "span |  | app-name | Quillbox",
      "span | task-count | task-count",
      "button | version-button | icon-button | ⓘ | バージョン情報",
      "button | refresh-button | icon-button | ⟳ | 更新",
      "button | quit-button | icon-button quit-button hidden | ⏻ | Quillboxを終了",
      "div | version-popover | version-popover hidden",
      "div | quit-popover | quit-popover hidden",
      "p |  |  | Quillboxを終了しますか?終了するとバッジは更新されなくなります。",
      "br |  | ",
      "div |  | quit-actions",
      "button | quit-cancel | text-button | キャンセル",
      "button | quit-confirm | text-button danger | 終了する",
      "main |  | ",
      "section | signin-view | signin hidden",
      "p |  |  | iCloudのタスクを表示するには、Apple IDでサインインしてください。",
      "p |  | note | ブラウザが開きます。サインイン後、このウィンドウに戻ってください。",
      "button | signin-button | primary-button | Apple IDでサインイン",
      "p | signin-status | status",
      "section | list-view | hidden",
      "ul | task-list | task-list",
      "p | empty-message | empty hidden | タスクはありません。",
      "br |  | ",
      "span |  | note | iPhoneまたはApple Watchから追加すると、ここに表示されます。",
      "p | error-message | error hidden",
    ]);
    // The line breaks sit between the two sentences.
    const breaks = await app.page.evaluate(() =>
      [...document.querySelectorAll("br")].map((br) => [br.previousSibling.data, br.nextSibling.textContent]),
    );
    assert.deepEqual(breaks, [
      ["Quillboxを終了しますか?", "終了するとバッジは更新されなくなります。"],
      ["タスクはありません。", "iPhoneまたはApple Watchから追加すると、ここに表示されます。"],
    ]);
  }));
