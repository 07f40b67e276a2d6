// The demo backend's whole state, in memory: users with their balances and history, sessions,
// devices, recipients, quotes and the idempotency records. `reset` rebuilds it from the seed.

import crypto from "node:crypto";

import * as dec from "./decimal.mjs";
import { DEMO_USERS, seedCurrencies } from "./seed.mjs";

export const hex = (bytes) => crypto.randomBytes(bytes).toString("hex");
const nowIso = (ms = Date.now()) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z");
const BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

function base58(length) {
  let out = "";
  for (const b of crypto.randomBytes(length)) out += BASE58[b % 58];
  return out;
}

// A plausible address for the network a currency id travels on.
export function addressFor(currencyId) {
  const id = currencyId.toLowerCase();
  if (id === "btc") return `bc1q${crypto.randomBytes(20).toString("hex").slice(0, 38)}`;
  if (id === "ltc") return `ltc1q${crypto.randomBytes(20).toString("hex").slice(0, 38)}`;
  if (id === "trx" || id.endsWith(".trc20")) return `T${base58(33)}`;
  if (id === "sol" || id.endsWith(".sol")) return base58(44);
  return `0x${hex(20)}`;
}

export const txHash = (currencyId) => (currencyId === "btc" || currencyId === "ltc" || currencyId.endsWith(".trc20") || currencyId === "trx" ? hex(32) : `0x${hex(32)}`);

export class DemoState {
  constructor({ clock = () => Date.now() } = {}) {
    this.clock = clock;
    this.reset();
  }

  reset() {
    this.currencies = seedCurrencies();
    this.users = new Map(); // uid -> user
    this.sessions = new Map(); // session id (cookie value) -> session
    this.devices = new Map(); // device_uid -> device
    this.quotes = new Map(); // quote id -> quote
    this.idempotency = new Map(); // uid|method|path|key -> answer
    this.nextId = { transaction: 1000, beneficiary: 100, conversion: 500, activity: 1 };
    this.emailTokens = new Map(); // token -> uid
    this.outbox = []; // e-mails the service would send: {at, to, text, data}
    for (const seed of DEMO_USERS) this.addSeedUser(seed);
  }

  mail(user, text, data = {}) {
    this.outbox.push({ at: this.iso(), to: user.email, text, data });
  }

  id(kind) {
    return this.nextId[kind]++;
  }

  now() {
    return this.clock();
  }

  iso(ms = this.now()) {
    return nowIso(ms);
  }

  // Every currency id that can hold a balance: coins and their network currencies.
  currencyIds() {
    const ids = new Set();
    for (const c of this.currencies) {
      ids.add(c.id);
      for (const n of c.networks) if (n.network_currency) ids.add(n.network_currency.id);
    }
    return ids;
  }

  // {coin, network (or null), record}: the coin record and, for a network currency, its entry.
  findCurrency(id) {
    for (const c of this.currencies) {
      if (c.id === id) return { coin: c, network: c.networks.find((n) => !n.network_currency) ?? null, record: c };
      const network = c.networks.find((n) => n.network_currency?.id === id);
      if (network) return { coin: c, network, record: network.network_currency };
    }
    return null;
  }

  newUser({ email, password, otp = false, otpSecret = null, level = 1, state = "active", uid }) {
    const user = {
      uid: uid ?? `ID${hex(5).toUpperCase()}`,
      email,
      password,
      state,
      level,
      role: "member",
      otp,
      otpSecret,
      pendingOtpSecret: null,
      otpFailures: 0,
      createdAt: this.now() - 400 * 86400000,
      balances: new Map(),
      addresses: new Map(), // currency id -> {address, state, currencies, readyAt}
      transactions: [],
      beneficiaries: [],
      conversions: [],
      activity: [],
      deleted: false,
    };
    for (const id of this.currencyIds()) user.balances.set(id, { balance: "0.0", locked: "0.0" });
    this.users.set(user.uid, user);
    return user;
  }

  addSeedUser(seed) {
    const user = this.newUser(seed);
    for (const [id, [balance, locked]] of Object.entries(seed.balances)) user.balances.set(id, { balance, locked });
    if (seed.fresh) return user;
    // Addresses that exist already; the others are prepared on first request.
    for (const id of ["btc", "usdt.trc20", "eth"]) {
      const address = addressFor(id);
      user.addresses.set(id, { address, state: "active", currencies: [id], readyAt: 0 });
    }
    for (const b of seed.beneficiaries) {
      const added = this.addBeneficiary(user, b);
      if (added.state === "pending") this.mail(user, `Your address book PIN for ${added.name}: ${added.pin}`, { beneficiaryId: added.id, pin: added.pin });
    }
    this.seedHistory(user);
    if (seed.otp) this.seedDevices(user);
    return user;
  }

  addBeneficiary(user, { name, currency, address, description = "", state = "pending" }) {
    const beneficiary = {
      id: this.id("beneficiary"),
      currency,
      protocol: this.findCurrency(currency)?.network?.name ?? currency.toUpperCase(),
      blockchain_key: this.findCurrency(currency)?.network?.blockchain_key ?? null,
      name,
      description,
      data: { address },
      state,
      pin: String(crypto.randomInt(0, 1000000)).padStart(6, "0"),
      pinSentAt: this.now(),
      created_at: this.iso(this.now() - 30 * 86400000),
      updated_at: this.iso(this.now() - 30 * 86400000),
    };
    user.beneficiaries.push(beneficiary);
    return beneficiary;
  }

  // Some months of deposits, sends and conversions in every state the screens show.
  seedHistory(user) {
    const day = 86400000;
    const t = this.now();
    const rows = [
      ["deposit", "usdt.trc20", "500.0", "0.0", "collected", 62 * day, 20],
      ["deposit", "btc", "0.025", "0.0", "collected", 45 * day, 6],
      ["withdraw", "usdt.trc20", "120.0", "1.0", "succeed", 40 * day, 20],
      ["deposit", "eth", "1.2", "0.0", "collected", 33 * day, 64],
      ["withdraw", "btc", "0.005", "0.0002", "succeed", 21 * day, 6],
      ["deposit", "trx", "5400.123456", "0.0", "collected", 14 * day, 20],
      ["withdraw", "eth", "0.15", "0.0015", "failed", 9 * day, 0],
      ["deposit", "usdt.erc20", "300.0", "0.0", "collected", 6 * day, 12],
      ["deposit", "sol", "12.75", "0.0", "collected", 3 * day, 32],
      ["withdraw", "usdt.trc20", "600.0", "1.0", "accepted", 2 * day, 0],
      ["withdraw", "usdt.trc20", "40.0", "1.0", "skipped", 1.5 * day, 0],
      ["deposit", "usdc.erc20", "420.75", "0.0", "collected", 1.2 * day, 12],
      ["deposit", "btc", "0.01", "0.0", "rejected", 0.9 * day, 0],
      ["deposit", "usdt.trc20", "75.0", "0.0", "submitted", 0.05 * day, 7],
    ];
    // The second user has a shorter history, with nothing in flight.
    const short = new Set([0, 2, 3, 5, 12]);
    for (const [i, [type, currency, amount, fee, state, ago, confirmations]] of rows.entries()) {
      if (!user.otp && !short.has(i)) continue;
      const tx = this.addTransaction(user, { type, currency, amount, fee, state, at: t - ago, confirmations });
      // A send that has not settled holds its gross as locked.
      if (type === "withdraw" && !["succeed", "failed", "rejected", "canceled"].includes(state)) {
        this.adjust(user, currency, { locked: dec.add(tx.amount, tx.fee) });
      }
    }
    const conversions = [
      ["usdt", "btc", "250.0", "0.00257401", "done", 28 * day],
      ["eth", "usdt", "0.25", "853.12", "done", 11 * day],
      ["usdt", "sol", "100.0", "0.5467", "failed", 4 * day],
    ];
    for (const [from, to, amountIn, amountOut, state, ago] of conversions) {
      if (!user.otp) break;
      user.conversions.push(this.conversionRow({ from, to, amountIn, amountOut, state, at: t - ago }));
    }
    for (const [ago, ua] of [[30 * day, "VorloWallet-Desktop (Darwin)"], [2 * day, "Vorlo/2.4 (iPhone; iOS 18.1)"]]) {
      user.activity.push(this.activityRow(user, "login", ua, t - ago));
    }
  }

  // A phone that signs in with its PIN, and sessions on it and in a browser.
  seedDevices(user) {
    const day = 86400000;
    const t = this.now();
    const phone = {
      uid: hex(16),
      owner: user.uid,
      token: hex(32),
      pin: "246810",
      name: "iPhone 15",
      platform: "ios",
      createdAt: t - 90 * day,
      lastUsedAt: t - 2 * day,
      revoked: false,
      pinFailures: 0,
    };
    this.devices.set(phone.uid, phone);
    const sessions = [
      { deviceUid: phone.uid, userAgent: "VorloWallet/2.4.1 (iPhone; iOS 18.1) CFNetwork/1494.0.7", ip: "203.0.113.24", ago: 2 * day },
      { deviceUid: null, userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_6) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36", ip: "198.51.100.7", ago: 5 * 3600000 },
    ];
    for (const { deviceUid, userAgent, ip, ago } of sessions) {
      const s = this.newSession(user, { userAgent, deviceUid, ip });
      s.createdAt = t - ago;
      s.lastSeenAt = t - ago / 2;
    }
  }

  conversionRow({ from, to, amountIn, amountOut, state, at, error = null }) {
    const id = this.id("conversion");
    const usdIn = dec.mul(amountIn, this.priceOf(from), 2);
    return {
      conversion_id: `cv_${id}`,
      from,
      to,
      amount_in: amountIn,
      amount_out: amountOut,
      rate: dec.div(amountOut, amountIn, 10),
      state,
      usd: usdIn,
      transfer_key: `tk_${hex(8)}`,
      error,
      created_at: Math.floor(at / 1000),
    };
  }

  activityRow(user, topic, userAgent, at = this.now(), result = "succeed") {
    return {
      id: this.id("activity"),
      user_ip: "203.0.113.24",
      user_agent: userAgent,
      topic,
      action: topic === "login" ? "login" : topic,
      result,
      data: null,
      created_at: this.iso(at),
    };
  }

  addTransaction(user, { type, currency, amount, fee = "0.0", state, at = this.now(), confirmations = 0, address, note = "", beneficiaryId }) {
    const tx = {
      id: this.id("transaction"),
      type,
      currency,
      amount,
      fee,
      state,
      aasm_state: state,
      txid: state === "accepted" || state === "skipped" || state === "rejected" ? null : txHash(currency),
      blockchain_txid: null,
      confirmations,
      address: type === "withdraw" ? address ?? addressFor(currency) : user.addresses.get(currency)?.address ?? addressFor(currency),
      rid: type === "withdraw" ? address ?? null : null,
      from_addresses: type === "deposit" ? [addressFor(currency)] : [],
      note: note || null,
      beneficiary_id: beneficiaryId ?? null,
      explorer_transaction: null,
      created_at: this.iso(at),
      updated_at: this.iso(at),
      completed_at: state === "collected" || state === "succeed" ? this.iso(at + 600000) : null,
    };
    if (type === "withdraw") tx.rid = tx.address;
    user.transactions.push(tx);
    return tx;
  }

  priceOf(currencyId) {
    const found = this.findCurrency(currencyId);
    return found ? found.coin.price : "0.0";
  }

  userByEmail(email) {
    const wanted = String(email ?? "").trim().toLowerCase();
    for (const u of this.users.values()) if (!u.deleted && u.email.toLowerCase() === wanted) return u;
    return null;
  }

  balanceRows(user) {
    return [...user.balances.entries()].map(([currency, b]) => ({ currency, balance: b.balance, locked: b.locked }));
  }

  // Moves an amount between available and locked, or in and out of the account; never below 0.
  adjust(user, currency, { balance = "0", locked = "0" }) {
    const row = user.balances.get(currency) ?? { balance: "0.0", locked: "0.0" };
    const next = { balance: dec.add(row.balance, balance), locked: dec.add(row.locked, locked) };
    if (dec.cmp(next.balance, "0") < 0 || dec.cmp(next.locked, "0") < 0) throw new Error(`balance of ${currency} would go below zero`);
    user.balances.set(currency, next);
    return next;
  }

  newSession(user, { userAgent = "", deviceUid = null, ip = "127.0.0.1" } = {}) {
    const id = hex(24);
    const session = {
      id,
      key: hex(32),
      uid: user.uid,
      csrf: hex(16),
      deviceUid,
      userAgent,
      ip,
      createdAt: this.now(),
      lastSeenAt: this.now(),
    };
    this.sessions.set(id, session);
    return session;
  }

  dropSessions(predicate) {
    const dropped = [];
    for (const [id, s] of this.sessions) {
      if (predicate(s)) {
        this.sessions.delete(id);
        dropped.push(s);
      }
    }
    return dropped;
  }
}
