"""A simulated Arcus host on 127.0.0.1 for tests and benchmarks, on the shared
simulator base (base.py): the perpetuals REST API, the spot swap router under
/spot, the chain's JSON-RPC node under /rpc, and the socket.

The simulator holds the account's Ed25519 key pair (seed byte i is
(11*i + 5) mod 256) and the wallet ADDRESS, and checks every signature the
venue's way with the public key, rebuilding the signed text from the request
as it arrived:
  single orders    the compact message of the body ("ad", "ai", "c", "ct",
                   "g", "id", "m", "op", "p", "q", "r", "s", "t", "v"; price
                   and quantity divided by the market's tick and step)
  batches          each item's compact message with its own "signature"; the
                   header signature equals the first item's
  account ops      timestamp + action + compact JSON of the body, keys sorted
  catalogue        signed GET: timestamp + action; /v1/withdraw: the
                   withdrawal message; other POST: the legacy message
  preferences      timestamp + "userPreferences" + sorted JSON of the body
Every request is recorded with `signature_ok` (None when unsigned); a bad
signature or timestamp is answered 401 {"error": ...}.

Perpetual routes: GET /v1/markets (MARKETS), GET /v1/rateLimit (an error
object inside a 200 answer), the trading POSTs (an ack with
"status": "accepted"; a place whose quantity is "999" gets 400
{"error": "insufficient margin"}), anything else {"ok": true, "path": ...}.

Router (/spot/...): GET /spot/v1/tokens (TOKENS), /spot/v1/price, /spot/v1/quote,
/spot/v1/status, /spot/health, POST /spot/v1/submit.

JSON-RPC (/rpc): eth_chainId (`chain_id`), eth_getBalance, eth_blockNumber,
eth_call (balanceOf: `balances` by lower-case token, else "0x"; allowance:
0x64), eth_getTransactionReceipt (null for unknown hashes), eth_getLogs
(`logs`). Batches follow `batch_mode`: "accept", "reverse" (answers in
reverse id order), "refuse" (a 400), "bad_id" (an id 0). `rpc_error` makes
every single call answer an error object.

Socket (any path): subscribe and unsubscribe frames are acknowledged
({"type": "subscribed", "channel": ...}) and subscribed channels get
`push_on_subscribe` events; "get" and "post" frames get {"type": "response",
"id": ...} (a "post" with `signature_ok`).
"""

from __future__ import annotations

import json
import sys
import threading
import time
from decimal import Decimal
from urllib.parse import parse_qsl

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, serve_forever

SEED = bytes((i * 11 + 5) % 256 for i in range(32))
SECRET = SEED.hex()
PRIVATE_KEY = ed25519.Ed25519PrivateKey.from_private_bytes(SEED)
API_KEY = PRIVATE_KEY.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()
ADDRESS = "0x00000000000000000000000000000000000000ab"

MARKETS = {"markets": [
    {"marketId": 7, "marketDisplayName": "BTC-USD", "tickSize": "0.01", "stepSize": "0.001",
     "minOrderSize": "0.001", "maxOrderSize": "100", "minOrderNotional": "10"},
    {"marketId": 9, "marketDisplayName": "ETH-USD", "tickSize": "0.1", "stepSize": "0.01"},
]}
TICKS = {m["marketId"]: (Decimal(m["tickSize"]), Decimal(m["stepSize"])) for m in MARKETS["markets"]}

TOKEN_A = "0x1111111111111111111111111111111111111111"
TOKEN_B = "0x2222222222222222222222222222222222222222"
WRAPPED_A = "0x3333333333333333333333333333333333333333"
TOKENS = [{"address": TOKEN_A, "symbol": "USDC", "decimals": 6, "wrappedTokenAddress": WRAPPED_A},
          {"address": TOKEN_B, "symbol": "WETH", "decimals": 18}]

ACTIONS = {"/v1/cancelAllOrders": "cancelAllOrders", "/v1/scheduleCancel": "scheduleCancel",
           "/v1/setLeverage": "setLeverage", "/v1/adjustIsolatedMargin": "adjustIsolatedMargin"}
ORDER_PATHS = {"/v1/placeOrder", "/v1/modifyOrder", "/v1/cancelOrder"}
BATCH_PATHS = {"/v1/batchPlaceOrders": "orders", "/v1/batchModifyOrders": "modifies",
               "/v1/batchCancelOrders": "cancels"}


def dumps(value) -> str:
    """Compact JSON with numbers exactly as received (Decimal keeps its text)."""
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k, ensure_ascii=False) + ":" + dumps(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dumps(v) for v in value) + "]"
    if isinstance(value, Decimal):
        return str(value)
    return json.dumps(value, ensure_ascii=False)


def legacy_message(ts: str, action: str, body: dict) -> str:
    return ts + action + dumps(dict(sorted(body.items())))


def order_message(body: dict, ts: int, kind: str, position: bool = False) -> str:
    """The compact message the venue rebuilds from an order body."""
    market = int(body["marketId"])
    m = {"ad": body["address"].lower(), "ai": int(body["accountIndex"]), "ct": ts, "m": market, "v": 1}
    if kind == "cancel":
        m.update({"id": body["orderId"], "op": 2})
    else:
        tick, step = TICKS[market]
        side = body["orderSide"] if kind == "place" else body["side"]
        m.update({
            "g": int(body["goodTilTime"]) * 1000,
            "op": 3 if kind == "modify" else 4 if "tpslType" in body else 1,
            "p": int(Decimal(body["price"]) / tick),
            "q": 0 if position else int(Decimal(body["quantity"]) / step),
            "r": 1 if body["reduceOnly"] else 0,
            "s": 0 if side == "BUY" else 1,
            "t": ["GTT", "FOK", "IOC", "ALO"].index(body["timeInForce"]),
        })
        if "clientId" in body:
            m["c"] = body["clientId"]
        if kind == "modify" and "orderId" in body:
            m["id"] = body["orderId"]
    return json.dumps(dict(sorted(m.items())), separators=(",", ":"))


def item_time(item: dict) -> int:
    return int(item["timestamp"]) if "timestamp" in item else int(item["clientTime"])


def withdrawal_message(body: dict, ts: int) -> str:
    m = {"ad": body["ethereumAddress"].lower(), "ai": int(body.get("accountIndex", 0)), "ct": ts,
         "n": body["nonce"], "op": 5, "q": int(body["amount"]), "v": 1}
    return json.dumps(m, separators=(",", ":"), ensure_ascii=False)


def log_fixture(taker: str, token_in: str, token_out: str, success: int = 1, block: int = 0x10,
                index: int = 2) -> dict:
    words = [0x5, 1000, 1001, 990, 995, 0, 0, 0, 0, success, 0x160]
    data = "0x" + "".join("%064x" % w for w in words)
    data = data[:2 + 64 * 8] + "ab" * 32 + data[2 + 64 * 9:]
    pad = lambda a: "0x" + "0" * 24 + a[2:]
    return {"address": "0x4262efbd176f02824af27010bea218429c33c7e8",
            "topics": ["0x" + "ee" * 32, pad(taker), pad(token_in), pad(token_out)],
            "data": data, "blockNumber": hex(block), "logIndex": hex(index),
            "transactionHash": "0x" + "cd" * 32}


class ArcusSim(SimExchange):
    body_encoding = "utf-8"

    def __init__(self):
        super().__init__()
        self.public_key = PRIVATE_KEY.public_key()
        self._lock = threading.Lock()
        self._ids = 5000

    def _defaults(self) -> None:
        super()._defaults()
        self.chain_id = 4663
        self.batch_mode = "accept"
        self.rpc_error = False
        self.balances = {TOKEN_A: "0x0f4240", TOKEN_B: "0x"}
        self.logs: list = []
        self.rpc_calls: list = []

    @property
    def spot_url(self) -> str:
        return self.rest_url + "/spot"

    @property
    def rpc_url(self) -> str:
        return self.rest_url + "/rpc"

    def ws_url(self, path: str = "/v1/ws") -> str:
        return self.ws_base + path

    def verify(self, text: str, signature: str) -> bool:
        try:
            self.public_key.verify(bytes.fromhex(signature), text.encode())
            return True
        except (InvalidSignature, ValueError):
            return False

    # --- signatures ---------------------------------------------------------
    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        req["signature_ok"] = None
        if "x-signature" not in headers:
            return
        ts = headers.get("x-timestamp", "")
        fresh = ts.isdigit() and abs(int(ts) / 1e9 - time.time()) < 60
        ok = fresh and headers.get("x-api-key") == API_KEY
        try:
            body = json.loads(req["body"], parse_float=Decimal) if req["body"] else {}
            ok = ok and self._signature_ok(req, body, int(ts), headers["x-signature"])
        except (ValueError, KeyError, TypeError, ZeroDivisionError):
            ok = False
        req["signature_ok"] = bool(ok)

    def _signature_ok(self, req: dict, body, ts: int, signature: str) -> bool:
        path, method = req["path"], req["method"]
        action = path.rsplit("/", 1)[-1]
        if path in ORDER_PATHS:
            kind = {"/v1/placeOrder": "place", "/v1/modifyOrder": "modify", "/v1/cancelOrder": "cancel"}[path]
            return item_time(body) == ts and self.verify(order_message(body, ts, kind), signature)
        if path in BATCH_PATHS:
            kind = {"orders": "place", "modifies": "modify", "cancels": "cancel"}[BATCH_PATHS[path]]
            items = body[BATCH_PATHS[path]]
            position = body.get("grouping") == "positionTpsl"
            return (items[0]["signature"] == signature
                    and all(item_time(i) == ts and self.verify(order_message(i, ts, kind, position), i["signature"])
                            for i in items))
        if path in ACTIONS:
            return self.verify(legacy_message(str(ts), ACTIONS[path], body), signature)
        if path == "/v1/withdraw":
            return self.verify(withdrawal_message(body, ts), signature)
        if path == "/v1/api-meta/userPreferences" and method == "PATCH":
            return self.verify(legacy_message(str(ts), "userPreferences", body), signature)
        if method == "GET":
            return self.verify(str(ts) + action, signature)
        return self.verify(legacy_message(str(ts), action, body), signature)

    # --- REST ---------------------------------------------------------------
    def rest_answer(self, req: dict) -> Reply:
        method, path = req["method"], req["path"]
        if path == "/rpc":
            return self._rpc(req)
        if path.startswith("/spot"):
            return self._router(req)
        if req["signature_ok"] is False:
            return Reply.json(401, {"error": "invalid signature"})
        if method == "GET" and path == "/v1/markets":
            return Reply.json(200, MARKETS)
        if method == "GET" and path == "/v1/rateLimit":
            return Reply.json(200, {"error": "rate limit state unavailable"})
        if method == "POST" and (path in ORDER_PATHS or path in BATCH_PATHS):
            body = json.loads(req["body"] or "{}")
            if body.get("quantity") == "999":
                return Reply.json(400, {"error": "insufficient margin"})
            with self._lock:
                self._ids += 1
                order_id = str(self._ids)
            return Reply.json(200, {"status": "accepted", "orderId": order_id})
        return Reply.json(200, {"ok": True, "path": path})

    def _router(self, req: dict) -> Reply:
        path = req["path"][len("/spot"):]
        if path == "/v1/tokens":
            return Reply.json(200, TOKENS)
        if path == "/health":
            return Reply.json(200, {"status": "ok"})
        if path == "/v1/submit":
            return Reply.json(200, {"status": "submitted"})
        if path in ("/v1/price", "/v1/quote", "/v1/status"):
            return Reply.json(200, {"query": dict(parse_qsl(req["query"]))})
        return Reply.json(404, {"error": "not found"})

    # --- JSON-RPC -----------------------------------------------------------
    def _rpc(self, req: dict) -> Reply:
        body = json.loads(req["body"])
        if isinstance(body, list):
            self.rpc_calls.append(("batch", len(body)))
            if self.batch_mode == "refuse":
                return Reply.json(400, {"error": "batch requests are not supported"})
            answers = [{"jsonrpc": "2.0", "id": r["id"], "result": self._result(r)} for r in body]
            if self.batch_mode == "reverse":
                answers.reverse()
            if self.batch_mode == "bad_id":
                answers[0]["id"] = 0
            return Reply.json(200, answers)
        self.rpc_calls.append((body["method"], body["params"]))
        if self.rpc_error and body["method"] != "eth_chainId":
            return Reply.json(200, {"jsonrpc": "2.0", "id": body["id"], "error": {"code": -32000, "message": "boom"}})
        return Reply.json(200, {"jsonrpc": "2.0", "id": body["id"], "result": self._result(body)})

    def _result(self, call: dict):
        method, params = call["method"], call["params"]
        if method == "eth_chainId":
            return hex(self.chain_id)
        if method == "eth_getBalance":
            return "0xde0b6b3a7640000"
        if method == "eth_blockNumber":
            return "0x1b4"
        if method == "eth_getTransactionReceipt":
            return {"status": "0x1", "transactionHash": params[0]} if params[0].endswith("aa") else None
        if method == "eth_getLogs":
            return self.logs
        if method == "eth_call":
            to, data = params[0]["to"].lower(), params[0]["data"]
            if data.startswith("0xdd62ed3e"):
                return "0x" if self.balances.get(to) == "0x" else "0x64"
            return self.balances.get(to, "0x")
        return None

    # --- WebSocket ----------------------------------------------------------
    def subscription(self, path: str, msg: dict) -> Subscription | None:
        kind = msg.get("type")
        if kind not in ("subscribe", "unsubscribe"):
            return None
        channel = msg.get("channel", "")
        if kind == "unsubscribe":
            return Subscription([json.dumps({"type": "unsubscribed", "channel": channel})], drops=False)
        stream = channel + ":" + str(msg.get("id", ""))
        return Subscription([json.dumps({"type": "subscribed", "channel": channel})], [stream])

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        channel, _, market = stream.partition(":")
        return json.dumps({"channel": channel, "id": market, "data": {"seq": i, "price": "101.25"}})

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        answer = {"type": "response", "id": msg.get("id")}
        if msg.get("type") == "post":
            request = msg.get("request", {})
            payload = request.get("payload", {})
            body = json.loads(json.dumps(payload), parse_float=Decimal)
            ts = int(request.get("timestamp", "0"))
            rest_path = "/v1/" + request.get("type", "")
            try:
                answer["signature_ok"] = (request.get("apiKey") == API_KEY and self._signature_ok(
                    {"path": rest_path, "method": "POST"}, body, ts, request.get("signature", "")))
            except (ValueError, KeyError, TypeError):
                answer["signature_ok"] = False
        await ws.send(json.dumps(answer))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(ArcusSim(), sys.argv[1:])


# The markets of the product-table fetch, as Arcus answers them.
ArcusSim.LISTINGS = [
    ("GET", "/v1/markets", [], {"markets": [
        {"marketId": "BTC-PERP", "status": "ONLINE", "baseAsset": "BTC", "quoteAsset": "USD", "type": "PERPETUAL",
         "tickSize": "0.5", "stepSize": "0.0001", "minOrderSize": "0.0001", "minOrderNotional": "10"},
        {"marketId": "ETH-PERP", "status": "HALTED", "baseAsset": "ETH", "quoteAsset": "USD"},
        {"marketId": "SOL-PERP", "status": "ONLINE", "baseAsset": "SOL", "quoteAsset": "USD"}]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
