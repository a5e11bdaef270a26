"""A simulated KuCoin host on 127.0.0.1 for tests and benchmarks, on the shared
simulator base (base.py).

REST side (plain HTTP). Requests whose path starts with /futures (or /broker)
are futures (broker) requests: the prefix stands for the other base URL and
is not part of the signed path. Every request carrying KC-API-SIGN is checked
the way KuCoin checks key version 2, with the simulator's own key material:
  KC-API-SIGN       base64 HMAC-SHA256(secret, timestamp + method + path
                    [+ "?" + the query as decoded from the URL] + body)
  KC-API-PASSPHRASE base64 HMAC-SHA256(secret, passphrase)
  KC-API-KEY-VERSION "2" (or "3", which signs the same way), KC-API-KEY the simulator's key
and, with broker headers, KC-API-PARTNER-SIGN (base64 HMAC-SHA256 with the
partner key over timestamp + partner + key), KC-BROKER-NAME and
KC-API-PARTNER-VERIFY against `broker`.
A signed request that fails the check is answered 401 with KuCoin's error
envelope {"code":"400005","msg":"Invalid KC-API-SIGN"}. Routes:
  POST /api/v1/bullet-public, /api/v1/bullet-private   a bullet token whose
        endpoint is this host's socket (/spot or /futures); `token_answer`
        "ok", "error" (KuCoin error inside HTTP 200), "no_endpoint"
  POST /api/v1/hf/orders, /futures/api/v1/orders        an order ack; size
        "999" is refused inside HTTP 200 (code 200004)
  GET  /api/v1/timestamp                                 the server time
  anything else                                          {"code":"200000","data":{}}
besides the shared routes (/status/<n>, /empty, /html, /stall, /drop).

WebSocket side, one listener:
  /spot, /futures    classic sockets: the token and connectId of the URL are
        checked (an unknown token closes the socket); a welcome event is sent
        first; {"type":"subscribe"} and "unsubscribe" are acknowledged with
        {"id","type":"ack"}, subscriptions stream messages of their topic;
        {"type":"ping"} is answered with a pong of the same id.
  /pro/spot, /pro/futures, /pro/private   Pro feeds: a welcome event
        ({"message":"welcome"}) first; "auth" logins (private) are checked
        and answered {"result": true|false}; messages with "action" are
        subscriptions, acknowledged and streamed.
  /v2/private    Pro order entry: no welcome; the "auth" login is answered
        {"data":"welcome"} (or {"data":"rejected"}); operations are answered.
  /v1/private    version-1 order entry: the signed URL is checked, then a
        session challenge is sent; its base64 HMAC answer is checked and
        answered {"data":"welcome"}.
`refuse_handshake` answers every socket handshake with HTTP 403.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import sys
import threading
import time
from urllib.parse import parse_qsl, unquote_plus, urlsplit

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script
    from base import Reply, SimExchange, Subscription, serve_forever

KEY, SECRET, PASSPHRASE = "kc-sim-key", "kc-sim-secret", "kc-sim-pass"
PUBLIC_TOKEN = "pub-token-2neAiuYvAU61ZDXANAGAsiL4-iAExhsBXZxftpOeh_55i3Ysy2q2LEsEWU64mdzUOPusi34M_wGoSf7iNyEWJ4"
PRIVATE_TOKEN = "priv-token-2neAiuYvAU61ZDXANAGAsiL4-iAExhsBXZxftpOeh_55i3Ysy2q2LEsEWU64mdzUOPusi34M_wGoSf7i"


def sign(secret: str, text: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()


def envelope(data) -> dict:
    return {"code": "200000", "data": data}


class KucoinSim(SimExchange):
    body_encoding = "latin-1"

    def __init__(self, api_key: str = KEY, secret: str = SECRET, passphrase: str = PASSPHRASE):
        super().__init__()
        self.api_key = api_key
        self.secret = secret
        self.passphrase = passphrase
        self.broker = ("vorn-partner", "kc-sim-partner-key", "vorn-broker")
        self.connects: list[dict] = []
        self._connects_changed = threading.Condition()

    def _defaults(self) -> None:
        super()._defaults()
        self.token_answer = "ok"
        self.ping_interval = 18000
        self.refuse_handshake = False
        self.challenge = "ok"  # "ok", "string_timestamp", "not_json"
        self.welcome = True
        self.endpoint_override = None  # a socket endpoint other than this host's

    def reset(self) -> None:
        super().reset()
        with self._connects_changed:
            self.connects.clear()

    @property
    def futures_url(self) -> str:
        return self.rest_url + "/futures"

    @property
    def broker_url(self) -> str:
        return self.rest_url + "/broker"

    def pro_url(self, profile: str) -> str:
        return self.ws_base + {"public_spot": "/pro/spot", "public_futures": "/pro/futures", "private": "/pro/private",
                               "trade": "/v2/private", "trade_v1": "/v1/private"}[profile]

    def wait_connects(self, n: int, timeout: float = 5.0) -> list[dict]:
        with self._connects_changed:
            self._connects_changed.wait_for(lambda: len(self.connects) >= n, timeout)
            return list(self.connects)

    # --- REST ---------------------------------------------------------------
    def rest_request(self, req: dict) -> None:
        path = req["path"]
        market = "spot"
        for prefix in ("/futures", "/broker"):
            if path.startswith(prefix + "/"):
                market = prefix[1:]
                path = path[len(prefix):]
        req["market"] = market
        req["kc_path"] = path
        req["params"] = parse_qsl(req["query"], keep_blank_values=True)
        headers = req["headers"]
        req["signed"] = "kc-api-sign" in headers
        req["signature_ok"] = None
        if req["signed"]:
            query = unquote_plus(req["query"])
            prehash = headers.get("kc-api-timestamp", "") + req["method"] + path + ("?" + query if query else "") + req["body"]
            ok = (hmac.compare_digest(headers["kc-api-sign"], sign(self.secret, prehash))
                  and headers.get("kc-api-passphrase") == sign(self.secret, self.passphrase)
                  and headers.get("kc-api-key") == self.api_key
                  and headers.get("kc-api-key-version") in ("2", "3"))
            if "kc-api-partner" in headers:
                partner, partner_key, name = self.broker
                ts = headers.get("kc-api-timestamp", "")
                ok = ok and (headers["kc-api-partner"] == partner and headers.get("kc-broker-name") == name
                             and headers.get("kc-api-partner-verify") == "true"
                             and headers.get("kc-api-partner-sign") == sign(partner_key, ts + partner + self.api_key))
            req["signature_ok"] = ok

    def rest_answer(self, req: dict) -> Reply:
        if req["signed"] and not req["signature_ok"]:
            return Reply.json(401, {"code": "400005", "msg": "Invalid KC-API-SIGN"})
        path = req["kc_path"]
        if path in ("/api/v1/bullet-public", "/api/v1/bullet-private"):
            return self._bullet(req, path.endswith("private"))
        if path in ("/api/v1/hf/orders", "/api/v1/orders") and req["method"] == "POST":
            order = json.loads(req["body"] or "{}")
            if order.get("size") in ("999", 999):
                return Reply.json(200, {"code": "200004", "msg": "Balance insufficient!"})
            return Reply.json(200, envelope({"orderId": "670fd33bf9406e0007ab3945", "clientOid": order.get("clientOid", "")}))
        if path == "/api/v1/timestamp":
            return Reply.json(200, envelope(1729100692873))
        return Reply.json(200, envelope({}))

    def _bullet(self, req: dict, private: bool) -> Reply:
        if self.token_answer == "error":
            return Reply.json(200, {"code": "400003", "msg": "KC-API-KEY not exists"})
        token = PRIVATE_TOKEN if private else PUBLIC_TOKEN
        servers = [] if self.token_answer == "no_endpoint" else [{
            "endpoint": self.endpoint_override or self.ws_base + ("/futures" if req["market"] == "futures" else "/spot"),
            "encrypt": False, "protocol": "websocket", "pingInterval": self.ping_interval, "pingTimeout": 10000}]
        return Reply.json(200, envelope({"token": token, "instanceServers": servers}))

    # --- WebSocket ----------------------------------------------------------
    def _opening(self, connection, request):
        refused = super()._opening(connection, request)
        if self.refuse_handshake:
            return connection.respond(403, "Forbidden\n")
        return refused

    async def ws_open(self, ws, path: str) -> bool:
        parts = urlsplit(path)
        query = dict(parse_qsl(parts.query, keep_blank_values=True))
        record = {"path": parts.path, "query": query}
        ok = True
        if parts.path in ("/spot", "/futures"):
            ok = query.get("token") in (PUBLIC_TOKEN, PRIVATE_TOKEN) and query.get("connectId", "").startswith("vorn-")
            if ok and self.welcome:
                await ws.send(json.dumps({"id": query.get("connectId"), "type": "welcome"}))
        elif parts.path.startswith("/pro/"):
            if self.welcome:
                await ws.send(json.dumps({"id": "1", "message": "welcome", "sessionId": "s-1"}))
        elif parts.path == "/v1/private":
            ts = query.get("timestamp", "")
            ok = (query.get("apikey") == self.api_key
                  and query.get("sign") == sign(self.secret, self.api_key + ts)
                  and query.get("passphrase") == sign(self.secret, self.passphrase))
            if ok:
                ok = await self._challenge(ws)
        record["accepted"] = ok
        with self._connects_changed:
            self.connects.append(record)
            self._connects_changed.notify_all()
        if not ok:
            await ws.close(1008, "auth failed")
        return ok

    async def _challenge(self, ws) -> bool:
        if self.challenge == "not_json":
            await ws.send("challenge")
            return True
        stamp = '"1729100692873"' if self.challenge == "string_timestamp" else "1729100692873"
        text = '{"sessionId":"s-1","timestamp":' + stamp + "}"
        await ws.send(text)
        answer = await ws.recv()
        accepted = answer == sign(self.secret, text) and self.login_mode == "accept"
        with self._changed:
            self.logins.append(answer == sign(self.secret, text))
        await ws.send(json.dumps({"data": "welcome" if accepted else "rejected"}))
        return True

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        kind = msg.get("type")
        if kind in ("subscribe", "unsubscribe"):
            ack = json.dumps({"id": msg.get("id"), "type": "ack"})
            return Subscription([ack], [msg.get("topic", "")] if kind == "subscribe" else [], drops=kind == "subscribe")
        action = msg.get("action")
        if action in ("SUBSCRIBE", "UNSUBSCRIBE"):
            ack = json.dumps({"action": action, "channel": msg.get("channel"), "code": "200000"})
            return Subscription([ack], [msg.get("channel", "")] if action == "SUBSCRIBE" else [],
                                drops=action == "SUBSCRIBE")
        return None

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        if path.startswith("/spot") or path.startswith("/futures"):
            return ('{"type":"message","topic":"' + stream + '","subject":"trade.ticker","data":{"sequence":"'
                    + str(1545896668986 + i) + '","price":"67523.1","size":"0.00012","bestAsk":"67523.2"}}')
        return '{"channel":"' + stream + '","data":{"sequence":' + str(i) + ',"price":"67523.1"}}'

    def _login_ok(self, msg: dict) -> bool:
        ts = msg.get("kc-api-timestamp", "")
        return (ts.isdigit() and abs(int(ts) / 1000 - time.time()) <= 30
                and msg.get("kc-api-key") == self.api_key
                and msg.get("kc-api-sign") == sign(self.secret, ts + "POST/api/websocket/users/verify")
                and msg.get("kc-api-passphrase") == sign(self.secret, self.passphrase))

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        route = urlsplit(path).path
        if msg.get("type") == "ping":
            await ws.send(json.dumps({"id": msg.get("id"), "type": "pong"}))
            return
        if msg.get("op") == "auth":
            ok = self._login_ok(msg)
            with self._changed:
                self.logins.append(ok)
            accepted = ok and self.login_mode == "accept"
            if route == "/v2/private":
                await ws.send(json.dumps({"data": "welcome" if accepted else "rejected"}))
            else:
                await ws.send(json.dumps({"result": accepted} if accepted else {"result": False, "msg": "auth failed"}))
            return
        if msg.get("op") == "ping":
            await ws.send(json.dumps({"id": msg.get("id"), "op": "pong"}))
            return
        if "op" in msg:
            await ws.send(json.dumps({"id": msg.get("id"), "op": msg["op"], "code": "200000",
                                      "data": {"orderId": "670fd33bf9406e0007ab3945"}}))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(KucoinSim(), sys.argv[1:])


# The instrument lists of the product-table fetch, as KuCoin answers them.
KucoinSim.LISTINGS = [
    ("GET", "/api/v2/symbols", [], {"code": "200000", "data": [
        {"symbol": "BTC-USDT", "name": "BTC-USDT", "baseCurrency": "BTC", "quoteCurrency": "USDT",
         "market": "USDS", "baseMinSize": "0.00001", "baseIncrement": "0.00000001", "priceIncrement": "0.1",
         "minFunds": "0.1", "enableTrading": True},
        {"symbol": "NEW-USDT", "name": "NEW-USDT", "baseCurrency": "NEW", "quoteCurrency": "USDT",
         "minFunds": "", "enableTrading": False}]}),
    ("GET", "/api/v1/contracts/active", [], {"code": "200000", "data": [
        {"symbol": "XBTUSDTM", "rootSymbol": "USDT", "type": "FFWCSX", "baseCurrency": "XBT", "quoteCurrency": "USDT",
         "expireDate": None, "tickSize": 0.1, "lotSize": 1, "multiplier": 0.001, "status": "Open"},
        {"symbol": "XBTMH26", "rootSymbol": "XBT", "type": "FFICSX", "baseCurrency": "XBT", "quoteCurrency": "USD",
         "expireDate": 1774598400000, "tickSize": 1, "lotSize": 1, "multiplier": -1, "status": "Open"}]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
