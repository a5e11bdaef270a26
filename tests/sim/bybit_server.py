"""A simulated Bybit v5 host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py).

WebSocket side, one listener for every path:
  /v5/public/<category>, /v5/private, /v5/trade
  - "auth": args [key, expires, signature]; the signature is checked with the
    simulator's own secret (hex HMAC-SHA256 of "GET/realtime" + expires, the
    expiry in the future and within a minute) and lands in `logins`;
    answered by `login_mode`: "accept", "reject" (success false) or "code"
    (retCode 10004, no success member). The trade endpoint answers with
    "reqId" and retCode, as Bybit does there.
  - "subscribe"/"unsubscribe": acknowledged with the req_id echoed; each
    subscribed topic then gets `flood_on_subscribe` ticker frames.
  - "ping": answered with a pong carrying the req_id.
  - "order.*" on /v5/trade: answered with retCode 0 and the order ids.
REST side: every request is recorded (`api_requests` leaves out the server
time); X-BAPI-SIGN is recomputed over timestamp + key + recv window + (the
query text of a GET, the body otherwise) into `signature_ok`. Routes:
  /v5/market/time      `time_answer` (status, body text) or the current time
  /v5/order/create     POST, an order ack (retCode 110007 in a 200 when qty is "999")
  anything else        {"retCode":0,"retMsg":"OK","result":{},...}
  a bad signature      retCode 10004 "error sign!" in a 200
plus the base's /status/<n>, /empty, /html, /stall and /drop.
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

TIME_PATH = "/v5/market/time"
TICKER = ('{"topic":"tickers.BTCUSDT","type":"snapshot","ts":1700000000000,"cs":1,"data":{"symbol":"BTCUSDT",'
          '"lastPrice":"60000.5","bid1Price":"60000.4","ask1Price":"60000.6","volume24h":"1234.5"}}')


def bybit_sign(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def ok(result) -> dict:
    return {"retCode": 0, "retMsg": "OK", "result": result, "retExtInfo": {}, "time": int(time.time() * 1000)}


class BybitSim(SimExchange):
    def __init__(self, api_key: str = "sim-key", secret: str = "sim-secret"):
        self.api_key = api_key
        self.secret = secret
        super().__init__()

    def _defaults(self) -> None:
        super()._defaults()
        self.push_on_subscribe = 0
        self.time_answer: tuple[int, str] | None = None

    def ws_url(self, path: str = "/v5/public/spot") -> str:
        return self.ws_base + path

    @property
    def api_requests(self) -> list[dict]:
        return [r for r in self.requests if r["path"] != TIME_PATH]

    @property
    def time_requests(self) -> int:
        return sum(1 for r in self.requests if r["path"] == TIME_PATH)

    # ---- REST ----------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        sign = headers.get("x-bapi-sign")
        req["signature_ok"] = None
        if sign is not None:
            payload = req["query"] if req["method"] == "GET" else req["body"]
            prehash = (headers.get("x-bapi-timestamp", "") + headers.get("x-bapi-api-key", "")
                       + headers.get("x-bapi-recv-window", "") + payload)
            req["signature_ok"] = (headers.get("x-bapi-api-key") == self.api_key
                                   and headers.get("x-bapi-sign-type") == "2"
                                   and hmac.compare_digest(sign, bybit_sign(self.secret, prehash)))

    def status_body(self, code: int):
        return {"retCode": 10001 if code >= 400 else 0, "retMsg": f"status {code}"}

    def rest_answer(self, req: dict) -> Reply:
        if req["path"] == TIME_PATH:
            if self.time_answer is not None:
                status, text = self.time_answer
                return Reply(status, text.encode())
            now = time.time()
            return Reply.json(200, {"retCode": 0, "retMsg": "OK",
                                    "result": {"timeSecond": str(int(now)), "timeNano": str(int(now * 1e9))},
                                    "time": int(now * 1000)})
        if req["signature_ok"] is False:
            return Reply.json(200, {"retCode": 10004, "retMsg": "error sign!", "result": {}, "retExtInfo": {},
                                    "time": int(time.time() * 1000)})
        if req["path"] == "/v5/order/create":
            order = json.loads(req["body"] or "{}")
            if order.get("qty") == "999":
                return Reply.json(200, {"retCode": 110007, "retMsg": "ab not enough for new order", "result": {},
                                        "retExtInfo": {}, "time": int(time.time() * 1000)})
            return Reply.json(200, ok({"orderId": "1321003749386327552", "orderLinkId": order.get("orderLinkId", "")}))
        return Reply.json(200, ok({}))

    # ---- WebSocket -----------------------------------------------------------

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        op = msg.get("op")
        if op not in ("subscribe", "unsubscribe"):
            return None
        ack = json.dumps({"success": True, "ret_msg": "", "conn_id": "cs1", "req_id": msg.get("req_id"), "op": op})
        topics = [t for t in msg.get("args") or [] if isinstance(t, str)] if op == "subscribe" else []
        return Subscription(acks=[ack], streams=topics, drops=op == "subscribe")

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        return TICKER

    def _auth_ok(self, msg: dict) -> bool:
        args = (list(msg.get("args") or []) + ["", 0, ""])[:3]
        key, expires, signature = args
        now = int(time.time() * 1000)
        return (key == self.api_key and isinstance(expires, int) and now < expires <= now + 60_000
                and hmac.compare_digest(str(signature), bybit_sign(self.secret, f"GET/realtime{expires}")))

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        op = msg.get("op")
        if op == "auth":
            good = self._auth_ok(msg)
            with self._changed:
                self.logins.append(good)
            accepted = good and self.login_mode == "accept"
            if path.startswith("/v5/trade"):
                code = 0 if accepted else 10004
                await ws.send(json.dumps({"reqId": msg.get("reqId"), "retCode": code,
                                          "retMsg": "OK" if code == 0 else "Invalid sign", "op": "auth",
                                          "connId": "cs1"}))
            elif self.login_mode == "code" or not good:
                await ws.send(json.dumps({"retCode": 10004, "ret_msg": "Invalid sign", "op": "auth", "conn_id": "cs1"}))
            else:
                await ws.send(json.dumps({"success": accepted, "ret_msg": "" if accepted else "Params Error",
                                          "op": "auth", "conn_id": "cs1"}))
        elif op == "ping":
            await ws.send(json.dumps({"success": True, "ret_msg": "pong", "conn_id": "cs1",
                                      "req_id": msg.get("req_id"), "op": "ping"}))
        elif isinstance(op, str) and op.startswith("order."):
            args = (msg.get("args") or [{}])[0]
            await ws.send(json.dumps({"reqId": msg.get("reqId"), "retCode": 0, "retMsg": "OK", "op": op,
                                      "data": {"orderId": "1321003749386327552",
                                               "orderLinkId": args.get("orderLinkId", "") if isinstance(args, dict) else ""},
                                      "retExtInfo": {}, "header": {"X-Bapi-Limit": "10"}, "connId": "cs1"}))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(BybitSim(), sys.argv[1:])


def _instruments(category: str, items: list, cursor: str = "") -> dict:
    return {"retCode": 0, "retMsg": "OK", "result": {"category": category, "list": items,
                                                     "nextPageCursor": cursor},
            "retExtInfo": {}, "time": 1765700000000}


# The instrument lists of the product-table fetch, as Bybit answers them:
# linear in two pages, the second asked with the first page's cursor.
BybitSim.LISTINGS = [
    ("GET", "/v5/market/instruments-info", [("category", "linear")], _instruments("linear", [
        {"symbol": "BTCUSDT", "contractType": "LinearPerpetual", "status": "Trading", "baseCoin": "BTC",
         "quoteCoin": "USDT", "priceFilter": {"tickSize": "0.10"},
         "lotSizeFilter": {"qtyStep": "0.001", "minOrderQty": "0.001", "minNotionalValue": "5"}}], "page2")),
    ("GET", "/v5/market/instruments-info", [("category", "linear"), ("cursor", "page2")], _instruments("linear", [
        {"symbol": "BTC-26DEC25", "contractType": "LinearFutures", "status": "PreLaunch", "baseCoin": "BTC",
         "quoteCoin": "USDC", "priceFilter": {"tickSize": "0.50"},
         "lotSizeFilter": {"qtyStep": "0.001", "minOrderQty": "0.001", "minNotionalValue": "5"}}])),
    ("GET", "/v5/market/instruments-info", [("category", "inverse")], _instruments("inverse", [
        {"symbol": "BTCUSD", "contractType": "InversePerpetual", "status": "Trading", "baseCoin": "BTC",
         "quoteCoin": "USD", "priceFilter": {"tickSize": "0.50"},
         "lotSizeFilter": {"qtyStep": "1", "minOrderQty": "1"}},
        {"symbol": "BTCUSDH26", "contractType": "InverseFutures", "status": "Trading", "baseCoin": "BTC",
         "quoteCoin": "USD", "priceFilter": {"tickSize": "0.50"},
         "lotSizeFilter": {"qtyStep": "1", "minOrderQty": "1"}}])),
    ("GET", "/v5/market/instruments-info", [("category", "spot")], _instruments("spot", [
        {"symbol": "ETHUSDT", "baseCoin": "ETH", "quoteCoin": "USDT", "status": "Trading",
         "priceFilter": {"tickSize": "0.01"},
         "lotSizeFilter": {"basePrecision": "0.00001", "quotePrecision": "0.0000001", "minOrderQty": "0.00062",
                           "minOrderAmt": "1"}}])),
    ("GET", "/v5/market/instruments-info", [("category", "option"), ("baseCoin", "All")], _instruments("option", [
        {"symbol": "BTC-26DEC25-95000-C-USDT", "status": "Trading", "baseCoin": "BTC", "quoteCoin": "USDT",
         "settleCoin": "USDT", "optionsType": "Call", "priceFilter": {"tickSize": "5"},
         "lotSizeFilter": {"qtyStep": "0.01", "minOrderQty": "0.01"}},
        {"symbol": "BTC-26DEC25-90000-P-USDT", "status": "Delivering", "baseCoin": "BTC", "quoteCoin": "USDT"}])),
]


if __name__ == "__main__":
    serve_forever_in_child()
