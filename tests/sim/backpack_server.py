"""A simulated Backpack host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py).

The simulator holds the account's Ed25519 key pair (seed byte i is
(7*i + 3) mod 256, the secret of tests/vectors/backpack_signing.json) and
checks every signature the exchange's way, with the public key: the
instruction of the route (method and path), the query pairs of a GET or the
JSON body of the other methods (a withdrawal without "recipientInformation",
a batch one group per order), each group sorted by name and form-encoded,
then "&timestamp={X-Timestamp}&window={X-Window}".

REST side: every request is recorded with `signature_ok` (None when unsigned)
and `instruction`. A signed route with a bad signature, or an API key other
than the simulator's, is answered 401 {"code":"UNAUTHORIZED",...}. Routes:
  GET  /api/v1/markets      two markets (SOL_USDC, SOL_USDC_PERP)
  GET  /api/v1/securities   one RFQ security (BTC) with two sessions
  POST /api/v1/order        an order ack (400 INSUFFICIENT_FUNDS when quantity is "999")
  POST /api/v1/orders       one ack per order
  GET  /api/v1/capital      balances
  anything else             {} (a GET of a "list" route: [])
plus the base's /status/<n>, /empty, /html, /stall and /drop.

WebSocket side (any path): {"method":"SUBSCRIBE"|"UNSUBSCRIBE","params":[...]}.
A subscription to an "account." stream must carry "signature": [API key,
signature of "instruction=subscribe&timestamp={}&window={}", timestamp,
window]; its check lands in `logins`, and a refused one is answered with an
error frame and starts no stream. Each subscribed stream then gets
`push_on_subscribe` events ({"stream": ..., "data": ...}) and
`flood_on_subscribe` more.
"""

from __future__ import annotations

import base64
import json
import sys
import threading
import time
from decimal import Decimal
from urllib.parse import parse_qsl, quote_plus

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, serve_forever

SEED = bytes((i * 7 + 3) % 256 for i in range(32))
SECRET = base64.b64encode(SEED).decode()
API_KEY = base64.b64encode(
    ed25519.Ed25519PrivateKey.from_private_bytes(SEED)
    .public_key()
    .public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
).decode()

# The instruction the exchange verifies for each signed route.
INSTRUCTIONS = {
    ("GET", "/api/v1/account"): "accountQuery",
    ("PATCH", "/api/v1/account"): "accountUpdate",
    ("GET", "/api/v1/capital"): "balanceQuery",
    ("GET", "/api/v1/capital/collateral"): "collateralQuery",
    ("POST", "/api/v1/account/convertDust"): "convertDust",
    ("GET", "/wapi/v1/capital/deposits"): "depositQueryAll",
    ("GET", "/wapi/v1/capital/deposit/address"): "depositAddressQuery",
    ("GET", "/wapi/v1/capital/withdrawals"): "withdrawalQueryAll",
    ("POST", "/wapi/v1/capital/withdrawals"): "withdraw",
    ("GET", "/api/v1/account/limits/withdrawal"): "maxWithdrawalQuantity",
    ("GET", "/api/v1/account/limits/order"): "maxOrderQuantity",
    ("GET", "/api/v1/account/limits/borrow"): "maxBorrowQuantity",
    ("GET", "/api/v1/borrowLend/positions"): "borrowLendPositionQuery",
    ("POST", "/api/v1/borrowLend"): "borrowLendExecute",
    ("GET", "/wapi/v1/history/borrowLend"): "borrowHistoryQueryAll",
    ("GET", "/wapi/v1/history/interest"): "interestHistoryQueryAll",
    ("GET", "/wapi/v1/history/settlement"): "settlementHistoryQueryAll",
    ("POST", "/api/v1/order"): "orderExecute",
    ("POST", "/api/v1/orders"): "orderExecute",
    ("DELETE", "/api/v1/order"): "orderCancel",
    ("DELETE", "/api/v1/orders"): "orderCancelAll",
    ("GET", "/api/v1/order"): "orderQuery",
    ("GET", "/api/v1/orders"): "orderQueryAll",
    ("GET", "/api/v1/position"): "positionQuery",
    ("GET", "/wapi/v1/history/orders"): "orderHistoryQueryAll",
    ("GET", "/wapi/v1/history/fills"): "fillHistoryQueryAll",
    ("GET", "/wapi/v1/history/funding"): "fundingHistoryQueryAll",
    ("POST", "/api/v1/rfq"): "rfqSubmit",
    ("POST", "/api/v1/rfq/quote"): "quoteSubmit",
    ("POST", "/api/v1/rfq/accept"): "quoteAccept",
    ("POST", "/api/v1/rfq/cancel"): "rfqCancel",
    ("POST", "/api/v1/strategy"): "strategyCreate",
    ("DELETE", "/api/v1/strategies"): "strategyCancelAll",
    ("POST", "/api/v1/vault/mint"): "vaultMint",
}
LIST_ROUTES = ("/api/v1/orders", "/api/v1/position", "/wapi/v1/history/orders", "/wapi/v1/history/fills")
MARKETS = [
    {"symbol": "SOL_USDC", "baseSymbol": "SOL", "quoteSymbol": "USDC", "marketType": "SPOT", "orderBookState": "Open",
     "filters": {"price": {"tickSize": "0.01"}, "quantity": {"stepSize": "0.01", "minQuantity": "0.01"}}},
    {"symbol": "SOL_USDC_PERP", "baseSymbol": "SOL", "quoteSymbol": "USDC", "marketType": "PERP",
     "orderBookState": "Open", "filters": {"price": {"tickSize": "0.01"}, "quantity": {"stepSize": "0.01"}}},
]
SECURITIES = [{"asset": "BTC", "sessions": [{"name": "Day", "minQuantity": "0.001", "stepSize": "0.001"},
                                            {"name": "Night", "minQuantity": "0.01"}]}]
TRADE = ('{"stream":"trade.SOL_USDC","data":{"e":"trade","E":1700000000000000,"s":"SOL_USDC","p":"142.25",'
         '"q":"0.50","b":"111","a":"112","t":4242,"T":1700000000000000,"m":true}}')


def form(value: str) -> str:
    """application/x-www-form-urlencoded as the WHATWG URL Standard writes it."""
    return quote_plus(value, safe="*").replace("~", "%7E")


def signing_text(instruction: str, groups: list[list[tuple[str, str]]], timestamp: str, window: str) -> str:
    if not groups:
        parts = [f"instruction={instruction}"]
    else:
        parts = []
        for group in groups:
            pairs = "&".join(f"{form(k)}={form(v)}" for k, v in sorted(group, key=lambda kv: kv[0].encode()))
            parts.append(f"instruction={instruction}" + (f"&{pairs}" if pairs else ""))
    return "&".join(parts) + f"&timestamp={timestamp}&window={window}"


def _text(value) -> str | None:
    if value is None:
        return None
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    if isinstance(value, Decimal):  # numbers keep the text they were written with
        return str(value)
    if isinstance(value, int):
        return str(value)
    return json.dumps(value, separators=(",", ":"))


def body_groups(body, instruction: str) -> list[list[tuple[str, str]]]:
    def pairs(obj):
        return [(k, _text(v)) for k, v in obj.items() if v is not None]

    if isinstance(body, list):
        return [pairs(o) if isinstance(o, dict) else [] for o in body]
    if isinstance(body, dict):
        if instruction == "withdraw":
            body = {k: v for k, v in body.items() if k != "recipientInformation"}
        return [pairs(body)]
    return []


class BackpackSim(SimExchange):
    body_encoding = "latin-1"

    def __init__(self):
        super().__init__()
        self.public_key = ed25519.Ed25519PublicKey.from_public_bytes(base64.b64decode(API_KEY))
        self._ids = 1000
        self._lock = threading.Lock()

    def _defaults(self) -> None:
        super()._defaults()
        self.push_on_subscribe = 1

    def ws_url(self, path: str = "/") -> str:
        return self.ws_base + path

    def verify(self, text: str, signature: str) -> bool:
        try:
            self.public_key.verify(base64.b64decode(signature, validate=True), text.encode())
            return True
        except (InvalidSignature, ValueError):
            return False

    # --- REST ---------------------------------------------------------------
    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        instruction = INSTRUCTIONS.get((req["method"], req["path"]))
        req["instruction"] = instruction
        req["signature_ok"] = None
        if "x-signature" not in headers:
            return
        if req["method"] == "GET":
            query = parse_qsl(req["query"], keep_blank_values=True)
            groups = [query] if query else []
        else:
            try:
                body = json.loads(req["body"], parse_float=Decimal) if req["body"] else None
                groups = body_groups(body, instruction or "")
            except ValueError:
                groups = []
        text = signing_text(instruction or "", groups, headers.get("x-timestamp", ""), headers.get("x-window", ""))
        ts = headers.get("x-timestamp", "")
        fresh = ts.isdigit() and abs(int(ts) - time.time() * 1000) < 60_000
        req["signature_ok"] = (instruction is not None and fresh and headers.get("x-api-key") == API_KEY
                               and self.verify(text, headers["x-signature"]))

    def rest_answer(self, req: dict) -> Reply:
        method, path = req["method"], req["path"]
        if (method, path) in INSTRUCTIONS and req["signature_ok"] is not True:
            return Reply.json(401, {"code": "UNAUTHORIZED", "message": "Invalid signature, could not verify signature"})
        if method == "GET" and path == "/api/v1/markets":
            return Reply.json(200, MARKETS)
        if method == "GET" and path == "/api/v1/securities":
            return Reply.json(200, SECURITIES)
        if method == "GET" and path == "/api/v1/capital":
            return Reply.json(200, {"USDC": {"available": "1000.5", "locked": "0", "staked": "0"}})
        if method == "POST" and path == "/api/v1/order":
            order = json.loads(req["body"] or "{}")
            if order.get("quantity") == "999":
                return Reply.json(400, {"code": "INSUFFICIENT_FUNDS", "message": "Insufficient funds"})
            return Reply.json(200, self._ack(order))
        if method == "POST" and path == "/api/v1/orders":
            return Reply.json(200, [self._ack(o) for o in json.loads(req["body"] or "[]")])
        if method == "GET" and path in LIST_ROUTES:
            return Reply.json(200, [])
        return Reply.json(200, {})

    def _ack(self, order: dict) -> dict:
        with self._lock:
            self._ids += 1
            order_id = str(self._ids)
        return {"id": order_id, "clientId": order.get("clientId"), "symbol": order.get("symbol"),
                "side": order.get("side"), "orderType": order.get("orderType"), "status": "New",
                "quantity": order.get("quantity"), "price": order.get("price"),
                "createdAt": int(time.time() * 1000)}

    # --- WebSocket ----------------------------------------------------------
    def subscription(self, path: str, msg: dict) -> Subscription | None:
        method = msg.get("method")
        if method not in ("SUBSCRIBE", "UNSUBSCRIBE"):
            return None
        streams = [s for s in msg.get("params", []) if isinstance(s, str)]
        if method == "UNSUBSCRIBE":
            return Subscription([], drops=False)
        if any(s.startswith("account.") for s in streams):
            sig = msg.get("signature")
            ok = (isinstance(sig, list) and len(sig) == 4 and all(isinstance(s, str) for s in sig)
                  and sig[0] == API_KEY and sig[2].isdigit() and abs(int(sig[2]) - time.time() * 1000) < 60_000
                  and self.verify(signing_text("subscribe", [], sig[2], sig[3]), sig[1]))
            with self._changed:
                self.logins.append(ok)
            if not ok or self.login_mode != "accept":
                return Subscription([json.dumps({"id": None, "error": {"code": 4006, "message": "Invalid signature"}})],
                                    drops=False)
        return Subscription([], streams)

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        if stream.startswith("account."):
            return json.dumps({"stream": stream, "data": {"e": "orderAccepted", "E": 1700000000000000 + i,
                                                          "s": "SOL_USDC", "i": str(1000 + i), "X": "New"}})
        if stream.startswith("trade."):
            return TRADE.replace("trade.SOL_USDC", stream)
        return json.dumps({"stream": stream, "data": {"e": stream.split(".")[0], "E": 1700000000000000 + i}})

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        await ws.send(json.dumps({"id": msg.get("id"), "error": {"code": 4000, "message": "Unknown method"}}))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(BackpackSim(), sys.argv[1:])


# The market and security lists of the product-table fetch, as Backpack
# answers them.
BackpackSim.LISTINGS = [
    ("GET", "/api/v1/markets", [], [
        {"symbol": "SOL_USDC", "baseSymbol": "SOL", "quoteSymbol": "USDC", "marketType": "SPOT",
         "orderBookState": "Open", "visible": True,
         "filters": {"price": {"minPrice": "0.01", "tickSize": "0.01"},
                     "quantity": {"minQuantity": "0.01", "stepSize": "0.01"}}},
        {"symbol": "SOL_USDC_PERP", "baseSymbol": "SOL", "quoteSymbol": "USDC", "marketType": "PERP",
         "orderBookState": "Open", "filters": {"price": {"tickSize": "0.01"},
                                               "quantity": {"minQuantity": "0.01", "stepSize": "0.01"}}},
        {"symbol": "BTC_USDC_261225", "marketType": "DATED", "orderBookState": "Open"},
        {"symbol": "ELECTION", "marketType": "PREDICTION", "orderBookState": "Open"},
        {"symbol": "OLD_USDC", "marketType": "SPOT", "orderBookState": "Closed"}]),
    ("GET", "/api/v1/securities", [], [
        {"asset": "BTC", "sessions": [{"stepSize": "0.01", "minQuantity": "1"},
                                      {"stepSize": "0.1", "minQuantity": "1.0"},
                                      {"stepSize": "abc", "minQuantity": "-2"}]}]),
]


if __name__ == "__main__":
    serve_forever_in_child()
