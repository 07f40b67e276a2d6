// The address book against the demo backend: add an address, activate it with the mailed PIN,
// delete it; a look-alike of a saved address saved only past its warning; and how the screen and
// its dialogs look in two themes and four languages.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { clickWhenReady, exec, go, inLanguagesAndThemes, LANGUAGES, look, painted, present, signIn, SMALLEST, typeWhenReady } from "../lib/ui.mjs";

const NEW_ADDRESS = "TLyqzVGLV1srkB7dToTAEqgDSfPtXRJZYH";
// The two-factor user's saved "Exchange account" (usdt.trc20), and an address of its length and
// ends that differs in the middle.
const SAVED_ADDRESS = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8";
const LOOKALIKE = `TJRa${"b".repeat(26)}RTv8`;

const saveDisabled = (app) => exec(app, `return document.querySelector('[data-e2e="ab-new-save"]')?.disabled === true;`);

// Opens the new-address dialog for USDT with the look-alike typed; resolves once its warning shows.
async function typeLookalike(app) {
  await clickWhenReady(app, '[data-e2e="ab-add"]');
  await clickWhenReady(app, '[data-e2e="ab-new-coin-usdt"]');
  await typeWhenReady(app, '[data-e2e="ab-new-address"]', LOOKALIKE);
  await waitFor("the look-alike warning", () => present(app, '[data-e2e="ab-new-warning"] [data-e2e="address-diff"]'));
}

// Opens the screen; until the page has taken the new session in, the guards send it elsewhere,
// so the navigation is repeated until the table shows its rows there (the table of a screen
// being left does not count).
async function openBook(app) {
  await waitFor(
    "the address book table",
    async () => {
      if ((await exec(app, "return location.pathname;")) !== "/address-book") {
        await go(app, "/address-book");
        return false;
      }
      return present(app, '[data-e2e="ab-table"] [data-e2e^="ab-row-"]');
    },
    { timeoutMs: 15000, intervalMs: 300 },
  );
}

// The two-factor user signed in on the address book, against a backend whose transactions stand.
async function bookOfTwoFactorUser(t) {
  const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
  const app = await t.launch();
  await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
  await openBook(app);
  return { control, app, email: DEMO_USERS.twoFactor.email };
}

const rowOf = (app, name) =>
  exec(
    app,
    `const row = [...document.querySelectorAll('[data-e2e^="ab-row-"]')].find((r) => r.querySelector('.ab-name__title')?.textContent === arguments[0]);
     return row ? { tag: row.getAttribute('data-e2e'), state: row.getAttribute('data-state') } : null;`,
    name,
  );

export default [
  {
    name: "an address is added, activated with the mailed PIN and deleted",
    async run(t) {
      const { control, app, email } = await bookOfTwoFactorUser(t);

      // The seeded pending entry stands in its own section.
      assert.equal((await rowOf(app, "Hardware wallet"))?.state, "pending");

      await clickWhenReady(app, '[data-e2e="ab-add"]');
      await clickWhenReady(app, '[data-e2e="ab-new-coin-usdt"]');
      await waitFor("the network choice", () => present(app, ".ab-networks"));
      // Typed with spaces around it: the saved address is the trimmed one.
      await typeWhenReady(app, '[data-e2e="ab-new-address"]', `  ${NEW_ADDRESS} `);
      await typeWhenReady(app, '[data-e2e="ab-new-name"]', "  Shop \t Till  ");
      const hint = await waitFor("the address check", () =>
        exec(
          app,
          `const input = document.querySelector('[data-e2e="ab-new-address"]');
           const note = input && document.getElementById(input.getAttribute('aria-describedby') || '');
           return note ? note.className + ': ' + note.textContent : '';`,
        ),
      );
      assert.match(hint, /ui-field__hint: .*TRC-20/);
      await clickWhenReady(app, '[data-e2e="ab-new-save"]');

      // The backend answers "pending": the activation dialog opens for it at once.
      await waitFor("the activation dialog", () => present(app, '[data-e2e="ab-activate-pin"] input'));
      const saved = await waitFor("the new beneficiary", async () => (await control.beneficiaries(email)).find((b) => b.name === "Shop Till"));
      assert.equal(saved.state, "pending");
      assert.equal(typeof saved.data === "string" ? saved.data : saved.data.address, NEW_ADDRESS);
      assert.equal(saved.currency, "usdt.trc20");

      // A wrong PIN empties the input and keeps the dialog open.
      await typeWhenReady(app, '[data-e2e="ab-activate-pin"] input', saved.pin === "000000" ? "111111" : "000000");
      await waitFor("the wrong PIN to be refused", () =>
        exec(app, "const i = document.querySelector('[data-e2e=\"ab-activate-pin\"] input'); return !!i && i.value === '' && !i.disabled;"),
      );
      const pin = (await control.beneficiaries(email)).find((b) => b.id === saved.id).pin;

      await typeWhenReady(app, '[data-e2e="ab-activate-pin"] input', pin);
      await waitFor("the activation dialog to close", async () => !(await present(app, '[data-e2e="ab-activate-pin"] input')));
      await waitFor("the row to be active", async () => (await rowOf(app, "Shop Till"))?.state === "active");
      assert.equal((await control.beneficiaries(email)).find((b) => b.id === saved.id).state, "active");

      const row = await rowOf(app, "Shop Till");
      await clickWhenReady(app, `[data-e2e="${row.tag}"] [data-e2e="ab-delete"]`);
      await clickWhenReady(app, '[data-e2e="ab-delete-confirm"]');
      await waitFor("the row to go", async () => (await rowOf(app, "Shop Till")) === null);
      // The backend archives a deleted entry; it is never shown again.
      assert.equal((await control.beneficiaries(email)).find((b) => b.id === saved.id)?.state ?? "archived", "archived");

      // Resend on the seeded pending entry: two clicks within a minute send one request. (The
      // backend refuses a resend within a minute of the last mail, so its answer is scripted.)
      await control.fault({ path: "/resend_pin$", method: "PATCH", status: 200, json: {}, times: 0 });
      await control.request("DELETE", "/requests");
      await clickWhenReady(app, `[data-e2e="${(await rowOf(app, "Hardware wallet")).tag}"]`);
      await clickWhenReady(app, '[data-e2e="ab-activate-resend"]');
      await waitFor("the resend lock", () => exec(app, "return document.querySelector('[data-e2e=\"ab-activate-resend\"]').disabled;"));
      await exec(app, "const b = document.querySelector('[data-e2e=\"ab-activate-resend\"]'); b.disabled = false; b.click();");
      await new Promise((r) => setTimeout(r, 500));
      const resent = await control.requests({ path: "resend_pin" });
      assert.deepEqual(resent.map((r) => r.status), [200]);
    },
  },
  {
    name: "a look-alike of a saved address is saved only after the user continues past its warning",
    async run(t) {
      const { control, app, email } = await bookOfTwoFactorUser(t);
      await typeLookalike(app);
      const warning = await exec(app, `return document.querySelector('[data-e2e="ab-new-warning"]').textContent;`);
      assert.match(warning, /Looks very similar to your saved “Exchange account” but is not the same/);
      // The saved address under the typed one, in the same groups.
      const known = await exec(app, `return document.querySelector('[data-e2e="address-diff-known"]')?.textContent ?? "";`);
      assert.equal(known.replaceAll("\u2009", ""), SAVED_ADDRESS, "the saved address beside it");
      await typeWhenReady(app, '[data-e2e="ab-new-name"]', "Exchange 2");
      assert.ok(await saveDisabled(app), "no save before the user continues");

      await clickWhenReady(app, '[data-e2e="ab-new-ack"]');
      await waitFor("the save button", async () => !(await saveDisabled(app)));
      await clickWhenReady(app, '[data-e2e="ab-new-save"]');
      const saved = await waitFor("the new beneficiary", async () => (await control.beneficiaries(email)).find((b) => b.name === "Exchange 2"));
      assert.equal(typeof saved.data === "string" ? saved.data : saved.data.address, LOOKALIKE);
      assert.equal(saved.currency, "usdt.trc20");
    },
  },
  {
    name: `the address book and its dialogs in light and dark, ${LANGUAGES.join(", ")}, at the smallest size`,
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      await inLanguagesAndThemes(app, LANGUAGES, async (lang, theme) => {
        await openBook(app);
        await look(t, app, `address-book-${lang}-${theme}`);

        await clickWhenReady(app, '[data-e2e="ab-add"]');
        await clickWhenReady(app, '[data-e2e="ab-new-coin-usdt"]');
        await typeWhenReady(app, '[data-e2e="ab-new-address"]', "0x52908400098527886E0F7030069857D2E4169EE7");
        await look(t, app, `new-address-${lang}-${theme}`);
        await exec(app, "document.querySelector('dialog[open]')?.close();");
        await go(app, "/home");
        await openBook(app);

        await typeLookalike(app);
        await painted(app);
        await look(t, app, `new-address-lookalike-${lang}-${theme}`);
        await exec(app, "document.querySelector('dialog[open]')?.close();");
        await go(app, "/home");
        await openBook(app);

        const pending = await rowOf(app, "Hardware wallet");
        await clickWhenReady(app, `[data-e2e="${pending.tag}"]`);
        await waitFor("the activation dialog", () => present(app, '[data-e2e="ab-activate-pin"] input'));
        await look(t, app, `activate-${lang}-${theme}`);
        await go(app, "/home");
      });
    },
  },
];
