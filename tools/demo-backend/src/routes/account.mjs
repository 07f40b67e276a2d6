// The wallet: currencies, balances, deposit addresses, transactions, withdrawals and the
// address book (beneficiaries).

import crypto from "node:crypto";

import * as dec from "../decimal.mjs";
import { fail } from "../errors.mjs";
import { addressFor } from "../state.mjs";
import { verifyTotp } from "../totp.mjs";
import { idempotent, ok, paginate, requireUser, text } from "./common.mjs";

const ADDRESS_PREPARE_MS = 2500;
const NOTE_MAX = 256;
const NAME_MAX = 64;
const TX_QUERY_STATES = { deposit_state: "deposit", withdraw_state: "withdraw" };

function currencies(ctx) {
  return ok(ctx.state.currencies);
}

function balances(ctx) {
  const { user } = requireUser(ctx);
  let rows = ctx.state.balanceRows(user);
  if (ctx.query.nonzero === "true") rows = rows.filter((r) => dec.isPositive(r.balance) || dec.isPositive(r.locked));
  if (ctx.query.limit || ctx.query.page) {
    const { slice, headers } = paginate(rows, ctx.query, 100);
    return ok(slice, 200, headers);
  }
  return ok(rows);
}

// The first request for a currency starts preparing its address; it is ready a moment later and
// also arrives on the stream.
function depositAddress(ctx) {
  const { user } = requireUser(ctx);
  const id = ctx.params.currency;
  const found = ctx.state.findCurrency(id);
  if (!found) fail(422, "account.currency.doesnt_exist");
  if (found.record.deposit_enabled === false || found.coin.deposit_enabled === false || found.coin.type === "fiat") {
    fail(422, "account.currency.deposit_disabled");
  }
  let record = user.addresses.get(id);
  if (!record) {
    record = { address: null, state: "pending", currencies: [id], readyAt: ctx.state.now() + ADDRESS_PREPARE_MS };
    user.addresses.set(id, record);
    ctx.server.later(ADDRESS_PREPARE_MS, () => {
      if (record.state !== "pending") return;
      record.address = addressFor(id);
      record.state = "active";
      ctx.server.stream.depositAddress(user, record);
    });
  }
  return ok({ currencies: record.currencies, address: record.address, state: record.state });
}

function transactions(ctx) {
  const { user } = requireUser(ctx);
  const q = ctx.query;
  let rows = user.transactions.slice();
  if (q.currency) rows = rows.filter((t) => t.currency === q.currency.toLowerCase());
  if (q.txid) rows = rows.filter((t) => t.txid === q.txid);
  for (const [param, type] of Object.entries(TX_QUERY_STATES)) {
    if (q[param]) rows = rows.filter((t) => t.type !== type || t.state === q[param]);
  }
  const from = Number(q.time_from);
  const to = Number(q.time_to);
  if (Number.isFinite(from) && q.time_from) rows = rows.filter((t) => Date.parse(t.created_at) >= from * 1000);
  if (Number.isFinite(to) && q.time_to) rows = rows.filter((t) => Date.parse(t.created_at) < to * 1000);
  rows.sort((a, b) => Date.parse(a.created_at) - Date.parse(b.created_at) || a.id - b.id);
  if (q.order_by !== "asc") rows.reverse();
  const { slice, headers } = paginate(rows, q, 100);
  return ok(slice, 200, headers);
}

// Limits in US dollars; half of what remains of the day's limit leaves without an approval.
export const WITHDRAW_LIMITS = [{ kyc_level: "any", group: "any", limit_24_hour: "10000.0", limit_1_month: "100000.0" }];

function usedSums(state, user) {
  const day = state.now() - 86400000;
  const month = state.now() - 30 * 86400000;
  let h24 = "0";
  let m1 = "0";
  for (const t of user.transactions) {
    if (t.type !== "withdraw" || ["failed", "rejected", "canceled"].includes(t.state)) continue;
    const at = Date.parse(t.created_at);
    const usd = dec.mul(dec.add(t.amount, t.fee), state.priceOf(t.currency), 2);
    if (at >= day) h24 = dec.add(h24, usd);
    if (at >= month) m1 = dec.add(m1, usd);
  }
  return { last_24_hours: h24, last_1_month: m1 };
}

function withdrawSums(ctx) {
  const { user } = requireUser(ctx);
  return ok(usedSums(ctx.state, user));
}

// Half of what is left of the day's and of the month's limit, whichever is smaller.
function needsApproval(state, user, usd) {
  const limit = WITHDRAW_LIMITS[0];
  const used = usedSums(state, user);
  const left = [dec.sub(limit.limit_24_hour, used.last_24_hours), dec.sub(limit.limit_1_month, used.last_1_month)];
  if (left.some((v) => dec.cmp(v, "0") <= 0)) return true;
  const autoMax = left.map((v) => dec.div(v, "2", 2)).reduce((a, b) => (dec.cmp(a, b) <= 0 ? a : b));
  return dec.cmp(usd, autoMax) > 0;
}

async function withdraw(ctx) {
  const { user } = requireUser(ctx);
  return idempotent(ctx, user, () => createWithdrawal(ctx, user));
}

function createWithdrawal(ctx, user) {
  const { otp, beneficiary_id: beneficiaryId, currency, amount, note } = ctx.body;
  const { state } = ctx;
  if (!user.otp) fail(403, "authz.otp_required");
  if (user.withdrawHoldUntil && user.withdrawHoldUntil > state.now()) {
    fail(403, "authz.withdraw_hold", { until: new Date(user.withdrawHoldUntil).toISOString() });
  }
  if (user.level < 2) fail(422, "account.withdraw.not_permitted");
  if (!/^\d+$/.test(text(otp))) fail(422, "account.withdraw.non_integer_otp");
  const found = state.findCurrency(text(currency).toLowerCase());
  if (!found) fail(422, "account.currency.doesnt_exist");
  const id = text(currency).toLowerCase();
  const beneficiary = user.beneficiaries.find((b) => String(b.id) === text(beneficiaryId) && b.state !== "archived");
  if (!beneficiary || beneficiary.currency !== id) fail(422, "account.beneficiary.doesnt_exist");
  if (beneficiary.state !== "active") fail(422, "account.beneficiary.invalid_state_for_withdrawal");
  if (found.record.withdrawal_enabled === false || found.coin.withdrawal_enabled === false) fail(422, "account.currency.withdrawal_disabled");
  if (!dec.isDecimal(text(amount))) fail(422, "account.withdraw.non_decimal_amount");
  if (!dec.isPositive(amount)) fail(422, "account.withdraw.non_positive_amount");
  if (text(note).length > NOTE_MAX) fail(422, "account.withdraw.too_long_note");
  const fee = found.record.withdraw_fee ?? "0.0";
  const min = found.record.min_withdraw_amount ?? "0.0";
  const precision = found.record.precision ?? found.coin.precision ?? 8;
  if (dec.cmp(dec.format(dec.parse(amount), precision), amount) !== 0) fail(422, "account.withdraw.invalid_amount");
  if (dec.cmp(amount, min) < 0 || dec.cmp(amount, fee) <= 0) fail(422, "account.withdraw.invalid_amount");
  const held = user.balances.get(id) ?? { balance: "0.0" };
  if (dec.cmp(amount, held.balance) > 0) fail(422, "account.withdraw.insufficient_balance");
  // The code is checked last, so that a refused form does not use up an authenticator code.
  if (!verifyTotp(user.otpSecret, text(otp))) fail(422, "account.withdraw.invalid_otp");

  const usd = dec.mul(amount, state.priceOf(id), 2);
  const approval = needsApproval(state, user, usd);
  state.adjust(user, id, { balance: `-${amount}`, locked: amount });
  const tx = state.addTransaction(user, {
    type: "withdraw",
    currency: id,
    amount: dec.sub(amount, fee),
    fee,
    state: approval ? "accepted" : "submitted",
    address: beneficiary.data.address,
    note: text(note),
    beneficiaryId: beneficiary.id,
  });
  tx.txid = null;
  ctx.server.stream.balances(user);
  if (!approval) ctx.server.progressWithdrawal(user, tx);
  return ok(tx, 201);
}

// Address book.
function beneficiaryJson(b) {
  const { pin, pinSentAt, ...rest } = b;
  return rest;
}

function listBeneficiaries(ctx) {
  const { user } = requireUser(ctx);
  let rows = user.beneficiaries.filter((b) => b.state !== "archived");
  if (ctx.query.currency) rows = rows.filter((b) => b.currency === ctx.query.currency.toLowerCase());
  if (ctx.query.state) rows = rows.filter((b) => b.state === ctx.query.state);
  return ok(rows.map(beneficiaryJson));
}

function createBeneficiary(ctx) {
  const { user } = requireUser(ctx);
  const { currency, name, description } = ctx.body;
  let data = ctx.body.data;
  if (typeof data === "string") {
    try {
      data = JSON.parse(data);
    } catch {
      fail(422, "account.beneficiary.missing_address_in_data");
    }
  }
  const address = text(data?.address).trim();
  if (!address) fail(422, "account.beneficiary.missing_address_in_data");
  const id = text(currency).toLowerCase();
  if (!ctx.state.findCurrency(id)) fail(422, "account.currency.doesnt_exist");
  if (!text(name).trim()) fail(422, "account.beneficiary.missing_name");
  if (text(name).length > NAME_MAX) fail(422, "account.beneficiary.too_long_name");
  if (text(description).length > 255) fail(422, "account.beneficiary.too_long_description");
  const same = user.beneficiaries.find((b) => b.state !== "archived" && b.currency === id && b.data.address.toLowerCase() === address.toLowerCase());
  if (same) fail(422, "account.beneficiary.duplicate_address");
  const b = ctx.state.addBeneficiary(user, { name: text(name).trim(), currency: id, address, description: text(description) });
  b.created_at = b.updated_at = ctx.state.iso();
  if (ctx.server.settings.beneficiaryActivation === "auto") b.state = "active";
  else ctx.server.mail(user, `Your address book PIN for ${b.name}: ${b.pin}`, { beneficiaryId: b.id, pin: b.pin });
  return ok(beneficiaryJson(b), 201);
}

function beneficiaryOf(ctx, user) {
  const b = user.beneficiaries.find((x) => String(x.id) === ctx.params.id && x.state !== "archived");
  if (!b) fail(404, "account.beneficiary.doesnt_exist");
  return b;
}

function activateBeneficiary(ctx) {
  const { user } = requireUser(ctx);
  const b = beneficiaryOf(ctx, user);
  if (b.state === "active") fail(422, "account.beneficiary.already_active");
  const pin = Buffer.from(text(ctx.body.pin));
  if (pin.length !== b.pin.length || !crypto.timingSafeEqual(pin, Buffer.from(b.pin))) fail(422, "account.beneficiary.invalid_pin");
  b.state = "active";
  b.updated_at = ctx.state.iso();
  return ok(beneficiaryJson(b));
}

function resendPin(ctx) {
  const { user } = requireUser(ctx);
  const b = beneficiaryOf(ctx, user);
  if (b.state === "active") fail(422, "account.beneficiary.already_active");
  if (ctx.state.now() - b.pinSentAt < 60000) fail(422, "account.beneficiary.cant_resend_within_1_minute");
  b.pin = String(crypto.randomInt(0, 1000000)).padStart(6, "0");
  b.pinSentAt = ctx.state.now();
  ctx.server.mail(user, `Your address book PIN for ${b.name}: ${b.pin}`, { beneficiaryId: b.id, pin: b.pin });
  return ok({});
}

function deleteBeneficiary(ctx) {
  const { user } = requireUser(ctx);
  const b = beneficiaryOf(ctx, user);
  b.state = "archived";
  return ok({}, 200);
}

export const routes = [
  ["GET", "/peatio/public/currencies", currencies],
  ["GET", "/peatio/public/withdraw_limits", () => ok(WITHDRAW_LIMITS)],
  ["GET", "/peatio/account/balances", balances],
  ["GET", "/peatio/account/deposit_address/:currency", depositAddress],
  ["GET", "/peatio/account/transactions", transactions],
  ["GET", "/peatio/account/withdraws/sums", withdrawSums],
  ["POST", "/peatio/account/withdraws", withdraw],
  ["GET", "/peatio/account/beneficiaries", listBeneficiaries],
  ["POST", "/peatio/account/beneficiaries", createBeneficiary],
  ["PATCH", "/peatio/account/beneficiaries/:id/activate", activateBeneficiary],
  ["PATCH", "/peatio/account/beneficiaries/:id/resend_pin", resendPin],
  ["DELETE", "/peatio/account/beneficiaries/:id", deleteBeneficiary],
];
