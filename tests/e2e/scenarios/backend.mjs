// The road of one request: page → bridge → core → HTTP → the fake backend, and back.

import assert from "node:assert/strict";

const currencies = [{ id: "usdt", name: "Tether USD", precision: 6 }];

export default [
  {
    name: "api_call reaches the backend and answers its status, headers and JSON",
    async run(t) {
      await t.useBackend([
        { method: "GET", path: "/api/v2/peatio/public/currencies", json: currencies, headers: { "X-Total": "1" } },
        { method: "GET", path: "/api/v2/convert/public/ticker24h", status: 503, json: { errors: ["service.unavailable"] } },
      ]);
      const app = await t.launch();
      const first = await app.invoke("api_call", { req: { method: "GET", path: "/peatio/public/currencies" } });
      assert.ok(first.ok, `api_call was rejected: ${JSON.stringify(first.error)}`);
      assert.equal(first.value.status, 200);
      assert.deepEqual(first.value.data, currencies);
      assert.equal(first.value.headers["x-total"], "1");

      const cases = [
        // An HTTP failure carries the status and the backend's error codes.
        [{ method: "GET", path: "/convert/public/ticker24h" }, { kind: "http", status: 503, codes: ["service.unavailable"] }],
        // Without a session only the public paths are open.
        [{ method: "GET", path: "/peatio/account/balances" }, { kind: "locked", message: "session locked" }],
        // Paths outside the allowlist never leave the core.
        [{ method: "GET", path: "/peatio/public/../account/balances" }, { kind: "forbidden_path" }],
        [{ method: "DELETE", path: "/peatio/public/currencies" }, { kind: "forbidden_path" }],
      ];
      for (const [req, expected] of cases) {
        const answer = await app.invoke("api_call", { req });
        assert.equal(answer.ok, false, `${req.method} ${req.path} must fail`);
        for (const [key, value] of Object.entries(expected)) {
          assert.deepEqual(answer.error[key], value, `${req.method} ${req.path}: ${key} of ${JSON.stringify(answer.error)}`);
        }
      }
    },
  },
];
