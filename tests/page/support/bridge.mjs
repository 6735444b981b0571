// The stand-in for the desktop shell's bridge. The page sees window.shell with
// invoke(name, args) and app.getVersion(); each call crosses to this Node side
// through one exposed function, which records it and answers from a handler.

export const BUILD_EPOCH = 1785053765;
export const BINDING = "__quillboxBridge";

// Runs in the page before any of its scripts (addInitScript).
// It counts calls made and answers taken, so a test can tell when the page has
// acted on every answer it was given.
export function installShell(binding) {
  const counts = { started: 0, settled: 0 };
  window.__shellCalls = counts;
  const call = (name, args) => {
    counts.started++;
    return window[binding](name, args === undefined ? {} : args).then((reply) => {
      counts.settled++;
      return reply.ok ? reply.value : Promise.reject(reply.error);
    });
  };
  window.shell = { invoke: call, app: { getVersion: () => call("plugin:app|version", {}) } };
}

export class Bridge {
  constructor(cloud) {
    this.cloud = cloud;
    this.calls = [];
    this.answered = 0;
    this.lastActivity = Date.now();
    this.handlers = new Map([
      ["ck_request", (args) => cloud.handle(args)],
      ["sign_in", () => Promise.reject("ブラウザを開けませんでした: no browser in this test")],
      ["set_badge", () => null],
      ["set_overlay", () => null],
      ["build_epoch", () => BUILD_EPOCH],
      ["quit_app", () => null],
      ["plugin:app|version", () => "0.4.2"],
    ]);
  }

  // A handler answers the value, or throws / rejects with the error text.
  on(name, handler) {
    this.handlers.set(name, handler);
  }

  argsOf(name) {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  async dispatch(name, args) {
    this.calls.push({ name, args });
    this.lastActivity = Date.now();
    try {
      const handler = this.handlers.get(name);
      if (!handler) throw `Command ${name} not found`;
      const value = await handler(args);
      return { ok: true, value: value === undefined ? null : value };
    } catch (error) {
      return { ok: false, error: typeof error === "string" ? error : String(error) };
    } finally {
      this.answered++;
      this.lastActivity = Date.now();
    }
  }
}

// A promise with its settle functions, for holding a call open.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
