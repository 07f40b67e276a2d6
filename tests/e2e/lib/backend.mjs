// The backend a scenario's application talks to: a local fake on 127.0.0.1, never the network.
//
// Routes are plain data: {method, path, status, headers, body}; `body` that is not a string is
// sent as JSON. Anything else answers 404 with {"errors":["record.not_found"]}.

import http from "node:http";

export async function startBackend(routes = []) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const url = new URL(req.url, "http://127.0.0.1");
      requests.push({ method: req.method, path: url.pathname, query: url.search, headers: req.headers, body: Buffer.concat(chunks).toString() });
      const route = routes.find((r) => r.method === req.method && r.path === url.pathname);
      const status = route ? (route.status ?? 200) : 404;
      const body = route ? route.body : { errors: ["record.not_found"] };
      const text = body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body);
      const headers = { ...(typeof body === "string" ? {} : { "content-type": "application/json" }), ...(route?.headers ?? {}) };
      res.writeHead(status, headers);
      res.end(text);
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
