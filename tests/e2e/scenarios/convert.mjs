// Convert against the demo backend: a quote, its countdown, the confirmation and the booked
// conversion with the quote id as idempotency key; balances after it; an accept whose answer is
// lost, also across a page reload and a sign-out; one answered 200 with a body that is not the
// conversion; balances that can't be read; screenshots of convert and its result in each language
// and both themes at the smallest window.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertNoCsp, assertNoTextKeys, exec, go, LANGUAGES, launchIn, layoutOnly, look, scriptClick, setInput, setTheme, shots, signIn, SMALLEST, text, windowShot,
} from "../lib/ui.mjs";

const held = (rows, coin) =>
  rows.filter((b) => b.currency === coin || b.currency.startsWith(`${coin}.`)).reduce((sum, b) => sum + Number(b.balance), 0);

// Picks USDT -> TRX and types an amount; resolves once the Convert button is enabled.
export async function quoteFor(app, amount) {
  await go(app, "/convert");
  await waitFor("the convert screen", () => app.session.find('[data-e2e="convert-screen"]'), { timeoutMs: 20000 });
  await waitFor("the USDT chip", () => scriptClick(app, '[data-e2e="cv-from"][data-code="usdt"]'), { timeoutMs: 15000 });
  assert.ok(await scriptClick(app, '[data-e2e="cv-to"][data-code="trx"]'));
  assert.ok(await setInput(app, '[data-e2e="cv-amount"]', amount));
  await waitFor("a quote", () => app.session.execute(`return document.querySelector('[data-e2e="cv-confirm"]')?.disabled === false;`), {
    timeoutMs: 15000,
  });
}

// The plain user signed in at the smallest size with 20 USDT quoted and the request log cleared;
// with the number of conversions booked so far.
async function quotedAtSmallest(t, language = "en-EN", settings = undefined) {
  const { control } = await t.useDemoBackend({ settings });
  const app = await launchIn(t, language);
  await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
  const user = DEMO_USERS.plain;
  await signIn(app, user, { control, route: "/home", ready: "home-screen" });
  const booked = (await control.conversions(user.email)).length;
  await quoteFor(app, "20");
  await control.request("DELETE", "/requests");
  return { control, app, user, booked };
}

// The seconds the shown price is still valid (the first number of "Price valid for {{s}} s", in
// any language), or -1 without one.
const secondsLeft = (app) =>
  exec(app, `const m = (document.querySelector('[data-e2e="cv-quote-state"]')?.textContent ?? "").match(/\\d+/); return m ? Number(m[0]) : -1;`);

// A press in a price's last moments races its clock: at 0 s the page asks for a new price instead
// of accepting, and the backend refuses a quote its own clock has run out (its lifetime started
// before the answer reached the page). Either books nothing, and the scenario would wait for a
// result in vain, so it accepts a price with a few seconds left, as a user reading it does.
const ACCEPT_WITH_LEFT_S = 5;

const acceptWithTimeLeft = (app) =>
  waitFor("a price with time left", async () => (await secondsLeft(app)) >= ACCEPT_WITH_LEFT_S && scriptClick(app, '[data-e2e="cv-accept"]'), {
    timeoutMs: 25000,
  });

// Opens the confirmation and accepts its price once it has time left.
export async function confirmAccept(app) {
  assert.ok(await scriptClick(app, '[data-e2e="cv-confirm"]'));
  await waitFor("the confirmation", () => app.session.find('[data-e2e="cv-accept"]'), { timeoutMs: 10000 });
  await acceptWithTimeLeft(app);
}

// The uncertain journey runs in English and Turkish, and in Polish and Russian too with
// screenshots; without, the screenshots scenario of a language it skips passes its states.
const JOURNEY_LANGUAGES = shots ? LANGUAGES : ["en-EN", "tr-TR"];

// The held journeys and the balance-unknown form, with their screenshots.
const HELD_LANGUAGES = shots ? LANGUAGES : ["en-EN", "tr-TR"];

// What would start a conversion, or claim anything of a new one, is not on the screen while the
// form is held: it gives way to the held conversion's terms.
const FORM = ["cv-amount", "cv-max", "cv-swap", "cv-from", "cv-to", "cv-quick", "cv-confirm", "cv-quote-state", "cv-below", "cv-receive"];
const locked = (app) => exec(app, `return arguments[0].every((tag) => !document.querySelector('[data-e2e="' + tag + '"]'));`, FORM);

// The form held while the earlier accept's outcome is unknown: no price, no new accept, no
// amount to type; the banner names the held conversion.
async function assertHeld(app, where) {
  assert.ok(await locked(app), `no amount, price, coins or accept ${where}`);
  assert.ok(await text(app, '[data-e2e="cv-held"]'), `the held conversion named ${where}`);
}

// An accept whose answer is lost, checked against a history that keeps failing: the check, then
// the uncertain state, each with the layout check.
async function uncertainStates(t, app, control, lang) {
  await quoteFor(app, "20");
  await control.fault({ path: "^/convert/accept$", method: "POST", lostAnswer: true, status: 504, json: {} });
  await control.fault({ path: "^/convert/history$", method: "GET", status: 500, times: 0 });
  await confirmAccept(app);
  await waitFor("the check", () => app.session.find('[data-e2e="cv-checking"]'), { timeoutMs: 15000 });
  await look(t, app, `convert-checking-${lang}-light`);
  await waitFor("the uncertain state", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 30000 });
  await assertNoTextKeys(app, ["convert", "common"], "the uncertain state");
  await look(t, app, `convert-uncertain-${lang}-light`);
}

export default [
  {
    name: "a conversion from quote to result, booked once with the quote id as idempotency key, and balances updated",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      const user = DEMO_USERS.plain;
      const before = await control.balances(user.email);
      await signIn(app, user, { control, route: "/home", ready: "home-screen" });
      await waitFor("the sidebar's convert entry", () => app.session.find('[data-e2e="nav-convert"]'), { timeoutMs: 20000 });

      // Below the minimum (5 USD with a 5 % margin) no quote is asked for.
      await quoteFor(app, "20");
      assert.match(await text(app, '[data-e2e="cv-quote-state"]'), /^Price valid for \d+\u00a0s$/);
      assert.match(await text(app, '[data-e2e="cv-rate"]'), /^1\sUSDT = [0-9.,]+\sTRX$/);
      await control.request("DELETE", "/requests");
      assert.ok(await setInput(app, '[data-e2e="cv-amount"]', "4"));
      await waitFor("the minimum text", async () => (await text(app, '[data-e2e="cv-below"]'))?.startsWith("Below minimum"));
      assert.ok(await setInput(app, '[data-e2e="cv-amount"]', "20"));
      await waitFor("a quote again", () => app.session.execute(`return document.querySelector('[data-e2e="cv-confirm"]')?.disabled === false;`));
      const quotes = await control.requests({ path: "/convert/quote", method: "POST" });
      assert.deepEqual(quotes.map((r) => r.body.amount_in), ["20"], "one quote request, for the last amount, as typed");

      await confirmAccept(app);
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      assert.equal(await text(app, '[data-e2e="cv-result-status"]'), "Completed");
      assert.equal(await text(app, '[data-e2e="cv-result-sent"]'), "20\u00a0USDT");

      const accepts = await control.requests({ path: "/convert/accept", method: "POST" });
      assert.equal(accepts.length, 1, "accepted once");
      assert.equal(accepts[0].status, 201);
      assert.equal(accepts[0].headers["idempotency-key"], accepts[0].body.quote_id);
      const rows = await control.conversions(user.email);
      assert.ok(rows.some((c) => c.quote_id === accepts[0].body.quote_id && c.state === "done"));

      const after = await control.balances(user.email);
      assert.equal(Math.round((held(before, "usdt") - held(after, "usdt")) * 1e6) / 1e6, 20);
      assert.ok(held(after, "trx") > held(before, "trx"));
      // The page shows the new USDT balance.
      await go(app, "/convert");
      const expected = `Available ${held(after, "usdt")}\u00a0USDT`;
      await waitFor("the new available balance", async () => (await text(app, '[data-e2e="cv-available"]')) === expected, { timeoutMs: 15000 });
      await assertNoCsp(app);
    },
  },
  ...JOURNEY_LANGUAGES.map((language) => ({
    name: `a convert whose accept answer is lost is checked, stays uncertain, and ends with one conversion after the user checks again (${language})`,
    async run(t) {
      const { control, app, user, booked } = await quotedAtSmallest(t, language);
      // The accept is booked but its answer is lost behind a gateway time-out; the history answers
      // slowly and fails until the faults are lifted.
      await control.fault({ path: "^/convert/accept$", method: "POST", lostAnswer: true, status: 504, json: {} });
      await control.fault({ path: "^/convert/history$", method: "GET", status: 500, delayMs: 2500, times: 0 });
      await confirmAccept(app);
      await waitFor("the check", () => app.session.find('[data-e2e="cv-checking"]'), { timeoutMs: 15000 });
      const lang = language.slice(0, 2);
      if (lang === "en") assert.equal(await text(app, '[data-e2e="cv-checking"]'), "Checking whether the conversion went through…");
      for (const name of ["light", "dark"]) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-checking-${lang}-${name}`);
      }
      await waitFor("the uncertain state", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 30000 });
      await assertNoTextKeys(app, ["convert", "common"], "the uncertain state");
      // The history may not show it yet: the page says when a check can be sure, and holds the form.
      assert.notEqual(await text(app, '[data-e2e="cv-sure-in"]'), null, "says when a check can be sure");
      // Its terms stand read-only in place of the form: nothing to type, choose or accept.
      await assertHeld(app, "while uncertain");
      assert.ok(await app.session.find('[data-e2e="cv-held-terms"]'), "the accepted terms");
      for (const name of ["light", "dark"]) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-uncertain-${lang}-${name}`);
      }
      // "Check again" while the history still can't be read: seen to run, then says when it was tried.
      assert.ok(await scriptClick(app, '[data-e2e="cv-recheck"]'));
      await waitFor("the failed check's time", () => app.session.find('[data-e2e="cv-recheck-tried"]'), { timeoutMs: 20000 });
      await assertNoTextKeys(app, ["convert", "common"], "the check tried again");
      for (const name of ["light", "dark"]) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-recheck-tried-${lang}-${name}`);
      }

      // The user checks again once the history answers (unless the page's own check at the end of
      // its countdown got there first): the booked conversion is found.
      await control.request("DELETE", "/faults");
      await scriptClick(app, '[data-e2e="cv-recheck"]');
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      if (lang === "en") assert.equal(await text(app, '[data-e2e="cv-result-status"]'), "Completed");
      assert.match(await text(app, '[data-e2e="cv-result-sent"]'), /^20\sUSDT$/);
      const accepts = await control.requests({ path: "/convert/accept", method: "POST" });
      assert.equal(accepts.length, 1, "accepted once");
      assert.equal((await control.conversions(user.email)).length, booked + 1, "exactly one conversion booked");
      await assertNoCsp(app);
    },
  })),
  ...HELD_LANGUAGES.map((language) => ({
    name: `a convert whose accept answer is lost stays held across a page reload and a sign-out and sign-in, and books once (${language})`,
    async run(t) {
      const { control, app, user, booked } = await quotedAtSmallest(t, language);
      const lang = language.slice(0, 2);
      // Booked, its answer lost; the history can't be read until the faults are lifted.
      await control.fault({ path: "^/convert/accept$", method: "POST", lostAnswer: true, status: 504, json: {} });
      await control.fault({ path: "^/convert/history$", method: "GET", status: 500, times: 0 });
      await confirmAccept(app);
      await waitFor("the uncertain state", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 30000 });

      // The page starts again, as after a web-process crash: the form is still held.
      await exec(app, "setTimeout(() => location.reload(), 0);");
      await waitFor("the page after reload", async () => (await exec(app, "return document.readyState;").catch(() => null)) === "complete");
      await app.ready();
      await go(app, "/convert");
      await waitFor("the held form after reload", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 20000 });
      await assertHeld(app, "after the reload");
      await assertNoTextKeys(app, ["convert", "common"], "the held form after reload");
      for (const name of ["light", "dark"]) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-held-reload-${lang}-${name}`);
      }

      // Signed out and in again: the same user finds it held.
      await app.call("auth_logout", { reason: "user" });
      await signIn(app, user, { control, route: "/convert", ready: "convert-screen" });
      await waitFor("the held form after a new sign-in", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 20000 });
      await assertHeld(app, "after a new sign-in");

      const accepts = await control.requests({ path: "/convert/accept", method: "POST" });
      assert.equal(accepts.length, 1, "accepted once");
      assert.equal((await control.conversions(user.email)).length, booked + 1, "exactly one conversion booked");

      // The history answers again: the check finds the one booked conversion.
      await control.request("DELETE", "/faults");
      await scriptClick(app, '[data-e2e="cv-recheck"]');
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      assert.match(await text(app, '[data-e2e="cv-result-sent"]'), /^20\sUSDT$/);
      assert.equal((await control.requests({ path: "/convert/accept", method: "POST" })).length, 1, "still accepted once");
      assert.equal((await control.conversions(user.email)).length, booked + 1);
      await assertNoCsp(app);
    },
  })),
  {
    name: "a convert booked and answered 200 with a body that is not the conversion is held until the history shows it, and books once",
    async run(t) {
      const { control, app, user, booked } = await quotedAtSmallest(t);
      // The accept is booked and answered 200 with an error list instead of the conversion; the
      // history can't be read until the faults are lifted.
      await control.fault({ path: "^/convert/accept$", method: "POST", lostAnswer: true, status: 200, json: { errors: ["server.internal_error"] } });
      await control.fault({ path: "^/convert/history$", method: "GET", status: 500, times: 0 });
      await confirmAccept(app);
      await waitFor("the uncertain state", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 30000 });
      assert.equal(await app.session.find('[data-e2e="convert-result"]'), null, "no result claimed");
      const accepts = await control.requests({ path: "/convert/accept", method: "POST" });
      assert.deepEqual(accepts.map((r) => r.status), [200], "answered 200");
      await assertHeld(app, "after a 200 that is not the conversion");
      await look(t, app, "convert-uncertain-after-200-en-light");
      assert.equal((await control.requests({ path: "/convert/accept", method: "POST" })).length, 1, "accepted once");
      assert.equal((await control.conversions(user.email)).length, booked + 1, "exactly one conversion booked");

      // The history answers again: the one booked conversion is the result.
      await control.request("DELETE", "/faults");
      assert.ok(await scriptClick(app, '[data-e2e="cv-recheck"]'));
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      assert.equal(await text(app, '[data-e2e="cv-result-status"]'), "Completed");
      assert.equal(await text(app, '[data-e2e="cv-result-sent"]'), "20\u00a0USDT");
      assert.equal((await control.requests({ path: "/convert/accept", method: "POST" })).length, 1, "still accepted once");
      assert.equal((await control.conversions(user.email)).length, booked + 1);
      await assertNoCsp(app);
    },
  },
  ...HELD_LANGUAGES.map((language) => ({
    name: `balances that can't be read show as unknown on convert, with no insufficiency claimed (${language})`,
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await launchIn(t, language);
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      const lang = language.slice(0, 2);
      // Neither the balances endpoint nor the stream answers (its handshake never completes).
      await control.fault({ path: "^/peatio/account/balances$", method: "GET", status: 500, times: 0 });
      await control.fault({ path: "^/ranger/private", delayMs: 600000, times: 0 });
      await signIn(app, DEMO_USERS.plain, { control, route: "/home", ready: "home-screen" });
      // The user holds more than 20 USDT: the price comes, and nothing claims it is too much.
      await quoteFor(app, "20");
      const available = await text(app, '[data-e2e="cv-available"]');
      if (lang === "en") assert.equal(available, "Balance can't be read right now");
      assert.doesNotMatch(available, /\d/, "no balance shown");
      assert.equal(await exec(app, `return document.querySelector('[data-e2e="cv-below"]').classList.contains("cv-below--bad");`), false, "no problem claimed");
      if (lang === "en") assert.doesNotMatch(await text(app, '[data-e2e="cv-below"]'), /Insufficient/);
      assert.ok(await exec(app, `return document.querySelector('[data-e2e="cv-max"]').disabled;`), "no MAX from an unknown balance");
      await assertNoTextKeys(app, ["convert", "common"], "the balance-unknown form");
      for (const name of ["light", "dark"]) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-balance-unknown-${lang}-${name}`);
      }
      await assertNoCsp(app);
    },
  })),
  ...LANGUAGES.map((language) => ({
    name: `screenshots of convert and its result in ${language}`,
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await launchIn(t, language);
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, { control, route: "/home", ready: "home-screen" });
      await quoteFor(app, "25");
      const lang = language.slice(0, 2);
      const themes = layoutOnly(language) ? ["light"] : ["light", "dark"];
      await assertNoTextKeys(app, ["convert", "common"], "convert");
      for (const name of themes) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-${lang}-${name}`);
      }
      assert.ok(await scriptClick(app, '[data-e2e="cv-confirm"]'));
      await waitFor("the confirmation", () => app.session.find('[data-e2e="cv-accept"]'));
      assert.match(await text(app, '[data-e2e="cv-give"]'), /^25\sUSDT$/);
      for (const name of themes) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-confirm-${lang}-${name}`);
      }
      await acceptWithTimeLeft(app);
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      await assertNoTextKeys(app, ["convert", "common"], "the result");
      for (const name of themes) {
        await setTheme(app, name);
        await windowShot(t, app, `convert-result-${lang}-${name}`);
      }
      if (!JOURNEY_LANGUAGES.includes(language)) await uncertainStates(t, app, control, lang);
      await assertNoCsp(app);
    },
  })),
  ...[
    ["an hour behind", -3600000],
    ["an hour ahead", 3600000],
  ].map(([clockName, clock]) => ({
    name: `a convert accepted as pending holds the form as a lost accept does, says what was asked for, and books once (the backend's clock ${clockName})`,
    async run(t) {
      const { control, app, user, booked } = await quotedAtSmallest(t, "en-EN", { convertState: "pending", clock });
      await confirmAccept(app);
      // Answered with its conversion "pending": the same hold, check and history look as a lost accept.
      await waitFor("the uncertain state", () => app.session.find('[data-e2e="cv-uncertain"]'), { timeoutMs: 30000 });
      assert.equal(await app.session.find('[data-e2e="convert-result"]'), null, "no result while it is not done");
      assert.match(await text(app, '[data-e2e="cv-asked"]'), /^You asked to convert 20\sUSDT → [0-9.,]+\sTRX · Not confirmed yet$/);
      await assertHeld(app, "while the conversion is pending");
      await assertNoTextKeys(app, ["convert", "common"], "the pending conversion");
      await look(t, app, `convert-pending-${clock < 0 ? "behind" : "ahead"}-en-light`);
      const [row] = (await control.conversions(user.email)).filter((c) => c.state === "pending");
      assert.ok(row, "the backend holds it pending");
      // Still pending at the user's check: once the check has run (it says when it tried), still
      // held, nothing new accepted.
      assert.ok(await scriptClick(app, '[data-e2e="cv-recheck"]'));
      await waitFor("the check's time", () => app.session.find('[data-e2e="cv-recheck-tried"]'), { timeoutMs: 15000 });
      assert.ok(await app.session.find('[data-e2e="cv-uncertain"]'), "still uncertain after checking again");
      await assertHeld(app, "after checking again");
      // Done on the backend: the user's next check shows its result.
      await control.post(`/conversions/${row.conversion_id}/state`, { email: user.email, state: "done" });
      assert.ok(await scriptClick(app, '[data-e2e="cv-recheck"]'));
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      assert.equal(await text(app, '[data-e2e="cv-result-status"]'), "Completed");
      assert.equal((await control.requests({ path: "/convert/accept", method: "POST" })).length, 1, "accepted once");
      assert.equal((await control.conversions(user.email)).length, booked + 1, "exactly one conversion booked");
      await assertNoCsp(app);
    },
  })),
];
