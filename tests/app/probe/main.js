"use strict";
// Probe page of the whole-program tests. It reports its load (with a page id that a reload
// would change) and its focus to the fake service, and runs the steps the service hands out,
// all through the real bridge and relay: the service sees only what the program carried.
(function () {
  const base = window.QUILLBOX_CONFIG.serviceURL;
  const pageId = Math.random().toString(36).slice(2, 10) + "-" + Date.now().toString(36);
  const bar = document.getElementById("bar");
  const logList = document.getElementById("log");
  const shell = window.shell;
  const hasBridge = typeof shell === "object" && shell !== null &&
    typeof shell.invoke === "function";
  bar.classList.add(hasBridge ? "bridge" : "no-bridge");

  function note(text) {
    const item = document.createElement("li");
    item.textContent = text;
    logList.appendChild(item);
    while (logList.childNodes.length > 30) logList.removeChild(logList.firstChild);
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  function describe(value) {
    if (typeof value === "string") return value;
    if (value instanceof Error) return value.name + ": " + value.message;
    try {
      return JSON.stringify(value);
    } catch (e) {
      return String(value);
    }
  }

  // A rejection value as the test should see it: strings and JSON values unchanged.
  function errorValue(value) {
    if (value instanceof Error) return { jsError: value.name + ": " + value.message };
    return value === undefined ? null : value;
  }

  function request(method, path, value) {
    const args = { method: method, url: base + path };
    if (value !== undefined) args.body = JSON.stringify(value);
    return shell.invoke("ck_request", args);
  }

  // Retried until the service took it, so nothing is lost while the relay is not there yet.
  async function report(path, value) {
    for (let attempt = 0; attempt < 1200; attempt++) {
      try {
        const answer = await request("POST", path, value);
        if (answer && answer.status === 200) return;
        note("report " + path + ": status " + (answer && answer.status));
      } catch (e) {
        if (attempt % 20 === 0) note("report " + path + " failed: " + describe(e));
      }
      await sleep(250);
    }
  }

  // Events go out one after another, in the order they happened.
  let events = Promise.resolve();
  function reportEvent(type, extra) {
    const value = Object.assign({ type: type, page: pageId, at: Date.now() }, extra || {});
    note("event " + type);
    events = events.then(() => report("/probe/event", value));
  }

  function pageAction(name, args) {
    switch (name) {
      case "version":
        return shell.app.getVersion();
      case "shape":
        return {
          shell: typeof window.shell,
          invoke: typeof (shell && shell.invoke),
          getVersion: typeof (shell && shell.app && shell.app.getVersion),
          messageHandler: typeof (window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.shellInvoke),
          location: location.href,
          focused: document.hasFocus(),
          visibility: document.visibilityState,
        };
      case "storage-get":
        return localStorage.getItem(args.key);
      case "storage-set":
        localStorage.setItem(args.key, args.value);
        return null;
      default:
        throw new Error("probe has no page action " + name);
    }
  }

  // Arguments that JSON cannot carry, made on the page: `kind` names them.
  function madeArgs(args) {
    const { kind, ...rest } = args;
    if (kind === "function") return function () {};
    if (kind === "bytes") return new Uint8Array(rest.bytes);
    if (kind === "zero-bytes") return new Uint8Array(rest.size);
    if (kind === "cycle") rest.self = rest;
    // Its throw has no primitive value: String() of it throws too.
    else if (kind === "throwing-tojson") rest.toJSON = () => { throw Object.create(null); };
    else if (kind === "bigint") rest.big = BigInt(1);
    else throw new Error("probe has no kind of arguments " + kind);
    return rest;
  }

  function perform(step) {
    const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.shellInvoke;
    switch (step.mode) {
      case "invoke":
        return shell.invoke(step.cmd, step.args);
      case "made":
        return shell.invoke(step.cmd, madeArgs(step.args));
      case "nokey":
        return handler.postMessage({ cmd: step.cmd, args: step.args });
      case "badkey":
        return handler.postMessage({ key: step.key || "0".repeat(32), cmd: step.cmd,
          args: step.args });
      case "page":
        return pageAction(step.cmd, step.args);
      default:
        throw new Error("probe has no mode " + step.mode);
    }
  }

  async function runStep(step) {
    note("step " + step.id + " " + step.mode + " " + step.cmd);
    const work = (async () => {
      try {
        const value = await perform(step);
        return { outcome: "resolved", value: value === undefined ? null : value };
      } catch (e) {
        return { outcome: "rejected", error: errorValue(e), errorType: typeof e };
      }
    })();
    const late = sleep(step.timeoutMs || 20000).then(() => ({ outcome: "pending" }));
    const result = await Promise.race([work, late]);
    note("step " + step.id + " " + result.outcome);
    await report("/probe/result", Object.assign({ id: step.id, page: pageId }, result));
  }

  async function poll() {
    for (;;) {
      let step = null;
      try {
        const answer = await request("GET", "/probe/next?page=" + encodeURIComponent(pageId));
        step = JSON.parse(answer.body).step;
      } catch (e) {
        note("poll failed: " + describe(e));
        await sleep(300);
        continue;
      }
      if (step) runStep(step);
    }
  }

  if (!hasBridge) {
    note("no window.shell: the bridge is missing");
    return;
  }
  window.addEventListener("focus", () => reportEvent("focus"));
  window.addEventListener("blur", () => reportEvent("blur"));
  document.addEventListener("visibilitychange", () =>
    reportEvent("visibility", { state: document.visibilityState }));
  reportEvent("loaded", { location: location.href });
  poll();
})();
