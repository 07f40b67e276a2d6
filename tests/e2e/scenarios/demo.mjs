// The application against the stateful demo backend: a sign-in with a one-time code through the
// bridge, the private stream it opens (a pushed balance reaches the page, a dropped stream comes
// back), this computer registered as a device and a locked session opened with its PIN.

import assert from "node:assert/strict";

import { DEMO_USERS } from "../lib/demo.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { recordedEvents, recordEvents } from "../lib/ui.mjs";

export default [
  {
    name: "a two-factor sign-in opens the stream and a pushed balance reaches the page",
    async run(t) {
      const { control } = await t.useDemoBackend();
      const app = await t.launch();
      await recordEvents(app, ["ws:state", "ws:balances"]);
      const { email, password } = DEMO_USERS.twoFactor;

      // Without the code the backend asks for it, and nothing is signed in.
      const asked = await app.invoke("auth_login", { email, password });
      assert.equal(asked.ok, false);
      assert.deepEqual(asked.error.codes, ["identity.session.missing_otp"]);

      const user = await app.call("auth_login", { email, password, otpCode: await control.otp(email) });
      assert.equal(user.email, email);
      assert.equal(user.otp, true);
      assert.equal((await app.call("session_state")).status, "active");

      // The stream is open with the session's cookie and the user's inbox.
      await waitFor("the stream to open", async () => (await recordedEvents(app)).some((e) => e.event === "ws:state" && e.payload.state === "open"), { timeoutMs: 10000 });
      const [connection] = await control.streamConnections();
      assert.ok(connection.streams.includes(`private.${user.uid}.inbox`), JSON.stringify(connection));

      // An authenticated call goes through with the session, and a balance change arrives pushed.
      const balances = await app.call("api_call", { req: { method: "GET", path: "/peatio/account/balances" } });
      assert.equal(balances.data.find((b) => b.currency === "btc").balance, "0.04251873");
      await control.setBalance(email, "btc", "1.5");
      const pushed = await waitFor("ws:balances with the new BTC balance", async () => {
        const got = (await recordedEvents(app)).filter((e) => e.event === "ws:balances");
        return got.find((e) => e.payload.some?.((row) => row.currency === "btc" && row.balance === "1.5"));
      }, { timeoutMs: 10000 });
      assert.ok(Array.isArray(pushed.payload));

      // A dropped stream comes back by itself on the same session.
      const opened = async () => (await recordedEvents(app)).filter((e) => e.event === "ws:state" && e.payload.state === "open").length;
      const before = await opened();
      await control.dropStream({ email });
      await waitFor("the stream to reopen", async () => (await opened()) > before, { timeoutMs: 10000 });
      assert.equal((await control.streamConnections()).length, 1);

      // This computer becomes a device (the backend asks for the code first); after a lock the
      // PIN opens a new server session.
      const noCode = await app.invoke("auth_device_register", { pin: "135790" });
      assert.deepEqual(noCode.error?.codes, ["resource.device.missing_otp_code"]);
      const { deviceUid } = await app.call("auth_device_register", { pin: "135790", otpCode: await control.otp(email) });
      assert.ok((await control.devices(email)).some((d) => d.uid === deviceUid && !d.revoked));
      await app.call("session_lock", {});
      assert.equal((await app.call("session_state")).status, "locked");
      const wrong = await app.invoke("auth_device_login", { pin: "000000" });
      assert.deepEqual(wrong.error?.codes, ["identity.session.device.invalid_pin"]);
      assert.equal((await app.call("auth_device_login", { pin: "135790" })).uid, user.uid);
      assert.ok((await control.sessions(email)).some((s) => s.device_uid === deviceUid));

      // Signing out ends the server session as well.
      await app.call("auth_logout", {});
      const left = (await control.sessions(email)).filter((s) => s.user_agent.startsWith("VorloWallet-Desktop"));
      assert.deepEqual(left, []);
    },
  },
];
