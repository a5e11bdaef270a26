"""A simulated Lighter exchange on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py). It holds its accounts' API keys and checks
every signature the exchange's way (lighter_crypto.py): the transaction hash
rebuilt from the posted tx_info and the chain id, the Schnorr signature in
"Sig" against the key of the transaction's account and API key index, and
auth tokens (expiry:account:key:signature) against the key they name.

REST side (plain HTTP; every request lands in `requests` with its parsed
`params`, and `auth_ok` / `txs` where it carried a token or transactions):
  GET  /api/v1/nextNonce       {"code":200,"nonce":n} per account and key, or `nonce_answer`
  GET  /api/v1/apikeys         the account's keys with their public keys
  POST /api/v1/sendTx          tx_type, tx_info: checked, 400 {"code":21120,...} when the
                               signature fails, {"code":21701,...} when it expired;
                               else {"code":200,"tx_hash":...}
  POST /api/v1/sendTxBatch     tx_types, tx_infos (JSON texts): each checked the same way
  GET  /api/v1/orderBookDetails  perpetual and spot market lists
  anything else                with an Authorization header: 401 {"code":20001,...} when the
                               token fails; else {"code":200,"path":...}
`next_answers` (a list of Reply) answers the next requests instead, in order.
Besides the shared routes (/status/<n>, /empty, /html, /stall, /drop).

WebSocket side (/stream): {"type":"connected"} on open; subscribe and
unsubscribe messages are acknowledged with {"type":"subscribed/<name>"} (an
"auth" token, where given, must be valid for the channel's account, else an
error frame); each stream then sends {"type":"update/<name>",...} events;
"jsonapi/sendtx" and "jsonapi/sendtxbatch" are checked like sendTx and
answered with their id; {"type":"ping"} gets {"type":"pong"}.
"""

from __future__ import annotations

import base64
import json
import sys
import threading
import time
from urllib.parse import parse_qsl

try:
    from . import lighter_crypto as lc
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script
    import lighter_crypto as lc
    from base import Reply, SimExchange, Subscription, serve_forever

MARKETS = {
    "code": 200,
    "order_book_details": [
        {"symbol": "ETH", "market_id": 0, "status": "active", "size_decimals": 4, "price_decimals": 2,
         "min_base_amount": "0.0050", "min_quote_amount": "10.000000"},
        {"symbol": "BTC", "market_id": 1, "status": "active", "size_decimals": 5, "price_decimals": 1,
         "min_base_amount": "0.00020", "min_quote_amount": "10.000000"},
    ],
    "spot_order_book_details": [
        {"symbol": "ETH/USDC", "market_id": 2048, "status": "active", "size_decimals": 4, "price_decimals": 2,
         "min_base_amount": "0.0050", "min_quote_amount": "10.000000"},
    ],
}


class LighterSim(SimExchange):
    body_encoding = "latin-1"

    def __init__(self, keys: dict[tuple[int, int], str], chain_id: int = 304):
        """`keys`: (account index, API key index) -> private key in hexadecimal."""
        super().__init__()
        self.chain_id = chain_id
        self.private_keys = {k: bytes.fromhex(v.removeprefix("0x")) for k, v in keys.items()}
        self._public: dict[tuple[int, int], lc.PublicKey] = {}
        self._lock = threading.Lock()
        self.verify = True
        self.nonces: dict[tuple[int, int], int] = {}
        self.nonce_answer = None
        self.next_answers: list[Reply] = []

    def ws_url(self) -> str:
        return self.ws_base + "/stream"

    def reset(self) -> None:
        super().reset()
        self.verify = True
        self.nonces.clear()
        self.nonce_answer = None
        self.next_answers = []

    def public_key(self, account: int, key_index: int) -> lc.PublicKey | None:
        with self._lock:
            if (account, key_index) not in self._public:
                secret = self.private_keys.get((account, key_index))
                if secret is None:
                    return None
                self._public[(account, key_index)] = lc.PublicKey(secret)
            return self._public[(account, key_index)]

    # ---- the exchange's checks -------------------------------------------------

    def token_ok(self, token: str, account: int | None = None) -> bool:
        parts = token.split(":")
        if len(parts) != 4 or not all(p.isdigit() for p in parts[:3]):
            return False
        expiry, acct, key_index = (int(p) for p in parts[:3])
        if expiry < time.time() or (account is not None and acct != account):
            return False
        key = self.public_key(acct, key_index)
        if key is None:
            return False
        try:
            signature = bytes.fromhex(parts[3])
        except ValueError:
            return False
        return not self.verify or key.verify(lc.token_message_hash(":".join(parts[:3])), signature)

    def tx_check(self, tx_type: int, tx_info: str) -> tuple[int, str, str]:
        """(code, message, tx hash) of one signed transaction."""
        try:
            info = json.loads(tx_info)
            account = info.get("AccountIndex", info.get("FromAccountIndex"))
            key = self.public_key(account, info["ApiKeyIndex"])
            digest = lc.signed_tx_hash(self.chain_id, tx_type, tx_info)
            signature = base64.b64decode(info["Sig"])
        except (ValueError, KeyError, TypeError):
            return 21100, "invalid tx info", ""
        if key is None:
            return 21106, "api key not found", ""
        if self.verify and not key.verify(digest, signature):
            return 21120, "invalid signature", ""
        if info["ExpiredAt"] < time.time() * 1000:
            return 21701, "transaction expired", ""
        with self._lock:
            self.nonces[(account, info["ApiKeyIndex"])] = info["Nonce"] + 1
        return 200, "", digest.hex()

    # ---- REST ------------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        req["params"] = parse_qsl(req["query"], keep_blank_values=True)
        if req["method"] == "POST" and "form" in req["headers"].get("content-type", ""):
            req["form"] = parse_qsl(req["body"], keep_blank_values=True)
        token = req["headers"].get("authorization")
        if token is not None:
            req["auth_ok"] = self.token_ok(token)

    def rest_answer(self, req: dict) -> Reply:
        if self.next_answers:
            return self.next_answers.pop(0)
        path, params = req["path"], dict(req["params"])
        if "auth_ok" in req and not req["auth_ok"]:
            return Reply.json(401, {"code": 20001, "message": "invalid auth token"})
        if path == "/api/v1/nextNonce":
            if self.nonce_answer is not None:
                return Reply.json(200, self.nonce_answer)
            key = (int(params.get("account_index", 0)), int(params.get("api_key_index", 0)))
            with self._lock:
                nonce = self.nonces.setdefault(key, 1)
            return Reply.json(200, {"code": 200, "nonce": nonce})
        if path == "/api/v1/apikeys":
            account = int(params.get("account_index", -1))
            keys = [{"account_index": a, "api_key_index": k, "nonce": 1,
                     "public_key": "0x" + self.public_key(a, k).encoded.hex()}
                    for (a, k) in sorted(self.private_keys) if a == account]
            return Reply.json(200, {"code": 200, "api_keys": keys})
        if path == "/api/v1/orderBookDetails":
            return Reply.json(200, MARKETS)
        if path == "/api/v1/sendTx" and req["method"] == "POST":
            form = dict(req.get("form", []))
            try:
                code, message, digest = self.tx_check(int(form["tx_type"]), form["tx_info"])
            except (KeyError, ValueError):
                code, message, digest = 21100, "invalid tx info", ""
            req["txs"] = [code]
            if code != 200:
                return Reply.json(400, {"code": code, "message": message})
            return Reply.json(200, {"code": 200, "message": "{\"ratelimit\": \"didn't use volume quota\"}",
                                    "tx_hash": digest, "predicted_execution_time_ms": int(time.time() * 1000)})
        if path == "/api/v1/sendTxBatch" and req["method"] == "POST":
            form = dict(req.get("form", []))
            try:
                types, infos = json.loads(form["tx_types"]), json.loads(form["tx_infos"])
                results = [self.tx_check(int(t), i) for t, i in zip(types, infos)]
            except (KeyError, ValueError, TypeError):
                return Reply.json(400, {"code": 21100, "message": "invalid tx info"})
            req["txs"] = [r[0] for r in results]
            bad = next((r for r in results if r[0] != 200), None)
            if bad:
                return Reply.json(400, {"code": bad[0], "message": bad[1]})
            return Reply.json(200, {"code": 200, "tx_hash": [r[2] for r in results]})
        return Reply.json(200, {"code": 200, "path": path})

    # ---- WebSocket -------------------------------------------------------------

    async def ws_open(self, ws, path: str) -> bool:
        await ws.send(json.dumps({"session_id": "sim", "type": "connected"}))
        return True

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        kind = msg.get("type")
        if kind not in ("subscribe", "unsubscribe"):
            return None
        channel = str(msg.get("channel", ""))
        name = channel.split("/")[0]
        wire = channel.replace("/", ":")
        if kind == "unsubscribe":
            return Subscription([json.dumps({"type": f"unsubscribed/{name}", "channel": wire})], drops=False)
        if "auth" in msg:
            segments = channel.split("/")
            account = int(segments[-1]) if len(segments) > 1 and segments[-1].isdigit() else None
            if not self.token_ok(str(msg["auth"]), account):
                return Subscription([json.dumps({"error": {"code": 20001, "message": "invalid auth token"}})],
                                    drops=False)
        return Subscription([json.dumps({"type": f"subscribed/{name}", "channel": wire})], [channel])

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        name = stream.split("/")[0]
        return json.dumps({"type": f"update/{name}", "channel": stream.replace("/", ":"), "n": i})

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        kind = msg.get("type")
        if kind == "ping":
            await ws.send(json.dumps({"type": "pong"}))
            return
        data = msg.get("data") or {}
        if kind == "jsonapi/sendtx":
            code, message, digest = self.tx_check(int(data.get("tx_type", -1)), json.dumps(data.get("tx_info")))
            await ws.send(json.dumps({"type": kind, "data": {"id": data.get("id"), "code": code, "message": message,
                                                             "tx_hash": digest}}))
        elif kind == "jsonapi/sendtxbatch":
            results = [self.tx_check(int(t), i)
                       for t, i in zip(json.loads(data.get("tx_types", "[]")), json.loads(data.get("tx_infos", "[]")))]
            await ws.send(json.dumps({"type": kind, "data": {"id": data.get("id"),
                                                             "code": [r[0] for r in results],
                                                             "tx_hash": [r[2] for r in results]}}))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever). Also: --key
    ACCOUNT:INDEX:HEX (repeatable) and --no-verify (accept signatures
    unchecked: the pure-Python check is slow); with --flood no event is pushed
    before the flood."""
    keys, args = {}, sys.argv[1:]
    for i, arg in enumerate(args):
        if arg == "--key":
            account, index, secret = args[i + 1].split(":")
            keys[(int(account), int(index))] = secret
    sim = LighterSim(keys)
    sim.verify = "--no-verify" not in args
    if "--flood" in args:
        sim.push_on_subscribe = 0
    serve_forever(sim, args, lambda s: s.ws_url())


# The market lists of the product-table fetch, as Lighter answers them; the
# second network's under the path prefix /robinhood.
def _book(symbol, market_id, market_type, status, price, size, min_base, min_quote):
    return {"symbol": symbol, "market_id": market_id, "market_type": market_type, "status": status,
            "taker_fee": "0.0000", "maker_fee": "0.0000", "min_base_amount": min_base, "min_quote_amount": min_quote,
            "supported_size_decimals": size, "supported_price_decimals": price, "size_decimals": size,
            "price_decimals": price}


LighterSim.LISTINGS = [
    ("GET", "/api/v1/orderBookDetails", [], {"code": 200, "order_book_details": [
        _book("ETH", 0, "perp", "active", 2, 4, "0.0050", "10.000000"),
        _book("OLD", 7, "perp", "inactive", 2, 4, "1", "1")],
        "spot_order_book_details": [_book("ETH/USDC", 2048, "spot", "ACTIVE", 2, 6, "0.0050", "10.000000")]}),
    ("GET", "/robinhood/api/v1/orderBookDetails", [], {"code": 200, "order_book_details": [
        _book("AAPL", 1, "perp", "active", 2, 2, "0.01", "1")]}),
]


if __name__ == "__main__":
    serve_forever_in_child()
