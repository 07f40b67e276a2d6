// Keys only, as a keyboard user goes: sign in with the password and the code, skip this
// computer's registration, take the skip link, open a send from the palette, review it, type the
// code and cancel with Escape. Where the focus is, is checked at every step; nothing is sent.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { assertNoCsp, chord, exec, KEYS, onScreen, present, press, watchCsp } from "../lib/ui.mjs";

const { email, password } = DEMO_USERS.twoFactor;
const SAVED = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8"; // "Exchange account", usdt.trc20, active

// The focused element as "tag@nearest data-e2e tag", with "#n" for the n-th box of a code entry.
const focused = (app) =>
  exec(
    app,
    `const el = document.activeElement;
     if (!el || el === document.body) return "body";
     const otp = el.closest(".ui-otp");
     const tag = el.closest("[data-e2e]")?.dataset.e2e;
     return el.tagName.toLowerCase() + (tag ? "@" + tag : "") + (otp ? "#" + [...otp.querySelectorAll("input")].indexOf(el) : "");`,
  );

async function focusOn(app, expected, step) {
  let last;
  const on = () => (expected instanceof RegExp ? expected.test(last) : last === expected);
  await waitFor(`${step}: the focus on ${expected}`, async () => {
    last = await focused(app);
    return on();
  }, { timeoutMs: 10000 }).catch(() => assert.fail(`${step}: the focus is on ${last}, not ${expected}`));
}

// Tab (or Shift+Tab) until `expected` has the focus; the stops passed, each one named.
async function tabTo(app, expected, { back = false, most = 40 } = {}) {
  const passed = [];
  for (let i = 0; i < most; i++) {
    if (back) await chord(app, KEYS.shift, KEYS.tab);
    else await press(app, [KEYS.tab]);
    const now = await focused(app);
    if (now === expected) return passed;
    assert.notEqual(now, "body", `the focus left the page after ${passed.join(", ")}`);
    passed.push(now);
  }
  assert.fail(`${expected} not reached in ${most} tab stops: ${passed.join(", ")}`);
}

const title = (app) => exec(app, "return document.title;");

export default [
  {
    name: "keys only: sign-in, the skip link, a send reviewed from the palette, the code typed and Escape; the focus followed at each step",
    async run(t) {
      const { control } = await t.useDemoBackend({ settings: { stepMs: 0 } });
      const app = await t.launch();
      await watchCsp(app);
      await onScreen(app, "welcome");

      // Welcome: the first tab stop is its first button; the second leads to the password form,
      // whose e-mail field has the focus.
      await tabTo(app, "button@welcome-start", { most: 1 });
      await tabTo(app, "button@welcome-login", { most: 1 });
      await press(app, [KEYS.enter]);
      await onScreen(app, "login");
      await focusOn(app, "input@login-email", "the password form");
      assert.equal(await title(app), "Sign in · Vorlo Wallet");
      await press(app, email);
      await tabTo(app, "input@login-password", { most: 1 });
      await press(app, password);
      await press(app, [KEYS.enter]);

      // The code: its first box has the focus; each digit moves it on.
      await onScreen(app, "login-otp");
      await focusOn(app, /^input@.*#0$/, "the code step");
      await press(app, await control.otp(email));

      // This computer's name field, then "Skip for now" to home, whose heading takes the focus.
      await onScreen(app, "device-register", '[data-step="name"]');
      await focusOn(app, "input@device-name", "the registration's name step");
      await tabTo(app, "button@device-skip", { most: 3 });
      await press(app, [KEYS.enter]);
      await focusOn(app, /^h1@/, "home");
      assert.equal(await title(app), "Home · Vorlo Wallet");

      // The skip link comes before the sidebar and the top bar, shows itself when focused and
      // takes the focus back to the screen's heading.
      const firstStop = await exec(
        app,
        `return [...document.querySelectorAll("a[href], button, input, select, textarea, [tabindex]")]
           .find((el) => el.tabIndex >= 0 && !el.disabled)?.dataset.e2e ?? null;`,
      );
      assert.equal(firstStop, "skip-link");
      await tabTo(app, "a@skip-link", { back: true, most: 25 });
      const shown = await exec(app, `const r = document.activeElement.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight && r.width > 0;`);
      assert.ok(shown, "the focused skip link is not on screen");
      await press(app, [KEYS.enter]);
      await focusOn(app, /^h1@/, "the skip link's target");

      // The palette: Escape gives the focus back; then it opens a USDT send, which gives its
      // address field the focus, and the saved address and the amount are typed in.
      await chord(app, KEYS.control, "k");
      await focusOn(app, "input@palette-input", "the palette");
      await press(app, [KEYS.escape]);
      await focusOn(app, /^h1@/, "the palette closed");
      await chord(app, KEYS.control, "k");
      await focusOn(app, "input@palette-input", "the palette again");
      await press(app, "send usdt");
      assert.equal(await exec(app, `return document.querySelector('[data-e2e="palette-entry"]')?.dataset.id ?? null;`), "intent:send");
      await press(app, [KEYS.enter]);
      await waitFor("the send form", () => present(app, '[data-e2e="send-screen"]'));
      await focusOn(app, "input@send-address", "the send form");
      assert.equal(await title(app), "Send · Vorlo Wallet");
      await press(app, SAVED);
      await waitFor("the saved-address verdict", async () => /Exchange account/.test(await exec(app, `return document.querySelector('[data-e2e="send-verdict"]')?.textContent ?? "";`)));
      await tabTo(app, "input@send-amount");
      await press(app, "12.5");
      await waitFor("the form to be ready", () => exec(app, `return document.querySelector('[data-e2e="send-review"]')?.disabled === false;`));

      // Review: the dialog opens on its code entry; it is no tab stop of its own (Shift+Tab goes
      // to its close button and back); five digits move the focus along; Escape closes it and
      // gives the focus back to the review button.
      await tabTo(app, "button@send-review");
      await press(app, [KEYS.enter]);
      await focusOn(app, /^input@send-review-dialog#0$/, "the review");
      await chord(app, KEYS.shift, KEYS.tab);
      assert.equal(await exec(app, `return document.activeElement.classList.contains("ui-dialog__close");`), true, `Shift+Tab from the code went to ${await focused(app)}`);
      await press(app, [KEYS.tab]);
      await focusOn(app, /^input@send-review-dialog#0$/, "back in the code");
      await press(app, "12345");
      await focusOn(app, /^input@send-review-dialog#5$/, "five digits typed");
      await press(app, [KEYS.escape]);
      await waitFor("Escape to close the review", async () => !(await present(app, "dialog[open]")), { timeoutMs: 5000 });
      await focusOn(app, "button@send-review", "after Escape");

      assert.deepEqual(await control.requests({ path: "/peatio/account/withdraws", method: "POST" }), []);
      await assertNoCsp(app);
    },
  },
];
