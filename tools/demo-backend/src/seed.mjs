// The demo world: currencies with their networks, market data and the demo users with their
// balances, addresses, recipients and history. Everything here is fictional.

export const DEMO_PASSWORD = "Demo-pass-2026";

// The two-factor user's authenticator secret is fixed so that it can be added to an app once.
export const DEMO_USERS = [
  {
    uid: "ID5F2A9C31B7",
    email: "demo-2fa@vorlo.test",
    password: DEMO_PASSWORD,
    otpSecret: "JBSWY3DPEHPK3PXPVORLODEMOTWOFA2K",
    otp: true,
    level: 3,
    balances: {
      "usdt.trc20": ["1250.5", "0.0"],
      "usdt.erc20": ["300.0", "0.0"],
      usdc: ["0.0", "0.0"],
      "usdc.erc20": ["420.75", "0.0"],
      btc: ["0.04251873", "0.0"],
      eth: ["1.8", "0.2"],
      trx: ["5400.123456", "0.0"],
      sol: ["12.75", "0.0"],
      ltc: ["0.0", "0.0"],
      try: ["15230.4", "0.0"],
    },
    beneficiaries: [
      { name: "Cold storage", currency: "btc", address: "bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh", state: "active" },
      { name: "Exchange account", currency: "usdt.trc20", address: "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8", state: "active" },
      { name: "Hardware wallet", currency: "eth", address: "0x52908400098527886E0F7030069857D2E4169EE7", state: "pending" },
    ],
  },
  {
    uid: "ID0B7E44D2A9",
    email: "demo@vorlo.test",
    password: DEMO_PASSWORD,
    otpSecret: null,
    otp: false,
    level: 2,
    balances: {
      "usdt.trc20": ["85.2", "0.0"],
      btc: ["0.0031", "0.0"],
      eth: ["0.0", "0.0"],
      trx: ["120.0", "0.0"],
    },
    beneficiaries: [
      { name: "Savings", currency: "usdt.trc20", address: "TN3W4H6rK2ce4vX9YnFQHwKENnHjoxb3m9", state: "active" },
    ],
  },
  // A new account: e-mail confirmed, nothing else yet (no money, history, recipients or deposit
  // addresses, two-factor off).
  {
    uid: "ID9C04E1F6B2",
    email: "demo-new@vorlo.test",
    password: DEMO_PASSWORD,
    otpSecret: null,
    otp: false,
    level: 1,
    fresh: true,
    balances: {},
    beneficiaries: [],
  },
];

const icon = (id) => `https://assets.vorlo.test/coins/${id}.svg`;

function net(name, longName, id, extra = {}) {
  return {
    name,
    long_name: longName,
    blockchain_key: `${name.toLowerCase()}-mainnet`,
    network_currency: {
      id,
      name: null,
      icon_url: null,
      precision: extra.precision ?? 8,
      withdraw_fee: extra.withdraw_fee ?? "0.0",
      deposit_fee: extra.deposit_fee ?? "0.0",
      min_deposit_amount: extra.min_deposit_amount ?? "0.0",
      min_withdraw_amount: extra.min_withdraw_amount ?? "0.0",
      min_confirmations: extra.min_confirmations ?? 6,
      deposit_enabled: extra.deposit_enabled ?? true,
      withdrawal_enabled: extra.withdrawal_enabled ?? true,
      withdraw_limit_24h: extra.withdraw_limit_24h ?? "0.0",
    },
  };
}

// A coin's native network has no currency of its own: its fees and limits are the coin's, and
// its balance is the coin's row. A token network's currency names its parent and carries the price.
function coin(id, name, price, position, precision, networks, extra = {}) {
  const own = networks.find((n) => n.network_currency.id === id)?.network_currency;
  const shaped = networks.map((n) => {
    if (n.network_currency.id === id) {
      const { network_currency: _own, ...rest } = n;
      return rest;
    }
    return { ...n, network_currency: { ...n.network_currency, parent_id: id, price } };
  });
  return {
    id,
    name,
    symbol: id.toUpperCase(),
    type: "coin",
    price,
    precision,
    position,
    icon_url: icon(id),
    networks: shaped,
    withdraw_fee: own?.withdraw_fee ?? "0.0",
    deposit_fee: own?.deposit_fee ?? "0.0",
    min_withdraw_amount: own?.min_withdraw_amount ?? "0.0",
    min_deposit_amount: own?.min_deposit_amount ?? "0.0",
    min_confirmations: own?.min_confirmations ?? 6,
    deposit_enabled: own?.deposit_enabled ?? true,
    withdrawal_enabled: own?.withdrawal_enabled ?? true,
    ...extra,
  };
}

export function seedCurrencies() {
  return [
    coin("usdt", "Tether USD", "1.0", 1, 6, [
      net("TRC20", "Tron", "usdt.trc20", { precision: 6, withdraw_fee: "1.0", min_deposit_amount: "1.0", min_withdraw_amount: "5.0", min_confirmations: 20 }),
      net("ERC20", "Ethereum", "usdt.erc20", { precision: 6, withdraw_fee: "4.5", min_deposit_amount: "5.0", min_withdraw_amount: "10.0", min_confirmations: 12 }),
    ]),
    coin("usdc", "USD Coin", "1.0", 2, 6, [
      net("ERC20", "Ethereum", "usdc.erc20", { precision: 6, withdraw_fee: "4.0", min_deposit_amount: "5.0", min_withdraw_amount: "10.0", min_confirmations: 12 }),
      net("SOL", "Solana", "usdc.sol", { precision: 6, withdraw_fee: "0.8", min_deposit_amount: "1.0", min_withdraw_amount: "2.0", min_confirmations: 32 }),
    ]),
    coin("btc", "Bitcoin", "97250.12", 3, 8, [
      net("BTC", "Bitcoin", "btc", { withdraw_fee: "0.0002", min_deposit_amount: "0.0001", min_withdraw_amount: "0.0005", min_confirmations: 2 }),
    ]),
    coin("eth", "Ethereum", "3420.55", 4, 8, [
      net("ERC20", "Ethereum", "eth", { withdraw_fee: "0.0015", min_deposit_amount: "0.005", min_withdraw_amount: "0.01", min_confirmations: 12 }),
    ]),
    coin("trx", "Tron", "0.2543", 5, 6, [
      net("TRC20", "Tron", "trx", { precision: 6, withdraw_fee: "1.1", min_deposit_amount: "1.0", min_withdraw_amount: "10.0", min_confirmations: 20 }),
    ]),
    coin("sol", "Solana", "182.4", 6, 8, [
      net("SOL", "Solana", "sol", { withdraw_fee: "0.01", min_deposit_amount: "0.01", min_withdraw_amount: "0.05", min_confirmations: 32 }),
    ]),
    // Withdrawals of this coin are switched off, to show the disabled state.
    coin("ltc", "Litecoin", "98.7", 7, 8, [
      net("LTC", "Litecoin", "ltc", { withdraw_fee: "0.001", min_deposit_amount: "0.01", min_withdraw_amount: "0.05", min_confirmations: 6, withdrawal_enabled: false }),
    ], { withdrawal_enabled: false }),
    {
      id: "try",
      name: "Turkish Lira",
      symbol: "₺",
      type: "fiat",
      price: "0.0291",
      precision: 2,
      position: 20,
      icon_url: icon("try"),
      networks: [],
      withdraw_fee: "0.0",
      min_withdraw_amount: "0.0",
      deposit_enabled: false,
      withdrawal_enabled: false,
    },
  ];
}

// 24-hour change in percent per coin (stablecoins move by fractions of a cent).
export const TICKER_CHANGE = { btc: 2.41, eth: -1.37, trx: 0.62, sol: 5.08, ltc: -0.44, usdt: 0.01, usdc: -0.02 };

export const FX = { usd: 1, eur: 0.9231, try: 34.3612 };

export const FEATURES = { earn: false, card: false, notifications: true };

export const PUBLIC_CONFIG = {
  app: { name: "Vorlo", min_version: "1.0.0" },
  support: { email: "support@vorlo.app" },
  maintenance: false,
};
