// The REST API under /api/v2: [method, path pattern, handler]. A handler gets the request context
// and answers {status, json, headers} or throws an HttpError through `fail`.

import * as account from "./routes/account.mjs";
import * as identity from "./routes/identity.mjs";
import * as market from "./routes/market.mjs";
import * as resource from "./routes/resource.mjs";

export const apiRoutes = [
  ...identity.routes,
  ...resource.routes,
  ...account.routes,
  ...market.routes,
];
