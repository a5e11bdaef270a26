"""A simulated OKX host on 127.0.0.1 for tests and benchmarks, on the shared
simulator base (base.py).

WebSocket side, one listener for every path (/ws/v5/public, /ws/v5/business,
/ws/v5/private):
  - "login": the signature is checked with the secret the simulator was given
    (base64 HMAC-SHA256 of timestamp + "GET" + "/users/self/verify", the
    timestamp in Unix seconds within 30 s of now); answered by `login_mode`
    ("accept" or "reject").
  - "subscribe"/"unsubscribe": answered with an event frame per argument;
    with `drop_after_subscribe` the connection is then closed by the host.
  - order entry (messages with "id"): answered like OKX, code "0".
REST side (plain HTTP): records every request, checks OK-ACCESS-SIGN over
timestamp + method + path with query + body, and answers:
  /api/v5/market/books-sbe   `sbe_answer` (status, content type, body)
  /api/v5/account/balance    signed read, 401 with OKX code 50113 on a bad signature
  /api/v5/trade/order        POST, an order ack (sCode 51008 when sz is "999")
  anything else              {"code":"0","msg":"","data":[]}
besides the shared routes (/status/<n>, /empty, /html, ...).
Every frame lands in `frames` as (path, text); REST requests in `requests`.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import sys
import time

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script
    from base import Reply, SimExchange, Subscription, serve_forever

SBE_ANSWER = (200, "application/sbe", b"\x01\x02sbe")


def okx_sign(secret: str, prehash: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), prehash.encode(), hashlib.sha256).digest()).decode()


class OkxSim(SimExchange):
    body_encoding = "latin-1"
    drop_code = 1001
    drop_reason = "going away"

    def __init__(self, secret: str = "sim-secret", passphrase: str = "sim-pass", api_key: str = "sim-key"):
        super().__init__()
        self.secret = secret
        self.passphrase = passphrase
        self.api_key = api_key
        self.sbe_answer = SBE_ANSWER

    def ws_url(self, path: str = "/ws/v5/public") -> str:
        return self.ws_base + path

    def reset(self) -> None:
        super().reset()
        self.sbe_answer = SBE_ANSWER

    # --- WebSocket ----------------------------------------------------------
    def is_login(self, msg: dict) -> bool:
        return msg.get("op") == "login"

    def login_ok(self, msg: dict) -> bool:
        arg = msg["args"][0]
        ts = arg.get("timestamp", "")
        return (
            ts.isdigit()
            and abs(int(ts) - time.time()) <= 30
            and arg.get("apiKey") == self.api_key
            and arg.get("passphrase") == self.passphrase
            and hmac.compare_digest(arg.get("sign", ""), okx_sign(self.secret, ts + "GET/users/self/verify"))
        )

    def login_answer(self, accepted: bool) -> str:
        if accepted:
            return json.dumps({"event": "login", "code": "0", "msg": "", "connId": "a4d3ae55"})
        return json.dumps({"event": "error", "code": "60009", "msg": "Login failed.", "connId": "a4d3ae55"})

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        op = msg.get("op")
        if op not in ("subscribe", "unsubscribe"):
            return None
        acks = [json.dumps({"event": op, "arg": arg, "connId": "a4d3ae55"}) for arg in msg.get("args", [])]
        return Subscription(acks, drops=op == "subscribe")

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        if "id" not in msg:
            return
        op = msg.get("op")
        args = msg.get("args") or [{}]
        data = [
            {"clOrdId": a.get("clOrdId", ""), "ordId": "312269865356374016", "tag": "", "sCode": "0", "sMsg": ""}
            for a in args
        ]
        now = str(int(time.time() * 1_000_000))
        await ws.send(
            json.dumps({"id": msg["id"], "op": op, "code": "0", "msg": "", "data": data, "inTime": now, "outTime": now})
        )

    # --- REST ---------------------------------------------------------------
    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        sign = headers.get("ok-access-sign")
        signature_ok = None
        if sign is not None:
            prehash = headers.get("ok-access-timestamp", "") + req["method"] + req["target"] + req["body"]
            signature_ok = hmac.compare_digest(sign, okx_sign(self.secret, prehash))
        req["signature_ok"] = signature_ok

    def rest_answer(self, req: dict) -> Reply:
        path = req["path"]
        if path == "/api/v5/market/books-sbe":
            status, ctype, payload = self.sbe_answer
            return Reply(status, payload, ctype)
        if path == "/api/v5/account/balance":
            if not req["signature_ok"]:
                return Reply.json(401, {"code": "50113", "msg": "Invalid Sign"})
            return Reply.json(200, {"code": "0", "msg": "", "data": [{"totalEq": "10.5", "details": []}]})
        if path == "/api/v5/trade/order":
            if not req["signature_ok"]:
                return Reply.json(401, {"code": "50113", "msg": "Invalid Sign"})
            order = json.loads(req["body"] or "{}")
            if order.get("sz") == "999":
                return Reply.json(
                    200,
                    {
                        "code": "1",
                        "msg": "All operations failed",
                        "data": [{"ordId": "", "clOrdId": "", "sCode": "51008", "sMsg": "Insufficient balance"}],
                    },
                )
            return Reply.json(
                200,
                {
                    "code": "0",
                    "msg": "",
                    "data": [{"ordId": "312269865356374016", "clOrdId": order.get("clOrdId", ""), "sCode": "0", "sMsg": ""}],
                },
            )
        return Reply.json(200, {"code": "0", "msg": "", "data": []})


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(OkxSim(), sys.argv[1:])


# The instrument lists of the product-table fetch, as OKX answers them.
OkxSim.LISTINGS = [
    ("GET", "/api/v5/public/instruments", [("instType", "SWAP")], {"code": "0", "msg": "", "data": [
        {"instId": "BTC-USDT-SWAP", "instType": "SWAP", "tickSz": "0.1", "lotSz": "0.01", "minSz": "0.01",
         "ctVal": "0.01", "state": "live"}]}),
    ("GET", "/api/v5/public/instruments", [("instType", "SPOT")], {"code": "0", "msg": "", "data": [
        {"instId": "BTC-USDT", "instType": "SPOT", "baseCcy": "BTC", "quoteCcy": "USDT", "tickSz": "0.1",
         "lotSz": "0.00000001", "minSz": "0.00001", "ctVal": ""}]}),
    ("GET", "/api/v5/public/instruments", [("instType", "FUTURES")], {"code": "0", "msg": "", "data": [
        {"instId": "BTC-USD-251226", "instType": "FUTURES", "tickSz": "0.1", "lotSz": "1", "minSz": "1",
         "ctVal": "100"}]}),
    ("GET", "/api/v5/public/underlying", [("instType", "OPTION")],
     {"code": "0", "msg": "", "data": [["BTC-USD", "ETH-USD"]]}),
    ("GET", "/api/v5/public/instruments", [("instType", "OPTION"), ("instFamily", "BTC-USD")],
     {"code": "0", "msg": "", "data": [
         {"instId": "BTC-USD-251226-95000-C", "instType": "OPTION", "state": "live", "tickSz": "0.0005",
          "lotSz": "1", "minSz": "1", "ctVal": "0.01"},
         {"instId": "BTC-USD-251226-90000.50-P", "instType": "OPTION", "state": "live", "tickSz": "0.0005",
          "lotSz": "1", "minSz": "1", "ctVal": "0.01"},
         {"instId": "BTC-USD-251226-85000-C", "instType": "OPTION", "state": "expired"}]}),
    ("GET", "/api/v5/public/instruments", [("instType", "OPTION"), ("instFamily", "ETH-USD")],
     Reply.json(400, {"code": "51000", "msg": "Parameter instFamily error", "data": []})),
]


if __name__ == "__main__":
    serve_forever_in_child()
