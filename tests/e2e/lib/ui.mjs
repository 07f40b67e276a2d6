// How the scenarios drive and read the page: its tagged elements (data-e2e), clicks and typing
// (WebDriver's own input, or from script where a scenario only needs the page's handlers), the
// router, signing in, themes, screenshots and the checks every finished screen passes.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import fsp from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { timed } from "./timing.mjs";
import { waitFor } from "./webdriver.mjs";

// The key of an element reference in WebDriver's answers and arguments.
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
// The main window's smallest size.
export const SMALLEST = { width: 960, height: 640 };
// VORLO_E2E_SCREENSHOTS=1 keeps a screenshot of every screen a scenario passes.
export const shots = process.env.VORLO_E2E_SCREENSHOTS === "1";
// The page's four languages, in the order the scenarios visit them.
export const LANGUAGES = ["en-EN", "tr-TR", "pl-PL", "ru-RU"];
// Without screenshots, a screen in Polish or Russian gets the layout check only: axe's findings
// there are those of English and Turkish (the same colours and roles), its runs the slow part.
const AXE_LANGUAGES = ["en-EN", "tr-TR"];
export const layoutOnly = (language) => !shots && !AXE_LANGUAGES.includes(language);

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const sel = (tag) => `[data-e2e="${tag}"]`;

export const exec = (app, script, ...args) => app.session.execute(script, ...args);
export const present = (app, css) => exec(app, "return !!document.querySelector(arguments[0]);", css);
export const text = (app, css) => exec(app, "return document.querySelector(arguments[0])?.textContent ?? null;", css);
export const pathname = (app) => exec(app, "return location.pathname;");

// --- WebDriver's own input: the pointer and the keyboard, as a person uses them.

// The tagged element's reference, once it is on the page.
export function element(app, tag, timeoutMs = 10000) {
  return waitFor(`${tag} on the page`, () => app.session.find(sel(tag)), { timeoutMs });
}

// `scroll` brings the element to the middle of its scroller first, where the status strip and
// the top bar cannot cover it.
export async function click(app, tag, { timeoutMs, scroll = false } = {}) {
  const node = await element(app, tag, timeoutMs);
  if (scroll) await exec(app, `document.querySelector(arguments[0])?.scrollIntoView({ block: "center" });`, sel(tag));
  await app.session.cmd("POST", `/element/${node}/click`, {});
}

export async function typeInto(app, tag, value) {
  const input = await element(app, tag);
  await app.session.cmd("POST", `/element/${input}/clear`, {});
  await app.session.cmd("POST", `/element/${input}/value`, { text: value });
}

// WebDriver's codes of the keys that have no character.
export const KEYS = { tab: "\uE004", enter: "\uE007", shift: "\uE008", control: "\uE009", escape: "\uE00C" };

async function keyActions(app, actions) {
  await app.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.session.cmd("DELETE", "/actions");
}

// Keys pressed on whatever has the focus, one after another.
export async function press(app, keys) {
  await keyActions(app, [...keys].flatMap((key) => [{ type: "keyDown", value: key }, { type: "keyUp", value: key }]));
}

// One key pressed while a modifier is held, e.g. chord(app, KEYS.control, "k").
export async function chord(app, modifier, key) {
  await keyActions(app, [modifier, key, key, modifier].map((value, i) => ({ type: i < 2 ? "keyDown" : "keyUp", value })));
}

// Toasts come and go within seconds, sooner than a loaded machine's polls may see them: the
// texts of the toasts shown from the start of `action` on are recorded in the page as they appear,
// and `pattern` is looked for among them (a toast already shown before does not count).
export async function toastAfter(app, action, pattern) {
  await exec(app, `window.__e2eToastWatch?.disconnect();
    const before = new WeakSet(document.querySelectorAll(".ui-toast"));
    const seen = (window.__e2eToastSeen = []);
    const note = () => document.querySelectorAll(".ui-toast").forEach((n) => before.has(n) || seen.push(n.textContent));
    window.__e2eToastWatch = new MutationObserver(note);
    window.__e2eToastWatch.observe(document.body, { childList: true, subtree: true, characterData: true });`);
  await action();
  await waitFor(`a toast reading ${pattern}`, async () => ((await exec(app, "return window.__e2eToastSeen ?? [];")).some((t) => pattern.test(t)) ? true : null), {
    timeoutMs: 15000,
  });
}

// --- From script: the page's handlers run, without a pointer or a drawn frame.

// Whether the element was there and enabled, and so clicked.
export const scriptClick = (app, css) =>
  exec(app, "const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true;", css);

export async function clickWhenReady(app, css) {
  await waitFor(`${css} to be clickable`, () => scriptClick(app, css));
}

// Sets an input's value the way typing does, so that React sees the change; whether the input
// was there. The event goes out from a task of its own, as a keystroke's does: dispatched straight
// from a WebDriver script, WebKit runs the page's pending microtasks between the event's
// listeners, and a render queued just before (an answer arriving) would write the old value back
// before React's change listener reads the new one.
export const setInput = (app, css, value) =>
  app.session.executeAsync(
    `const [css, value, done] = arguments;
     setTimeout(() => {
       const el = document.querySelector(css);
       if (!el) return done(false);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
       el.dispatchEvent(new Event("input", { bubbles: true }));
       done(true);
     }, 0);`,
    css,
    value,
  );

export async function typeWhenReady(app, css, value) {
  await waitFor(`${css} to take "${value}"`, () => setInput(app, css, value));
}

// --- Where the page is and what it shows.

// Client-side navigation, as a link does it: the page is not reloaded. The new entry gets an
// empty history state, or with `keepState` the current one; with `arrive` this waits until the
// router is there.
export async function go(app, to, { keepState = false, arrive = false } = {}) {
  await exec(
    app,
    `history.pushState(arguments[1] ? history.state : {}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
    to,
    keepState,
  );
  if (arrive) await waitFor(`the page on ${to}`, async () => ((await pathname(app)) === to ? true : null));
}

// The screen tagged screen-<name>, with `extra` narrowing it (e.g. '[data-step="pin"]').
export async function onScreen(app, name, extra = "") {
  await waitFor(`the ${name} screen${extra}`, () => app.session.find(`${sel(`screen-${name}`)}${extra}`), { timeoutMs: 15000 });
}

// The tagged element's text, once it matches `pattern`.
export async function waitText(app, tag, pattern) {
  return waitFor(`${tag} to read ${pattern}`, async () => {
    const got = await text(app, sel(tag));
    return got !== null && pattern.test(got) ? got : null;
  });
}

// The page starts again in this language, at `path` when given (the entry document, "/index.html",
// is what every start loads). Waits for the new document's script interface.
export function reloadIn(app, language, options) {
  return timed("language reload", () => reload(app, language, options));
}

async function reload(app, language, { path } = {}) {
  await app.call("kv_set", { key: "language", value: language });
  await exec(
    app,
    `window.__e2eBeforeReload = true;
     if (arguments[0] !== null) history.replaceState(null, "", arguments[0]);
     setTimeout(() => location.reload(), 0);`,
    path ?? null,
  );
  await waitFor("the page to reload", () => exec(app, "return document.readyState === 'complete' && !window.__e2eBeforeReload;").catch(() => false));
  await app.ready();
}

// Runs `step(language, theme)` in each language, the page reloaded in it at `path` with the
// session kept, and in each theme within it.
// A language that gets the layout check only is visited in the light theme only.
export async function inLanguagesAndThemes(app, languages, step, { themes = THEMES, path = "/" } = {}) {
  for (const language of languages) {
    await reloadIn(app, language, { path });
    await waitFor("the session after reload", async () => (await app.call("session_state")).status === "active");
    for (const theme of layoutOnly(language) ? themes.slice(0, 1) : themes) {
      await setTheme(app, theme);
      await step(language, theme);
    }
  }
}

// The application launched with this language stored: the page reads it when it loads. Before the
// scenario's first launch the language goes into the preferences file the application reads at
// start; otherwise it is stored through the page and the application started again.
export async function launchIn(t, language, options) {
  if (language !== "en-EN" && !t.driver) {
    const file = path.join(t.dataDir, "prefs.json");
    const stored = fs.existsSync(file) ? JSON.parse(await fsp.readFile(file, "utf8")) : {};
    await fsp.mkdir(t.dataDir, { recursive: true, mode: 0o700 });
    await fsp.writeFile(file, JSON.stringify({ ...stored, language }));
    return t.launch(options);
  }
  const app = await t.launch(options);
  if (language === "en-EN") return app;
  await app.call("kv_set", { key: "language", value: language });
  return t.restart();
}

// Pins the theme: the page's own preference no longer applies while data-e2e-theme is set.
export async function setTheme(app, name) {
  await exec(app, "document.documentElement.setAttribute('data-e2e-theme', arguments[0]); document.documentElement.setAttribute('data-theme', arguments[0]);", name);
}

// Records the page's events of these names, {event, payload} each, from now on.
export async function recordEvents(app, names) {
  await app.session.executeAsync(
    `const [names, done] = arguments;
     const ipc = window.__VORLO_IPC__;
     window.__e2eEvents = [];
     Promise.all(names.map((event) => ipc.invoke("plugin:event|listen", {
       event, target: { kind: "Any" },
       handler: ipc.transformCallback((e) => window.__e2eEvents.push({ event: e.event, payload: e.payload })),
     }))).then(() => done(null), (e) => done(String(e)));`,
    names,
  );
}

// The events recorded so far, in the order they came (as JSON text, which keeps their members' order).
export const recordedEvents = (app) => exec(app, "return JSON.stringify(window.__e2eEvents || []);").then(JSON.parse);

// --- Sign-in through the core, as the login form does it.

const SIGN_IN_LAYOUTS = `${sel("auth-layout")}, ${sel("bare-layout")}`;

// Signs `user` ({email, password, otp?}) in with auth_login; a user with `otp` (two-factor on) gets
// the backend's current one-time code from `control` (the demo backend's).
// `wait` says how the sign-in is known to have reached the page:
// - "event" (default): the page has rendered `layout`, so its boot step listens to the session
//   events; a listener added then hears the "active" session event after the page's own one.
// - "state": the core's session_state answers "active".
// - "booted": the page has booted and routed before the sign-in (one before that would go
//   unheard until the next start); nothing is waited for after it.
// `csp` watches for content-security-policy violations from the start (see watchCsp). With
// `route`, the page then goes there (`go` options in `goOptions`) and waits for the tag `ready`.
export function signIn(app, user, options) {
  return timed("sign-in", () => signInNow(app, user, options));
}

async function signInNow(app, user, { control, wait = "event", layout = SIGN_IN_LAYOUTS, csp = true, route, ready, goOptions } = {}) {
  const s = app.session;
  if (csp) await watchCsp(app, { reports: csp === "reports" });
  if (wait === "event") {
    await waitFor("the sign-in page", () => s.find(layout), { timeoutMs: 20000 });
    await s.execute(`
      window.__e2eSession = null;
      const ipc = window.__VORLO_IPC__;
      const id = ipc.transformCallback((e) => { window.__e2eSession = e.payload && e.payload.status; });
      ipc.invoke("plugin:event|listen", { event: "session:changed", target: { kind: "Any" }, handler: id });`);
  } else if (wait === "booted") {
    await waitFor("the page to boot and route", () =>
      exec(app, "return location.pathname !== '/' && !!document.querySelector('#root h1, #root main, #root [data-e2e]');"),
    );
  }
  const otp = user.otp ? { otpCode: await control.otp(user.email) } : {};
  await app.call("auth_login", { email: user.email, password: user.password, ...otp });
  if (wait === "event") await waitFor("the session event in the page", () => s.execute(`return window.__e2eSession === "active";`));
  if (wait === "state") await waitFor("the session to reach the page", async () => (await app.call("session_state")).status === "active");
  if (route) {
    await go(app, route, goOptions);
    await waitFor(`${ready} on ${route}`, () => s.find(sel(ready)), { timeoutMs: 15000 });
  }
}

// Through the screens: the password form submitted, up to the code step.
export async function submitLogin(app, email, password) {
  await typeInto(app, "login-email", email);
  await typeInto(app, "login-password", password);
  await click(app, "login-submit");
  await onScreen(app, "login-otp");
}

// A code typed into the code boxes, from the first one.
export async function enterCode(app, code) {
  await exec(app, "document.querySelector('.ui-otp__box').focus();");
  await press(app, code);
}

// --- Checks and screenshots.

// Collects content-security-policy violations in window.__e2eCsp from now on; with `reports`
// also those the browser buffered since the page loaded.
export async function watchCsp(app, { reports = false } = {}) {
  await exec(
    app,
    `window.__e2eCsp = window.__e2eCsp || [];
     document.addEventListener("securitypolicyviolation", (e) => window.__e2eCsp.push(e.violatedDirective + " " + e.blockedURI));
     if (arguments[0] && typeof ReportingObserver === "function") {
       new ReportingObserver((reports) => {
         for (const r of reports) window.__e2eCsp.push("report " + JSON.stringify(r.body));
       }, { types: ["csp-violation"], buffered: true }).observe();
     }
     return true;`,
    reports,
  );
}

// No violation since watchCsp; a page that was never watched fails too.
export async function assertNoCsp(app) {
  const got = await exec(app, "return window.__e2eCsp ?? null;");
  assert.ok(Array.isArray(got), "content-security-policy violations were not watched on this page");
  assert.deepEqual(got, [], `content security policy violations: ${got.join("; ")}`);
}

// The text keys of these namespaces (and any desktop: key) shown on the page, space-separated.
export function textKeys(app, namespaces) {
  return exec(
    app,
    `return (document.body.innerText.match(new RegExp(arguments[0], "g")) || []).join(" ");`,
    `\\b(desktop:[\\w.]+|(?:${namespaces.join("|")})\\.[a-z][\\w.]*[A-Za-z])\\b`,
  );
}

export async function assertNoTextKeys(app, namespaces, where) {
  assert.equal(await textKeys(app, namespaces), "", `${where} shows text keys`);
}

// axe-core, a dev dependency of the page; injected into each document it checks.
const AXE_FILE = fileURLToPath(new URL("../../../web/node_modules/axe-core/axe.min.js", import.meta.url));
let axeSource = null;
// Violations of these impacts fail the check; lesser ones are for the reader of the rules.
const AXE_FAILING = ["serious", "critical"];
const THEMES = ["light", "dark"];

// What tells one screen state from another for the accessibility check: the route, the language
// and which tagged parts and dialogs are on the page.
const SCREEN_STATE = `
  const tags = new Set([...document.querySelectorAll("[data-e2e]")].map((e) => e.dataset.e2e));
  const dialogs = [...document.querySelectorAll("dialog[open], [role=dialog]")].length;
  return [location.pathname, document.documentElement.lang, dialogs, [...tags].sort().join(",")].join("|");`;

// A promise of two painted frames and the end of every CSS transition and finite animation then
// running (a dialog fading in still has its text blended into the backdrop); spinners and shimmer
// never end and are not waited for.
const TRANSITIONS_OVER = `
  const transitionsOver = () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const ends = (a) => a instanceof CSSTransition || (a instanceof CSSAnimation && a.effect?.getComputedTiming().endTime !== Infinity);
    return frame().then(frame).then(() =>
      Promise.all(document.getAnimations().filter(ends).map((a) => a.finished.catch(() => null))));
  };`;

// The page in this theme, its colour transitions over, then axe's serious and critical
// violations as text lines (empty when there are none).
const AXE_RUN = `
  const [theme, failing, done] = arguments;
  const root = document.documentElement;
  root.setAttribute("data-e2e-theme", theme);
  root.setAttribute("data-theme", theme);
  ${TRANSITIONS_OVER}
  transitionsOver()
    .then(() => window.axe.run(document, { resultTypes: ["violations"] }))
    .then((r) => done(r.violations.filter((v) => failing.includes(v.impact)).flatMap((v) =>
      v.nodes.map((n) => v.impact + " " + v.id + " (" + v.help + "): " + n.target.join(" ") + " — " + (n.failureSummary || "").replace(/\\s+/g, " ")))),
      (e) => done(["axe failed: " + e]));`;

// What a designer would call a broken layout, as lines naming the element and its text:
// - text cut off by a box that hides its overflow, with no ellipsis on the way (a line clamp
//   counts as one), also a field's placeholder that is longer than the field;
// - a button whose content is wider than the button;
// - anything in an open dialog's head, body or footer outside that part's padding.
const LAYOUT_RUN = `
  const out = [];
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2) return false;
    const cs = getComputedStyle(el);
    return cs.visibility !== "hidden" && cs.clip === "auto" && cs.clipPath === "none";
  };
  const name = (el) => {
    const tag = el.dataset?.e2e ? '[data-e2e="' + el.dataset.e2e + '"]' : el.classList?.length ? "." + [...el.classList].join(".") : "";
    return el.tagName.toLowerCase() + tag;
  };
  const says = (el) => JSON.stringify((el.textContent || el.getAttribute?.("placeholder") || el.getAttribute?.("aria-label") || "").replace(/\\s+/g, " ").trim().slice(0, 80));
  const report = (what, el) => out.push(what + ": " + name(el) + " " + says(el));
  const inner = (el) => {
    const r = el.getBoundingClientRect();
    const cs = getComputedStyle(el);
    const px = (v) => parseFloat(v) || 0;
    return {
      left: r.left + px(cs.borderLeftWidth) + px(cs.paddingLeft), right: r.right - px(cs.borderRightWidth) - px(cs.paddingRight),
      top: r.top + px(cs.borderTopWidth), bottom: r.bottom - px(cs.borderBottomWidth),
      edgeLeft: r.left + px(cs.borderLeftWidth), edgeRight: r.right - px(cs.borderRightWidth),
    };
  };
  const all = [...document.querySelectorAll("body *")].filter((el) => !el.closest("[hidden], dialog:not([open])"));
  // Text cut by a box that hides its overflow.
  const hides = (v) => v === "hidden" || v === "clip";
  const textNodes = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, { acceptNode: (n) => (n.data.trim() ? 1 : 2) });
    const found = [];
    while (walker.nextNode()) found.push(walker.currentNode);
    return found;
  };
  for (const box of all) {
    const cs = getComputedStyle(box);
    const cutX = hides(cs.overflowX) && box.scrollWidth > box.clientWidth + 1;
    const cutY = hides(cs.overflowY) && box.scrollHeight > box.clientHeight + 1 && cs.webkitLineClamp === "none";
    if ((!cutX && !cutY) || !box.clientWidth || !box.clientHeight || !shown(box)) continue;
    const edge = inner(box);
    for (const node of textNodes(box)) {
      let ellipsis = false;
      for (let el = node.parentElement; el && !ellipsis; el = el === box ? null : el.parentElement) {
        const s = getComputedStyle(el);
        ellipsis = s.textOverflow === "ellipsis" || s.webkitLineClamp !== "none";
      }
      const parent = node.parentElement;
      if (ellipsis || !parent || !shown(parent)) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const outside = [...range.getClientRects()].some((r) => r.width > 0 &&
        ((cutX && (r.right > edge.edgeRight + 1 || r.left < edge.edgeLeft - 1)) || (cutY && (r.bottom > edge.bottom + 1 || r.top < edge.top - 1))));
      if (outside) {
        report("text cut off without an ellipsis", parent);
        break;
      }
    }
  }
  // A placeholder longer than its field, cut without an ellipsis.
  const ruler = document.createElement("canvas").getContext("2d");
  for (const input of document.querySelectorAll("input[placeholder]:placeholder-shown, textarea[placeholder]:placeholder-shown")) {
    if (!shown(input) || input.tagName === "TEXTAREA") continue;
    const cs = getComputedStyle(input, "::placeholder");
    ruler.font = cs.font || getComputedStyle(input).font;
    const room = inner(input).right - inner(input).left;
    if (ruler.measureText(input.placeholder).width > room + 1 && cs.textOverflow !== "ellipsis" && getComputedStyle(input).textOverflow !== "ellipsis") {
      report("placeholder cut off without an ellipsis", input);
    }
  }
  // A button's content wider than the button.
  for (const button of document.querySelectorAll("button, .ui-btn, [role=button]")) {
    if (shown(button) && button.scrollWidth > button.clientWidth + 1) report("content wider than the button", button);
  }
  // Inside an open dialog, every text and control within the padding of its part.
  for (const dialog of document.querySelectorAll("dialog[open]")) {
    for (const part of dialog.querySelectorAll(".ui-dialog__head, .ui-dialog__body, .ui-dialog__foot")) {
      if (!shown(part)) continue;
      if (part.scrollWidth > part.clientWidth + 1) report("dialog content wider than its part", part);
      const edge = inner(part);
      for (const el of part.querySelectorAll("*")) {
        const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.data.trim());
        if (!(own || el.matches("button, input, select, textarea, img, svg, canvas, [role=img]")) || !shown(el)) continue;
        if (el.closest("svg") && el.tagName.toLowerCase() !== "svg") continue;
        const r = el.getBoundingClientRect();
        if (r.left < edge.left - 1 || r.right > edge.right + 1) {
          report("outside the dialog's padding", el);
          break;
        }
      }
    }
  }
  return [...new Set(out)];`;

// The layout check of the screen as it is now; fails with each finding.
export async function assertLayout(app, where) {
  const found = await timed("layout check", () => exec(app, LAYOUT_RUN));
  assert.deepEqual(found, [], `${where} has layout faults:\n  ${found.join("\n  ")}`);
}

// Waits until the page has painted its current state and its transitions and finite animations
// are over: what a check of the layout needs, without the pause a screenshot takes.
export async function painted(app) {
  await timed("settle", () => app.session.executeAsync(`const done = arguments[0];
    ${TRANSITIONS_OVER}
    transitionsOver().then(() => done(true), () => done(true));`));
}

// Runs the layout check and axe on the current screen, axe in both themes, and fails on a layout
// finding or any serious or critical violation. Each screen state is checked once per window (the
// layout) and once per theme and window (axe); the theme the page had is put back.
export function assertAccessible(app, where) {
  return timed("axe", () => checkAccessible(app, where));
}

async function checkAccessible(app, where) {
  const state = await exec(app, SCREEN_STATE);
  const handle = await app.session.cmd("GET", "/window");
  app.axeChecked ??= new Set();
  if (!app.axeChecked.has(`${handle}|${state}|layout`)) {
    await assertLayout(app, where);
    app.axeChecked.add(`${handle}|${state}|layout`);
  }
  if (layoutOnly(state.split("|")[1])) return;
  const pending = THEMES.filter((theme) => !app.axeChecked.has(`${handle}|${state}|${theme}`));
  if (!pending.length) return;
  if (!(await exec(app, "return typeof window.axe?.run === 'function';"))) {
    axeSource ??= fs.readFileSync(AXE_FILE, "utf8");
    await timed("axe inject", () => exec(app, `${axeSource}\n;return typeof window.axe?.run === "function";`));
  }
  const before = await exec(app, `const r = document.documentElement; return [r.getAttribute("data-e2e-theme"), r.getAttribute("data-theme")];`);
  const problems = [];
  try {
    for (const theme of pending) {
      const found = await app.session.executeAsync(AXE_RUN, theme, AXE_FAILING);
      app.axeChecked.add(`${handle}|${state}|${theme}`);
      problems.push(...found.map((line) => `${theme}: ${line}`));
    }
  } finally {
    // The theme put back, and painted before a screenshot can be taken.
    await app.session.executeAsync(
      `const done = arguments[2];
       const r = document.documentElement;
       for (const [name, value] of [["data-e2e-theme", arguments[0]], ["data-theme", arguments[1]]]) {
         if (value === null) r.removeAttribute(name); else r.setAttribute(name, value);
       }
       ${TRANSITIONS_OVER}
       transitionsOver().then(() => done(true), () => done(true));`,
      ...before,
    );
  }
  assert.deepEqual(problems, [], `${where} has accessibility violations:\n  ${problems.join("\n  ")}`);
}

// What a person would call broken: text outside the window, a text key shown instead of its text.
export async function assertFinished(app, where) {
  const problems = await timed("finished check", () => exec(app, `
    const out = [];
    if (document.documentElement.scrollWidth > innerWidth + 1) out.push("wider than the window");
    const keyLike = /(^|\\s)(desktop:)?[a-z]+(\\.[a-zA-Z_]+){2,}(\\s|$)/;
    for (const node of document.querySelectorAll("body *")) {
      if (node.children.length) continue;
      const t = node.textContent.trim();
      if (keyLike.test(t)) out.push("text key: " + t);
    }
    return out;`));
  assert.deepEqual(problems, [], `${where}: ${problems.join("; ")}`);
  await assertAccessible(app, where);
}

// A screenshot of the window only, once the screen passed the accessibility check.
export async function windowShot(t, app, name) {
  await assertAccessible(app, name);
  await app.settle();
  const file = await t.screenshot(name);
  const { x, y, width, height } = await app.session.cmd("GET", "/window/rect");
  const r = await timed("screenshot", async () => spawnSync("convert", [file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", file], { timeout: 20000 }));
  if (r.status !== 0) throw new Error(`crop failed: ${r.stderr}`);
  return file;
}

// A screenshot of the screen once it passed the accessibility check and the page has painted.
export async function shot(t, app, name) {
  await assertAccessible(app, name);
  await app.settle();
  return t.screenshot(name);
}

// The accessibility check, and the window's screenshot with VORLO_E2E_SCREENSHOTS=1 only.
export async function windowLook(t, app, name) {
  if (shots) await windowShot(t, app, name);
  else await assertAccessible(app, name);
}

// The accessibility check, and the screenshot with VORLO_E2E_SCREENSHOTS=1 only.
export async function look(t, app, name) {
  if (shots) await shot(t, app, name);
  else await assertAccessible(app, name);
}

// The text of the QR code in an image file ("" when there is none).
export function readQr(file) {
  const r = spawnSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file], { encoding: "utf8", timeout: 20000 });
  if (r.error) throw r.error;
  return r.stdout.trim();
}
