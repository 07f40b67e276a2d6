// Convert against the demo backend: a quote, its countdown, the confirmation and the booked
// conversion with the quote id as idempotency key; balances after it; screenshots of convert and
// its result in two languages and both themes at the smallest window.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const SMALLEST = { width: 960, height: 640 };

async function go(app, to) {
  await app.session.execute(
    `history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
    to,
  );
}

const text = (app, css) =>
  app.session.execute(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, css);

const click = (app, css) =>
  app.session.execute(
    `const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true;`,
    css,
  );

// Types into a React-controlled input as the user would.
const type = (app, css, value) =>
  app.session.execute(
    `const el = document.querySelector(arguments[0]); if (!el) return false;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true })); return true;`,
    css,
    value,
  );

const WATCH_CSP = `
  window.__e2eCsp = window.__e2eCsp || [];
  document.addEventListener("securitypolicyviolation", (e) => window.__e2eCsp.push(e.violatedDirective + " " + e.blockedURI));
  return true;`;

async function signIn(app, user, control) {
  const s = app.session;
  await s.execute(WATCH_CSP);
  await waitFor("the sign-in page", () => s.find('[data-e2e="auth-layout"], [data-e2e="bare-layout"]'), { timeoutMs: 20000 });
  await s.execute(`
    window.__e2eSession = null;
    const ipc = window.__VORLO_IPC__;
    const id = ipc.transformCallback((e) => { window.__e2eSession = e.payload && e.payload.status; });
    ipc.invoke("plugin:event|listen", { event: "session:changed", target: { kind: "Any" }, handler: id });`);
  const otp = user === DEMO_USERS.twoFactor ? { otpCode: await control.otp(user.email) } : {};
  await app.call("auth_login", { email: user.email, password: user.password, ...otp });
  await waitFor("the session event in the page", () => s.execute(`return window.__e2eSession === "active";`));
  await go(app, "/home");
  await waitFor("the home screen", () => app.session.find('[data-e2e="home-screen"]'), { timeoutMs: 15000 });
}

async function theme(app, name) {
  await app.session.execute(
    `document.documentElement.setAttribute("data-e2e-theme", arguments[0]); document.documentElement.setAttribute("data-theme", arguments[0]);`,
    name,
  );
}

async function windowShot(t, app, name) {
  await app.settle();
  const file = await t.screenshot(name);
  const { x, y, width, height } = await app.session.cmd("GET", "/window/rect");
  const r = spawnSync("convert", [file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", file], { timeout: 20000 });
  if (r.status !== 0) throw new Error(`crop failed: ${r.stderr}`);
  return file;
}

const held = (rows, coin) =>
  rows.filter((b) => b.currency === coin || b.currency.startsWith(`${coin}.`)).reduce((sum, b) => sum + Number(b.balance), 0);

// Picks USDT -> TRX and types an amount; resolves once the Convert button is enabled.
async function quoteFor(app, amount) {
  await go(app, "/convert");
  await waitFor("the convert screen", () => app.session.find('[data-e2e="convert-screen"]'), { timeoutMs: 20000 });
  await waitFor("the USDT chip", () => click(app, '[data-e2e="cv-from"][data-code="usdt"]'), { timeoutMs: 15000 });
  assert.ok(await click(app, '[data-e2e="cv-to"][data-code="trx"]'));
  assert.ok(await type(app, '[data-e2e="cv-amount"]', amount));
  await waitFor("a quote", () => app.session.execute(`return document.querySelector('[data-e2e="cv-confirm"]')?.disabled === false;`), {
    timeoutMs: 15000,
  });
}

export default [
  {
    name: "a conversion from quote to result, booked once with the quote id as idempotency key, and balances updated",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      const user = DEMO_USERS.plain;
      const before = await control.balances(user.email);
      await signIn(app, user, control);
      await waitFor("the sidebar's convert entry", () => app.session.find('[data-e2e="nav-convert"]'), { timeoutMs: 20000 });

      // Below the minimum (5 USD with a 5 % margin) no quote is asked for.
      await quoteFor(app, "20");
      assert.match(await text(app, '[data-e2e="cv-quote-state"]'), /^Price valid for \d+ s$/);
      assert.match(await text(app, '[data-e2e="cv-rate"]'), /^1 USDT = [0-9.,]+ TRX$/);
      await control.request("DELETE", "/requests");
      assert.ok(await type(app, '[data-e2e="cv-amount"]', "4"));
      await waitFor("the minimum text", async () => (await text(app, '[data-e2e="cv-below"]'))?.startsWith("Below minimum"));
      assert.ok(await type(app, '[data-e2e="cv-amount"]', "20"));
      await waitFor("a quote again", () => app.session.execute(`return document.querySelector('[data-e2e="cv-confirm"]')?.disabled === false;`));
      const quotes = await control.requests({ path: "/convert/quote", method: "POST" });
      assert.deepEqual(quotes.map((r) => r.body.amount_in), ["20"], "one quote request, for the last amount, as typed");

      assert.ok(await click(app, '[data-e2e="cv-confirm"]'));
      await waitFor("the confirmation", () => click(app, '[data-e2e="cv-accept"]'), { timeoutMs: 10000 });
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      assert.equal(await text(app, '[data-e2e="cv-result-status"]'), "Completed");
      assert.equal(await text(app, '[data-e2e="cv-result-sent"]'), "20 USDT");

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
      const expected = `Available ${held(after, "usdt")} USDT`;
      await waitFor("the new available balance", async () => (await text(app, '[data-e2e="cv-available"]')) === expected, { timeoutMs: 15000 });
      assert.deepEqual(await app.session.execute("return window.__e2eCsp;"), [], "no content-security-policy violation");
    },
  },
  ...["en-EN", "tr-TR"].map((language) => ({
    name: `screenshots of convert and its result in ${language}`,
    async run(t) {
      const { control } = await t.useDemoBackend();
      let app = await t.launch();
      if (language !== "en-EN") {
        await app.call("kv_set", { key: "language", value: language });
        app = await t.restart();
      }
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, control);
      await quoteFor(app, "25");
      const lang = language.slice(0, 2);
      const themes = ["light", "dark"];
      const keys = () =>
        app.session.execute(`return (document.body.innerText.match(/\\b(desktop:[\\w.]+|(?:convert|common)\\.[a-z][\\w.]*[A-Za-z])\\b/g) || []).join(" ");`);
      assert.equal(await keys(), "", "convert shows text keys");
      for (const name of themes) {
        await theme(app, name);
        await windowShot(t, app, `convert-${lang}-${name}`);
      }
      assert.ok(await click(app, '[data-e2e="cv-confirm"]'));
      await waitFor("the confirmation", () => app.session.find('[data-e2e="cv-accept"]'));
      await windowShot(t, app, `convert-confirm-${lang}`);
      assert.ok(await click(app, '[data-e2e="cv-accept"]'));
      await waitFor("the result", () => app.session.find('[data-e2e="convert-result"]'), { timeoutMs: 15000 });
      assert.equal(await keys(), "", "the result shows text keys");
      for (const name of themes) {
        await theme(app, name);
        await windowShot(t, app, `convert-result-${lang}-${name}`);
      }
      assert.deepEqual(await app.session.execute("return window.__e2eCsp;"), [], "no content-security-policy violation");
    },
  })),
];
