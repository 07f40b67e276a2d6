// Sending money against the demo backend: a send to a saved address, a send whose answer is
// lost (504) but which the backend did make, a look-alike and a wrong-network recipient, payment
// links pasted in turn and the balance after a send, and how the form, review and result look.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  assertNoTextKeys,
  clickWhenReady,
  exec,
  go,
  inLanguagesAndThemes,
  LANGUAGES,
  launchIn,
  layoutOnly,
  look,
  present,
  reloadIn,
  setTheme,
  shot,
  shots,
  signIn,
  SMALLEST,
  text,
  typeWhenReady,
  waitText,
  windowShot,
} from "../lib/ui.mjs";

const SAVED = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8"; // "Exchange account", usdt.trc20, active
const EMAIL = DEMO_USERS.twoFactor.email;
const ETH_RECIPIENT = "0x8617E340B3D01FA5F11F306F4090FD50E238070D"; // in no address book
const NEW_TRON = "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf"; // in no address book
const BTC_RECIPIENT = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"; // in no address book
// How the amount field writes a link's amount in each language.
const LINK_AMOUNT = { en: (v) => v, tr: (v) => v.replace(".", ",") };

// Opens the form of a network; until the page has taken the session in, the guards send it
// elsewhere, so the navigation is repeated.
export async function openForm(app, id) {
  await waitFor(
    "the send form",
    async () => {
      if ((await present(app, '[data-e2e="send-screen"]')) && (await exec(app, "return location.pathname;")) === `/send/${id}`) return true;
      if ((await exec(app, "return location.pathname;")) !== `/send/${id}`) await go(app, `/send/${id}`);
      return false;
    },
    { timeoutMs: 20000, intervalMs: 300 },
  );
}

export async function fillForm(app, amount) {
  await typeWhenReady(app, '[data-e2e="send-address"]', SAVED);
  await waitFor("the saved-address verdict", async () => /Exchange account/.test((await text(app, '[data-e2e="send-verdict"]')) ?? ""));
  await typeWhenReady(app, '[data-e2e="send-amount"]', amount);
  await waitFor("the form to be ready", () => exec(app, "const b = document.querySelector('[data-e2e=\"send-review\"]'); return !!b && !b.disabled;"));
}

async function enterCode(app, control) {
  await waitFor("the review dialog", () => present(app, '[data-e2e="send-review-dialog"] input'));
  await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', await control.otp(EMAIL));
}

// An address of the same length and the same first and last four characters, another middle.
function lookalikeOf(address) {
  const middle = address.slice(4, -4);
  const other = [...middle].map((c, i) => (i < 6 ? (c === "a" ? "b" : "a") : c)).join("");
  return `${address.slice(0, 4)}${other}${address.slice(-4)}`;
}

const sendsOf = async (control, gross) =>
  (await control.withdrawals(EMAIL)).filter((w) => Number(w.amount) + Number(w.fee) === Number(gross) && w.currency === "usdt.trc20");

// A look-alike of the address of the demo user's earlier USDT send on TRC-20.
async function twinOf(control) {
  const past = (await control.withdrawals(EMAIL)).find((w) => w.currency === "usdt.trc20" && w.state === "succeed");
  assert.ok(past?.rid, "the demo user sent USDT on TRC-20 before");
  return lookalikeOf(past.rid);
}

// The activity feed that holds the earlier sends is held until the faults are removed.
const LATE_HISTORY = { path: "^/peatio/account/transactions$", method: "GET", hold: true, times: 0 };

const checking = (app) => present(app, '[data-e2e="send-verdict"] .ui-spin');
const lookalike = (app) => present(app, ".ui-diff");
const inView = (app, tag) => exec(app, `document.querySelector('[data-e2e="${tag}"]').scrollIntoView({ block: "center" });`);

// The journeys below run in English and Turkish, and in Polish and Russian too with screenshots;
// without, the send form's scenario visits their states in Polish and Russian (journeyStates).
const JOURNEY_LANGUAGES = shots ? LANGUAGES : ["en-EN", "tr-TR"];

// The states the journeys pass, each given the layout check, in a language they skip: the
// wrong-network verdict and a refused amount, the look-alike verdict, and the check against a
// history that answers late (its request is left behind by the next reload).
async function journeyStates(t, app, control, language) {
  const lang = language.slice(0, 2);
  await openForm(app, "usdc.sol");
  await typeWhenReady(app, '[data-e2e="send-address"]', ETH_RECIPIENT);
  await waitFor("the wrong-network verdict", () => present(app, '[data-e2e="send-switch-network"]'));
  await inView(app, "send-shield");
  await look(t, app, `send-wrong-network-${lang}-light`);
  await typeWhenReady(app, '[data-e2e="send-amount"]', "-5");
  await waitFor("the refused amount", () => present(app, '[data-e2e="send-amount-error"]'));
  await inView(app, "send-amount");
  await look(t, app, `send-amount-refused-${lang}-light`);

  const twin = await twinOf(control);
  await openForm(app, "usdt.trc20");
  await typeWhenReady(app, '[data-e2e="send-address"]', twin);
  await typeWhenReady(app, '[data-e2e="send-amount"]', "20");
  await waitFor("the look-alike verdict", () => lookalike(app), { timeoutMs: 20000 });
  await inView(app, "send-shield");
  await look(t, app, `send-lookalike-${lang}-light`);

  await control.fault(LATE_HISTORY);
  await reloadIn(app, language, { path: "/send/usdt.trc20" });
  await openForm(app, "usdt.trc20");
  await typeWhenReady(app, '[data-e2e="send-address"]', twin);
  await typeWhenReady(app, '[data-e2e="send-amount"]', "20");
  await waitFor("the checking verdict", () => checking(app));
  await inView(app, "send-shield");
  await look(t, app, `send-checking-${lang}-light`);
  await control.request("DELETE", "/faults");
}

export default [
  {
    name: "a send to a saved address, and a send whose 504 hid a made withdrawal, each go out once",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });

      // A plain send. A render of the form that lands while the typed address's input event is on
      // its way (here the amount, changed from a listener ahead of the page's) keeps the address.
      assert.equal((await sendsOf(control, "25")).length, 0);
      await openForm(app, "usdt.trc20");
      await exec(
        app,
        `const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
         const early = (e) => {
           if (e.target.dataset.e2e !== "send-address") return;
           document.removeEventListener("input", early, true);
           queueMicrotask(() => {
             const amount = document.querySelector('[data-e2e="send-amount"]');
             set.call(amount, "1");
             amount.dispatchEvent(new Event("input", { bubbles: true }));
           });
         };
         document.addEventListener("input", early, true);`,
      );
      await fillForm(app, "25");
      assert.match(await text(app, '[data-e2e="send-net"]'), /24/);
      await clickWhenReady(app, '[data-e2e="send-review"]');
      await enterCode(app, control);
      await waitFor("the result screen", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 15000 });
      const made = await sendsOf(control, "25");
      assert.equal(made.length, 1);
      assert.equal(String(made[0].amount).replace(/\.?0+$/, ""), "24");
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /25\sUSDT/);

      // The answer is lost with a 504 while the backend did make the withdrawal: the page looks it
      // up among the latest withdrawals instead of sending it again.
      await clickWhenReady(app, '[data-e2e="send-done"]');
      await openForm(app, "usdt.trc20");
      await fillForm(app, "30");
      await control.request("DELETE", "/requests");
      // A gateway time-out carries no error code of the service.
      await control.fault({ path: "^/peatio/account/withdraws$", method: "POST", status: 504, json: {}, times: 1 });
      await clickWhenReady(app, '[data-e2e="send-review"]');
      const beneficiaryId = (await control.beneficiaries(EMAIL)).find((b) => b.name === "Exchange account").id;
      await enterCode(app, control);
      await waitFor("the lost answer", async () => (await control.requests({ path: "/peatio/account/withdraws", method: "POST" })).some((r) => r.status === 504));
      // What the backend would have done with the request that timed out at the gateway.
      const behind = await app.call("api_call", {
        req: {
          method: "POST",
          path: "/peatio/account/withdraws",
          body: { form: [["otp", await control.otp(EMAIL)], ["beneficiary_id", String(beneficiaryId)], ["currency", "usdt.trc20"], ["amount", "30"]] },
        },
      });
      assert.equal(behind.status, 201);
      await waitFor("the reconciled result", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 15000 });
      assert.match(await text(app, '[data-e2e="send-result-gross"]'), /30\sUSDT/);
      assert.equal((await sendsOf(control, "30")).length, 1);
      const posts = await control.requests({ path: "/peatio/account/withdraws", method: "POST" });
      assert.deepEqual(posts.map((r) => r.status).sort(), [201, 504]);
    },
  },
  ...JOURNEY_LANGUAGES.map((language) => ({
    name: `a send whose history arrives late to a look-alike creates no withdrawal (${language})`,
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await launchIn(t, language);
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      const twin = await twinOf(control);
      const before = (await control.withdrawals(EMAIL)).length;
      await control.request("DELETE", "/requests");
      await control.fault(LATE_HISTORY);
      await openForm(app, "usdt.trc20");
      await typeWhenReady(app, '[data-e2e="send-address"]', twin);
      await typeWhenReady(app, '[data-e2e="send-amount"]', "20");
      await waitFor("the checking verdict", () => present(app, '[data-e2e="send-verdict"]'));
      const lang = language.slice(0, 2);
      if (lang === "en") {
        assert.equal(await text(app, '[data-e2e="send-verdict"]'), "Checking against your saved and recent recipients…");
        assert.equal(await text(app, '[data-e2e="send-hint"]'), "Checking the recipient…");
      }
      const reviewDisabled = () => exec(app, "return document.querySelector('[data-e2e=\"send-review\"]')?.disabled === true;");
      assert.ok(await reviewDisabled(), "no review while the history loads");
      assert.ok(await checking(app));
      await inView(app, "send-shield");
      const themes = layoutOnly(language) ? ["light"] : ["light", "dark"];
      for (const theme of themes) {
        await setTheme(app, theme);
        await windowShot(t, app, `send-checking-${lang}-${theme}`);
      }
      // Neither a click nor Enter in the amount opens the review meanwhile.
      await exec(app, "document.querySelector('[data-e2e=\"send-review\"]').click();");
      await exec(
        app,
        "document.querySelector('[data-e2e=\"send-amount\"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));",
      );
      assert.equal(await present(app, '[data-e2e="send-review-dialog"]'), false);

      // The history arrives: the address is a look-alike of the earlier recipient. When the checks
      // above outlasted the core's request time-out, the form gave up on that load; a second one
      // (the form opened again) reads the history that is now answered.
      await control.request("DELETE", "/faults");
      await waitFor("the held history's end", async () => (await lookalike(app)) || !(await checking(app)), { timeoutMs: 20000 });
      if (!(await lookalike(app))) {
        await reloadIn(app, language, { path: "/send/usdt.trc20" });
        await openForm(app, "usdt.trc20");
        await typeWhenReady(app, '[data-e2e="send-address"]', twin);
        await typeWhenReady(app, '[data-e2e="send-amount"]', "20");
      }
      await waitFor("the look-alike verdict", () => lookalike(app), { timeoutMs: 20000 });
      if (lang === "en") assert.match(await text(app, '[data-e2e="send-verdict"]'), /Looks very similar to an address you sent to before/);
      await assertNoTextKeys(app, ["withdraw", "common"], "the look-alike verdict");
      await inView(app, "send-shield");
      for (const theme of themes) {
        await setTheme(app, theme);
        await windowShot(t, app, `send-lookalike-${lang}-${theme}`);
      }
      assert.ok(await reviewDisabled(), "the look-alike needs the acknowledgement first");
      const posts = await control.requests({ path: "/peatio/account/withdraws", method: "POST" });
      assert.equal(posts.length, 0, "nothing was sent");
      assert.equal((await control.withdrawals(EMAIL)).length, before, "no withdrawal was made");
    },
  })),
  {
    name: "the first send to a new address under automatic activation goes out once, to the entry it saved",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0, beneficiaryActivation: "auto" } });
      const app = await t.launch();
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      await openForm(app, "usdt.trc20");
      await typeWhenReady(app, '[data-e2e="send-address"]', NEW_TRON);
      await waitFor("the new-address verdict", async () => /Valid/.test((await text(app, '[data-e2e="send-verdict"]')) ?? ""), { timeoutMs: 15000 });
      await typeWhenReady(app, '[data-e2e="send-amount"]', "7");
      await clickWhenReady(app, '[data-e2e="send-review"]');
      // A wrong code first: the address is saved on the way and the send refused; the entry now
      // listed for it is this very recipient, so the review stays open for the next code.
      await waitFor("the review dialog", () => present(app, '[data-e2e="send-review-dialog"] input'));
      await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', "000000");
      await waitFor("the refused code", () => present(app, '[data-e2e="send-dialog-error"]'), { timeoutMs: 15000 });
      await waitFor("the new entry listed", async () => (await control.beneficiaries(EMAIL)).some((b) => b.data?.address === NEW_TRON));
      await waitFor("the form to know it as saved", async () => /Saved:/.test((await text(app, '[data-e2e="send-verdict"]')) ?? ""), { timeoutMs: 15000 });
      assert.ok(await present(app, '[data-e2e="send-review-dialog"]'), "the review is still open");
      await enterCode(app, control);
      await waitFor("the result screen", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 15000 });
      const saved = (await control.beneficiaries(EMAIL)).filter((b) => (b.data?.address ?? b.data) === NEW_TRON);
      assert.equal(saved.length, 1);
      assert.equal(saved[0].state, "active");
      const sent = (await control.withdrawals(EMAIL)).filter((w) => w.rid === NEW_TRON);
      assert.equal(sent.length, 1);
      assert.equal(sent[0].beneficiary_id ?? saved[0].id, saved[0].id);
    },
  },
  ...[
    ["en-EN", { refused: "5e-4", message: "Enter the amount in digits, for example 1,000.5", grouped: "1,000", shown: /^1,000\u00a0USDC$/ }],
    ["tr-TR", { refused: "-5", message: "Tutarı işaretsiz girin", grouped: "1.000", shown: /^1\.000\u00a0USDC$/ }],
    ["pl-PL", { refused: "1e3", message: "Wpisz kwotę cyframi, np. 1 000,5", grouped: "1 000", shown: /^1\u00a0000\u00a0USDC$/ }],
    ["ru-RU", { refused: "+5", message: "Введите сумму без знака", grouped: "1 000", shown: /^1\u00a0000\u00a0USDC$/ }],
  ].filter(([language]) => JOURNEY_LANGUAGES.includes(language)).map(([language, amount]) => ({
    name: `an Ethereum address on a Solana network is refused as wrong network with the switch offered (${language})`,
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await launchIn(t, language);
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      // The backend lists a Solana network for a coin that has an Ethereum one.
      const listed = await app.call("api_call", { req: { method: "GET", path: "/peatio/public/currencies" } });
      const usdc = listed.data.find((c) => c.id === "usdc");
      assert.deepEqual(usdc.networks.map((n) => [n.name, n.network_currency?.id]), [["ERC20", "usdc.erc20"], ["SOL", "usdc.sol"]]);
      await control.request("DELETE", "/requests");
      const lang = language.slice(0, 2);

      await openForm(app, "usdc.sol");
      await typeWhenReady(app, '[data-e2e="send-address"]', ETH_RECIPIENT);
      await waitFor("the wrong-network verdict", () => present(app, '[data-e2e="send-switch-network"]'));
      assert.match(await text(app, '[data-e2e="send-verdict"]'), /Ethereum \(ERC-20\)/);
      assert.match(await text(app, '[data-e2e="send-verdict"]'), /Solana/);
      await assertNoTextKeys(app, ["withdraw", "common"], "the wrong-network verdict");
      const reviewDisabled = () => exec(app, "return document.querySelector('[data-e2e=\"send-review\"]')?.disabled === true;");
      assert.ok(await reviewDisabled(), "no review to the wrong network");
      await exec(app, "document.querySelector('[data-e2e=\"send-shield\"]').scrollIntoView({ block: 'center' });");
      for (const theme of ["light", "dark"]) {
        await setTheme(app, theme);
        await windowShot(t, app, `send-wrong-network-${lang}-${theme}`);
      }

      // The amount is read in the language's separators, and anything else is refused in the field.
      await typeWhenReady(app, '[data-e2e="send-amount"]', amount.grouped);
      await waitFor("the grouped amount", async () => amount.shown.test((await text(app, '[data-e2e="send-gross"]')) ?? ""));
      await typeWhenReady(app, '[data-e2e="send-amount"]', amount.refused);
      await waitFor("the refused amount", async () => (await text(app, '[data-e2e="send-amount-error"]')) === amount.message);
      assert.equal(await text(app, '[data-e2e="send-gross"]'), "—");
      await exec(app, "document.querySelector('[data-e2e=\"send-amount\"]').scrollIntoView({ block: 'center' });");
      for (const theme of ["light", "dark"]) {
        await setTheme(app, theme);
        await windowShot(t, app, `send-amount-refused-${lang}-${theme}`);
      }

      // The switch opens the network that takes the address, with the address kept.
      await clickWhenReady(app, '[data-e2e="send-switch-network"]');
      await waitFor("the Ethereum network", async () => (await exec(app, "return location.pathname;")) === "/send/usdc.erc20");
      await waitFor("the address checked on it", async () => (await exec(app, "return document.querySelector('[data-e2e=\"send-address\"]')?.value;")) === ETH_RECIPIENT);
      await waitFor("a verdict without the switch", async () => (await present(app, '[data-e2e="send-verdict"]')) && !(await present(app, '[data-e2e="send-switch-network"]')));
      assert.doesNotMatch(await text(app, '[data-e2e="send-verdict"]'), /Solana/);
      const posts = await control.requests({ path: "/peatio/account/withdraws", method: "POST" });
      assert.equal(posts.length, 0, "nothing was sent");
    },
  })),
  ...[
    ["en-EN", { typed: "0.003", kept: "0.003" }],
    ["tr-TR", { typed: "0,003", kept: "0,003" }],
  ].map(([language, amount]) => ({
    name: `payment links pasted in turn bring their amounts, a typed amount stays, and after a send the balance follows the stream (${language})`,
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await launchIn(t, language);
      await app.session.cmd("POST", "/window/rect", { x: 0, y: 0, ...SMALLEST });
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      const lang = language.slice(0, 2);
      const amountValue = () => exec(app, "return document.querySelector('[data-e2e=\"send-amount\"]')?.value ?? null;");
      const pasteLink = async (value) => {
        await app.call("clipboard_copy", { text: `bitcoin:${BTC_RECIPIENT}?amount=${value}` });
        await clickWhenReady(app, '[data-e2e="send-paste"]');
      };

      // Each link's amount comes in with its note; the summary follows the latest link.
      await openForm(app, "btc");
      await pasteLink("0.002");
      await waitFor("the first link's amount", async () => (await amountValue()) === LINK_AMOUNT[lang]("0.002"));
      await waitText(app, "send-link-amount", /0[.,]002\sBTC/);
      await pasteLink("0.001");
      await waitFor("the second link's amount", async () => (await amountValue()) === LINK_AMOUNT[lang]("0.001"));
      await waitText(app, "send-link-amount", /0[.,]001\sBTC/);
      await waitText(app, "send-net", /^0[.,]001\sBTC$/);
      assert.equal(await present(app, '[data-e2e="send-link-other"]'), false);

      // An amount the user typed stays; the form says the link asks for another one.
      await typeWhenReady(app, '[data-e2e="send-amount"]', amount.typed);
      await pasteLink("0.004");
      await waitText(app, "send-link-other", /0[.,]004\sBTC/);
      assert.equal(await amountValue(), amount.kept);
      assert.equal(await present(app, '[data-e2e="send-link-amount"]'), false);
      if (lang === "en") assert.equal(await text(app, '[data-e2e="send-link-other"]'), "The link asks for 0.004\u00a0BTC for the recipient; the amount you entered is kept.");
      await assertNoTextKeys(app, ["withdraw", "common"], "the link's other amount");
      await inView(app, "send-link-other");
      for (const theme of ["light", "dark"]) {
        await setTheme(app, theme);
        await windowShot(t, app, `send-link-other-${lang}-${theme}`);
      }

      // After a send the available balance is the one left, and follows what the stream pushes.
      await openForm(app, "usdt.trc20");
      await waitText(app, "send-available", /1[.,]250[.,]5\sUSDT/);
      await fillForm(app, "1000");
      await clickWhenReady(app, '[data-e2e="send-review"]');
      await enterCode(app, control);
      await waitFor("the result screen", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 15000 });
      await clickWhenReady(app, '[data-e2e="send-done"]');
      await openForm(app, "usdt.trc20");
      await waitText(app, "send-available", /(^|\s)250[.,]5\sUSDT/);
      await control.setBalance(EMAIL, "usdt.trc20", "200.5", "1000.0");
      await waitText(app, "send-available", /(^|\s)200[.,]5\sUSDT/);
    },
  })),
  ...[["en-EN", "tr-TR"], ["pl-PL", "ru-RU"]].map((languages) => ({
    name: `the send form, review and result in light and dark, ${languages.join(" and ")}, at the smallest size`,
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await app.session.cmd("POST", "/window/rect", SMALLEST);
      await signIn(app, DEMO_USERS.twoFactor, { control, wait: "booted", csp: false });
      await inLanguagesAndThemes(app, languages, async (lang, theme) => {
        await openForm(app, "usdt.trc20");
        await fillForm(app, "12.5");
        await shot(t, app, `send-form-${lang}-${theme}`);
        await exec(app, "document.querySelector('[data-e2e=\"send-amount\"]').scrollIntoView({ block: 'center' });");
        await shot(t, app, `send-form-amount-${lang}-${theme}`);
        await exec(app, "document.querySelector('.app-main, main')?.scrollTo?.(0, 10000);");
        await shot(t, app, `send-form-bottom-${lang}-${theme}`);
        await clickWhenReady(app, '[data-e2e="send-review"]');
        await waitFor("the review dialog", () => present(app, '[data-e2e="send-review-dialog"] input'));
        await shot(t, app, `send-review-${lang}-${theme}`);
        await typeWhenReady(app, '[data-e2e="send-review-dialog"] input', await control.otp(EMAIL));
        await waitFor("the result screen", () => present(app, '[data-e2e="send-result"]'), { timeoutMs: 15000 });
        await shot(t, app, `send-result-${lang}-${theme}`);
        await go(app, "/home");
        if (!JOURNEY_LANGUAGES.includes(lang)) await journeyStates(t, app, control, lang);
      });
    },
  })),
];
