import externalHosts from '../../../config/external_hosts.json';
// Backend paths the page uses. Whether a path is admitted is decided by the core's allowlist.
// The table keeps the backend's whole list: LOGIN, PNL, DEPOSITS, WITHDRAWS, PUBLIC_CONFIG,
// USER_AGENT and DEVICE_LOGIN are named by nothing of the page (sign-in and PIN login go through
// the core); of the earn paths only the deletion check reads the positions.

export const API_ENDPOINTS = {
  CURRENCIES: '/peatio/public/currencies',
  LOGIN: '/barong/identity/sessions',
  REGISTER: '/barong/identity/users',
  USER_PROFILE: '/barong/resource/users/me',
  USER_PASSWORD: '/barong/resource/users/password',
  BALANCES: '/peatio/account/balances',
  PNL: '/custom/pnl',
  DEPOSIT_ADDRESS: '/peatio/account/deposit_address',
  TRANSACTIONS: '/peatio/account/transactions',
  DEPOSITS: '/peatio/account/deposits',
  WITHDRAWS: '/peatio/account/withdraws',
  WITHDRAW_SUMS: '/peatio/account/withdraws/sums',
  WITHDRAW_LIMITS: '/peatio/public/withdraw_limits',
  PUBLIC_CONFIG: '/sonic/public/config',
  USER_AGENT: '/info/useragent',
  DEVICES: '/barong/resource/devices',
  DEVICE_SESSIONS: '/barong/resource/devices/sessions',
  DEVICE_LOGIN: '/barong/identity/sessions/device',
  CONVERT_PAIRS: '/convert/pairs',
  CONVERT_QUOTE: '/convert/quote',
  CONVERT_ACCEPT: '/convert/accept',
  CONVERT_HISTORY: '/convert/history',
  CONVERT_KLINES: '/convert/public/klines',
  CONVERT_TICKER24H: '/convert/public/ticker24h',
  CONVERT_FX: '/convert/public/fx',
  FEATURES: '/applogic/public/features',
} as const;

export const EARN_ENDPOINTS = {
  PRODUCTS: '/applogic/public/earn/products',
  POSITIONS: '/applogic/earn/positions',
  SUBSCRIPTIONS: '/applogic/earn/subscriptions',
  REDEMPTIONS: '/applogic/earn/redemptions',
  HISTORY: '/applogic/earn/history',
} as const;

export const PATHS = {
  emailGenerateCode: '/barong/identity/users/email/generate_code',
  emailConfirmCode: '/barong/identity/users/email/confirm_code',
  otpGenerateQr: '/barong/resource/otp/generate_qrcode',
  otpEnable: '/barong/resource/otp/enable',
  otpDisable: '/barong/resource/otp/disable',
  devicesRevokeOthers: '/barong/resource/devices/revoke_others',
} as const;

// Deployment settings of the product's web presence, from the table of the sites the core lets
// the browser open (config/external_hosts.json, which the core's allowlist is built from). The web
// site's host is the one source of every address of the site the page forms (home, legal,
// password-reset and two-factor pages, the informational API origin).
export const WEB_HOST: string = externalHosts.product;
// The block explorers the activity views may link to (each with its subdomains).
export const EXPLORER_HOSTS: readonly string[] = externalHosts.explorers.map((e) => e.host);
export const PRODUCT_SITE = `https://${WEB_HOST}`;
export const SUPPORT_EMAIL = 'support@vorlo.app';
