// Market data (tickers, candles, fiat rates), conversion (pairs, quotes, acceptance, history),
// feature flags, earn and the public configuration.

import crypto from "node:crypto";

import * as dec from "../decimal.mjs";
import { fail } from "../errors.mjs";
import { FEATURES, FX, PUBLIC_CONFIG, TICKER_CHANGE } from "../seed.mjs";
import { idempotent, ok, requireUser, text } from "./common.mjs";

const STABLE = new Set(["usdt", "usdc"]);
const QUOTE_TTL_S = 15;
const FEE_BPS = 25;
const MIN_USD = "5";
const CAP_USD = "50000";
const INTERVAL_MS = { "1m": 60000, "5m": 300000, "15m": 900000, "1h": 3600000, "4h": 14400000, "1d": 86400000 };

function coinPrice(state, id) {
  const c = state.currencies.find((x) => x.id === id);
  return c ? c.price : null;
}

function tickers(ctx) {
  const out = {};
  for (const c of ctx.state.currencies) {
    if (c.type !== "coin") continue;
    const change = TICKER_CHANGE[c.id] ?? 0;
    out[c.id] = { last: c.price, change_pct: change.toFixed(2), high: c.price, low: c.price, volume: "0.0" };
  }
  return ok({ tickers: out, at: Math.floor(ctx.state.now() / 1000) });
}

// A deterministic random walk per coin and interval that ends at the current price.
function klines(ctx) {
  const asset = text(ctx.query.asset).toLowerCase().split(".")[0];
  const price = coinPrice(ctx.state, asset);
  if (!price) fail(404, "convert.asset_unknown");
  const step = INTERVAL_MS[ctx.query.interval] ?? INTERVAL_MS["1h"];
  const limit = Math.min(Math.max(parseInt(ctx.query.limit, 10) || 100, 1), 1000);
  const last = Number(price);
  const end = Math.floor(ctx.state.now() / step) * step;
  if (STABLE.has(asset)) {
    const candles = [];
    for (let i = limit - 1; i >= 0; i--) candles.push([end - i * step, "1.0", "1.0", "1.0", "1.0", "0.0"]);
    return ok({ asset, interval: ctx.query.interval ?? "1h", candles, synthetic: true });
  }
  const seed = crypto.createHash("sha256").update(`${asset}|${step}`).digest();
  const vol = step >= 86400000 ? 0.03 : step >= 14400000 ? 0.012 : 0.006;
  const closes = [last];
  for (let i = 1; i < limit; i++) {
    const r = (seed[i % seed.length] / 255 - 0.5 + Math.sin(i / 7) * 0.15) * 2 * vol;
    closes.push(closes[i - 1] / (1 + r));
  }
  closes.reverse();
  const digits = last >= 100 ? 2 : last >= 1 ? 4 : 6;
  const candles = closes.map((c, i) => {
    const open = i === 0 ? c : closes[i - 1];
    const high = Math.max(open, c) * (1 + vol / 3);
    const low = Math.min(open, c) * (1 - vol / 3);
    return [end - (limit - 1 - i) * step, open.toFixed(digits), high.toFixed(digits), low.toFixed(digits), c.toFixed(digits), (1000 + seed[i % 32] * 13).toFixed(2)];
  });
  return ok({ asset, interval: ctx.query.interval ?? "1h", candles, synthetic: false });
}

function fx(ctx) {
  return ok({ base: "usd", rates: FX, stale: false, at: Math.floor(ctx.state.now() / 1000) });
}

// Conversion between coins; every pair in both directions, except stable to stable.
function pairList(state) {
  const coins = state.currencies.filter((c) => c.type === "coin" && c.withdrawal_enabled !== false);
  const pairs = [];
  for (const a of coins) {
    for (const b of coins) {
      if (a.id === b.id || (STABLE.has(a.id) && STABLE.has(b.id))) continue;
      if (!STABLE.has(a.id) && !STABLE.has(b.id) && a.id !== "btc" && b.id !== "btc") continue;
      pairs.push({ from: a.id, to: b.id, enabled: true, precision_in: Math.min(a.precision, 8), precision_out: Math.min(b.precision, 8), min_usd: MIN_USD, fee_bps: FEE_BPS });
    }
  }
  return pairs;
}

function pairs(ctx) {
  requireUser(ctx);
  return ok({ pairs: pairList(ctx.state), mode: ctx.server.settings.convertMode, ttl_s: QUOTE_TTL_S });
}

function rates(ctx) {
  requireUser(ctx);
  const out = {};
  for (const p of pairList(ctx.state)) out[`${p.from}_${p.to}`] = quotePrice(ctx.state, p.from, p.to);
  return ok({ rates: out });
}

// What the user holds of a coin: its own row and all its network currencies.
function heldRows(state, user, coin) {
  const c = state.currencies.find((x) => x.id === coin);
  const ids = [coin, ...(c?.networks ?? []).filter((n) => n.network_currency).map((n) => n.network_currency.id)];
  return ids.map((id) => [id, user.balances.get(id)?.balance ?? "0.0"]);
}

const held = (state, user, coin) => heldRows(state, user, coin).reduce((sum, [, b]) => dec.add(sum, b), "0");

// Price of one unit of `from` in `to`, the fee taken off.
function quotePrice(state, from, to) {
  const pf = coinPrice(state, from);
  const pt = coinPrice(state, to);
  const gross = dec.div(pf, pt, 12);
  return dec.mul(gross, dec.sub("1", dec.div(String(FEE_BPS), "10000", 8)), 10);
}

function quote(ctx) {
  const { user } = requireUser(ctx);
  if (ctx.server.settings.convertMode === null) fail(503, "convert.disabled");
  const from = text(ctx.body.from).toLowerCase();
  const to = text(ctx.body.to).toLowerCase();
  const pair = pairList(ctx.state).find((p) => p.from === from && p.to === to);
  if (!pair) fail(422, "convert.pair_unsupported");
  const amountIn = ctx.body.amount_in;
  const amountOut = ctx.body.amount_out;
  if ((amountIn === undefined || amountIn === null || amountIn === "") && (amountOut === undefined || amountOut === null || amountOut === "")) {
    fail(422, "convert.amount_required");
  }
  const price = quotePrice(ctx.state, from, to);
  let inText;
  let outText;
  if (amountIn !== undefined && amountIn !== null && amountIn !== "") {
    inText = text(amountIn);
    if (!dec.isDecimal(inText) || !dec.isPositive(inText)) fail(422, "convert.amount_invalid");
    inText = dec.format(dec.parse(inText), pair.precision_in);
    outText = dec.mul(inText, price, pair.precision_out);
  } else {
    outText = text(amountOut);
    if (!dec.isDecimal(outText) || !dec.isPositive(outText)) fail(422, "convert.amount_invalid");
    inText = dec.div(outText, price, pair.precision_in);
  }
  const usd = dec.mul(inText, coinPrice(ctx.state, from), 2);
  if (dec.cmp(usd, MIN_USD) < 0) fail(422, "convert.amount_below_min");
  if (dec.cmp(usd, CAP_USD) > 0) fail(422, "convert.above_cap");
  if (dec.cmp(inText, held(ctx.state, user, from)) > 0) fail(422, "convert.insufficient_balance");
  const q = {
    quote_id: `q_${crypto.randomBytes(10).toString("hex")}`,
    from,
    to,
    amount_in: inText,
    amount_out: outText,
    price,
    ttl_s: QUOTE_TTL_S,
    mode: ctx.server.settings.convertMode,
    expires_at: Math.floor(ctx.state.now() / 1000) + QUOTE_TTL_S,
  };
  ctx.state.quotes.set(q.quote_id, { ...q, uid: user.uid, expiresAtMs: ctx.state.now() + QUOTE_TTL_S * 1000, used: false });
  return ok(q, 201);
}

async function accept(ctx) {
  const { user } = requireUser(ctx);
  const key = ctx.headers["idempotency-key"];
  const id = text(ctx.body.quote_id);
  if (key && key !== id) fail(422, "convert.idempotency_key_mismatch");
  return idempotent(ctx, user, () => {
    const q = ctx.state.quotes.get(id);
    if (!q || q.uid !== user.uid) fail(404, "convert.quote_not_found");
    if (q.used) fail(409, "convert.quote_used");
    if (q.expiresAtMs < ctx.state.now()) fail(422, "convert.quote_expired");
    if (dec.cmp(q.amount_in, held(ctx.state, user, q.from)) > 0) fail(422, "convert.insufficient_balance");
    q.used = true;
    // Debit the coin's own row first, then its networks in order.
    let rest = q.amount_in;
    for (const [cid, balance] of heldRows(ctx.state, user, q.from)) {
      if (!dec.isPositive(rest)) break;
      const take = dec.cmp(balance, rest) < 0 ? balance : rest;
      if (!dec.isPositive(take)) continue;
      ctx.state.adjust(user, cid, { balance: `-${take}` });
      rest = dec.sub(rest, take);
    }
    ctx.state.adjust(user, q.to, { balance: q.amount_out });
    const row = ctx.state.conversionRow({ from: q.from, to: q.to, amountIn: q.amount_in, amountOut: q.amount_out, state: ctx.server.settings.convertState, at: ctx.state.now() });
    row.quote_id = q.quote_id;
    user.conversions.push(row);
    ctx.server.stream.balances(user);
    return ok(row, 201);
  }, "convert.idempotency_key_mismatch");
}

function history(ctx) {
  const { user } = requireUser(ctx);
  const rows = user.conversions.slice().sort((a, b) => b.created_at - a.created_at);
  return ok({ conversions: rows });
}

function features() {
  return ok({ features: FEATURES });
}

function earnPositions(ctx) {
  requireUser(ctx);
  return ok({ positions: [] });
}

function earnClosed(ctx) {
  requireUser(ctx);
  fail(403, "earn.disabled");
}

export const routes = [
  ["GET", "/convert/public/ticker24h", tickers],
  ["GET", "/convert/public/klines", klines],
  ["GET", "/convert/public/fx", fx],
  ["GET", "/convert/pairs", pairs],
  ["GET", "/convert/rates", rates],
  ["GET", "/convert/history", history],
  ["POST", "/convert/quote", quote],
  ["POST", "/convert/accept", accept],
  ["GET", "/applogic/public/features", features],
  ["GET", "/applogic/public/earn/products", () => ok({ products: [] })],
  ["GET", "/applogic/earn/positions", earnPositions],
  ["GET", "/applogic/earn/history", (ctx) => (requireUser(ctx), ok({ history: [] }))],
  ["POST", "/applogic/earn/subscriptions", earnClosed],
  ["POST", "/applogic/earn/redemptions", earnClosed],
  ["PUT", "/applogic/earn/positions/:id", earnClosed],
  ["GET", "/sonic/public/config", () => ok(PUBLIC_CONFIG)],
];
