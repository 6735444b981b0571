"use strict";
// Benchmark page: times series of page calls through the real bridge with performance.now(),
// one call after another, and hands the figures to the fake service as a probe event. The
// engine rounds performance.now() to whole milliseconds, so calls are timed in batches: each
// figure is a batch's time divided by its calls.
(function () {
  const config = window.QUILLBOX_CONFIG;
  const base = config.serviceURL;
  const database = base + "/database/1/" + config.containerID + "/" + config.environment +
    "/private/";
  const query = "?ckAPIToken=" + encodeURIComponent(config.apiToken);
  const pageBody = JSON.stringify({
    zoneID: { zoneName: "com.apple.coredata.cloudkit.zone" },
    query: { recordType: "CD_TaskItem" },
    desiredKeys: ["CD_title"],
    resultsLimit: 200,
  });
  const bigText = "x".repeat(40000);

  // name: [batches, calls in a batch, make one call]
  const SERIES = [
    ["promise", 20, 2000, () => Promise.resolve(0)],
    ["build_epoch", 20, 200, () => window.shell.invoke("build_epoch", {})],
    ["app_version", 20, 200, () => window.shell.invoke("plugin:app|version", {})],
    ["build_epoch_40k_arg", 15, 20, () => window.shell.invoke("build_epoch", { pad: bigText })],
    ["ck_request_arg_error", 15, 100, () =>
      window.shell.invoke("ck_request", { method: "GET" }).catch(() => null)],
    ["ck_request_small", 15, 20, () =>
      window.shell.invoke("ck_request", { method: "GET", url: base + "/bench/small", body: null })],
    ["ck_request_page", 10, 10, () =>
      window.shell.invoke("ck_request", { method: "POST", url: database + "records/query" + query,
                                          body: pageBody })],
    ["ck_request_page_parsed", 10, 10, () =>
      window.shell.invoke("ck_request", { method: "POST", url: database + "records/query" + query,
                                          body: pageBody })
        .then((answer) => JSON.parse(answer.body))],
  ];
  const WARM_UP = 20;

  // Milliseconds per call of each batch.
  async function timeSeries(batches, size, call) {
    for (let i = 0; i < WARM_UP; i++) await call();
    const times = [];
    for (let b = 0; b < batches; b++) {
      const started = performance.now();
      for (let i = 0; i < size; i++) await call();
      times.push((performance.now() - started) / size);
    }
    return times;
  }

  async function report(value) {
    for (let attempt = 0; attempt < 100; attempt++) {
      try {
        const answer = await window.shell.invoke("ck_request", {
          method: "POST", url: base + "/probe/event", body: JSON.stringify(value) });
        if (answer.status === 200) return;
      } catch (e) {
        // the service is not there yet: try again
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  async function run() {
    const results = {};
    try {
      for (const [name, batches, size, call] of SERIES) {
        results[name] = await timeSeries(batches, size, call);
      }
      await report({ type: "page-calls", results: results });
    } catch (e) {
      await report({ type: "page-calls", error: String(e && e.message || e) });
    }
    document.getElementById("state").textContent = "page calls: done";
  }

  // After the first paint, so the load's own work is not timed.
  requestAnimationFrame(() => setTimeout(run, 500));
})();
