// Account sizes for the benchmarks: fills a user with a long history, a large address book and
// many funded currencies. The data is generated from a fixed seed, so every run of one size holds
// the same records (ids and the times relative to now aside).

import * as dec from "./decimal.mjs";

// small is the seed as it is.
export const ACCOUNT_SIZES = {
  small: null,
  medium: { transactions: 1000, conversions: 500, beneficiaries: 100, currencies: 60 },
  large: { transactions: 10000, conversions: 2000, beneficiaries: 500, currencies: 200 },
};

// A small deterministic generator (mulberry32).
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const LETTERS = "abcdefghijklmnopqrstuvwxyz";
const HOUR = 3600000;

// "xaa", "xab", ...: ids no real coin of the seed uses.
function generatedId(i) {
  return `x${LETTERS[Math.floor(i / 26) % 26]}${LETTERS[i % 26]}`;
}

function generatedCoin(id, rnd, position) {
  const price = (rnd() * 500 + 0.01).toFixed(4);
  return {
    id,
    name: `${id.toUpperCase()} Token`,
    symbol: id.toUpperCase(),
    type: "coin",
    price,
    precision: 8,
    position,
    icon_url: null,
    networks: [{ name: id.toUpperCase(), long_name: `${id.toUpperCase()} Chain`, blockchain_key: `${id}-mainnet` }],
    withdraw_fee: "0.001",
    deposit_fee: "0.0",
    min_withdraw_amount: "0.01",
    min_deposit_amount: "0.001",
    min_confirmations: 6,
    deposit_enabled: true,
    withdrawal_enabled: true,
  };
}

const pick = (rnd, list) => list[Math.floor(rnd() * list.length)];
const amountOf = (rnd, max, digits) => dec.format(dec.parse((rnd() * max + 0.001).toFixed(digits)));

// Fills `user` to `size` ("small", "medium" or "large"): currencies are added to the whole world
// (with a balance for this user) until there are that many, and the history, conversions and
// address book grow to the counts. Answers the counts reached.
export function fillAccount(state, user, size) {
  if (!Object.hasOwn(ACCOUNT_SIZES, size)) throw new Error(`unknown size ${size}`);
  const target = ACCOUNT_SIZES[size];
  if (target) {
    const rnd = random(0x5eed + target.transactions);
    for (let i = 0; state.currencies.length < target.currencies; i++) {
      const id = generatedId(i);
      if (state.findCurrency(id)) continue;
      state.currencies.push(generatedCoin(id, rnd, 100 + i));
    }
    const coins = state.currencies.filter((c) => c.type === "coin");
    for (const c of coins) {
      const row = user.balances.get(c.id);
      if (!row || !dec.isPositive(row.balance)) user.balances.set(c.id, { balance: amountOf(rnd, 1000, 6), locked: "0.0" });
    }
    // Older than the seed's own rows: one every few hours going back from three days ago.
    const now = state.now();
    const span = Math.max(target.transactions, target.conversions);
    const stepMs = Math.max(1, Math.floor((700 * 24 * HOUR) / span));
    const start = now - 3 * 24 * HOUR;
    for (let i = user.transactions.length; i < target.transactions; i++) {
      const coin = pick(rnd, coins);
      const type = rnd() < 0.6 ? "deposit" : "withdraw";
      const failed = rnd() < 0.05;
      const state_ = type === "deposit" ? (failed ? "rejected" : "collected") : failed ? "failed" : "succeed";
      state.addTransaction(user, {
        type,
        currency: coin.id,
        amount: amountOf(rnd, 100, 6),
        fee: type === "withdraw" ? coin.withdraw_fee ?? "0.0" : "0.0",
        state: state_,
        at: start - i * stepMs - Math.floor(rnd() * stepMs * 0.5),
        confirmations: coin.min_confirmations ?? 6,
      });
    }
    const stables = ["usdt", "usdc"];
    for (let i = user.conversions.length; i < target.conversions; i++) {
      const coin = pick(rnd, coins.filter((c) => !stables.includes(c.id)));
      const stable = pick(rnd, stables);
      const [from, to] = rnd() < 0.5 ? [stable, coin.id] : [coin.id, stable];
      user.conversions.push(
        state.conversionRow({
          from,
          to,
          amountIn: amountOf(rnd, 200, 4),
          amountOut: amountOf(rnd, 200, 6),
          state: rnd() < 0.04 ? "failed" : "done",
          at: start - Math.floor(((i + 0.5) * target.transactions * stepMs) / target.conversions),
        }),
      );
    }
    for (let i = user.beneficiaries.length; i < target.beneficiaries; i++) {
      const coin = pick(rnd, coins);
      const currency = coin.networks.find((n) => n.network_currency)?.network_currency.id ?? coin.id;
      state.addBeneficiary(user, {
        name: `Recipient ${String(i + 1).padStart(4, "0")} ${coin.id.toUpperCase()}`,
        currency,
        address: `${coin.id}addr${String(i).padStart(6, "0")}${Math.floor(rnd() * 1e9).toString(36)}`,
        state: rnd() < 0.1 ? "pending" : "active",
      });
    }
  }
  return {
    size,
    transactions: user.transactions.length,
    conversions: user.conversions.length,
    beneficiaries: user.beneficiaries.length,
    currencies: state.currencies.length,
  };
}
