// A new account with nothing in it (the demo backend's demo-new@vorlo.test) walked through the
// screens a new user opens first: home, assets, receive (its first address still being prepared,
// then ready), send, convert, the address book, history and the two-factor set-up. Each screen
// passes the checks of a finished screen in both themes at the smallest window, in each language.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertFinished, assertNoCsp, click, exec, go, KEYS, LANGUAGES, pathname, present, press, reloadIn, setTheme, shot, shots, signIn, SMALLEST, text, watchCsp,
} from "../lib/ui.mjs";

const LOADING = '#root [aria-busy="true"], #root .ui-skeleton';

// On `path` with `ready` shown and, unless `ready` is itself a loading state, nothing still
// loading. Until the page has taken the session in, the guards send it elsewhere, so the
// navigation is repeated.
async function visit(app, path, ready, { loading = false } = {}) {
  await waitFor(
    `${ready} on ${path}`,
    async () => {
      if ((await pathname(app)) !== path) {
        await go(app, path);
        return false;
      }
      return exec(app, "return !!document.querySelector(arguments[0]) && (arguments[2] || !document.querySelector(arguments[1]));", ready, LOADING, loading);
    },
    { timeoutMs: 20000, intervalMs: 300 },
  );
}

// The first deposit address of a new account is still being prepared while the backend answers
// "pending"; the fault holds that answer until it is taken away.
const PENDING_ADDRESS = {
  path: "^/peatio/account/deposit_address/",
  method: "GET",
  status: 200,
  json: { currencies: [], address: null, state: "pending" },
  times: 0,
};

// The total and its Dollars and Locked lines all read nothing in the page's language ("$0.00" in
// English, "$0,00" in the others), as does every other dollar value on the screen.
async function zeroInLanguage(app) {
  const language = await exec(app, "return document.documentElement.lang;");
  const en = language.startsWith("en");
  const zero = en ? "$0.00" : "$0,00";
  const card = await exec(
    app,
    `const card = document.querySelector('[data-e2e="balance-card"]');
     return [card.querySelector('[data-e2e="balance-total"]'), ...card.querySelectorAll(".wl-balance__lines .ui-tabular")].map((e) => e.textContent);`,
  );
  assert.deepEqual(card, [zero, zero, zero], `the total, Dollars and Locked in ${language}`);
  const values = await exec(app, `return document.querySelector("#root").innerText.match(/\\$[\\d.,\\u00a0]*\\d/g) || [];`);
  const form = en ? /^\$\d{1,3}(,\d{3})*\.\d{2,4}$/ : /^\$\d{1,3}([.\u00a0]\d{3})*,\d{2,4}$/;
  assert.deepEqual(values.filter((v) => !form.test(v)), [], `dollar values not in the form of ${language}`);
}

// [name, path, what shows the screen is ready, what the screen must show for an empty account].
const SCREENS = [
  ["home", "/home", '[data-e2e="home-screen"]', zeroInLanguage],
  ["assets", "/assets", '[data-e2e="assets-screen"]', zeroInLanguage],
  ["receive-preparing", "/receive", '[data-e2e="receive-preparing"]'],
  ["receive", "/receive", '[data-e2e="receive-address"]'],
  ["send", "/send", '[data-e2e="send-picker"]', async (app) => {
    const free = await exec(app, `return [...document.querySelectorAll('[data-e2e^="send-coin-"] .ui-tabular')].map((e) => e.textContent);`);
    assert.ok(free.length > 0 && free.every((v) => v === "0"), `every coin offers 0 to send: ${free.join(", ")}`);
  }],
  // Two-factor is off for this account: a coin's send screen asks for it instead of the form.
  ["send-gate", "/send/usdt.trc20", '[data-e2e="send-2fa-gate"]', async (app) => {
    assert.equal(await present(app, '[data-e2e="send-address"], [data-e2e="send-amount"]'), false, "no send form behind the gate");
  }],
  ["convert", "/convert", '[data-e2e="convert-screen"]'],
  ["address-book", "/address-book", '[data-e2e="ab-empty"]'],
  ["history", "/history", '[data-e2e="history-empty"]'],
];

async function closeDialog(app) {
  await press(app, KEYS.escape);
  await waitFor("the dialog to close", async () => !(await present(app, '[data-e2e="twofa-dialog"]')));
}

// The account signed in at the smallest size; then, in each language, the page started again in it
// with the first deposit address held at "pending" once more. `inBothThemes(name)` checks the
// screen in both themes (and shoots it with VORLO_E2E_SCREENSHOTS=1), `walk(screens)` visits and
// checks each screen of a list.
async function start(t) {
  const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
  const app = await t.launch();
  await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
  await signIn(app, DEMO_USERS.empty, { wait: "booted" });
  let language = "en-EN";
  const startIn = async (next) => {
    language = next;
    await control.fault(PENDING_ADDRESS);
    if (next === "en-EN") return;
    await reloadIn(app, next, { path: "/home" });
    await watchCsp(app);
    await waitFor("the session after reload", async () => (await app.call("session_state")).status === "active");
  };
  // The accessibility check runs in both themes at once; the screenshots are taken in each.
  const inBothThemes = async (name) => {
    await assertFinished(app, `${name} in ${language}`);
    if (!shots) return;
    for (const theme of ["light", "dark"]) {
      await setTheme(app, theme);
      await shot(t, app, `empty-${name}-${language.slice(0, 2)}-${theme}`);
    }
  };
  const walk = async (screens) => {
    for (const [name, path, ready, check] of screens) {
      if (name === "receive") await control.request("DELETE", "/faults");
      await visit(app, path, ready, { loading: name === "receive-preparing" });
      await check?.(app);
      await inBothThemes(name);
    }
  };
  return { app, control, startIn, inBothThemes, walk };
}

// One launch: the page starts again in each language, the session kept.
export default [
  {
    name: `a new account with nothing in it, screen by screen, in both themes at the smallest size (${LANGUAGES.join(", ")})`,
    long: true,
    async run(t) {
      const { app, control, startIn, inBothThemes, walk } = await start(t);
      for (const language of LANGUAGES) {
        await startIn(language);
        await walk(SCREENS);

        // Two-factor set-up from the security screen: the first step, then the key and its QR code.
        await visit(app, "/profile/security", '[data-e2e="sec-twofa"]');
        await click(app, "sec-twofa", { scroll: true });
        await waitFor("the two-factor dialog", () => present(app, '[data-e2e="twofa-dialog"] [data-e2e="twofa-next"]'));
        await inBothThemes("twofa-app");
        await click(app, "twofa-next");
        await waitFor("the key and its QR code", async () =>
          (await present(app, '[data-e2e="twofa-qr"] img, [data-e2e="twofa-qr"] svg')) &&
          ((await text(app, '[data-e2e="twofa-secret"]')) ?? "").trim().length > 0,
        );
        await inBothThemes("twofa-scan");
        await closeDialog(app);
        assert.equal((await control.get("/otp", { email: DEMO_USERS.empty.email })).enabled, false, "two-factor stays off until a code is entered");
        await assertNoCsp(app);
      }
    },
  },
];
