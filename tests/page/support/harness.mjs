// Opens the real page files in headless Chromium with the stand-in bridge and
// the fake cloud. One browser per test file; a fresh context for each case.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { BINDING, Bridge, installShell } from "./bridge.mjs";
import { FakeCloud } from "./fake_cloud.mjs";

const PAGE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../src");
export const ORIGIN = "http://quillbox.localhost";
export const TEST_API_TOKEN = "0123456789abcdef".repeat(4);
export const DEFAULT_TOKEN = "web-token-1";
export const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
export const WINDOWS_UA =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
// A fixed start for the fake clock.
export const CLOCK_START = new Date("2026-03-01T09:00:00Z").getTime();

const CONTENT_TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// config.js as the build writes it: the quoted values replaced line by line.
export function configuredScript(source, settings) {
  let script = source;
  for (const key of ["apiToken", "environment", "serviceURL"]) {
    if (settings[key] === undefined) continue;
    const line = new RegExp(`(${key}: ")[^"]*(")`);
    assert.match(script, line, `config.js has a ${key} line`);
    script = script.replace(line, `$1${settings[key]}$2`);
  }
  if (settings.pollIntervalSeconds !== undefined) {
    script = script.replace(/pollIntervalSeconds: [^,\n]*/, `pollIntervalSeconds: ${settings.pollIntervalSeconds}`);
  }
  return script;
}

async function servePageFile(route, config) {
  const name = new URL(route.request().url()).pathname.replace(/^\//, "") || "index.html";
  if (name === "blank.html") return route.fulfill({ status: 200, contentType: "text/html", body: "<!DOCTYPE html>" });
  const extension = path.extname(name);
  if (name.includes("..") || !CONTENT_TYPES[extension]) {
    return route.fulfill({ status: 404, contentType: "text/plain", body: "not found" });
  }
  let body = await readFile(path.join(PAGE_DIR, name), "utf8");
  if (name === "config.js") body = configuredScript(body, config);
  return route.fulfill({ status: 200, contentType: `${CONTENT_TYPES[extension]}; charset=utf-8`, body });
}

// options:
//   token: the stored web sign-in token at load (null for none; a default otherwise)
//   config: settings replaced in config.js
//   setup({cloud, bridge}): called before the page loads
//   clock: install the fake clock, paused, before the page loads
//   userAgent, colorScheme, timezoneId, viewport, permissions: for the context
//   initScripts: [function or {content}] run before the page's scripts
// Cases without a clock or init scripts of their own share one page per set of
// context options: starting a page costs far more than loading the document.
class PagePool {
  constructor(browser) {
    this.browser = browser;
    this.entries = new Map();
  }

  static contextOptions(options) {
    return {
      locale: "ja-JP",
      userAgent: options.userAgent ?? LINUX_UA,
      colorScheme: options.colorScheme ?? "light",
      timezoneId: options.timezoneId ?? "UTC",
      viewport: options.viewport ?? { width: 480, height: 640 },
      permissions: options.permissions ?? [],
    };
  }

  // A context and page whose bridge, configuration and error list are swapped per case.
  async newEntry(options) {
    const state = { bridge: null, config: {}, pageErrors: [] };
    const context = await this.browser.newContext(PagePool.contextOptions(options));
    await context.route(`${ORIGIN}/**`, (route) => servePageFile(route, state.config));
    const page = await context.newPage();
    page.on("pageerror", (error) => state.pageErrors.push(error.message));
    await page.exposeFunction(BINDING, (name, args) =>
      state.bridge ? state.bridge.dispatch(name, args) : { ok: false, error: "no case" },
    );
    await page.addInitScript(installShell, BINDING);
    return { context, page, state };
  }

  async open(options) {
    const fresh = Boolean(options.clock || options.initScripts);
    const key = JSON.stringify(PagePool.contextOptions(options));
    let entry = fresh ? null : this.entries.get(key);
    if (!entry) {
      entry = await this.newEntry(options);
      if (!fresh) this.entries.set(key, entry);
    }
    const { context, page, state } = entry;
    // Leave the last case's document (and its timers) before wiring the new one.
    state.bridge = null;
    await page.goto(`${ORIGIN}/blank.html`);
    await page.evaluate(() => localStorage.clear());
    const cloud = new FakeCloud();
    const bridge = new Bridge(cloud);
    if (options.setup) options.setup({ cloud, bridge });
    state.bridge = bridge;
    state.config = { apiToken: TEST_API_TOKEN, ...options.config };
    state.pageErrors.length = 0;
    const token = options.token === undefined ? DEFAULT_TOKEN : options.token;
    if (token !== null) await page.evaluate((stored) => localStorage.setItem("ckWebAuthToken", stored), token);
    for (const script of options.initScripts ?? []) await page.addInitScript(script);
    if (options.clock) {
      await page.clock.install({ time: CLOCK_START });
      // Time flows from the install on; stop it a little later, before any timer exists.
      await page.clock.pauseAt(CLOCK_START + 60_000);
    }
    await page.goto(`${ORIGIN}/index.html`);
    const handle = new PageHandle(page, context, cloud, bridge, state.pageErrors);
    await handle.idle();
    return { handle, fresh };
  }

  async close() {
    for (const { context } of this.entries.values()) await context.close().catch(() => {});
  }
}

export class PageHandle {
  constructor(page, context, cloud, bridge, pageErrors) {
    this.page = page;
    this.context = context;
    this.cloud = cloud;
    this.bridge = bridge;
    this.pageErrors = pageErrors;
  }

  // Waits until every call the page made has reached the bridge, every answer
  // the bridge gave has been taken by the page, and nothing has moved for a
  // while. Calls that a test holds open stay open.
  async idle(quietMs = 50) {
    const deadline = Date.now() + 15_000;
    for (;;) {
      const counts = await this.page.evaluate(
        () =>
          // A task hop that the fake clock leaves alone, so queued work runs first.
          new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve(window.__shellCalls);
            channel.port2.postMessage(0);
          }),
      );
      const settled =
        counts.started === this.bridge.calls.length && counts.settled === this.bridge.answered;
      if (settled && Date.now() - this.bridge.lastActivity >= quietMs) return;
      if (Date.now() > deadline) throw new Error("the page never went quiet");
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  async waitFor(condition, what = "condition") {
    const deadline = Date.now() + 10_000;
    while (!(await condition())) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  async click(selector) {
    await this.page.click(selector);
    await this.idle();
  }

  text(id) {
    return this.page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
  }

  shows(id) {
    return this.page.evaluate((elementId) => !document.getElementById(elementId).classList.contains("hidden"), id);
  }

  // What the page shows at a glance: screens, count, error line and rows.
  screen() {
    return this.page.evaluate(() => {
      const shows = (id) => !document.getElementById(id).classList.contains("hidden");
      return {
        signin: shows("signin-view"),
        list: shows("list-view"),
        count: document.getElementById("task-count").textContent,
        empty: shows("empty-message"),
        error: shows("error-message") ? document.getElementById("error-message").textContent : null,
        rows: [...document.querySelectorAll("#task-list > li")].map((row) => row.querySelector(".task-title").textContent),
      };
    });
  }

  rowButtons() {
    return this.page.evaluate(() =>
      [...document.querySelectorAll("#task-list > li")].map((row) => {
        const [copy, remove] = row.querySelectorAll("button");
        return { copy: copy.textContent, copyClass: copy.className, deleteDisabled: remove.disabled };
      }),
    );
  }

  storedToken() {
    return this.page.evaluate(() => localStorage.getItem("ckWebAuthToken"));
  }

  // Presses the copy (0) or delete (1) button of the row at index.
  async pressRowButton(index, which) {
    await this.page.locator("#task-list > li").nth(index).locator("button").nth(which).click();
    await this.idle();
  }

}

// A test fixture: one browser for the file, a page per case (shared where it
// can be), closed even when the case fails.
export function usePages(test) {
  let browser;
  let pool;
  test.before(async () => {
    browser = await launchBrowser();
    pool = new PagePool(browser);
  });
  test.after(async () => {
    await pool?.close();
    await browser?.close();
  });
  return async (options, body) => {
    const { handle, fresh } = await pool.open(options);
    try {
      await body(handle);
      assert.deepEqual([...handle.pageErrors], [], "the page raised no script errors");
    } finally {
      if (fresh) await handle.context.close().catch(() => {});
    }
  };
}
