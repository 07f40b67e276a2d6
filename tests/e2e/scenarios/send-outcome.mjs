// Sends whose outcome the page can't know: a lost answer the user walks away from and comes back
// to, a 200 that is no withdrawal, and how the unresolved send and the result look.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertNoTextKeys, clickWhenReady, exec, go, inLanguagesAndThemes, LANGUAGES, look, present, reloadIn, shot, shots, signIn, SMALLEST, text, typeWhenReady,
} from "../lib/ui.mjs";
import { fillForm, openForm as openSendForm } from "./send.mjs";

const EMAIL = DEMO_USERS.twoFactor.email;
const WITHDRAWS = "^/peatio/account/withdraws$";
const TRANSACTIONS = "^/peatio/account/transactions$";
const openForm = (app) => openSendForm(app, "usdt.trc20");

// Opens the review (the page takes its look at the latest withdrawals then), and once that look
// was taken sets the faults, then types the code.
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
// The result screen of a booked send: its note that the fee differs, or its failed status.
async function assertResult(app, name) {
  await assertNoTextKeys(app, ["result", "withdraw"], `the ${name} result`);
  if (name === "differs") assert.ok(await present(app, '[data-e2e="send-result-differs"]'));
  else assert.equal(await exec(app, "return document.querySelector('[data-e2e=\"send-result-status\"]').dataset.status;"), "failed");
}

const saysSent = (app) => exec(app, "return !!document.querySelector('[data-e2e=\"send-result\"]') || /\\bSent\\b/.test(document.body.innerText);");

export default [
  {
    name: "an unknown-outcome send, Home, back, the same send again: exactly one withdrawal",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });

      // The withdrawal is made but its answer is lost; the transactions fail for a while.
      await openForm(app);
      await fillForm(app, "30");
      await review(app, control, [
        { path: WITHDRAWS, method: "POST", lostAnswer: true, times: 1 },
        { path: TRANSACTIONS, method: "GET", status: 503, json: {}, times: 0 },
      ]);
      await dialogClosed(app);
      await waitFor("the unknown-outcome toast", async () => /couldn't confirm/.test(await toastText(app)), { timeoutMs: 20000 });
      assert.equal((await sendsOf(control, "30")).length, 1, "the backend made it");
      assert.equal(await saysSent(app), false);

      // Home, then back to the send screen: the send is still there, to be checked.
      await go(app, "/home", { arrive: true });
      await waitFor("home", () => present(app, '[data-e2e="home-screen"]'), { timeoutMs: 15000 });
      await openForm(app);
      await waitFor("the unresolved send", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 15000 });
      assert.match(await text(app, '[data-e2e="send-unresolved"]'), /30 USDT/);

      // The page reloads (as after a web-process crash): the core still holds it.
      await exec(app, "setTimeout(() => location.reload(), 0);");
      await waitFor("the page after reload", async () => (await exec(app, "return document.readyState;").catch(() => null)) === "complete");
      await app.ready();
      await openForm(app);
      await waitFor("the unresolved send after reload", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });

      // The same send again while the withdrawals can't be read: refused, nothing sent.
      await fillForm(app, "30");
      await review(app, control);
      await dialogClosed(app);
      assert.equal((await posts(control)).length, 0, "nothing sent while the outcome is unknown");

      // The withdrawals come back: the same send again finds the first one and shows its result.
      await control.request("DELETE", "/faults");
      await fillForm(app, "30");
      await review(app, control);
      await waitFor("the found send's result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /30 USDT/);
      assert.equal((await posts(control)).length, 0);
      assert.equal((await sendsOf(control, "30")).length, 1, "exactly one withdrawal");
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
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /34 USDT/);
      assert.equal((await sendsOf(control, "34")).length, 1);
      assert.equal((await posts(control)).length, 1);
    },
  },
  {
    name: "an unresolved send and a result that differs from its review, or failed, in light and dark and each language, at the smallest size",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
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
        await waitFor("the unresolved send", () => present(app, '[data-e2e="send-unresolved"]'), { timeoutMs: 20000 });
        await assertNoTextKeys(app, ["withdraw", "desktop:send"], "the unresolved send");
        await shot(t, app, `send-unresolved-${lang}-${theme}`);
      });
      // "Check again" once the withdrawals can be read: the send was made, its result.
      await control.request("DELETE", "/faults");
      await openForm(app);
      await clickWhenReady(app, '[data-e2e="send-unresolved-check"]');
      await waitFor("the found send's result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 20000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /15 USDT/);

      // A booked send whose fee is not the one reviewed, and one the backend rejected: sent in each
      // language with screenshots, else in English and Turkish, and the result (all in its address)
      // opened again in Polish and Russian for the layout check.
      const base = (await sendsOf(control, "15"))[0];
      const booked = (state, fee, gross) => ({ ...base, id: 9000 + Number(gross), state, amount: String(gross - fee), fee: String(fee) });
      const results = {};
      await inLanguagesAndThemes(app, shots ? LANGUAGES : ["en-EN", "tr-TR"], async (lang, theme) => {
        for (const [name, state, fee, gross] of [["differs", "processing", 1.5, 12], ["failed", "rejected", 1, 13]]) {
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
];
