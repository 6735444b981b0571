"use strict";

// The task page. It reaches the cloud database only through the desktop shell's
// bridge (window.shell), so the web view's cross-origin rules never apply.

const config = window.QUILLBOX_CONFIG;

const ZONE_ID = { zoneName: "com.apple.coredata.cloudkit.zone" };
const TOKEN_STORAGE_KEY = "ckWebAuthToken";
const UNTITLED_TASK = "無題のタスク";
const COPY_MARK_MS = 1500;

// The longest period a timer holds: setInterval takes a signed 32-bit count of
// milliseconds, and a longer one wraps to a period of nearly nothing.
const MAX_TIMER_MS = 2147483647;

let webAuthToken = localStorage.getItem(TOKEN_STORAGE_KEY) || "";
let tasks = [];
let copiedRecordName = null;
// Record names whose forceDelete has not answered yet: their 🗑 stays disabled through
// every render until it does.
const deletesUnderWay = new Set();
// What each shown row stands for and shows: its task (so one listener on the list serves
// every row), its text nodes and buttons, and what they show now, so a render compares
// plain values and touches only the nodes that change.
const rowStates = new WeakMap();

const byId = (id) => document.getElementById(id);
const taskCount = byId("task-count");
const versionButton = byId("version-button");
const refreshButton = byId("refresh-button");
const quitButton = byId("quit-button");
const versionPopover = byId("version-popover");
const quitPopover = byId("quit-popover");
const signinView = byId("signin-view");
const signinButton = byId("signin-button");
const signinStatus = byId("signin-status");
const listView = byId("list-view");
const taskList = byId("task-list");
const emptyMessage = byId("empty-message");
const errorMessage = byId("error-message");

function show(element) {
  element.classList.remove("hidden");
}

function hide(element) {
  element.classList.add("hidden");
}

function isShowing(element) {
  return !element.classList.contains("hidden");
}

// The bridge rejects with the backend's error text itself; the page's own
// failures are Error objects. Either way a failure shows as one text.
function failureText(failure) {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

// async so that a missing or throwing bridge still ends as a rejection.
async function invoke(name, args) {
  return window.shell.invoke(name, args);
}

function invokeIgnoringFailure(name, args) {
  invoke(name, args).catch(() => {});
}

// ---- Cloud access ----

function apiURL(path) {
  const query = new URLSearchParams();
  query.append("ckAPIToken", config.apiToken);
  if (webAuthToken !== "") query.append("ckWebAuthToken", webAuthToken);
  return (
    config.serviceURL + "/database/1/" + config.containerID + "/" +
    config.environment + "/private/" + path + "?" + query.toString()
  );
}

async function ckRequest(path, body) {
  const answer = await invoke("ck_request", {
    method: body === undefined ? "GET" : "POST",
    url: apiURL(path),
    body: body === undefined ? null : JSON.stringify(body),
  });
  let json;
  try {
    json = JSON.parse(answer.body);
  } catch {
    json = {};
  }
  if (json === null || typeof json !== "object") json = {};
  return { status: answer.status, json };
}

function nonEmptyText(value) {
  return typeof value === "string" && value !== "";
}

function codeOrStatus(json, status) {
  return nonEmptyText(json.serverErrorCode) ? json.serverErrorCode : String(status);
}

// The sign-in address is opened in the system browser as it is, so only a web
// address is taken from the answer; anything else counts as no address.
function isWebAddress(text) {
  try {
    const protocol = new URL(text).protocol;
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

async function ensureSignedIn() {
  const { status, json } = await ckRequest("users/current");
  if (status === 200) return true;
  if (status === 421 && nonEmptyText(json.redirectURL) && isWebAddress(json.redirectURL)) {
    showSignin(json.redirectURL);
    return false;
  }
  showError(`iCloudに接続できませんでした。(${status}) 設定(config.js)を確認してください。`);
  return false;
}

function forgetToken() {
  webAuthToken = "";
  localStorage.removeItem(TOKEN_STORAGE_KEY);
}

function taskItem(record) {
  const field = record.fields && record.fields.CD_title;
  const value = field && typeof field.value === "string" ? field.value : "";
  // trim() removes exactly tab, LF, VT, FF, CR, U+FEFF, U+2028, U+2029 and every space
  // separator (Zs), at both ends, in one pass.
  const title = value.trim();
  const timestamp = record.created && record.created.timestamp;
  return {
    recordName: typeof record.recordName === "string" ? record.recordName : "",
    title: title === "" ? UNTITLED_TASK : title,
    createdAt: Number.isFinite(timestamp) ? timestamp : 0,
  };
}

function taskQueryBody(marker) {
  const body = {
    zoneID: ZONE_ID,
    query: { recordType: "CD_TaskItem" },
    desiredKeys: ["CD_title"],
    resultsLimit: 200,
  };
  if (marker !== null) body.continuationMarker = marker;
  return body;
}

async function fetchTasks() {
  const items = [];
  let marker = null;
  do {
    const { status, json } = await ckRequest("records/query", taskQueryBody(marker));
    if (status === 421) {
      forgetToken();
      throw new Error("auth");
    }
    // The zone appears only with the phone app's first sync: until then, no tasks.
    if (json.serverErrorCode === "ZONE_NOT_FOUND") return [];
    if (status !== 200) throw new Error("query failed: " + codeOrStatus(json, status));
    if (Array.isArray(json.records)) {
      for (const record of json.records) {
        if (record !== null && typeof record === "object") items.push(taskItem(record));
      }
    }
    marker = nonEmptyText(json.continuationMarker) ? json.continuationMarker : null;
  } while (marker !== null);
  // The collation of localeCompare, made once for the whole sort. Array.prototype.sort
  // is stable, so full ties keep their arrival order.
  const collation = new Intl.Collator().compare;
  return items.sort((a, b) => a.createdAt - b.createdAt || collation(a.title, b.title));
}

async function deleteTask(recordName) {
  const body = {
    zoneID: ZONE_ID,
    operations: [{ operationType: "forceDelete", record: { recordName } }],
  };
  const { status, json } = await ckRequest("records/modify", body);
  if (status !== 200) throw new Error("delete failed: " + codeOrStatus(json, status));
}

// ---- Screens ----

function showError(message) {
  errorMessage.textContent = message;
  show(errorMessage);
}

function clearError() {
  hide(errorMessage);
}

// The error line is pinned over the bottom rows of the scrolling main. While it shows, main
// keeps a bottom scroll padding of the line's height, and a focused button beneath it is
// scrolled out from under it: nothing focused is hidden by the line.
const scrollingMain = document.querySelector("main");
function keepFocusClearOfError() {
  const height = isShowing(errorMessage) ? errorMessage.offsetHeight : 0;
  scrollingMain.style.scrollPaddingBottom = height > 0 ? `${height}px` : "";
  const active = document.activeElement;
  if (height === 0 || active === errorMessage || !scrollingMain.contains(active)) return;
  const covered = active.getBoundingClientRect().bottom - errorMessage.getBoundingClientRect().top;
  if (covered > 0) scrollingMain.scrollTop += covered;
}

function showSignin(redirectURL) {
  show(signinView);
  hide(listView);
  // A property handler, so a later call replaces this one instead of adding a second.
  signinButton.onclick = () => signIn(redirectURL);
}

async function signIn(authUrl) {
  signinStatus.textContent = "ブラウザでサインインを待っています…";
  let token;
  try {
    token = await invoke("sign_in", { authUrl });
  } catch (failure) {
    signinStatus.textContent = "サインインできませんでした: " + failureText(failure);
    return;
  }
  webAuthToken = String(token);
  localStorage.setItem(TOKEN_STORAGE_KEY, webAuthToken);
  signinStatus.textContent = "";
  await refresh();
}

// Takes no input: as an event listener it ignores the event it is handed.
function refresh() {
  return refreshCycle(true);
}

async function refreshCycle(againAfterAuth) {
  clearError();
  let signedIn;
  try {
    signedIn = await ensureSignedIn();
  } catch (failure) {
    // No answer at all: say so, and leave the screen, the list and the badge alone.
    showError("iCloudに接続できませんでした: " + failureText(failure));
    return;
  }
  if (!signedIn) {
    updateBadge(null);
    return;
  }
  let fetched;
  try {
    fetched = await fetchTasks();
  } catch (failure) {
    const isAuth = failure instanceof Error && failure.message === "auth";
    // The token is gone now, so the second cycle ends on the sign-in screen. Only
    // one second cycle: a service that keeps answering 421 must not loop us.
    if (isAuth && againAfterAuth) {
      await refreshCycle(false);
      return;
    }
    showError("タスクを読み込めませんでした: " + failureText(failure));
    return;
  }
  tasks = fetched;
  renderTasks();
  updateBadge(tasks.length);
}

// One prepared row, cloned for each task: a title span, the copy button and the
// delete button, each holding its one text node.
const ROW_TEMPLATE = (() => {
  const row = document.createElement("li");
  row.className = "task-row";
  const title = document.createElement("span");
  title.className = "task-title";
  title.append(document.createTextNode(""));
  const copyButton = document.createElement("button");
  copyButton.type = "button";
  copyButton.title = "コピー";
  copyButton.append(document.createTextNode("⧉"));
  const deleteButton = document.createElement("button");
  deleteButton.type = "button";
  deleteButton.title = "削除";
  deleteButton.append(document.createTextNode("🗑"));
  row.append(title, copyButton, deleteButton);
  return row;
})();

// Brings a row to what a fresh row of this task would show, touching only what differs:
// an untouched node keeps its focus and its place in the engine's accessibility tree.
function updateRow(state, task) {
  state.task = task;
  if (state.title !== task.title) {
    state.title = task.title;
    state.titleText.data = task.title;
  }
  const copied = task.recordName === copiedRecordName;
  if (state.copied !== copied) {
    state.copied = copied;
    state.copyText.data = copied ? "✓" : "⧉";
    // No class at all when unmarked, as a fresh row has.
    if (copied) state.copyButton.className = "copied";
    else state.copyButton.removeAttribute("class");
  }
  const deleting = deletesUnderWay.has(task.recordName);
  if (state.deleting !== deleting) {
    state.deleting = deleting;
    state.deleteButton.disabled = deleting;
  }
}

function taskRow(task) {
  const row = ROW_TEMPLATE.cloneNode(true);
  const [title, copyButton, deleteButton] = row.children;
  const state = {
    row,
    task: null,
    title: "",
    copied: false,
    deleting: false,
    titleText: title.firstChild,
    copyButton,
    copyText: copyButton.firstChild,
    deleteButton,
  };
  rowStates.set(row, state);
  updateRow(state, task);
  return row;
}

// The list's one click listener: the copy and delete buttons of every row.
function onTaskListClick(event) {
  if (!(event.target instanceof Element)) return;
  const button = event.target.closest("button");
  // A disabled button takes no clicks, as its own listener would not have run.
  if (button === null || button.disabled) return;
  const state = rowStates.get(button.parentElement);
  if (state === undefined) return;
  if (button === state.copyButton) {
    copyTask(state.task);
  } else if (button === state.deleteButton) {
    deleteRow(state);
  }
}

// The list screen, drawn from `tasks` (a refresh's render).
function renderTasks() {
  hide(signinView);
  show(listView);
  renderRows();
}

// Where a row button sits: its row and its place in the row, or null.
function rowButtonPlace(element) {
  if (!(element instanceof HTMLButtonElement) || element.parentElement?.parentElement !== taskList) {
    return null;
  }
  const row = element.parentElement;
  return { row, index: Array.prototype.indexOf.call(row.children, element) };
}

// The count, the empty message and the rows from `tasks`, on whichever screen shows. Each
// record keeps its row (keyed by record name); only rows of records that came or went are
// made or removed, so the result equals a rebuild from nothing. `lostFocus` names the row
// button that had the focus when the engine dropped it (a button that was disabled).
function renderRows(lostFocus = null) {
  const count = tasks.length > 0 ? `${tasks.length}件` : "";
  // Setting the same text would still replace the node.
  if (taskCount.textContent !== count) taskCount.textContent = count;
  emptyMessage.classList.toggle("hidden", tasks.length > 0);

  const active = document.activeElement;
  const nothingFocused = active === null || active === document.body;
  const focused = rowButtonPlace(active) ?? (nothingFocused ? lostFocus : null);
  // The shown rows by record name, in list order: the first of each name, and any later
  // ones (a name can repeat).
  const first = new Map();
  const later = new Map();
  let shownCount = 0;
  for (let row = taskList.firstElementChild; row !== null; row = row.nextElementSibling) {
    const state = rowStates.get(row);
    const name = state.task.recordName;
    if (!first.has(name)) first.set(name, state);
    else if (later.has(name)) later.get(name).push(state);
    else later.set(name, [state]);
    shownCount++;
  }
  const kept = new Set();
  const order = tasks.map((task) => {
    const state = first.get(task.recordName);
    if (state === undefined) return taskRow(task);
    const rest = later.get(task.recordName);
    if (rest !== undefined && rest.length > 0) first.set(task.recordName, rest.shift());
    else first.delete(task.recordName);
    updateRow(state, task);
    kept.add(state.row);
    return state.row;
  });

  let refocus = null;
  if (focused !== null) {
    refocus = kept.has(focused.row) ? focused.row.children[focused.index] : nextRowButton(focused, kept);
  }
  if (kept.size < shownCount) {
    for (const state of first.values()) state.row.remove();
    for (const rest of later.values()) for (const state of rest) state.row.remove();
  }
  let next = taskList.firstChild;
  for (const row of order) {
    if (row === next) next = next.nextSibling;
    else taskList.insertBefore(row, next);
  }
  // A removed row, or a row moved past others, dropped the focus it held.
  if (refocus !== null && document.activeElement !== refocus) refocus.focus();
}

// The same button of the first later row that stays and can take the focus; else the
// refresh button.
function nextRowButton(place, kept) {
  for (let row = place.row.nextElementSibling; row !== null; row = row.nextElementSibling) {
    const button = row.children[place.index];
    if (kept.has(row) && !button.disabled) return button;
  }
  return refreshButton;
}

async function deleteRow(pressed) {
  const recordName = pressed.task.recordName;
  const hadFocus = document.activeElement === pressed.deleteButton;
  deletesUnderWay.add(recordName);
  updateRow(pressed, pressed.task); // disables the button
  try {
    await deleteTask(recordName);
  } catch (failure) {
    deletesUnderWay.delete(recordName);
    // The record's row as it is now: a render meanwhile may have put a new one in its place.
    for (let row = taskList.firstElementChild; row !== null; row = row.nextElementSibling) {
      const state = rowStates.get(row);
      if (state.task.recordName === recordName) updateRow(state, state.task);
    }
    showError("削除できませんでした: " + failureText(failure));
    return;
  }
  deletesUnderWay.delete(recordName);
  tasks = tasks.filter((task) => task.recordName !== recordName);
  // A row action: it changes the rows and leaves the screen as it is (the sign-in screen
  // stays when a refresh brought it meanwhile).
  renderRows(hadFocus ? { row: pressed.row, index: 2 } : null);
  updateBadge(tasks.length);
}

async function copyTask(task) {
  if (!(await copyText(task.title))) {
    showError("コピーできませんでした。");
    return;
  }
  copiedRecordName = task.recordName;
  renderRows();
  setTimeout(() => {
    // A later copy of another row owns the mark now.
    if (copiedRecordName !== task.recordName) return;
    copiedRecordName = null;
    renderRows();
  }, COPY_MARK_MS);
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // No asynchronous clipboard, or it refused: fall back to the "copy" command.
  }
  const field = document.createElement("textarea");
  field.value = text;
  document.body.append(field);
  field.select();
  let copied;
  try {
    copied = document.execCommand("copy") === true;
  } catch {
    copied = false;
  }
  field.remove();
  return copied;
}

// ---- Badge ----

function updateBadge(count) {
  const isCount = typeof count === "number" && count > 0;
  invokeIgnoringFailure("set_badge", { count: isCount ? count : 0 });
  updateWindowsOverlay(count);
}

function overlayPixels(count) {
  const canvas = document.createElement("canvas");
  canvas.width = 32;
  canvas.height = 32;
  const context = canvas.getContext("2d");
  context.fillStyle = "#e0392b";
  context.beginPath();
  context.arc(16, 16, 16, 0, 2 * Math.PI);
  context.fill();
  const label = count > 99 ? "99+" : String(count);
  context.fillStyle = "#ffffff";
  context.font = `bold ${label.length > 2 ? 12 : 16}px sans-serif`;
  context.textAlign = "center";
  context.textBaseline = "middle";
  context.fillText(label, 16, 17);
  // getImageData answers colour that is not premultiplied by alpha.
  return Array.from(context.getImageData(0, 0, 32, 32).data);
}

function updateWindowsOverlay(count) {
  if (typeof count !== "number" || !(count > 0)) {
    invokeIgnoringFailure("set_overlay", { rgba: [], width: 0, height: 0, clear: true });
    return;
  }
  let rgba;
  try {
    rgba = overlayPixels(count);
  } catch {
    return; // no drawing surface: the overlay is a nicety
  }
  invokeIgnoringFailure("set_overlay", { rgba, width: 32, height: 32, clear: false });
}

// ---- Version and quit popovers ----

function buildTimeText(epochSeconds) {
  if (!Number.isFinite(epochSeconds) || epochSeconds === 0) return "不明";
  try {
    return new Date(epochSeconds * 1000).toLocaleString("ja-JP", {
      dateStyle: "medium",
      timeStyle: "short",
    });
  } catch {
    return "不明";
  }
}

async function toggleVersionPopover() {
  if (isShowing(versionPopover)) {
    hide(versionPopover);
    return;
  }
  let version;
  try {
    version = String(await window.shell.app.getVersion());
  } catch {
    version = "?";
  }
  let epoch;
  try {
    epoch = await invoke("build_epoch", {});
  } catch {
    epoch = 0;
  }
  versionPopover.textContent =
    "Quillbox\nバージョン " + version + "\nビルド " + buildTimeText(epoch);
  show(versionPopover);
}

function toggleQuitPopover() {
  hide(versionPopover);
  quitPopover.classList.toggle("hidden");
}

function closePopoversOutside(event) {
  const target = event.target;
  if (!versionButton.contains(target) && !versionPopover.contains(target)) hide(versionPopover);
  if (!quitButton.contains(target) && !quitPopover.contains(target)) hide(quitPopover);
}

function setUpPopovers() {
  // Only on Windows does closing the window leave the program running.
  if (navigator.userAgent.includes("Windows")) show(quitButton);
  versionButton.addEventListener("click", toggleVersionPopover);
  quitButton.addEventListener("click", toggleQuitPopover);
  byId("quit-cancel").addEventListener("click", () => hide(quitPopover));
  byId("quit-confirm").addEventListener("click", () => invokeIgnoringFailure("quit_app", {}));
  document.addEventListener("click", closePopoversOutside);
}

// ---- Start-up ----

function pollIntervalMs() {
  const seconds = config.pollIntervalSeconds;
  // Infinity is a number too: the longest period, as any other too-large one.
  const usable = typeof seconds === "number" && !Number.isNaN(seconds);
  return Math.min(Math.max(10, usable ? seconds : 30) * 1000, MAX_TIMER_MS);
}

setUpPopovers();
taskList.addEventListener("click", onTaskListClick);
// The line's height changes as it shows, hides, or wraps anew.
new ResizeObserver(keepFocusClearOfError).observe(errorMessage);
scrollingMain.addEventListener("focusin", keepFocusClearOfError);
refreshButton.addEventListener("click", refresh);
// WebKitGTK sends `focus` twice for one activation, after one `blur`: only the first
// after a blur (or the first of all) is the window gaining focus.
let windowMayGainFocus = true;
window.addEventListener("blur", () => {
  windowMayGainFocus = true;
});
window.addEventListener("focus", () => {
  if (!windowMayGainFocus) return;
  windowMayGainFocus = false;
  refresh();
});
// Never stopped, not even while the window is hidden, so the badge keeps up.
setInterval(refresh, pollIntervalMs());
refresh();
