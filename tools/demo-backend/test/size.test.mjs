// The account sizes: the two-factor demo user filled for the benchmarks, through the server's
// option and the control API, and kept across resets.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startDemoServer } from "../src/server.mjs";
import { totp } from "../src/totp.mjs";

const EMAIL = "demo-2fa@vorlo.test";

let server;
before(async () => {
  server = await startDemoServer();
});
after(() => server.close());

const control = (method, path, body) =>
  fetch(`${server.url}/__demo${path}`, { method, headers: { "Content-Type": "application/json" }, body: body && JSON.stringify(body) }).then(async (r) => ({
    status: r.status,
    data: await r.json(),
  }));

async function signedIn() {
  const user = server.state.userByEmail(EMAIL);
  const r = await fetch(`${server.url}/api/v2/barong/identity/sessions`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: EMAIL, password: "Demo-pass-2026", otp_code: totp(user.otpSecret) }),
  });
  assert.equal(r.status, 200);
  const cookie = /_barong_session=[^;]*/.exec(r.headers.get("set-cookie"))[0];
  return (path) => fetch(`${server.url}/api/v2${path}`, { headers: { Cookie: cookie } }).then((x) => x.json());
}

test("the large size fills the demo user, pages its history and survives a reset", async () => {
  const filled = await control("POST", "/size", { size: "large" });
  assert.equal(filled.status, 200, JSON.stringify(filled.data));
  assert.deepEqual(filled.data, { size: "large", transactions: 10000, conversions: 2000, beneficiaries: 500, currencies: 200 });

  const get = await signedIn();
  const first = await get("/peatio/account/transactions?limit=30&page=1&order_by=desc");
  const last = await get("/peatio/account/transactions?limit=30&page=334&order_by=desc");
  assert.equal(first.length, 30);
  assert.equal(last.length, 10000 - 333 * 30);
  assert.ok(Date.parse(first[0].created_at) >= Date.parse(first[29].created_at));
  assert.ok(Date.parse(first[29].created_at) > Date.parse(last[0].created_at));
  // Every funded currency is one the currency list knows.
  const currencies = new Set((await get("/peatio/public/currencies")).flatMap((c) => [c.id, ...c.networks.map((n) => n.network_currency?.id).filter(Boolean)]));
  const funded = (await get("/peatio/account/balances")).filter((b) => Number(b.balance) > 0);
  assert.ok(funded.length >= 199, `${funded.length} funded`);
  assert.ok(funded.every((b) => currencies.has(b.currency)));
  assert.equal((await get("/convert/history")).conversions.length, 2000);
  assert.equal((await get("/peatio/account/beneficiaries")).length, 500);

  // A reset rebuilds the seed at the same size; the same seed gives the same records.
  const before = server.state.userByEmail(EMAIL).transactions.map((t) => [t.type, t.currency, t.amount, t.state]);
  await control("POST", "/reset");
  const again = server.state.userByEmail(EMAIL);
  assert.equal(again.transactions.length, 10000);
  assert.deepEqual(again.transactions.map((t) => [t.type, t.currency, t.amount, t.state]), before);
  // The other user keeps the seed.
  assert.equal(server.state.userByEmail("demo@vorlo.test").transactions.length, 5);
});

test("sizes: medium counts, small is the seed, an unknown size is refused", async () => {
  assert.deepEqual((await control("POST", "/size", { size: "small" })).data.transactions, 10000, "small adds nothing to a filled user");
  await control("POST", "/reset");
  assert.equal(server.state.userByEmail(EMAIL).transactions.length, 14);
  const medium = await control("POST", "/size", { size: "medium" });
  assert.deepEqual(medium.data, { size: "medium", transactions: 1000, conversions: 500, beneficiaries: 100, currencies: 60 });
  const refused = await control("POST", "/size", { size: "huge" });
  assert.equal(refused.status, 400);
  assert.deepEqual(refused.data.errors, ["control.size_unknown"]);
  await control("POST", "/size", { size: "small" });
  await control("POST", "/reset");
  assert.equal(server.state.userByEmail(EMAIL).transactions.length, 14);
});

test("the server's size option fills at start", async () => {
  const big = await startDemoServer({ size: "medium" });
  try {
    assert.equal(big.state.userByEmail(EMAIL).conversions.length, 500);
    assert.equal(big.state.currencies.length, 60);
  } finally {
    await big.close();
  }
});
