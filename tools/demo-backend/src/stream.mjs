// The private stream: /api/v2/ranger/private/?stream=balances&stream=deposit_address&stream=private.<uid>.inbox,
// authenticated by the session cookie. Each message is one JSON object keyed by its stream.

import { WebSocketServer } from "ws";

const STREAM_PATH = "/api/v2/ranger/private/";

export class Stream {
  constructor(server) {
    this.server = server;
    this.wss = new WebSocketServer({ noServer: true });
    this.clients = new Set(); // {ws, uid, sessionId, streams}
  }

  upgrade(req, socket, head) {
    const fault = this.server.takeFault("GET", "/ranger/private");
    if (fault?.delayMs) {
      // A handshake that hangs: the answer comes late (or never, when the client gave up).
      setTimeout(() => !socket.destroyed && this.accept(req, socket, head, fault), fault.delayMs);
      return;
    }
    this.accept(req, socket, head, fault);
  }

  accept(req, socket, head, fault) {
    const url = new URL(req.url, "http://127.0.0.1");
    const reject = (status, text) => {
      socket.write(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      socket.destroy();
    };
    if (url.pathname !== STREAM_PATH && url.pathname !== STREAM_PATH.slice(0, -1)) return reject(404, "Not Found");
    if (fault?.status) return reject(fault.status, "Scripted");
    const auth = this.server.sessionOf(req);
    if (!auth) {
      this.server.log("stream: refused, no session");
      return reject(401, "Unauthorized");
    }
    const streams = url.searchParams.getAll("stream");
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const client = { ws, uid: auth.user.uid, sessionId: auth.session.id, streams, userAgent: req.headers["user-agent"] ?? "" };
      this.clients.add(client);
      this.server.log(`stream: open for ${client.uid} (${streams.join(", ")})`);
      ws.on("message", (data, isBinary) => {
        if (isBinary) return;
        let message;
        try {
          message = JSON.parse(String(data));
        } catch {
          return;
        }
        if (message?.event === "ping") ws.send(JSON.stringify({ event: "pong" }));
      });
      ws.on("close", () => this.clients.delete(client));
      ws.on("error", () => this.clients.delete(client));
      ws.send(JSON.stringify({ success: { message: "subscribed", streams } }));
    });
  }

  // Sends one member to every connection of the user that subscribed to its stream.
  publish(uid, stream, value) {
    let sent = 0;
    for (const c of this.clients) {
      if (c.uid !== uid || !c.streams.includes(stream)) continue;
      if (c.ws.readyState !== c.ws.OPEN) continue;
      c.ws.send(JSON.stringify({ [stream]: value }));
      sent += 1;
    }
    return sent;
  }

  balances(user) {
    return this.publish(user.uid, "balances", this.server.state.balanceRows(user));
  }

  depositAddress(user, record) {
    return this.publish(user.uid, "deposit_address", { currencies: record.currencies, address: record.address, state: record.state });
  }

  inbox(user, notice) {
    return this.publish(user.uid, `private.${user.uid}.inbox`, notice);
  }

  // Ends connections (all, or those of one session / one user) the way a server restart would.
  close(predicate = () => true, code = 1012) {
    let closed = 0;
    for (const c of [...this.clients]) {
      if (!predicate(c)) continue;
      this.clients.delete(c);
      c.ws.close(code, "server closing");
      closed += 1;
    }
    return closed;
  }

  // Cuts connections without a close frame, as a lost network does.
  drop(predicate = () => true) {
    let dropped = 0;
    for (const c of [...this.clients]) {
      if (!predicate(c)) continue;
      this.clients.delete(c);
      c.ws.terminate();
      dropped += 1;
    }
    return dropped;
  }

  closeAll() {
    this.drop();
  }

  count(uid) {
    return [...this.clients].filter((c) => uid === undefined || c.uid === uid).length;
  }
}
