"""A simulated Ondo host on 127.0.0.1 for tests and benchmarks, on the shared
simulator base (base.py).

The simulator holds the account's key id and HMAC secret and checks every
signed request the exchange's way: HMAC-SHA256 (Python's hmac) with the
secret's text as the key over ONDO-TIMESTAMP + method + the request target as
received (path and "?query") + the body, compared with ONDO-SIGN.

REST side: every request is recorded with `signature_ok` (None when
unsigned). A signed request with a wrong key id or signature is answered 401
{"success":false,"error_code":"invalid_signature",...}. With `skew_ms` set,
a signed request whose timestamp is further than `window_ms` from the
simulator's clock plus `skew_ms` is answered 401 {"error_code":
"timestamp_too_far","error":"... timestamp too far ... current time
unixMilli <server time>"}. Routes:
  GET  /v1/markets                 two markets
  POST /v1/perps/orders            an order ack ({"success":false,...} when size is "999")
  POST /v1/perps/orders/batch      one ack per order
  DELETE /v1/perps/orders/<id>     a cancel ack
  GET  /v1/perps/fills/csv         a CSV text (text/csv)
  POST /v1/auth/erc-4361/login/get_challenge   an ERC-4361 challenge message
  anything else                    {"success":true,"data":{}}
plus the base's /status/<n>, /empty, /html, /stall and /drop.

WebSocket side (any path): {"op":"login","args":{"key","time","sign"}}
answered {"type":"loggedIn"} when the key and the signature of time +
"ondo_perps_ws_login" are good (the check lands in `logins`), else
{"type":"error","msg":...}; with `ws_skew_ms` set, a login whose time is off
by more than `window_ms` is answered with the exchange's timestamp
rejection. {"op":"subscribe"|"unsubscribe","channel":...} is acknowledged
({"type":"subscribed",...}) and a subscribed channel gets
`push_on_subscribe` events and `flood_on_subscribe` more. {"op":"ping"} is
answered {"type":"pong"}.
"""

from __future__ import annotations

import hashlib
import hmac
import json
import sys
import time

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, serve_forever

API_KEY_ID = "ondo-key-1"
API_SECRET = "ondo-secret-0123456789"

CHALLENGE = (
    "app.ondo.finance wants you to sign in with your Ethereum account:\n"
    "{address}\n\n"
    "Sign in to Ondo\n\n"
    "URI: https://app.ondo.finance\n"
    "Version: 1\n"
    "Chain ID: {chain}\n"
    "Nonce: 8kX2bQ9fTz\n"
    "Issued At: 2026-01-01T00:00:00.000Z"
)


def sign(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def now_ms() -> int:
    return int(time.time() * 1000)


class OndoSim(SimExchange):
    def _defaults(self) -> None:
        super()._defaults()
        self.skew_ms = 0
        self.ws_skew_ms = 0
        self.window_ms = 5000
        self.reject_every_login = False

    # ---- REST ----------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        h = req["headers"]
        if "ondo-sign" not in h:
            req["signature_ok"] = None
            return
        text = h.get("ondo-timestamp", "") + req["method"] + req["target"] + req["body"]
        req["signed_text"] = text
        req["signature_ok"] = h.get("ondo-key-id") == API_KEY_ID and hmac.compare_digest(
            sign(API_SECRET, text), h["ondo-sign"]
        )

    def rest_answer(self, req: dict) -> Reply:
        if req["signature_ok"] is False:
            return Reply.json(401, {"success": False, "error_code": "invalid_signature", "error": "bad signature"})
        if req["signature_ok"] and self.skew_ms:
            server = now_ms() + self.skew_ms
            sent = int(req["headers"].get("ondo-timestamp", "0"))
            if abs(server - sent) > self.window_ms:
                return Reply.json(
                    401,
                    {
                        "success": False,
                        "error_code": "timestamp_too_far",
                        "error": f"request timestamp too far from server time: got {sent}, "
                        f"current time unixMilli {server}",
                    },
                )
        method, path = req["method"], req["path"]
        body = json.loads(req["body"]) if req["body"].startswith("{") else None
        if method == "GET" and path == "/v1/markets":
            return Reply.json(
                200,
                {
                    "success": True,
                    "data": [
                        {"market": "BTC-USD.P", "base": "BTC", "quote": "USD"},
                        {"market": "SPY-USDC", "base": "SPY", "quote": "USDC"},
                    ],
                },
            )
        if method == "POST" and path == "/v1/perps/orders":
            if body and body.get("size") == "999":
                return Reply.json(200, {"success": False, "error_code": "insufficient_margin", "error": "no margin"})
            return Reply.json(200, {"success": True, "data": {"orderID": "42", "market": body.get("market")}})
        if method == "POST" and path == "/v1/perps/orders/batch":
            orders = body.get("orders", []) if body else []
            return Reply.json(200, {"success": True, "data": [{"orderID": str(i)} for i in range(len(orders))]})
        if method == "DELETE" and path.startswith("/v1/perps/orders/"):
            return Reply.json(200, {"success": True, "data": {"orderID": path.rsplit("/", 1)[1]}})
        if method == "GET" and path == "/v1/perps/fills/csv":
            return Reply(200, b"time,market,size\n1,BTC-USD.P,1\n", "text/csv; charset=utf-8")
        if method == "POST" and path == "/v1/auth/erc-4361/login/get_challenge":
            message = CHALLENGE.format(address=body["walletAddress"], chain=body["chainId"])
            return Reply.json(200, {"success": True, "data": {"id": "challenge-1", "message": message}})
        return Reply.json(200, {"success": True, "data": {}})

    # ---- WebSocket -----------------------------------------------------------

    def is_login(self, msg: dict) -> bool:
        return msg.get("op") == "login"

    def login_ok(self, msg: dict) -> bool:
        args = msg.get("args") or {}
        self.last_login = args
        text = str(args.get("time", "")) + "ondo_perps_ws_login"
        return args.get("key") == API_KEY_ID and hmac.compare_digest(sign(API_SECRET, text), str(args.get("sign")))

    def login_answer(self, accepted: bool) -> str:
        args = getattr(self, "last_login", {})
        if accepted and self.ws_skew_ms:
            server = now_ms() + self.ws_skew_ms
            sent = int(args.get("time", "0"))
            if self.reject_every_login or abs(server - sent) > self.window_ms:
                return json.dumps(
                    {
                        "type": "error",
                        "msg": f"login timestamp too far: current time unixMilli {server}",
                    }
                )
        if accepted:
            return json.dumps({"type": "loggedIn"})
        return json.dumps({"type": "error", "msg": "invalid signature"})

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        if msg.get("op") not in ("subscribe", "unsubscribe"):
            return None
        ack = json.dumps({"type": msg["op"] + "d", "channel": msg.get("channel")})
        if msg["op"] == "unsubscribe":
            return Subscription([ack], drops=False)
        return Subscription([ack], [msg.get("channel", "")])

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        return json.dumps({"channel": stream, "data": {"seq": i, "market": "BTC-USD.P", "price": "100.5"}})

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        if msg.get("op") == "ping":
            await ws.send(json.dumps({"type": "pong"}))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(OndoSim(), sys.argv[1:])


# The markets of the product-table fetch, as Ondo answers them: one disabled
# perpetual and one malformed spot pair, which the fetch skips.
OndoSim.LISTINGS = [
    ("GET", "/v1/markets", [], {"success": True, "result": {
        "perps": {"tradingPairs": [
            {"market": "BTC-USD-PERP", "pair": {"base": "BTC", "quote": "USD"}, "baseIncrement": "0.001",
             "quoteIncrement": "0.1"},
            {"market": "OFF-USD-PERP", "disabled": True}]},
        "spot": {"tradingPairs": [
            {"market": "AAPLon-USDC", "pair": {"base": "AAPLon", "quote": "USDC"}, "baseIncrement": "0.01",
             "quoteIncrement": "0.01", "disabled": False},
            {"market": "BAD-USDC", "pair": {"base": "BAD", "quote": "USDC"}, "baseIncrement": "1"}]}}}),
]


if __name__ == "__main__":
    serve_forever_in_child()
