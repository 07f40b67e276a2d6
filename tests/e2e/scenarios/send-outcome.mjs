// Sends whose outcome the page can't know: a lost answer the user walks away from and comes back
// to, a 200 that is no withdrawal, and how the unresolved send and the result look.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertNoTextKeys, clickWhenReady, exec, go, inLanguagesAndThemes, LANGUAGES, layoutOnly, look, onScreen, pathname, present, press, reloadIn, setTheme, shot, shots, signIn,
  sleep, SMALLEST, text, typeWhenReady,
} from "../lib/ui.mjs";
import { confirmAccept, quoteFor } from "./convert.mjs";
import { fillForm, openForm as openSendForm } from "./send.mjs";

const EMAIL = DEMO_USERS.twoFactor.email;
const WITHDRAWS = "^/peatio/account/withdraws$";
const TRANSACTIONS = "^/peatio/account/transactions$";
const openForm = (app) => openSendForm(app, "usdt.trc20");

// Opens the review (the page takes its look at the latest withdrawals then), and once that look
// was taken sets the faults, then types the code.
// The demo backend with no step delays, the window at its smallest, the two-factor user signed in.
async function twoFactorAtSmallest(t) {
  const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
  const app = await t.launch();
  await app.session.cmd("POST", "/window/rect", SMALLEST);
  await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
  return { app, control };
}

async function review(app, control, faults = []) {
  await control.request("DELETE", "/requests");
  await clickWhenReady(app, '[data-e2e="send-review"]');
  await waitFor("the review dialog", () => present(app, '[data-e2e="send-review-dialog"] input'));
  await waitFor("the look at the latest withdrawals", async () => (await control.requests({ path: "/peatio/account/transactions", method: "GET" })).length > 0);
  for (const fault of faults) await control.fault(fault);
  await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', await control.otp(EMAIL));
}

const dialogClosed = (app) => waitFor("the review to close", async () => !(await present(app, '[data-e2e="send-review-dialog"]')), { timeoutMs: 20000 });

const sendsOf = async (control, gross) =>
  (await control.withdrawals(EMAIL)).filter((w) => Number(w.amount) + Number(w.fee) === Number(gross) && w.currency === "usdt.trc20");
const posts = async (control) => control.requests({ path: "/peatio/account/withdraws", method: "POST" });
const toastText = (app) => exec(app, "return [...document.querySelectorAll('.ui-toast__title')].map((n) => n.textContent).join(' | ');");
// The result screen of a booked send: its note that the fee differs, its failed status (its
// money back, no fee kept), or its hold (not out yet: no "funds back").
async function assertResult(app, name) {
  await assertNoTextKeys(app, ["result", "withdraw"], `the ${name} result`);
  if (name === "differs") assert.ok(await present(app, '[data-e2e="send-result-differs"]'));
  else {
    assert.equal(await exec(app, "return document.querySelector('[data-e2e=\"send-result-status\"]').dataset.status;"), name);
    assert.equal(await present(app, '[data-e2e="send-result-funds"]'), name === "failed");
    if (name === "failed") assert.equal(await present(app, '[data-e2e="send-result-fee"]'), false);
  }
}

const toasts = (app) => exec(app, "return document.querySelectorAll('.ui-toast').length;");
const pausedCode = (app) => exec(app, "return document.querySelector('[data-e2e=\"send-review-dialog\"] input')?.disabled === true;");

// Opens the review while the latest withdrawals can't be read (its look fails): the review says
// sending is paused before any code (`whilePaused` runs then). One look is let through, the
// retry's, which the send goes out with. Then the code.
async function reviewWithoutLook(app, control, faults = [], whilePaused = async () => {}) {
  await control.request("DELETE", "/requests");
  await control.fault({ path: TRANSACTIONS, method: "GET", status: 503, json: {}, times: 0 });
  await clickWhenReady(app, '[data-e2e="send-review"]');
  await waitFor("the paused review", () => present(app, '[data-e2e="send-review-paused"]'), { timeoutMs: 20000 });
  assert.equal(await pausedCode(app), true, "no code while sending is paused");
  await whilePaused();
  for (const fault of faults) await control.fault(fault);
  await control.fault({ path: TRANSACTIONS, method: "GET", times: 1 });
  await clickWhenReady(app, '[data-e2e="send-review-retry"]');
  await waitFor("the review to go on", async () => !(await present(app, '[data-e2e="send-review-paused"]')), { timeoutMs: 20000 });
  await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', await control.otp(EMAIL));
}

// A send of `gross` whose answer is lost while the withdrawals can't be read: it stays unresolved.
async function lostWhileUnreadable(app, control, gross, whilePaused) {
  await openForm(app);
  await fillForm(app, gross);
  await reviewWithoutLook(app, control, [{ path: WITHDRAWS, method: "POST", lostAnswer: true, times: 1 }], whilePaused);
  await dialogClosed(app);
  await toldUnresolved(app);
  await control.request("DELETE", "/faults");
}

// A send of `gross` booked with its answer lost while the withdrawals answer 503: unresolved.
async function lostWhileListDown(app, control, gross) {
  await openForm(app);
  await fillForm(app, gross);
  await review(app, control, [
    { path: WITHDRAWS, method: "POST", lostAnswer: true, times: 1 },
    { path: TRANSACTIONS, method: "GET", status: 503, json: {}, times: 0 },
  ]);
  await dialogClosed(app);
}

const amountOf = (request) => String(request.body?.amount ?? "");

// An unknown outcome is told once, by the send's amber banner: no toast beside it, and a service
// strip (the withdrawals answer 503) that does not tell the user to try again.
async function toldUnresolved(app) {
  await waitFor("the unresolved send", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });
  assert.equal(await toasts(app), 0, "no toast beside the banner");
  const strip = await text(app, '[data-e2e="status-strip"]');
  assert.doesNotMatch(strip ?? "", /try again|tekrar deneyin|spróbuj ponownie|повторите/i, "no strip that says to try again");
}

const saysSent = (app) => exec(app, "return !!document.querySelector('[data-e2e=\"send-result\"]') || /\\bSent\\b/.test(document.body.innerText);");

// Every toast title the page shows from now on, kept in the page.
async function watchToasts(app) {
  await exec(app, `
    window.__e2eToasts = [];
    const seen = () => document.querySelectorAll('.ui-toast__title').forEach((n) => window.__e2eToasts.includes(n.textContent) || window.__e2eToasts.push(n.textContent));
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });`);
}
const toastsSeen = (app) => exec(app, "return window.__e2eToasts || [];");
const FAILED_TEXT = /Send request failed/;

// The texts of a language's bundle, by dotted key.
const bundleText = (language, key) =>
  key.split(".").reduce((node, part) => node?.[part], JSON.parse(fs.readFileSync(new URL(`../../../web/src/shared/i18n/locales/${language}/translation.json`, import.meta.url), "utf8")));

// The preferences file can't be replaced while a directory stands in its place (a full disk to
// the page: every kv_set answers an error).
function prefsWrites(t, ok) {
  const file = path.join(t.dataDir, "prefs.json");
  fs.rmSync(file, { recursive: true, force: true });
  if (!ok) {
    fs.mkdirSync(file);
    fs.writeFileSync(path.join(file, "in-the-way"), "");
  }
}

const noteSays = (app, tag, expected) =>
  waitFor(`the note "${expected}"`, async () => (await text(app, `[data-e2e="${tag}"]`)) === expected, { timeoutMs: 20000 });

export default [
  {
    name: "a withdrawal booked and answered 500, 502 or 503 is never told as failed, and the send again books nothing new",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      await watchToasts(app);
      const cases = [
        [500, "server.internal_error", "31"],
        [502, "gateway.bad_gateway", "32"],
        [503, "service.unavailable", "33"],
      ];
      for (const [status, code, gross] of cases) {
        await openForm(app);
        await fillForm(app, gross);
        await review(app, control, [{ path: WITHDRAWS, method: "POST", lostAnswer: true, status, code, times: 1 }]);
        // The withdrawals show it: the send's own result.
        await waitFor(`the result after a ${status}`, () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
        assert.match(await text(app, '[data-e2e="send-result-gross"]'), new RegExp(`${gross}\\sUSDT`));
        assert.equal((await sendsOf(control, gross)).length, 1, `one withdrawal after a ${status}`);
        assert.equal((await posts(control)).length, 1);
      }

      // Answered 500 while the withdrawals can't be read: being checked, kept; the same send again
      // once they can be read finds it.
      await openForm(app);
      await fillForm(app, "34");
      await review(app, control, [
        { path: WITHDRAWS, method: "POST", lostAnswer: true, status: 500, code: "server.internal_error", times: 1 },
        { path: TRANSACTIONS, method: "GET", status: 503, json: {}, times: 0 },
      ]);
      await dialogClosed(app);
      await toldUnresolved(app);
      await control.request("DELETE", "/faults");
      await fillForm(app, "34");
      await review(app, control);
      await waitFor("the found send's result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /34\sUSDT/);
      assert.equal((await posts(control)).length, 0, "nothing sent again");
      assert.equal((await sendsOf(control, "34")).length, 1, "exactly one withdrawal");
      const toasts = await toastsSeen(app);
      assert.ok(!toasts.some((title) => FAILED_TEXT.test(title)), JSON.stringify(toasts));
    },
  },
  {
    name: "a send or a conversion whose record can't be written goes nowhere and says so, in light and dark, at the smallest size",
    async run(t) {
      const { app, control } = await twoFactorAtSmallest(t);
      await inLanguagesAndThemes(app, shots ? LANGUAGES : ["en-EN", "tr-TR"], async (lang, theme) => {
        // Each state alone on its screenshot.
        await waitFor("the toasts before to go", async () => (await toastText(app)) === "", { timeoutMs: 30000 });
        prefsWrites(t, false);
        try {
          await openForm(app);
          await fillForm(app, "30");
          await review(app, control);
          await dialogClosed(app);
          await noteSays(app, "send-outcome", bundleText(lang, "withdraw.errors.notRecorded"));
          assert.equal(await toasts(app), 0, "said on the screen, not in a toast");
          await assertNoTextKeys(app, ["withdraw"], "the send not recorded");
          await shot(t, app, `send-not-recorded-${lang}-${theme}`);
          assert.equal((await posts(control)).length, 0, "nothing sent");

          await control.request("DELETE", "/requests");
          await quoteFor(app, "20");
          await confirmAccept(app);
          // The refusal closes the confirmation and stays on the screen.
          await noteSays(app, "cv-outcome", bundleText(lang, "convert.errors.not_recorded"));
          await waitFor("the confirmation to close", async () => !(await present(app, '[data-e2e="cv-accept"]')));
          assert.equal(await toasts(app), 0, "said on the screen, not in a toast");
          await shot(t, app, `convert-not-recorded-${lang}-${theme}`);
          assert.equal((await control.requests({ path: "/convert/accept", method: "POST" })).length, 0, "nothing converted");
        } finally {
          prefsWrites(t, true);
        }
      });
      assert.equal((await sendsOf(control, "30")).length, 0);
    },
  },
  {
    name: "a send confirmed just before a lock and a PIN unlock goes out once: not after the unlock, only when sent again",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      await app.call("auth_device_register", { pin: "135790", otpCode: await control.otp(EMAIL) });
      assert.equal((await app.call("session_state")).deviceRegistered, true);

      // The review's look at the latest withdrawals answers slowly (under the core's 10 s); the
      // code is typed while it is on its way, then the wallet is locked and unlocked with the PIN.
      await openForm(app);
      await fillForm(app, "30");
      await control.request("DELETE", "/requests");
      await control.fault({ path: TRANSACTIONS, method: "GET", delayMs: 8000, times: 1 });
      await clickWhenReady(app, '[data-e2e="send-review"]');
      await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', await control.otp(EMAIL));
      const typedAt = Date.now();
      await app.call("session_lock", { reason: "manual" });
      await onScreen(app, "pin-unlock", '[data-mode="lock"]');
      await press(app, "135790");
      await waitFor("home", async () => (await pathname(app)) === "/home", { timeoutMs: 15000 });
      // Well past the slow look (answered, or cut by the lock): nothing went out under the new session.
      await sleep(Math.max(0, typedAt + 12000 - Date.now()));
      assert.equal((await posts(control)).length, 0, "nothing sent after the unlock");
      assert.equal((await sendsOf(control, "30")).length, 0);

      // The user sends the same 30 again: one withdrawal.
      await openForm(app);
      assert.equal(await present(app, '[data-e2e="send-unresolved"]'), false, "nothing unresolved");
      await fillForm(app, "30");
      await review(app, control);
      await waitFor("the result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.equal((await sendsOf(control, "30")).length, 1, "exactly one withdrawal");
    },
  },
  {
    name: "a send whose review couldn't read the withdrawals and whose answer is lost is found once they list it; a send of another amount then goes out once",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });

      await lostWhileUnreadable(app, control, "30");
      assert.equal((await sendsOf(control, "30")).length, 1, "the backend made it");
      assert.equal(await saysSent(app), false);
      // The send went out only after a look at the withdrawals had answered.
      const asked = await control.requests({ limit: 500 });
      const post = asked.find((r) => r.method === "POST" && r.path === "/peatio/account/withdraws");
      assert.ok(asked.some((r) => r.path === "/peatio/account/transactions" && r.status === 200 && r.at <= post.at), "a look answered before the send");

      // The withdrawals list it again: a send of 40 goes out once, and the earlier one is told.
      await control.request("DELETE", "/requests");
      await fillForm(app, "40");
      await review(app, control);
      await waitFor("the result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /40\sUSDT/);
      // Two sends went out: the headline itself says so, with both amounts and the way to History.
      await waitFor("the two sends' headline", () => present(app, '[data-e2e="send-result-history"]'));
      assert.equal(await text(app, '[data-e2e="send-result-title"]'), "Two sends went out");
      assert.match(await text(app, ".ui-result__body"), /30\sUSDT.*40\sUSDT/);
      assert.deepEqual((await posts(control)).map(amountOf), ["40"], "exactly one withdraw request, for 40");
      assert.equal((await sendsOf(control, "30")).length, 1, "the first booked once");
      assert.equal((await sendsOf(control, "40")).length, 1);
      await look(t, app, "send-earlier-result-en-EN-light");

      // Back on the form: nothing unresolved, the notice until it is dismissed.
      await openForm(app);
      assert.equal(await present(app, '[data-e2e="send-unresolved"]'), false, "resolved");
      await clickWhenReady(app, '[data-e2e="send-earlier-dismiss"]');
      await waitFor("the notice to go", async () => !(await present(app, '[data-e2e="send-earlier"]')));
    },
  },
  // Two languages a scenario: each visit makes its own earlier send and the send that finds it.
  ...[LANGUAGES.slice(0, 2), LANGUAGES.slice(2)].map((languages) => ({
    name: `an earlier send found while another goes out, told in light and dark, in ${languages.join(" and ")}, at the smallest size`,
    async run(t) {
      const { app, control } = await twoFactorAtSmallest(t);
      let n = 0;
      await inLanguagesAndThemes(app, languages, async (lang, theme) => {
        if (theme === "light") {
          n += 1;
          // The review paused before the code, in each theme.
          await lostWhileUnreadable(app, control, String(20 + n), async () => {
            await assertNoTextKeys(app, ["withdraw"], "the paused review");
            for (const name of layoutOnly(lang) ? ["light"] : ["light", "dark"]) {
              await setTheme(app, name);
              await shot(t, app, `send-review-paused-${lang}-${name}`);
            }
            // A retry while they still can't be read is seen, and says when it was tried.
            await clickWhenReady(app, '[data-e2e="send-review-retry"]');
            await waitFor("the retry's time", () => present(app, '[data-e2e="send-review-tried"]'), { timeoutMs: 20000 });
            await assertNoTextKeys(app, ["withdraw", "common"], "the retry tried again");
            for (const name of layoutOnly(lang) ? ["light"] : ["light", "dark"]) {
              await setTheme(app, name);
              await shot(t, app, `send-review-tried-${lang}-${name}`);
            }
            await setTheme(app, "light");
          });
          await fillForm(app, String(40 + n));
          await review(app, control);
          await waitFor("the result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
          await waitFor("the two sends' headline", () => present(app, '[data-e2e="send-result-history"]'));
          // Nothing covers the result.
          assert.equal(await toasts(app), 0, "no toast over the result");
        }
        await assertNoTextKeys(app, ["result", "desktop:send", "withdraw"], "the two sends' result");
        await shot(t, app, `send-earlier-${lang}-${theme}`);
      });
    },
  })),
  {
    name: "the same send after an answer that never came: the review shows it completes the earlier one, with its note, and it goes out once",
    async run(t) {
      const { app, control } = await twoFactorAtSmallest(t);

      // The send never reaches the backend and its answer is a bare 504: not found, unresolved.
      await openForm(app);
      await fillForm(app, "50");
      await typeWhenReady(app, '[data-e2e="send-note"]', "Invoice 17");
      await review(app, control, [{ path: WITHDRAWS, method: "POST", status: 504, json: {}, times: 1 }]);
      await dialogClosed(app);
      await waitFor("the unresolved send", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });
      assert.equal((await sendsOf(control, "50")).length, 0);
      const [first] = await posts(control);

      // The same send with another note: the review says it completes the earlier one, and its note.
      await inLanguagesAndThemes(app, LANGUAGES, async (lang, theme) => {
        if (theme === "light") {
          await openForm(app);
          await fillForm(app, "50");
          await typeWhenReady(app, '[data-e2e="send-note"]', "Invoice 18");
          await clickWhenReady(app, '[data-e2e="send-review"]');
          await waitFor("the review dialog", () => present(app, '[data-e2e="send-review-completes"]'));
        }
        assert.match(await text(app, '[data-e2e="send-review-completes"]'), /50/);
        assert.match(await text(app, '[data-e2e="send-review-note"]'), /Invoice 17/);
        await assertNoTextKeys(app, ["withdraw"], "the review completing an earlier send");
        await shot(t, app, `send-review-completes-${lang}-${theme}`);
      });
      await control.request("DELETE", "/requests");
      await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', await control.otp(EMAIL));
      await waitFor("the result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      const again = await posts(control);
      assert.equal(again.length, 1);
      assert.equal(again[0].headers["idempotency-key"], first.headers["idempotency-key"], "the earlier send's key");
      assert.equal(again[0].body?.note, "Invoice 17");
      const booked = await sendsOf(control, "50");
      assert.equal(booked.length, 1);
      assert.equal(booked[0].note, "Invoice 17");
    },
  },
  {
    name: "an unknown-outcome send, Home, back, the same send again: exactly one withdrawal",
    async run(t) {
      const { app, control } = await twoFactorAtSmallest(t);

      // The withdrawal is made but its answer is lost; the transactions fail for a while.
      await lostWhileListDown(app, control, "30");
      await toldUnresolved(app);
      assert.equal((await sendsOf(control, "30")).length, 1, "the backend made it");
      assert.equal(await saysSent(app), false);

      // Home, then back to the send screen: the send is still there, to be checked.
      await go(app, "/home", { arrive: true });
      await waitFor("home", () => present(app, '[data-e2e="home-screen"]'), { timeoutMs: 15000 });
      await openForm(app);
      await waitFor("the unresolved send", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 15000 });
      assert.match(await text(app, '[data-e2e="send-unresolved"]'), /30\sUSDT/);

      // The page reloads (as after a web-process crash): the core still holds it.
      await exec(app, "setTimeout(() => location.reload(), 0);");
      await waitFor("the page after reload", async () => (await exec(app, "return document.readyState;").catch(() => null)) === "complete");
      await app.ready();
      await openForm(app);
      await waitFor("the unresolved send after reload", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });

      // The same send again while the withdrawals can't be read: the review says sending is
      // paused before the code, and nothing is sent.
      await fillForm(app, "30");
      await control.request("DELETE", "/requests");
      await clickWhenReady(app, '[data-e2e="send-review"]');
      await waitFor("the paused review", () => present(app, '[data-e2e="send-review-paused"]'), { timeoutMs: 20000 });
      assert.equal(await pausedCode(app), true, "no code while sending is paused");
      await clickWhenReady(app, '[data-e2e="send-cancel"]');
      await dialogClosed(app);
      assert.equal((await posts(control)).length, 0, "nothing sent while the outcome is unknown");

      // The withdrawals come back: the same send again finds the first one and shows its result.
      await control.request("DELETE", "/faults");
      await fillForm(app, "30");
      await review(app, control);
      await waitFor("the found send's result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /30\sUSDT/);
      assert.equal((await posts(control)).length, 0);
      assert.equal((await sendsOf(control, "30")).length, 1, "exactly one withdrawal");
      // Told as the earlier send, nothing new sent, with no toast over it; in each language.
      assert.ok(await present(app, '[data-e2e="send-result-earlier"]'));
      assert.equal(await toasts(app), 0, "no toast over the result");
      const already = await exec(app, "return location.pathname + location.search;");
      await inLanguagesAndThemes(app, LANGUAGES, async (lang, theme) => {
        await waitFor("the result again", async () => {
          if (await present(app, '[data-e2e="send-result-earlier"]')) return true;
          if ((await exec(app, "return location.pathname + location.search;")) !== already) await go(app, already);
          return false;
        }, { timeoutMs: 20000, intervalMs: 300 });
        await assertNoTextKeys(app, ["result", "withdraw"], "the earlier send's result");
        await shot(t, app, `send-result-already-${lang}-${theme}`);
      }, { path: already });
      await openForm(app);
      assert.equal(await present(app, '[data-e2e="send-unresolved"]'), false, "resolved");
    },
  },
  {
    name: "a 200 answer with an error body shows no Sent and ends reconciled or unknown",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      const errorBody = { errors: ["account.withdraw.insufficient_balance"] };

      // Nothing was made: no "Sent", and the send stays unknown.
      await openForm(app);
      await fillForm(app, "33");
      await review(app, control, [{ path: WITHDRAWS, method: "POST", status: 200, json: errorBody, times: 1 }]);
      await dialogClosed(app);
      await waitFor("the send to stay unknown", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });
      assert.equal(await saysSent(app), false);
      assert.equal((await sendsOf(control, "33")).length, 0);

      // Made, and answered with the error body: found among the withdrawals, its own result.
      await fillForm(app, "34");
      await review(app, control, [{ path: WITHDRAWS, method: "POST", lostAnswer: true, status: 200, json: errorBody, times: 1 }]);
      await waitFor("the found send's result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /34\sUSDT/);
      assert.equal((await sendsOf(control, "34")).length, 1);
      assert.equal((await posts(control)).length, 1);
    },
  },
  {
    name: "an unresolved send and a result that differs from its review, or failed, in light and dark and each language, at the smallest size",
    long: true,
    async run(t) {
      const { app, control } = await twoFactorAtSmallest(t);
      // One send whose answer is lost and not found: it stays unresolved, and the core keeps it
      // across each language's reload.
      await openForm(app);
      await fillForm(app, "15");
      await review(app, control, [
        { path: WITHDRAWS, method: "POST", lostAnswer: true, times: 1 },
        { path: TRANSACTIONS, method: "GET", status: 503, json: {}, times: 0 },
      ]);
      await dialogClosed(app);
      await inLanguagesAndThemes(app, LANGUAGES, async (lang, theme) => {
        await openForm(app);
        await toldUnresolved(app);
        // The balance already holds it back (the withdrawals can't be read): the banner says so.
        assert.ok(/15\sUSDT.*15\sUSDT/.test(await text(app, '[data-e2e="send-unresolved"]')), "the reservation named");
        await assertNoTextKeys(app, ["withdraw", "desktop:send"], "the unresolved send");
        await shot(t, app, `send-unresolved-${lang}-${theme}`);
        await clickWhenReady(app, '[data-e2e="send-unresolved-check"]');
        await waitFor("the check's time", () => present(app, '[data-e2e="send-unresolved-tried"]'), { timeoutMs: 20000 });
        assert.equal(await toasts(app), 0, "no toast after the check");
        await assertNoTextKeys(app, ["withdraw", "desktop:send", "common"], "the check tried again");
        await shot(t, app, `send-unresolved-tried-${lang}-${theme}`);
      });
      // "Check again" once the withdrawals can be read: the send was made, its result.
      await control.request("DELETE", "/faults");
      await openForm(app);
      await clickWhenReady(app, '[data-e2e="send-unresolved-check"]');
      await waitFor("the found send's result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /15\sUSDT/);

      // The locked amount is the three sends the withdrawals list (two from before, and this one).
      await inLanguagesAndThemes(app, shots ? LANGUAGES : ["en-EN"], async (lang, theme) => {
        await openForm(app);
        await waitFor("the locked sends", async () => /\b3\b/.test((await text(app, '.sd-card .ui-note')) ?? ""), { timeoutMs: 20000 });
        if (lang === "en-EN") assert.match(await text(app, ".sd-card .ui-note"), /^657\sUSDT is locked in 3 sends that are waiting to be processed/);
        await assertNoTextKeys(app, ["withdraw", "desktop:send"], "the locked sends");
        await shot(t, app, `send-locked-${lang}-${theme}`);
      });

      // A booked send whose fee is not the one reviewed, and one the backend rejected: sent in each
      // language with screenshots, else in English and Turkish, and the result (all in its address)
      // opened again in Polish and Russian for the layout check.
      const base = (await sendsOf(control, "15"))[0];
      const booked = (state, fee, gross) => ({ ...base, id: 9000 + Number(gross), state, amount: String(gross - fee), fee: String(fee) });
      const results = {};
      await inLanguagesAndThemes(app, shots ? LANGUAGES : ["en-EN", "tr-TR"], async (lang, theme) => {
        for (const [name, state, fee, gross] of [["differs", "processing", 1.5, 12], ["failed", "rejected", 1, 13], ["held", "errored", 1, 14]]) {
          await openForm(app);
          await fillForm(app, String(gross));
          await review(app, control, [{ path: WITHDRAWS, method: "POST", status: 201, json: booked(state, fee, gross), times: 1 }]);
          await waitFor("the result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
          await assertResult(app, name);
          await shot(t, app, `send-result-${name}-${lang}-${theme}`);
          results[name] = await exec(app, "return location.pathname + location.search;");
        }
      });
      for (const language of shots ? [] : ["pl-PL", "ru-RU"]) {
        for (const [name, address] of Object.entries(results)) {
          await reloadIn(app, language, { path: address });
          await waitFor("the result again", async () => {
            if (await present(app, '[data-e2e="send-result"]')) return true;
            if ((await exec(app, "return location.pathname + location.search;")) !== address) await go(app, address);
            return false;
          }, { timeoutMs: 20000, intervalMs: 300 });
          await assertResult(app, name);
          await look(t, app, `send-result-${name}-${language}-light`);
        }
      }
    },
  },
  {
    name: "a send the backend holds as errored is never told nothing was sent, and the same send books nothing until it fails for good",
    async run(t) {
      const { app, control } = await twoFactorAtSmallest(t);
      // Booked, its answer lost, and the withdrawals answer 503: unresolved.
      await lostWhileListDown(app, control, "30");
      await waitFor("the unresolved send", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });
      const [booked] = await sendsOf(control, "30");
      assert.ok(booked, "the backend booked it");
      // The backend moves it to errored, its 30 USDT still locked; the list answers again.
      await control.post(`/transactions/${booked.id}/state`, { email: EMAIL, state: "errored" });
      await control.clearFaults();
      // Its banner says it is on hold, and nothing else does; in each language and theme.
      const toldHeld = async () => {
        await waitFor("the held banner", () => present(app, '[data-e2e="send-unresolved-held"]'), { timeoutMs: 20000 });
        assert.equal(await present(app, '[data-e2e="send-outcome"]'), false, "no note beside the banner");
        assert.equal(await toasts(app), 0, "no toast beside the banner");
      };
      await inLanguagesAndThemes(app, shots ? LANGUAGES : ["en-EN"], async (lang, theme) => {
        if (!(await present(app, '[data-e2e="send-unresolved-held"]'))) {
          await openForm(app);
          await clickWhenReady(app, '[data-e2e="send-unresolved-check"]');
        }
        await toldHeld();
        await assertNoTextKeys(app, ["withdraw", "desktop:send"], "the held send");
        await shot(t, app, `send-held-${lang}-${theme}`);
      });
      await reloadIn(app, "en-EN");
      await waitFor("the session after reload", async () => (await app.call("session_state")).status === "active");
      await openForm(app);
      // The same 30 again: held back, nothing booked.
      await control.request("DELETE", "/requests");
      await fillForm(app, "30");
      await review(app, control);
      await dialogClosed(app);
      await toldHeld();
      assert.equal((await posts(control)).length, 0, "nothing sent while it is on hold");
      assert.equal((await sendsOf(control, "30")).length, 1, "one booking");
      // Failed for good, its money back: only now is nothing sent, and the same send may go.
      await control.post(`/transactions/${booked.id}/state`, { email: EMAIL, state: "failed" });
      await clickWhenReady(app, '[data-e2e="send-unresolved-check"]');
      await noteSays(app, "send-outcome", bundleText("en-EN", "withdraw.errors.sendFailed"));
      await waitFor("the record to end", async () => !(await present(app, '[data-e2e="send-unresolved"]')), { timeoutMs: 20000 });
      await fillForm(app, "30");
      await review(app, control);
      await waitFor("the result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      const open = (await sendsOf(control, "30")).filter((w) => w.state !== "failed");
      assert.equal(open.length, 1, "one booking that is not failed");
    },
  },
  {
    name: "with the backend's clock an hour behind or ahead, a booked send answered with errors or a create error is found, and nothing is booked twice",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0, clock: -3600000 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      const cases = [
        [-3600000, { status: 200, json: { errors: ["account.withdraw.create_error"] } }, "31"],
        [-3600000, { status: 422, code: "account.withdraw.create_error" }, "32"],
        [3600000, { status: 200, json: { errors: ["account.withdraw.create_error"] } }, "33"],
        [3600000, { status: 422, code: "account.withdraw.create_error" }, "34"],
      ];
      for (const [clock, answer, gross] of cases) {
        await control.settings({ clock });
        await openForm(app);
        await fillForm(app, gross);
        await review(app, control, [{ path: WITHDRAWS, method: "POST", lostAnswer: true, times: 1, ...answer }]);
        // The check's window is on the backend's clock: the booked send is its result.
        await waitFor(`the found send's result (${gross})`, () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
        assert.match(await text(app, '[data-e2e="send-result-gross"]'), new RegExp(`${gross}\\sUSDT`));
        assert.equal((await posts(control)).length, 1, "one request");
        assert.equal((await sendsOf(control, gross)).length, 1, `one booking of ${gross}`);
      }
    },
  },
];
